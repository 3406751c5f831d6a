// Construction of the first mapping: the edge-value extension (walk counts
// folded into the value matrices), the forbidden matrix and the greedy
// colouring.
#include "individual.h"

#include <cassert>
#include <cstdlib>
#include <iomanip>
#include <iostream>

#include "globals.h"

namespace {

/// Largest 32-bit signed int: the score of a colour another vertex holds, and
/// the "nothing found yet" mark of minScore.
const int heldScore = 2147483647;
/// Largest bound ever passed to score.
const int maxBound = 2147483646;
/// Score of a free colour that the forbidden matrix bars.
const int forbiddenScore = 10000;

/// Number of unordered vertex pairs, n(n-1)/2, exact for any int n.
long long pairCount(int n) {
    return static_cast<long long>(n) * (n - 1) / 2;
}

} // namespace

// ---------------------------------------------------------------------------
// Edge-value extension
// ---------------------------------------------------------------------------

// Reads and rewrites valG, valH and maxEdg; fills coefG, coefH, coefFreq and
// orderedVtxGlobal through the heterogeneity test, which runs before the first
// step and after every step, so they describe the final values on return.
// Each step multiplies the walk counts of both graphs by the input adjacency
// (the initial edge lists: nrEdg pairs for G, maxEdgH for H, which are not yet
// rebuilt) and adds them, scaled by one more than G's largest value, to the
// values; the same multiplier serves both graphs so that corresponding pairs of
// isomorphic graphs keep equal values, wrap-around included. Prints exactly one
// ", steps=..." piece (or nothing when the step limit n is reached), flushed.
// The four walk-count matrices live only inside this call. Cost: per step two
// passes of 2 x nrEdg row additions plus O(n^2).
void indiv::expandEdgeValues() {
    const int n = nrVtx;
    if (buildCoefTestHeterogenity()) {
        std::cout << ", steps=0(hetero)" << std::flush;
        return;
    }
    curG = newValueMatrix(n);
    nextG = newValueMatrix(n);
    curH = newValueMatrix(n);
    nextH = newValueMatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            curG[i][j] = valG[i][j];
            curH[i][j] = valH[i][j];
        }

    const long long pairs = pairCount(n);
    const double factor = force ? 1.0 : 0.66;
    const double threshold = static_cast<double>(pairs) * factor;
    int s = 0;
    int limit = n;
    int previous = 0;
    while (s < limit) {
        // Compared in 64-bit integers: 66 x P outgrows 32 bits from a few
        // thousand vertices on.
        bool denseEnough =
            force ? static_cast<long long>(maxEdg) >= pairs : 100LL * maxEdg > 66LL * pairs;
        if (denseEnough) {
            std::cout << ", steps=" << s << "(f:maxEdg=" << std::setw(10) << maxEdg << "<-->needed"
                      << std::setw(10) << threshold << ")" << std::flush;
            if (!force)
                break;
            std::cout << "[Since -force active, I'll go another step.]" << std::flush;
            limit = s + 1;
        }
        if (maxEdg == previous && limit == n) {
            std::cout << ", steps=" << s << "(noprog)" << std::flush;
            break;
        }
        previous = maxEdg;

        nextEdges(edgFromG, edgToG, nrEdg, curG, nextG);
        nextEdges(edgFromH, edgToH, maxEdgH, curH, nextH);
        // One more than G's largest value before this step, modulo 2^32 (0 when
        // the largest value is 2^32 - 1).
        const unsigned int mult = maxMatValue(valG) + 1u;

        int newPairs = 0;
        for (int i = 0; i < n; i++) {
            unsigned int* cg = curG[i];
            unsigned int* ch = curH[i];
            const unsigned int* ng = nextG[i];
            const unsigned int* nh = nextH[i];
            unsigned int* vg = valG[i];
            unsigned int* vh = valH[i];
            for (int j = 0; j < n; j++) {
                cg[j] = ng[j];
                ch[j] = nh[j];
                if (cg[j] != 0) {
                    if (vg[j] == 0 && i > j)
                        newPairs++;
                    vg[j] += mult * cg[j];
                }
                vh[j] += mult * ch[j];
            }
        }
        maxEdg += newPairs;

        if (buildCoefTestHeterogenity()) {
            std::cout << ", steps=" << s + 1 << "(hetero)" << std::flush;
            break;
        }
        s++;
    }
    cleanCurrentNext();
}

