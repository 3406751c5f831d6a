#include "bitMatrix.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "myThreads.h"

bitMatrix::~bitMatrix() {
    free(bits);
}

void bitMatrix::release() {
    free(bits);
    bits = nullptr;
    n = 0;
    words = 0;
}

void bitMatrix::reset(int n_) {
    free(bits);
    bits = nullptr;
    n = n_ > 0 ? n_ : 0;
    words = (static_cast<size_t>(n) + 255) / 256 * 4;
    const size_t total = words * static_cast<size_t>(n);
    bits = static_cast<uint64_t*>(calloc(total > 0 ? total : 1, sizeof(uint64_t)));
    if (bits == nullptr) {
        n = 0;
        words = 0;
        throw std::bad_alloc();
    }
}

// Six rounds of swapping half-blocks.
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

namespace {

/// The bits set in w, in a few word operations: the build's baseline has no
/// population count instruction, and the library's routine is a call.
inline int bitsSet(uint64_t w) {
    w -= (w >> 1) & 0x5555555555555555ULL;
    w = (w & 0x3333333333333333ULL) + ((w >> 2) & 0x3333333333333333ULL);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((w * 0x0101010101010101ULL) >> 56);
}

/// The eight cells of each byte: bit k of the byte is cell k.
template <class cell> struct byteCells {
    cell cells[256][8];
    constexpr byteCells() : cells() {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++)
                cells[b][k] = static_cast<cell>((b >> k) & 1);
    }
};
template <class cell> constexpr byteCells<cell> kByteCells{};

/// Writes the bits of w as 0/1 cells: dst[k] for k < cols.
template <class cell> inline void expandWord(uint64_t w, cell* dst, int cols) {
    if (cols == 64) {
        for (int b = 0; b < 8; b++)
            memcpy(dst + 8 * static_cast<size_t>(b), kByteCells<cell>.cells[(w >> (8 * b)) & 0xFF],
                   8 * sizeof(cell));
        return;
    }
    for (int k = 0; k < cols; k++)
        dst[k] = static_cast<cell>((w >> k) & 1);
}

} // namespace

