#include "estrat.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "colours.h"
#include "exact.h"
#include "formats/graphDest.h"
#include "formats/graphFiles.h"
#include "genGraphs.h"
#include "individual.h"
#include "main.h"
#include "myThreads.h"
#include "progress.h"

valueMatrix edges = nullptr;
valueMatrix target = nullptr;
byteMatrix forbidden = nullptr;
indiv* pop = nullptr;
int maxVtx = 0;
int maxCol = 0;
int maxEdg = 0;
pairForm heldForm = pairForm::matrices;
exactGraph* edgesList = nullptr;
exactGraph* targetList = nullptr;
double bestFit = 0.0;
int bestResult = 0;
time_t tStart = 0, tEnd = 0;
int exactSurelyNot = 0;
int exactTried = 0;

int force = 0;
int genGraphType = 0;
int maxVtxGeneratedGraph = 1000;
double densityFromInput = 0.5;
int randomSeed = 0;
char* densityFromInputStr = nullptr;
char* randomSeedStr = nullptr;
char* genGraphTypeStr = nullptr;
char* saveIsomFile = nullptr;
char* saveFirstG = nullptr;
char* saveSecG = nullptr;
int inputFormat = 0;
int exactMode = exactAuto;
int exactActive = 0;

namespace {
void freeEdgeLists() {
    delete edgesList;
    delete targetList;
    edgesList = targetList = nullptr;
    heldForm = pairForm::matrices;
}
} // namespace

void resetGlobals() {
    delete[] pop;
    pop = nullptr;
    freeEdgeLists();
    freeValueMatrix(edges);
    freeValueMatrix(target);
    edges = target = nullptr;
    freeByteMatrix(forbidden);
    forbidden = nullptr;
    maxVtx = maxCol = maxEdg = 0;
    bestFit = 0.0;
    bestResult = 0;
    tStart = tEnd = 0;
    exactSurelyNot = exactTried = 0;
    exactMode = exactAuto;
    exactActive = 0;
    exactTimeLimit = 600.0;
    force = 0;
    genGraphType = 0;
    maxVtxGeneratedGraph = 1000;
    densityFromInput = 0.5;
    randomSeed = 0;
    for (char** text : {&densityFromInputStr, &randomSeedStr, &genGraphTypeStr, &saveIsomFile,
                        &saveFirstG, &saveSecG}) {
        delete[] * text;
        *text = nullptr;
    }
    inputFormat = 0;
    for (char** text : {&coloursFileG, &coloursFileH}) {
        delete[] * text;
        *text = nullptr;
    }
    std::vector<unsigned int>().swap(coloursG);
    std::vector<unsigned int>().swap(coloursH);
    delete[] coefFreq;
    coefFreq = nullptr;
    delete[] orderedVtxGlobal;
    orderedVtxGlobal = nullptr;
    delete[] inConfl;
    inConfl = nullptr;
    tempe = 1.0;
    allTimeStart = 0;
    allTimeStartMs = 0;
    for (randomSeries* s : {&s1, &s2, &s3, &s4, &s5}) {
        delete[] s->elems;
        *s = randomSeries();
    }
    resetProgress();
}

// ---------------------------------------------------------------------------
// Pair setup
// ---------------------------------------------------------------------------

// A pair of an earlier run in the same process is freed first.
void preInit() {
    std::vector<unsigned int>().swap(coloursG);
    std::vector<unsigned int>().swap(coloursH);
    delete[] pop;
    pop = new indiv[1];
    bestFit = 2147483647.0;
    freeValueMatrix(edges);
    freeValueMatrix(target);
    freeByteMatrix(forbidden);
    edges = nullptr;
    target = nullptr;
    forbidden = nullptr;
    freeEdgeLists();
}

// ---------------------------------------------------------------------------
// The pair in either form
// ---------------------------------------------------------------------------

graphRows pairRows(int side) {
    const std::vector<unsigned int>& colours = side == 0 ? coloursG : coloursH;
    auto coloured = [&colours](graphRows r) {
        r.setColours(colours.empty() ? nullptr : &colours);
        return r;
    };
    if (heldForm == pairForm::matrices && pop != nullptr && pop->adjG.bits != nullptr)
        return coloured(graphRows(side == 0 ? pop->adjG : pop->adjH));
    exactGraph built;
    return coloured(graphRows(pairEdges(side, built)));
}

