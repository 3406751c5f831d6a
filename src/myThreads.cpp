// The worker threads and the kernels that the edge-value extension runs on.
#include "myThreads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "individual.h"

#include <sys/mman.h>

#if defined(__x86_64__)
#include <immintrin.h>
#define GRAFEQ_AVX2_KERNEL 1
#endif

// ---------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------

namespace {
int configuredWorkers = 0;
int defaultWorkers = 0; // 0 until first needed; the lookup costs a system call

// The number of CPUs in the affinity mask (which taskset, cgroups' cpusets and
// batch schedulers narrow), so that a process bound to one core does not start
// a worker per core of the machine. The mask is grown until the kernel's fits.
int affinityCpus() {
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr)
            break;
        size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        int got = sched_getaffinity(0, size, set);
        int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        int err = errno;
        CPU_FREE(set);
        if (got == 0)
            return std::min(count, kMaxWorkers);
        if (err != EINVAL)
            break;
    }
    unsigned hw = std::thread::hardware_concurrency();
    return static_cast<int>(std::min<unsigned>(hw, kMaxWorkers));
}
} // namespace

int workersFromEnvironment() {
    const char* text = getenv("GRAFEQ_THREADS");
    if (text == nullptr || *text == '\0')
        return 0;
    long value = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9')
            return -1;
        value = value * 10 + (*c - '0');
        if (value > kMaxWorkers)
            return -1;
    }
    return value >= 1 ? static_cast<int>(value) : -1;
}

bool checkWorkerEnvironment() {
    if (workersFromEnvironment() >= 0)
        return true;
    std::cout << "GRAFEQ_THREADS must be a whole number of workers from 1 to " << kMaxWorkers
              << ", not '" << getenv("GRAFEQ_THREADS") << "'." << std::endl;
    return false;
}

int workerCount() {
    if (configuredWorkers > 0)
        return configuredWorkers;
    if (defaultWorkers == 0) {
        int fromEnvironment = workersFromEnvironment();
        defaultWorkers = fromEnvironment > 0 ? fromEnvironment : std::max(1, affinityCpus());
    }
    return defaultWorkers;
}

int setWorkerCount(int k) {
    const int before = configuredWorkers;
    configuredWorkers = k > 0 ? k : 0;
    defaultWorkers = 0;
    return before;
}

namespace {
// Signals sent to the process go to a thread that does not hold them back.
// The workers hold back all but those a fault raises in the faulting thread,
// so that such a signal reaches the thread that runs the run: a save there
// holds the stop signals back while its temporary file and the record of it
// disagree, and a parked worker must not take the signal in that moment.
class asyncSignalsHeld {
public:
    asyncSignalsHeld() {
        sigset_t set;
        sigfillset(&set);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
            sigdelset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~asyncSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    asyncSignalsHeld(const asyncSignalsHeld&) = delete;
    asyncSignalsHeld& operator=(const asyncSignalsHeld&) = delete;

private:
    sigset_t old_;
};

// One call's tasks as its workers share them.
struct taskRun {
    long tasks = 0;
    const std::function<void(long)>* task = nullptr;
    std::atomic<long> nextTask{0};
    std::mutex failureLock;
    std::exception_ptr failure;

    // Takes tasks until none is left. A task that throws (an allocation that
    // fails) stops the handing out of tasks; the first exception is kept for
    // the caller.
    void work() {
        try {
            for (long t = nextTask++; t < tasks; t = nextTask++)
                (*task)(t);
        } catch (...) {
            nextTask = tasks;
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    }
};

// Threads kept from one call of runTasks to the next. Starting a thread
// costs some tens of microseconds on a virtual machine, and the greedy
// construction asks for the workers once per vertex on a dense pair whose
// values repeat much: a thousand vertices then spent more time starting
// threads than two workers saved. A parked thread wakes in a few
// microseconds. The threads are never stopped; they wait on the condition
// when the process ends.
class workerPool {
public:
    // Runs the call on up to helpers parked threads besides the calling one;
    // false, having run nothing, when another call holds the pool (a call
    // from inside a task, or from a second thread).
    bool run(taskRun& job, int helpers) {
        bool idle = false;
        if (!busy.compare_exchange_strong(idle, true))
            return false;
        {
            std::unique_lock<std::mutex> hold(lock);
            while (static_cast<int>(threads.size()) < helpers && grow())
                ;
            current = &job;
            wanted = std::min(helpers, static_cast<int>(threads.size()));
            finished = 0;
            generation++;
        }
        wake.notify_all();
        job.work();
        {
            std::unique_lock<std::mutex> hold(lock);
            done.wait(hold, [&] { return finished == wanted; });
            current = nullptr;
        }
        busy = false;
        return true;
    }

private:
    // One more parked thread; false when it cannot be started (no memory for
    // its stack, a limit on threads): its share goes to the others.
    bool grow() {
        const int id = static_cast<int>(threads.size());
        // Made under the lock before the call it joins is announced: it
        // counts from the generation before that call.
        const unsigned long seen = generation;
        // Started with the signals held back: a thread has its creator's
        // mask from its first instruction.
        asyncSignalsHeld held;
        try {
            threads.emplace_back([this, id, seen] { park(id, seen); });
        } catch (const std::system_error&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        threads.back().detach();
        return true;
    }

    // A thread takes part in each call that wants it, and only in those: the
    // caller waits for exactly the wanted ones, so no thread reads a call
    // that has returned.
    void park(int id, unsigned long seen) {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [&] { return generation != seen; });
            seen = generation;
            if (id >= wanted)
                continue;
            taskRun* job = current;
            hold.unlock();
            job->work();
            hold.lock();
            if (++finished == wanted)
                done.notify_one();
        }
    }

