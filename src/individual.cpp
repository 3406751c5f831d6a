// The mapping record and its algorithms: fitness, coefficients, the
// edge-value extension, the greedy first mapping and the local searches.
#include "individual.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "globals.h"
#include "myThreads.h"
#include "progress.h"

int* coefFreq = nullptr;
int* orderedVtxGlobal = nullptr;
int* inConfl = nullptr;
double tempe = 1.0;

// ---------------------------------------------------------------------------
// Record and fitness
// ---------------------------------------------------------------------------

indiv::indiv()
    : phase(created), nrVtx(0), nrCol(0), maxEdg(0), nrEdg(0), valG(nullptr), valH(nullptr),
      forb(nullptr), col(nullptr), vtxOfCol(nullptr), adjG(nullptr), adjH(nullptr),
      fit(2147483647.0), curG(nullptr), curH(nullptr), edgFromG(nullptr), edgToG(nullptr),
      coefG(nullptr), coefH(nullptr), nextG(nullptr), nextH(nullptr), edgFromH(nullptr),
      edgToH(nullptr), lastColored(-1), minScore(0), saMoves(0), maxEdgH(0) {
    for (int** a : {&col, &vtxOfCol, &edgFromG, &edgToG, &edgFromH, &edgToH})
        storage.ownArray(*a);
    for (unsigned int** a : {&coefG, &coefH})
        storage.ownArray(*a);
    for (byteMatrix* m : {&adjG, &adjH})
        storage.ownMatrix(*m);
    for (valueMatrix* m : {&curG, &curH, &nextG, &nextH})
        storage.ownMatrix(*m);
}

indiv::~indiv() {
    coefMap.clear();
}

const char* indiv::phaseName(recordPhase p) {
    switch (p) {
    case created:
        return "created";
    case initialised:
        return "initialised";
    case extended:
        return "extended";
    case coloured:
        return "coloured";
    case searching:
        return "searching";
    }
    return "unknown";
}

void indiv::needPhase(const char* operation, unsigned allowed) const {
#ifndef NDEBUG
    if ((allowed & phaseBit(phase)) == 0) {
        std::string needed;
        for (recordPhase p : {created, initialised, extended, coloured, searching})
            if (allowed & phaseBit(p))
                needed += std::string(needed.empty() ? "" : " or ") + phaseName(p);
        std::cerr << "indiv::" << operation << " needs a record " << needed << ", not "
                  << phaseName(phase) << std::endl;
    }
    assert((allowed & phaseBit(phase)) != 0 && "an operation of indiv out of its phase order");
#else
    (void)operation;
    (void)allowed;
#endif
}

namespace {
// The phases whose edge lists are those of the values: the fitness and the
// searches read them.
const unsigned kListsBuilt =
    indiv::phaseBit(indiv::initialised) | indiv::phaseBit(indiv::searching);

void copyAndListEdges(indiv& r);
} // namespace

// Reads the three matrices (shared, not copied); allocates the mapping, the
// coefficient arrays, the adjacency copies and the edge lists, after freeing
// those of an earlier init.
void indiv::init(int nrVtx_, int nrCol_, int maxEdg_, unsigned int** valG_, unsigned int** valH_,
                 char** forb_) {
    storage.releaseAll();
    phase = initialised;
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
    copyAndListEdges(*this);
    fit = 2147483647.0;
    // The initial lists are walked by the extension with their own lengths.
    nrEdg = maxEdg;
}