namespace {

template <class cell> void nonzeroBitsPortable(const cell* v, int n, uint64_t* out) {
    for (int w = 0; 64 * w < n; w++) {
        const int end = std::min(n, 64 * w + 64);
        uint64_t word = 0;
        for (int j = 64 * w; j < end; j++)
            word |= static_cast<uint64_t>(v[j] != 0) << (j & 63);
        out[w] = word;
    }
}

// The bits of v[j] != x for j < n, written over out's words (orInto false)
// or added to them.
template <bool orInto>
void unequalBitsPortable(const unsigned int* v, unsigned int x, int n, uint64_t* out) {
    for (int w = 0; 64 * w < n; w++) {
        const int end = std::min(n, 64 * w + 64);
        uint64_t word = 0;
        for (int j = 64 * w; j < end; j++)
            word |= static_cast<uint64_t>(v[j] != x) << (j & 63);
        out[w] = orInto ? out[w] | word : word;
    }
}

template <class cell>
size_t gatherNonzeroPortable(const cell* row, const int* holder, const int* keys, size_t count,
                             unsigned int* value, int* key) {
    size_t out = 0;
    for (size_t k = 0; k < count; k++) {
        const unsigned int g = row[holder[keys[k]]];
        value[out] = g;
        key[out] = keys[k];
        out += g != 0;
    }
    return out;
}

#if defined(__x86_64__)
// The compiler's own AVX-512 intrinsics start their results from a value
// left undefined on purpose, which its uninitialised-use check mistakes for
// a fault.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

__attribute__((target("avx512f"))) void nonzeroBitsAvx512(const unsigned int* v, int n,
                                                          uint64_t* out) {
    int w = 0;
    for (; 64 * w + 64 <= n; w++) {
        const unsigned int* p = v + 64 * static_cast<ptrdiff_t>(w);
        uint64_t word = 0;
        for (int q = 0; q < 4; q++) {
            const __m512i x =
                _mm512_loadu_si512(static_cast<const void*>(p + 16 * static_cast<ptrdiff_t>(q)));
            word |= static_cast<uint64_t>(_mm512_test_epi32_mask(x, x)) << (16 * q);
        }
        out[w] = word;
    }
    if (64 * w < n)
        nonzeroBitsPortable(v + 64 * static_cast<ptrdiff_t>(w), n - 64 * w, out + w);
}

__attribute__((target("avx512f,avx512bw"))) void nonzeroBitsAvx512(const uint16_t* v, int n,
                                                                   uint64_t* out) {
    int w = 0;
    for (; 64 * w + 64 <= n; w++) {
        const uint16_t* p = v + 64 * static_cast<ptrdiff_t>(w);
        const __m512i x = _mm512_loadu_si512(static_cast<const void*>(p));
        const __m512i y = _mm512_loadu_si512(static_cast<const void*>(p + 32));
        out[w] = static_cast<uint64_t>(_mm512_test_epi16_mask(x, x)) |
                 static_cast<uint64_t>(_mm512_test_epi16_mask(y, y)) << 32;
    }
    if (64 * w < n)
        nonzeroBitsPortable(v + 64 * static_cast<ptrdiff_t>(w), n - 64 * w, out + w);
}

template <bool orInto>
__attribute__((target("avx512f"))) void unequalBitsAvx512(const unsigned int* v, unsigned int x,
                                                          int n, uint64_t* out) {
    const __m512i key = _mm512_set1_epi32(static_cast<int>(x));
    int w = 0;
    for (; 64 * w + 64 <= n; w++) {
        const unsigned int* p = v + 64 * static_cast<ptrdiff_t>(w);
        uint64_t word = 0;
        for (int q = 0; q < 4; q++) {
            const __m512i y =
                _mm512_loadu_si512(static_cast<const void*>(p + 16 * static_cast<ptrdiff_t>(q)));
            word |= static_cast<uint64_t>(_mm512_cmpneq_epu32_mask(y, key)) << (16 * q);
        }
        out[w] = orInto ? out[w] | word : word;
    }
    if (64 * w < n)
        unequalBitsPortable<orInto>(v + 64 * static_cast<ptrdiff_t>(w), x, n - 64 * w, out + w);
}

__attribute__((target("avx512f"))) void permutedRowAvx512(const uint64_t* row, const int* col,
                                                          int n, uint64_t* out) {
    // Bit c of the row is bit c % 32 of its 32-bit word c / 32.
    const int* words = reinterpret_cast<const int*>(row);
    const __m512i low = _mm512_set1_epi32(31), one = _mm512_set1_epi32(1);
    int w = 0;
    for (; 64 * w + 64 <= n; w++) {
        uint64_t word = 0;
        for (int q = 0; q < 4; q++) {
            const __m512i c = _mm512_loadu_si512(static_cast<const void*>(
                col + 64 * static_cast<ptrdiff_t>(w) + 16 * static_cast<ptrdiff_t>(q)));
            const __m512i got = _mm512_i32gather_epi32(_mm512_srli_epi32(c, 5), words, 4);
            const __m512i bit = _mm512_srlv_epi32(got, _mm512_and_si512(c, low));
            word |= static_cast<uint64_t>(_mm512_test_epi32_mask(bit, one)) << (16 * q);
        }
        out[w] = word;
    }
    if (64 * w < n)
        out[w] = permutedBits(row, col, 64 * w, n);
}

// Compressed in a register and stored whole: a masked compressing store to
// memory is slow on some processors.
__attribute__((target("avx512f"))) size_t gatherNonzeroAvx512(const unsigned int* row,
                                                              const int* holder, const int* keys,
                                                              size_t count, unsigned int* value,
                                                              int* key) {
    size_t out = 0, k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m512i c = _mm512_loadu_si512(static_cast<const void*>(keys + k));
        const __m512i u = _mm512_i32gather_epi32(c, holder, 4);
        const __m512i g = _mm512_i32gather_epi32(u, row, 4);
        const __mmask16 nz = _mm512_test_epi32_mask(g, g);
        _mm512_storeu_si512(static_cast<void*>(value + out), _mm512_maskz_compress_epi32(nz, g));
        _mm512_storeu_si512(static_cast<void*>(key + out), _mm512_maskz_compress_epi32(nz, c));
        out += static_cast<size_t>(__builtin_popcount(nz));
    }
    return out + gatherNonzeroPortable(row, holder, keys + k, count - k, value + out, key + out);
}

