#pragma once
// Types and small helpers shared by every part of grafeq.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

/// An n x n matrix of unsigned 32-bit cells, addressed m[i][j] through n row
/// pointers into one contiguous block. Values and walk counts held in it are
/// meant to wrap around modulo 2^32: all arithmetic on them is plain unsigned
/// arithmetic, and the same wrap happens in both graphs of a pair. A matrix
/// made narrow (narrowValueMatrix) holds 16-bit cells instead, which
/// narrowOf gives, until it is widened.
typedef unsigned int** valueMatrix;

/// The 16-bit cells of a value matrix whose values provably stay below 2^16
/// (narrowValueMatrix): the same rows as a valueMatrix, half the bytes.
typedef uint16_t** narrowRows;

/// A rows x cols matrix of 8-bit cells in the same row-pointer layout: a 0/1
/// adjacency as the writers take it.
typedef char** byteMatrix;

/// Exit statuses of the program.
enum exitStatus {
    exitOk = 0,           ///< the run completed, whatever the verdict
    exitFailure = 1,      ///< bad command line, impossible case, failed check
    exitFileError = 2,    ///< a graph file cannot be used, or a save failed
    exitUnknownFormat = 5 ///< neither file name has a known extension
};

/// The end of a run before its verdict: a refused input, an impossible case,
/// a failed check. What the run has to say is printed before it is thrown;
/// grafeqMain catches it and returns its status, so that the objects of the
/// run are destroyed on the way out and the process exits in main alone. It
/// does not derive from std::exception: no handler for those may take it.
struct runEnd {
    int status; ///< the exit status of the run
    /// For a run ended by a sure negative of its own checks (its lines
    /// printed): what decided it and why, for the run's record; else null.
    const char* decidedBy = nullptr;
    const char* reason = nullptr;
};

/// Ends the run with this exit status: throws runEnd{status}.
[[noreturn]] void endRun(int status);
/// Ends the run, with status 1, on a sure negative found before the verdict's
/// stage (its lines printed): throws runEnd naming what decided it and why.
[[noreturn]] void endRunSurelyNot(const char* decidedBy, const char* reason);

/// The memory guard's estimate of the peak of a run on a pair of n vertices,
/// in bytes: 24 n^2 (the value matrices of both graphs and the walk-count
/// matrices of a multi-step extension) plus 64 MiB for everything else.
long double pairMemoryEstimate(long n);
/// False when the memory guard refuses a pair of n vertices: its estimate
/// exceeds the memory a run may use (see checkNeedFits). Decides, once a
/// reader knows the order, whether the pair can be held as matrices.
bool pairFitsMemory(long n);

/// Allocates an n x n value matrix with every cell 0 (n >= 0). The block and the
/// row pointers stay valid until freeValueMatrix. Throws std::bad_alloc.
valueMatrix newValueMatrix(long n);
/// Refuses, by the same out-of-memory exception as newValueMatrix, a step on
/// a pair of n vertices that needs more bytes than the memory a run may use
/// (the machine's, or GRAFEQ_MEMORY_LIMIT).
void checkNeedFits(long n, long double need);
/// Frees a matrix made by newValueMatrix; null is ignored.
void freeValueMatrix(valueMatrix m);

/// The largest order whose values stay within 16 bits after one extension
/// step from a 0/1 matrix: every value is then at most 1 + 2 (n - 1) < 2n + 1.
constexpr long kNarrowOrder = 32767;
/// Makes m, a matrix of newValueMatrix of order n whose cells are all still
/// 0, hold its cells in 16 bits: the first half of its block, in rows of n
/// cells, which narrowOf gives. Only the half in use is ever written, so
/// the matrix costs half the fresh memory. While it is narrow, m[0] is the
/// block and the other row pointers of m are null: a read of the 32-bit
/// cells fails at once instead of reading what is not there. The caller
/// makes it narrow only where every value it will hold is below 2^16.
void narrowValueMatrix(valueMatrix m, long n);
/// The 16-bit rows of m while it is narrow; null for any other matrix (null
/// included). Cost: a look-up under a lock; callers take it once per pass.
narrowRows narrowOf(const unsigned int* const* m);
/// Makes a narrow matrix of order n hold 32-bit cells again, the same
/// values, in place (the block already has room for them); m's rows are
/// valid again and narrowOf(m) is null. Does nothing to a matrix that is not
/// narrow. Not to be called while another thread reads m.
void widenValueMatrix(valueMatrix m, long n);
/// Calls f with the rows of m as they are held, narrowRows or valueMatrix,
/// and returns what it returns: the one body of a pass over either width.
template <class passOverRows> auto overValueRows(const unsigned int* const* m, passOverRows&& f) {
    if (const uint16_t* const* r = narrowOf(m))
        return f(r);
    return f(m);
}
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
    /// dst[0..count-1] = count draws, each made into a whole number below
    /// n >= 0 as randomInt(n) makes it: the same values, in the same order,
    /// a block of the table at a time.
    void drawBelow(int* dst, int count, int n);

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

/// The owner of the arrays and matrices an object's members point to. Each
/// member stays a plain pointer of its own type, an array from new[] or the
/// row-pointer view (valueMatrix, byteMatrix) of newValueMatrix and
/// newByteMatrix, which the algorithms read, fill and replace directly; the
/// holder frees whatever each member points to when it ends or is released,
/// and sets the member to null. Code that frees a member early sets it to
/// null, and the holder skips it. Not copyable: the members it watches are
/// those of one object.
class memberStorage {
public:
    memberStorage() = default;
    memberStorage(const memberStorage&) = delete;
    memberStorage& operator=(const memberStorage&) = delete;
    ~memberStorage() { releaseAll(); }

    /// Takes charge of a member that holds an array from new[] (or null).
    template <class T> void ownArray(T*& member) {
        releasers.push_back([&member] {
            delete[] member;
            member = nullptr;
        });
    }
    /// Takes charge of a member that holds a matrix of newValueMatrix.
    void ownMatrix(valueMatrix& member) {
        releasers.push_back([&member] {
            freeValueMatrix(member);
            member = nullptr;
        });
    }
    /// Takes charge of a member that holds a matrix of newByteMatrix.
    void ownMatrix(byteMatrix& member) {
        releasers.push_back([&member] {
            freeByteMatrix(member);
            member = nullptr;
        });
    }
    /// Frees what every member in charge points to; they become null.
    void releaseAll() {
        for (auto& release : releasers)
            release();
    }

private:
    std::vector<std::function<void()>> releasers;
};

/// Exchanges two ints.
void switchInts(int& a, int& b);
/// a when a < b, otherwise b.
int min(int a, int b);