namespace {

// A byte matrix of rows x cols cells in the layout of newByteMatrix (freed by
// freeByteMatrix), its cells left unwritten: the caller writes every one, so
// each page is touched first by the worker that fills its rows.
byteMatrix newUnfilledByteMatrix(long rows, long cols) {
    size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    byteMatrix m = new char*[rows > 0 ? rows : 1];
    char* block = new char[cells > 0 ? cells : 1];
    adviseHugePages(block, cells);
    for (long i = 0; i < (rows > 0 ? rows : 1); i++)
        m[i] = block + static_cast<size_t>(i) * static_cast<size_t>(cols);
    return m;
}

// Low bytes of one row of values, the 0/1 adjacency of a loaded pair.
inline void copyLowBytes(const unsigned int* v, char* a, int n) {
    for (int j = 0; j < n; j++)
        a[j] = static_cast<char>(v[j] & 0xFF);
}

// Number of nonzero values left of the diagonal in row i.
inline long long countLowerRow(const unsigned int* row, int i) {
    long long cnt = 0;
    for (int j = 0; j < i; j++)
        cnt += row[j] != 0;
    return cnt;
}

// The lower-triangle pairs of a matrix, in the order of buildLowerList, in
// two passes over row bands: the counts of each band give its stretch of
// the list, which the band then fills.
struct lowerList {
    unsigned int** m;
    std::vector<long long> start; ///< first entry of each band; start[bands] = total
    int* from = nullptr;
    int* to = nullptr;

    lowerList(unsigned int** m_, long bands) : m(m_), start(static_cast<size_t>(bands) + 1, 0) {}

    // After the counts of every band are in start[t + 1]: running sums and
    // the lists, with room for exactly the pairs.
    long long allocate() {
        for (size_t t = 1; t < start.size(); t++)
            start[t] += start[t - 1];
        const long long total = start.back();
        from = new int[total > 0 ? total : 1];
        to = new int[total > 0 ? total : 1];
        adviseHugePages(from, static_cast<size_t>(total) * sizeof(int));
        adviseHugePages(to, static_cast<size_t>(total) * sizeof(int));
        return total;
    }

    // Fills band t's stretch. The columns of a row are gathered without a
    // branch on each value (half of them are nonzero in a dense graph, in no
    // pattern), into cols, a scratch of n ints.
    void fill(long t, int n, int* cols) const {
        long long k = start[static_cast<size_t>(t)];
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
            const unsigned int* row = m[i];
            int cnt = 0;
            for (int j = 0; j < i; j++) {
                cols[cnt] = j;
                cnt += row[j] != 0;
            }
            std::fill(from + k, from + k + cnt, i);
            std::copy(cols, cols + cnt, to + k);
            k += cnt;
        }
    }
};

// Pairs i > j with a nonzero value, listed row by row (larger endpoint
// ascending, then smaller); returns their number.
int buildLowerList(unsigned int** m, int n, int*& from, int*& to) {
    const long bands = bandCount(n);
    lowerList list(m, bands);
    runTasks(bands, [&](long t) {
        long long cnt = 0;
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++)
            cnt += countLowerRow(m[i], i);
        list.start[static_cast<size_t>(t) + 1] = cnt;
    });
    const long long total = list.allocate();
    runTasks(bands, [&](long t) {
        std::vector<int> cols(static_cast<size_t>(n > 0 ? n : 1));
        list.fill(t, n, cols.data());
    });
    from = list.from;
    to = list.to;
    return static_cast<int>(total);
}

} // namespace

void indiv::copyEdgeValues() {
    const int n = nrVtx;
    adjG = newUnfilledByteMatrix(n, n);
    adjH = newUnfilledByteMatrix(n, n);
    runTasks(bandCount(n), [&](long t) {
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
            copyLowBytes(valG[i], adjG[i], n);
            copyLowBytes(valH[i], adjH[i], n);
        }
    });
}