const exactGraph& pairEdges(int side, exactGraph& built) {
    if (heldForm == pairForm::edgeLists)
        return side == 0 ? *edgesList : *targetList;
    // Before prepare the value matrices are still the 0/1 adjacency.
    if (pop == nullptr || pop->adjG.bits == nullptr)
        built = exactGraphFromValues(side == 0 ? edges : target, maxVtx);
    else
        built = exactGraphFromBits(side == 0 ? pop->adjG : pop->adjH);
    built.colours = side == 0 ? coloursG : coloursH;
    return built;
}

pairSums sumsOfPair() {
    pairSums s;
    if (heldForm == pairForm::edgeLists) {
        // The lists hold each edge and each loop once: the sums of the
        // matrices they stand for count an edge twice and a loop once.
        assert(edgesList != nullptr && targetList != nullptr);
        s.loopsG = static_cast<long long>(edgesList->loops.size());
        s.loopsH = static_cast<long long>(targetList->loops.size());
        s.sumG = 2 * static_cast<long long>(edgesList->from.size()) + s.loopsG;
        s.sumH = 2 * static_cast<long long>(targetList->from.size()) + s.loopsH;
        return s;
    }
    // Summed in bands on the workers; the sums are exact, so in any order.
    const int n = maxVtx;
    const long bands = bandCount(n);
    std::vector<long long> partG(static_cast<size_t>(bands), 0), partH(partG);
    runTasks(bands, [&](long t) {
        long long sg = 0, sh = 0;
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
            const unsigned int* g = edges[i];
            const unsigned int* h = target[i];
            for (int j = 0; j < n; j++) {
                sg += g[j];
                sh += h[j];
            }
        }
        partG[static_cast<size_t>(t)] = sg;
        partH[static_cast<size_t>(t)] = sh;
    });
    for (long t = 0; t < bands; t++) {
        s.sumG += partG[static_cast<size_t>(t)];
        s.sumH += partH[static_cast<size_t>(t)];
    }
    for (int i = 0; i < n; i++) {
        s.loopsG += edges[i][i];
        s.loopsH += target[i][i];
    }
    return s;
}

// Loops are counted apart from the other entries: two graphs with the same
// matrix sum but different numbers of loops cannot be isomorphic, and the
// search (which never looks at the diagonal) could not tell them apart.
int countEdges(runVerdict& v) {
    v = runVerdict();
    v.n = maxVtx;
    auto surelyNot = [&v](const char* by, const char* reason, int status) {
        v.kind = verdictKind::notIsomorphic;
        v.sure = true;
        v.early = true;
        v.decidedBy = by;
        v.reason = reason;
        v.status = status;
    };
    if (maxVtx <= 0) {
        surelyNot("order", "the orders differ", exitOk);
        return 0;
    }
    const pairSums s = sumsOfPair();
    v.loopsG = s.loopsG;
    v.loopsH = s.loopsH;
    v.edgesG = (s.sumG - s.loopsG) / 2;
    v.edgesH = (s.sumH - s.loopsH) / 2;
    if (s.sumG != s.sumH)
        surelyNot("edge count", "the numbers of edges differ", exitFailure);
    else if (s.loopsG != s.loopsH)
        surelyNot("loop count", "the numbers of loops differ", exitFailure);
    return static_cast<int>(s.sumG / 2);
}

void printEarlyVerdict(const runVerdict& v) {
    if (v.decidedBy == "order") {
        std::cout << "I did not read two graphs with the same number of vertices. " << std::endl;
        std::cout << "\nFINAL RESULT: The graph are surely NOT isomorphic.\n\n";
        return;
    }
    const bool edgeCount = v.decidedBy == "edge count";
    std::cout << (edgeCount ? "\nThe number of edges seems different: "
                            : "\nThe number of loops seems different: ");
    if (edgeCount)
        std::cout << 2 * v.edgesG + v.loopsG << " vs." << 2 * v.edgesH + v.loopsH << ". ";
    else
        std::cout << v.loopsG << " vs." << v.loopsH << ". ";
    std::cout << "\nThere is no use to continue, unless there is a reading error, the graphs are "
                 "SURELY NOT isomorphic.\n";
}

