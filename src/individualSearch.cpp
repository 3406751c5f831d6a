// Swap moves, the two-stage local search and the iterated local search with
// simulated annealing. Every move exchanges the colours of two vertices of G,
// so col and vtxOfCol stay inverse permutations throughout.
#include "individual.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "globals.h"
#include "progress.h"

int* inConfl = nullptr;
double tempe = 1.0;

int qsortCompare2(void const* a, void const* b) {
    return inConfl[*static_cast<const int*>(b)] - inConfl[*static_cast<const int*>(a)];
}

namespace {

// Four lanes of 32 bits (compiler vector extension; plain scalar code where
// the target has no such registers). A lane comparison gives -1 for true.
typedef unsigned int v4u __attribute__((vector_size(16)));
typedef int v4i __attribute__((vector_size(16)));

// Cost reported for an exchange that would put a vertex on a barred colour.
const int forbiddenMoveCost = 10000;

// How often a local-search pass looks at the budget (a power of two), and
// after how many cells compared in its second stage.
const long long kEdgesPerCheck = 256;
const long long kCellsPerCheck = 1LL << 22;

// Conflict change contributed by one third vertex w when u and v exchange
// colours: a, b are G's values from u and v to w, x, y the values of H from
// u's and v's colours to w's colour. A pair with value 0 in G never counts, and
// G's rows do not change, so the change is the agreements lost minus the
// agreements gained. Branch-free: the values of hard pairs give no pattern to
// predict.
inline int thirdVertexDelta(unsigned int a, unsigned int b, unsigned int x, unsigned int y) {
    int now = ((a == x) & (a != 0)) + ((b == y) & (b != 0));
    int then = ((a == y) & (a != 0)) + ((b == x) & (b != 0));
    return now - then;
}

// Exchanges the colours of u and v and keeps vtxOfCol their inverse.
inline void swapColours(int* col, int* vtxOfCol, int u, int v) {
    switchInts(col[u], col[v]);
    vtxOfCol[col[u]] = u;
    vtxOfCol[col[v]] = v;
}

} // namespace

// Only the two rows concerned are read: G's rows do not change in a swap, and
// the pair (u, v) keeps its agreement because both matrices are symmetric.
int indiv::valueMove(int u, int v) {
    const int cu = col[u];
    const int cv = col[v];
    if (forb->has(u, cv) || forb->has(v, cu))
        return forbiddenMoveCost;
    if (u == v)
        return 0;
    const unsigned int* gu = valG[u];
    const unsigned int* gv = valG[v];
    const unsigned int* hu = valH[cu];
    const unsigned int* hv = valH[cv];
    const int* c = col;
    const int n = nrVtx;
    // Every annealing attempt lands here, so the rows are compared four
    // vertices at a time; only the colour lookups stay scalar.
    int w = 0;
    v4i acc = {0, 0, 0, 0};
    const v4u zero = {0, 0, 0, 0};
    for (; w + 4 <= n; w += 4) {
        v4u a, b;
        std::memcpy(&a, gu + w, sizeof a);
        std::memcpy(&b, gv + w, sizeof b);
        const int c0 = c[w], c1 = c[w + 1], c2 = c[w + 2], c3 = c[w + 3];
        const v4u x = {hu[c0], hu[c1], hu[c2], hu[c3]};
        const v4u y = {hv[c0], hv[c1], hv[c2], hv[c3]};
        const v4i za = a != zero, zb = b != zero;
        const v4i now = ((a == x) & za) + ((b == y) & zb);
        const v4i then = ((a == y) & za) + ((b == x) & zb);
        acc += then - now; // lanes hold -count, so this adds now - then
    }
    int d = acc[0] + acc[1] + acc[2] + acc[3];
    for (; w < n; w++) {
        const int cw = c[w];
        d += thirdVertexDelta(gu[w], gv[w], hu[cw], hv[cw]);
    }
    // Taking the two vertices themselves back out is cheaper than testing
    // every w against them.
    d -= thirdVertexDelta(gu[u], gv[u], hu[cu], hv[cu]);
    d -= thirdVertexDelta(gu[v], gv[v], hu[cv], hv[cv]);
    return d;
}

// Neutral exchanges are made (and counted) too, so that a pass can cross a
// plateau. A barred colour costs 10000 and is therefore never taken here.
int indiv::tryMoveTs(int u, int v) {
    int d = valueMove(u, v);
    if (d > 0)
        return 0;
    swapColours(col, vtxOfCol, u, v);
    fit += d;
    return 1;
}

