// The edge-value extension: walk counts of growing length folded into the
// value matrices of both graphs, until the coefficients tell the vertices
// apart or the values are dense enough.
#include "individual.h"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <utility>
#include <vector>

#include "globals.h"
#include "myThreads.h"
#include "progress.h"

namespace {

/// Number of unordered vertex pairs, n(n-1)/2, exact for any int n.
long long pairCount(int n) {
    return static_cast<long long>(n) * (n - 1) / 2;
}

// The upper triangle of bits mirrored from the lower one, whose pairs i > j
// are set (and no others), a 64 x 64 tile at a time. Band t takes word t of
// the rows of every band R at or below it, transposed, into word R of its
// own rows: it writes only words t and above of its own rows, and the words
// it reads below it are words that their band never writes, so every word
// has one writer. Cost: n^2/64 words read and written.
void mirrorLowerBits(bitMatrix& bits, int n) {
    static_assert(kBandRows == 64, "a band of rows is one word of columns");
    const long bands = bandCount(n);
    runTasks(bands, [&](long t) {
        const size_t w = static_cast<size_t>(t);
        const int rows = bandStart(t + 1, n) - bandStart(t, n);
        uint64_t tile[64];
        for (long R = t; R < bands; R++) {
            const int r0 = bandStart(R, n), r1 = bandStart(R + 1, n);
            for (int k = 0; k < 64; k++)
                tile[k] = r0 + k < r1 ? bits.row(r0 + k)[w] : 0;
            transposeBits64(tile);
            for (int k = 0; k < rows; k++)
                bits.row(bandStart(t, n) + k)[R] |= tile[k];
        }
    });
}

// Bits of the pairs of an edge list, both directions: the adjacency that every
// walk-count step multiplies by, without its diagonal. A list of the kind
// buildLowerList makes (larger endpoint first, ascending) is set on the
// workers: each band of rows sets the bits of its own pairs, then takes the
// mirrored bits of the rows below it from their words of its columns, so
// every word has one writer. Any other list is set pair by pair.
void bitsFromList(bitMatrix& bits, int n, const int* from, const int* to, int m) {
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
    mirrorLowerBits(bits, n);
}

// The bits of the pairs i > j with a nonzero value in m, both directions:
// what bitsFromList sets from the list of those pairs. Each band of rows sets
// its own pairs, then the mirrors as bitsFromList does.
template <class cell> void bitsFromValues(bitMatrix& bits, int n, const cell* const* m) {
    bits.reset(n);
    const long bands = bandCount(n);
    runTasks(bands, [&](long t) {
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++)
            nonzeroBits(m[i], i, bits.row(i));
    });
    mirrorLowerBits(bits, n);
}

// The adjacency both graphs' walks are multiplied by, from the initial edge
// lists (nrEdg pairs for G, maxEdgH for H), which are then freed; or, when
// they were never made, from the values they would list, whose lower bits
// are already set in offG and offH when lowerSet (by the coefficients' pass).
void adjacencyFromLists(indiv& r, bitMatrix& offG, bitMatrix& offH, bool lowerSet) {
    if (r.edgFromG == nullptr && lowerSet) {
        mirrorLowerBits(offG, r.nrVtx);
        mirrorLowerBits(offH, r.nrVtx);
        return;
    }
    if (r.edgFromG == nullptr) {
        r.overValues([&](auto g, auto h) {
            bitsFromValues(offG, r.nrVtx, g);
            bitsFromValues(offH, r.nrVtx, h);
            return 0;
        });
        return;
    }
    // The walks start from the adjacency without its loops, which the
    // multiplying edge lists do not hold either: a loop on the diagonal here
    // would make the walk counts asymmetric, and the lower triangle the
    // coefficients read would then depend on the labelling. Loops are
    // compared apart: by the equal-size test, the forbidden matrix (a vertex
    // keeps only the colours whose loop matches its own) and the final
    // verification.
    bitsFromList(offG, r.nrVtx, r.edgFromG, r.edgToG, r.nrEdg);
    bitsFromList(offH, r.nrVtx, r.edgFromH, r.edgToH, r.maxEdgH);
    // The bits now stand for the initial edge lists, which nothing reads
    // before they are built again over the values: freeing them keeps the
    // walk-count matrices of a longer extension within the same memory.
    delete[] r.edgFromG;
    delete[] r.edgToG;
    delete[] r.edgFromH;
    delete[] r.edgToH;
    r.edgFromG = r.edgToG = r.edgFromH = r.edgToH = nullptr;
}

