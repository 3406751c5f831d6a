#include "estrat.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <vector>

#include "colours.h"
#include "exact.h"
#include "formats/graphDest.h"
#include "formats/graphFiles.h"
#include "genGraphs.h"
#include "individual.h"
#include "myThreads.h"
#include "progress.h"

valueMatrix edges = nullptr;
valueMatrix target = nullptr;
byteMatrix forbidden = nullptr;
indiv* pop = nullptr;
int maxVtx = 0;
int maxCol = 0;
int maxEdg = 0;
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

// Loops are counted apart from the other entries: two graphs with the same
// matrix sum but different numbers of loops cannot be isomorphic, and the
// search (which never looks at the diagonal) could not tell them apart.
int countEdges() {
    if (maxVtx <= 0) {
        std::cout << "I did not read two graphs with the same number of vertices. " << std::endl;
        std::cout << "\nFINAL RESULT: The graph are surely NOT isomorphic.\n\n";
        endRun(exitOk);
    }
    long long sumG = 0, sumH = 0, loopsG = 0, loopsH = 0;
    if (edgesList != nullptr) {
        // The lists hold each edge and each loop once: the sums of the
        // matrices they stand for count an edge twice and a loop once.
        assert(targetList != nullptr);
        loopsG = static_cast<long long>(edgesList->loops.size());
        loopsH = static_cast<long long>(targetList->loops.size());
        sumG = 2 * static_cast<long long>(edgesList->from.size()) + loopsG;
        sumH = 2 * static_cast<long long>(targetList->from.size()) + loopsH;
    } else {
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
            sumG += partG[static_cast<size_t>(t)];
            sumH += partH[static_cast<size_t>(t)];
        }
        for (int i = 0; i < n; i++) {
            loopsG += edges[i][i];
            loopsH += target[i][i];
        }
    }
    if (sumG != sumH) {
        std::cout << "\nThe number of edges seems different: " << sumG << " vs." << sumH << ". ";
        std::cout
            << "\nThere is no use to continue, unless there is a reading error, the graphs are "
               "SURELY NOT isomorphic.\n";
        endRun(exitFailure);
    }
    if (loopsG != loopsH) {
        std::cout << "\nThe number of loops seems different: " << loopsG << " vs." << loopsH
                  << ". ";
        std::cout
            << "\nThere is no use to continue, unless there is a reading error, the graphs are "
               "SURELY NOT isomorphic.\n";
        endRun(exitFailure);
    }
    return static_cast<int>(sumG / 2);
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
    // clang-format off
    assert(maxEdg==countEdges());
    // clang-format on
}

void loadGraphs(const char* file1, const char* file2) {
    // The exact step alone needs no matrices: -e only reads the pair into
    // edge lists, and so does a run that may use the exact step when the
    // memory guard would refuse the matrices of the order a file declares.
    edgeListUse use = !exactActive             ? edgeListUse::never
                      : exactMode == exactOnly ? edgeListUse::always
                                               : edgeListUse::whenTooLarge;
    freeEdgeLists();
    edgesList = new exactGraph;
    targetList = new exactGraph;
    graphDest g(edges, *edgesList, use), h(target, *targetList, use);
    maxVtx = loadGraph(file1, file2, g, h);
    // Both destinations decide alike for the same order: lists and matrices
    // are mixed only in a pair whose orders differ (maxVtx 0).
    assert(maxVtx <= 0 || g.listing() == h.listing());
    if (!g.listing()) {
        delete edgesList;
        edgesList = nullptr;
    }
    if (!h.listing()) {
        delete targetList;
        targetList = nullptr;
    }
    maxCol = maxVtx;
    maxEdg = countEdges();
    setupColours(g.colours(), h.colours(), maxVtx);
    if (edgesList != nullptr) {
        edgesList->colours = coloursG;
        targetList->colours = coloursH;
    }
    // The exact step's own estimate, refused as the matrices' is: before
    // the run starts.
    if (edgesList != nullptr)
        checkNeedFits(maxVtx, exactMemoryNeed(*edgesList, *targetList));
}