namespace {
// copyEdgeValues and buildEdgeList in one pass over the rows of both value
// matrices, then the filling of both lists in a second: each row is read
// twice instead of three times, on the workers.
void copyAndListEdges(indiv& r) {
    const int n = r.nrVtx;
    unsigned int** valG = r.valG;
    unsigned int** valH = r.valH;
    r.adjG = newUnfilledByteMatrix(n, n);
    r.adjH = newUnfilledByteMatrix(n, n);
    const long bands = bandCount(n);
    lowerList g(valG, bands), h(valH, bands);
    runTasks(bands, [&](long t) {
        long long cntG = 0, cntH = 0;
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
            copyLowBytes(valG[i], r.adjG[i], n);
            copyLowBytes(valH[i], r.adjH[i], n);
            cntG += countLowerRow(valG[i], i);
            cntH += countLowerRow(valH[i], i);
        }
        g.start[static_cast<size_t>(t) + 1] = cntG;
        h.start[static_cast<size_t>(t) + 1] = cntH;
    });
    r.maxEdg = static_cast<int>(g.allocate());
    r.maxEdgH = static_cast<int>(h.allocate());
    runTasks(bands, [&](long t) {
        std::vector<int> cols(static_cast<size_t>(n > 0 ? n : 1));
        g.fill(t, n, cols.data());
        h.fill(t, n, cols.data());
    });
    r.edgFromG = g.from;
    r.edgToG = g.to;
    r.edgFromH = h.from;
    r.edgToH = h.to;
}
} // namespace

// Each list gets room for exactly the nonzero pairs it holds, so that a count
// that drifted (values wrapping to 0 during the extension) can never make a
// reader step past a list: maxEdg becomes G's real count, maxEdgH H's.
void indiv::buildEdgeList() {
    for (int** list : {&edgFromG, &edgToG, &edgFromH, &edgToH}) {
        delete[] * list;
        *list = nullptr;
    }
    maxEdg = buildLowerList(valG, nrVtx, edgFromG, edgToG);
    maxEdgH = buildLowerList(valH, nrVtx, edgFromH, edgToH);
}

// Only G's list is built again: H's lists serve the extension alone, which is
// over by now, so they are freed and not rebuilt (maxEdgH becomes 0).
void indiv::buildEdgeListDeleteFirst() {
    needPhase("buildEdgeListDeleteFirst",
              phaseBit(initialised) | phaseBit(extended) | phaseBit(coloured) | kListsBuilt);
    phase = searching;
    delete[] edgFromG;
    delete[] edgToG;
    delete[] edgFromH;
    delete[] edgToH;
    edgFromG = edgToG = edgFromH = edgToH = nullptr;
    maxEdgH = 0;
    maxEdg = buildLowerList(valG, nrVtx, edgFromG, edgToG);
}

namespace {
// Pairs of G's edge list whose values differ under the mapping, counted in
// stretches on the workers.
int valueConflicts(const indiv& r) {
    const long long m = r.maxEdg;
    const long long chunk = 1 << 16;
    const long tasks = static_cast<long>((m + chunk - 1) / chunk);
    std::vector<long long> part(static_cast<size_t>(tasks), 0);
    runTasks(tasks, [&](long t) {
        long long k1 = std::min(m, (t + 1) * chunk), cnt = 0;
        for (long long k = t * chunk; k < k1; k++) {
            int u = r.edgFromG[k], v = r.edgToG[k];
            cnt += r.valG[u][v] != r.valH[r.col[u]][r.col[v]];
        }
        part[static_cast<size_t>(t)] = cnt;
    });
    long long total = 0;
    for (long long p : part)
        total += p;
    return static_cast<int>(total);
}
} // namespace

double indiv::calcF() {
    needPhase("calcF", kListsBuilt);
    fit = valueConflicts(*this);
    return fit;
}

double indiv::f() {
    return fit;
}

int indiv::testFitness() {
    needPhase("testFitness", kListsBuilt);
    if (fit < 0)
        std::cout << "Warning: fitness=" << fit << std::endl;
    int count = valueConflicts(*this);
    if (fit == count)
        return 1;
    std::cout << "End LS fitness=" << fit << " and fitness2=" << count << std::endl;
    endRun(exitFailure);
}