void genGraphs(int n, double density, int type) {
    maxVtx = n;
    long result = 0;
    switch (type) {
    case 0:
        result = generateRandomRegularGraphs(edges, target, maxVtx, density);
        break;
    case 1:
        result = generateRandomGraphs(edges, target, maxVtx, density);
        break;
    case 2:
        result = generatePaleyGraphs(edges, target, maxVtx);
        break;
    case 3:
        result = generateCube(edges, target, maxVtx);
        break;
    case 4:
        result = generateCircular(edges, target, maxVtx);
        break;
    default:
        std::cout << "I was asked to generate graph of unknown type " << type << std::endl;
        std::cout << "I only know: 0-rnd regular, 1-classic rnd, 2-paley.Exit" << std::endl;
        endRun(exitFailure);
    }
    maxEdg = static_cast<int>(result);
    maxCol = maxVtx;
    heldForm = pairForm::matrices;
    runVerdict sizes;
    // clang-format off
    assert(maxEdg==countEdges(sizes));
    // clang-format on
}

namespace {
// The 0/1 value matrix of an edge list, as the readers fill it.
valueMatrix matrixOfList(const exactGraph& g) {
    valueMatrix m = newValueMatrix(g.n);
    for (size_t k = 0; k < g.from.size(); k++)
        m[g.from[k]][g.to[k]] = m[g.to[k]][g.from[k]] = 1;
    for (int v : g.loops)
        m[v][v] = 1;
    return m;
}
} // namespace

runVerdict loadGraphs(const char* file1, const char* file2) {
    // The exact step alone needs no matrices: -e only reads the pair into
    // edge lists, and so does a run that may use the exact step when the
    // memory guard would refuse the matrices of the order a file declares.
    // Under -e auto every file pair is read so, in O(n + m): its shape
    // decides whether matrices are made at all.
    edgeListUse use = !exactActive             ? edgeListUse::never
                      : exactMode == exactOnly ? edgeListUse::always
                      : exactMode == exactAuto ? edgeListUse::whileSparse
                                               : edgeListUse::whenTooLarge;
    freeEdgeLists();
    edgesList = new exactGraph;
    targetList = new exactGraph;
    graphDest g(edges, *edgesList, use), h(target, *targetList, use);
    maxVtx = loadGraph(file1, file2, g, h);
    // Both destinations decide alike for the same order, but for a file that
    // repeats edges, whose list may grow past the dense share that the other
    // graph's stays below: then its edges are the other's in number (or the
    // sizes differ) and sparse, and its matrix becomes a list too.
    assert(maxVtx <= 0 || use == edgeListUse::whileSparse || g.listing() == h.listing());
    if (maxVtx > 0 && g.listing() != h.listing()) {
        graphDest& dense = g.listing() ? h : g;
        valueMatrix& m = &dense == &g ? edges : target;
        exactGraph list = exactGraphFromValues(m, maxVtx);
        freeValueMatrix(m);
        m = nullptr;
        *dense.list() = std::move(list);
        dense.keepList();
    }
    if (!g.listing()) {
        delete edgesList;
        edgesList = nullptr;
    }
    if (!h.listing()) {
        delete targetList;
        targetList = nullptr;
    }
    heldForm =
        edgesList != nullptr && targetList != nullptr ? pairForm::edgeLists : pairForm::matrices;
    maxCol = maxVtx;
    runVerdict sizes;
    maxEdg = countEdges(sizes);
    if (sizes.kind == verdictKind::undecided) {
        setupColours(g.colours(), h.colours(), maxVtx);
        if (edgesList != nullptr) {
            edgesList->colours = coloursG;
            targetList->colours = coloursH;
        }
    }
    // The exact step's own estimate, refused as the matrices' is: before
    // the run starts, for a pair that only the exact step can decide.
    if (sizes.kind == verdictKind::undecided && heldForm == pairForm::edgeLists &&
        (exactMode != exactAuto || !pairFitsMemory(maxVtx)))
        checkNeedFits(maxVtx, exactMemoryNeed(*edgesList, *targetList));
    return sizes;
}

void edgeListsFromMatrices() {
    freeEdgeLists();
    edgesList = new exactGraph(exactGraphFromValues(edges, maxVtx));
    targetList = new exactGraph(exactGraphFromValues(target, maxVtx));
    freeValueMatrix(edges);
    freeValueMatrix(target);
    edges = target = nullptr;
    heldForm = pairForm::edgeLists;
}

