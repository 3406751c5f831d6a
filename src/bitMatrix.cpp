#include "bitMatrix.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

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
template <bool orInto, class cell>
void unequalBitsPortable(const cell* v, unsigned int x, int n, uint64_t* out) {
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

// The same from 16-bit values, added to out; a key above 2^16 - 1 equals
// none of them.
__attribute__((target("avx512f,avx512bw"))) void
addUnequalBitsAvx512(const uint16_t* v, unsigned int x, int n, uint64_t* out) {
    const __m512i key = _mm512_set1_epi16(static_cast<short>(x));
    const uint64_t wide = x > 0xFFFFu ? ~uint64_t(0) : 0;
    int w = 0;
    for (; 64 * w + 64 <= n; w++) {
        const uint16_t* p = v + 64 * static_cast<ptrdiff_t>(w);
        const __m512i y = _mm512_loadu_si512(static_cast<const void*>(p));
        const __m512i z = _mm512_loadu_si512(static_cast<const void*>(p + 32));
        out[w] |= wide | static_cast<uint64_t>(_mm512_cmpneq_epu16_mask(y, key)) |
                  static_cast<uint64_t>(_mm512_cmpneq_epu16_mask(z, key)) << 32;
    }
    if (64 * w < n)
        unequalBitsPortable<true>(v + 64 * static_cast<ptrdiff_t>(w), x, n - 64 * w, out + w);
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
                for (ptrdiff_t q = 0; q < 4; q++)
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

void addUnequalBits(const uint16_t* v, unsigned int x, int n, uint64_t* out) {
#if defined(__x86_64__)
    if (kernelInUse() == bitKernel::avx512 && __builtin_cpu_supports("avx512bw")) {
        addUnequalBitsAvx512(v, x, n, out);
        return;
    }
#endif
    unequalBitsPortable<true>(v, x, n, out);
}

namespace {

// Whether rows i0 to i1 - 1 of m agree with their mirrors left of the
// diagonal, cells (i, j) against (j, i) for j < i.
template <class cell> bool bandMirroredPortable(const cell* const* m, int i0, int i1) {
    // Tile by tile, so that the column cells a tile reads stay in the cache
    // for all the rows of the band.
    const int tile = 64;
    for (int j0 = 0; j0 < i1; j0 += tile)
        for (int i = std::max(i0, j0); i < i1; i++) {
            const cell* row = m[i];
            const int j1 = std::min(i, j0 + tile);
            unsigned int differ = 0;
            for (int j = j0; j < j1; j++)
                differ |= row[j] ^ m[j][i];
            if (differ != 0)
                return false;
        }
    return true;
}

#if defined(__x86_64__)
// Row k of a square tile of 256-bit rows (8 or 16 cells) exchanged with row
// k | h at the level h of the transposition: cell c of row k with c & h set
// and cell c - h of row k | h change places. For h below half a row the
// cells move within each 128-bit lane.
template <class cell, int h>
__attribute__((target("avx2"))) inline void swapLevel(__m256i& lo, __m256i& hi) {
    constexpr int perRow = 32 / static_cast<int>(sizeof(cell));
    if constexpr (h == perRow / 2) {
        const __m256i a = _mm256_permute2x128_si256(lo, hi, 0x20);
        hi = _mm256_permute2x128_si256(lo, hi, 0x31);
        lo = a;
    } else {
        constexpr int bytes = h * static_cast<int>(sizeof(cell));
        const __m256i up = _mm256_slli_si256(hi, bytes), down = _mm256_srli_si256(lo, bytes);
        if constexpr (sizeof(cell) == 2) {
            constexpr int blend = h == 4 ? 0xF0 : h == 2 ? 0xCC : 0xAA;
            lo = _mm256_blend_epi16(lo, up, blend);
            hi = _mm256_blend_epi16(down, hi, blend);
        } else {
            constexpr int blend = h == 2 ? 0xCC : 0xAA;
            lo = _mm256_blend_epi32(lo, up, blend);
            hi = _mm256_blend_epi32(down, hi, blend);
        }
    }
}

template <class cell, int h> __attribute__((target("avx2"))) inline void swapLevelAll(__m256i* t) {
    constexpr int perRow = 32 / static_cast<int>(sizeof(cell));
    for (int k = 0; k < perRow; k++)
        if ((k & h) == 0)
            swapLevel<cell, h>(t[k], t[k | h]);
}

// The same as bandMirroredPortable by square tiles of 256-bit rows: the tile
// at (I, J) is compared with the tile at (J, I) transposed in registers. The
// tiles of one column of tiles are taken for the band's rows together, so
// that each line of the column is read once. Rows past the last whole tile
// are compared cell by cell.
template <class cell>
__attribute__((target("avx2"))) bool bandMirroredAvx2(const cell* const* m, int n, int i0, int i1) {
    constexpr int T = 32 / static_cast<int>(sizeof(cell));
    const int tiled = std::min(i1, n / T * T);
    __m256i b[T];
    for (int J = 0; J < tiled; J += T) {
        // Neither the rows of the band nor the column of tiles is one run of
        // memory: their lines a few steps ahead are asked for.
        const int ahead = J + 4 * T;
        if (ahead + T <= n)
            for (int r = 0; r < T; r++)
                for (int c = i0; c < i1; c += 64 / static_cast<int>(sizeof(cell)))
                    __builtin_prefetch(m[ahead + r] + c);
        if (ahead < i1 && ahead % (64 / static_cast<int>(sizeof(cell))) == 0)
            for (int i = std::max(i0, J); i < tiled; i++)
                __builtin_prefetch(m[i] + ahead);
        for (int I = std::max(i0, J); I < tiled; I += T) {
            for (int r = 0; r < T; r++)
                b[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m[J + r] + I));
            swapLevelAll<cell, T / 2>(b);
            swapLevelAll<cell, T / 4>(b);
            swapLevelAll<cell, T / 8>(b);
            if (T == 16)
                swapLevelAll<cell, 1>(b);
            __m256i differ = _mm256_setzero_si256();
            for (int r = 0; r < T; r++) {
                const __m256i a =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m[I + r] + J));
                differ = _mm256_or_si256(differ, _mm256_xor_si256(a, b[r]));
            }
            if (!_mm256_testz_si256(differ, differ))
                return false;
        }
    }
    return tiled >= i1 || bandMirroredPortable(m, std::max(i0, tiled), i1);
}
#endif