    std::atomic<bool> busy{false};
    std::mutex lock;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    taskRun* current = nullptr;
    int wanted = 0, finished = 0;
    unsigned long generation = 0;
};

// Made on first use and never destroyed: a parked thread may outlive every
// static destructor. A child made by fork has none of the parent's threads:
// it starts a pool of its own if it needs one, and leaves the parent's
// copy untouched (its lock may have been held by a thread that is gone).
std::atomic<workerPool*> livePool{nullptr};
workerPool* poolLeftByFork = nullptr; // still reachable: not a leak

void forgetPoolInChild() {
    poolLeftByFork = livePool.exchange(nullptr);
}

workerPool& pool() {
    static const bool watched = pthread_atfork(nullptr, nullptr, forgetPoolInChild) == 0;
    (void)watched;
    workerPool* p = livePool.load();
    if (p == nullptr) {
        // Two first calls at once: one pool is kept, the other, which has no
        // thread yet, is dropped.
        workerPool* fresh = new workerPool;
        if (livePool.compare_exchange_strong(p, fresh))
            p = fresh;
        else
            delete fresh;
    }
    return *p;
}
} // namespace

void runTasks(long tasks, const std::function<void(long)>& task) {
    int workers = static_cast<int>(std::min<long>(workerCount(), tasks));
    if (workers <= 1) {
        for (long t = 0; t < tasks; t++)
            task(t);
        return;
    }
    // The results are the same whichever thread takes which task, and the
    // same as from the calling thread alone.
    taskRun job;
    job.tasks = tasks;
    job.task = &task;
    if (!pool().run(job, workers - 1)) {
        // The pool is in use: threads of this call's own.
        std::vector<std::thread> own;
        {
            asyncSignalsHeld held;
            try {
                own.reserve(static_cast<size_t>(workers - 1));
                for (int w = 1; w < workers; w++)
                    own.emplace_back([&job] { job.work(); });
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {
            }
        }
        job.work();
        for (auto& th : own)
            th.join();
    }
    if (job.failure)
        std::rethrow_exception(job.failure);
}

bool reportsFreePages(const std::string& features) {
    // Bit 5 of a balloon device's features (VIRTIO_BALLOON_F_REPORTING),
    // which the kernel lists as a string of '0' and '1', lowest bit first.
    const size_t reporting = 5;
    return features.size() > reporting && features[reporting] == '1';
}

namespace {
// On a virtual machine whose balloon device reports free pages, every free
// block of 2 MiB or more is handed back to the host a moment after it is
// freed, and the host must find and clear memory for it again at its next
// touch. A huge page can only come from such a block, whereas 4 KiB pages
// come first from the smaller free blocks the guest still holds: there the
// fresh matrices of a dense pair of 8000 vertices took the system about
// three times as long on huge pages as on small ones, in a run started a
// few seconds after the last.
bool freeBlocksGoBack() {
    static const bool back = [] {
        std::error_code ec;
        std::filesystem::directory_iterator it("/sys/bus/virtio/drivers/virtio_balloon", ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::ifstream in(it->path() / "features");
            std::string features;
            if (in >> features && reportsFreePages(features))
                return true;
        }
        return false;
    }();
    return back;
}
} // namespace

void adviseHugePages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (freeBlocksGoBack())
        return;
    const uintptr_t huge = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(huge - 1);
    if (end > begin)
        madvise(static_cast<char*>(p) + (begin - reinterpret_cast<uintptr_t>(p)), end - begin,
                MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// ---------------------------------------------------------------------------
// Kernels
// ---------------------------------------------------------------------------

namespace {

// Side of the square tiles of cells that one task computes: 64 rows of bits
// of each operand stay in the core's cache while the tile is done.
const int kTile = 64;
/// The cells of a tile, and the distance between its rows, as pointer offsets.
const ptrdiff_t kTileCells = static_cast<ptrdiff_t>(kTile) * kTile;
const ptrdiff_t kRowStride = kTile;

__attribute__((always_inline)) inline unsigned int commonBits(const uint64_t* x, const uint64_t* y,
                                                              size_t words) {
    uint64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    size_t w = 0;
    for (; w + 4 <= words; w += 4) {
        c0 += static_cast<uint64_t>(__builtin_popcountll(x[w] & y[w]));
        c1 += static_cast<uint64_t>(__builtin_popcountll(x[w + 1] & y[w + 1]));
        c2 += static_cast<uint64_t>(__builtin_popcountll(x[w + 2] & y[w + 2]));
        c3 += static_cast<uint64_t>(__builtin_popcountll(x[w + 3] & y[w + 3]));
    }
    for (; w < words; w++)
        c0 += static_cast<uint64_t>(__builtin_popcountll(x[w] & y[w]));
    return static_cast<unsigned int>(c0 + c1 + c2 + c3);
}

// The cells of val are 32-bit or, where the values provably stay below
// 2^16, 16-bit; the counts and the arithmetic are 32-bit either way.
template <class cell> struct walkTile {
    const bitMatrix* rowBits;
    const bitMatrix* colBits;
    bool symmetric;
    unsigned int mult;
    cell** val;
    unsigned int** store;
    bool countNew;
};

// One cell's update; returns 1 for a new pair below the diagonal.
template <class cell>
__attribute__((always_inline)) inline int updateCell(const walkTile<cell>& w, int a, int k,
                                                     unsigned int c) {
    if (w.store)
        w.store[a][k] = c;
    if (c == 0 || w.val == nullptr)
        return 0;
    cell& v = w.val[a][k];
    int isNew = (w.countNew && v == 0 && a > k) ? 1 : 0;
    v = static_cast<cell>(v + w.mult * c);
    return isNew;
}

// A cell and, in a symmetric pass, its mirror.
template <class cell>
__attribute__((always_inline)) inline int updatePair(const walkTile<cell>& w, int a, int k,
                                                     unsigned int c) {
    int fresh = updateCell(w, a, k, c);
    if (w.symmetric && k != a)
        fresh += updateCell(w, k, a, c);
    return fresh;
}

template <class cell>
__attribute__((always_inline)) inline long long tileBody(const walkTile<cell>& w, int a0, int a1,
                                                         int k0, int k1) {
    long long fresh = 0;
    const size_t words = w.rowBits->words;
    for (int a = a0; a < a1; a++) {
        const uint64_t* ra = w.rowBits->row(a);
        int kStart = w.symmetric ? std::max(k0, a) : k0;
        for (int k = kStart; k < k1; k++)
            fresh += updatePair(w, a, k, commonBits(ra, w.colBits->row(k), words));
    }
    return fresh;
}

template <class cell>
__attribute__((target("popcnt"))) long long tileWithPopcnt(const walkTile<cell>& w, int a0, int a1,
                                                           int k0, int k1) {
    return tileBody(w, a0, a1, k0, k1);
}

template <class cell>
long long tilePortable(const walkTile<cell>& w, int a0, int a1, int k0, int k1) {
    return tileBody(w, a0, a1, k0, k1);
}

#ifdef GRAFEQ_AVX2_KERNEL
// The AVX2 way: 256 bits at a time, each byte's bits counted by two lookups
// of a nibble table, with four cells of a row computed together so that the
// row's words are loaded once for all four. The counts are exact, so the
// results are those of the other ways.
// Bytes of the number of set bits in each byte of v (each at most 8).
__attribute__((target("avx2"), always_inline)) inline __m256i byteCounts(__m256i v) {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1,
                                           2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0F);
    __m256i lo = _mm256_and_si256(v, low);
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
    return _mm256_add_epi8(_mm256_shuffle_epi8(table, lo), _mm256_shuffle_epi8(table, hi));
}

// Byte counters hold at most 8 per block of 256 bits, so 31 blocks fit in a
// byte before they are widened.
const size_t kBlocksPerWiden = 31;

// The four 64-bit lane sums of w0 .. w3, in that order.
__attribute__((target("avx2"), always_inline)) inline __m256i laneSums(__m256i w0, __m256i w1,
                                                                       __m256i w2, __m256i w3) {
    const __m256i s01 =
        _mm256_add_epi64(_mm256_unpacklo_epi64(w0, w1), _mm256_unpackhi_epi64(w0, w1));
    const __m256i s23 =
        _mm256_add_epi64(_mm256_unpacklo_epi64(w2, w3), _mm256_unpackhi_epi64(w2, w3));
    return _mm256_add_epi64(_mm256_permute2x128_si256(s01, s23, 0x20),
                            _mm256_permute2x128_si256(s01, s23, 0x31));
}

__attribute__((target("avx2"), always_inline)) inline __m256i load256(const uint64_t* p, size_t b) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * b));
}

