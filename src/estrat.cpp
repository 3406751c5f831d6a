#include "estrat.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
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
bitMatrix forbidden;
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

// countEdges' last record, with the orders of the pair held.
runVerdict heldSizes;
} // namespace

void resetGlobals() {
    heldSizes = runVerdict();
    delete[] pop;
    pop = nullptr;
    freeEdgeLists();
    freeValueMatrix(edges);
    freeValueMatrix(target);
    edges = target = nullptr;
    forbidden.release();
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
    heldSizes = runVerdict();
    std::vector<unsigned int>().swap(coloursG);
    std::vector<unsigned int>().swap(coloursH);
    delete[] pop;
    pop = new indiv[1];
    bestFit = 2147483647.0;
    freeValueMatrix(edges);
    freeValueMatrix(target);
    forbidden.release();
    edges = nullptr;
    target = nullptr;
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

namespace {
// The sums of one side of a pair held as matrices, when its reading counted
// them as it wrote the matrix (graphDest::filledSums); else to be summed.
struct knownSums {
    bool known = false;
    long long sum = 0, loops = 0;
};

// sumsOfPair, with the sums of the sides already known taken as they are.
pairSums sumsOfPairKnowing(const knownSums& g, const knownSums& h) {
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
    auto sums = [&](auto rows, long long& sum, long long& loops) {
        std::vector<long long> part(static_cast<size_t>(bands), 0);
        runTasks(bands, [&](long t) {
            long long inBand = 0;
            for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++)
                for (int j = 0; j < n; j++)
                    inBand += rows[i][j];
            part[static_cast<size_t>(t)] = inBand;
        });
        for (long long p : part)
            sum += p;
        for (int i = 0; i < n; i++)
            loops += rows[i][i];
        return 0;
    };
    if (g.known) {
        s.sumG = g.sum;
        s.loopsG = g.loops;
    } else {
        overValueRows(edges, [&](auto rows) { return sums(rows, s.sumG, s.loopsG); });
    }
    if (h.known) {
        s.sumH = h.sum;
        s.loopsH = h.loops;
    } else {
        overValueRows(target, [&](auto rows) { return sums(rows, s.sumH, s.loopsH); });
    }
    return s;
}

// countEdges, with the sums of the sides already known taken as they are.
int countEdgesKnowing(runVerdict& v, const knownSums& g, const knownSums& h);
} // namespace

pairSums sumsOfPair() {
    return sumsOfPairKnowing(knownSums(), knownSums());
}

// Loops are counted apart from the other entries: two graphs with the same
// matrix sum but different numbers of loops cannot be isomorphic, and the
// search (which never looks at the diagonal) could not tell them apart.
const runVerdict& pairSizes() {
    return heldSizes;
}

int countEdges(runVerdict& v) {
    return countEdgesKnowing(v, knownSums(), knownSums());
}

namespace {
int countEdgesKnowing(runVerdict& v, const knownSums& g, const knownSums& h) {
    v = runVerdict();
    v.n = v.nG = v.nH = maxVtx > 0 ? maxVtx : 0;
    auto surelyNot = [&v](const char* by, const char* reason, int status) {
        v.kind = verdictKind::notIsomorphic;
        v.sure = true;
        v.early = true;
        v.decidedBy = by;
        v.reason = reason;
        v.status = status;
    };
    if (maxVtx <= 0) {
        surelyNot("order", "the numbers of vertices differ", exitOk);
        heldSizes = v;
        return 0;
    }
    const pairSums s = sumsOfPairKnowing(g, h);
    v.loopsG = s.loopsG;
    v.loopsH = s.loopsH;
    v.edgesG = (s.sumG - s.loopsG) / 2;
    v.edgesH = (s.sumH - s.loopsH) / 2;
    if (s.sumG != s.sumH)
        surelyNot("edge count", "the numbers of edges differ", exitFailure);
    else if (s.loopsG != s.loopsH)
        surelyNot("loop count", "the numbers of loops differ", exitFailure);
    heldSizes = v;
    return static_cast<int>(s.sumG / 2);
}
} // namespace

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
// In 16 bits where the order lets the first step's values fit them, as a
// reader of the same pair would have held it.
valueMatrix matrixOfList(const exactGraph& g) {
    valueMatrix m = newValueMatrix(g.n);
    if (g.n <= kNarrowOrder)
        narrowValueMatrix(m, g.n);
    auto fill = [&g](auto rows) {
        for (size_t k = 0; k < g.from.size(); k++)
            rows[g.from[k]][g.to[k]] = rows[g.to[k]][g.from[k]] = 1;
        for (int v : g.loops)
            rows[v][v] = 1;
    };
    if (narrowRows rows = narrowOf(m))
        fill(rows);
    else
        fill(m);
    return m;
}
} // namespace

