/*
 * Fills the colour lists of both graphs, then answers the search's questions from them.
 * setupColours takes each list from a --colours file, parsed line by line, or from the graph file,
 * brings both to n entries and ends the run when their multisets differ. foldColours, barColours
 * and colourMismatches read these shared lists and leave early when runHasColours is false, so
 * setupColours has to come before them.
 */
#include "colours.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "bitMatrix.h"
#include "common.h"
#include "myThreads.h"

std::vector<unsigned int> coloursG;
std::vector<unsigned int> coloursH;
char* coloursFileG = nullptr;
char* coloursFileH = nullptr;

namespace {

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

/// One line of a colours file, without its line end: skip (blank or a
/// comment), or one colour, or a problem.
enum class lineKind { skip, colour, bad };

// Accepts optional blanks, digits, optional blanks and nothing else: " 12 " gives 12, while "12 7"
// and "-1" are bad. The colour is written only when the result is lineKind::colour.
lineKind parseColourLine(const std::string& line, unsigned int& colour) {
    size_t p = 0;
    while (p < line.size() && isBlank(line[p]))
        p++;
    if (p == line.size() || line[p] == '#' || line[p] == '%')
        return lineKind::skip;
    uint64_t v = 0;
    size_t digits = 0;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
        v = v * 10 + static_cast<uint64_t>(line[p] - '0');
        // Tested after every digit, so v is at most 4294967295 before the next multiplication and
        // cannot overflow 64 bits, however long the line is.
        if (v > 0xFFFFFFFFull)
            return lineKind::bad;
        p++;
        digits++;
    }
    while (p < line.size() && isBlank(line[p]))
        p++;
    if (digits == 0 || p != line.size())
        return lineKind::bad;
    colour = static_cast<unsigned int>(v);
    return lineKind::colour;
}

/// A colours file given with --colours, read for a graph of n vertices;
/// ends the run with status 2 when it cannot be read.
std::vector<unsigned int> readColoursOrEnd(const char* name, int n) {
    FILE* f = fopen(name, "rb");
    if (f == nullptr) {
        std::cout << "Cannot open " << name << std::endl;
        endRun(exitFileError);
    }
    coloursRead r = readColoursFile(f, name, n);
    // Closed before the error is looked at, because endRun leaves by throwing.
    fclose(f);
    if (!r.error.empty()) {
        std::cout << r.error << std::endl;
        endRun(exitFileError);
    }
    return r.colours;
}

/// A 32-bit mix of a colour, so that neighbouring colour values move a
/// coefficient far apart (the finaliser of splitmix64, its high half).
unsigned int mixColour(unsigned int c) {
    // Equal colours give equal mixes in both graphs, so vertices that may be mapped to each other
    // get the same addend. Keeping 32 bits means that different colours can still collide.
    uint64_t x = c + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<unsigned int>((x ^ (x >> 31)) >> 32);
}

} // namespace

coloursRead readColoursFile(FILE* f, const std::string& name, int n) {
    coloursRead r;
    // A negative n would become a huge size_t, hence the clamp to 0.
    r.colours.reserve(static_cast<size_t>(n > 0 ? n : 0));
    // The message of a fault: the file, the line when there is one (from
    // 1), and what is wrong; nothing read is kept.
    auto fault = [&](long at, const std::string& what) {
        r.error = "ERROR: ";
        r.error += name;
        if (at > 0) {
            r.error += ", line ";
            r.error += std::to_string(at);
            r.error += ":";
        }
        r.error += " ";
        r.error += what;
        r.colours.clear();
        return r;
    };
    std::string line;
    long lineNr = 0;
    int c = getc(f);
    while (c != EOF) {
        line.clear();
        while (c != EOF && c != '\n' && c != '\r') {
            line.push_back(static_cast<char>(c));
            c = getc(f);
        }
        // Afterwards c holds the first character of the next line or EOF, so a line end that
        // closes the file does not start another, empty line.
        if (c == '\r') {
            c = getc(f);
            if (c == '\n')
                c = getc(f);
        } else if (c == '\n') {
            c = getc(f);
        }
        lineNr++;
        unsigned int colour = 0;
        switch (parseColourLine(line, colour)) {
        case lineKind::skip:
            continue;
        case lineKind::bad: {
            std::string what = "not a colour (a whole number from 0 to 4294967295): '";
            what += line;
            what += "'";
            return fault(lineNr, what);
        }
        case lineKind::colour:
            break;
        }
        // Refused before the push, so the list never outgrows n: with n = 3 the fourth colour is
        // reported at its own line, while blank and comment lines may still follow the third.
        if (static_cast<long>(r.colours.size()) >= n)
            return fault(lineNr,
                         "more colours than the " + std::to_string(n) + " vertices of the graph");
        r.colours.push_back(colour);
    }
    // getc returns EOF for a failed read too; testing this before the count keeps such a failure
    // from being reported as too few colours.
    if (ferror(f))
        return fault(0, "cannot be read");
    if (static_cast<long>(r.colours.size()) != n)
        return fault(0, "holds " + std::to_string(r.colours.size()) + " colours for the " +
                            std::to_string(n) +
                            " vertices of the graph (one colour a line, vertex by vertex)");
    return r;
}

