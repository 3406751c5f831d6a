#pragma once
// The mapping record: one candidate bijection from the vertices of G onto the
// vertices of H (a colouring: the colour of a vertex of G is the vertex of H it
// is mapped to), with all the state the extension, the construction of the
// first mapping and the local searches work on.
//
// The operations are defined one file per stage, in the order of a run:
// individual.cpp (life cycle, init, edge lists), individualExtension.cpp,
// individualCoefficients.cpp (the test the extension stops on),
// individualConstruction.cpp (forbidden matrix, first mapping),
// individualFitness.cpp and individualSearch.cpp (local search, annealing).
// Each declaration below says what the operation reads, writes and costs, and
// the phase it needs; n is nrVtx.
//
// The members are public on purpose: the algorithms read and write them
// directly in their inner loops. Which operations write which member is noted
// at each member.

#include <cstdint>
#include <map>
#include <vector>

#include "bitMatrix.h"
#include "common.h"

/// What the coefficients' pass takes besides the coefficients, from the
/// rows it reads anyway: each part not null is made, G's from valG and
/// H's from valH as they stand.
struct coefPassExtras {
    unsigned int* largestG = nullptr; ///< set to maxMatValue(valG)
    unsigned int* largestH = nullptr; ///< set to maxMatValue(valH)
    /// Rows of n bits, all clear: bit j of row i set for each j < i with
    /// valG[i][j] != 0 (and lowerH the same from valH).
    bitMatrix* lowerG = nullptr;
    bitMatrix* lowerH = nullptr;
    /// Set to the row fingerprints (valueRowFingerprints) of valG, valH.
    std::vector<uint64_t>* printsG = nullptr;
    std::vector<uint64_t>* printsH = nullptr;
};

class indiv {
public:
    /// Where the record is in a run; each operation that depends on it
    /// asserts the phases it may be called in.
    ///  - created: nothing allocated yet; init leads to
    ///  - initialised: mapping empty, the initial edge lists built;
    ///    expandEdgeValues leads to
    ///  - extended: values extended, the edge lists freed (maxEdg counts the
    ///    extended pairs); buildForbidden, then loadColoring leads to
    ///  - coloured: a full first mapping; buildEdgeListDeleteFirst leads to
    ///  - searching: G's edge list built over the values again; calcF and
    ///    the searches. The fitness and the searches also run on an
    ///    initialised record, over its initial lists (and make it searching).
    enum recordPhase { created, initialised, extended, coloured, searching };

    recordPhase phase; ///< the current phase; written by the operations above
    int nrVtx;         ///< number of vertices of G (n); set by init
    int nrCol;         ///< number of colours (vertices of H); always nrVtx
    /// Number of pairs i > j with a nonzero value in valG: the edges after init,
    /// raised by the extension, recounted by every buildEdgeList. It is the
    /// length of G's edge list whenever a list has just been built.
    int maxEdg;
    int nrEdg;        ///< number of edges of G, fixed at init; length of the initial lists
    valueMatrix valG; ///< G's values; the storage of the global edges (not owned)
    valueMatrix valH; ///< H's values; the storage of the global target (not owned)
    /// The 16-bit rows of valG and valH while they hold their values so
    /// (narrowOf), both or neither; else null. Set by init, cleared when the
    /// extension widens them for a step whose values may not fit.
    narrowRows narrowG;
    narrowRows narrowH;
    bitMatrix* forb; ///< bit (v, c) set: v may not take colour c (not owned)
    int* col;        ///< colour of each vertex of G, -1 = none
    int* vtxOfCol;   ///< vertex holding each colour, -1 = free
    /// G's adjacency copied at init, before the extension: a bit for each
    /// nonzero value, the diagonal included (n x n bits, not bytes: an eighth
    /// of the fresh memory a byte copy would take)
    bitMatrix adjG;
    bitMatrix adjH;                      ///< the same for H
    double fit;                          ///< value fitness; written by init, calcF and the moves
    valueMatrix curG;                    ///< walk counts of the current extension step (G)
    valueMatrix curH;                    ///< the same for H
    int* edgFromG;                       ///< G's edge list: larger endpoint
    int* edgToG;                         ///< G's edge list: smaller endpoint
    unsigned int* coefG;                 ///< coefficient of each vertex of G
    unsigned int* coefH;                 ///< coefficient of each vertex of H
    valueMatrix nextG;                   ///< walk counts of the next extension step (G)
    valueMatrix nextH;                   ///< the same for H
    int* edgFromH;                       ///< H's edge list: larger endpoint
    int* edgToH;                         ///< H's edge list: smaller endpoint
    int lastColored;                     ///< vertex passed to the latest assignCol
    int minScore;                        ///< best score so far for the vertex being coloured
    std::map<unsigned int, int> coefMap; ///< scratch counter, empty between calls
    int saMoves;                         ///< annealing attempts since sa began
    int maxEdgH; ///< length of H's edge list (H's own count of nonzero pairs)
    /// The row fingerprints of valG and valH (valueRowFingerprints), once
    /// rowPrints or the last pass of expandEdgeValues has made them; emptied
    /// by init and at the start of expandEdgeValues.
    std::vector<uint64_t> printsG, printsH;
    /// The mapping of the last loadColoring when each of its positions found
    /// a colour of score 0 on symmetric values: its value fitness is 0, which
    /// calcF then takes without counting, as long as col is still this
    /// mapping. Written by loadColoring (else emptied); emptied by init and
    /// by calcF. Nothing writes the values between the two in a run.
    std::vector<int> agreedCol;
    /// Owns col, vtxOfCol, coefG, coefH, the four edge lists and the four
    /// walk-count matrices: whatever they point to is freed with the record
    /// (adjG and adjH free themselves). valG, valH and forb belong to the
    /// caller.
    memberStorage storage;