void matricesFromEdgeLists() {
    assert(heldForm == pairForm::edgeLists);
    edges = matrixOfList(*edgesList);
    // G's list goes first: the peak holds one list less.
    delete edgesList;
    edgesList = nullptr;
    target = matrixOfList(*targetList);
    freeEdgeLists();
}

void prepare() {
    forbidden = newByteMatrix(maxVtx, maxCol);
    pop->init(maxVtx, maxCol, maxEdg, edges, target, forbidden);
}

int countLoops() {
    int loops = 0;
    for (int i = 0; i < maxVtx; i++)
        loops += pop->adjG.has(i, i) ? 1 : 0;
    return loops;
}

// ---------------------------------------------------------------------------
// Solve phases
// ---------------------------------------------------------------------------

int secConsumed() {
    return static_cast<int>(tEnd - tStart);
}

namespace {
const double kTimeModelFactor = 0.078;
const double kTimeModelExponent = 2.14;
} // namespace

// The time is the whole run of the default job (a random regular graph of
// density 0.5 and a copy, generation included) as measured with tools/scaling
// on this program from 4000 to 14000 vertices on 15 cores, fitted as
// a (n/1000)^k by least squares on log-log. The memory is the guard's estimate
// for this pair, an upper bound of the peak.
void printResourceEstimate(int n) {
    std::cout << "\nAttention: your graphs have at least 10000 vertices. Here are some (not very "
                 "formal) estimations of resources for regular graphs:"
              << std::endl;
    double memory = static_cast<double>(pairMemoryEstimate(n) / (1024.0L * 1024 * 1024));
    std::cout << "Memory: about " << memory << " GBytes of RAM (take care not to be swaped on disk)"
              << std::endl;
    const double a = kTimeModelFactor, k = kTimeModelExponent;
    double seconds = a * pow(n / 1000.0, k);
    double hours = seconds / 3600.0;
    std::cout << "Time :  about " << seconds << " seconds ~ " << hours << " hours." << std::endl;
}

namespace {
// Prepare, the extension and the forbidden matrix: ",TExpGraph=".
void extensionPhase() {
    prepare();
    if (maxVtx > 9999)
        printResourceEstimate(maxVtx);
    tStart = time(nullptr);
    progressPhase("extension");
    pop->expandEdgeValues();
    pop->buildForbidden();
    tEnd = time(nullptr);
    std::cout << ",TExpGraph=" << std::setw(4) << secConsumed() << "," << std::flush;
}

// The first mapping, G's edge list over the values and the fitness:
// "TOnlyGen=".
void constructionPhase() {
    tStart = time(nullptr);
    progressPhase("construction");
    pop->loadColoring();
    pop->buildEdgeListDeleteFirst();
    pop->calcF();
    double r = pop->realF();
    if (bestFit > r)
        bestFit = r;
    progressFitness(r);
    tEnd = time(nullptr);
    std::cout << "TOnlyGen=" << (tEnd - tStart) << "," << std::flush;
}

long long msSince(const std::chrono::steady_clock::time_point& t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t)
        .count();
}

// The cheap sure negative on the extension's values. The fingerprints of
// the rows go before the construction: on a pair that is not isomorphic the
// construction goes badly and costs many times them, and on an isomorphic
// pair they cost a few per cent of the extension. The sorted rows, which
// cost more than the extension, only once the construction has left the
// pair unsolved (sortedRows). Sets exactSurelyNot when the rows differ.
bool rowsDiffer(bool sortedRows) {
    if (!exactActive)
        return false;
    std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
    if (!valueRowsDiffer(edges, target, maxVtx, sortedRows, pop->rowPrints(false),
                         pop->rowPrints(true)))
        return false;
    std::cout << "Exact check (rows of the value matrices): row multisets differ, " << msSince(t)
              << " ms" << std::flush;
    exactSurelyNot = 1;
    return true;
}

