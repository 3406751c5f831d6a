#pragma once
// Worker threads and the heavy kernels of the edge-value extension. Every
// kernel splits its work so that each output cell is written by exactly one
// worker and counts are summed, so results never depend on the number of
// workers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "bitMatrix.h"

/// Most workers the environment variable GRAFEQ_THREADS may ask for.
const int kMaxWorkers = 1024;
/// Number of workers the heavy loops use: the count set by setWorkerCount,
/// else GRAFEQ_THREADS, else the number of CPUs the process may run on (its
/// affinity mask). The default is looked up once and kept.
int workerCount();
/// Sets the number of workers; 0 restores the default, looked up afresh.
/// Returns the count set before (0 for the default), for a caller that
/// lends workers out for a while.
int setWorkerCount(int k);
/// The worker count GRAFEQ_THREADS asks for: 0 when it is unset or empty, -1
/// when it is not a whole number from 1 to kMaxWorkers (signs, blanks and
/// other characters included).
int workersFromEnvironment();
/// True when GRAFEQ_THREADS is unset, empty or a valid count; otherwise
/// prints why it cannot be used (newline and flush) and returns false.
bool checkWorkerEnvironment();
/// Runs task(t) for t = 0 .. tasks-1 on the workers, each task exactly once,
/// tasks taken in ascending order by whichever worker is free. Workers that
/// cannot be started leave their share to the others and to the calling
/// thread. An exception thrown by a task is thrown here, after every worker
/// has ended; the remaining tasks are then not run.
void runTasks(long tasks, const std::function<void(long)>& task);

/// Asks the system to back the whole 2 MiB pages inside [p, p + bytes) with
/// huge pages where it can, before the block is first written: a large
/// fresh matrix then costs one fault per 2 MiB instead of one per 4 KiB. Only
/// a hint; the contents and the way the block is freed do not change. Not
/// given on a virtual machine that hands free memory back to its host, where
/// huge pages come from memory the host must clear again.
void adviseHugePages(void* p, size_t bytes);

/// Whether a virtio balloon device's feature string (as under
/// /sys/bus/virtio/devices/*/features) offers free page reporting.
bool reportsFreePages(const std::string& features);

/// Rows are handed to the workers in bands of this many.
const int kBandRows = 64;
/// Number of bands of n rows, and the first row of band t (n for t = bands).
inline long bandCount(int n) {
    return (n + kBandRows - 1) / kBandRows;
}
inline int bandStart(long t, int n) {
    long long r = t * static_cast<long long>(kBandRows);
    return r < n ? static_cast<int>(r) : n;
}

/// Walk counts of the first extension step, from bits: c[a][k] =
/// popcount(rowBits[a] & colBits[k]), the number of walks a-b-k with b taken
/// from rowBits (the adjacency without diagonal) and (b, k) from colBits (the
/// matrix being multiplied, given by its columns, which for a symmetric matrix
/// are its rows). For each cell: when c != 0, a pair a > k whose value was 0
/// is counted as new, and val[a][k] += mult * c (modulo 2^32); when store is
/// not null, store[a][k] = c; val may be null (no update). With symmetric set, only a <= k is
/// computed and mirrored (valid when rowBits and colBits are the same symmetric matrix). Returns
/// the number of new pairs when countNew is set, else 0.
long long addWalksFromBits(const bitMatrix& rowBits, const bitMatrix& colBits, bool symmetric,
                           unsigned int mult, unsigned int** val, unsigned int** store,
                           bool countNew);
/// The same into 16-bit values, without store: for a caller that has
/// proven every val[a][k] + mult * c below 2^16 (c is at most n - 1).
long long addWalksFromBits(const bitMatrix& rowBits, const bitMatrix& colBits, bool symmetric,
                           unsigned int mult, uint16_t** val, bool countNew);

/// With portable set, addWalksFromBits counts bits with plain integer
/// operations even where the processor offers faster instructions (for the
/// tests, which compare the ways); by default each call takes the fastest way
/// the processor has. Every way gives the same results.
void usePortableKernels(bool portable);

/// The ways addWalksFromBits counts bits, from the plainest to the widest.
enum class bitKernel { portable, popcnt, avx2, avx512 };

/// addWalksFromBits takes the widest way the processor has up to widest
/// (by default, and after usePortableKernels(false), the widest of all).
void limitKernels(bitKernel widest);

/// The way addWalksFromBits takes under the present limit.
bitKernel kernelInUse();

/// next = adjacency x cur: row a of next is the sum of the rows b of cur over
/// the set bits b of row a of adj, modulo 2^32.
void multiplyByAdjacency(const bitMatrix& adj, unsigned int** cur, unsigned int** next);

/// val[a][k] += mult * next[a][k] for every cell; when countNew, returns the
/// number of pairs a > k whose value was 0 and whose next is nonzero.
long long addScaled(unsigned int** val, unsigned int** next, unsigned int mult, int n,
                    bool countNew);