    indiv();
    /// Frees everything the record owns.
    ~indiv();

    /// The name of a phase ("created", "initialised", ...).
    static const char* phaseName(recordPhase p);
    /// Asserts that the record is in one of the phases of allowed (a set of
    /// phaseBit values) for operation; the assertion names the operation,
    /// the phase the record is in and the phases it needs.
    void needPhase(const char* operation, unsigned allowed) const;
    static constexpr unsigned phaseBit(recordPhase p) { return 1u << p; }
    /// Calls f with G's and H's value rows as they are held, narrowG and
    /// narrowH or valG and valH, and returns what it returns: the one body
    /// of a pass over the values of either width.
    template <class passOverValues> auto overValues(passOverValues&& f) const {
        if (narrowG != nullptr)
            return f(static_cast<const uint16_t* const*>(narrowG),
                     static_cast<const uint16_t* const*>(narrowH));
        return f(static_cast<const unsigned int* const*>(valG),
                 static_cast<const unsigned int* const*>(valH));
    }

    // Life cycle, init and the edge lists (individual.cpp).

    /// Sets up the record on G's and H's matrices and the forbidden matrix,
    /// which stay the caller's (shared, not copied): valG and valH must be
    /// n x n symmetric 0/1 adjacency, forb n x n bits (nrCol_ = n). Frees whatever an
    /// earlier init allocated, then allocates col and vtxOfCol (all -1),
    /// coefG and coefH (unset) and the copies adjG and adjH; maxEdg and
    /// nrEdg become G's own count of edges (the argument is only a first
    /// value), maxEdgH H's, fit 2^31 - 1. Both edge lists are left to
    /// needEdgeLists: the extension takes its adjacency from the values
    /// without them. Any phase; leads to initialised. Cost: O(n^2), on the
    /// workers.
    void init(int nrVtx_, int nrCol_, int maxEdg_, unsigned int** valG_, unsigned int** valH_,
              bitMatrix* forb_);
    /// Makes adjG and adjH anew, a bit set for each nonzero value of valG
    /// and valH (the 0/1 adjacency while nothing has extended them). Needs
    /// nrVtx, valG and valH set (init makes them itself). Any phase. Cost:
    /// O(n^2), on the workers.
    void copyEdgeValues();
    /// Frees the four edge lists and lists again the pairs i > j with a
    /// nonzero value, row by row: G's from valG (maxEdg becomes their number)
    /// and H's from valH (maxEdgH). Any phase after init. Cost: O(n^2), on
    /// the workers.
    void buildEdgeList();
    /// Frees the four edge lists and counts G's nonzero pairs again (maxEdg
    /// becomes their number, maxEdgH 0): the list the fitness and the
    /// searches walk once the values are extended, which needEdgeLists makes
    /// when a search first reads it. Needs any phase but created; leads to
    /// searching. Cost: O(n^2), on the workers.
    void buildEdgeListDeleteFirst();
    /// Makes the edge lists the phase stands for, unless they are made: on
    /// an initialised record G's and H's nonzero pairs (the initial lists),
    /// on a searching one G's. Each lists the pairs i > j with a nonzero
    /// value, row by row. The fitness counts the same pairs from the values
    /// when the list is not made. Cost: O(n^2), on the workers, when it
    /// makes them.
    void needEdgeLists();