// The same from 16-bit cells: each 32-bit gather starts at the cell and
// takes the cell after it too, which the mask drops; the last cell of a row
// so reads two bytes past it.
__attribute__((target("avx512f"))) size_t gatherNonzeroAvx512(const uint16_t* row,
                                                              const int* holder, const int* keys,
                                                              size_t count, unsigned int* value,
                                                              int* key) {
    const __m512i low = _mm512_set1_epi32(0xFFFF);
    size_t out = 0, k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m512i c = _mm512_loadu_si512(static_cast<const void*>(keys + k));
        const __m512i u = _mm512_i32gather_epi32(c, holder, 4);
        const __m512i g = _mm512_and_si512(_mm512_i32gather_epi32(u, row, 2), low);
        const __mmask16 nz = _mm512_test_epi32_mask(g, g);
        _mm512_storeu_si512(static_cast<void*>(value + out), _mm512_maskz_compress_epi32(nz, g));
        _mm512_storeu_si512(static_cast<void*>(key + out), _mm512_maskz_compress_epi32(nz, c));
        out += static_cast<size_t>(__builtin_popcount(nz));
    }
    return out + gatherNonzeroPortable(row, holder, keys + k, count - k, value + out, key + out);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

} // namespace

namespace {
template <class cell>
size_t gatherNonzeroOf(const cell* row, const int* holder, const int* keys, size_t count,
                       unsigned int* value, int* key) {
#if defined(__x86_64__)
    if (kernelInUse() == bitKernel::avx512)
        return gatherNonzeroAvx512(row, holder, keys, count, value, key);
#endif
    return gatherNonzeroPortable(row, holder, keys, count, value, key);
}

template <class cell> void nonzeroBitsOf(const cell* v, int n, uint64_t* out) {
#if defined(__x86_64__)
    // As the kernels are chosen, so that the portable way can be tested on
    // the same processor.
    if (kernelInUse() == bitKernel::avx512 &&
        (sizeof(cell) == 4 || __builtin_cpu_supports("avx512bw"))) {
        nonzeroBitsAvx512(v, n, out);
        return;
    }
#endif
    nonzeroBitsPortable(v, n, out);
}

// The tiles of fillSymmetric, each word of a tile's rows (the row's bits or
// its mirror's) written by write(word, cells, columns) where it is not 0.
// Returns the bits set in those words. The mirrors of eight bands of rows
// are transposed together, from whole cache lines of the rows they come
// from: a line read for one band would be gone before the next used it.
template <class cell, class wordWriter>
__attribute__((always_inline)) inline long long
fillSymmetricTiles(const bitMatrix& b, cell* const* M, wordWriter write) {
    const int n = b.n;
    const size_t words = b.words;
    const uint64_t* bits = b.bits;
    // The words that hold columns below n; the rest of each row is clear.
    const size_t used = (static_cast<size_t>(n) + 63) / 64;
    const size_t kGroup = 8;
    uint64_t column[kGroup][64];
    long long set = 0;
    for (size_t R0 = 0; R0 < used; R0 += kGroup) {
        const size_t group = std::min(kGroup, used - R0);
        for (size_t C = 0; C < used; C++) {
            const int c0 = static_cast<int>(64 * C);
            const int cols = std::min(64, n - c0);
            // The tiles' mirrors: bit k of column[g][r] is cell (c0 + k,
            // 64 (R0 + g) + r).
            for (int m = 0; m < 64; m++) {
                const uint64_t* from = bits + static_cast<size_t>(c0 + m) * words + R0;
                for (size_t g = 0; g < group; g++)
                    column[g][m] = m < cols ? from[g] : 0;
            }
            for (size_t g = 0; g < group; g++) {
                transpose64(column[g]);
                const int r0 = static_cast<int>(64 * (R0 + g));
                const int rows = std::min(64, n - r0);
                for (int r = 0; r < rows; r++) {
                    uint64_t w = bits[static_cast<size_t>(r0 + r) * words + C] | column[g][r];
                    if (w != 0)
                        set += write(w, M[r0 + r] + c0, cols);
                }
            }
        }
    }
    return set;
}

template <class cell> long long fillSymmetricOf(const bitMatrix& b, cell* const* M) {
    return fillSymmetricTiles(b, M, [](uint64_t w, cell* dst, int cols) {
        expandWord(w, dst, cols);
        return bitsSet(w);
    });
}

#if defined(__x86_64__)
// A whole word's cells by masked vector stores of 1s, 32 16-bit or 16 32-bit
// cells at a time; a word of fewer columns as the portable way writes it.
__attribute__((target("avx512f,avx512bw,popcnt"))) long long
fillSymmetricAvx512(const bitMatrix& b, uint16_t* const* M) {
    return fillSymmetricTiles(
        b, M, [
        ](uint64_t w, uint16_t * dst, int cols) __attribute__((target("avx512f,avx512bw,popcnt"))) {
            if (cols < 64) {
                expandWord(w, dst, cols);
            } else {
                const __m512i one = _mm512_set1_epi16(1);
                _mm512_storeu_si512(static_cast<void*>(dst),
                                    _mm512_maskz_mov_epi16(static_cast<__mmask32>(w), one));
                _mm512_storeu_si512(static_cast<void*>(dst + 32),
                                    _mm512_maskz_mov_epi16(static_cast<__mmask32>(w >> 32), one));
            }
            return static_cast<int>(_mm_popcnt_u64(w));
        });
}

__attribute__((target("avx512f,popcnt"))) long long fillSymmetricAvx512(const bitMatrix& b,
                                                                        unsigned int* const* M) {
    return fillSymmetricTiles(
        b, M,
        [](uint64_t w, unsigned int* dst, int cols) __attribute__((target("avx512f,popcnt"))) {
            if (cols < 64) {
                expandWord(w, dst, cols);
            } else {
                const __m512i one = _mm512_set1_epi32(1);
                for (int q = 0; q < 4; q++)
                    _mm512_storeu_si512(
                        static_cast<void*>(dst + 16 * q),
                        _mm512_maskz_mov_epi32(static_cast<__mmask16>(w >> (16 * q)), one));
            }
            return static_cast<int>(_mm_popcnt_u64(w));
        });
}
#endif

template <class cell> long long fillSymmetricWay(const bitMatrix& b, cell* const* M) {
#if defined(__x86_64__)
    // As the kernels are chosen, so that the portable way can be tested on
    // the same processor.
    if (kernelInUse() == bitKernel::avx512 &&
        (sizeof(cell) == 4 || __builtin_cpu_supports("avx512bw")))
        return fillSymmetricAvx512(b, M);
#endif
    return fillSymmetricOf(b, M);
}
} // namespace

