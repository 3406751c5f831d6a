#include "individual.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "globals.h"

int* coefFreq = nullptr;
int* orderedVtxGlobal = nullptr;
int* inConfl = nullptr;
double tempe = 1.0;

// ---------------------------------------------------------------------------
// Record and fitness
// ---------------------------------------------------------------------------

indiv::indiv()
    : nrVtx(0), nrCol(0), maxEdg(0), nrEdg(0), valG(nullptr), valH(nullptr), forb(nullptr),
      col(nullptr), vtxOfCol(nullptr), adjG(nullptr), adjH(nullptr), fit(2147483647.0),
      curG(nullptr), curH(nullptr), edgFromG(nullptr), edgToG(nullptr), coefG(nullptr),
      coefH(nullptr), neighFirst(nullptr), neighLast(nullptr), nextG(nullptr), nextH(nullptr),
      edgFromH(nullptr), edgToH(nullptr), useNeighLists(0), lastColored(-1), minScore(0),
      saMoves(0), maxEdgH(0) {}

indiv::~indiv() { coefMap.clear(); }

// Reads the three matrices (shared, not copied); allocates the mapping, the
// coefficient arrays, the adjacency copies and the edge lists.
void indiv::init(int nrVtx_, int nrCol_, int maxEdg_, unsigned int** valG_, unsigned int** valH_,
                 char** forb_) {
    nrVtx = nrVtx_;
    nrCol = nrCol_;
    maxEdg = maxEdg_;
    nrEdg = maxEdg_;
    valG = valG_;
    valH = valH_;
    forb = forb_;
    col = new int[nrVtx > 0 ? nrVtx : 1];
    vtxOfCol = new int[nrCol > 0 ? nrCol : 1];
    for (int i = 0; i < nrVtx; i++)
        col[i] = -1;
    for (int i = 0; i < nrCol; i++)
        vtxOfCol[i] = -1;
    coefG = new unsigned int[nrVtx > 0 ? nrVtx : 1];
    coefH = new unsigned int[nrVtx > 0 ? nrVtx : 1];
    copyEdgeValues();
    fit = 2147483647.0;
    buildEdgeList();
    // The initial lists are walked by the extension with their own lengths.
    nrEdg = maxEdg;
}

void indiv::copyEdgeValues() {
    adjG = newByteMatrix(nrVtx, nrVtx);
    adjH = newByteMatrix(nrVtx, nrVtx);
    for (int i = 0; i < nrVtx; i++) {
        const unsigned int* g = valG[i];
        const unsigned int* h = valH[i];
        char* ag = adjG[i];
        char* ah = adjH[i];
        for (int j = 0; j < nrVtx; j++) {
            ag[j] = static_cast<char>(g[j] & 0xFF);
            ah[j] = static_cast<char>(h[j] & 0xFF);
        }
    }
}

namespace {
// Number of pairs i > j with a nonzero value.
int countLowerNonzero(const unsigned int* const* m, int n) {
    long long cnt = 0;
    for (int i = 0; i < n; i++) {
        const unsigned int* row = m[i];
        for (int j = 0; j < i; j++)
            cnt += row[j] != 0;
    }
    return static_cast<int>(cnt);
}

void fillList(const unsigned int* const* m, int n, int* from, int* to) {
    int k = 0;
    for (int i = 0; i < n; i++) {
        const unsigned int* row = m[i];
        for (int j = 0; j < i; j++)
            if (row[j] != 0) {
                from[k] = i;
                to[k] = j;
                k++;
            }
    }
}
} // namespace

// Each list gets room for exactly the nonzero pairs it holds, so that a count
// that drifted (values wrapping to 0 during the extension) can never make a
// reader step past a list: maxEdg becomes G's real count, maxEdgH H's.
void indiv::buildEdgeList() {
    maxEdg = countLowerNonzero(valG, nrVtx);
    maxEdgH = countLowerNonzero(valH, nrVtx);
    edgFromG = new int[maxEdg > 0 ? maxEdg : 1];
    edgToG = new int[maxEdg > 0 ? maxEdg : 1];
    edgFromH = new int[maxEdgH > 0 ? maxEdgH : 1];
    edgToH = new int[maxEdgH > 0 ? maxEdgH : 1];
    fillList(valG, nrVtx, edgFromG, edgToG);
    fillList(valH, nrVtx, edgFromH, edgToH);
}

void indiv::buildEdgeListDeleteFirst() {
    delete[] edgFromG;
    delete[] edgToG;
    delete[] edgFromH;
    delete[] edgToH;
    edgFromG = edgToG = edgFromH = edgToH = nullptr;
    buildEdgeList();
}

double indiv::calcF() {
    fit = 0.0;
    int conflicts = 0;
    for (int k = 0; k < maxEdg; k++) {
        int u = edgFromG[k], v = edgToG[k];
        conflicts += valG[u][v] != valH[col[u]][col[v]];
    }
    fit = conflicts;
    return fit;
}