    /// The row fingerprints of valH (ofH) or valG, made on the first call
    /// after init or the extension. Cost: O(n^2) on the workers the first
    /// time, then O(1).
    const std::vector<uint64_t>& rowPrints(bool ofH);

    // Fitness (individualFitness.cpp). Each needs a complete mapping (every
    // col entry >= 0).

    /// Value fitness: sets fit to the number of pairs of G's edge list whose
    /// value differs from that of their image in H, and returns it. Reads
    /// the list, valG, valH and col. Needs a phase of kListsBuilt. Cost:
    /// O(maxEdg), on the workers; O(n) for the mapping in agreedCol (fit 0),
    /// which it empties.
    double calcF();
    /// fit, as the last calcF or move left it. O(1).
    double f();
    /// Recounts the value conflicts apart from fit and returns 1 when the
    /// count equals fit. A negative fit first prints a warning line; a
    /// mismatch prints both numbers and ends the run with status 1. Needs a
    /// phase of kListsBuilt. Cost: O(maxEdg), on the workers.
    int testFitness();
    /// Adjacency fitness: the ordered pairs i != j with an edge in adjG whose
    /// image is no edge of adjH (two per misplaced edge), plus, in a run with
    /// vertex colours, the vertices whose image has another colour; 0 exactly
    /// for an isomorphism (that keeps the colours) of graphs with equal edge
    /// counts. Reads adjG, adjH, col and the run's colours only, so the
    /// extension does not change it; writes nothing. Any phase after init.
    /// Cost: O(n^2), on the workers.
    double realF();
    /// The vertices i != v whose value towards v in G differs from that of
    /// their images in H, zero values included. Reads row v of valG, row
    /// col[v] of valH and col. Cost: O(n).
    int conflictValue(int v);

    // Edge-value extension (individualExtension.cpp).

    /// Folds walk counts of growing length into valG and valH (in place; the
    /// same multiplier, one more than G's largest value, for both graphs,
    /// modulo 2^32) and raises maxEdg by the pairs that become nonzero, until
    /// the heterogeneity test passes, G's nonzero pairs reach the density
    /// threshold (66% of all pairs; all of them and one step more with
    /// force), a step adds no pair, or n steps are done. The test runs
    /// before the first step and after each one, so coefG, coefH, coefFreq
    /// and orderedVtxGlobal describe the final values on return. Frees the
    /// edge lists (unless the test passes at once); the walk-count matrices
    /// live only inside the call. Prints one ", steps=..." piece, flushed (or
    /// nothing when the step limit is reached). Looks at the run's budget
    /// before each step: when it is used up, the piece is
    /// ", steps=S" followed by budgetStop's, and the values stay those of S
    /// steps in both graphs. Needs initialised; leads to
    /// extended. Cost: n^3/64 bit operations per graph for the first step,
    /// 2 x nrEdg row additions per graph for each later one, plus O(n^2) per
    /// step, on the workers; up to three more n x n value matrices.
    void expandEdgeValues();
    /// The largest of the n x n entries of m, diagonal included, compared as
    /// unsigned; 0 for an all-zero matrix. Reads m only. Cost: O(n^2), on
    /// the workers.
    unsigned int maxMatValue(unsigned int** m);
    /// Frees nextG, nextH, curG and curH where present; the pointers become
    /// null. Any phase.
    void cleanCurrentNext();

    // Vertex coefficients and the heterogeneity test
    // (individualCoefficients.cpp).

    /// coefG[v] = the sum of v's values towards all other vertices in valG,
    /// modulo 2^32, read from the lower triangle (the matrices are
    /// symmetric); coefH the same from valH; and the extras asked for, in the
    /// same pass, which then reads the whole of a matrix whose largest value
    /// or fingerprints are asked for. Any phase after init. Cost: O(n^2), on
    /// the workers.
    void computeCoefs(const coefPassExtras& extras = coefPassExtras());
    /// coefFreq[v] = the number of vertices of G whose coefficient equals
    /// v's; orderedVtxGlobal = G's vertices by ascending frequency, equal
    /// frequencies in ascending vertex order. Allocates both globals at the
    /// first call, with the n of that call. Uses coefMap, empty again on
    /// return. Cost: O(n log n).
    void buildCoefFreq();
    /// Empties coefMap.
    void eraseMap();
    /// computeCoefs (with the extras asked for), the run's vertex colours
    /// folded in (foldColours), and buildCoefFreq, then 1 when the
    /// coefficients tell enough vertices apart: the vertex at position
    /// floor(n/100) + 1 of
    /// orderedVtxGlobal has a coefficient of its own, no coefficient is
    /// shared by more than floor(n/5) vertices, and force is off; else 0
    /// (always 0 with fewer than two positions). Cost: that of the two.
    int buildCoefTestHeterogenity(const coefPassExtras& extras = coefPassExtras());
    /// 1 when the rows a and b (nrVtx values each) hold the same multiset of
    /// values, else 0. Reads nothing else. Cost: O(n log n), two scratch
    /// copies.
    int identicalValVectors(const unsigned int* a, const unsigned int* b);
    /// The same for rows of 16-bit values (narrowG, narrowH).
    int identicalValVectors(const uint16_t* a, const uint16_t* b);

