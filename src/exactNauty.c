/*
 * Labels one graph with Traces, dense nauty or sparse nauty and turns the way each ends into one
 * common status. exactNautyLabelKeeping works on the caller's arrays, and exactNautyLabel adds the
 * release of the library's storage. Interrupts go through one flag shared by all labellings, so a
 * request left standing also ends later calls as killed.
 */
#include "exactNauty.h"

#include <stdlib.h>
#include <string.h>

#include <nauty/nausparse.h>
#include <nauty/traces.h>

void exactNautyRelease(void) {
    traces_freedyn();
    nausparse_freedyn();
    nauty_freedyn();
    nautil_freedyn();
    schreier_freedyn();
}

int exactNautyLabelKeeping(int method, int n, size_t* start, int* deg, int* adj, size_t entries,
                           int* lab, int* ptn) {
    sparsegraph g;
    /* Paths that set nothing, such as a refused matrix or another error status, thus report
       failure. */
    int status = exactNautyFailed;
    int* orbits;
    SG_DECL(canon);

    if (n < 1)
        return exactNautyFailed;
    orbits = (int*)malloc((size_t)n * sizeof(int));
    if (orbits == NULL)
        return exactNautyFailed;
    SG_INIT(g);
    /* g borrows the caller's arrays and is not freed here; only canon, which the library fills,
       is. nde counts both directions of an edge, so a triangle has 6. */
    g.nv = n;
    g.nde = entries;
    g.v = start;
    g.d = deg;
    g.e = adj;
    g.vlen = (size_t)n;
    g.dlen = (size_t)n;
    g.elen = entries;

    if (method == exactNautyTraces) {
        DEFAULTOPTIONS_TRACES(options);
        TracesStats stats;
        memset(&stats, 0, sizeof stats);
        /* Without getcanon, lab would not return a canonical labelling; with defaultptn left TRUE,
           the library would ignore the colour cells in lab and ptn. */
        options.getcanon = TRUE;
        options.defaultptn = FALSE;
        Traces(&g, lab, ptn, orbits, &options, &stats, &canon);
        /* The flag is tested first, so a run that was asked to stop is not reported as done, even
           if it had just finished. */
        if (nauty_kill_request)
            status = exactNautyKilled;
        else if (stats.errstatus == 0)
            status = exactNautyDone;
    } else if (method == exactNautyDense) {
        DEFAULTOPTIONS_GRAPH(options);
        statsblk stats;
        /* A row takes m setwords: with 64-bit ones, n = 65 gives m = 2 and 130 words per matrix. */
        int m = SETWORDSNEEDED(n);
        size_t words = (size_t)m * (size_t)n;
        /* Zeroed because ADDELEMENT only sets bits; dcanon is purely output and needs no clearing. */
        graph* dg = (graph*)calloc(words, sizeof(graph));
        graph* dcanon = (graph*)malloc(words * sizeof(graph));
        if (dg != NULL && dcanon != NULL) {
            int v;
            size_t k;
            for (v = 0; v < n; v++)
                for (k = start[v]; k < start[v] + (size_t)deg[v]; k++)
                    ADDELEMENT(GRAPHROW(dg, v, m), adj[k]);
            memset(&stats, 0, sizeof stats);
            options.getcanon = TRUE;
            options.defaultptn = FALSE;
            densenauty(dg, lab, ptn, orbits, &options, &stats, m, n, dcanon);
            if (stats.errstatus == NAUKILLED || nauty_kill_request)
                status = exactNautyKilled;
            else if (stats.errstatus == 0)
                status = exactNautyDone;
        }
        free(dcanon);
        free(dg);
    } else {
        DEFAULTOPTIONS_SPARSEGRAPH(options);
        statsblk stats;
        memset(&stats, 0, sizeof stats);
        options.getcanon = TRUE;
        options.defaultptn = FALSE;
        sparsenauty(&g, lab, ptn, orbits, &options, &stats, &canon);
        if (stats.errstatus == NAUKILLED || nauty_kill_request)
            status = exactNautyKilled;
        else if (stats.errstatus == 0)
            status = exactNautyDone;
    }

    SG_FREE(canon);
    free(orbits);
    return status;
}

int exactNautyLabel(int method, int n, size_t* start, int* deg, int* adj, size_t entries, int* lab,
                    int* ptn) {
    int status = exactNautyLabelKeeping(method, n, start, deg, adj, entries, lab, ptn);
    exactNautyRelease();
    return status;
}

void exactNautyInterrupt(void) {
    nauty_kill_request = 1;
}

void exactNautyClearInterrupt(void) {
    nauty_kill_request = 0;
}

const char* exactNautyVersion(void) {
    return NAUTYVERSION;
}
