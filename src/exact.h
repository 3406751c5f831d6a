#pragma once
// The exact decision of a pair: canonical labellings by nauty and Traces
// (through exactNauty.c), compared by the mapping they give, and the cheap
// sure negative on the value matrices. Nothing here prints; the drivers
// (main, estrat) print the pieces and the verdicts.

#include <string>
#include <vector>

#include "exactGraph.h"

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

/// The library's programs the exact step can label with.
enum class exactMethod {
    traces,      ///< Traces: most sparse and structured pairs
    sparseNauty, ///< nauty on adjacency lists
    denseNauty   ///< nauty on an n x n bit matrix: dense pairs with much symmetry
};

/// How exactDecide goes about a pair.
struct exactOptions {
    /// The methods that take turns, in the order of their first turns.
    std::vector<exactMethod> methods{exactMethod::traces, exactMethod::sparseNauty};
    /// Labels in this process, one labelling at a time, as where no child
    /// process can be made: a failure inside the library is then not
    /// contained.
    bool inThisProcess = false;
    /// Labellings that run at once (1 or 2): 0 runs the two graphs of a
    /// method at once where there are two workers or more.
    int parallel = 0;
};

/// Bytes the exact step needs for the pair, besides the two graphs given,
/// with every labelling of options alive at once (a paused one keeps its
/// memory): per graph, the lists handed over (20 bytes per vertex, 8 per
/// edge handed over: of the complement for a dense graph) and 16 bytes per
/// edge for the check; per graph and method, what the library was measured
/// to take at its peak (bench/exact_memory.sh) with a margin, 184 bytes per
/// vertex and 32 per edge handed over (dense nauty: its two bit matrices in
/// place of the edges), less a first MiB; plus 64 MiB.
long double exactMemoryNeed(const exactGraph& g, const exactGraph& h,
                            const exactOptions& options = exactOptions());

/// Decides whether g and h (same order) are isomorphic: the methods of
/// options take turns in slices that grow fourfold, within limitSeconds in
/// all. Each labelling of a graph by a method runs in a child process of its
/// own, which is paused when its slice ends and resumed at the method's next
/// turn, so that no work is thrown away; a method that has labelled one graph
/// of the pair labels the other one next. With two workers or more, the two
/// graphs are labelled at the same time. A graph with more than half of all
/// vertex pairs as edges is handed over as its complement. The initial
/// partition has one cell per vertex colour and, within it, the looped
/// vertices apart, the cells in ascending order of colour (looped first) in
/// both graphs. An isomorphic verdict comes with
/// the mapping of the two canonical labellings, checked here on the edge
/// lists. Throws the out-of-memory exception of checkNeedFits before
/// anything is handed over when exactMemoryNeed does not fit, and a
/// std::bad_alloc naming the failure when a labelling fails inside the
/// library (no memory, or a crash): the library then never ends this
/// process. Where no child process can be started, the labellings run in
/// this process one at a time, stopped by an interval timer, and a slice
/// cut short starts over at the next turn.
exactResult exactDecide(const exactGraph& g, const exactGraph& h, double limitSeconds,
                        const exactOptions& options = exactOptions());

/// Asks an exactDecide under way (in another thread) to end as at its time
/// limit, within a few milliseconds; exactWithdrawStop takes the request
/// back before the next call.
void exactRequestStop();
void exactWithdrawStop();

/// True when mapping (vertex of H of each vertex of G) is a bijection that
/// maps the edges of g exactly onto those of h, the loops onto the loops,
/// and each vertex onto one of the same colour.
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
/// sortedRows false, the fingerprints alone. A stop asked for by
/// exactRequestStop leaves the sorted rows' classes not yet compared
/// undecided (false).
bool valueRowsDiffer(const unsigned int* const* g, const unsigned int* const* h, int n,
                     bool sortedRows = true);
/// valueRowsDiffer with the rows' fingerprints (valueRowFingerprints) of g
/// and h already made.
bool valueRowsDiffer(const unsigned int* const* g, const unsigned int* const* h, int n,
                     bool sortedRows, const std::vector<uint64_t>& printsG,
                     const std::vector<uint64_t>& printsH);
/// The fingerprint of each row of an n x n value matrix: the sum of its mixed
/// values, the same for every order of the same values, so that rows with
/// other multisets of values nearly always differ in it. O(n^2), on the
/// workers.
std::vector<uint64_t> valueRowFingerprints(const unsigned int* const* m, int n);
/// The fingerprint of one row of n values, as valueRowFingerprints makes it,
/// for a pass that reads the row anyway. O(n).
uint64_t valueRowFingerprint(const unsigned int* row, int n);
/// The same for a row of 16-bit values, which gives what its values widened
/// give.
uint64_t valueRowFingerprint(const uint16_t* row, int n);
