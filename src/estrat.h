#pragma once
// Solving strategy: the state of the one problem a run solves, the setting up
// of the pair, and the two solve phases (construction, then search).

#include <string>

#include "formats/graphRows.h"
#include "globals.h"
#include "verdict.h"

/// Fresh state: frees the pair and the record of an earlier run in the same
/// process, creates the single mapping record pop (phase created) and sets
/// bestFit = 2^31 - 1.
void preInit();
/// The row view of G (side 0) or H (side 1) in the form the run holds:
/// pop's adjacency copy once prepare ran, else the edge view. For the
/// writers; valid while the pair is held so.
graphRows pairRows(int side);
/// The edge view of G (side 0) or H (side 1): the list held, or one built
/// into built (O(n^2)) from pop's adjacency copy once prepare ran, else from
/// the 0/1 value matrix. For the exact step and the check of a mapping; a
/// view built stays valid while built lives.
const exactGraph& pairEdges(int side, exactGraph& built);
/// The sums of the pair's matrices (an edge counted twice, a loop once) and
/// their loops.
struct pairSums {
    long long sumG = 0, sumH = 0, loopsG = 0, loopsH = 0;
};
/// The sums of the pair in either form: O(n^2) on the workers for the value
/// matrices (before the extension changes them), O(1) for edge lists.
pairSums sumsOfPair();
/// Equal-size test of G and H: fills v with the order and the numbers of
/// edges and loops, and, when the orders differ (maxVtx 0) or the numbers
/// of edges or of loops differ, with that sure negative (early, status 0
/// for the orders, else 1), printed by printEarlyVerdict. Returns half the
/// sum of G's matrix: its number of edges when it has no loops.
int countEdges(runVerdict& v);
/// The record countEdges last made, with the orders of G and H as read
/// (nG, nH), for a report of a run that ends before its verdict; empty after
/// preInit and resetGlobals until then.
const runVerdict& pairSizes();
/// The text of an early verdict of countEdges, as a run prints it.
void printEarlyVerdict(const runVerdict& v);
/// Generation mode: G from the generator of the given type (0 to 4), H a
/// relabelled copy, into edges and target; sets maxVtx, maxCol and maxEdg.
/// An unknown type ends the run with status 1.
void genGraphs(int n, double density, int type);
/// File mode: G and H read from two files (or the benchmark keyword) into
/// edges and target, or into the edge lists edgesList and targetList with
/// -e only, under -e auto (the pair's shape then decides whether matrices
/// are made), and when the run may use the exact step and the memory guard
/// would refuse the matrices. A pair that only the exact step can decide is
/// refused by its estimate of its memory (exactMemoryNeed) instead. Sets
/// heldForm, maxVtx, maxCol and maxEdg; returns the record of countEdges.
/// When the sizes agree, then the vertex colours (setupColours: those of the
/// files or of --colours; a pair whose colour multisets differ ends there).
runVerdict loadGraphs(const char* file1, const char* file2);
/// Generation mode with -e only: the generated matrices become edgesList and
/// targetList, and are freed.
void edgeListsFromMatrices();
/// The pair's edge lists become the 0/1 value matrices edges and target, and
/// are freed; the memory guard may refuse the matrices (std::bad_alloc).
void matricesFromEdgeLists();
/// Allocates the forbidden matrix (maxVtx x maxCol, all 0) and initialises
/// pop on edges, target and it (indiv::init).
void prepare();
/// Construction phase: prepare, the extension and the forbidden matrix
/// (printing ",TExpGraph=" and its seconds), then the first mapping, G's
/// edge list over the values and the fitness (printing "TOnlyGen=" and its
/// seconds). Writes tStart, tEnd and bestFit (the first mapping's adjacency
/// fitness). Returns 1.
int init();
/// Construction, then search: with exactActive, the row multisets of the
/// extension's values first (a difference ends it there, before the
/// construction); prints the fitness, and for a pair that is not solved yet
/// (or of at most 1499 vertices) the local search, for pairs that look
/// difficult the annealing search. With exactActive, the sorted rows for a
/// pair left unsolved: after the construction for one that looks difficult,
/// after the local search for the others. Never runs the exact step
/// (decidePair does). Returns the final adjacency fitness (0 = isomorphism), also left
/// in bestFit.
int go();
/// Decides the pair set up by loadGraphs or genGraphs, whose sizes agree
/// (v is countEdges' record), and returns v filled with the verdict. The
/// only caller of the exact step. Under -e auto, a pair held as edge lists
/// gets its order from its shape: the exact step first within a slice of
/// what the search would cost (sparse pairs), or the matrices and the
/// search first (dense pairs); each goes on to the other when it gives no
/// sure answer. A pair held as edge lists otherwise is decided by the exact
/// step alone. The search path is go's, with the row multisets compared
/// after the extension and the exact step for pairs that look difficult
/// or are left without a mapping. Prints the run's pieces up to the
/// verdict ("Isomorphism verified", "non-isomorphic graphs"). Sets
/// bestResult, exactSurelyNot and exactTried; never ends the run for a
/// verdict (an out-of-memory refusal may).
runVerdict decidePair(runVerdict v);
/// tEnd - tStart in whole seconds.
int secConsumed();
/// Number of loops (diagonal entries) of G's adjacency copy in pop.
int countLoops();
/// Prints the resource estimate for pairs of n >= 10000 vertices.
void printResourceEstimate(int n);