namespace {
// The edges and loops of one graph as its reading holds it, in its own order
// n: for a pair whose orders differ, which countEdges does not count.
void sizesOfOne(const graphDest& d, int n, long long& edgesOut, long long& loopsOut) {
    edgesOut = loopsOut = 0;
    if (d.listing() && d.list() != nullptr) {
        edgesOut = static_cast<long long>(d.list()->from.size());
        loopsOut = static_cast<long long>(d.list()->loops.size());
        return;
    }
    const valueMatrix m = d.matrix();
    if (m == nullptr)
        return;
    overValueRows(m, [&](auto rows) {
        for (int i = 0; i < n; i++) {
            loopsOut += rows[i][i] != 0;
            for (int j = 0; j < i; j++)
                edgesOut += rows[i][j] != 0;
        }
        return 0;
    });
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
    g.allowNarrow();
    h.allowNarrow();
    int orders[2] = {0, 0};
    maxVtx = loadGraph(file1, file2, g, h, orders);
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
    // Both matrices hold their cells alike, so that a pass over the pair
    // reads one width: a pair read from two formats may have one of each.
    if ((narrowOf(edges) == nullptr) != (narrowOf(target) == nullptr)) {
        widenValueMatrix(edges, orders[0]);
        widenValueMatrix(target, orders[1]);
    }
    heldForm =
        edgesList != nullptr && targetList != nullptr ? pairForm::edgeLists : pairForm::matrices;
    maxCol = maxVtx;
    // A matrix filled from bits had its sums counted as it was written, and
    // nothing has written it since (widening keeps the values).
    knownSums known[2];
    if (heldForm == pairForm::matrices && maxVtx > 0) {
        known[0].known = g.filledSums(known[0].sum, known[0].loops);
        known[1].known = h.filledSums(known[1].sum, known[1].loops);
    }
    runVerdict sizes;
    maxEdg = countEdgesKnowing(sizes, known[0], known[1]);
    sizes.nG = heldSizes.nG = orders[0];
    sizes.nH = heldSizes.nH = orders[1];
    if (maxVtx <= 0) {
        // Orders that differ end the run here, but the record still tells
        // what each file held.
        sizesOfOne(g, orders[0], sizes.edgesG, sizes.loopsG);
        sizesOfOne(h, orders[1], sizes.edgesH, sizes.loopsH);
        heldSizes = sizes;
    }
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
    assert(maxCol == maxVtx);
    forbidden.reset(maxVtx);
    pop->init(maxVtx, maxCol, maxEdg, edges, target, &forbidden);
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
// pair they cost a few per cent of the extension. The sorted rows
// (sortedRows), which cost more than the extension and tell apart only rows
// whose fingerprints collide, run once the searches have left the pair
// unsolved. Prints before, then the piece, when the rows differ, and sets
// exactSurelyNot.
bool rowsDiffer(bool sortedRows, const char* before = "") {
    if (!exactActive)
        return false;
    std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
    if (!valueRowsDiffer(edges, target, maxVtx, sortedRows, pop->rowPrints(false),
                         pop->rowPrints(true)))
        return false;
    std::cout << before << "Exact check (rows of the value matrices): row multisets differ, "
              << msSince(t) << " ms" << std::flush;
    exactSurelyNot = 1;
    return true;
}

// The density warning, the extension, the rows' fingerprints, the
// construction, "f=", the warning of a pair that looks difficult (difficult
// set to 1) and, for such a pair left unsolved, the sorted rows (the exact
// step or the annealing comes next, each costing far more), unless
// sortedRowsLater (the race compares them beside the search). Returns false
// when the rows differ: nothing else runs then.
bool constructionStage(int& difficult, bool sortedRowsLater = false) {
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
    return bestFit <= 0 || sortedRowsLater || difficult == 0 || !rowsDiffer(true);
}

// The sorted rows for a pair that does not look difficult, once the local
// search has left it unsolved: on an isomorphic pair the local search most
// often finds the mapping, and the rows are then never needed.
bool rowsDifferAfterSearch(int difficult) {
    return difficult == 0 && bestFit > 0 && rowsDiffer(true, ",");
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

// The piece of an exact step that has ended: what ran, what it found and
// its time. sep goes before it.
void printExactPiece(const exactResult& r, double limit, const char* sep = ",") {
    std::cout << sep << "Exact check (" << r.method << ", " << exactLibraryVersion() << "): ";
    switch (r.verdict) {
    case exactVerdict::isomorphic:
        std::cout << "canonical forms equal";
        break;
    case exactVerdict::notIsomorphic:
        std::cout << "canonical forms differ";
        break;
    default:
        std::cout << "time limit of " << limit << " s reached";
        break;
    }
    std::cout << ", " << r.ms << " ms" << std::flush;
}

// pop's colouring set to an isomorphism the exact step found (made here
// when the pair has no matrices yet).
void adoptExactMapping(const std::vector<int>& mapping) {
    if (pop->col == nullptr) {
        pop->nrVtx = pop->nrCol = maxVtx;
        pop->col = new int[maxVtx > 0 ? maxVtx : 1];
        pop->vtxOfCol = new int[maxVtx > 0 ? maxVtx : 1];
    }
    for (int i = 0; i < maxVtx; i++) {
        pop->col[i] = mapping[static_cast<size_t>(i)];
        pop->vtxOfCol[mapping[static_cast<size_t>(i)]] = i;
    }
}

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
    printExactPiece(r, limit);
    if (r.verdict == exactVerdict::isomorphic)
        adoptExactMapping(r.mapping);
    else if (r.verdict == exactVerdict::notIsomorphic)
        exactSurelyNot = 1;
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
    return overValueRows(edges, [n](auto rows) {
        const long kSamples = 32;
        long long common[2] = {-1, -1};
        int taken[2] = {0, 0};
        for (long k = 0; k < 16 * kSamples && (taken[0] < kSamples || taken[1] < kSamples); k++) {
            const int u = static_cast<int>((k * 7919) % n);
            const int v = static_cast<int>((u + 1 + (k * 104729) % (n - 1)) % n);
            const int adjacent = rows[u][v] != 0 ? 1 : 0;
            long long c = 0;
            for (int j = 0; j < n; j++)
                c += rows[u][j] & rows[v][j];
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
                    d += rows[i][j];
                degree[static_cast<size_t>(i)] = rows[i][i] != 0 ? -1 : d;
            }
        });
        for (long long d : degree)
            if (d != degree[0] || d <= 0)
                return false;
        return true;
    });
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

// Bytes of an edge list besides its object.
long double listBytes(const exactGraph& g) {
    return static_cast<long double>(g.from.size() + g.to.size() + g.loops.size()) * sizeof(int) +
           static_cast<long double>(g.colours.size()) * sizeof(unsigned int);
}

// Below this order the search's passes on a pair the construction left
// unsolved take a few milliseconds, about what starting the exact step's
// thread and child process costs (Paley graphs with one edge moved: 12 ms
// alone against 17 ms at once at 101 vertices, 54 against 34 ms at 197).
const int kRaceOrder = 150;

// The shortest slice the exact step gets before the search where no race
// runs, in seconds.
const double kMinTurnSlice = 0.1;

// For a search-first pair the construction left unsolved and no race:
// whether the exact step gets a slice before the searches. Not under -S,
// as for the race: the saved mapping would depend on whether the slice was
// long enough.
bool turnSliceWanted() {
    return maxVtx >= kRaceOrder && saveIsomFile == nullptr && exactActive && exactRest() > 0 &&
           secondsLeft() > 0;
}

// True when a pair the construction left unsolved may have the search and
// the exact step at once: from kRaceOrder vertices, two workers or more,
// time left for both, and no mapping to be saved (-S), whose bytes would
// otherwise depend on which side answered first.
bool raceWanted() {
    return maxVtx >= kRaceOrder && workerCount() >= 2 && saveIsomFile == nullptr &&
           exactAvailable() && exactRest() > 0 && secondsLeft() > 0;
}

// The searches of searchStage on the workers but one and, on that one, the
// exact step with all its
// time, for a search-first pair the construction left unsolved
// (bestFit > 0). The sorted rows of the value matrices, which
// constructionStage left to this, run where the steps in turn have them: on
// the exact step's side before it for a pair that looks difficult, after
// the search on its side for any other. The first sure answer stops the
// other side:
// the exact step's stops the search where it looks at the budget, a
// mapping of the search stops the exact step's children. The search's text
// is kept back until the end, and what is printed depends only on which
// side answered: the search's text and "f after Local Search = 0" when it
// found a mapping before the exact step had an answer; the exact step's
// piece alone when the exact step answered (a stopped search's text and
// fitness say nothing sure, and whether the search had ended before is a
// matter of timing); both, in turn, when neither answered.
// A mapping of the exact step is set in pop's colouring and checked; a
// negative sets exactSurelyNot. method is what decided. Returns false,
// having done nothing, when the memory guard's estimate of the matrices and
// the exact step together does not fit, or when no thread can be started.
bool raceSearchAndExact(int difficult, std::string& method) {
    exactGraph builtG, builtH;
    const exactGraph& g = pairEdges(0, builtG);
    const exactGraph& h = pairEdges(1, builtH);
    // One labelling at a time: the exact step keeps to its one worker.
    exactOptions one;
    one.parallel = 1;
    try {
        checkNeedFits(maxVtx, pairMemoryEstimate(maxVtx) + exactMemoryNeed(g, h, one) +
                                  listBytes(g) + listBytes(h));
    } catch (std::bad_alloc&) {
        return false;
    }
    const double limit = std::min(exactRest(), std::max(0.0, secondsLeft()));
    exactResult r;
    std::exception_ptr failure;
    bool rowsDiffered = false;
    long long rowsMs = 0;
    // The workers the search keeps, and the sorted rows too: set before the
    // thread starts, given back after it ends.
    const int workersBefore = setWorkerCount(std::max(1, workerCount() - 1));
    std::thread beside;
    try {
        beside = std::thread([&] {
            try {
                // The sorted rows where the steps in turn have them before
                // the searches: for a pair that looks difficult. Any other
                // gets them after its search, on the search's side.
                if (difficult == 1) {
                    const std::chrono::steady_clock::time_point t =
                        std::chrono::steady_clock::now();
                    rowsDiffered = valueRowsDiffer(edges, target, maxVtx, true);
                    rowsMs = msSince(t);
                }
                if (!rowsDiffered)
                    r = exactDecide(g, h, limit, one);
            } catch (...) {
                failure = std::current_exception();
                r.verdict = exactVerdict::limitReached;
            }
            if (rowsDiffered || r.verdict == exactVerdict::isomorphic ||
                r.verdict == exactVerdict::notIsomorphic)
                searchRequestStop();
        });
    } catch (std::system_error&) {
        setWorkerCount(workersBefore);
        return false;
    }
    progressPhase("local search");
    std::ostringstream said;
    std::streambuf* shown = std::cout.rdbuf(said.rdbuf());
    bool exactAnswered = false, searchFound = false, rowsAfterSearch = false;
    // Ends the exact step (asked to stop unless the search is to wait for
    // it) and gives back what the search borrowed; run on every way out.
    auto meet = [&](bool stopExact) {
        if (stopExact)
            exactRequestStop();
        beside.join();
        exactWithdrawStop();
        searchWithdrawStop();
        std::cout.rdbuf(shown);
        setWorkerCount(workersBefore);
    };
    try {
        pop->ls();
        bestFit = pop->realF();
        if (difficult == 1 && bestFit > 0 && !searchStopRequested())
            pop->ls2();
        bestFit = pop->realF();
        // Raised only by the exact step's sure answer: set here, the search
        // may have been cut short by it.
        exactAnswered = searchStopRequested();
        // A mapping that does not carry loops onto loops leaves the answer
        // to the exact step, as where the steps run one after the other.
        searchFound = !exactAnswered && bestFit <= 0 && checkedSearchResult(0) == 0;
        if (!exactAnswered && !searchFound && difficult == 0) {
            const std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
            rowsAfterSearch = valueRowsDiffer(edges, target, maxVtx, true);
            rowsMs = msSince(t);
        }
    } catch (...) {
        meet(true);
        throw;
    }
    meet(searchFound || rowsAfterSearch);
    // Both are sure negatives; where the exact step answered as well, it
    // is the one named, as where the rows had not yet ended.
    if (rowsAfterSearch && r.verdict != exactVerdict::notIsomorphic)
        rowsDiffered = true;
    exactTried = 1;
    exactSpent += static_cast<double>(r.ms) / 1000.0;
    if (searchFound) {
        // The exact step's answer, or its failure, came too late to count.
        std::cout << said.str() << "f after Local Search = " << bestFit << std::flush;
        method = "search";
        return true;
    }
    if (rowsDiffered && (!failure || rowsAfterSearch)) {
        std::cout << "Exact check (rows of the value matrices): row multisets differ, " << rowsMs
                  << " ms" << std::flush;
        exactSurelyNot = 1;
        method = "row multisets";
        return true;
    }
    if (r.verdict == exactVerdict::isomorphic || r.verdict == exactVerdict::notIsomorphic) {
        // Whether the search had ended of its own accord is a matter of
        // timing: its text is left out either way.
        printExactPiece(r, limit, difficult == 1 ? "," : "");
    } else {
        std::cout << said.str() << "f after Local Search = " << bestFit << std::flush;
        if (failure)
            std::rethrow_exception(failure);
        printExactPiece(r, limit);
    }
    method = r.method;
    if (r.verdict == exactVerdict::isomorphic) {
        adoptExactMapping(r.mapping);
        // The mapping of the canonical labellings, checked like any other.
        if (pop->realF() != 0)
            failedMappingCheck();
        requireCheckedMapping();
        bestFit = 0;
    } else if (r.verdict == exactVerdict::notIsomorphic) {
        exactSurelyNot = 1;
    }
    return true;
}
} // namespace

