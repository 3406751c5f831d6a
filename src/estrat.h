#pragma once
// Solving strategy: the state of the one problem a run solves, the setting up
// of the pair, and the two solve phases (construction, then search).

#include "globals.h"

/// Fresh state: creates the single mapping record pop; bestFit = 2^31-1.
void preInit();
/// Equal-size test of G and H; ends the run when they differ. Returns G's edges.
int countEdges();
/// Generation mode: G from the generator of the given type, H a relabelled copy.
void genGraphs(int n, double density, int type);
/// File mode: G and H read from two files, into the matrices edges and
/// target, or into the edge lists edgesList and targetList when the exact
/// step alone decides the pair: with -e only, and when the run may use the
/// exact step (exactActive) and the memory guard would refuse the matrices.
/// A pair held as edge lists is refused by the exact step's own estimate of
/// its memory (exactMemoryNeed) instead.
void loadGraphs(const char* file1, const char* file2);
/// Generation mode with -e only: the generated matrices become edgesList and
/// targetList, and are freed.
void edgeListsFromMatrices();
/// Allocates the forbidden matrix and initialises pop.
void prepare();
/// Construction phase: extension, forbidden matrix, greedy mapping. Returns 1.
int init();
/// Construction, then search. Returns the final real fitness (0 = isomorphism).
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
