// Walk-count pass of the edge-value extension.
#include "individual.h"

#include <iostream>

// The additions of one walk-count pass, written as one worker's share of the
// index range 0 .. 2m-1 (always the whole range, in the calling thread): for
// pair t < m, row to[t] of cur is added into row from[t] of next, and for
// t >= m the same pair the other way round, so each edge counts in both
// directions. With useNeighLists only the columns in the source row's
// neighbour list (cur's nonzero entries) are touched; the dense way adds the
// whole row. Sums wrap modulo 2^32. next must be zero on entry (nextEdges
// clears it). Cost: 2m row additions.
void indiv::nextEdgesParallel(int* from, int* to, int m, unsigned int** cur, unsigned int** next) {
    const int n = nrVtx;
    // Nothing is printed inside the pass, so one flush before the first
    // addition has the same effect as a flush before every one.
    if (m > 0)
        std::cout << std::flush;
    for (long long t = 0; t < 2LL * m; t++) {
        int a, b;
        if (t < m) {
            a = from[t];
            b = to[t];
        } else {
            a = to[t - m];
            b = from[t - m];
        }
        const unsigned int* src = cur[b];
        unsigned int* dst = next[a];
        if (useNeighLists) {
            for (const neighList* node = neighFirst[b]; node != nullptr; node = node->next)
                dst[node->vtx] += src[node->vtx];
        } else {
            for (int k = 0; k < n; k++)
                dst[k] += src[k];
        }
    }
}