// The density warning, the extension, the rows' fingerprints, the
// construction, "f=", the warning of a pair that looks difficult (difficult
// set to 1) and, for a pair left unsolved, the sorted rows. Returns false
// when the rows differ: nothing else runs then.
bool constructionStage(int& difficult) {
    difficult = 0;
    // In 64 bits: 4 x edges exceeds 2^31 from about 23000 vertices on.
    if (4LL * maxEdg > static_cast<long long>(maxVtx) * maxVtx)
        std::cout << "\n\n WARNING: Attention, the input graphs have density more than 50%.\n "
                     "Normally, one should try the isomorphism of the complementary graph\n "
                     "However, I do not automatically perform this and, thus, the results might "
                     "be not very good.\n\n";
    bestFit = 2147483647.0;
    extensionPhase();
    if (rowsDiffer(false))
        return false;
    constructionPhase();
    std::cout << "f=" << pop->f() << ",";
    if (bestFit > 0) {
        double real = pop->realF();
        if (real == pop->f()) {
            std::cout << "[Warning: This graph looks difficult (i.e. maybe it is strongly "
                         "regular), an exact algorithm is sure.]";
            difficult = 1;
        }
    }
    return bestFit <= 0 || !rowsDiffer(true);
}

// True when the searches run after the construction.
bool searchWanted() {
    return bestFit > 0 || maxVtx <= 1499;
}

// The local searches, unless the exact step decided (decided >= 0), and
// "f after Local Search = ". Leaves the adjacency fitness in bestFit.
void searchStage(int difficult, int decided) {
    if (searchWanted()) {
        if (decided >= 0) {
            std::cout << ",";
        } else {
            progressPhase("local search");
            pop->ls();
            bestFit = pop->realF();
            if (difficult == 1 && bestFit > 0)
                pop->ls2();
        }
        bestFit = pop->realF();
    }
    std::cout << "f after Local Search = " << bestFit;
}
} // namespace

int init() {
    extensionPhase();
    constructionPhase();
    return 1;
}

// ---------------------------------------------------------------------------
// Exact step
// ---------------------------------------------------------------------------