// Each cache line of the cells m[r][c0 .. c1-1], r0 <= r < r1, asked for
// once.
template <class cell>
__attribute__((always_inline)) inline void prefetchLines(cell** m, int r0, int r1, int c0, int c1) {
    if (c1 <= c0)
        return;
    for (int r = r0; r < r1; r++) {
        const char* first = reinterpret_cast<const char*>(m[r] + c0);
        const char* last = reinterpret_cast<const char*>(m[r] + c1 - 1);
        // From the start of the first cell's line.
        first -= reinterpret_cast<uintptr_t>(first) & 63;
        for (const char* line = first; line <= last; line += 64)
            __builtin_prefetch(line, 1);
    }
}

// Of the cells that the tile of rows a0 .. a1-1 and columns k0 .. k1-1 adds
// to, those of its rows a0 + r0 .. a0 + r1 - 1 and of its mirror rows k0 +
// r0 .. k0 + r1 - 1.
template <class cell>
__attribute__((always_inline)) inline void prefetchTileRows(const walkTile<cell>& w, int a0, int a1,
                                                            int k0, int k1, int r0, int r1) {
    if (w.val == nullptr)
        return;
    prefetchLines(w.val, a0 + r0, std::min(a1, a0 + r1), k0, k1);
    if (w.symmetric)
        prefetchLines(w.val, k0 + r0, std::min(k1, k0 + r1), a0, a1);
}