    // Forbidden matrix and greedy first mapping (individualConstruction.cpp).

    /// Bit (v, c) of forb set when coefG[v] != coefH[c], when exactly one
    /// of v and c has a loop (the diagonals of adjG and adjH), or when v and
    /// c have different vertex colours (barColours), else clear. Needs
    /// extended (the coefficients of the final values). Cost: n x nrCol
    /// compares, written a word of 64 bits at a time, on the workers.
    void buildForbidden();
    /// The cost of giving colour c to the uncoloured vertex v: 2147483647
    /// when another vertex holds c, 10000 when forb bars it, else the number
    /// of coloured u != v with valG[u][v] != 0 and valG[u][v] !=
    /// valH[col[u]][c], counted only until it exceeds bound (then bound + 1;
    /// bound >= 0).
    /// Prints a warning line when v already has a colour, and scores anyway.
    /// Reads col, vtxOfCol, forb, valG, valH; writes nothing. Cost: O(n).
    int score(int v, int c, int bound);
    /// col[v] = c, vtxOfCol[c] = v, lastColored = v. An earlier colour of v
    /// keeps its vtxOfCol entry. O(1).
    void assignCol(int v, int c);
    /// The first uncoloured v with valG[v][lastColored] != 0, else the first
    /// uncoloured vertex; asserts that one exists. Reads col, valG and
    /// lastColored. Cost: O(n).
    int chooseNextToColor();
    /// Builds the first bijection: the first vertex of orderedVtxGlobal
    /// takes the first allowed colour whose row of values has the same
    /// multiset as its own; each later position colours orderedVtxGlobal[j]
    /// (or chooseNextToColor's vertex, once the frequencies grow) with the
    /// colour of the lowest score, preferred colours (whose value towards
    /// the last colour equals G's) first, ties to the later colour, the
    /// first score 0 ending the search; at position 1, and everywhere with
    /// force, a colour with the vertex's row multiset replaces a best colour
    /// without it. Needs col and vtxOfCol all -1, forb filled, coefFreq and
    /// orderedVtxGlobal for the current values. Writes col and vtxOfCol
    /// (inverse permutations on return), lastColored and minScore. Prints
    /// nothing when it succeeds; ends the run with status 1 when the first
    /// vertex has no admissible colour ("surely NOT ISOMORPHIC") or, a guard,
    /// when a later one has no free colour. Needs initialised or extended;
    /// leads to coloured. Cost: O(n^2) for row fingerprints, plus per
    /// position O(n) and the scores of the colours tried, each as long as
    /// it takes to pass the best so far; once those scores have read about
    /// 16 n^2 values (setConstructionTable), O(n) per position and, per
    /// vertex coloured, O(n) plus one step per pair of an uncoloured vertex
    /// and a free colour its values agree on, in a table of 2 n^2 bytes
    /// (n < 65536). Looks at the run's budget before each position; when it
    /// is used up (budgetStop), the uncoloured vertices take the free colours
    /// in ascending order, so that the mapping is whole at once.
    void loadColoring();

    // Swap moves and local search (individualSearch.cpp). Each needs a
    // complete mapping and symmetric value matrices.

