/*
 * Reads a graph from a Matrix Market file and writes one back. The reader checks the banner, then
 * the size line, then gathers the nonzero cells as entries counted from 0, and for a general
 * matrix makes sure that each has its mirror. Only then does it hand the edges to fillEdges, the
 * one step that opens dest, so a fault returned earlier has put no graph there. The writer goes
 * straight from the graph's rows to the file and gives the lower triangle.
 */
#include "matrixMarket.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "atomicSave.h"
#include "readerCore.h"
#include "textLines.h"

namespace {

// Maps only A to Z, whatever the locale, so that the banner is matched in any mix of cases:
// "Matrix" and "MATRIX" both become "matrix".
std::string lowered(std::string w) {
    for (char& c : w)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return w;
}

/// One entry (i, j), from 0, and the line that gave it.
struct entry {
    long long i, j;
    long line;
};

/// True when the word is a number whose value is not zero (a value of an
/// array); false for zero. ok is cleared when it is no number.
bool nonzeroValue(const std::string& w, bool& ok) {
    // strtod leaves end at the start of w when it read nothing, and short of the terminator when
    // something trails the number, so "1x" clears ok just as "x" does.
    char* end = nullptr;
    const double v = strtod(w.c_str(), &end);
    ok = end != w.c_str() && *end == '\0';
    return v != 0;
}

graphRead readMatrixMarketFile(FILE* f, const std::string& name, graphDest& dest) {
    textLines lines(f);
    const char *b, *e;
    if (!lines.next(b, e))
        return readFault(name, 0, "is empty; a Matrix Market file begins with %%MatrixMarket");
    std::string words[5];
    {
        const char* p = b;
        int k = 0;
        // Stops at the fifth word or at the first one missing, so k < 5 below means a short
        // banner. Words after the fifth are not looked at.
        while (k < 5 && textScan::word(p, e, words[k]))
            words[k] = lowered(words[k]), k++;
        if (k < 5 || words[0] != "%%matrixmarket" || words[1] != "matrix")
            return readFault(name, 1,
                             "the banner must be \"%%MatrixMarket matrix FORMAT FIELD SYMMETRY\"");
    }
    const bool array = words[2] == "array";
    if (!array && words[2] != "coordinate")
        return readFault(name, 1, "the format " + words[2] + " is neither coordinate nor array");
    if (words[3] != "pattern" && words[3] != "integer" && words[3] != "real")
        return readFault(name, 1,
                         "the field " + words[3] +
                             " is not read; a graph's matrix is pattern, integer or real");
    if (array && words[3] == "pattern")
        return readFault(name, 1, "an array matrix cannot be a pattern");
    const bool symmetric = words[4] == "symmetric";
    if (!symmetric && words[4] != "general")
        return readFault(name, 1,
                         "the symmetry " + words[4] +
                             " is not read; a graph's matrix is symmetric or general");
    // The size line: the first line after the comments.
    long long size[3] = {0, 0, 0};
    // 0 stands for "not found yet", since lines count from 1. Setting it also ends the loop before
    // next() can move b and e on.
    long sizeLine = 0;
    while (sizeLine == 0 && lines.next(b, e)) {
        const char* p = b;
        if (!textScan::skipBlanks(p, e) || *p == '%')
            continue;
        sizeLine = lines.number();
        for (int k = 0; k < (array ? 2 : 3); k++)
            if (!textScan::wholeNumber(p, e, size[k]))
                return readFault(name, sizeLine,
                                 array ? "the size line must be \"ROWS COLUMNS\""
                                       : "the size line must be \"ROWS COLUMNS ENTRIES\"");
        if (textScan::skipBlanks(p, e))
            return readFault(name, sizeLine, "the size line holds more than its numbers");
    }
    if (sizeLine == 0)
        return readFault(name, 0, "ends before its size line");
    const long long n = size[0];
    if (size[0] != size[1])
        return readFault(name, sizeLine,
                         "a graph's matrix is square, but this one has " + std::to_string(size[0]) +
                             " rows and " + std::to_string(size[1]) + " columns");
    if (n == 0)
        return readFault(name, sizeLine, "a matrix of 0 rows is no graph");
    // This bound is what allows the casts to int at the end, and it keeps n * n below 2^62, so the
    // count below cannot overflow.
    if (n > INT_MAX)
        return readFault(name, sizeLine,
                         "a matrix of " + std::to_string(n) + " rows, more than grafeq reads");
    // Entries expected: the count of the size line, or every value of the
    // array (of the lower triangle, for a symmetric one).
    const long long expected = !array ? size[2] : symmetric ? n * (n + 1) / 2 : n * n;
    // Grows with the lines read. Nothing is reserved from the declared count, which may be near
    // 10^18 in a file of a few lines.
    std::vector<entry> entries;
    long long seen = 0, row = 0, col = 0;
    std::string w;
    while (lines.next(b, e)) {
        const char* p = b;
        if (!textScan::skipBlanks(p, e) || *p == '%')
            continue;
        const long line = lines.number();
        // Tested before the line is parsed: once the count is reached, a further line that is
        // neither blank nor a comment is a fault, whatever it holds.
        if (seen == expected)
            return readFault(name, line,
                             "an entry beyond the " + std::to_string(expected) +
                                 (array ? " values of the array" : " that the size line declares"));
        if (array) {
            bool ok;
            textScan::word(p, e, w);
            const bool edge = nonzeroValue(w, ok);
            if (!ok || textScan::skipBlanks(p, e))
                return readFault(name, line, "an array holds one number a line, not " + w);
            // A zero adds no entry, but it still counts as a value and moves the position on.
            if (edge)
                entries.push_back({row, col, line});
            // Column by column; a symmetric array holds rows col .. n - 1.
            if (++row == n) {
                // For a symmetric array with n = 3 the cells come as (0,0), (1,0), (2,0), (1,1),
                // (2,1), (2,2): six values, which agrees with 3 * 4 / 2.
                col++;
                row = symmetric ? col : 0;
            }
        } else {
            long long i, j;
            if (!textScan::wholeNumber(p, e, i) || !textScan::wholeNumber(p, e, j))
                return readFault(name, line, "an entry begins with its row and column, from 1");
            if (i < 1 || j < 1 || i > n || j > n)
                return readFault(name, line,
                                 "the entry (" + std::to_string(i) + ", " + std::to_string(j) +
                                     ") lies outside the " + std::to_string(n) + " x " +
                                     std::to_string(n) + " matrix");
            // What follows the two numbers is left unread. Cells of either triangle are taken, in
            // a symmetric file too.
            entries.push_back({i - 1, j - 1, line});
        }
        seen++;
    }
    if (seen < expected)
        return readFault(name, sizeLine,
                         "the size line declares " + std::to_string(expected) +
                             (array ? " values" : " entries") + ", but the file holds " +
                             std::to_string(seen));
    if (!symmetric) {
        // Each entry off the diagonal needs its mirror; the first entry
        // without one, in the file's order, is named.
        std::vector<std::pair<long long, long long>> cells(entries.size());
        // The sorted copy serves the searches, while entries keeps the file's order and line
        // numbers for the message. Only positions are compared, not values. A diagonal entry is
        // its own mirror, and a repeated entry passes.
        for (size_t k = 0; k < entries.size(); k++)
            cells[k] = {entries[k].i, entries[k].j};
        std::sort(cells.begin(), cells.end());
        for (const entry& x : entries)
            if (!std::binary_search(cells.begin(), cells.end(), std::make_pair(x.j, x.i)))
                return readFault(name, x.line,
                                 "the general matrix is not symmetric: the entry (" +
                                     std::to_string(x.i + 1) + ", " + std::to_string(x.j + 1) +
                                     ") has no mirror (" + std::to_string(x.j + 1) + ", " +
                                     std::to_string(x.i + 1) + "), so it is no graph");
    }
    std::vector<std::pair<int, int>> edges(entries.size());
    for (size_t k = 0; k < entries.size(); k++)
        edges[k] = {static_cast<int>(entries[k].i), static_cast<int>(entries[k].j)};
    // clear() would keep the storage; swapping with an empty vector releases it before the graph
    // is built.
    std::vector<entry>().swap(entries);
    return readerCore::fillEdges(dest, static_cast<int>(n), edges);
}

} // namespace

// A fault comes back as an ordinary result; the wrapper drops dest only when an exception passes
// through.
graphRead readMatrixMarket(FILE* f, const std::string& name, graphDest& dest) {
    return readerCore::keepingNothingOnFailure(dest,
                                               [&] { return readMatrixMarketFile(f, name, dest); });
}

int saveGraphMatrixMarket(const char* name, const graphRows& g) {
    const int n = g.order();
    return writeWholeFile(name, [&](std::ostream& out) {
        out << "%%MatrixMarket matrix coordinate pattern symmetric\n";
        // An edge fills two cells and a loop one, so the loops are added once more before halving:
        // three edges and one loop give (7 + 1) / 2 = 4 entries.
        out << n << " " << n << " " << (g.ones() + g.loops()) / 2 << "\n";
        // Row i is cut after column i, which keeps the diagonal and gives each edge only on the
        // row of its larger end.
        for (int i = 0; i < n; i++)
            g.forOnes(i, i + 1, [&](int j) { out << i + 1 << " " << j + 1 << "\n"; });
    });
}