// out[i] = popcount(x & y[i]) for i < 5, over words words (a multiple of
// 4): four cells on the vector unit and the fifth with the scalar bit
// count, which runs on the integer units beside it. The four go into out
// as one vector store, so that nothing reads back a vector's lanes.
__attribute__((target("avx2,popcnt"), always_inline)) inline void
commonBitsAvx2(const uint64_t* x, const uint64_t* const* y, size_t words, unsigned int* out,
               bool fifth) {
    const __m256i zero = _mm256_setzero_si256();
    const uint64_t *y0 = y[0], *y1 = y[1], *y2 = y[2], *y3 = y[3], *y4 = y[4];
    __m256i wide0 = zero, wide1 = zero, wide2 = zero, wide3 = zero;
    uint64_t scalar = 0;
    const size_t blocks = words / 4;
    for (size_t b0 = 0; b0 < blocks; b0 += kBlocksPerWiden) {
        const size_t b1 = std::min(blocks, b0 + kBlocksPerWiden);
        __m256i bytes0 = zero, bytes1 = zero, bytes2 = zero, bytes3 = zero;
        for (size_t b = b0; b < b1; b++) {
            const __m256i xv = load256(x, b);
            bytes0 = _mm256_add_epi8(bytes0, byteCounts(_mm256_and_si256(xv, load256(y0, b))));
            bytes1 = _mm256_add_epi8(bytes1, byteCounts(_mm256_and_si256(xv, load256(y1, b))));
            bytes2 = _mm256_add_epi8(bytes2, byteCounts(_mm256_and_si256(xv, load256(y2, b))));
            bytes3 = _mm256_add_epi8(bytes3, byteCounts(_mm256_and_si256(xv, load256(y3, b))));
            const size_t w = 4 * b;
            scalar += static_cast<uint64_t>(__builtin_popcountll(x[w] & y4[w])) +
                      static_cast<uint64_t>(__builtin_popcountll(x[w + 1] & y4[w + 1])) +
                      static_cast<uint64_t>(__builtin_popcountll(x[w + 2] & y4[w + 2])) +
                      static_cast<uint64_t>(__builtin_popcountll(x[w + 3] & y4[w + 3]));
        }
        wide0 = _mm256_add_epi64(wide0, _mm256_sad_epu8(bytes0, zero));
        wide1 = _mm256_add_epi64(wide1, _mm256_sad_epu8(bytes1, zero));
        wide2 = _mm256_add_epi64(wide2, _mm256_sad_epu8(bytes2, zero));
        wide3 = _mm256_add_epi64(wide3, _mm256_sad_epu8(bytes3, zero));
    }
    // The low halves of the four 64-bit sums, in order.
    const __m256i low = _mm256_permutevar8x32_epi32(laneSums(wide0, wide1, wide2, wide3),
                                                    _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
    if (fifth)
        out[4] = static_cast<unsigned int>(scalar);
}

// Cells of a row in groups of kGroup; a group that runs past the tile
// repeats its last column, and its counts of the repeats go to columns of
// the buffer that are not read for these rows.
const int kGroup = 5;

// dst[j][i] = src[i][j] for a block of 8 x 8 counts; rows kTile apart.
__attribute__((target("avx2"), always_inline)) inline void transpose8(const unsigned int* src,
                                                                      unsigned int* dst) {
    __m256i r[8], t[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++)
        r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * kRowStride));
        // Pairs of rows by 32-bit lanes, then pairs of pairs by 64-bit lanes:
        // each 128-bit half then holds four counts of one column.
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
#pragma GCC unroll 2
    for (int i = 0; i < 8; i += 4) {
        r[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        r[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        r[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        r[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    // The halves of rows four apart: column i from the low halves of r[i]
    // and r[i + 4], column i + 4 from their high halves.
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * kRowStride),
                            _mm256_permute2x128_si256(r[i], r[i + 4], 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + (i + 4) * kRowStride),
                            _mm256_permute2x128_si256(r[i], r[i + 4], 0x31));
    }
}

// The bits of the first m of 8 lanes (m may be below 0 or above 8).
__attribute__((always_inline)) inline int firstOf8(int m) {
    return m >= 8 ? 0xFF : m <= 0 ? 0 : (1 << m) - 1;
}

// v[i] += mult * c[i] for i < len, as updateCell makes them; of the first
// fresh cells, those whose value was 0 and whose count is not count as new,
// and their number is returned. Eight cells at a time, the rest one by one.
__attribute__((target("avx2,popcnt"), always_inline)) inline long long
addCountsAvx2(unsigned int* v, const unsigned int* c, int len, unsigned int mult, int fresh) {
    const __m256i m = _mm256_set1_epi32(static_cast<int>(mult));
    const __m256i zero = _mm256_setzero_si256();
    long long added = 0;
    int i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
        const __m256i vv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
        if (fresh > i) {
            const __m256i isNew =
                _mm256_andnot_si256(_mm256_cmpeq_epi32(cv, zero), _mm256_cmpeq_epi32(vv, zero));
            added += __builtin_popcount(static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_castsi256_ps(isNew)) & firstOf8(fresh - i)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + i),
                            _mm256_add_epi32(vv, _mm256_mullo_epi32(cv, m)));
    }
    for (; i < len; i++) {
        added += (i < fresh) & (c[i] != 0) & (v[i] == 0);
        v[i] += mult * c[i];
    }
    return added;
}

// The same into 16-bit cells: the sums are taken modulo 2^16, which is the
// product of the low halves of the multiplier and the count.
__attribute__((target("avx2,popcnt"), always_inline)) inline long long
addCountsAvx2(uint16_t* v, const unsigned int* c, int len, unsigned int mult, int fresh) {
    const __m128i m = _mm_set1_epi16(static_cast<short>(mult));
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i zero = _mm256_setzero_si256();
    long long added = 0;
    int i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
        const __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        if (fresh > i) {
            const int countNonzero =
                ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(cv, zero))) & 0xFF;
            const int valueZero = _mm_movemask_epi8(
                _mm_packs_epi16(_mm_cmpeq_epi16(vv, _mm_setzero_si128()), _mm_setzero_si128()));
            added += __builtin_popcount(
                static_cast<unsigned>(countNonzero & valueZero & firstOf8(fresh - i)));
        }
        const __m256i c16 = _mm256_and_si256(cv, low);
        const __m128i packed =
            _mm_packus_epi32(_mm256_castsi256_si128(c16), _mm256_extracti128_si256(c16, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i),
                         _mm_add_epi16(vv, _mm_mullo_epi16(packed, m)));
    }
    for (; i < len; i++) {
        added += (i < fresh) & (c[i] != 0) & (v[i] == 0);
        v[i] = static_cast<uint16_t>(v[i] + mult * c[i]);
    }
    return added;
}