namespace {
// Seconds the exact step has used in this run; each call gets the rest of
// exactTimeLimit.
double exactSpent = 0;

// The exact step on the pair in the form the run holds, within limit
// seconds (and within what is left of the run's budget, -T): prints its
// piece; on an isomorphism sets pop's colouring to the mapping found (made
// here when the pair has no matrices yet) and returns 1; on different
// canonical forms sets exactSurelyNot and returns 0; at the limit returns
// -1. method is what decided, or what ran out.
int exactStep(double limit, std::string& method, const exactOptions& options = exactOptions()) {
    progressPhase("exact check");
    exactGraph builtG, builtH;
    const exactGraph& g = pairEdges(0, builtG);
    const exactGraph& h = pairEdges(1, builtH);
    limit = std::min(limit, std::max(0.0, secondsLeft()));
    exactResult r = exactDecide(g, h, limit, options);
    exactSpent += static_cast<double>(r.ms) / 1000.0;
    method = r.method;
    std::cout << ",Exact check (" << r.method << ", " << exactLibraryVersion() << "): ";
    switch (r.verdict) {
    case exactVerdict::isomorphic:
        std::cout << "canonical forms equal";
        if (pop->col == nullptr) {
            pop->nrVtx = pop->nrCol = maxVtx;
            pop->col = new int[maxVtx > 0 ? maxVtx : 1];
            pop->vtxOfCol = new int[maxVtx > 0 ? maxVtx : 1];
        }
        for (int i = 0; i < maxVtx; i++) {
            pop->col[i] = r.mapping[static_cast<size_t>(i)];
            pop->vtxOfCol[r.mapping[static_cast<size_t>(i)]] = i;
        }
        break;
    case exactVerdict::notIsomorphic:
        std::cout << "canonical forms differ";
        exactSurelyNot = 1;
        break;
    default:
        std::cout << "time limit of " << limit << " s reached";
        break;
    }
    std::cout << ", " << r.ms << " ms" << std::flush;
    if (r.verdict == exactVerdict::isomorphic)
        return 1;
    return r.verdict == exactVerdict::notIsomorphic ? 0 : -1;
}

// The rest of the exact step's time, for a call that may use all of it.
double exactRest() {
    return std::max(0.0, exactTimeLimit - exactSpent);
}

// Below this share of all vertex pairs as edges a pair is sparse: the exact
// step goes first. On the measured families the search is the faster from a
// share of about 0.4 on (random and random regular pairs of density 1/2),
// and the exact step below about 0.2 (Latin squares, rook, triangular and
// every family of bounded degree). The readers keep a graph as an edge list
// up to the same share; a denser one is held as its matrix from the reading
// on, and so is its complement, sparse as it may be.
const double kSparseShare = kListedShare;
// The exact step's first slice is at least this many seconds.
const double kMinExactSlice = 1.0;

// The order the pair's shape asks for, and why.
struct pairShape {
    bool exactFirst = false;
    double slice = 0; ///< seconds of the exact step's first slice
    std::string why;  ///< the reason, for the progress line
};

// From the order and the number of edges, which both graphs share
// (countEdges ran). O(1).
pairShape shapeOf(int order, long long edgeCount) {
    pairShape shape;
    const double n = order;
    const double pairs = n * (n - 1) / 2;
    const double density = pairs > 0 ? static_cast<double>(edgeCount) / pairs : 0;
    std::ostringstream why;
    why << std::setprecision(3);
    shape.exactFirst = density < kSparseShare;
    if (shape.exactFirst) {
        // The search's cost on this order, from its fitted model: the exact
        // step may take as long before the matrices are made.
        shape.slice =
            std::max(kMinExactSlice, kTimeModelFactor * pow(n / 1000.0, kTimeModelExponent));
        why << "exact step first: density " << density << " below " << kSparseShare;
    } else {
        why << "search first: density " << density << ", not below " << kSparseShare;
    }
    shape.why = why.str();
    return shape;
}

// False when the exact step's own memory estimate for the pair, in the
// form the run holds, exceeds what a run may use.
bool exactFits(const exactOptions& options) {
    exactGraph builtG, builtH;
    try {
        checkNeedFits(maxVtx, exactMemoryNeed(pairEdges(0, builtG), pairEdges(1, builtH), options));
    } catch (std::bad_alloc&) {
        return false;
    }
    return true;
}

// For a dense pair held as matrices, before the extension (edges is G's 0/1
// adjacency): true when G looks strongly regular, where the extension tells
// no vertex from another and the search ends at the exact step anyway. All
// degrees are equal, no vertex has a loop, and the sampled adjacent pairs
// share one number of common neighbours, the sampled non-adjacent pairs
// another; on a random regular graph two samples agree only by chance. The
// pairs are taken at fixed strides, without random draws. O(n) per sampled
// pair, which end the test on most pairs, then O(n^2) for the degrees, on
// the workers.
bool looksStronglyRegular() {
    const int n = maxVtx;
    if (n < 5)
        return false;
    const long kSamples = 32;
    long long common[2] = {-1, -1};
    int taken[2] = {0, 0};
    for (long k = 0; k < 16 * kSamples && (taken[0] < kSamples || taken[1] < kSamples); k++) {
        const int u = static_cast<int>((k * 7919) % n);
        const int v = static_cast<int>((u + 1 + (k * 104729) % (n - 1)) % n);
        const int adjacent = edges[u][v] != 0 ? 1 : 0;
        long long c = 0;
        for (int j = 0; j < n; j++)
            c += edges[u][j] & edges[v][j];
        if (common[adjacent] < 0)
            common[adjacent] = c;
        else if (common[adjacent] != c)
            return false;
        taken[adjacent]++;
    }
    if (taken[0] < 4 || taken[1] < 4)
        return false;
    std::vector<long long> degree(static_cast<size_t>(n));
    runTasks(bandCount(n), [&](long t) {
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
            long long d = 0;
            for (int j = 0; j < n; j++)
                d += edges[i][j];
            degree[static_cast<size_t>(i)] = edges[i][i] != 0 ? -1 : d;
        }
    });
    for (long long d : degree)
        if (d != degree[0] || d <= 0)
            return false;
    return true;
}

// The loop check of a mapping the search found: the search does not see
// loops, and a mapping that does not carry loops onto loops is no
// isomorphism. Returns the adjacency fitness to keep (0 = isomorphism).
int checkedSearchResult(int result) {
    if (result != 0)
        return result;
    if (countLoops() == 0) {
        requireCheckedMapping();
        return 0;
    }
    return testSolution() ? 0 : 1;
}
} // namespace

