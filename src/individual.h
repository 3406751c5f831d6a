#pragma once
// The mapping record: one candidate bijection from the vertices of G onto the
// vertices of H (a colouring: the colour of a vertex of G is the vertex of H it
// is mapped to), with all the state the extension, the construction of the
// first mapping and the local searches work on.
//
// The members are public on purpose: the algorithms of this file read and write
// them directly in their inner loops. Which operations write which member is
// noted at each member.

#include <map>

#include "common.h"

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
    int nrEdg;           ///< number of edges of G, fixed at init; length of the initial lists
    valueMatrix valG;    ///< G's values; the storage of the global edges (not owned)
    valueMatrix valH;    ///< H's values; the storage of the global target (not owned)
    byteMatrix forb;     ///< forbidden[v][c] != 0: v may not take colour c (not owned)
    int* col;            ///< colour of each vertex of G, -1 = none
    int* vtxOfCol;       ///< vertex holding each colour, -1 = free
    byteMatrix adjG;     ///< 0/1 adjacency of G copied at init, before the extension
    byteMatrix adjH;     ///< the same for H
    double fit;          ///< value fitness; written by init, calcF and the moves
    valueMatrix curG;    ///< walk counts of the current extension step (G)
    valueMatrix curH;    ///< the same for H
    int* edgFromG;       ///< G's edge list: larger endpoint
    int* edgToG;         ///< G's edge list: smaller endpoint
    unsigned int* coefG; ///< coefficient of each vertex of G
    unsigned int* coefH; ///< coefficient of each vertex of H
    valueMatrix nextG;   ///< walk counts of the next extension step (G)
    valueMatrix nextH;   ///< the same for H
    int* edgFromH;       ///< H's edge list: larger endpoint
    int* edgToH;         ///< H's edge list: smaller endpoint
    int lastColored;     ///< vertex passed to the latest assignCol
    int minScore;        ///< best score so far for the vertex being coloured
    std::map<unsigned int, int> coefMap; ///< scratch counter, empty between calls
    int saMoves;                         ///< annealing attempts since sa began
    int maxEdgH; ///< length of H's edge list (H's own count of nonzero pairs)
    /// Owns col, vtxOfCol, coefG, coefH, adjG, adjH, the four edge lists and
    /// the four walk-count matrices: whatever they point to is freed with the
    /// record. valG, valH and forb belong to the caller.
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

    // Record and fitness.
    void init(int nrVtx_, int nrCol_, int maxEdg_, unsigned int** valG_, unsigned int** valH_,
              char** forb_);
    void copyEdgeValues();
    void buildEdgeList();
    void buildEdgeListDeleteFirst();
    double calcF();
    double f();
    int testFitness();
    double realF();
    int conflictValue(int v);

    // Edge-value extension.
    void expandEdgeValues();
    unsigned int maxMatValue(unsigned int** m);
    void cleanCurrentNext();

    // Vertex coefficients and heterogeneity test.
    void computeCoefs();
    void buildCoefFreq();
    void eraseMap();
    int buildCoefTestHeterogenity();
    int identicalValVectors(unsigned int* a, unsigned int* b);

    // Forbidden matrix and greedy first mapping.
    void buildForbidden();
    int score(int v, int c, int bound);
    void assignCol(int v, int c);
    int chooseNextToColor();
    void loadColoring();

    // Swap moves and local search.
    int valueMove(int u, int v);
    int tryMoveTs(int u, int v);
    void onePassLs();
    void ls();

    // Iterated local search with annealing.
    int tryMoveSA(int u, int v, int unused);
    int tryMoveSA(int u, int v);
    void sa();
    void perturbate();
    void ls2();
};

/// The phases whose edge list of G is built and stands for the values: the
/// fitness and the searches read it.
constexpr unsigned kListsBuilt =
    indiv::phaseBit(indiv::initialised) | indiv::phaseBit(indiv::searching);

/// Ascending coefFreq of two vertex numbers.
int qsortCompare(void const* a, void const* b);
/// Descending inConfl of two vertex numbers.
int qsortCompare2(void const* a, void const* b);
/// Ascending unsigned comparison of two values.
int qsortCompare3(void const* a, void const* b);