void edgeListsFromMatrices() {
    freeEdgeLists();
    edgesList = new exactGraph(exactGraphFromValues(edges, maxVtx));
    targetList = new exactGraph(exactGraphFromValues(target, maxVtx));
    freeValueMatrix(edges);
    freeValueMatrix(target);
    edges = target = nullptr;
}

void prepare() {
    forbidden = newByteMatrix(maxVtx, maxCol);
    pop->init(maxVtx, maxCol, maxEdg, edges, target, forbidden);
}

int countLoops() {
    int loops = 0;
    for (int i = 0; i < maxVtx; i++)
        loops += pop->adjG[i][i] != 0;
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

int init() {
    prepare();
    if (maxVtx > 9999)
        printResourceEstimate(maxVtx);
    tStart = time(nullptr);
    progressPhase("extension");
    pop->expandEdgeValues();
    pop->buildForbidden();
    tEnd = time(nullptr);
    std::cout << ",TExpGraph=" << std::setw(4) << secConsumed() << "," << std::flush;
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
    return 1;
}

// ---------------------------------------------------------------------------
// Exact step
// ---------------------------------------------------------------------------

namespace {
long long msSince(const std::chrono::steady_clock::time_point& t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t)
        .count();
}
} // namespace

int exactStep() {
    exactTried = 1;
    progressPhase("exact check");
    // The pair as edge lists: those the run holds, or those of the
    // adjacency copies.
    exactGraph fromRowsG, fromRowsH;
    if (edgesList == nullptr) {
        fromRowsG = exactGraphFromRows(pop->adjG, maxVtx);
        fromRowsH = exactGraphFromRows(pop->adjH, maxVtx);
        fromRowsG.colours = coloursG;
        fromRowsH.colours = coloursH;
    }
    const exactGraph& g = edgesList != nullptr ? *edgesList : fromRowsG;
    const exactGraph& h = targetList != nullptr ? *targetList : fromRowsH;
    // The run's budget (-T) bounds the exact step too: it gets what is left.
    double limit = std::min(exactTimeLimit, std::max(0.0, secondsLeft()));
    exactResult r = exactDecide(g, h, limit);
    std::cout << ",Exact check (" << r.method << ", " << exactLibraryVersion() << "): ";
    switch (r.verdict) {
    case exactVerdict::isomorphic:
        std::cout << "canonical forms equal";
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

int go() {
    int difficult = 0;
    // In 64 bits: 4 x edges exceeds 2^31 from about 23000 vertices on.
    if (4LL * maxEdg > static_cast<long long>(maxVtx) * maxVtx)
        std::cout << "\n\n WARNING: Attention, the input graphs have density more than 50%.\n "
                     "Normally, one should try the isomorphism of the complementary graph\n "
                     "However, I do not automatically perform this and, thus, the results might "
                     "be not very good.\n\n";
    bestFit = 2147483647.0;
    init();
    std::cout << "f=" << pop->f() << ",";
    if (bestFit > 0) {
        double real = pop->realF();
        if (real == pop->f()) {
            std::cout << "[Warning: This graph looks difficult (i.e. maybe it is strongly "
                         "regular), an exact algorithm is sure.]";
            difficult = 1;
        }
    }
    if (exactActive && bestFit > 0) {
        std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
        if (valueRowsDiffer(edges, target, maxVtx)) {
            std::cout << "Exact check (rows of the value matrices): row multisets differ, "
                      << msSince(t) << " ms" << std::flush;
            exactSurelyNot = 1;
            return static_cast<int>(bestFit);
        }
    }
    if (bestFit > 0 || maxVtx <= 1499) {
        // A pair that looks difficult gets an exact answer in place of the
        // searches, which run as before when the exact step reaches its limit.
        int decided = difficult == 1 && exactActive ? exactStep() : -1;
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
    return static_cast<int>(bestFit);
}
