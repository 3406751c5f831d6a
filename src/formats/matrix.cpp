#include "matrix.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <climits>
#include <cstring>
#include <iostream>
#include <string>

#include "atomicSave.h"
#include "blocks.h"
#include "readerCore.h"

using namespace readerCore;

// ---------------------------------------------------------------------------
// Lower-triangle matrix

namespace {

/// "%d" on the file: white space, an optional sign, at least one digit; the
/// byte after the number is left unread.
bool readOrder(fileBlocks& file, long long& v) {
    int c = file.get();
    while (c == ' ' || (c >= '\t' && c <= '\r'))
        c = file.get();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = file.get();
    }
    if (c == EOF || !isDigit(static_cast<char>(c)))
        return false;
    long long x = 0;
    while (c != EOF && isDigit(static_cast<char>(c))) {
        if (x < kNumberCap)
            x = x * 10 + (c - '0');
        c = file.get();
    }
    if (c != EOF)
        file.unget();
    v = negative ? -x : x;
    return true;
}

/// Bits 0, 2, ..., 14 of x as bits 0 to 7.
inline uint64_t evenBits(unsigned x) {
    x &= 0x5555;
    x = (x | (x >> 1)) & 0x3333;
    x = (x | (x >> 2)) & 0x0F0F;
    return (x | (x >> 4)) & 0x00FF;
}

/// Sets the cells j, j + 1, ... of a row of bits from the count low bits of m.
inline void addCells(uint64_t* row, int j, uint64_t m, int count) {
    const int off = j & 63;
    row[j >> 6] |= m << off;
    if (off + count > 64)
        row[(j >> 6) + 1] |= m >> (64 - off);
}

/// Discards the rest of the current line, its newline included.
void skipLine(fileBlocks& file) {
    for (;;) {
        const char* p = file.begin();
        const char* nl = static_cast<const char*>(memchr(p, '\n', file.end() - p));
        if (nl != nullptr) {
            file.consume(nl + 1);
            return;
        }
        file.consume(file.end());
        int c = file.get();
        if (c == EOF || c == '\n')
            return;
    }
}

// Kept whole, though long: the cells of a row, the stray characters within
// it and the row's end share the position in the file and the row's bits.
int readMatrixFile(FILE* f, graphDest& dest, std::ostream& out) {
    fileBlocks file(f);
    file.skipByteOrderMark();
    long long order = 0;
    if (!readOrder(file, order))
        return orderNotANumber;
    if (order < 0 || order > INT_MAX)
        return -1;
    int n = static_cast<int>(order);
    if (n == 0)
        return 0;
    dest.open(n);
    rowBits bits(dest, n);
    skipLine(file); // row 0 holds no cell
    for (int i = 1; i < n; i++) {
        uint64_t* row = bits.row(i);
        int j = 0;
        while (j < i) {
            const char* p = file.begin();
            const char* e = file.end();
            while (j < i && p != e) {
#ifdef __SSE2__
                // Sixteen bytes of cells, alone or each followed by a space
                // (as grafeq writes them), at a time.
                if (i - j >= 16 && e - p >= 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                    const unsigned ones = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('1'))));
                    const unsigned cells = ones | static_cast<unsigned>(_mm_movemask_epi8(
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('0'))));
                    const unsigned spaces = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
                    if ((cells | spaces) == 0xFFFF &&
                        (cells == 0xFFFF || cells == 0x5555 || cells == 0xAAAA)) {
                        const int count = cells == 0xFFFF ? 16 : 8;
                        const uint64_t m = cells == 0xFFFF   ? ones
                                           : cells == 0x5555 ? evenBits(ones)
                                                             : evenBits(ones >> 1);
                        addCells(row, j, m, count);
                        j += count;
                        p += 16;
                        continue;
                    }
                }
#endif
                const char c = *p++;
                const bool one = c == '1';
                const bool cell = one || c == '0';
                if (cell || c == ' ' || c == '\n') {
                    row[j >> 6] |= uint64_t(one) << (j & 63);
                    j += cell;
                } else {
                    out << "\nWarning: the input file contains something else except spaces, 1's "
                           "and 0's, i.e. '"
                        << c << "'" << std::endl;
                }
            }
            file.consume(p);
            if (j == i)
                break;
            if (file.get() == EOF) {
                out << "\n\nWARNING: The input file seems incomplete - Results might be biased.\n";
                break;
            }
            file.unget(); // read in the loop above
        }
        if (j == i)
            skipLine(file); // cells beyond the i-th are ignored
        bits.rowDone(i, j);
    }
    if (!file.endSeen() && file.get() != EOF) {
        out << "\nATTENTION: the input file has more than " << n
            << " lines while it should have exactly " << n << "!!!" << std::endl;
        out << "Recall to put only the elements STRICTLY bellow the main diagonal,i.e. if there "
               "are "
            << n << " vertices, there are " << n - 1
            << " lines for the matrix and one line for the number of vertices." << std::endl;
        out << "If you have a complete square matrix you can simply delete the first matrix line "
               "and it should be OK."
            << std::endl;
        out << std::endl;
    }
    bits.finish();
    return n;
}

} // namespace

int readMatrix(FILE* f, graphDest& dest, std::ostream& out) {
    return keepingNothingOnFailure(dest, [&] { return readMatrixFile(f, dest, out); });
}

int readMatrix(FILE* f, valueMatrix& M, std::ostream& out) {
    graphDest dest(M);
    return readMatrix(f, dest, out);
}

int saveGraphMat(const char* name, int n, int /*m*/, byteMatrix A) {
    return saveGraphMat(name, graphRows(n, A));
}

int saveGraphMat(const char* name, const graphRows& g) {
    const int n = g.order();
    int done = writeWholeFile(name, [&](std::ostream& out) {
        out << n << "\n";
        // Row i is the first 2 i characters of "0 0 0 ...", with a 1 for
        // each edge, and its newline.
        std::string zeros, row;
        for (int j = 0; j + 1 < n; j++)
            zeros += "0 ";
        for (int i = 1; i < n; i++) {
            row.assign(zeros, 0, 2 * static_cast<size_t>(i));
            g.forOnes(i, i, [&](int j) { row[2 * static_cast<size_t>(j)] = '1'; });
            row += '\n';
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    });
    // The format has no diagonal: the save line says what it could not hold.
    long loops = g.loops();
    if (done && loops == 1)
        std::cout << "1 loop is not saved (the .mat format cannot hold it)...";
    else if (done && loops > 1)
        std::cout << loops << " loops are not saved (the .mat format cannot hold them)...";
    return done;
}
