#pragma once
// The bits a reader gathers a graph's adjacency in, written into the value
// matrix once, in one sweep.

#include <cstddef>
#include <cstdint>

#include "common.h"

/// An n x n 0/1 matrix, one bit per cell, rows of whole 64-bit words, for
/// gathering a graph's edges before they are written into a value matrix.
class adjacencyBits {
public:
    explicit adjacencyBits(int n);
    ~adjacencyBits();
    adjacencyBits(const adjacencyBits&) = delete;
    adjacencyBits& operator=(const adjacencyBits&) = delete;

    void set(long i, long j) {
        bits_[static_cast<size_t>(i) * words_ + (static_cast<size_t>(j) >> 6)] |= uint64_t(1)
                                                                                  << (j & 63);
    }
    uint64_t* data() { return bits_; }
    size_t words() const { return words_; }
    /// Sets M[i][j] to 1 wherever cell (i, j) or cell (j, i) is set; leaves
    /// the other cells of M (zero when fresh) untouched. Cost: one pass over
    /// M, in tiles of 64 x 64 cells.
    void fillSymmetric(valueMatrix M) const;

private:
    int n_;
    size_t words_;
    uint64_t* bits_;
};
