#pragma once
// Types and small helpers shared by every part of grafeq.

#include <cstddef>

/// An n x n matrix of unsigned 32-bit cells, addressed m[i][j] through n row
/// pointers into one contiguous block. Values and walk counts held in it are
/// meant to wrap around modulo 2^32: all arithmetic on them is plain unsigned
/// arithmetic, and the same wrap happens in both graphs of a pair.
typedef unsigned int** valueMatrix;

/// A rows x cols matrix of 8-bit cells in the same row-pointer layout: the
/// forbidden matrix and the 0/1 adjacency copies.
typedef char** byteMatrix;

/// Exit statuses of the program.
enum exitStatus {
    exitOk = 0,           ///< the run completed, whatever the verdict
    exitFailure = 1,      ///< bad command line, impossible case, failed check
    exitFileError = 2,    ///< a graph file cannot be used, or a save failed
    exitUnknownFormat = 5 ///< neither file name has a known extension
};

/// The memory guard's estimate of the peak of a run on a pair of n vertices,
/// in bytes: 24 n^2 (the value matrices of both graphs and the walk-count
/// matrices of a multi-step extension) plus 64 MiB for everything else.
long double pairMemoryEstimate(long n);

/// Allocates an n x n value matrix with every cell 0 (n >= 0). The block and the
/// row pointers stay valid until freeValueMatrix. Throws std::bad_alloc.
valueMatrix newValueMatrix(long n);
/// Refuses, by the same out-of-memory exception as newValueMatrix, a step on
/// a pair of n vertices that needs more bytes than the memory a run may use
/// (the machine's, or GRAFEQ_MEMORY_LIMIT).
void checkNeedFits(long n, long double need);
/// Frees a matrix made by newValueMatrix; null is ignored.
void freeValueMatrix(valueMatrix m);
/// Allocates a rows x cols byte matrix with every cell 0.
byteMatrix newByteMatrix(long rows, long cols);
/// Frees a matrix made by newByteMatrix; null is ignored.
void freeByteMatrix(byteMatrix m);

/// The program's one random stream: the series of the C library's rand()
/// (its default additive feedback generator, RAND_MAX 2^31-1), drawn from a
/// table of the program's own instead of through the library's lock. After
/// seedRandom(s) the draws are the values rand() gives after srand(s), draw
/// for draw; before any seeding, those after srand(1). Every random decision
/// of the program draws from here, never from rand() itself, so that there is
/// one series. Not thread-safe: one thread draws at a time.
class randomStream {
public:
    randomStream();
    /// Restarts the series as srand(seed) restarts rand()'s.
    void seed(unsigned int seed);
    /// The next value, 0..2147483647. Cost: O(1), a block refill every
    /// kBlock draws.
    int draw() {
        if (pos_ == kLag + kBlock)
            refill();
        return static_cast<int>(cells_[pos_++] >> 1);
    }

private:
    static const int kLag = 31;    // the feedback reaches 31 values back
    static const int kTap = 3;     // and 3 values back
    static const int kBlock = 993; // values made per refill, a multiple of kTap
    void refill();
    // cells_[pos_] is the next value; the kLag cells before it are the last
    // values made, which the feedback adds up (modulo 2^32).
    unsigned int cells_[kLag + kBlock];
    // Not an int: the stores of the loops that draw, into int arrays, cannot
    // change it, so it stays in a register between draws.
    size_t pos_;
};

/// The stream of every draw; seedRandom seeds it.
extern randomStream randomNumbers;

/// Seeds the random stream, as srand(seed) seeds rand().
inline void seedRandom(unsigned int seed) {
    randomNumbers.seed(seed);
}
/// One value of the random stream, 0..2147483647: what rand() would give.
inline int randomDraw() {
    return randomNumbers.draw();
}

/// Uniform integer in 0..n-1 from exactly one draw of the stream:
/// floor(n*r/2^31).
inline int randomInt(int n) {
    long long r = randomDraw();
    if (n >= 0)
        return static_cast<int>((static_cast<long long>(n) * r) >> 31);
    // Truncation toward zero, as the product of n and r/2^31 gives it.
    return static_cast<int>(static_cast<long double>(n) * (static_cast<double>(r) / 2147483648.0));
}

/// A random permutation of 0..nr-1 with a cursor for walking through it.
class randomSeries {
public:
    int* elems; ///< the permutation; null until the first reGen
    int nr;     ///< the length, fixed by the first reGen
    int cursor; ///< index of the element last returned; -1 after reGen

    randomSeries();
    /// Draws a new permutation of 0..n-1 (n must equal the first length).
    void reGen(int n);
    /// Fills dst with a random permutation of 0..m-1: direct draws, then a
    /// recursive permutation of the values no draw hit. Consumes one draw
    /// per element of every level.
    void rndGen(int* dst, int m);
    int first();
    int next();
    int endReached();
};

/// The five series of the pair generators and the benchmark relabelling.
extern randomSeries s1, s2, s3, s4, s5;

/// Exchanges two ints.
void switchInts(int& a, int& b);
/// a when a < b, otherwise b.
int min(int a, int b);