runVerdict decidePair(runVerdict v) {
    exactSpent = 0;
    exactTried = 0;
    std::string decider = "search";
    int decided = -1; // of the exact step: 1 isomorphic, 0 not, -1 no answer
    bool exactRanOut = false;
    // A pair whose matrices do not fit has no choice of order: the exact
    // step alone decides it, as under -e on. A dense pair is held as
    // matrices from its reading on.
    if (exactMode == exactAuto && exactActive && pairFitsMemory(maxVtx)) {
        pairShape shape = shapeOf(maxVtx, v.edgesG);
        exactOptions first;
        if (!shape.exactFirst && heldForm == pairForm::matrices && looksStronglyRegular()) {
            // The search would end at the exact step: it gets all its time,
            // dense nauty first, the fastest method on dense pairs with much
            // symmetry (Paley graphs), then Traces.
            first.methods = {exactMethod::denseNauty, exactMethod::traces};
            shape.exactFirst = true;
            shape.slice = exactRest();
            std::ostringstream why;
            why << std::setprecision(3) << "exact step first: density "
                << static_cast<double>(v.edgesG) / (0.5 * maxVtx * (maxVtx - 1.0))
                << ", regular, its sampled pairs sharing their common neighbours as in a "
                   "strongly regular graph";
            shape.why = why.str();
        }
        v.order = shape.why;
        if (shape.exactFirst && exactFits(first)) {
            decided = exactStep(std::min(shape.slice, exactRest()), decider, first);
            exactRanOut = decided < 0 && exactRest() <= 0;
        }
        if (decided < 0 && heldForm == pairForm::edgeLists)
            matricesFromEdgeLists();
    }
    if (decided >= 0 || heldForm == pairForm::edgeLists) {
        // Decided by the exact step first, or the exact step alone, on the
        // lists: the matrices are not wanted (-e only) or do not fit.
        if (decided < 0 && !exactRanOut) {
            decided = exactStep(exactRest(), decider);
            exactTried = 1;
        }
        bestResult = decided == 1 ? 0 : 1;
        if (decided == 1) {
            requireCheckedMapping();
            v.kind = verdictKind::isomorphic;
        } else {
            v.kind = decided == 0 ? verdictKind::notIsomorphic : verdictKind::undecided;
        }
    } else {
        int difficult = 0;
        if (constructionStage(difficult)) {
            int inside = -1;
            // A pair that looks difficult gets an exact answer in place of
            // the searches, which run as before when the exact step reaches
            // its limit.
            if (searchWanted() && difficult == 1 && exactActive && !exactRanOut) {
                inside = exactStep(exactRest(), decider);
                exactTried = 1;
            }
            searchStage(difficult, inside);
            if (inside < 0)
                decider = "search";
        } else {
            decider = "row multisets";
        }
        bestResult = checkedSearchResult(static_cast<int>(bestFit));
        if (bestResult != 0 && exactActive && !exactTried && !exactRanOut && !exactSurelyNot) {
            exactTried = 1;
            if (exactStep(exactRest(), decider) == 1) {
                // The mapping of the canonical labellings, checked like any
                // other.
                bestResult = static_cast<int>(pop->realF());
                if (bestResult != 0)
                    failedMappingCheck();
                requireCheckedMapping();
            }
        }
        v.kind = bestResult == 0 ? verdictKind::isomorphic : verdictKind::notIsomorphic;
    }
    v.sure = v.kind == verdictKind::isomorphic || exactSurelyNot != 0;
    if (v.kind == verdictKind::isomorphic) {
        v.decidedBy = decider;
        v.reason = "a mapping checked edge by edge";
        v.status = exitOk;
        v.mapping.assign(pop->col, pop->col + maxVtx);
    } else if (v.sure) {
        v.decidedBy = decider;
        v.reason = decider == "row multisets" ? "the row multisets of the values differ"
                                              : "the canonical forms differ";
        v.status = exitFailure;
    } else if (v.kind == verdictKind::undecided) {
        v.decidedBy = decider;
        v.reason = "the exact check reached its time limit";
        v.status = exitFailure;
    } else {
        v.decidedBy = "search";
        v.reason = "the search ended without a mapping";
        v.status = exitOk;
    }
    if (!v.order.empty())
        std::cout << ",Order: " << v.order << "; answer from " << v.decidedBy << std::flush;
    if (v.kind == verdictKind::isomorphic)
        std::cout << ",Isomorphism verified (use '-S ' to save it)";
    else if (v.kind == verdictKind::notIsomorphic)
        std::cout << ",non-isomorphic graphs";
    return v;
}

int go() {
    int difficult = 0;
    if (!constructionStage(difficult))
        return static_cast<int>(bestFit);
    searchStage(difficult, -1);
    return static_cast<int>(bestFit);
}
