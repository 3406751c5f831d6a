/*
 * Reads a graph from a METIS file and writes one back. The reader takes the header, turns each
 * vertex line into arcs (u, v) counted from 0, checks their number against the header, and then
 * checks that each arc has its reverse. The arcs stay in the order of their first vertex, and the
 * reverse check depends on that. fillEdges comes last and is the only step that opens dest, so
 * faults are returned before a graph is begun.
 */
#include "metis.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "atomicSave.h"
#include "readerCore.h"
#include "textLines.h"

namespace {

/// The next line that is not a comment; false at the end of the file.
bool nextDataLine(textLines& lines, const char*& b, const char*& e) {
    // A blank line is returned as data, because it may stand for a vertex without neighbours.
    // Blanks are skipped on a copy of the pointer, so b still marks the start of the line.
    while (lines.next(b, e)) {
        const char* p = b;
        textScan::skipBlanks(p, e);
        if (p == e || *p != '%')
            return true;
    }
    return false;
}

graphRead readMetisFile(FILE* f, const std::string& name, graphDest& dest) {
    textLines lines(f);
    const char *b, *e;
    // The header: the first line that is neither a comment nor blank.
    long headerLine = 0;
    // Unlike a vertex line, the header may have blank lines before it. Once headerLine is set the
    // loop reads no further, so b and e still hold the header.
    while (headerLine == 0 && nextDataLine(lines, b, e)) {
        const char* p = b;
        if (textScan::skipBlanks(p, e))
            headerLine = lines.number();
    }
    if (headerLine == 0)
        return readFault(name, 0, "holds no header line \"n m [fmt [ncon]]\"");
    const char* p = b;
    long long n = 0, m = 0, fmt = 0, ncon = 0;
    if (!textScan::wholeNumber(p, e, n) || !textScan::wholeNumber(p, e, m))
        return readFault(name, headerLine, "the header must be \"n m [fmt [ncon]]\"");
    std::string fmtWord;
    const bool hasFmt = textScan::word(p, e, fmtWord);
    // When the next word is no number, p stays on it and the test for leftovers below reports it.
    const bool hasNcon = hasFmt && textScan::wholeNumber(p, e, ncon);
    if (hasFmt) {
        bool digits = fmtWord.size() <= 3;
        for (char c : fmtWord)
            digits = digits && (c == '0' || c == '1');
        if (!digits)
            return readFault(name, headerLine,
                             "the format " + fmtWord + " is not three digits 0 or 1 (such as 011)");
        // At most three digits are left here, so stoll cannot fail. Leading zeros may be missing:
        // "011" gives 11, vertex and edge weights without sizes, and "1" gives edge weights alone.
        fmt = std::stoll(fmtWord);
    }
    if (textScan::skipBlanks(p, e))
        return readFault(name, headerLine, "the header holds more than \"n m [fmt [ncon]]\"");
    if (n == 0)
        return readFault(name, headerLine, "declares a graph of 0 vertices");
    if (n > INT_MAX)
        return readFault(name, headerLine,
                         "declares " + std::to_string(n) + " vertices, more than grafeq reads");
    const bool sizes = fmt / 100 == 1;
    const bool vertexWeights = fmt / 10 % 10 == 1;
    const bool edgeWeights = fmt % 10 == 1;
    // Words to pass over before the first neighbour. With fmt 110 and ncon 2 that is 1 + 2 = 3;
    // with fmt 10 and no ncon it is 1.
    const long long skipped = (sizes ? 1 : 0) + (vertexWeights ? (hasNcon ? ncon : 1) : 0);
    std::vector<std::pair<int, int>> arcs; // (u, v) as listed on u's line
    std::vector<long> lineOf;              // grown line by line: n may be far beyond the file
    long long listed = 0, loops = 0;
    std::string w;
    for (long long u = 0; u < n; u++) {
        if (!nextDataLine(lines, b, e))
            return readFault(name, lines.number(),
                             "the file ends after " + std::to_string(u) +
                                 " vertex lines; the header declares " + std::to_string(n));
        const long line = lines.number();
        lineOf.push_back(line);
        p = b;
        for (long long k = 0; k < skipped; k++)
            if (!textScan::word(p, e, w))
                return readFault(name, line, "the line ends before the vertex's size and weights");
        long long v;
        while (textScan::skipBlanks(p, e)) {
            // Kept for the message: a number out of range has already moved p past itself.
            const char* at = p;
            if (!textScan::wholeNumber(p, e, v) || v < 1 || v > n)
                return readFault(name, line,
                                 "a neighbour is a vertex from 1 to " + std::to_string(n) +
                                     ", not " + textScan::shownWord(at, e));
            // The weight is passed over as a word, so its value is not checked.
            if (edgeWeights && !textScan::word(p, e, w))
                return readFault(name, line,
                                 "the neighbour " + std::to_string(v) +
                                     " is not followed by its edge's weight");
            arcs.emplace_back(static_cast<int>(u), static_cast<int>(v - 1));
            // A loop is listed once and any other edge twice, so the two are counted apart for the
            // check against m.
            if (v - 1 == u)
                loops++;
            else
                listed++;
        }
    }
    // Blank lines and comments may follow the last vertex. nextDataLine would not do here, as it
    // returns blank lines as data.
    while (lines.next(b, e)) {
        p = b;
        if (textScan::skipBlanks(p, e) && *p != '%')
            return readFault(name, lines.number(),
                             "a line beyond the " + std::to_string(n) +
                                 " vertex lines that the header declares");
    }
    // A triangle with one loop lists 6 neighbours and 1 loop, so m must be 4. The parity test is
    // needed because halving rounds down: 5 neighbours would otherwise pass for m = 2.
    if (listed / 2 + loops != m || listed % 2 != 0)
        return readFault(name, headerLine,
                         "the header declares " + std::to_string(m) +
                             " edges, but the vertex lines list " + std::to_string(listed) +
                             " neighbours and " + std::to_string(loops) +
                             " loops (each edge is listed at both its ends)");
    // Each edge at both its ends: every vertex's neighbours, as a set, are
    // the vertices that list it. The lists that name each vertex come out
    // of one counting pass in ascending order; the first vertex where the
    // two differ names the fault.
    const size_t order = static_cast<size_t>(n);
    // Counting one place further on makes the sums below the start of each group: the vertices
    // that list v end up in listers from start[v] up to start[v + 1]. For the path 1-2-3, start
    // becomes 0, 1, 3, 4. By now n vertex lines have been read, so n is no longer just the
    // header's claim.
    std::vector<size_t> start(order + 1, 0), fill;
    for (const auto& a : arcs)
        start[static_cast<size_t>(a.second) + 1]++;
    for (size_t v = 0; v < order; v++)
        start[v + 1] += start[v];
    // fill holds the next free place of each group and moves as the arcs are placed; start must
    // stay as it is for the comparison below.
    fill.assign(start.begin(), start.end() - 1);
    std::vector<int> listers(arcs.size());
    for (const auto& a : arcs)
        listers[fill[static_cast<size_t>(a.second)]++] = a.first;
    fill.clear();
    fill.shrink_to_fit();
    std::vector<int> own, named;
    size_t k = 0; // arcs[k] is the first of vertex v's line
    for (size_t v = 0; v < order; v++) {
        own.clear();
        // k only moves forward, so all the vertices together cost one pass over the arcs. This
        // works because the arcs are grouped by ascending first vertex.
        for (; k < arcs.size() && static_cast<size_t>(arcs[k].first) == v; k++)
            own.push_back(arcs[k].second);
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        named.assign(listers.begin() + static_cast<long>(start[v]),
                     listers.begin() + static_cast<long>(start[v + 1]));
        // No sort is needed here: the arcs were placed by ascending first vertex, so repeats
        // already stand side by side.
        named.erase(std::unique(named.begin(), named.end()), named.end());
        if (own == named)
            continue;
        // v lists w that does not list v, or u lists v that v does not list.
        auto o = own.begin(), t = named.begin();
        while (o != own.end() && t != named.end() && *o == *t)
            o++, t++;
        // At the first difference the smaller value is missing from the other set. With own {2, 5}
        // and named {2, 3}, vertex 3 lists v but v does not list it. The sets differ, so both
        // cannot be at their end, and the iterator read below is valid.
        const bool vLists = t == named.end() || (o != own.end() && *o < *t);
        const int u = vLists ? static_cast<int>(v) : *t;
        const int other = vLists ? *o : static_cast<int>(v);
        // The fault is placed on the line of the vertex that does the listing, which need not be
        // v's own.
        return readFault(name, lineOf[static_cast<size_t>(u)],
                         "vertex " + std::to_string(u + 1) + " lists " + std::to_string(other + 1) +
                             ", but vertex " + std::to_string(other + 1) +
                             " does not list it back");
    }
    // Both are released before fillEdges, so that they do not add to the memory the graph takes.
    std::vector<int>().swap(listers);
    std::vector<long>().swap(lineOf);
    return readerCore::fillEdges(dest, static_cast<int>(n), arcs);
}

} // namespace

graphRead readMetis(FILE* f, const std::string& name, graphDest& dest) {
    return readerCore::keepingNothingOnFailure(dest, [&] { return readMetisFile(f, name, dest); });
}

// Each row is written over all columns, so an edge appears on the lines of both its ends and a
// loop once on its own. The header adds the loops before halving: a triangle with one loop gives
// (7 + 1) / 2 = 4, the count the reader expects.
int saveGraphMetis(const char* name, const graphRows& g) {
    const int n = g.order();
    return writeWholeFile(name, [&](std::ostream& out) {
        out << n << " " << (g.ones() + g.loops()) / 2 << "\n";
        for (int i = 0; i < n; i++) {
            bool first = true;
            g.forOnes(i, n, [&](int j) {
                out << (first ? "" : " ") << j + 1;
                first = false;
            });
            // Written for a vertex without neighbours too: a vertex is known only by the position
            // of its line, so leaving one out would shift those after it.
            out << "\n";
        }
    });
}