    /// The change of fit if u and v exchanged colours: 10000 when forb bars
    /// either of them from the other's colour, 0 for u == v, else the
    /// agreements lost minus those gained over the third vertices (pairs
    /// whose value in G is 0 never count). Reads rows u and v of valG, rows
    /// col[u] and col[v] of valH, col and forb; writes nothing. Cost: O(n).
    int valueMove(int u, int v);
    /// Descent move: exchanges the colours of u and v (col, vtxOfCol) and
    /// adds valueMove's change to fit when it is not positive, returning 1;
    /// else returns 0 and changes nothing. Cost: O(n).
    int tryMoveTs(int u, int v);
    /// One pass of the local search: prints "|", recounts fit, makes one
    /// random draw (the start in G's edge list), then stage one (for each
    /// conflicting pair of the list, a descent move that makes it agree) and,
    /// when that made no move while fit > 0 or for n <= 1199, stage two
    /// (prints "LS2:(fit=...)"; every pair of distinct vertices, the vertices
    /// with most conflicts first; inConfl exists only meanwhile). Prints
    /// "Done moves=...|", flushed, and ends with testFitness. Needs a phase
    /// of kListsBuilt; leads to searching. Cost: O(maxEdg x n) value tests
    /// in stage one; about n^2/2 descent moves of O(n) in stage two. Looks
    /// at the run's budget every 256 pairs of stage one and every 2^22 cells
    /// of stage two; when it is used up (budgetStop), the pass ends there.
    void onePassLs();
    /// Passes of onePassLs until fit <= 0, a pass leaves fit unchanged or the
    /// run's budget is used up (looked at before each pass, so that a budget
    /// already used up makes none). Needs a phase of kListsBuilt.
    void ls();

    // Iterated local search with annealing (individualSearch.cpp).

    /// One annealing attempt on exchanging the colours of u and v: valueMove,
    /// one random draw r, then saMoves + 1 and, on every 100000th attempt,
    /// tempe x 0.9 (applying to this attempt); accepted when the change d is
    /// negative or exp(-d / tempe) > r / (2^31 - 1), and then made as
    /// tryMoveTs makes it (a barred exchange adds its 10000 to fit). Returns
    /// 1 when made. The third argument is not used. Cost: O(n).
    int tryMoveSA(int u, int v, int unused);
    /// tryMoveSA(u, v, 0).
    int tryMoveSA(int u, int v);
    /// One annealing run: saMoves = 0, then attempts while tempe > 0.2, each
    /// on two drawn vertices (the first draw is v, the second u) and its
    /// acceptance draw: three draws. Every 2^18 attempts (fewer from 512
    /// vertices on: 2^17, then half again for each doubling, down to 2^10)
    /// it shows the fitness and stops early when the run's budget is used
    /// up. Writes
    /// tempe, saMoves, col, vtxOfCol and fit. Cost: 100000 attempts per
    /// cooling (12.5 million from 100000), O(n) each.
    void sa();
    /// The perturbation of the iterated search: sa().
    void perturbate();
    /// The iterated search: prints ",Start ILS-SA,", anneals from 100000,
    /// then, while fit > 0 and the budget lasts, anneals from a start
    /// temperature a tenth of the last (back to 100000 after 100, printing
    /// "[Restart]") and makes one onePassLs; prints a piece when the budget
    /// ends it, then testFitness and ",Done ILS-SA,". Needs a phase of
    /// kListsBuilt; leads to searching. Cost: 5.9 to 12.5 million attempts
    /// and one pass per iteration.
    void ls2();
};

/// The phases whose edge list of G is built and stands for the values: the
/// fitness and the searches read it.
constexpr unsigned kListsBuilt =
    indiv::phaseBit(indiv::initialised) | indiv::phaseBit(indiv::searching);

/// The greedy construction keeps the agreements of its scores in a table
/// once the scores counted colour by colour have read about factor x n^2 +
/// reads values (kTableAfter and kTableAfterReads until changed); 0 and 0
/// keep the table from the second position on, a negative factor never.
/// Every setting gives the same mapping: the tests and the benchmarks
/// compare them.
void setConstructionTable(double factor, double reads = 0);
/// A pair whose positions mostly find a colour of score 0 reads some 10 n^2
/// values at 1000 vertices (a few tens of milliseconds) and fewer as n
/// grows, about n^2 / 2 at 4000; one whose positions mostly find none reads
/// about n^3 / 6. The table is kept only past 16 n^2: a default-job pair
/// whose first mapping goes a little wrong (3500 vertices, seed 0: some
/// 27000 conflicts) reads more than n^2 and then pays more for the table
/// than the scores would have cost (2.4-4.2 s against 1.6 s), while the
/// worst case loses little by the later start (4.7 s against 4.1 s at 4000).
/// The fixed part spares the small pairs the table.
constexpr double kTableAfter = 16.0;
constexpr double kTableAfterReads = 16777216.0;

/// The holder of each colour under col (holder[col[i]] = i) when col is a
/// bijection onto 0 to n - 1; else empty. Cost n.
std::vector<int> holderOf(const int* col, int n);

/// Ascending coefFreq of two vertex numbers.
int qsortCompare(void const* a, void const* b);
/// Descending inConfl of two vertex numbers.
int qsortCompare2(void const* a, void const* b);
/// Ascending unsigned comparison of two values.
int qsortCompare3(void const* a, void const* b);
