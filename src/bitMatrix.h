#pragma once
// The one bit matrix of the program: an n x n 0/1 matrix, one bit per cell,
// for the extension's kernels (G's and H's adjacency without the diagonal),
// for the generators (G's adjacency, read at random cells), for the
// readers (a graph's edges, gathered before they are written into the value
// matrix once) and for the forbidden matrix (the vertex-to-colour pairs that
// are barred).

#include <cstddef>
#include <cstdint>

#include "common.h"

/// Rows of `words` 64-bit words: a multiple of 4 (the AVX2 kernel reads a
/// row 256 bits at a time), the bits past column n - 1 clear. The fields are
/// public for the kernels, which walk the words themselves.
class bitMatrix {
public:
    int n = 0;
    size_t words = 0;
    uint64_t* bits = nullptr;

    bitMatrix() = default;
    /// n x n, all clear; throws std::bad_alloc when the memory is refused.
    explicit bitMatrix(int n_) { reset(n_); }
    bitMatrix(const bitMatrix&) = delete;
    bitMatrix& operator=(const bitMatrix&) = delete;
    ~bitMatrix();
    /// Sizes the rows for n columns, all bits clear; throws std::bad_alloc
    /// when the memory is refused. The pages are zero until first written.
    void reset(int n_);
    /// Frees the bits: a 0 x 0 matrix.
    void release();

    const uint64_t* row(int i) const { return bits + static_cast<size_t>(i) * words; }
    uint64_t* row(int i) { return bits + static_cast<size_t>(i) * words; }
    bool has(long i, long j) const {
        return (bits[static_cast<size_t>(i) * words + (static_cast<size_t>(j) >> 6)] >> (j & 63)) &
               1;
    }
    void set(long i, long j) {
        bits[static_cast<size_t>(i) * words + (static_cast<size_t>(j) >> 6)] |= uint64_t(1)
                                                                                << (j & 63);
    }
    /// Sets cell (i, j) to on.
    void assign(long i, long j, bool on) {
        uint64_t& word = bits[static_cast<size_t>(i) * words + (static_cast<size_t>(j) >> 6)];
        const uint64_t bit = uint64_t(1) << (j & 63);
        word = on ? word | bit : word & ~bit;
    }
    void prefetch(long i, long j) const {
        __builtin_prefetch(&bits[static_cast<size_t>(i) * words + (static_cast<size_t>(j) >> 6)]);
    }
    /// Asks for all of row i, a cache line at a time.
    void prefetchRow(int i) const {
        for (size_t k = 0; k < words; k += 8)
            __builtin_prefetch(&row(i)[k]);
    }
};

/// The first column c with from <= c < n whose bit is clear in a row of a
/// bit matrix of n columns, else n: the next allowed colour of a row of the
/// forbidden matrix. Reads a word per 64 columns passed over.
inline int nextClear(const uint64_t* row, int n, int from) {
    if (from >= n)
        return n;
    size_t w = static_cast<unsigned>(from) >> 6;
    const size_t last = (static_cast<size_t>(n) - 1) >> 6;
    uint64_t clear = ~row[w] & (~uint64_t(0) << (from & 63));
    while (clear == 0) {
        if (w == last)
            return n;
        clear = ~row[++w];
    }
    // The bits past n are clear: a column found there is none.
    const int c = static_cast<int>(64 * w) + __builtin_ctzll(clear);
    return c < n ? c : n;
}

/// The bits of cells (r, col[j]) for j from `from` to `to` - 1 (at most 64
/// columns) of the row `row` of a bit matrix, bit j - from for column j: a
/// word of the row as the mapping col permutes it.
inline uint64_t permutedBits(const uint64_t* row, const int* col, int from, int to) {
    uint64_t word = 0;
    for (int j = from; j < to; j++)
        word |= ((row[static_cast<unsigned>(col[j]) >> 6] >> (col[j] & 63)) & 1) << (j - from);
    return word;
}

/// The (n + 63) / 64 words of a row of a bit matrix with its columns
/// permuted: bit j of out is cell col[j] of row, for j < n, and the bits past
/// n are clear. By vector gathers where the kernels may use AVX-512.
void permutedRow(const uint64_t* row, const int* col, int n, uint64_t* out);

/// Sets bit j of out for each j < n with v[j] != 0 and clears the others of
/// its (n + 63) / 64 words: a row of values as bits. 64 values a word, by
/// vector compares where the processor has AVX-512.
void nonzeroBits(const unsigned int* v, int n, uint64_t* out);
/// The same from 16-bit values.
void nonzeroBits(const uint16_t* v, int n, uint64_t* out);

/// Sets bit j of out for each j < n with v[j] != x and clears the others of
/// its (n + 63) / 64 words: a row of the forbidden matrix from one vertex's
/// key and the keys of the colours. 64 values a word, by vector compares
/// where the processor has AVX-512.
void unequalBits(const unsigned int* v, unsigned int x, int n, uint64_t* out);
/// The same bits as unequalBits, added to those of out (which it leaves set).
void addUnequalBits(const unsigned int* v, unsigned int x, int n, uint64_t* out);
/// The same from 16-bit values (a key above 2^16 - 1 equals none of them):
/// the colours whose value in a row of H is not the one a vertex of G needs.
void addUnequalBits(const uint16_t* v, unsigned int x, int n, uint64_t* out);

/// For k < count in order, with g = row[holder[keys[k]]]: the nonzero g
/// appended to value and their keys[k] to key. Returns how many; value and
/// key have room for count + 16 entries (the vector way writes whole blocks
/// of 16). By vector gathers where the kernels may use AVX-512.
size_t gatherNonzero(const unsigned int* row, const int* holder, const int* keys, size_t count,
                     unsigned int* value, int* key);
/// The same from a row of 16-bit values, which needs two readable bytes past
/// its last cell (the vector way reads 32 bits from each cell it gathers):
/// the rows of a narrow matrix have them, its block having room for 32-bit
/// cells.
size_t gatherNonzero(const uint16_t* row, const int* holder, const int* keys, size_t count,
                     unsigned int* value, int* key);

/// True when m[i][j] == m[j][i] for all i, j < n, for rows of n cells of
/// either width. Reads the lower triangle along its rows and the upper one
/// by its columns, in square tiles transposed in vector registers where the
/// kernels may use AVX2; stops a band of rows at its first difference. Cost:
/// one read of every cell, on the workers.
bool symmetricCells(const unsigned int* const* m, int n);
bool symmetricCells(const uint16_t* const* m, int n);

/// The 64 x 64 bit block a[] (row r, bit c) transposed in place: bit c of
/// a[r] becomes what bit r of a[c] was. Cost: six rounds of 32 word swaps.
void transposeBits64(uint64_t a[64]);

/// True when bit (i, j) of b equals bit (j, i) for all i, j < n. Cost: a
/// 64 x 64 transposition per tile of the lower triangle, on the workers.
bool symmetricBits(const bitMatrix& b);

/// Sets M[i][j] to 1 wherever cell (i, j) or cell (j, i) of b is set, in the
/// cells as M holds them (narrowOf); leaves the other cells of M (zero when
/// fresh) untouched. Returns the number of cells it sets: the sum of a fresh
/// M once filled. Cost: one pass over M, in tiles of 64 x 64 cells.
long long fillSymmetric(const bitMatrix& b, valueMatrix M);