double indiv::f() { return fit; }

int indiv::testFitness() {
    if (fit < 0)
        std::cout << "Warning: fitness=" << fit << std::endl;
    int count = 0;
    for (int k = 0; k < maxEdg; k++) {
        int u = edgFromG[k], v = edgToG[k];
        if (valG[u][v] != valH[col[u]][col[v]])
            count++;
    }
    if (fit == count)
        return 1;
    std::cout << "End LS fitness=" << fit << " and fitness2=" << count << std::endl;
    exit(exitFailure);
}

double indiv::realF() {
    long long count = 0;
    for (int i = 0; i < nrVtx; i++) {
        const char* g = adjG[i];
        const char* h = adjH[col[i]];
        for (int j = 0; j < nrVtx; j++)
            if (j != i && g[j] != 0 && h[col[j]] == 0)
                count++;
    }
    return static_cast<double>(count);
}

int indiv::conflictValue(int v) {
    int count = 0;
    const unsigned int* g = valG[v];
    const unsigned int* h = valH[col[v]];
    for (int i = 0; i < nrVtx; i++)
        if (i != v && g[i] != h[col[i]])
            count++;
    return count;
}

// ---------------------------------------------------------------------------
// Vertex coefficients and heterogeneity test
// ---------------------------------------------------------------------------

// Coefficient = sum of a vertex's values towards all other vertices, modulo
// 2^32, read from the part below the diagonal.
void indiv::computeCoefs() {
    for (int i = 0; i < nrVtx; i++)
        coefG[i] = coefH[i] = 0;
    for (int i = 0; i < nrVtx; i++) {
        const unsigned int* g = valG[i];
        const unsigned int* h = valH[i];
        for (int j = 0; j < i; j++) {
            coefG[i] += g[j];
            coefG[j] += g[j];
            coefH[i] += h[j];
            coefH[j] += h[j];
        }
    }
}

void indiv::buildCoefFreq() {
    if (orderedVtxGlobal == nullptr)
        orderedVtxGlobal = new int[nrVtx > 0 ? nrVtx : 1];
    for (int v = 0; v < nrVtx; v++) {
        orderedVtxGlobal[v] = v;
        coefMap[coefG[v]]++;
    }
    if (coefFreq == nullptr)
        coefFreq = new int[nrVtx > 0 ? nrVtx : 1];
    for (int v = 0; v < nrVtx; v++)
        coefFreq[v] = coefMap[coefG[v]];
    eraseMap();
    // Stable, so that vertices of equal frequency stay in ascending order on
    // every platform: this order steers the greedy construction.
    std::stable_sort(orderedVtxGlobal, orderedVtxGlobal + nrVtx,
                     [](int a, int b) { return qsortCompare(&a, &b) < 0; });
}

void indiv::eraseMap() {
    while (!coefMap.empty())
        coefMap.erase(coefMap.begin());
}

int indiv::buildCoefTestHeterogenity() {
    computeCoefs();
    buildCoefFreq();
    int n = nrVtx;
    int k = static_cast<int>(std::floor(n * 0.01)) + 1;
    // A graph of one vertex has no position k: it is never heterogeneous.
    if (k >= n)
        return 0;
    if (coefFreq[orderedVtxGlobal[k]] >= 2)
        return 0;
    if (coefFreq[orderedVtxGlobal[n - 1]] > static_cast<int>(std::floor(n * 0.2)))
        return 0;
    if (force)
        return 0;
    return 1;
}

int indiv::identicalValVectors(unsigned int* a, unsigned int* b) {
    unsigned int* ca = new unsigned int[nrVtx > 0 ? nrVtx : 1];
    unsigned int* cb = new unsigned int[nrVtx > 0 ? nrVtx : 1];
    std::copy(a, a + nrVtx, ca);
    std::copy(b, b + nrVtx, cb);
    // Equal values are indistinguishable, so any correct sort gives the same copies.
    std::sort(ca, ca + nrVtx);
    std::sort(cb, cb + nrVtx);
    int same = std::equal(ca, ca + nrVtx, cb) ? 1 : 0;
    delete[] ca;
    delete[] cb;
    return same;
}

int qsortCompare(void const* a, void const* b) {
    return coefFreq[*static_cast<const int*>(a)] - coefFreq[*static_cast<const int*>(b)];
}

int qsortCompare2(void const* a, void const* b) {
    return inConfl[*static_cast<const int*>(b)] - inConfl[*static_cast<const int*>(a)];
}

int qsortCompare3(void const* a, void const* b) {
    unsigned int x = *static_cast<const unsigned int*>(a);
    unsigned int y = *static_cast<const unsigned int*>(b);
    return x == y ? 0 : (x > y ? 1 : -1);
}