runVerdict decidePair(runVerdict v) {
    exactSpent = 0;
    exactTried = 0;
    std::string decider = "search";
    int decided = -1; // of the exact step: 1 isomorphic, 0 not, -1 no answer
    bool exactRanOut = false;
    bool searchFirst = false; // by the pair's shape, under -e auto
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
        searchFirst = !shape.exactFirst;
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
        const bool mayRace = searchFirst && raceWanted();
        bool rowsSame = constructionStage(difficult, mayRace);
        bool raced = false;
        if (rowsSame && mayRace && bestFit > 0) {
            // The shape did not settle the order, nor did the construction
            // the pair: the race, with its verdict in bestFit and
            // exactSurelyNot; where it cannot start, the sorted rows that it
            // would have compared, and the steps in turn.
            raced = raceSearchAndExact(difficult, decider);
            if (!raced)
                rowsSame = difficult == 0 || !rowsDiffer(true);
        }
        if (!rowsSame) {
            decider = "row multisets";
        } else if (raced) {
            v.order += "; unsolved by the construction: the search and the exact step at once";
        } else {
            int inside = -1;
            // A pair that looks difficult gets an exact answer in place of
            // the searches, which run as before when the exact step reaches
            // its limit.
            if (searchWanted() && difficult == 1 && exactActive && !exactRanOut) {
                inside = exactStep(exactRest(), decider);
                exactTried = 1;
            } else if (searchFirst && bestFit > 0 && searchWanted() && turnSliceWanted()) {
                // Where no race can run, the exact step first gets a slice of
                // twice what the run took so far: a pair the search would
                // take long on (a Paley graph with one edge moved) is then
                // decided at once, and one it solves soon pays at most about
                // that much more. The labellings are kept for the exact
                // step's later slices.
                inside = exactStep(
                    std::min(std::max(kMinTurnSlice, 2 * secondsElapsed()), exactRest()), decider);
                exactRanOut = inside < 0 && exactRest() <= 0;
                v.order += "; unsolved by the construction: a slice of the exact step first";
            }
            searchStage(difficult, inside);
            if (inside < 0)
                decider = "search";
            if (rowsDifferAfterSearch(difficult))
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
        v.reason = decider == "search"
                       ? "a mapping was found and checked edge by edge"
                       : "the canonical labellings give a mapping, checked edge by edge";
        v.status = exitOk;
        v.mapping.assign(pop->col, pop->col + maxVtx);
    } else if (v.sure) {
        v.decidedBy = decider;
        v.reason = decider == "row multisets" ? "the row multisets of the value matrices differ"
                                              : "the canonical forms differ";
        v.status = exitFailure;
    } else if (v.kind == verdictKind::undecided) {
        v.decidedBy = decider;
        v.reason = "the exact check reached its time limit";
        v.status = exitFailure;
    } else {
        v.decidedBy = "search";
        v.reason = "the search ended without a mapping; not a proof";
        v.status = exitOk;
    }
    stampRunTimes(v);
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
    rowsDifferAfterSearch(difficult);
    return static_cast<int>(bestFit);
}