bool colourMultisetsDiffer(const std::vector<unsigned int>& g, const std::vector<unsigned int>& h,
                           std::string* why) {
    std::vector<unsigned int> a(g), b(h);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a == b)
        return false;
    if (why != nullptr) {
        // The first colour, in ascending order, whose counts differ.
        size_t i = 0, j = 0;
        while (i < a.size() || j < b.size()) {
            // The smaller of the two front values, or the one left when a list is used up. For
            // sorted lists {1, 2} and {1, 1}, c is 1 and the runs have lengths 1 and 2, so colour
            // 1 is reported.
            unsigned int c = j == b.size() || (i < a.size() && a[i] < b[j]) ? a[i] : b[j];
            size_t i1 = i, j1 = j;
            while (i1 < a.size() && a[i1] == c)
                i1++;
            while (j1 < b.size() && b[j1] == c)
                j1++;
            if (i1 - i != j1 - j) {
                *why = "colour " + std::to_string(c) + " has " + std::to_string(i1 - i) +
                       " vertices in G and " + std::to_string(j1 - j) + " in H";
                break;
            }
            i = i1;
            j = j1;
        }
    }
    return true;
}

void setupColours(const std::vector<unsigned int>& fromFileG,
                  const std::vector<unsigned int>& fromFileH, int n) {
    coloursG = coloursFileG != nullptr ? readColoursOrEnd(coloursFileG, n) : fromFileG;
    coloursH = coloursFileH != nullptr ? readColoursOrEnd(coloursFileH, n) : fromFileH;
    if (coloursG.empty() && coloursH.empty())
        return;
    // Both lists are filled even if only one graph has colours, since runHasColours looks at G's
    // alone and the later loops index both up to n - 1.
    coloursG.resize(static_cast<size_t>(n), 0u);
    coloursH.resize(static_cast<size_t>(n), 0u);
    std::string why;
    // A mapping that keeps colours needs as many vertices of each colour in G as in H, so a
    // difference settles the pair without a search.
    if (colourMultisetsDiffer(coloursG, coloursH, &why)) {
        std::cout << "\nThe colour multisets differ: " << why << ". ";
        std::cout << "\nFINAL RESULT: The graphs are surely NOT isomorphic (colour multisets).\n\n";
        endRunSurelyNot("colour multisets", "the numbers of vertices of some colour differ");
    }
}

void foldColours(unsigned int* coefG, unsigned int* coefH, int n) {
    if (!runHasColours())
        return;
    for (int v = 0; v < n; v++) {
        // Unsigned addition wraps, and the sum is a hint rather than a proof of equal colours;
        // barColours compares the colours themselves.
        coefG[v] += mixColour(coloursG[static_cast<size_t>(v)]);
        coefH[v] += mixColour(coloursH[static_cast<size_t>(v)]);
    }
}

void barColours(bitMatrix& forb, int n) {
    if (!runHasColours())
        return;
    const unsigned int* cg = coloursG.data();
    const unsigned int* ch = coloursH.data();
    // Each task writes only the rows of its own band, so the workers share no row. Bits already
    // set in forb stay set. With cg[v] = 2 and ch = {2, 5, 2}, only column 1 of row v is barred.
    runTasks(bandCount(n), [&](long t) {
        for (int v = bandStart(t, n); v < bandStart(t + 1, n); v++)
            addUnequalBits(ch, cg[v], n, forb.row(v));
    });
}

long long colourMismatches(const int* col, int n) {
    if (!runHasColours())
        return 0;
    long long count = 0;
    // Every col[v] is used as an index into coloursH, so it must lie in 0 to n - 1. With G's
    // colours {3, 4} and H's {4, 3}, col = {1, 0} gives 0 and col = {0, 1} gives 2.
    for (int v = 0; v < n; v++)
        count += coloursG[static_cast<size_t>(v)] != coloursH[static_cast<size_t>(col[v])];
    return count;
}
