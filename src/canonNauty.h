#pragma once
/* Canonical labellings for the classes of a collection, through nauty's
   sparse nauty and Traces. In C for the reason exactNauty.h gives: the
   library's headers do not compile as C++ under this project's flags. Unlike
   the exact step's calls, these keep the library's work storage between
   calls, since a collection labels many small graphs in a row; the caller
   gives it back with canonNautyRelease when done. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Labels the simple undirected graph of n >= 1 vertices in the layout of
   exactNautyLabel (exactNauty.h): neighbours of i at adj[start[i]] ..
   adj[start[i] + deg[i] - 1], every edge in both lists, entries the length
   of adj; lab and ptn the ordered colour partition, which the labelling
   respects. useTraces picks Traces, else sparse nauty. On return 0, lab[k] is
   the vertex the canonical labelling puts at position k; 1 when the library
   reported a fault. Not safe for several threads at once. */
int canonNautyLabel(int useTraces, int n, size_t* start, int* deg, int* adj, size_t entries,
                    int* lab, int* ptn);

/* Gives back the work storage the library keeps for the calling thread. */
void canonNautyRelease(void);

#ifdef __cplusplus
}
#endif
