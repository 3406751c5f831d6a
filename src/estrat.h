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
/// File mode: G and H read from two files.
void loadGraphs(const char* file1, const char* file2);
/// Allocates the forbidden matrix and initialises pop.
void prepare();
/// Construction phase: extension, forbidden matrix, greedy mapping. Returns 1.
int init();
/// Construction, then search. Returns the final real fitness (0 = isomorphism).
int go();
/// The exact step on pop's adjacency copies, within exactTimeLimit: prints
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
