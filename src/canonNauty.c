/*
 * Wraps the caller's adjacency arrays in a sparsegraph without copying them, then has Traces or
 * sparse nauty write the labelling into lab. The orbits and the canonical graph are outputs the
 * library needs room for; both are freed before the return.
 */
#include "canonNauty.h"

#include <stdlib.h>
#include <string.h>

#include <nauty/nausparse.h>
#include <nauty/traces.h>

int canonNautyLabel(int useTraces, int n, size_t* start, int* deg, int* adj, size_t entries,
                    int* lab, int* ptn) {
    sparsegraph g;
    int fault = 1;
    int* orbits;
    SG_DECL(canon);

    if (n < 1)
        return 1;
    orbits = (int*)malloc((size_t)n * sizeof(int));
    if (orbits == NULL)
        return 1;
    SG_INIT(g);
    /* nde counts each edge once per direction, so it equals the length of adj: 6 for a triangle. */
    g.nv = n;
    g.nde = entries;
    g.v = start;
    g.d = deg;
    g.e = adj;
    g.vlen = (size_t)n;
    g.dlen = (size_t)n;
    g.elen = entries;

    if (useTraces) {
        DEFAULTOPTIONS_TRACES(options);
        TracesStats stats;
        memset(&stats, 0, sizeof stats);
        options.getcanon = TRUE;
        /* With defaultptn off, the library starts from the caller's lab and ptn instead of one
           class of all vertices. */
        options.defaultptn = FALSE;
        Traces(&g, lab, ptn, orbits, &options, &stats, &canon);
        fault = stats.errstatus != 0;
    } else {
        DEFAULTOPTIONS_SPARSEGRAPH(options);
        statsblk stats;
        memset(&stats, 0, sizeof stats);
        options.getcanon = TRUE;
        options.defaultptn = FALSE;
        sparsenauty(&g, lab, ptn, orbits, &options, &stats, &canon);
        fault = stats.errstatus != 0;
    }
    SG_FREE(canon);
    free(orbits);
    return fault;
}

void canonNautyRelease(void) {
    traces_freedyn();
    nausparse_freedyn();
    nauty_freedyn();
    nautil_freedyn();
    schreier_freedyn();
}
