#include "adjacencyBits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// Adjacency bits

namespace {

/// The 64 x 64 bit block a[] (row r, bit c) transposed in place: afterwards
/// bit c of a[r] is what bit r of a[c] was. Six rounds of swapping
/// half-blocks.
void transpose64(uint64_t a[64]) {
    uint64_t mask = 0x00000000FFFFFFFFULL;
    for (int half = 32; half != 0; half >>= 1, mask ^= mask << half) {
        for (int k = 0; k < 64; k = ((k | half) + 1) & ~half) {
            uint64_t t = ((a[k] >> half) ^ a[k | half]) & mask;
            a[k | half] ^= t;
            a[k] ^= t << half;
        }
    }
}

/// The eight cells of each byte: bit k of the byte is cell k.
struct byteCells {
    unsigned int cells[256][8];
    constexpr byteCells() : cells() {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++)
                cells[b][k] = static_cast<unsigned int>((b >> k) & 1);
    }
};
constexpr byteCells kByteCells;

/// Writes the bits of w as 0/1 cells: dst[k] for k < cols.
inline void expandWord(uint64_t w, unsigned int* dst, int cols) {
    if (cols == 64) {
        for (int b = 0; b < 8; b++)
            memcpy(dst + 8 * static_cast<size_t>(b), kByteCells.cells[(w >> (8 * b)) & 0xFF],
                   8 * sizeof(unsigned int));
        return;
    }
    for (int k = 0; k < cols; k++)
        dst[k] = static_cast<unsigned int>((w >> k) & 1);
}

} // namespace

adjacencyBits::adjacencyBits(int n)
    : n_(n > 0 ? n : 0), words_((static_cast<size_t>(n_) + 63) / 64), bits_(nullptr) {
    size_t total = words_ * static_cast<size_t>(n_);
    bits_ = static_cast<uint64_t*>(calloc(total > 0 ? total : 1, sizeof(uint64_t)));
    if (bits_ == nullptr)
        throw std::bad_alloc();
}

adjacencyBits::~adjacencyBits() {
    free(bits_);
}

void adjacencyBits::fillSymmetric(valueMatrix M) const {
    uint64_t column[64];
    for (size_t R = 0; R < words_; R++) {
        const int r0 = static_cast<int>(64 * R);
        const int rows = std::min(64, n_ - r0);
        for (size_t C = 0; C < words_; C++) {
            const int c0 = static_cast<int>(64 * C);
            const int cols = std::min(64, n_ - c0);
            // The tile's mirror: bit k of column[r] is cell (c0 + k, r0 + r).
            for (int m = 0; m < 64; m++)
                column[m] = m < cols ? bits_[static_cast<size_t>(c0 + m) * words_ + R] : 0;
            transpose64(column);
            for (int r = 0; r < rows; r++) {
                uint64_t w = bits_[static_cast<size_t>(r0 + r) * words_ + C] | column[r];
                if (w != 0)
                    expandWord(w, M[r0 + r] + c0, cols);
            }
        }
    }
}