// One walk-count pass: next = (adjacency of the m pairs from/to) x cur. Reads
// maxEdg (G's count decides sparse or dense for both graphs' passes) and
// writes useNeighLists; in the sparse case the neighbour lists of cur's
// nonzero entries exist only inside this call. Both ways give the same next.
// Cost: n^2 plus 2m row additions (n cells each when dense, the source row's
// nonzero cells when sparse).
void indiv::nextEdges(int* from, int* to, int m, unsigned int** cur, unsigned int** next) {
    const int n = nrVtx;
    // Exact: 10 x maxEdg <= P, in 64 bits.
    useNeighLists = 10LL * maxEdg <= pairCount(n) ? 1 : 0;
    if (useNeighLists)
        initList();
    for (int i = 0; i < n; i++) {
        const unsigned int* c = cur[i];
        unsigned int* nx = next[i];
        for (int j = 0; j < n; j++) {
            nx[j] = 0;
            if (c[j] != 0 && useNeighLists)
                addToNeighList(i, j);
        }
    }
    nextEdgesParallel(from, to, m, cur, next);
    if (useNeighLists)
        deleteList();
}

// The largest of the n x n entries (diagonal included), unsigned; 0 for an
// all-zero matrix. Cost: n^2.
unsigned int indiv::maxMatValue(unsigned int** m) {
    unsigned int best = 0;
    for (int i = 0; i < nrVtx; i++) {
        const unsigned int* row = m[i];
        for (int j = 0; j < nrVtx; j++)
            if (row[j] > best)
                best = row[j];
    }
    return best;
}

// Allocates neighFirst and neighLast with nrVtx null entries.
void indiv::initList() {
    neighFirst = new neighList*[nrVtx > 0 ? nrVtx : 1]();
    neighLast = new neighList*[nrVtx > 0 ? nrVtx : 1]();
}

// Appends column j at the tail of row i's list. O(1).
void indiv::addToNeighList(int i, int j) {
    neighList* node = new neighList{j, nullptr};
    if (neighFirst[i] == nullptr) {
        neighFirst[i] = node;
    } else {
        neighLast[i]->next = node;
    }
    neighLast[i] = node;
}

// Frees node and every node behind it; null is ignored. A loop rather than
// recursion, so that rows of tens of thousands of nodes cannot exhaust the
// stack.
void indiv::deleteThisNode(neighList* node) {
    while (node != nullptr) {
        neighList* following = node->next;
        delete node;
        node = following;
    }
}

// Frees every row's list, then neighFirst and neighLast (pointers cleared).
void indiv::deleteList() {
    for (int i = 0; i < nrVtx; i++)
        deleteThisNode(neighFirst[i]);
    delete[] neighFirst;
    delete[] neighLast;
    neighFirst = neighLast = nullptr;
}

// Frees nextG, nextH, curG and curH where present and clears the pointers.
void indiv::cleanCurrentNext() {
    freeValueMatrix(nextG);
    freeValueMatrix(nextH);
    freeValueMatrix(curG);
    freeValueMatrix(curH);
    nextG = nextH = curG = curH = nullptr;
}

// ---------------------------------------------------------------------------
// Forbidden matrix and greedy first mapping
// ---------------------------------------------------------------------------

// forb[v][c] = 1 when coefG[v] != coefH[c], else 0. Reads the coefficients of
// the final values (left by expandEdgeValues). Cost: nrVtx x nrCol.
void indiv::buildForbidden() {
    for (int v = 0; v < nrVtx; v++)
        for (int c = 0; c < nrCol; c++)
            forb[v][c] = 0;
    for (int v = 0; v < nrVtx; v++)
        for (int c = 0; c < nrCol; c++)
            if (coefG[v] != coefH[c])
                forb[v][c] = 1;
}

