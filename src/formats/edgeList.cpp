/*
 * Turns a text list of vertex id pairs into a graph, and writes a graph back in that form. Reading
 * first collects the raw ids of the whole input, since an id's vertex number can depend on all the
 * others. The distinct ids are then ranked, checked against a declared order if there is one, and
 * replaced by vertex numbers before the edges go to the destination. The writer puts the order
 * first, so its output reads back with the same numbering and isolated vertices.
 */
#include "edgeList.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "atomicSave.h"
#include "readerCore.h"
#include "textLines.h"

namespace {

/// A comment that declares the order: "order N" or "Nodes: N" after the
/// comment mark, the word in any case. Sets n and returns true when it is
/// one.
bool declaredOrder(const char* p, const char* e, long long& n) {
    std::string w;
    if (!textScan::word(p, e, w))
        return false;
    for (char& c : w)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (w != "order" && w != "nodes:" && w != "order:")
        return false;
    return textScan::wholeNumber(p, e, n);
}

graphRead readEdgeListFile(FILE* f, const std::string& name, graphDest& dest) {
    textLines lines(f);
    std::vector<long long> ends; // the two ids of each edge, one after the other
    long long order = -1;
    long orderLine = 0;
    const char *b, *e;
    while (lines.next(b, e)) {
        const char* p = b;
        if (!textScan::skipBlanks(p, e))
            continue;
        if (*p == '#' || *p == '%') {
            long long n;
            // The first declaration wins: once order is set, later ones are passed over as plain
            // comments.
            if (order < 0 && declaredOrder(p + 1, e, n)) {
                order = n;
                orderLine = lines.number();
            }
            continue;
        }
        long long u, v;
        if (!textScan::wholeNumber(p, e, u) || !textScan::wholeNumber(p, e, v)) {
            // Skipping blanks first makes a line such as "7 " report a missing second id, not a
            // bad word.
            textScan::skipBlanks(p, e);
            return readFault(name, lines.number(),
                             p == e ? "an edge needs two vertex ids; the line holds one"
                                    : "a vertex id is a whole number from 0, not " +
                                          textScan::shownWord(p, e));
        }
        ends.push_back(u);
        ends.push_back(v);
    }
    // The distinct ids, ascending: marked in a table when they are small
    // (as in nearly every file), else sorted.
    long long largest = -1;
    for (long long id : ends)
        largest = std::max(largest, id);
    std::vector<int> rankOf; // the vertex of each id, when the table is used
    std::vector<long long> ids;
    // The limit keeps the table proportional to the input: with 3 edges it is 6 * 4 + 1024 = 1048,
    // so a largest id of 1047 uses the table and 1048 is sorted. Without edges largest is -1 and
    // the table is empty.
    if (largest < static_cast<long long>(ends.size()) * 4 + 1024) {
        rankOf.assign(static_cast<size_t>(largest + 1), -1);
        // Marks the ids present with 0, then the ascending pass replaces each mark by its rank:
        // ids 5, 2, 5 give rankOf[2] = 0 and rankOf[5] = 1.
        for (long long id : ends)
            rankOf[static_cast<size_t>(id)] = 0;
        for (size_t id = 0; id < rankOf.size(); id++)
            if (rankOf[id] == 0) {
                rankOf[id] = static_cast<int>(ids.size());
                ids.push_back(static_cast<long long>(id));
            }
    } else {
        ids = ends;
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    long long n = static_cast<long long>(ids.size());
    bool direct = false;
    if (order >= 0) {
        if (n > order)
            return readFault(name, orderLine,
                             "the order comment declares " + std::to_string(order) +
                                 " vertices, but the edges name " + std::to_string(n) +
                                 " distinct vertex ids");
        // With order 5, ids 1 to 3 stay as they are, leaving 0 and 4 isolated; ids 1 to 5 do not
        // fit below 5 and become 0 to 4.
        direct = ids.empty() || ids.back() < order;
        n = order;
    }
    if (n == 0)
        return readFault(name, order >= 0 ? orderLine : 0,
                         order >= 0 ? "declares a graph of 0 vertices"
                                    : "holds no edge, and no comment \"# order N\" declares its "
                                      "vertices");
    if (n > INT_MAX)
        return readFault(name, orderLine,
                         "declares " + std::to_string(n) + " vertices, more than grafeq reads");
    auto vertex = [&](long long id) {
        if (direct)
            return static_cast<int>(id);
        if (!rankOf.empty())
            return rankOf[static_cast<size_t>(id)];
        return static_cast<int>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    };
    std::vector<std::pair<int, int>> edges(ends.size() / 2);
    for (size_t k = 0; k < edges.size(); k++)
        edges[k] = {vertex(ends[2 * k]), vertex(ends[2 * k + 1])};
    // Swapping with an empty vector releases the memory, which clear() need not do, before the
    // graph is built. vertex refers to ids and rankOf, so it must not be called after this.
    std::vector<long long>().swap(ends);
    std::vector<long long>().swap(ids);
    std::vector<int>().swap(rankOf);
    return readerCore::fillEdges(dest, static_cast<int>(n), edges);
}

} // namespace

graphRead readEdgeList(FILE* f, const std::string& name, graphDest& dest) {
    return readerCore::keepingNothingOnFailure(dest,
                                               [&] { return readEdgeListFile(f, name, dest); });
}

int saveGraphEdgeList(const char* name, const graphRows& g) {
    const int n = g.order();
    return writeWholeFile(name, [&](std::ostream& out) {
        out << "# order " << n << "\n";
        for (int i = 0; i < n; i++)
            g.forOnes(i, n, [&](int j) {
                // Edge {1, 3} is written from row 1 and skipped in row 3; equality lets loops
                // through.
                if (j >= i)
                    out << i << " " << j << "\n";
            });
    });
}
