// The mapping record and its algorithms: fitness, coefficients, the
// edge-value extension, the greedy first mapping and the local searches.
#include "individual.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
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

indiv::~indiv() {
    coefMap.clear();
}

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

double indiv::f() {
    return fit;
}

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

// Construction of the first mapping: the edge-value extension (walk counts
// folded into the value matrices), the forbidden matrix and the greedy
// colouring.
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
    // The walks start from the adjacency without its loops, which the
    // multiplying edge lists do not hold either: a loop on the diagonal here
    // would make the walk counts asymmetric, and the lower triangle the
    // coefficients read would then depend on the labelling. Loops are
    // compared apart: by the equal-size test, the forbidden matrix (a vertex
    // keeps only the colours whose loop matches its own) and the final
    // verification.
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            curG[i][j] = i == j ? 0 : valG[i][j];
            curH[i][j] = i == j ? 0 : valH[i][j];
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

// forb[v][c] = 1 when coefG[v] != coefH[c], or when one of v and c has a loop
// and the other has none (an isomorphism maps loops onto loops; for loop-free
// graphs this adds nothing); else 0. Reads the coefficients of the final
// values (left by expandEdgeValues) and the adjacency copies' diagonals.
// Cost: nrVtx x nrCol.
void indiv::buildForbidden() {
    for (int v = 0; v < nrVtx; v++)
        for (int c = 0; c < nrCol; c++)
            forb[v][c] = 0;
    for (int v = 0; v < nrVtx; v++)
        for (int c = 0; c < nrCol; c++)
            if (coefG[v] != coefH[c] || adjG[v][v] != adjH[c][c])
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

// Swap moves, the two-stage local search and the iterated local search with
// simulated annealing. Every move exchanges the colours of two vertices of G,
// so col and vtxOfCol stay inverse permutations throughout.
namespace {

// Four lanes of 32 bits (compiler vector extension; plain scalar code where
// the target has no such registers). A lane comparison gives -1 for true.
typedef unsigned int v4u __attribute__((vector_size(16)));
typedef int v4i __attribute__((vector_size(16)));

// Cost reported for an exchange that would put a vertex on a barred colour.
const int forbiddenMoveCost = 10000;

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

// ---------------------------------------------------------------------------
// Swap moves and local search
// ---------------------------------------------------------------------------

// Change of the value fitness if u and v exchanged colours, from the two rows
// concerned only. Pairs whose value in G is 0 never count, and the pair (u, v)
// keeps its agreement because both matrices are symmetric.
int indiv::valueMove(int u, int v) {
    const int cu = col[u];
    const int cv = col[v];
    if (forb[u][cv] != 0 || forb[v][cu] != 0)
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

// Descent move: made whenever it does not worsen the fitness, so neutral
// exchanges are made (and counted) too. A barred colour costs 10000 and is
// therefore never taken here.
int indiv::tryMoveTs(int u, int v) {
    int d = valueMove(u, v);
    if (d > 0)
        return 0;
    swapColours(col, vtxOfCol, u, v);
    fit += d;
    return 1;
}

void indiv::onePassLs() {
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
    for (long long e = 0; e < maxEdg; e++) {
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
    if ((moves == 0 && fit > 0) || n <= 1199) {
        std::cout << "LS2:(fit=" << fit << ")" << std::flush;
        int* order = new int[n > 0 ? n : 1];
        inConfl = new int[n > 0 ? n : 1];
        for (int v = 0; v < n; v++) {
            inConfl[v] = conflictValue(v);
            order[v] = v;
        }
        // Stable: equal conflict counts keep ascending vertex order everywhere.
        std::stable_sort(order, order + n, [](int a, int b) { return qsortCompare2(&a, &b) < 0; });
        for (int m = 0; m < n && fit > 0; m++) {
            const int nv = order[m];
            for (int i = 0; i < nv; i++)
                moves += tryMoveTs(nv, i);
        }
        delete[] order;
        delete[] inConfl;
        inConfl = nullptr;
    }

    std::cout << "Done moves=" << moves << "|" << std::flush;
    testFitness();
}

void indiv::ls() {
    for (;;) {
        double before = fit;
        onePassLs();
        if (fit <= 0 || fit == before)
            return;
    }
}

// ---------------------------------------------------------------------------
// Iterated local search with annealing
// ---------------------------------------------------------------------------

// One annealing attempt. The acceptance draw is made on every attempt, and the
// cooling that falls on this attempt already applies to its own test. An
// accepted barred exchange adds its 10000 to fit, which the next local-search
// pass corrects by recounting.
int indiv::tryMoveSA(int u, int v, int) {
    const int d = valueMove(u, v);
    const int r = rand();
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

// One annealing run from the current tempe down to 0.2; the number of attempts
// depends on the start temperature only, never on the clock.
void indiv::sa() {
    saMoves = 0;
    while (tempe > 0.2) {
        // Two separate statements: the first draw is v, the second u.
        int a = randomInt(nrVtx);
        int b = randomInt(nrVtx);
        tryMoveSA(b, a);
    }
}

void indiv::perturbate() {
    sa();
}

// Start temperatures 100000, then 10000, 1000, 100, and back to 100000 after a
// "[Restart]". The time limit is only looked at between iterations.
void indiv::ls2() {
    const time_t start = time(nullptr);
    int startTemp = 100000;
    std::cout << ",Start ILS-SA," << std::flush;
    tempe = startTemp;
    sa();
    if (fit > 0) {
        for (;;) {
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
            if (time(nullptr) - start > 9999)
                break;
        }
    }
    testFitness();
    std::cout << ",Done ILS-SA," << std::flush;
}
