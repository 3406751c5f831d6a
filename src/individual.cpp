// The mapping record's life cycle: construction, the phases, init with the
// 0/1 adjacency copies, and the edge lists of the value matrices.
#include "individual.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <string>
#include <vector>

#include "myThreads.h"

indiv::indiv()
    : phase(created), nrVtx(0), nrCol(0), maxEdg(0), nrEdg(0), valG(nullptr), valH(nullptr),
      narrowG(nullptr), narrowH(nullptr), forb(nullptr), col(nullptr), vtxOfCol(nullptr),
      fit(2147483647.0), curG(nullptr), curH(nullptr), edgFromG(nullptr), edgToG(nullptr),
      coefG(nullptr), coefH(nullptr), nextG(nullptr), nextH(nullptr), edgFromH(nullptr),
      edgToH(nullptr), lastColored(-1), minScore(0), saMoves(0), maxEdgH(0) {
    for (int** a : {&col, &vtxOfCol, &edgFromG, &edgToG, &edgFromH, &edgToH})
        storage.ownArray(*a);
    for (unsigned int** a : {&coefG, &coefH})
        storage.ownArray(*a);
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
void copyAndCountEdges(indiv& r);
} // namespace

// Everything of an earlier init is freed first, so that a record can be set up
// again (the tests do) without leaking.
void indiv::init(int nrVtx_, int nrCol_, int maxEdg_, unsigned int** valG_, unsigned int** valH_,
                 bitMatrix* forb_) {
    storage.releaseAll();
    phase = initialised;
    nrVtx = nrVtx_;
    nrCol = nrCol_;
    maxEdg = maxEdg_;
    nrEdg = maxEdg_;
    valG = valG_;
    valH = valH_;
    // Both graphs' values are held alike; a pair held otherwise is widened.
    narrowG = narrowOf(valG);
    narrowH = narrowOf(valH);
    if ((narrowG == nullptr) != (narrowH == nullptr)) {
        widenValueMatrix(valG, nrVtx);
        widenValueMatrix(valH, nrVtx);
        narrowG = narrowH = nullptr;
    }
    printsG.clear();
    printsH.clear();
    agreedCol.clear();
    forb = forb_;
    col = new int[nrVtx > 0 ? nrVtx : 1];
    vtxOfCol = new int[nrCol > 0 ? nrCol : 1];
    for (int i = 0; i < nrVtx; i++)
        col[i] = -1;
    for (int i = 0; i < nrCol; i++)
        vtxOfCol[i] = -1;
    coefG = new unsigned int[nrVtx > 0 ? nrVtx : 1];
    coefH = new unsigned int[nrVtx > 0 ? nrVtx : 1];
    copyAndCountEdges(*this);
    fit = 2147483647.0;
    // The initial lists are walked by the extension with their own lengths.
    nrEdg = maxEdg;
}

namespace {

// The bits set below column i of a row of bits: its nonzero values left of
// the diagonal.
inline long long countLowerBits(const uint64_t* row, int i) {
    long long cnt = 0;
    int w = 0;
    for (; 64 * w + 64 <= i; w++)
        cnt += __builtin_popcountll(row[w]);
    if (64 * w < i)
        cnt += __builtin_popcountll(row[w] & ((uint64_t(1) << (i & 63)) - 1));
    return cnt;
}

// Number of nonzero values left of the diagonal in row i.
template <class cell> inline long long countLowerRow(const cell* row, int i) {
    long long cnt = 0;
    for (int j = 0; j < i; j++)
        cnt += row[j] != 0;
    return cnt;
}

// The lower-triangle pairs of a matrix, in the order of buildLowerList, in
// two passes over row bands: the counts of each band give its stretch of
// the list, which the band then fills.
template <class rows> struct lowerList {
    rows m;
    std::vector<long long> start; ///< first entry of each band; start[bands] = total
    int* from = nullptr;
    int* to = nullptr;

    lowerList(rows m_, long bands) : m(m_), start(static_cast<size_t>(bands) + 1, 0) {}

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
            const auto* row = m[i];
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
template <class rows> int buildLowerList(rows m, int n, int*& from, int*& to) {
    const long bands = bandCount(n);
    lowerList<rows> list(m, bands);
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
    adjG.reset(n);
    adjH.reset(n);
    overValues([&](auto g, auto h) {
        runTasks(bandCount(n), [&](long t) {
            for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
                nonzeroBits(g[i], n, adjG.row(i));
                nonzeroBits(h[i], n, adjH.row(i));
            }
        });
        return 0;
    });
}

namespace {
// copyEdgeValues and the counts of the nonzero pairs in one pass over the
// rows of both value matrices, on the workers.
void copyAndCountEdges(indiv& r) {
    const int n = r.nrVtx;
    r.adjG.reset(n);
    r.adjH.reset(n);
    const long bands = bandCount(n);
    std::vector<long long> partG(static_cast<size_t>(bands), 0), partH(partG);
    r.overValues([&](auto valG, auto valH) {
        runTasks(bands, [&](long t) {
            long long cntG = 0, cntH = 0;
            for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
                nonzeroBits(valG[i], n, r.adjG.row(i));
                nonzeroBits(valH[i], n, r.adjH.row(i));
                cntG += countLowerBits(r.adjG.row(i), i);
                cntH += countLowerBits(r.adjH.row(i), i);
            }
            partG[static_cast<size_t>(t)] = cntG;
            partH[static_cast<size_t>(t)] = cntH;
        });
        return 0;
    });
    long long countG = 0, countH = 0;
    for (size_t t = 0; t < partG.size(); t++) {
        countG += partG[t];
        countH += partH[t];
    }
    r.maxEdg = static_cast<int>(countG);
    r.maxEdgH = static_cast<int>(countH);
}
} // namespace

// Each list gets room for exactly the nonzero pairs it holds, so that a count
// that drifted (values wrapping to 0 during the extension) can never make a
// reader step past a list.
void indiv::buildEdgeList() {
    for (int** list : {&edgFromG, &edgToG, &edgFromH, &edgToH}) {
        delete[] * list;
        *list = nullptr;
    }
    overValues([&](auto g, auto h) {
        maxEdg = buildLowerList(g, nrVtx, edgFromG, edgToG);
        maxEdgH = buildLowerList(h, nrVtx, edgFromH, edgToH);
        return 0;
    });
}

// Only G's list is built again: H's lists serve the extension alone, which is
// over by now.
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
    const int n = nrVtx;
    const long bands = bandCount(n);
    std::vector<long long> part(static_cast<size_t>(bands), 0);
    overValues([&](auto g, auto) {
        runTasks(bands, [&](long t) {
            long long cnt = 0;
            for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++)
                cnt += countLowerRow(g[i], i);
            part[static_cast<size_t>(t)] = cnt;
        });
        return 0;
    });
    long long count = 0;
    for (long long c : part)
        count += c;
    maxEdg = static_cast<int>(count);
}

// A pair solved by the construction needs no list at all: G's list of the
// extended values alone may take 4 n^2 bytes of fresh memory.
void indiv::needEdgeLists() {
    if (edgFromG != nullptr || (phase != initialised && phase != searching))
        return;
    overValues([&](auto g, auto h) {
        maxEdg = buildLowerList(g, nrVtx, edgFromG, edgToG);
        if (phase == initialised)
            maxEdgH = buildLowerList(h, nrVtx, edgFromH, edgToH);
        return 0;
    });
}
