// Vertex coefficients, their frequencies and the heterogeneity test that
// ends the extension; the multiset comparison of two rows.
#include "individual.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bitMatrix.h"
#include "colours.h"
#include "exact.h"
#include "globals.h"
#include "myThreads.h"

int* coefFreq = nullptr;
int* orderedVtxGlobal = nullptr;

namespace {

// Row i's share of the coefficients: what its cells left of the diagonal add
// to their columns in col, and their sum, returned.
template <class cell>
__attribute__((always_inline)) inline unsigned int lowerShareOf(const cell* row, int i,
                                                                unsigned int* col) {
    unsigned int sum = 0;
    for (int j = 0; j < i; j++) {
        sum += row[j];
        col[j] += row[j];
    }
    return sum;
}

// The largest of the n cells of a row, compared as unsigned.
template <class cell>
__attribute__((always_inline)) inline unsigned int largestOf(const cell* row, int n) {
    cell best = 0;
    for (int j = 0; j < n; j++)
        best = std::max(best, row[j]);
    return best;
}

// A second copy of each is made for processors with AVX-512, which the loops
// then run on whole vectors; the sums and the largest are the same.
__attribute__((target_clones("arch=x86-64-v4", "default"))) unsigned int
lowerShare(const uint16_t* row, int i, unsigned int* col) {
    return lowerShareOf(row, i, col);
}

__attribute__((target_clones("arch=x86-64-v4", "default"))) unsigned int
lowerShare(const unsigned int* row, int i, unsigned int* col) {
    return lowerShareOf(row, i, col);
}

__attribute__((target_clones("arch=x86-64-v4", "default"))) unsigned int
largestCell(const uint16_t* row, int n) {
    return largestOf(row, n);
}

__attribute__((target_clones("arch=x86-64-v4", "default"))) unsigned int
largestCell(const unsigned int* row, int n) {
    return largestOf(row, n);
}

} // namespace

// Each band of rows sums its rows and, apart, what its cells add to the
// columns left of it; the column parts are then added in band order. Sums
// modulo 2^32 do not depend on the order of their terms, so any split gives
// the same coefficients. A largest value asked for is taken over the whole
// of each row the pass reads anyway, so the matrix is read once.
void indiv::computeCoefs(const coefPassExtras& extras) {
    const int n = nrVtx;
    unsigned int* largestG = extras.largestG;
    unsigned int* largestH = extras.largestH;
    for (std::vector<uint64_t>* prints : {extras.printsG, extras.printsH})
        if (prints != nullptr)
            prints->assign(static_cast<size_t>(n), 0);
    const long bands = bandCount(n);
    // Band t's column parts for columns 0 .. bandStart(t + 1) - 1.
    std::vector<std::vector<unsigned int>> colG(static_cast<size_t>(bands)),
        colH(static_cast<size_t>(bands));
    std::vector<unsigned int> bestG(static_cast<size_t>(bands), 0u), bestH(bestG);
    overValues([&](auto rowsG, auto rowsH) {
        runTasks(bands, [&](long t) {
            const int i0 = bandStart(t, n), i1 = bandStart(t + 1, n);
            std::vector<unsigned int>& cg = colG[static_cast<size_t>(t)];
            std::vector<unsigned int>& ch = colH[static_cast<size_t>(t)];
            cg.assign(static_cast<size_t>(i1), 0u);
            ch.assign(static_cast<size_t>(i1), 0u);
            unsigned int mg = 0, mh = 0;
            for (int i = i0; i < i1; i++) {
                cg[static_cast<size_t>(i)] += lowerShare(rowsG[i], i, cg.data());
                ch[static_cast<size_t>(i)] += lowerShare(rowsH[i], i, ch.data());
                if (largestG != nullptr)
                    mg = std::max(mg, largestCell(rowsG[i], n));
                if (largestH != nullptr)
                    mh = std::max(mh, largestCell(rowsH[i], n));
                if (extras.lowerG != nullptr)
                    nonzeroBits(rowsG[i], i, extras.lowerG->row(i));
                if (extras.lowerH != nullptr)
                    nonzeroBits(rowsH[i], i, extras.lowerH->row(i));
                if (extras.printsG != nullptr)
                    (*extras.printsG)[static_cast<size_t>(i)] = valueRowFingerprint(rowsG[i], n);
                if (extras.printsH != nullptr)
                    (*extras.printsH)[static_cast<size_t>(i)] = valueRowFingerprint(rowsH[i], n);
            }
            bestG[static_cast<size_t>(t)] = mg;
            bestH[static_cast<size_t>(t)] = mh;
        });
        return 0;
    });
    for (int i = 0; i < n; i++)
        coefG[i] = coefH[i] = 0;
    for (long t = 0; t < bands; t++) {
        const std::vector<unsigned int>& cg = colG[static_cast<size_t>(t)];
        const std::vector<unsigned int>& ch = colH[static_cast<size_t>(t)];
        for (size_t j = 0; j < cg.size(); j++) {
            coefG[j] += cg[j];
            coefH[j] += ch[j];
        }
    }
    unsigned int mg = 0, mh = 0;
    for (long t = 0; t < bands; t++) {
        mg = std::max(mg, bestG[static_cast<size_t>(t)]);
        mh = std::max(mh, bestH[static_cast<size_t>(t)]);
    }
    if (largestG != nullptr)
        *largestG = mg;
    if (largestH != nullptr)
        *largestH = mh;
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

int indiv::buildCoefTestHeterogenity(const coefPassExtras& extras) {
    computeCoefs(extras);
    foldColours(coefG, coefH, nrVtx);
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

namespace {
template <class cell> int identicalRows(const cell* a, const cell* b, int nrVtx) {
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
} // namespace

int indiv::identicalValVectors(const unsigned int* a, const unsigned int* b) {
    return identicalRows(a, b, nrVtx);
}

int indiv::identicalValVectors(const uint16_t* a, const uint16_t* b) {
    return identicalRows(a, b, nrVtx);
}

int qsortCompare(void const* a, void const* b) {
    return coefFreq[*static_cast<const int*>(a)] - coefFreq[*static_cast<const int*>(b)];
}

int qsortCompare3(void const* a, void const* b) {
    unsigned int x = *static_cast<const unsigned int*>(a);
    unsigned int y = *static_cast<const unsigned int*>(b);
    return x == y ? 0 : (x > y ? 1 : -1);
}