void indiv::onePassLs() {
    needPhase("onePassLs", kListsBuilt);
    needEdgeLists();
    phase = searching;
    std::cout << "|" << std::flush;
    long long moves = 0;
    calcF();
    const int start = randomInt(maxEdg);
    const int n = nrVtx;

    // Stage one: for each conflicting value pair, look for a colour k that
    // makes it agree by moving one end onto k, while the vertex that held k
    // takes the moving end's old colour and stays in agreement with the fixed
    // end. Both orientations are tried at every colour; the orientation that
    // failed last is tried first at the next colour.
    // The budget is looked at every kEdgesPerCheck pairs of stage one and
    // every kCellsPerCheck cells compared in stage two: a few milliseconds of
    // work on pairs of a few thousand vertices, and no reading at all in a
    // pass smaller than that.
    bool stopped = false;
    for (long long e = 0; e < maxEdg; e++) {
        if ((e & (kEdgesPerCheck - 1)) == kEdgesPerCheck - 1 && budgetStop()) {
            stopped = true;
            break;
        }
        long long pos = start + e;
        if (pos >= maxEdg)
            pos -= maxEdg;
        const int big = edgFromG[pos];
        const int small = edgToG[pos];
        if (valG[big][small] == valH[col[big]][col[small]])
            continue;
        // Orientation 0 keeps the larger end fixed, orientation 1 the smaller.
        // Nothing moves until the pair is left, so the rows can be held.
        const unsigned int* hFixed[2] = {valH[col[big]], valH[col[small]]};
        const unsigned int* gFixed[2] = {valG[big], valG[small]};
        const unsigned int gPair[2] = {valG[big][small], valG[small][big]};
        const unsigned int hPair[2] = {valH[col[big]][col[small]], valH[col[small]][col[big]]};
        const int moving[2] = {small, big};
        int o = 0;
        for (int k = 0; k < n; k++) {
            const int w = vtxOfCol[k];
            if (hFixed[o][k] == gPair[o] && hPair[o] == gFixed[o][w] && tryMoveTs(moving[o], w)) {
                moves++;
                break;
            }
            o ^= 1;
            if (hFixed[o][k] == gPair[o] && hPair[o] == gFixed[o][w] && tryMoveTs(moving[o], w)) {
                moves++;
                break;
            }
        }
    }

    // Stage two: every pair of distinct vertices, at the turn of its larger
    // vertex, the vertices with the most conflicts first. Small graphs always
    // get it; large ones only when stage one is stuck.
    if (!stopped && ((moves == 0 && fit > 0) || n <= 1199)) {
        std::cout << "LS2:(fit=" << fit << ")" << std::flush;
        int* order = new int[n > 0 ? n : 1];
        inConfl = new int[n > 0 ? n : 1];
        for (int v = 0; v < n; v++) {
            inConfl[v] = conflictValue(v);
            order[v] = v;
        }
        // Stable: equal conflict counts keep ascending vertex order everywhere.
        std::stable_sort(order, order + n, [](int a, int b) { return qsortCompare2(&a, &b) < 0; });
        long long cells = 0;
        for (int m = 0; m < n && fit > 0; m++) {
            // A stop asked for beside the search (an exact answer) is looked
            // at more often than the budget: only the time it ends at
            // depends on it, and the pass is dropped then.
            if (searchStopRequested())
                break;
            const int nv = order[m];
            for (int i = 0; i < nv; i++)
                moves += tryMoveTs(nv, i);
            cells += static_cast<long long>(nv) * n;
            if (cells >= kCellsPerCheck) {
                cells = 0;
                if (budgetStop())
                    break;
            }
        }
        delete[] order;
        delete[] inConfl;
        inConfl = nullptr;
    }

    std::cout << "Done moves=" << moves << "|" << std::flush;
    progressFitness(fit);
    testFitness();
}

void indiv::ls() {
    needPhase("ls", kListsBuilt);
    for (;;) {
        if (budgetStop())
            return;
        double before = fit;
        onePassLs();
        if (fit <= 0 || fit == before)
            return;
    }
}

// The acceptance draw is made on every attempt, whatever the change, so that
// the series of draws does not depend on the values. An accepted barred
// exchange adds its 10000 to fit, which the next local-search pass corrects by
// recounting.
int indiv::tryMoveSA(int u, int v, int) {
    const int d = valueMove(u, v);
    const int r = randomDraw();
    const double x = r / 2147483647.0;
    if (++saMoves % 100000 == 0)
        tempe = tempe * 0.9;
    bool accept;
    if (d < 0) {
        accept = true;
    } else {
        const double q = -d / tempe;
        // exp(q) <= exp(-22) < 1/2147483647, the smallest nonzero x, so such
        // a move can only pass against x = 0; exp is skipped only where its
        // result cannot change the outcome.
        if (q <= -22.0 && r != 0)
            accept = false;
        else
            accept = std::exp(q) > x;
    }
    if (!accept)
        return 0;
    swapColours(col, vtxOfCol, u, v);
    fit += d;
    return 1;
}

int indiv::tryMoveSA(int u, int v) {
    return tryMoveSA(u, v, 0);
}

// The number of attempts depends on the start temperature only, never on the
// clock, so that a run does the same work on any machine, unless the run's
// budget ends first: it is looked at every 2^18 attempts up to 511 vertices,
// and half as often for each doubling of the order past that, so that an
// attempt's cost, which grows with n, keeps the time between two looks
// within a few tens of milliseconds.
void indiv::sa() {
    saMoves = 0;
    unsigned int checkMask = 0x3FFFF;
    for (int m = nrVtx; m >= 512 && checkMask > 0x3FF; m >>= 1)
        checkMask >>= 1;
    while (tempe > 0.2) {
        // Two separate statements: the first draw is v, the second u.
        int a = randomInt(nrVtx);
        int b = randomInt(nrVtx);
        tryMoveSA(b, a);
        if ((saMoves & checkMask) == 0) {
            progressFitness(fit);
            if (budgetReached())
                return;
        }
    }
}

void indiv::perturbate() {
    sa();
}

// The run's budget (-T, 9999 s by default) is looked at between iterations and
// inside the annealing; when it ends the search, a piece of the progress line
// says so, so that a reader can tell a budget stop from a search that found
// nothing.
void indiv::ls2() {
    needPhase("ls2", kListsBuilt);
    phase = searching;
    int startTemp = 100000;
    progressPhase("annealing");
    std::cout << ",Start ILS-SA," << std::flush;
    tempe = startTemp;
    sa();
    if (fit > 0) {
        for (;;) {
            if (budgetStop())
                break;
            startTemp = static_cast<int>(startTemp * 0.1);
            if (startTemp <= 99) {
                startTemp = 100000;
                std::cout << "[Restart]" << std::flush;
            }
            tempe = startTemp;
            perturbate();
            onePassLs();
            if (!(fit > 0))
                break;
        }
    }
    testFitness();
    std::cout << ",Done ILS-SA," << std::flush;
}
