// The two fitness measures of a mapping: value conflicts over G's edge list
// (what the searches minimise) and adjacency conflicts (what the verdict uses).
#include "individual.h"

#include <algorithm>
#include <iostream>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "colours.h"
#include "myThreads.h"

namespace {
// The j < i with g[j] != 0 and g[j] != h[col[j]]: the pairs of row i of G's
// list whose values differ under the mapping.
template <class cell> long long rowConflicts(const cell* g, const cell* h, const int* col, int i) {
    long long cnt = 0;
    for (int j = 0; j < i; j++)
        cnt += g[j] != 0 && g[j] != h[col[j]];
    return cnt;
}

#if defined(__x86_64__)
// The compiler's own AVX-512 intrinsics start their results from a value
// left undefined on purpose, which its uninitialised-use check mistakes for
// a fault.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The same, sixteen values at a time, H's gathered.
__attribute__((target("avx512f"))) long long
rowConflictsAvx512(const unsigned int* g, const unsigned int* h, const int* col, int i) {
    long long cnt = 0;
    int j = 0;
    for (; j + 16 <= i; j += 16) {
        const __m512i x = _mm512_loadu_si512(static_cast<const void*>(g + j));
        const __m512i c = _mm512_loadu_si512(static_cast<const void*>(col + j));
        const __m512i y = _mm512_i32gather_epi32(c, reinterpret_cast<const int*>(h), 4);
        cnt += __builtin_popcount(static_cast<unsigned>(
            _mm512_mask_cmpneq_epi32_mask(_mm512_test_epi32_mask(x, x), x, y)));
    }
    return cnt + rowConflicts(g + j, h, col + j, i - j);
}

// The same from 16-bit values: each 32-bit gather of H takes the cell after
// too, which the mask drops (the rows of a narrow matrix have room past
// their ends).
__attribute__((target("avx512f"))) long long
rowConflictsAvx512(const uint16_t* g, const uint16_t* h, const int* col, int i) {
    const __m512i low = _mm512_set1_epi32(0xFFFF);
    long long cnt = 0;
    int j = 0;
    for (; j + 16 <= i; j += 16) {
        const __m512i x = _mm512_cvtepu16_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(static_cast<const void*>(g + j))));
        const __m512i c = _mm512_loadu_si512(static_cast<const void*>(col + j));
        const __m512i y = _mm512_and_si512(_mm512_i32gather_epi32(c, h, 2), low);
        cnt += __builtin_popcount(static_cast<unsigned>(
            _mm512_mask_cmpneq_epi32_mask(_mm512_test_epi32_mask(x, x), x, y)));
    }
    return cnt + rowConflicts(g + j, h, col + j, i - j);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// Pairs of G's edge list whose values differ under the mapping, counted in
// stretches on the workers.
int valueConflicts(const indiv& r) {
    if (r.edgFromG == nullptr) {
        // The pairs the list would hold, in the values, band by band.
        const int n = r.nrVtx;
        const long bands = bandCount(n);
        std::vector<long long> part(static_cast<size_t>(bands), 0);
#if defined(__x86_64__)
        const bool wide = kernelInUse() == bitKernel::avx512;
#else
        const bool wide = false;
#endif
        r.overValues([&](auto rowsG, auto rowsH) {
            runTasks(bands, [&](long t) {
                long long cnt = 0;
                for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
                    const auto* g = rowsG[i];
                    const auto* h = rowsH[r.col[i]];
#if defined(__x86_64__)
                    if (wide) {
                        cnt += rowConflictsAvx512(g, h, r.col, i);
                        continue;
                    }
#endif
                    cnt += rowConflicts(g, h, r.col, i);
                }
                part[static_cast<size_t>(t)] = cnt;
            });
            return 0;
        });
        long long total = 0;
        for (long long p : part)
            total += p;
        return static_cast<int>(total);
    }
    const long long m = r.maxEdg;
    const long long chunk = 1 << 16;
    const long tasks = static_cast<long>((m + chunk - 1) / chunk);
    std::vector<long long> part(static_cast<size_t>(tasks), 0);
    r.overValues([&](auto G, auto H) {
        runTasks(tasks, [&](long t) {
            long long k1 = std::min(m, (t + 1) * chunk), cnt = 0;
            for (long long k = t * chunk; k < k1; k++) {
                int u = r.edgFromG[k], v = r.edgToG[k];
                cnt += G[u][v] != H[r.col[u]][r.col[v]];
            }
            part[static_cast<size_t>(t)] = cnt;
        });
        return 0;
    });
    long long total = 0;
    for (long long p : part)
        total += p;
    return static_cast<int>(total);
}
} // namespace