// Cost of giving colour c to the uncoloured vertex v: 2147483647 when c is
// held, 10000 when it is barred, otherwise the number of coloured u with a
// nonzero value towards v whose value differs from that of (col[u], c) in H.
// Counting stops once it exceeds bound, returning bound + 1. Reads col,
// vtxOfCol, forb, valG, valH; writes nothing. Cost: O(nrVtx).
int indiv::score(int v, int c, int bound) {
    if (col[v] != -1)
        std::cout << "Warning: vertex already colored in score() generating start coloring "
                  << std::endl;
    if (vtxOfCol[c] != -1)
        return heldScore;
    if (forb[v][c] != 0)
        return forbiddenScore;
    int count = 0;
    for (int u = 0; u < nrVtx; u++) {
        if (col[u] == -1 || u == v)
            continue;
        unsigned int g = valG[u][v];
        if (g == 0)
            continue;
        if (g != valH[col[u]][c])
            count++;
        if (count > bound)
            break;
    }
    return count;
}

// col[v] = c, vtxOfCol[c] = v, lastColored = v. An earlier colour of v keeps
// its vtxOfCol entry.
void indiv::assignCol(int v, int c) {
    col[v] = c;
    vtxOfCol[c] = v;
    lastColored = v;
}

// The first uncoloured vertex with a nonzero value towards lastColored, or
// else the first uncoloured vertex. Some vertex must be uncoloured.
int indiv::chooseNextToColor() {
    int aPossibility = -1;
    for (int v = 0; v < nrVtx; v++) {
        if (col[v] != -1)
            continue;
        if (valG[v][lastColored] != 0)
            return v;
        if (aPossibility == -1)
            aPossibility = v;
    }
    // clang-format off
    assert(aPossibility!=-1);
    // clang-format on
    return aPossibility;
}

// Greedy construction of the first bijection col / vtxOfCol (both all -1 on
// entry). Reads orderedVtxGlobal, coefFreq, force, forb and the values;
// writes col, vtxOfCol, lastColored and minScore. Prints nothing on success;
// ends the process with status 1 when the first vertex has no admissible
// colour, or (guard) when no colour is left for a later vertex.
// Cost: O(n^2) score calls of O(n) in the worst case, far fewer thanks to the
// cut-offs, plus row-multiset tests at the first vertex and in the fallback.
void indiv::loadColoring() {
    const int n = nrVtx;
    // A pair without vertices has nothing to colour: the empty mapping is
    // already the bijection.
    if (n == 0)
        return;
    const int first = orderedVtxGlobal[0];
    int firstCol = -1;
    for (int c = 0; c < n; c++)
        if (forb[first][c] == 0 && identicalValVectors(valG[first], valH[c])) {
            firstCol = c;
            break;
        }
    if (firstCol == -1) {
        std::cout << std::endl;
        std::cout << "A line in the forbidding matrix F if full of 1's" << std::endl;
        std::cout << "The graphs are surely NOT ISOMORPHIC." << std::endl;
        exit(exitFailure);
    }
    assignCol(first, firstCol);

    for (int j = 1; j < n; j++) {
        int v = orderedVtxGlobal[j];
        if (coefFreq[orderedVtxGlobal[j]] > coefFreq[orderedVtxGlobal[0]])
            v = chooseNextToColor();
        minScore = heldScore;
        int best = -1;
        const int last = lastColored;
        const unsigned int g = valG[last][v];
        const unsigned int* lastRowH = valH[col[last]];
        // Preferred colours first (their pair with the last colour has the
        // value G has), then the others; ties go to the later colour, and a
        // score of 0 ends both passes.
        for (int pass = 0; pass < 2; pass++)
            for (int c = 0; c < n && minScore > 0; c++) {
                if ((lastRowH[c] == g) != (pass == 0))
                    continue;
                int s = score(v, c, min(maxBound, minScore));
                if (s <= minScore) {
                    minScore = s;
                    best = c;
                }
            }
        if ((j == 1 || force) && !identicalValVectors(valG[v], valH[best])) {
            for (int c = 0; c < n; c++)
                if (vtxOfCol[c] == -1 && forb[v][c] == 0 && identicalValVectors(valG[v], valH[c])) {
                    minScore = 0;
                    best = c;
                    break;
                }
        }
        if (minScore == heldScore) {
            std::cout << "Trying to assign to vertex " << v << " the color " << col[v]
                      << "becaus any choice produces more conflicts than " << maxBound << std::endl;
            std::cout << "I could not assign all vertices a color, cannot generate initial "
                         "permutation. I preffer to exit!"
                      << std::endl;
            exit(exitFailure);
        }
        assignCol(v, best);
    }
}