// Step s (from 0) of the extension: the walks one edge longer, scaled by mult,
// added to both graphs' values. Returns the pairs of G that became nonzero.
//
// The first step multiplies two 0/1 matrices: its walk counts are numbers of
// common neighbours, counted 64 columns at a time on bit rows and folded into
// the values at once, so a pair whose extension ends after one step needs no
// walk-count matrix at all. Later steps keep the walk counts of both graphs
// and share one scratch matrix.
// largestH, when not null, is H's largest value before the step, as
// maxMatValue gives it.
long long foldWalks(indiv& r, int s, const bitMatrix& offG, const bitMatrix& offH,
                    unsigned int mult, const unsigned int* largestH) {
    const int n = r.nrVtx;
    // 16-bit values stay so for the first step when every sum fits: the
    // largest value of either graph before it (G's is mult - 1) and mult
    // times a count of common neighbours, at most n - 1. A 0/1 pair gives at
    // most 2n - 1, below 2^16 up to kNarrowOrder vertices. Any other step
    // widens them first.
    if (r.narrowG != nullptr) {
        const unsigned long long before =
            s == 0 && mult != 0
                ? std::max(mult - 1, largestH != nullptr ? *largestH : r.maxMatValue(r.valH))
                : 0xFFFFu;
        const unsigned long long largest =
            before + static_cast<unsigned long long>(mult) * static_cast<unsigned long long>(n - 1);
        if (s == 0 && mult != 0 && largest <= 0xFFFFu) {
            long long newPairs = addWalksFromBits(offG, offG, true, mult, r.narrowG, true);
            addWalksFromBits(offH, offH, true, mult, r.narrowH, false);
            return newPairs;
        }
        widenValueMatrix(r.valG, n);
        widenValueMatrix(r.valH, n);
        r.narrowG = r.narrowH = nullptr;
    }
    if (s == 0) {
        long long newPairs = addWalksFromBits(offG, offG, true, mult, r.valG, nullptr, true);
        addWalksFromBits(offH, offH, true, mult, r.valH, nullptr, false);
        return newPairs;
    }
    if (r.curG == nullptr) {
        // The first step's walk counts went straight into the values; the
        // second step needs them, so they are counted once more.
        r.curG = newValueMatrix(n);
        r.curH = newValueMatrix(n);
        r.nextG = newValueMatrix(n);
        addWalksFromBits(offG, offG, true, 0u, nullptr, r.curG, false);
        addWalksFromBits(offH, offH, true, 0u, nullptr, r.curH, false);
    }
    // nextG is the one scratch matrix: after each swap it holds the previous
    // walk counts, which are not needed any more.
    multiplyByAdjacency(offG, r.curG, r.nextG);
    long long newPairs = addScaled(r.valG, r.nextG, mult, n, true);
    std::swap(r.curG, r.nextG);
    multiplyByAdjacency(offH, r.curH, r.nextG);
    addScaled(r.valH, r.nextG, mult, n, false);
    std::swap(r.curH, r.nextG);
    return newPairs;
}

