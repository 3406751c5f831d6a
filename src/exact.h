#pragma once
// The exact decision of a pair: canonical labellings by nauty and Traces
// (through exactNauty.c), compared by the mapping they give, and the cheap
// sure negative on the value matrices. Nothing here prints; the drivers
// (main, estrat) print the pieces and the verdicts.

#include <string>
#include <vector>

/// One graph as the exact step takes it: its order, each edge between two
/// different vertices (in either direction, in any order; an edge given
/// twice counts once) and its looped vertices. Filled from adjacency rows,
/// or directly by a reader, so that a pair needs no n x n matrix.
struct exactGraph {
    int n = 0;
    std::vector<int> from, to; ///< the two ends of each edge, u != v
    std::vector<int> loops;    ///< the vertices with a loop
};

/// The graph of n 0/1 adjacency rows; the diagonal gives the loops. O(n^2).
/// The edges come as exactNormalise leaves them.
exactGraph exactGraphFromRows(const char* const* rows, int n);
/// The same from the rows of a 0/1 value matrix (a generated pair): a
/// nonzero cell is an edge.
exactGraph exactGraphFromValues(const unsigned int* const* rows, int n);

/// Puts g in the form exactGraphFromRows gives: each edge once, its larger
/// end in from, ordered by the larger end and then the smaller; each loop
/// once, ascending. The readers leave their edge lists so, whatever order
/// and repeats the file had. O(m log m).
void exactNormalise(exactGraph& g);

enum class exactVerdict {
    isomorphic,    ///< mapping holds an isomorphism G -> H, verified on the edges
    notIsomorphic, ///< the canonical forms differ
    limitReached,  ///< no method finished within the time limit
    unavailable    ///< built without the library
};

struct exactResult {
    exactVerdict verdict = exactVerdict::unavailable;
    std::string method;       ///< the method that decided, or those that ran out
    long long ms = 0;         ///< wall time of the whole step, milliseconds
    std::vector<int> mapping; ///< vertex of H of each vertex of G, when isomorphic
};

/// Total time limit of one exact step, in seconds; the drivers hand it to
/// exactDecide. 600 until changed (a run budget may lower it).
extern double exactTimeLimit;

/// True when the program was built with nauty and Traces.
bool exactAvailable();
/// "nauty 2.8.6", or empty when built without the library.
std::string exactLibraryVersion();

/// Bytes the exact step needs for the pair, besides the two graphs given:
/// about 16 bytes per edge handed to the library (the complement's edges for
/// a dense graph) and 8 per edge for the check, per graph, plus O(n).
long double exactMemoryNeed(const exactGraph& g, const exactGraph& h);

/// Decides whether g and h (same order) are isomorphic: Traces first, then
/// sparse nauty, each in turn in growing time slices stopped through the
/// library's kill request, within limitSeconds in all. A graph with more than
/// half of all vertex pairs as edges is handed over as its complement; the
/// looped vertices form a colour cell of their own. The two graphs of a pair
/// are labelled at the same time, one worker each. An isomorphic verdict
/// comes with the mapping of the two canonical labellings, checked here on
/// the edge lists. Throws the out-of-memory exception of checkNeedFits before
/// anything is handed over when exactMemoryNeed does not fit.
exactResult exactDecide(const exactGraph& g, const exactGraph& h, double limitSeconds);

/// True when mapping (vertex of H of each vertex of G) is a bijection that
/// maps the edges of g exactly onto those of h and the loops onto the loops.
bool exactMappingIsIsomorphism(const exactGraph& g, const exactGraph& h,
                               const std::vector<int>& mapping);

/// The cheap sure negative: true when the multisets of rows of the two n x n
/// value matrices differ, each row taken as a multiset of values. A
/// relabelling permutes the rows and the values within each row, so for an
/// isomorphic pair this is never true. Order-independent 64-bit row
/// fingerprints are compared as multisets first; where they tie, the sorted
/// rows of each class of equal fingerprints (a class whose rows are all the
/// same multiset in one graph against the rows of the other). O(n^2) for the
/// fingerprints and O(n^2 log n) for the sorted rows, on the workers; with
/// sortedRows false, the fingerprints alone.
bool valueRowsDiffer(const unsigned int* const* g, const unsigned int* const* h, int n,
                     bool sortedRows = true);