template <class cell> bool symmetricCellsOf(const cell* const* m, int n) {
    // Four bands of rows to a task: the column of tiles a task reads is then
    // 512 bytes wide in 16 bits, eight lines of each row.
    const long bandsPerTask = 4;
    const long tasks = (bandCount(n) + bandsPerTask - 1) / bandsPerTask;
    std::vector<char> mirrored(static_cast<size_t>(tasks), 1);
#if defined(__x86_64__)
    const bool vector = kernelInUse() == bitKernel::avx2 || kernelInUse() == bitKernel::avx512;
#endif
    runTasks(tasks, [&](long t) {
        const int i0 = bandStart(bandsPerTask * t, n), i1 = bandStart(bandsPerTask * (t + 1), n);
#if defined(__x86_64__)
        if (vector) {
            mirrored[static_cast<size_t>(t)] = bandMirroredAvx2(m, n, i0, i1) ? 1 : 0;
            return;
        }
#endif
        mirrored[static_cast<size_t>(t)] = bandMirroredPortable(m, i0, i1) ? 1 : 0;
    });
    return std::all_of(mirrored.begin(), mirrored.end(), [](char b) { return b != 0; });
}

} // namespace

bool symmetricCells(const unsigned int* const* m, int n) {
    return symmetricCellsOf(m, n);
}

bool symmetricCells(const uint16_t* const* m, int n) {
    return symmetricCellsOf(m, n);
}

void transposeBits64(uint64_t a[64]) {
    transpose64(a);
}

// Tile (R, C) below the diagonal against tile (C, R) transposed, band by
// band of 64 rows.
bool symmetricBits(const bitMatrix& b) {
    const int n = b.n;
    const long bands = bandCount(n);
    std::vector<char> mirrored(static_cast<size_t>(bands), 1);
    runTasks(bands, [&](long R) {
        const int r0 = bandStart(R, n), rows = bandStart(R + 1, n) - r0;
        uint64_t t[64];
        for (long C = 0; C <= R; C++) {
            const int c0 = bandStart(C, n), cols = bandStart(C + 1, n) - c0;
            for (int k = 0; k < 64; k++)
                t[k] = k < cols ? b.row(c0 + k)[R] : 0;
            transpose64(t);
            for (int k = 0; k < rows; k++)
                if (t[k] != b.row(r0 + k)[C]) {
                    mirrored[static_cast<size_t>(R)] = 0;
                    return;
                }
        }
    });
    return std::all_of(mirrored.begin(), mirrored.end(), [](char x) { return x != 0; });
}