/// The counts of a tile, [a - a0][k - k0], into val and store, and in a
/// symmetric pass their transpose into the mirror cells.
template <class cell>
__attribute__((target("avx2,popcnt"), always_inline)) inline long long
updateTileAvx2(const walkTile<cell>& w, int a0, int a1, int k0, int k1,
               const unsigned int (*counts)[kTile], unsigned int (*mirror)[kTile]) {
    long long fresh = 0;
    for (int a = a0; a < a1; a++) {
        const int kStart = w.symmetric ? std::max(k0, a) : k0;
        if (kStart >= k1)
            continue;
        const unsigned int* c = &counts[a - a0][kStart - k0];
        if (w.store)
            std::copy(c, c + (k1 - kStart), w.store[a] + kStart);
        if (w.val != nullptr)
            fresh += addCountsAvx2(w.val[a] + kStart, c, k1 - kStart, w.mult,
                                   w.countNew ? a - kStart : 0);
    }
    if (!w.symmetric)
        return fresh;
    // The mirror cells (k, a), a < k: blocks of 8 x 8 of the counts on and
    // above the diagonal, transposed.
    for (int i = 0; i < a1 - a0; i += 8)
        for (int j = a0 == k0 ? i : 0; j < k1 - k0; j += 8)
            transpose8(&counts[i][j], &mirror[j][i]);
    for (int k = k0; k < k1; k++) {
        const int aEnd = std::min(a1, k);
        if (aEnd <= a0)
            continue;
        const unsigned int* c = mirror[k - k0];
        if (w.store)
            std::copy(c, c + (aEnd - a0), w.store[k] + a0);
        if (w.val != nullptr)
            fresh += addCountsAvx2(w.val[k] + a0, c, aEnd - a0, w.mult, w.countNew ? aEnd - a0 : 0);
    }
    return fresh;
}

// The group of columns is the inner operand that stays put: its five rows
// of bits stay in the first-level cache while every row of the tile passes
// them. The counts wait in the tile's own buffer and go into val and store
// afterwards row by row, and the mirror cells of a symmetric pass through
// its transpose, instead of cell by cell into scattered rows while the
// counting runs. The cells of val that a tile adds to are rows apart, so
// the hardware would not fetch them ahead: they are asked for before the
// counting starts, which takes long enough for them to arrive.
template <class cell>
__attribute__((target("avx2,popcnt"))) long long tileWithAvx2(const walkTile<cell>& w, int a0,
                                                              int a1, int k0, int k1) {
    const size_t words = w.rowBits->words;
    // The cells of the next tile of the band are asked for a share at a
    // time while this one counts; the first tile of a band asks for its own
    // at once.
    const int n = w.rowBits->n;
    if (k0 == (w.symmetric ? a0 : 0))
        prefetchTileRows(w, a0, a1, k0, k1, 0, kTile);
    const int nextEnd = std::min(n, k1 + kTile);
    alignas(32) unsigned int counts[kTile][kTile]; // [a - a0][k - k0]
    alignas(32) unsigned int mirror[kTile][kTile]; // [k - k0][a - a0]
    // The transposes read whole blocks; where the tile leaves cells of them
    // uncounted (on the diagonal, at the edges) they read zeros, not
    // whatever the stack held.
    if (w.symmetric && (a0 == k0 || a1 - a0 < kTile || k1 - k0 < kTile))
        std::fill(&counts[0][0], &counts[0][0] + kTileCells, 0u);
    for (int k = k0; k < k1; k += kGroup) {
        if (k1 < nextEnd)
            prefetchTileRows(w, a0, a1, k1, nextEnd, k - k0, k - k0 + kGroup);
        const int cells = std::min(kGroup, k1 - k);
        const uint64_t* rows[kGroup];
        for (int i = 0; i < kGroup; i++)
            rows[i] = w.colBits->row(k + std::min(i, cells - 1));
        // The vector store of four counts stays within the row; the fifth
        // is stored only where it is a column of the tile.
        const bool fifth = cells == kGroup;
        // A symmetric pass takes only the cells a <= k.
        const int aEnd = w.symmetric ? std::min(a1, k + cells) : a1;
        for (int a = a0; a < aEnd; a++)
            commonBitsAvx2(w.rowBits->row(a), rows, words, &counts[a - a0][k - k0], fifth);
    }
    return updateTileAvx2(w, a0, a1, k0, k1, counts, mirror);
}

// The AVX-512 way: 512 bits at a time, counted by the vector bit count of
// each 64-bit lane. A block of kWideRows rows of the tile meets a group of
// kWideGroup columns at once, so that each word loaded feeds several cells;
// a row's last four words, when its words are not a multiple of eight, come
// through a masked load that reads nothing beyond them. The counts stay in
// vector registers until they are stored whole into the tile's buffer, the
// mirror half comes from that buffer by vector transposes, and the values
// take the counts sixteen cells at a time under masks.
const int kWideGroup = 4;
const int kWideRows = 4;
// The sums are reduced eight at a time into one or two whole rows.
static_assert((kWideGroup == 4 || kWideGroup == 8) && kWideRows * kWideGroup % 8 == 0,
              "blocks of whole rows of eight sums");

// The compiler's own AVX-512 intrinsics start their results from a value
// left undefined on purpose, which its uninitialised-use check mistakes for
// a fault.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Lane i of the result is the sum of the eight lanes of s[i]: by pairs of
// lanes, then of 128-bit quarters.
__attribute__((target("avx512f"), always_inline)) inline __m512i laneSums8(const __m512i* s) {
    __m512i pairs[4];
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; i++)
        pairs[i] = _mm512_add_epi64(_mm512_unpacklo_epi64(s[2 * i], s[2 * i + 1]),
                                    _mm512_unpackhi_epi64(s[2 * i], s[2 * i + 1]));
    const __m512i low = _mm512_add_epi64(_mm512_shuffle_i64x2(pairs[0], pairs[1], 0x88),
                                         _mm512_shuffle_i64x2(pairs[0], pairs[1], 0xDD));
    const __m512i high = _mm512_add_epi64(_mm512_shuffle_i64x2(pairs[2], pairs[3], 0x88),
                                          _mm512_shuffle_i64x2(pairs[2], pairs[3], 0xDD));
    return _mm512_add_epi64(_mm512_shuffle_i64x2(low, high, 0x88),
                            _mm512_shuffle_i64x2(low, high, 0xDD));
}

