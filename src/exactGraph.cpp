#include "exactGraph.h"

#include <algorithm>
#include <cstdint>

namespace {
template <class cell> exactGraph graphFromRows(const cell* const* rows, int n) {
    exactGraph g;
    g.n = n;
    for (int i = 0; i < n; i++) {
        const cell* r = rows[i];
        if (r[i] != 0)
            g.loops.push_back(i);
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
    return graphFromRows(rows, n);
}

void exactNormalise(exactGraph& g) {
    // One 64-bit key per edge, larger end in the high half: sorting the keys
    // orders the edges by the larger end and then the smaller.
    std::vector<uint64_t> keys(g.from.size());
    for (size_t k = 0; k < keys.size(); k++) {
        const uint64_t a = static_cast<uint32_t>(g.from[k]), b = static_cast<uint32_t>(g.to[k]);
        keys[k] = a > b ? (a << 32) | b : (b << 32) | a;
    }
    std::vector<int>().swap(g.from);
    std::vector<int>().swap(g.to);
    std::sort(keys.begin(), keys.end());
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
