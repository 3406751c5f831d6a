#pragma once
// Pieces the text and binary readers share: the guard that drops what a
// failed reading made, the rows of bits a reading gathers, and the scanning
// of decimal numbers in a run of lines. Included by the readers only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bitMatrix.h"
#include "graphDest.h"
#include "graphRead.h"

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

/// The result of a reading that gave the order n: the graph when n > 0,
/// else, with dest dropped, the message that says why the file holds none (a
/// negative n: an order no graph can have).
inline graphRead orderRead(int n, const std::string& name, graphDest& dest) {
    graphRead r;
    if (n > 0) {
        r.n = n;
        return r;
    }
    dest.drop();
    if (n < 0)
        r.error = "ERROR: the number of vertices read from " + name +
                  " cannot be a graph's order (negative or too large); the file may be empty, "
                  "cut or damaged";
    else
        r.error = "ERROR: no graph read from " + name +
                  " (no problem line, or a graph of 0 "
                  "vertices)";
    return r;
}

/// Opens dest for order n and fills it with the edges {a, b} of list, a loop
/// when a == b, each from 0 to n - 1; an edge given twice counts once. The
/// matrix is gathered as bits and written once; the list is put in order.
/// Returns the reading of order n, the last step of every reader that
/// gathers its edges first.
inline graphRead fillEdges(graphDest& dest, int n, const std::vector<std::pair<int, int>>& list) {
    dest.open(n, static_cast<long long>(list.size()));
    if (dest.listing()) {
        for (const auto& e : list)
            dest.edge(e.first, e.second);
        dest.finish();
    } else {
        bitMatrix bits(n);
        for (const auto& e : list)
            bits.set(e.first, e.second);
        dest.fill(bits);
    }
    graphRead r;
    r.n = n;
    return r;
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
            all_.reset(new bitMatrix(n));
    }
    /// Where the bits of row i go.
    uint64_t* row(int i) { return all_ ? all_->row(i) : single_.data(); }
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
            dest_.fill(*all_);
        else
            dest_.finish();
    }

private:
    graphDest& dest_;
    size_t words_;
    std::unique_ptr<bitMatrix> all_;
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