// sums[r * kWideGroup + i] += the bit counts of x[r] & y[i] in the eight
// words from w on, of which those outside the mask in count as zero.
template <bool masked>
__attribute__((target("avx512f,avx512vpopcntdq"), always_inline)) inline void
commonBitsStep(const uint64_t* const* x, const uint64_t* const* y, size_t w, __mmask8 in,
               __m512i* sums) {
    __m512i xv[kWideRows];
#pragma GCC unroll 4
    for (int r = 0; r < kWideRows; r++)
        xv[r] = masked ? _mm512_maskz_loadu_epi64(in, x[r] + w) : _mm512_loadu_si512(x[r] + w);
#pragma GCC unroll 8
    for (int i = 0; i < kWideGroup; i++) {
        const __m512i yv =
            masked ? _mm512_maskz_loadu_epi64(in, y[i] + w) : _mm512_loadu_si512(y[i] + w);
#pragma GCC unroll 4
        for (int r = 0; r < kWideRows; r++)
            sums[r * kWideGroup + i] = _mm512_add_epi64(
                sums[r * kWideGroup + i], _mm512_popcnt_epi64(_mm512_and_si512(xv[r], yv)));
    }
}

// out[r][i] = popcount(x[r] & y[i]) for r < kWideRows, i < kWideGroup, over
// words words (a multiple of 4); row r of out starts at out + r * stride.
__attribute__((target("avx512f,avx512vpopcntdq"), always_inline)) inline void
commonBitsAvx512(const uint64_t* const* x, const uint64_t* const* y, size_t words,
                 unsigned int* out, size_t stride) {
    // sums[r * kWideGroup + i] for row r and column i.
    __m512i sums[kWideRows * kWideGroup];
#pragma GCC unroll 16
    for (int j = 0; j < kWideRows * kWideGroup; j++)
        sums[j] = _mm512_setzero_si512();
    // Whole blocks of eight words by plain loads, the last few under a mask:
    // a mask on every load cost about a quarter of the count's speed. The
    // last few come first, so that the loop over the whole blocks hands its
    // sums straight to the stores below; after it, the compiler kept a copy
    // of every sum for the step that might follow, at 16 moves a block.
    const size_t whole = words / 8 * 8;
    if (whole < words) {
        commonBitsStep<true>(x, y, whole, static_cast<__mmask8>((1u << (words - whole)) - 1), sums);
    }
    for (size_t w = 0; w < whole; w += 8)
        commonBitsStep<false>(x, y, w, 0xFF, sums);
        // Eight sums at a time, in order, which are 8 / kWideGroup whole rows.
#pragma GCC unroll 4
    for (int j = 0; j < kWideRows * kWideGroup; j += 8) {
        const __m256i c = _mm512_cvtepi64_epi32(laneSums8(sums + j));
        unsigned int* row = out + static_cast<size_t>(j / kWideGroup) * stride;
        if (kWideGroup == 8)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), c);
        else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm256_castsi256_si128(c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + stride),
                             _mm256_extracti128_si256(c, 1));
        }
    }
}

