/*
 * Turns adjacency rows, held as cells or as bits, into edge lists, and brings an edge list filled
 * in some other order into the same form. The builders go up the rows and, within a row, up the
 * columns below the diagonal, so their edges come out sorted and without repeats. For other lists,
 * exactNormalise packs each edge into a key, has sortEdgeKeys order the keys and unpacks them
 * again. Colours are left as they are.
 */
#include "exactGraph.h"

#include <algorithm>
#include <cstdint>

#include "bitMatrix.h"

namespace {
template <class cell> exactGraph graphFromRows(const cell* const* rows, int n) {
    exactGraph g;
    g.n = n;
    for (int i = 0; i < n; i++) {
        const cell* r = rows[i];
        if (r[i] != 0)
            g.loops.push_back(i);
        // The rows must be symmetric, as a cell above the diagonal is not looked at.
        for (int j = 0; j < i; j++)
            if (r[j] != 0) {
                g.from.push_back(i);
                g.to.push_back(j);
            }
    }
    return g;
}
} // namespace

exactGraph exactGraphFromRows(const char* const* rows, int n) {
    return graphFromRows(rows, n);
}

exactGraph exactGraphFromValues(const unsigned int* const* rows, int n) {
    return overValueRows(rows, [n](auto cells) { return graphFromRows(cells, n); });
}

exactGraph exactGraphFromBits(const bitMatrix& b) {
    exactGraph g;
    g.n = b.n;
    for (int i = 0; i < b.n; i++) {
        if (b.has(i, i))
            g.loops.push_back(i);
        const uint64_t* row = b.row(i);
        for (int w = 0; 64 * w < i; w++) {
            uint64_t word = row[w];
            // The word that holds column i keeps only the columns below it: for i = 70 and w = 1
            // the mask is (1 << 6) - 1, which leaves columns 64 to 69.
            if (64 * w + 64 > i)
                word &= (uint64_t(1) << (i & 63)) - 1;
            for (; word != 0; word &= word - 1) {
                g.from.push_back(i);
                g.to.push_back(64 * w + __builtin_ctzll(word));
            }
        }
    }
    return g;
}

// Counted by the low half, then, stably, by the high half. A dense pair read
// as edge lists has millions of edges, where a comparison sort would cost
// more than reading the file.
void sortEdgeKeys(std::vector<uint64_t>& keys, int n) {
    if (n <= 0 || keys.size() < 2) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    // A half of n or more would index past start; a negative end, cast to 32 unsigned bits, also
    // lands here.
    for (uint64_t key : keys)
        if ((key >> 32) >= static_cast<uint64_t>(n) ||
            (key & 0xFFFFFFFFu) >= static_cast<uint64_t>(n)) {
            std::sort(keys.begin(), keys.end());
            return;
        }
    std::vector<uint64_t> other(keys.size());
    std::vector<size_t> start(static_cast<size_t>(n) + 1);
    for (int pass = 0; pass < 2; pass++) {
        const int shift = pass == 0 ? 0 : 32;
        auto end = [shift](uint64_t key) {
            return static_cast<size_t>((key >> shift) & 0xFFFFFFFFu);
        };
        std::fill(start.begin(), start.end(), 0);
        // Counting one place up makes start[v], after the running sum, the number of keys whose
        // half is below v. Halves 2, 0, 2 with n = 3 give 0, 1, 1, 3: the 0 goes to slot 0, the 2s
        // to slots 1 and 2.
        for (uint64_t key : keys)
            start[end(key) + 1]++;
        for (size_t v = 0; v < static_cast<size_t>(n); v++)
            start[v + 1] += start[v];
        for (uint64_t key : keys)
            other[start[end(key)]++] = key;
        keys.swap(other);
    }
}

void exactNormalise(exactGraph& g) {
    // One 64-bit key per edge, larger end in the high half: sorting the keys
    // orders the edges by the larger end and then the smaller.
    std::vector<uint64_t> keys(g.from.size());
    for (size_t k = 0; k < keys.size(); k++) {
        const uint64_t a = static_cast<uint32_t>(g.from[k]), b = static_cast<uint32_t>(g.to[k]);
        keys[k] = a > b ? (a << 32) | b : (b << 32) | a;
    }
    // Frees the old lists before the sort allocates its second key array.
    std::vector<int>().swap(g.from);
    std::vector<int>().swap(g.to);
    sortEdgeKeys(keys, g.n);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    g.from.resize(keys.size());
    g.to.resize(keys.size());
    for (size_t k = 0; k < keys.size(); k++) {
        g.from[k] = static_cast<int>(keys[k] >> 32);
        g.to[k] = static_cast<int>(keys[k] & 0xFFFFFFFFu);
    }
    std::sort(g.loops.begin(), g.loops.end());
    g.loops.erase(std::unique(g.loops.begin(), g.loops.end()), g.loops.end());
    g.loops.shrink_to_fit();
}