// Whether the loop of expandEdgeValues may make step s, from the counts it
// looks at before a step, were the heterogeneity test to fail: the test's
// pass then wants the largest values the step needs. A wrong guess costs a
// pass, never a value.
bool stepMayFollow(int n, int s, int limit, int maxEdg, int previous, long long pairs) {
    const bool denseEnough =
        force ? static_cast<long long>(maxEdg) >= pairs : 100LL * maxEdg > 66LL * pairs;
    if (denseEnough && !force)
        return false;
    if (denseEnough)
        limit = s + 1;
    return s < limit && !(maxEdg == previous && limit == n);
}

} // namespace

// The same multiplier serves both graphs so that corresponding pairs of
// isomorphic graphs keep equal values, wrap-around included.
void indiv::expandEdgeValues() {
    needPhase("expandEdgeValues", phaseBit(initialised));
    phase = extended;
    printsG.clear();
    printsH.clear();
    const int n = nrVtx;
    const long long pairs = pairCount(n);
    int s = 0;
    int limit = n;
    int previous = 0;
    // What the step about to be made needs of the values, from the pass of
    // the heterogeneity test just before it, which nothing writes between:
    // G's largest value for the multiplier, H's for the first step on 16-bit
    // values, and before the first step, when no edge list is made, the
    // lower bits of the adjacency. Taken when the loop looks likely to make
    // the step; after the last step, the row fingerprints that the
    // construction reads next.
    unsigned int largestG = 0, largestH = 0;
    bitMatrix offG, offH;
    coefPassExtras taken;
    auto heterogeneous = [&]() {
        taken = coefPassExtras();
        if (stepMayFollow(n, s, limit, maxEdg, previous, pairs)) {
            taken.largestG = &largestG;
            if (s == 0 && narrowG != nullptr)
                taken.largestH = &largestH;
            if (s == 0 && edgFromG == nullptr) {
                offG.reset(n);
                offH.reset(n);
                taken.lowerG = &offG;
                taken.lowerH = &offH;
            }
        } else {
            taken.printsG = &printsG;
            taken.printsH = &printsH;
        }
        return buildCoefTestHeterogenity(taken);
    };
    if (heterogeneous()) {
        std::cout << ", steps=0(hetero)" << std::flush;
        return;
    }
    adjacencyFromLists(*this, offG, offH, taken.lowerG != nullptr);

    const double factor = force ? 1.0 : 0.66;
    const double threshold = static_cast<double>(pairs) * factor;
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
        // Both graphs have had the same steps, so the values found so far
        // serve as well as the finished ones, only less sharply.
        if (budgetReached()) {
            std::cout << ", steps=" << s << std::flush;
            budgetStop();
            break;
        }

        // One more than G's largest value before this step, modulo 2^32 (0 when
        // the largest value is 2^32 - 1).
        const unsigned int mult = (taken.largestG != nullptr ? largestG : maxMatValue(valG)) + 1u;
        maxEdg += static_cast<int>(foldWalks(*this, s, offG, offH, mult, taken.largestH));

        s++;
        if (heterogeneous()) {
            std::cout << ", steps=" << s << "(hetero)" << std::flush;
            break;
        }
    }
    cleanCurrentNext();
}

// Each band of rows finds its own largest.
unsigned int indiv::maxMatValue(unsigned int** m) {
    const int n = nrVtx;
    const long bands = bandCount(n);
    std::vector<unsigned int> part(static_cast<size_t>(bands), 0u);
    overValueRows(m, [&](auto rows) {
        runTasks(bands, [&](long t) {
            unsigned int best = 0;
            for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
                const auto* row = rows[i];
                for (int j = 0; j < n; j++)
                    best = std::max<unsigned int>(best, row[j]);
            }
            part[static_cast<size_t>(t)] = best;
        });
        return 0;
    });
    unsigned int best = 0;
    for (unsigned int p : part)
        best = std::max(best, p);
    return best;
}

void indiv::cleanCurrentNext() {
    freeValueMatrix(nextG);
    freeValueMatrix(nextH);
    freeValueMatrix(curG);
    freeValueMatrix(curH);
    nextG = nextH = curG = curH = nullptr;
}
