#pragma once
// Solving strategy: the state of the one problem a run solves, the setting up
// of the pair, and the two solve phases (construction, then search).

#include "globals.h"

/// Fresh state: frees the pair and the record of an earlier run in the same
/// process, creates the single mapping record pop (phase created) and sets
/// bestFit = 2^31 - 1.
void preInit();
/// Equal-size test of G and H (edges and target, 0/1): ends the run with
/// status 0 when the orders differ (maxVtx 0) and with status 1 when the
/// numbers of edges or of loops differ, each after its verdict lines.
/// Returns half the sum of G's matrix: its number of edges when it has no
/// loops. Cost: O(n^2), on the workers; O(1) for a pair held as edge lists.
int countEdges();
/// Generation mode: G from the generator of the given type (0 to 4), H a
/// relabelled copy, into edges and target; sets maxVtx, maxCol and maxEdg.
/// An unknown type ends the run with status 1.
void genGraphs(int n, double density, int type);
/// File mode: G and H read from two files (or the benchmark keyword) into
/// edges and target, or into the edge lists edgesList and targetList when
/// the exact step alone decides the pair: with -e only, and when the run may
/// use the exact step (exactActive) and the memory guard would refuse the
/// matrices. A pair held as edge lists is refused by the exact step's own
/// estimate of its memory (exactMemoryNeed) instead. Sets maxVtx, maxCol and
/// maxEdg, then countEdges, then the vertex colours (setupColours: those of
/// the files or of --colours; a pair whose colour multisets differ ends
/// there).
void loadGraphs(const char* file1, const char* file2);
/// Generation mode with -e only: the generated matrices become edgesList and
/// targetList, and are freed.
void edgeListsFromMatrices();
/// Allocates the forbidden matrix (maxVtx x maxCol, all 0) and initialises
/// pop on edges, target and it (indiv::init).
void prepare();
/// Construction phase: prepare, the extension and the forbidden matrix
/// (printing ",TExpGraph=" and its seconds), then the first mapping, G's
/// edge list over the values and the fitness (printing "TOnlyGen=" and its
/// seconds). Writes tStart, tEnd and bestFit (the first mapping's adjacency
/// fitness). Returns 1.
int init();
/// Construction, then search: prints the fitness, and for a pair that is
/// not solved yet (or of at most 1499 vertices) the local search, for pairs
/// that look difficult the annealing search or, with exactActive, the exact
/// step. Returns the final adjacency fitness (0 = isomorphism), also left in
/// bestFit.
int go();
/// The exact step on the edge lists of the run, or else on pop's adjacency
/// copies, within exactTimeLimit: prints
/// its piece; on an isomorphism sets pop's colouring to the mapping found and
/// returns 1; on different canonical forms sets exactSurelyNot and returns 0;
/// at the limit returns -1. Sets exactTried.
int exactStep();
/// tEnd - tStart in whole seconds.
int secConsumed();
/// Number of loops (diagonal entries) of G's adjacency copy in pop.
int countLoops();
/// Prints the resource estimate for pairs of n >= 10000 vertices.
void printResourceEstimate(int n);
