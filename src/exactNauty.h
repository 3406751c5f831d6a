#pragma once
/* The one place that talks to nauty and Traces. Written in C because the
   library's headers are C headers that do not compile as C++ under this
   project's warning flags; the rest of the program reaches the library only
   through these functions (see exact.h). */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Which of the library's programs labels a graph. */
enum exactNautyMethod { exactNautyTraces = 0, exactNautySparse = 1, exactNautyDense = 2 };

/* What a labelling call ended with. */
enum exactNautyStatus { exactNautyDone = 0, exactNautyKilled = 1, exactNautyFailed = 2 };

/* Canonical labelling of one simple undirected graph on n >= 1 vertices:
   the neighbours of vertex i are adj[start[i]] .. adj[start[i] + deg[i] - 1],
   every edge in the lists of both its ends, no loops; entries is the length
   of adj. lab and ptn hold the ordered colour partition in the library's
   convention (lab lists the vertices cell by cell, ptn[i] is 0 at the last
   position of a cell). On exactNautyDone, lab[i] is the vertex that the
   canonical labelling puts at position i. Reads the graph without changing
   it. Traces and sparse nauty allocate inside the library about 8 bytes per
   entry plus O(n); dense nauty first builds the n x n bit matrix and the
   canonical one, n^2 / 4 bytes in all, plus O(n). Safe
   to call from several threads at once (the library keeps its work storage
   per thread), and frees that storage of the calling thread before it
   returns. */
int exactNautyLabel(int method, int n, size_t* start, int* deg, int* adj, size_t entries, int* lab,
                    int* ptn);

/* exactNautyLabel without the release at its end: the library keeps its work
   storage for the calling thread, which pays when many small graphs are
   labelled in a row (the classes of a collection). The caller gives it back
   with exactNautyRelease. */
int exactNautyLabelKeeping(int method, int n, size_t* start, int* deg, int* adj, size_t entries,
                           int* lab, int* ptn);

/* Gives back the work storage the library keeps for the calling thread. */
void exactNautyRelease(void);

/* Asks every labelling under way to stop as soon as it can (it then ends
   with exactNautyKilled); exactNautyClearInterrupt withdraws the request
   before the next call. */
void exactNautyInterrupt(void);
void exactNautyClearInterrupt(void);

/* The library's version string, e.g. "2.8.6 (64 bits)". */
const char* exactNautyVersion(void);

#ifdef __cplusplus
}
#endif