double indiv::realF() {
    const int n = nrVtx;
    const long bands = bandCount(n);
    std::vector<long long> part(static_cast<size_t>(bands), 0);
    runTasks(bands, [&](long t) {
        long long count = 0;
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
            const char* g = adjG[i];
            const char* h = adjH[col[i]];
            // Without a branch on each cell (the edges of a dense graph follow
            // no pattern); the diagonal is taken back out afterwards.
            int row = 0;
            for (int j = 0; j < n; j++)
                row += (g[j] != 0) & (h[col[j]] == 0);
            row -= (g[i] != 0) & (h[col[i]] == 0);
            count += row;
        }
        part[static_cast<size_t>(t)] = count;
    });
    long long count = 0;
    for (long long p : part)
        count += p;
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
// 2^32, read from the part below the diagonal. Each band of rows sums its
// rows and, apart, what its cells add to the columns left of it; the column
// parts are then added in band order. Sums modulo 2^32 do not depend on the
// order of their terms, so any split gives the same coefficients.
void indiv::computeCoefs() {
    const int n = nrVtx;
    const long bands = bandCount(n);
    // Band t's column parts for columns 0 .. bandStart(t + 1) - 1.
    std::vector<std::vector<unsigned int>> colG(static_cast<size_t>(bands)),
        colH(static_cast<size_t>(bands));
    runTasks(bands, [&](long t) {
        const int i0 = bandStart(t, n), i1 = bandStart(t + 1, n);
        std::vector<unsigned int>& cg = colG[static_cast<size_t>(t)];
        std::vector<unsigned int>& ch = colH[static_cast<size_t>(t)];
        cg.assign(static_cast<size_t>(i1), 0u);
        ch.assign(static_cast<size_t>(i1), 0u);
        for (int i = i0; i < i1; i++) {
            const unsigned int* g = valG[i];
            const unsigned int* h = valH[i];
            unsigned int sg = 0, sh = 0;
            for (int j = 0; j < i; j++) {
                sg += g[j];
                sh += h[j];
                cg[static_cast<size_t>(j)] += g[j];
                ch[static_cast<size_t>(j)] += h[j];
            }
            cg[static_cast<size_t>(i)] += sg;
            ch[static_cast<size_t>(i)] += sh;
        }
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

namespace {

// Bits of the pairs of an edge list, both directions: the adjacency that every
// walk-count step multiplies by, without its diagonal. A list of the kind
// buildLowerList makes (larger endpoint first, ascending) is set on the
// workers: each band of rows sets the bits of its own pairs, then takes the
// mirrored bits of the rows below it from their words of its columns, so
// every word has one writer. Any other list is set pair by pair.
void bitsFromList(bitRows& bits, int n, const int* from, const int* to, int m) {
    bits.reset(n);
    bool lower = true;
    for (int t = 0; t < m && lower; t++)
        lower = to[t] < from[t] && (t == 0 || from[t - 1] <= from[t]);
    if (!lower) {
        for (int t = 0; t < m; t++) {
            int a = from[t], b = to[t];
            bits.row(a)[b >> 6] |= uint64_t(1) << (b & 63);
            bits.row(b)[a >> 6] |= uint64_t(1) << (a & 63);
        }
        return;
    }
    static_assert(kBandRows == 64, "a band of rows is one word of columns");
    const long bands = bandCount(n);
    std::vector<int> first(static_cast<size_t>(bands) + 1);
    for (long t = 0; t <= bands; t++)
        first[static_cast<size_t>(t)] =
            static_cast<int>(std::lower_bound(from, from + m, bandStart(t, n)) - from);
    runTasks(bands, [&](long t) {
        for (int k = first[static_cast<size_t>(t)]; k < first[static_cast<size_t>(t) + 1]; k++)
            bits.row(from[k])[to[k] >> 6] |= uint64_t(1) << (to[k] & 63);
    });
    runTasks(bands, [&](long t) {
        const size_t w = static_cast<size_t>(t);
        for (int a = bandStart(t, n); a < n; a++) {
            // Row a's pairs towards this band's rows; row a itself is set
            // only by the mirrors of rows after it, later in this loop.
            for (uint64_t word = bits.row(a)[w]; word != 0; word &= word - 1) {
                int b = static_cast<int>(w * 64) + __builtin_ctzll(word);
                bits.row(b)[a >> 6] |= uint64_t(1) << (a & 63);
            }
        }
    });
}

} // namespace

// Reads and rewrites valG, valH and maxEdg; fills coefG, coefH, coefFreq and
// orderedVtxGlobal through the heterogeneity test, which runs before the first
// step and after every step, so they describe the final values on return.
// Each step multiplies the walk counts of both graphs by the input adjacency
// (the initial edge lists: nrEdg pairs for G, maxEdgH for H, which are not yet
// rebuilt) and adds them, scaled by one more than G's largest value, to the
// values; the same multiplier serves both graphs so that corresponding pairs of
// isomorphic graphs keep equal values, wrap-around included. Prints exactly one
// ", steps=..." piece (or nothing when the step limit n is reached), flushed.
//
// The first step multiplies two 0/1 matrices: its walk counts are numbers of
// common neighbours, counted 64 columns at a time on bit rows and folded into
// the values at once, so a pair whose extension ends after one step needs no
// walk-count matrix at all. Later steps keep the walk counts of both graphs
// and share one scratch matrix. Cost: the first step n^3/64 bit operations per
// graph; every later one 2 x nrEdg row
// additions per graph; plus O(n^2) per step.
void indiv::expandEdgeValues() {
    needPhase("expandEdgeValues", phaseBit(initialised));
    phase = extended;
    const int n = nrVtx;
    if (buildCoefTestHeterogenity()) {
        std::cout << ", steps=0(hetero)" << std::flush;
        return;
    }
    // The walks start from the adjacency without its loops, which the
    // multiplying edge lists do not hold either: a loop on the diagonal here
    // would make the walk counts asymmetric, and the lower triangle the
    // coefficients read would then depend on the labelling. Loops are
    // compared apart: by the equal-size test, the forbidden matrix (a vertex
    // keeps only the colours whose loop matches its own) and the final
    // verification.
    bitRows offG, offH;
    bitsFromList(offG, n, edgFromG, edgToG, nrEdg);
    bitsFromList(offH, n, edgFromH, edgToH, maxEdgH);
    // The bits now stand for the initial edge lists, which nothing reads
    // before they are built again over the values: freeing them keeps the
    // walk-count matrices of a longer extension within the same memory.
    delete[] edgFromG;
    delete[] edgToG;
    delete[] edgFromH;
    delete[] edgToH;
    edgFromG = edgToG = edgFromH = edgToH = nullptr;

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

        // One more than G's largest value before this step, modulo 2^32 (0 when
        // the largest value is 2^32 - 1).
        const unsigned int mult = maxMatValue(valG) + 1u;
        long long newPairs;
        if (s == 0) {
            newPairs = addWalksFromBits(offG, offG, true, mult, valG, nullptr, true);
            addWalksFromBits(offH, offH, true, mult, valH, nullptr, false);
        } else {
            if (curG == nullptr) {
                // The first step's walk counts went straight into the values;
                // the second step needs them, so they are counted once more.
                curG = newValueMatrix(n);
                curH = newValueMatrix(n);
                nextG = newValueMatrix(n);
                addWalksFromBits(offG, offG, true, 0u, nullptr, curG, false);
                addWalksFromBits(offH, offH, true, 0u, nullptr, curH, false);
            }
            // nextG is the one scratch matrix: after each swap it holds the
            // previous walk counts, which are not needed any more.
            multiplyByAdjacency(offG, curG, nextG);
            newPairs = addScaled(valG, nextG, mult, n, true);
            std::swap(curG, nextG);
            multiplyByAdjacency(offH, curH, nextG);
            addScaled(valH, nextG, mult, n, false);
            std::swap(curH, nextG);
        }
        maxEdg += static_cast<int>(newPairs);

        if (buildCoefTestHeterogenity()) {
            std::cout << ", steps=" << s + 1 << "(hetero)" << std::flush;
            break;
        }
        s++;
    }
    cleanCurrentNext();
}

// The largest of the n x n entries (diagonal included), unsigned; 0 for an
// all-zero matrix. Each band finds its own largest. Cost: n^2.
unsigned int indiv::maxMatValue(unsigned int** m) {
    const int n = nrVtx;
    const long bands = bandCount(n);
    std::vector<unsigned int> part(static_cast<size_t>(bands), 0u);
    runTasks(bands, [&](long t) {
        unsigned int best = 0;
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
            const unsigned int* row = m[i];
            for (int j = 0; j < n; j++)
                best = std::max(best, row[j]);
        }
        part[static_cast<size_t>(t)] = best;
    });
    unsigned int best = 0;
    for (unsigned int p : part)
        best = std::max(best, p);
    return best;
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
    needPhase("buildForbidden", phaseBit(extended));
    const int n = nrVtx;
    std::vector<char> loopH(static_cast<size_t>(nrCol > 0 ? nrCol : 1));
    for (int c = 0; c < nrCol; c++)
        loopH[static_cast<size_t>(c)] = adjH[c][c];
    // Each row written once, on the workers, without a branch per cell.
    runTasks(bandCount(n), [&](long t) {
        for (int v = bandStart(t, n); v < bandStart(t + 1, n); v++) {
            const unsigned int cg = coefG[v];
            const char loopG = adjG[v][v];
            char* row = forb[v];
            for (int c = 0; c < nrCol; c++)
                row[c] =
                    static_cast<char>((coefH[c] != cg) | (loopH[static_cast<size_t>(c)] != loopG));
        }
    });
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

namespace {

// An order-independent fingerprint of a row's multiset of values: equal
// multisets give equal fingerprints, so a difference proves the rows differ
// and only equal fingerprints need the full comparison.
uint64_t rowFingerprint(const unsigned int* row, int n) {
    uint64_t sum = 0;
    for (int j = 0; j < n; j++) {
        uint64_t x = row[j] + 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        sum += x ^ (x >> 31);
    }
    return sum;
}

std::vector<uint64_t> rowFingerprints(unsigned int** m, int n) {
    std::vector<uint64_t> f(static_cast<size_t>(n));
    const int rowsPerTask = 32;
    runTasks((n + rowsPerTask - 1) / rowsPerTask, [&](long t) {
        int i1 = std::min(n, static_cast<int>(t + 1) * rowsPerTask);
        for (int i = static_cast<int>(t) * rowsPerTask; i < i1; i++)
            f[static_cast<size_t>(i)] = rowFingerprint(m[i], n);
    });
    return f;
}

bool isSymmetric(unsigned int** m, int n) {
    // Band t compares its rows' cells left of the diagonal with the columns
    // above it, tile by tile.
    const int tile = 64;
    const long bands = bandCount(n);
    std::vector<char> mirrored(static_cast<size_t>(bands), 1);
    runTasks(bands, [&](long t) {
        const int i0 = bandStart(t, n), i1 = bandStart(t + 1, n);
        bool same = true;
        for (int j0 = 0; j0 < i1 && same; j0 += tile)
            for (int i = i0; i < i1; i++) {
                const unsigned int* row = m[i];
                const int j1 = std::min(i, j0 + tile);
                unsigned int differ = 0;
                for (int j = j0; j < j1; j++)
                    differ |= row[j] ^ m[j][i];
                same = same && differ == 0;
            }
        mirrored[static_cast<size_t>(t)] = same;
    });
    return std::all_of(mirrored.begin(), mirrored.end(), [](char b) { return b != 0; });
}

} // namespace

// Greedy construction of the first bijection col / vtxOfCol (both all -1 on
// entry). Reads orderedVtxGlobal, coefFreq, force, forb and the values;
// writes col, vtxOfCol, lastColored and minScore. Prints nothing on success;
// ends the run with status 1 when the first vertex has no admissible
// colour, or (guard) when no colour is left for a later vertex.
//
// The results are those of score, chooseNextToColor and identicalValVectors
// (which the tests pin), computed faster: rows are compared as multisets only
// when their fingerprints agree, and, for symmetric value matrices, a colour's
// score walks the coloured vertices that have a nonzero value towards the
// vertex in ascending order of their colours, reading rows instead of columns.
// A score is the smaller of the full count and bound + 1, whatever order the
// vertices are visited in.
// Cost: O(n^2) for the fingerprints plus, per position, O(n) and one short
// walk per colour tried.
void indiv::loadColoring() {
    needPhase("loadColoring", phaseBit(initialised) | phaseBit(extended));
    phase = coloured;
    const int n = nrVtx;
    // A pair without vertices has nothing to colour: the empty mapping is
    // already the bijection.
    if (n == 0)
        return;
    const std::vector<uint64_t> printG = rowFingerprints(valG, n);
    const std::vector<uint64_t> printH = rowFingerprints(valH, n);
    auto sameRows = [&](int v, int c) {
        return printG[static_cast<size_t>(v)] == printH[static_cast<size_t>(c)] &&
               identicalValVectors(valG[v], valH[c]);
    };
    const bool symmetric = isSymmetric(valG, n) && isSymmetric(valH, n);

    const int first = orderedVtxGlobal[0];
    int firstCol = -1;
    for (int c = 0; c < n; c++)
        if (forb[first][c] == 0 && sameRows(first, c)) {
            firstCol = c;
            break;
        }
    if (firstCol == -1) {
        std::cout << std::endl;
        std::cout << "A line in the forbidding matrix F if full of 1's" << std::endl;
        std::cout << "The graphs are surely NOT ISOMORPHIC." << std::endl;
        endRun(exitFailure);
    }
    assignCol(first, firstCol);

    // The colours held so far, ascending: walking them in this order reads
    // each row of H from left to right.
    std::vector<int> heldColours;
    heldColours.reserve(static_cast<size_t>(n));
    heldColours.push_back(firstCol);
    // Per position: the coloured u with a nonzero value towards v, that value
    // and u's colour.
    std::vector<unsigned int> towardsV;
    std::vector<int> colourOfU;
    towardsV.reserve(static_cast<size_t>(n));
    colourOfU.reserve(static_cast<size_t>(n));

    for (int j = 1; j < n; j++) {
        int v = orderedVtxGlobal[j];
        if (coefFreq[orderedVtxGlobal[j]] > coefFreq[orderedVtxGlobal[0]]) {
            if (symmetric) {
                // chooseNextToColor, reading the last coloured vertex's row.
                const unsigned int* lastRow = valG[lastColored];
                int pick = -1, aPossibility = -1;
                for (int u = 0; u < n && pick == -1; u++)
                    if (col[u] == -1) {
                        if (lastRow[u] != 0)
                            pick = u;
                        else if (aPossibility == -1)
                            aPossibility = u;
                    }
                if (pick == -1) {
                    // clang-format off
                    assert(aPossibility!=-1);
                    // clang-format on
                    pick = aPossibility;
                }
                v = pick;
            } else {
                v = chooseNextToColor();
            }
        }
        towardsV.clear();
        colourOfU.clear();
        if (symmetric) {
            const unsigned int* rowV = valG[v];
            for (int cu : heldColours) {
                unsigned int value = rowV[vtxOfCol[cu]];
                if (value != 0) {
                    towardsV.push_back(value);
                    colourOfU.push_back(cu);
                }
            }
        }
        const size_t walk = towardsV.size();
        auto scoreOf = [&](int c, int bound) {
            if (!symmetric)
                return score(v, c, bound);
            if (vtxOfCol[c] != -1)
                return heldScore;
            if (forb[v][c] != 0)
                return forbiddenScore;
            // The count is tested against the bound once per block of
            // vertices; the result, the smaller of the count and bound + 1,
            // is the same.
            const unsigned int* rowC = valH[c];
            const unsigned int* gv = towardsV.data();
            const int* cu = colourOfU.data();
            int count = 0;
            size_t i = 0;
            for (; i + 16 <= walk && count <= bound; i += 16)
                for (size_t k = i; k < i + 16; k++)
                    count += gv[k] != rowC[cu[k]];
            for (; i < walk && count <= bound; i++)
                count += gv[i] != rowC[cu[i]];
            return count > bound ? bound + 1 : count;
        };

        minScore = heldScore;
        int best = -1;
        const int last = lastColored;
        const unsigned int g = valG[last][v];
        const unsigned int* lastRowH = valH[col[last]];
        // When some preferred colour scores 0, the passes below end at the
        // first one, whatever they scored before it. Such a colour agrees
        // with every coloured vertex that has a nonzero value towards v, so
        // the first few of those, read along their rows of H, leave few
        // candidates to walk in full; only when none scores 0 do the passes
        // run.
        if (symmetric) {
            const size_t probes = std::min<size_t>(walk, 3);
            for (int c = 0; c < n; c++) {
                if (lastRowH[c] != g || vtxOfCol[c] != -1 || forb[v][c] != 0)
                    continue;
                bool agrees = true;
                for (size_t k = 0; k < probes && agrees; k++)
                    agrees = valH[colourOfU[k]][c] == towardsV[k];
                if (agrees && scoreOf(c, 0) == 0) {
                    minScore = 0;
                    best = c;
                    break;
                }
            }
        }
        // Preferred colours first (their pair with the last colour has the
        // value G has), then the others; ties go to the later colour, and a
        // score of 0 ends both passes.
        for (int pass = 0; pass < 2 && minScore > 0; pass++)
            for (int c = 0; c < n && minScore > 0; c++) {
                if ((lastRowH[c] == g) != (pass == 0))
                    continue;
                int s = scoreOf(c, min(maxBound, minScore));
                if (s <= minScore) {
                    minScore = s;
                    best = c;
                }
            }
        if ((j == 1 || force) && !sameRows(v, best)) {
            for (int c = 0; c < n; c++)
                if (vtxOfCol[c] == -1 && forb[v][c] == 0 && sameRows(v, c)) {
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
            endRun(exitFailure);
        }
        assignCol(v, best);
        heldColours.insert(std::lower_bound(heldColours.begin(), heldColours.end(), best), best);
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
    needPhase("onePassLs", kListsBuilt);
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
    progressFitness(fit);
    testFitness();
}

void indiv::ls() {
    needPhase("ls", kListsBuilt);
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

// One annealing run from the current tempe down to 0.2; the number of attempts
// depends on the start temperature only, never on the clock, unless the
// run's budget ends first: it is looked at every 2^18 attempts.
void indiv::sa() {
    saMoves = 0;
    while (tempe > 0.2) {
        // Two separate statements: the first draw is v, the second u.
        int a = randomInt(nrVtx);
        int b = randomInt(nrVtx);
        tryMoveSA(b, a);
        if ((saMoves & 0x3FFFF) == 0) {
            progressFitness(fit);
            if (budgetReached())
                return;
        }
    }
}

void indiv::perturbate() {
    sa();
}

// The piece of the progress line of a search the budget ended.
namespace {
void printBudgetReached() {
    std::cout << "[Time budget of " << timeBudget() << " s reached]" << std::flush;
}
} // namespace

// Start temperatures 100000, then 10000, 1000, 100, and back to 100000 after a
// "[Restart]". The run's budget (-T, 9999 s by default) is looked at between
// iterations and inside the annealing; when it ends the search, a piece of
// the progress line says so.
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
            if (budgetReached()) {
                printBudgetReached();
                break;
            }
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
