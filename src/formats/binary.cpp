#include "binary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "blocks.h"
#include "readerCore.h"

using namespace readerCore;

// ---------------------------------------------------------------------------
// Binary

namespace {

/// One little-endian signed 16-bit word; a byte past the end counts as 0xFF.
inline int nextWord(fileBlocks& file) {
    int low = file.get();
    if (low == EOF)
        low = 0xFF;
    int high = file.get();
    if (high == EOF)
        high = 0xFF;
    int v = (high << 8) | low;
    return v >= 0x8000 ? v - 0x10000 : v;
}

} // namespace

bool binaryHoldsItsOrder(FILE* f, const char* name, std::ostream& out) {
    struct stat st;
    unsigned char word[2];
    const int fd = fileno(f);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || pread(fd, word, 2, 0) != 2)
        return true;
    int n = static_cast<short>(word[0] | (word[1] << 8));
    long long need = 2LL * (n + 1LL);
    if (n <= 0 || static_cast<long long>(st.st_size) >= need)
        return true;
    out << "ERROR: " << name << " holds " << st.st_size
        << " bytes, too few for a binary graph file of the " << n
        << " vertices its first word declares (that needs at least " << need
        << " bytes: the order and one count word per vertex)" << std::endl;
    return false;
}

namespace {

int readBinaryFile(FILE* f, graphDest& dest, std::ostream& out) {
    fileBlocks file(f);
    int n = nextWord(file);
    if (n <= 0)
        return n;
    dest.open(n);
    rowBits bits(dest, n);
    for (int i = 0; i < n; i++) {
        uint64_t* row = bits.row(i);
        int k = nextWord(file);
        bool cut = file.endSeen();
        int t = 0;
        while (t < k && !cut) {
            // The words at hand, read without a call per byte.
            const unsigned char* p = reinterpret_cast<const unsigned char*>(file.begin());
            const long atHand = (file.end() - file.begin()) / 2;
            const int last = static_cast<int>(std::min<long>(k, t + atHand));
            // Neighbours listed in order share words: their bits are
            // gathered in a register and stored once per word.
            size_t word = 0;
            uint64_t held = 0;
            for (; t < last; t++, p += 2) {
                int j = p[0] | (p[1] << 8);
                j = j >= 0x8000 ? j - 0x10000 : j;
                if (j < 0 || j >= n) {
                    out << "Warning: vertex " << i << " lists the neighbour " << j
                        << ", outside 0.." << n - 1 << "; not stored" << std::endl;
                    continue;
                }
                const size_t w = static_cast<size_t>(j) >> 6;
                if (w != word) {
                    row[word] |= held;
                    word = w;
                    held = 0;
                }
                held |= uint64_t(1) << (j & 63);
            }
            row[word] |= held;
            file.consume(reinterpret_cast<const char*>(p));
            if (t == k)
                break;
            // A word split between two blocks, or the end of the file.
            int j = nextWord(file);
            cut = file.endSeen();
            if (cut)
                break;
            t++;
            if (j < 0 || j >= n) {
                out << "Warning: vertex " << i << " lists the neighbour " << j << ", outside 0.."
                    << n - 1 << "; not stored" << std::endl;
                continue;
            }
            row[j >> 6] |= uint64_t(1) << (j & 63);
        }
        bits.rowDone(i, n);
        if (cut) {
            // Every word past the end would read as -1: no further neighbour
            // could be stored, so the reading stops here.
            out << "Warning: the binary graph file ends inside the neighbour list of vertex " << i
                << "; the missing neighbours are not stored" << std::endl;
            break;
        }
    }
    bits.finish();
    return n;
}

} // namespace

int readBinary(FILE* f, graphDest& dest, std::ostream& out) {
    return keepingNothingOnFailure(dest, [&] { return readBinaryFile(f, dest, out); });
}

int readBinary(FILE* f, valueMatrix& M, std::ostream& out) {
    graphDest dest(M);
    return readBinary(f, dest, out);
}

namespace {

/// One byte of a file, EOF at its end. A stream is read by one thread at a
/// time, so its lock is left out.
int nextByte(FILE* f) {
    return getc_unlocked(f);
}

} // namespace

short read_word(FILE* f) {
    int low = nextByte(f);
    if (low == EOF)
        low = 0xFF;
    int high = nextByte(f);
    if (high == EOF)
        high = 0xFF;
    int v = (high << 8) | low;
    return static_cast<short>(v >= 0x8000 ? v - 0x10000 : v);
}