double indiv::calcF() {
    needPhase("calcF", kListsBuilt);
    // The construction found no conflict for this very mapping; any other
    // mapping is counted.
    const bool agreed = !agreedCol.empty() && static_cast<int>(agreedCol.size()) == nrVtx &&
                        std::equal(agreedCol.begin(), agreedCol.end(), col);
    agreedCol.clear();
    fit = agreed ? 0 : valueConflicts(*this);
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

std::vector<int> holderOf(const int* col, int n) {
    std::vector<int> holder(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; i++) {
        const int c = col[i];
        if (c < 0 || c >= n || holder[static_cast<size_t>(c)] != -1)
            return {};
        holder[static_cast<size_t>(c)] = i;
    }
    return holder;
}

namespace {

// The ordered pairs i, j (the diagonal included) with bit (i, j) of G set and
// bit (col[j], col[i]) of H clear, for a bijection col whose inverse is
// holder: for a symmetric H, bit (col[i], col[j]). For the 64 columns j of
// one word of G's rows, those 64 rows col[j] of H, a word of each,
// transposed give the word of each i as the mapping orders H's column
// col[i]. No bit is gathered on its own.
long long unmappedEdgesTiled(const bitMatrix& G, const bitMatrix& H, const int* col,
                             const std::vector<int>& holder, int n) {
    const long blocks = bandCount(n);
    std::vector<long long> part(static_cast<size_t>(blocks), 0);
    runTasks(blocks, [&](long J) {
        const int j0 = bandStart(J, n), cols = bandStart(J + 1, n) - j0;
        const uint64_t* rowsH[64];
        for (int k = 0; k < cols; k++)
            rowsH[k] = H.row(col[j0 + k]);
        uint64_t t[64];
        long long count = 0;
        for (long R = 0; R < blocks; R++) {
            const int a0 = bandStart(R, n), rows = bandStart(R + 1, n) - a0;
            // The words of G the next tile reads lie in rows in no order:
            // they are asked for while this tile is transposed.
            for (int a = bandStart(R + 1, n); a < bandStart(R + 2, n); a++)
                __builtin_prefetch(&G.row(holder[static_cast<size_t>(a)])[J]);
            for (int k = 0; k < 64; k++)
                t[k] = k < cols ? rowsH[k][R] : 0;
            transposeBits64(t);
            for (int a = 0; a < rows; a++)
                count += __builtin_popcountll(
                    G.row(holder[static_cast<size_t>(a0) + static_cast<size_t>(a)])[J] & ~t[a]);
        }
        part[static_cast<size_t>(J)] = count;
    });
    long long count = 0;
    for (long long p : part)
        count += p;
    return count;
}
} // namespace

double indiv::realF() {
    const int n = nrVtx;
    // A bijection and a symmetric H, or a symmetric G (the sum over the
    // pairs is then the same with H transposed): by tiles.
    const std::vector<int> holder = holderOf(col, n);
    if (!holder.empty() && (symmetricBits(adjG) || symmetricBits(adjH))) {
        long long count = unmappedEdgesTiled(adjG, adjH, col, holder, n);
        for (int i = 0; i < n; i++)
            count -= adjG.has(i, i) && !adjH.has(col[i], col[i]);
        return static_cast<double>(count + colourMismatches(col, n));
    }
    const long bands = bandCount(n);
    std::vector<long long> part(static_cast<size_t>(bands), 0);
    runTasks(bands, [&](long t) {
        long long count = 0;
        std::vector<uint64_t> mapped((static_cast<size_t>(n) + 63) / 64);
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
            const uint64_t* g = adjG.row(i);
            // Word by word against H's row as the mapping orders it, without
            // a branch on each cell (the edges of a dense graph follow no
            // pattern); the diagonal is taken back out afterwards.
            permutedRow(adjH.row(col[i]), col, n, mapped.data());
            long long row = 0;
            for (size_t w = 0; w < mapped.size(); w++)
                row += __builtin_popcountll(g[w] & ~mapped[w]);
            row -= adjG.has(i, i) && !adjH.has(col[i], col[i]);
            count += row;
        }
        part[static_cast<size_t>(t)] = count;
    });
    // A vertex whose image has another colour counts too: 0 then means an
    // isomorphism that keeps the colours.
    long long count = colourMismatches(col, n);
    for (long long p : part)
        count += p;
    return static_cast<double>(count);
}

int indiv::conflictValue(int v) {
    return overValues([&](auto G, auto H) {
        int count = 0;
        const auto* g = G[v];
        const auto* h = H[col[v]];
        for (int i = 0; i < nrVtx; i++)
            if (i != v && g[i] != h[col[i]])
                count++;
        return count;
    });
}
