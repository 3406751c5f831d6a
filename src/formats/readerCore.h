#pragma once
// Pieces the text and binary readers share: the guard that drops what a
// failed reading made, the rows of bits a reading gathers, and the scanning
// of decimal numbers in a run of lines. Included by the readers only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "adjacencyBits.h"
#include "graphDest.h"

namespace readerCore {

/// Runs a reader; when it ends by an exception (a refused allocation), what
/// it made is dropped on the way out, so that a caller that ends the run
/// finds no matrix to free.
template <class reader> auto keepingNothingOnFailure(graphDest& dest, reader read) {
    dest.start();
    try {
        return read();
    } catch (...) {
        dest.drop();
        throw;
    }
}

/// The edges of a matrix are gathered as the bits of all its rows; those of
/// an edge list in one row of bits, emptied into the list after each row of
/// the file.
class rowBits {
public:
    rowBits(graphDest& dest, int n) : dest_(dest), words_((static_cast<size_t>(n) + 63) / 64) {
        if (dest.listing())
            single_.assign(words_, 0);
        else
            all_.reset(new adjacencyBits(n));
    }
    /// Where the bits of row i go.
    uint64_t* row(int i) {
        return all_ ? all_->data() + static_cast<size_t>(i) * words_ : single_.data();
    }
    /// Row i is complete, its bits all below cells: for a list, its edges
    /// go into it. A row cut short by the end of the file costs what it
    /// holds, not its length.
    void rowDone(int i, long cells) {
        if (!all_)
            dest_.edgesOfRow(i, single_.data(),
                             std::min(words_, (static_cast<size_t>(cells) + 63) / 64));
    }
    /// The reading is complete: the matrix is filled, or the list put in order.
    void finish() {
        if (all_)
            all_->fillSymmetric(dest_.matrix());
        else
            dest_.finish();
    }

private:
    graphDest& dest_;
    size_t words_;
    std::unique_ptr<adjacencyBits> all_;
    std::vector<uint64_t> single_;
};

inline bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

/// Magnitudes beyond this stop growing, which keeps every value far outside
/// the int range without overflowing.
const long long kNumberCap = 1LL << 40;

inline bool isDigit(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') <= 9;
}

/// The number written by the first `digits` (1 to 8) bytes of x, each a
/// digit's value 0..9, the first byte the most significant: moved to the top
/// bytes and summed in pairs, fours and eights.
inline uint64_t digitsValue(uint64_t x, int digits) {
    uint64_t d = x << (8 * (8 - digits));
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFULL;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFULL;
    return (d * 10000 + (d >> 32)) & 0xFFFFFFFFULL;
}

/// The number written by the `digits` (1 to 8) digits at s; at least eight
/// bytes are readable there.
inline uint64_t digitsAt(const char* s, int digits) {
    uint64_t x;
    memcpy(&x, s, 8);
    return digitsValue(x ^ 0x3030303030303030ULL, digits);
}

/// Reads a decimal integer the way "%d" does from the rest of a line
/// (leading white space, an optional sign, at least one digit) and moves p
/// past it. The line end stops it: it is not a digit, nor the white space
/// skipped inside a line. Up to seven digits are read eight bytes at a time
/// (the text is followed by at least eight readable bytes), without a branch
/// per digit.
inline bool scanNumber(const char*& p, long long& v) {
    const char* s = p;
    while (*s == ' ' || *s == '\t' || *s == '\v' || *s == '\f')
        s++;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        s++;
    }
    uint64_t chunk;
    memcpy(&chunk, s, 8);
    // Digits become 0..9; every other byte gets its high bit in nonDigit.
    const uint64_t x = chunk ^ 0x3030303030303030ULL;
    const uint64_t nonDigit =
        (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
    if ((nonDigit & 0xFF) != 0)
        return false;
    long long value;
    if (nonDigit != 0) {
        const int digits = __builtin_ctzll(nonDigit) >> 3;
        value = static_cast<long long>(digitsValue(x, digits));
        s += digits;
    } else {
        long long x2 = 0;
        unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*s) - '0');
        do {
            if (x2 < kNumberCap)
                x2 = x2 * 10 + digit;
            digit = static_cast<unsigned>(static_cast<unsigned char>(*++s) - '0');
        } while (digit <= 9);
        value = x2;
    }
    v = negative ? -value : value;
    p = s;
    return true;
}

} // namespace readerCore
