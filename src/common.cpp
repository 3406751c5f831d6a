#include "common.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "myThreads.h"

namespace {

/// Bytes a run may use, in limit: the machine's physical memory, or the
/// value of the environment variable GRAFEQ_MEMORY_LIMIT (a whole number of
/// bytes; 0 refuses every pair) when it is set, so that the refusal can be
/// tried on any machine. False when no limit is known.
bool memoryLimit(unsigned long long& limit) {
    const char* text = getenv("GRAFEQ_MEMORY_LIMIT");
    if (text != nullptr && text[0] >= '0' && text[0] <= '9') {
        char* end = nullptr;
        errno = 0;
        unsigned long long v = strtoull(text, &end, 10);
        if (errno == 0 && *end == '\0') {
            limit = v;
            return true;
        }
    }
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return false;
    limit = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    return true;
}

/// The refusal of a pair that cannot fit: an allocation failure, reported as
/// any other, whose message says what was asked for.
class pairTooLarge : public std::bad_alloc {
public:
    pairTooLarge(long n, long double need, unsigned long long limit) {
        snprintf(text, sizeof text,
                 "a pair of %ld vertices needs about %.0Lf bytes, more than the %llu bytes of "
                 "memory",
                 n, need, limit);
    }
    const char* what() const noexcept override { return text; }

private:
    char text[160];
};

/// Refuses an order whose run cannot fit in memory before anything is
/// allocated for it, instead of being killed by the system halfway through.
/// The estimate of the peak of a run on n vertices is 24 n^2 bytes (the value
/// matrices of both graphs and the walk-count matrices of a multi-step
/// extension, which dominate, besides the adjacency bits and the forbidden
/// matrix's bits) plus 64 MiB for everything else.
void checkOrderFits(long n) {
    unsigned long long limit = 0;
    if (n <= 0 || !memoryLimit(limit))
        return;
    long double need = pairMemoryEstimate(n);
    if (need > static_cast<long double>(limit))
        throw pairTooLarge(n, need, limit);
}

} // namespace

bool pairFitsMemory(long n) {
    unsigned long long limit = 0;
    return n <= 0 || !memoryLimit(limit) ||
           pairMemoryEstimate(n) <= static_cast<long double>(limit);
}

long double pairMemoryEstimate(long n) {
    return 24.0L * static_cast<long double>(n) * static_cast<long double>(n) + 64.0L * 1024 * 1024;
}

void checkNeedFits(long n, long double need) {
    unsigned long long limit;
    if (!memoryLimit(limit))
        return;
    if (need > static_cast<long double>(limit))
        throw pairTooLarge(n, need, limit);
}

valueMatrix newValueMatrix(long n) {
    if (n < 0)
        n = 0;
    checkOrderFits(n);
    size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
    // At least one row pointer, so that row 0 always holds the block to free.
    valueMatrix m = new unsigned int*[n > 0 ? n : 1];
    // Fresh pages from the system are zero already: calloc does not write
    // them, so a reader's or generator's first pass is the only one.
    unsigned int* block =
        static_cast<unsigned int*>(calloc(cells > 0 ? cells : 1, sizeof(unsigned int)));
    if (block == nullptr) {
        delete[] m;
        throw std::bad_alloc();
    }
    adviseHugePages(block, cells * sizeof(unsigned int));
    for (long i = 0; i < (n > 0 ? n : 1); i++)
        m[i] = block + static_cast<size_t>(i) * static_cast<size_t>(n);
    return m;
}

void freeValueMatrix(valueMatrix m) {
    if (!m)
        return;
    free(m[0]);
    delete[] m;
}

byteMatrix newByteMatrix(long rows, long cols) {
    if (rows < 0)
        rows = 0;
    if (cols < 0)
        cols = 0;
    size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    byteMatrix m = new char*[rows > 0 ? rows : 1];
    // Filled here, since freeByteMatrix also takes the blocks of new[] that
    // others allocate; the hint comes before the fill touches the pages.
    char* block = new char[cells > 0 ? cells : 1];
    adviseHugePages(block, cells);
    std::fill(block, block + (cells > 0 ? cells : 1), 0);
    for (long i = 0; i < (rows > 0 ? rows : 1); i++)
        m[i] = block + static_cast<size_t>(i) * static_cast<size_t>(cols);
    return m;
}

void freeByteMatrix(byteMatrix m) {
    if (!m)
        return;
    delete[] m[0];
    delete[] m;
}

void endRun(int status) {
    throw runEnd{status};
}

void endRunSurelyNot(const char* decidedBy, const char* reason) {
    throw runEnd{exitFailure, decidedBy, reason};
}

void switchInts(int& a, int& b) {
    int t = a;
    a = b;
    b = t;
}

int min(int a, int b) {
    return a < b ? a : b;
}