size_t gatherNonzero(const unsigned int* row, const int* holder, const int* keys, size_t count,
                     unsigned int* value, int* key) {
    return gatherNonzeroOf(row, holder, keys, count, value, key);
}

size_t gatherNonzero(const uint16_t* row, const int* holder, const int* keys, size_t count,
                     unsigned int* value, int* key) {
    return gatherNonzeroOf(row, holder, keys, count, value, key);
}

void permutedRow(const uint64_t* row, const int* col, int n, uint64_t* out) {
#if defined(__x86_64__)
    if (kernelInUse() == bitKernel::avx512) {
        permutedRowAvx512(row, col, n, out);
        return;
    }
#endif
    for (int w = 0; 64 * w < n; w++)
        out[w] = permutedBits(row, col, 64 * w, std::min(n, 64 * w + 64));
}

void nonzeroBits(const unsigned int* v, int n, uint64_t* out) {
    nonzeroBitsOf(v, n, out);
}

void nonzeroBits(const uint16_t* v, int n, uint64_t* out) {
    nonzeroBitsOf(v, n, out);
}

long long fillSymmetric(const bitMatrix& b, valueMatrix M) {
    if (narrowRows rows = narrowOf(M))
        return fillSymmetricWay(b, rows);
    return fillSymmetricWay(b, M);
}

void unequalBits(const unsigned int* v, unsigned int x, int n, uint64_t* out) {
#if defined(__x86_64__)
    if (kernelInUse() == bitKernel::avx512) {
        unequalBitsAvx512<false>(v, x, n, out);
        return;
    }
#endif
    unequalBitsPortable<false>(v, x, n, out);
}

void addUnequalBits(const unsigned int* v, unsigned int x, int n, uint64_t* out) {
#if defined(__x86_64__)
    if (kernelInUse() == bitKernel::avx512) {
        unequalBitsAvx512<true>(v, x, n, out);
        return;
    }
#endif
    unequalBitsPortable<true>(v, x, n, out);
}