// dst[j][i] = src[i][j] for a block of 16 x 16 counts; rows kTile apart.
__attribute__((target("avx512f"), always_inline)) inline void transpose16(const unsigned int* src,
                                                                          unsigned int* dst) {
    __m512i r[16], t[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; i++) {
        r[i] = _mm512_loadu_si512(src + i * kRowStride);
    }
    // Pairs of rows by 32-bit lanes, then pairs of pairs by 64-bit lanes:
    // each 128-bit quarter then holds four counts of one column.
#pragma GCC unroll 8
    for (int i = 0; i < 16; i += 2) {
        t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 16; i += 4) {
        r[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
        r[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
        r[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
        r[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    // The quarters, first of rows four apart, then eight apart.
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        t[i] = _mm512_shuffle_i32x4(r[i], r[i + 4], 0x88);
        t[i + 4] = _mm512_shuffle_i32x4(r[i], r[i + 4], 0xDD);
        t[i + 8] = _mm512_shuffle_i32x4(r[i + 8], r[i + 12], 0x88);
        t[i + 12] = _mm512_shuffle_i32x4(r[i + 8], r[i + 12], 0xDD);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) {
        r[i] = _mm512_shuffle_i32x4(t[i], t[i + 8], 0x88);
        r[i + 8] = _mm512_shuffle_i32x4(t[i], t[i + 8], 0xDD);
    }
    // r[i] now holds column i of the block.
#pragma GCC unroll 16
    for (int i = 0; i < 16; i++)
        _mm512_storeu_si512(dst + i * kRowStride, r[i]);
}

// The mask of the first m of 16 lanes (m may be below 0 or above 16).
__attribute__((always_inline)) inline __mmask16 firstLanes(int m) {
    return m >= 16 ? static_cast<__mmask16>(0xFFFF)
                   : static_cast<__mmask16>(m <= 0 ? 0u : (1u << m) - 1);
}

// v[i] += mult * c[i] for i < len (at most kTile), as updateCell makes them;
// of the first fresh cells, those whose value was 0 and whose count is not
// count as new, and their number is returned.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline long long
addCountsAvx512(unsigned int* v, const unsigned int* c, int len, unsigned int mult, int fresh) {
    const __m512i m = _mm512_set1_epi32(static_cast<int>(mult));
    long long added = 0;
    for (int i = 0; i < len; i += 16) {
        const __mmask16 in = firstLanes(len - i);
        const __m512i cv = _mm512_maskz_loadu_epi32(in, c + i);
        const __m512i vv = _mm512_maskz_loadu_epi32(in, v + i);
        if (fresh > i)
            added +=
                __builtin_popcount(_mm512_mask_test_epi32_mask(firstLanes(fresh - i) & in, cv, cv) &
                                   _mm512_testn_epi32_mask(vv, vv));
        _mm512_mask_storeu_epi32(v + i, in, _mm512_add_epi32(vv, _mm512_mullo_epi32(cv, m)));
    }
    return added;
}

// The same into 16-bit cells: the sums are taken modulo 2^16, which is the
// low half of the 32-bit sum whatever the count.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline long long
addCountsAvx512(uint16_t* v, const unsigned int* c, int len, unsigned int mult, int fresh) {
    const __m256i m = _mm256_set1_epi16(static_cast<short>(mult));
    long long added = 0;
    for (int i = 0; i < len; i += 16) {
        const __mmask16 in = firstLanes(len - i);
        const __m512i cv = _mm512_maskz_loadu_epi32(in, c + i);
        const __m256i vv = _mm256_maskz_loadu_epi16(in, v + i);
        if (fresh > i)
            added +=
                __builtin_popcount(_mm512_mask_test_epi32_mask(firstLanes(fresh - i) & in, cv, cv) &
                                   _mm256_testn_epi16_mask(vv, vv));
        _mm256_mask_storeu_epi16(
            v + i, in, _mm256_add_epi16(vv, _mm256_mullo_epi16(_mm512_cvtepi32_epi16(cv), m)));
    }
    return added;
}

/// The counts of a tile, [a - a0][k - k0], into val and store, and in a
/// symmetric pass their transpose into the mirror cells.
template <class cell>
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline long long
updateTileAvx512(const walkTile<cell>& w, int a0, int a1, int k0, int k1,
                 unsigned int (*counts)[kTile], unsigned int (*mirror)[kTile]) {
    long long fresh = 0;
    for (int a = a0; a < a1; a++) {
        const int kStart = w.symmetric ? std::max(k0, a) : k0;
        if (kStart >= k1)
            continue;
        const unsigned int* c = &counts[a - a0][kStart - k0];
        if (w.store)
            std::copy(c, c + (k1 - kStart), w.store[a] + kStart);
        if (w.val != nullptr)
            fresh += addCountsAvx512(w.val[a] + kStart, c, k1 - kStart, w.mult,
                                     w.countNew ? a - kStart : 0);
    }
    if (!w.symmetric)
        return fresh;
    // The mirror cells (k, a), a < k: blocks of 16 x 16 of the counts on and
    // above the diagonal, transposed.
    for (int i = 0; i < a1 - a0; i += 16)
        for (int j = a0 == k0 ? i : 0; j < k1 - k0; j += 16)
            transpose16(&counts[i][j], &mirror[j][i]);
    for (int k = k0; k < k1; k++) {
        const int aEnd = std::min(a1, k);
        if (aEnd <= a0)
            continue;
        const unsigned int* c = mirror[k - k0];
        if (w.store)
            std::copy(c, c + (aEnd - a0), w.store[k] + a0);
        if (w.val != nullptr)
            fresh +=
                addCountsAvx512(w.val[k] + a0, c, aEnd - a0, w.mult, w.countNew ? aEnd - a0 : 0);
    }
    return fresh;
}

template <class cell>
__attribute__((target("avx512f,avx512vpopcntdq,avx512bw,avx512vl"))) long long
tileWithAvx512(const walkTile<cell>& w, int a0, int a1, int k0, int k1) {
    const size_t words = w.rowBits->words;
    // The cells of the next tile of the band are asked for a share at a
    // time while this one counts, so that they arrive without a burst of
    // requests that the memory system would drop; the first tile of a band
    // asks for its own at once.
    const int n = w.rowBits->n;
    if (k0 == (w.symmetric ? a0 : 0))
        prefetchTileRows(w, a0, a1, k0, k1, 0, kTile);
    const int nextEnd = std::min(n, k1 + kTile);
    // [a - a0][k - k0], with room below for the rows that a block running
    // past the tile's last row repeats.
    alignas(64) unsigned int counts[kTile + kWideRows - 1][kTile];
    alignas(64) unsigned int mirror[kTile][kTile]; // [k - k0][a - a0]
    // The transposes read whole blocks; where the tile leaves cells of them
    // uncounted (on the diagonal, at the edges) they read zeros, not
    // whatever the stack held.
    if (a0 == k0 || a1 - a0 < kTile || k1 - k0 < kTile)
        std::fill(&counts[0][0], &counts[0][0] + kTileCells, 0u);
    for (int k = k0; k < k1; k += kWideGroup) {
        if (k1 < nextEnd)
            prefetchTileRows(w, a0, a1, k1, nextEnd, k - k0, k - k0 + kWideGroup);
        const int cells = std::min(kWideGroup, k1 - k);
        const uint64_t* cols[kWideGroup];
        for (int i = 0; i < kWideGroup; i++)
            cols[i] = w.colBits->row(k + std::min(i, cells - 1));
        // The next group's rows of bits, which the rows of this tile pass
        // next: long rows would otherwise arrive from the outer caches a
        // line at a time as the count reaches them.
        if (k + kWideGroup < n) {
            const char* next = reinterpret_cast<const char*>(w.colBits->row(k + kWideGroup));
            const int rowsAhead = std::min(kWideGroup, n - k - kWideGroup);
            for (size_t b = 0; b < rowsAhead * words * 8; b += 64)
                __builtin_prefetch(next + b, 0);
        }
        // A symmetric pass takes only the cells a <= k. A block that runs
        // past the rows repeats the last one; its counts go to rows of the
        // buffer that are not read for these columns.
        const int aEnd = w.symmetric ? std::min(a1, k + cells) : a1;
        for (int a = a0; a < aEnd; a += kWideRows) {
            const uint64_t* rows[kWideRows];
            for (int r = 0; r < kWideRows; r++)
                rows[r] = w.rowBits->row(std::min(a + r, aEnd - 1));
            commonBitsAvx512(rows, cols, words, &counts[a - a0][k - k0], kTile);
        }
    }
    return updateTileAvx512(w, a0, a1, k0, k1, counts, mirror);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

bitKernel widestAllowed = bitKernel::avx512;

} // namespace

void limitKernels(bitKernel widest) {
    widestAllowed = widest;
}

void usePortableKernels(bool portable) {
    limitKernels(portable ? bitKernel::portable : bitKernel::avx512);
}

bitKernel kernelInUse() {
#ifdef GRAFEQ_AVX2_KERNEL
    if (widestAllowed >= bitKernel::avx512 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512vpopcntdq"))
        return bitKernel::avx512;
    if (widestAllowed >= bitKernel::avx2 && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("popcnt"))
        return bitKernel::avx2;
#endif
    if (widestAllowed >= bitKernel::popcnt && __builtin_cpu_supports("popcnt"))
        return bitKernel::popcnt;
    return bitKernel::portable;
}

namespace {
template <class cell>
long long addWalksOf(const bitMatrix& rowBits, const bitMatrix& colBits, bool symmetric,
                     unsigned int mult, cell** val, unsigned int** store, bool countNew) {
    const int n = rowBits.n;
    const walkTile<cell> w{&rowBits, &colBits, symmetric, mult, val, store, countNew};
    // The way is chosen once per call from what the processor offers; every
    // way gives the same counts.
    const bitKernel way = kernelInUse();
#ifdef GRAFEQ_AVX2_KERNEL
    // The AVX-512 tiles also take the counts into the values with the
    // byte and word instructions, which a processor may lack beside the
    // vector bit count; it then takes the AVX2 way.
    static const bool wideTiles =
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#endif
    const int blocks = (n + kTile - 1) / kTile;
    // Task t covers one row band of tiles; a symmetric pass starts each band at
    // the diagonal.
    std::vector<long long> fresh(static_cast<size_t>(blocks), 0);
    runTasks(blocks, [&](long t) {
        int a0 = static_cast<int>(t) * kTile, a1 = std::min(n, a0 + kTile);
        long long count = 0;
        for (int kb = symmetric ? static_cast<int>(t) : 0; kb < blocks; kb++) {
            int k0 = kb * kTile, k1 = std::min(n, k0 + kTile);
            switch (way) {
#ifdef GRAFEQ_AVX2_KERNEL
            case bitKernel::avx512:
                if (wideTiles) {
                    count += tileWithAvx512(w, a0, a1, k0, k1);
                    break;
                }
                [[fallthrough]];
            case bitKernel::avx2:
                count += tileWithAvx2(w, a0, a1, k0, k1);
                break;
#endif
            case bitKernel::popcnt:
                count += tileWithPopcnt(w, a0, a1, k0, k1);
                break;
            default:
                count += tilePortable(w, a0, a1, k0, k1);
            }
        }
        fresh[static_cast<size_t>(t)] = count;
    });
    long long total = 0;
    for (long long f : fresh)
        total += f;
    return total;
}
} // namespace

long long addWalksFromBits(const bitMatrix& rowBits, const bitMatrix& colBits, bool symmetric,
                           unsigned int mult, unsigned int** val, unsigned int** store,
                           bool countNew) {
    return addWalksOf(rowBits, colBits, symmetric, mult, val, store, countNew);
}

long long addWalksFromBits(const bitMatrix& rowBits, const bitMatrix& colBits, bool symmetric,
                           unsigned int mult, uint16_t** val, bool countNew) {
    return addWalksOf(rowBits, colBits, symmetric, mult, val, nullptr, countNew);
}

void multiplyByAdjacency(const bitMatrix& adj, unsigned int** cur, unsigned int** next) {
    // Column panels keep the panel of every row of cur in cache while all the
    // rows of next take their share of it.
    const int n = adj.n;
    const int panel = 2048;
    const int rowsPerTask = 16;
    const long bands = (n + rowsPerTask - 1) / rowsPerTask;
    runTasks(bands, [&](long t) {
        int a0 = static_cast<int>(t) * rowsPerTask, a1 = std::min(n, a0 + rowsPerTask);
        for (int k0 = 0; k0 < n; k0 += panel) {
            int k1 = std::min(n, k0 + panel);
            for (int a = a0; a < a1; a++) {
                unsigned int* dst = next[a];
                std::fill(dst + k0, dst + k1, 0u);
                const uint64_t* bits = adj.row(a);
                for (size_t w = 0; w < adj.words; w++)
                    for (uint64_t word = bits[w]; word != 0; word &= word - 1) {
                        const unsigned int* src =
                            cur[static_cast<int>(w * 64) + __builtin_ctzll(word)];
                        for (int k = k0; k < k1; k++)
                            dst[k] += src[k];
                    }
            }
        }
    });
}

long long addScaled(unsigned int** val, unsigned int** next, unsigned int mult, int n,
                    bool countNew) {
    const int rowsPerTask = 64;
    const long bands = (n + rowsPerTask - 1) / rowsPerTask;
    std::vector<long long> fresh(static_cast<size_t>(bands), 0);
    runTasks(bands, [&](long t) {
        int a0 = static_cast<int>(t) * rowsPerTask, a1 = std::min(n, a0 + rowsPerTask);
        long long count = 0;
        for (int a = a0; a < a1; a++) {
            unsigned int* v = val[a];
            const unsigned int* c = next[a];
            if (countNew)
                for (int k = 0; k < a; k++)
                    count += (c[k] != 0 && v[k] == 0) ? 1 : 0;
            for (int k = 0; k < n; k++)
                v[k] += mult * c[k];
        }
        fresh[static_cast<size_t>(t)] = count;
    });
    long long total = 0;
    for (long long f : fresh)
        total += f;
    return total;
}
