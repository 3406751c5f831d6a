// The mapping record: fitness measures, coefficients and the heterogeneity
// test; the edge-value extension and the greedy first mapping; the swap local
// search and the annealing search.
#include "individual.h"
#include "myThreads.h"
#include "progress.h"
#include "support/greedyReference.h"
#include "support/neighListPass.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <set>
#include <string>

#include "exact.h"
#include "testUtil.h"

namespace {

class recordTest : public grafeqTest {
protected:
    matrixKeeper kept;
    indiv rec;
    // Sets up rec on G and H (kept); forbidden matrix all zero.
    void setUpPair(int n, valueMatrix g, valueMatrix h) {
        int edgesG = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++)
                edgesG += g[i][j] != 0;
        rec.init(n, n, edgesG, kept.keep(g), kept.keep(h), kept.newBits(n));
    }
    void mapBy(const std::vector<int>& p) {
        for (size_t v = 0; v < p.size(); v++) {
            rec.col[v] = p[v];
            rec.vtxOfCol[p[v]] = static_cast<int>(v);
        }
    }
};

// Petersen-like small pair: a 5-cycle with a chord.
const std::vector<std::pair<int, int>> kHouse = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0, 2}};

TEST_F(recordTest, initLeavesEmptyMappingAndSortedEdgeList) {
    setUpPair(5, matrixFromEdges(5, kHouse), matrixFromEdges(5, kHouse));
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(rec.col[i], -1);
        EXPECT_EQ(rec.vtxOfCol[i], -1);
    }
    EXPECT_EQ(rec.f(), 2147483647.0);
    ASSERT_EQ(rec.maxEdg, 6);
    EXPECT_EQ(rec.edgFromG, nullptr); // made when first read
    rec.needEdgeLists();
    ASSERT_EQ(rec.maxEdg, 6);
    std::vector<std::pair<int, int>> list;
    for (int k = 0; k < rec.maxEdg; k++)
        list.push_back({rec.edgFromG[k], rec.edgToG[k]});
    // Larger endpoint first, row by row.
    EXPECT_EQ(list,
              (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {3, 2}, {4, 0}, {4, 3}}));
    EXPECT_TRUE(rec.adjG.has(2, 0));
    EXPECT_FALSE(rec.adjG.has(3, 0));
}

// Two operations that no step of a run calls, pinned to what they compute
// from the value matrices as they stand: every cell, the diagonal and cells
// that differ from their mirror included, over several bands of rows.
TEST_F(recordTest, copyEdgeValuesAndBuildEdgeListReadTheValuesAsTheyStand) {
    const int n = 150;
    setUpPair(n, matrixFromEdges(n, {{1, 0}}), matrixFromEdges(n, {{2, 1}}));
    std::mt19937 gen(7);
    // 256 has a low byte of 0 and is still a value.
    const unsigned int kinds[] = {0, 0, 0, 1, 2, 255, 256, 257, 0x12345678u};
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            rec.valG[i][j] = kinds[gen() % 9];
            rec.valH[i][j] = kinds[gen() % 9];
        }

    rec.copyEdgeValues();
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            ASSERT_EQ(rec.adjG.has(i, j), rec.valG[i][j] != 0) << i << "," << j;
            ASSERT_EQ(rec.adjH.has(i, j), rec.valH[i][j] != 0) << i << "," << j;
        }

    // The lower triangle's nonzero values, row by row; the upper triangle is
    // not read.
    using pairs = std::vector<std::pair<int, int>>;
    auto lower = [n](unsigned int** m) {
        pairs l;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++)
                if (m[i][j] != 0)
                    l.emplace_back(i, j);
        return l;
    };
    auto listed = [](const int* from, const int* to, int count) {
        pairs l;
        for (int k = 0; k < count; k++)
            l.emplace_back(from[k], to[k]);
        return l;
    };
    rec.buildEdgeList();
    EXPECT_EQ(listed(rec.edgFromG, rec.edgToG, rec.maxEdg), lower(rec.valG));
    EXPECT_EQ(listed(rec.edgFromH, rec.edgToH, rec.maxEdgH), lower(rec.valH));
}

TEST_F(recordTest, identityMappingHasNoConflicts) {
    setUpPair(5, matrixFromEdges(5, kHouse), matrixFromEdges(5, kHouse));
    mapBy({0, 1, 2, 3, 4});
    EXPECT_EQ(rec.calcF(), 0.0);
    EXPECT_EQ(rec.realF(), 0.0);
    for (int v = 0; v < 5; v++)
        EXPECT_EQ(rec.conflictValue(v), 0);
    EXPECT_EQ(rec.testFitness(), 1);
}

TEST_F(recordTest, relabelledPairUnderItsPermutation) {
    std::vector<int> p = {3, 0, 4, 1, 2};
    valueMatrix g = matrixFromEdges(5, kHouse);
    setUpPair(5, g, relabel(g, 5, p));
    mapBy(p);
    EXPECT_EQ(rec.calcF(), 0.0);
    EXPECT_EQ(rec.realF(), 0.0);
}

TEST_F(recordTest, oneMisplacedEdgeCountsTwiceInRealFitness) {
    // G: path 0-1-2 plus isolated 3; H: path 0-1-3 plus isolated 2.
    setUpPair(4, matrixFromEdges(4, {{0, 1}, {1, 2}}), matrixFromEdges(4, {{0, 1}, {1, 3}}));
    mapBy({0, 1, 2, 3});
    EXPECT_EQ(rec.realF(), 2.0);
    EXPECT_EQ(rec.calcF(), 1.0);
    // conflictValue counts zero values of G facing edges of H too.
    EXPECT_EQ(rec.conflictValue(1), 2);
    EXPECT_EQ(rec.conflictValue(0), 0);
}

TEST_F(recordTest, fitnessWithoutTheListCountsWhatTheListWould) {
    // Values with zeros off the diagonal, cells unequal to their mirror and a
    // diagonal, under a random mapping: before the extension (initial lists)
    // and after it (G's list over the values), the count from the values
    // equals the count over the list, for one worker and several, the
    // portable way and the widest.
    const int n = 150;
    std::mt19937 gen(3);
    auto randomValues = [&] {
        valueMatrix m = newValueMatrix(n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                m[i][j] = gen() % 3 == 0 ? 0u : gen() % 4;
        return m;
    };
    std::vector<int> p(n);
    std::iota(p.begin(), p.end(), 0);
    std::shuffle(p.begin(), p.end(), gen);
    for (auto [workers, widest] :
         {std::make_pair(1, bitKernel::portable), std::make_pair(3, bitKernel::avx512)}) {
        SCOPED_TRACE(workers);
        setWorkerCount(workers);
        limitKernels(widest);
        for (bool searching : {false, true}) {
            valueMatrix g = randomValues();
            long long lower = 0;
            for (int i = 0; i < n; i++)
                for (int j = 0; j < i; j++)
                    lower += g[i][j] != 0;
            setUpPair(n, g, randomValues());
            mapBy(p);
            if (searching)
                rec.buildEdgeListDeleteFirst();
            ASSERT_EQ(rec.edgFromG, nullptr);
            const int edges = rec.maxEdg;
            EXPECT_EQ(edges, lower);
            const double fromValues = rec.calcF();
            rec.needEdgeLists();
            EXPECT_EQ(rec.maxEdg, edges);
            EXPECT_EQ(rec.calcF(), fromValues);
            EXPECT_GT(fromValues, 0.0);
        }
    }
    setWorkerCount(0);
    usePortableKernels(false);
}

TEST_F(recordTest, emptyGraphHasEmptyLists) {
    setUpPair(3, newValueMatrix(3), newValueMatrix(3));
    mapBy({0, 1, 2});
    EXPECT_EQ(rec.maxEdg, 0);
    EXPECT_EQ(rec.calcF(), 0.0);
}

TEST_F(recordTest, edgeListLengthFollowsTheNonzeroPairs) {
    // Each graph's list holds exactly its own nonzero pairs, and a rebuilt
    // list follows the values as they are.
    valueMatrix g = matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}});
    valueMatrix h = matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 2}});
    setUpPair(4, g, h);
    EXPECT_EQ(rec.maxEdg, 3);
    EXPECT_EQ(rec.maxEdgH, 5);
    g[1][0] = g[0][1] = 0; // a value that wrapped to 0
    rec.buildEdgeListDeleteFirst();
    EXPECT_EQ(rec.maxEdg, 2);
    rec.needEdgeLists();
    EXPECT_EQ(rec.maxEdg, 2);
    EXPECT_EQ(rec.edgFromG[0], 2);
    EXPECT_EQ(rec.edgToG[0], 1);
    EXPECT_EQ(rec.maxEdgH, 0); // H's lists served the extension only
}

TEST_F(recordTest, crossCheckEndsTheRun) {
    setUpPair(5, matrixFromEdges(5, kHouse), matrixFromEdges(5, kHouse));
    mapBy({0, 1, 2, 3, 4});
    rec.calcF();
    EXPECT_RUN_END(
        {
            rec.fit = 3;
            rec.testFitness();
        },
        1, "End LS fitness=3 and fitness2=0");
    EXPECT_RUN_END(
        {
            rec.fit = -2;
            rec.testFitness();
        },
        1, "Warning: fitness=-2\nEnd LS fitness=-2 and fitness2=0");
}

// ---------------------------------------------------------------------------

class coefTest : public recordTest {};

TEST_F(coefTest, coefficientsAreRowSumsWithoutDiagonal) {
    valueMatrix g = matrixFromEdges(4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}});
    g[2][2] = 9; // the diagonal is not read
    setUpPair(4, g, matrixFromEdges(4, {{0, 1}}));
    rec.computeCoefs();
    EXPECT_EQ(std::vector<unsigned>(rec.coefG, rec.coefG + 4), (std::vector<unsigned>{3, 2, 2, 1}));
    EXPECT_EQ(std::vector<unsigned>(rec.coefH, rec.coefH + 4), (std::vector<unsigned>{1, 1, 0, 0}));
    rec.buildCoefFreq();
    EXPECT_EQ(std::vector<int>(coefFreq, coefFreq + 4), (std::vector<int>{1, 2, 2, 1}));
    // Stable: equal frequencies keep ascending vertex order.
    EXPECT_EQ(std::vector<int>(orderedVtxGlobal, orderedVtxGlobal + 4),
              (std::vector<int>{0, 3, 1, 2}));
    EXPECT_TRUE(rec.coefMap.empty());
}

TEST_F(coefTest, coefficientSumsWrap) {
    valueMatrix g = newValueMatrix(3);
    g[1][0] = g[0][1] = 0xFFFFFFFFu;
    g[2][0] = g[0][2] = 2u;
    setUpPair(3, g, newValueMatrix(3));
    rec.computeCoefs();
    EXPECT_EQ(rec.coefG[0], 1u);
}

struct heteroCase {
    const char* name;
    int n;
    int unique;    // vertices with a coefficient of their own
    int sharedMax; // size of the largest group sharing one coefficient
    int expected;
};

class heteroTest : public coefTest, public ::testing::WithParamInterface<heteroCase> {};

TEST_P(heteroTest, thresholds) {
    // Vertices 0..n-2 get their coefficients through their pair with a hub,
    // vertex n-1, whose own coefficient (the sum) is unique and counted in
    // `unique`.
    const heteroCase& c = GetParam();
    int n = c.n;
    valueMatrix g = newValueMatrix(n);
    int v = 0;
    for (; v < c.unique - 1; v++)
        g[v][n - 1] = g[n - 1][v] = 1000 + v;
    unsigned groupValue = 5;
    int inGroup = 0;
    for (; v < n - 1; v++) {
        g[v][n - 1] = g[n - 1][v] = groupValue;
        if (++inGroup == c.sharedMax) {
            inGroup = 0;
            groupValue++;
        }
    }
    setUpPair(n, g, newValueMatrix(n));
    EXPECT_EQ(rec.buildCoefTestHeterogenity(), c.expected);
    force = 1;
    EXPECT_EQ(rec.buildCoefTestHeterogenity(), 0);
}

INSTANTIATE_TEST_SUITE_P(cases, heteroTest,
                         ::testing::Values(heteroCase{"n4_allDistinct", 4, 4, 1, 0},
                                           heteroCase{"n5_allDistinct", 5, 5, 1, 1},
                                           heteroCase{"n9_onePair", 9, 7, 2, 0},
                                           heteroCase{"n100_twenty", 100, 3, 20, 1},
                                           heteroCase{"n100_twentyOne", 100, 3, 21, 0},
                                           heteroCase{"n100_twoUnique", 100, 2, 20, 0}),
                         [](const ::testing::TestParamInfo<heteroCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(coefTest, heterogeneityTestOnRealMatrices) {
    // A path on 5 vertices with weighted values: all coefficients distinct.
    valueMatrix g = newValueMatrix(5);
    unsigned w[4] = {1, 2, 4, 8};
    for (int i = 0; i < 4; i++)
        g[i][i + 1] = g[i + 1][i] = w[i];
    setUpPair(5, g, newValueMatrix(5));
    EXPECT_EQ(rec.buildCoefTestHeterogenity(), 1);
    force = 1;
    EXPECT_EQ(rec.buildCoefTestHeterogenity(), 0);
    // Still refreshed in force mode.
    EXPECT_EQ(rec.coefG[4], 8u);
    EXPECT_EQ(coefFreq[4], 1);
}

TEST_F(coefTest, regularAndTinyGraphsAreNotHeterogeneous) {
    valueMatrix g = matrixFromEdges(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}});
    setUpPair(6, g, g);
    EXPECT_EQ(rec.buildCoefTestHeterogenity(), 0);
    EXPECT_EQ(coefFreq[0], 6);
}

TEST_F(coefTest, oneVertexGraph) {
    setUpPair(1, newValueMatrix(1), newValueMatrix(1));
    EXPECT_EQ(rec.buildCoefTestHeterogenity(), 0);
}

TEST_F(coefTest, identicalValVectorsComparesMultisets) {
    setUpPair(4, newValueMatrix(4), newValueMatrix(4));
    unsigned a[4] = {3, 1, 4, 1}, b[4] = {1, 4, 1, 3}, c[4] = {1, 4, 1, 5},
             d[4] = {0xFFFFFFFFu, 1, 1, 4};
    EXPECT_EQ(rec.identicalValVectors(a, b), 1);
    EXPECT_EQ(rec.identicalValVectors(a, c), 0);
    EXPECT_EQ(rec.identicalValVectors(a, d), 0);
    EXPECT_EQ(a[0], 3u); // unchanged
    unsigned x = 0xFFFFFFFFu, y = 1;
    EXPECT_EQ(qsortCompare3(&x, &y), 1);
    EXPECT_EQ(qsortCompare3(&y, &x), -1);
    EXPECT_EQ(qsortCompare3(&x, &x), 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Edge-value extension and greedy first mapping
// ---------------------------------------------------------------------------

namespace buildTests {

using edgeList = std::vector<std::pair<int, int>>;
using mat = std::vector<std::vector<unsigned>>;

edgeList cycle(int n) {
    edgeList e;
    for (int i = 0; i < n; i++)
        e.push_back({i, (i + 1) % n});
    return e;
}

edgeList complete(int n) {
    edgeList e;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            e.push_back({i, j});
    return e;
}

// Circulant graph on n vertices with offsets 1..k, minus the given edges.
edgeList circulantMinus(int n, int k, const edgeList& removed) {
    std::set<std::pair<int, int>> gone;
    for (auto [a, b] : removed)
        gone.insert({std::max(a, b), std::min(a, b)});
    edgeList e;
    for (int i = 0; i < n; i++)
        for (int d = 1; d <= k; d++) {
            int j = (i + d) % n;
            if (!gone.count({std::max(i, j), std::min(i, j)}))
                e.push_back({i, j});
        }
    return e;
}

// The cells of m, 32-bit or 16-bit as it holds them.
mat toMat(const unsigned int* const* m, int n) {
    return overValueRows(m, [n](auto rows) {
        mat r(n, std::vector<unsigned>(n));
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                r[i][j] = rows[i][j];
        return r;
    });
}

// next = A x cur, modulo 2^32, straight from the definition.
mat multiply(const mat& a, const mat& cur) {
    size_t n = a.size();
    mat r(n, std::vector<unsigned>(n, 0));
    for (size_t i = 0; i < n; i++)
        for (size_t k = 0; k < n; k++)
            if (a[i][k])
                for (size_t j = 0; j < n; j++)
                    r[i][j] += a[i][k] * cur[k][j];
    return r;
}

unsigned maxOf(const mat& m) {
    unsigned best = 0;
    for (auto& row : m)
        for (unsigned x : row)
            best = std::max(best, x);
    return best;
}

// The values after `steps` extension steps: val += (max(valG) + 1) * A^(t+1),
// with G's multiplier for both graphs. Adjacency taken from the pairs i != j
// of the starting matrices.
std::pair<mat, mat> referenceValues(mat g, mat h, int steps) {
    size_t n = g.size();
    mat a(n, std::vector<unsigned>(n, 0)), b = a;
    for (size_t i = 0; i < n; i++)
        for (size_t j = 0; j < n; j++)
            if (i != j) {
                a[i][j] = g[i][j] != 0;
                b[i][j] = h[i][j] != 0;
            }
    mat curG = g, curH = h;
    for (int t = 0; t < steps; t++) {
        curG = multiply(a, curG);
        curH = multiply(b, curH);
        unsigned mult = maxOf(g) + 1u;
        for (size_t i = 0; i < n; i++)
            for (size_t j = 0; j < n; j++) {
                g[i][j] += mult * curG[i][j];
                h[i][j] += mult * curH[i][j];
            }
    }
    return {g, h};
}

int lowerNonzero(const mat& m) {
    int c = 0;
    for (size_t i = 0; i < m.size(); i++)
        for (size_t j = 0; j < i; j++)
            c += m[i][j] != 0;
    return c;
}

// Random d-regular graph (d even, d < n): the circulant graph with offsets
// 1..d/2, mixed by random double-edge swaps (a-b, c-e becomes a-c, b-e when
// that makes neither a loop nor a double edge), which keep every degree.
edgeList randomRegular(int n, int d, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::vector<char>> adj(n, std::vector<char>(n, 0));
    edgeList e;
    for (int i = 0; i < n; i++)
        for (int k = 1; k <= d / 2; k++) {
            int j = (i + k) % n;
            e.push_back({i, j});
            adj[i][j] = adj[j][i] = 1;
        }
    const size_t m = e.size();
    for (size_t it = 0; it < 20 * m; it++) {
        auto& x = e[gen() % m];
        auto& y = e[gen() % m];
        int a = x.first, b = x.second, c = y.first, f = y.second;
        if (gen() % 2)
            std::swap(c, f);
        if (a == c || a == f || b == c || b == f || adj[a][c] || adj[b][f])
            continue;
        adj[a][b] = adj[b][a] = adj[c][f] = adj[f][c] = 0;
        adj[a][c] = adj[c][a] = adj[b][f] = adj[f][b] = 1;
        x = {a, c};
        y = {b, f};
    }
    return e;
}

std::vector<int> randomPermutation(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<int> p(n);
    std::iota(p.begin(), p.end(), 0);
    for (int i = n - 1; i > 0; i--)
        std::swap(p[i], p[gen() % (i + 1)]);
    return p;
}

// A record over two owned matrices.
class buildTest : public grafeqTest {
protected:
    indiv rec;
    valueMatrix g = nullptr;
    valueMatrix h = nullptr;
    bitMatrix forb;

    void TearDown() override { release(); }

    // Frees the matrices and the coefficient globals, and leaves a fresh
    // record in place of the old one, which frees what it owns.
    void release() {
        freeValueMatrix(g);
        freeValueMatrix(h);
        forb.release();
        delete[] coefFreq;
        delete[] orderedVtxGlobal;
        coefFreq = orderedVtxGlobal = nullptr;
        g = h = nullptr;
        rec.~indiv();
        new (&rec) indiv();
    }

    // Takes ownership of g_ and h_; the forbidden matrix starts all 0.
    void setUpPair(int n, valueMatrix g_, valueMatrix h_) {
        g = g_;
        h = h_;
        forb.reset(n);
        rec.init(n, n, lowerNonzero(toMat(g, n)), g, h, &forb);
    }

    // Sets the order and frequencies the construction reads, as the
    // heterogeneity test would have left them.
    void setOrder(const std::vector<int>& order, const std::vector<int>& freq) {
        delete[] orderedVtxGlobal;
        delete[] coefFreq;
        orderedVtxGlobal = new int[order.size()];
        coefFreq = new int[freq.size()];
        std::copy(order.begin(), order.end(), orderedVtxGlobal);
        std::copy(freq.begin(), freq.end(), coefFreq);
    }

    std::vector<int> colours() const { return std::vector<int>(rec.col, rec.col + rec.nrVtx); }

    // col and vtxOfCol are inverse permutations of 0..n-1.
    void expectBijection() const {
        int n = rec.nrVtx;
        for (int v = 0; v < n; v++) {
            ASSERT_GE(rec.col[v], 0);
            ASSERT_LT(rec.col[v], n);
            EXPECT_EQ(rec.vtxOfCol[rec.col[v]], v);
        }
        for (int c = 0; c < n; c++) {
            ASSERT_GE(rec.vtxOfCol[c], 0);
            EXPECT_EQ(rec.col[rec.vtxOfCol[c]], c);
        }
    }
};

// ---------------------------------------------------------------------------
// Edge-value extension
// ---------------------------------------------------------------------------

struct extCase {
    const char* name;
    int n;
    edgeList g;
    edgeList h; // empty: H is G relabelled by a fixed permutation
    int force;
    unsigned poke; // when nonzero, stored in valG[0][0] before the run
    std::string out;
    int steps;
    int maxEdg;
};

// Ten vertices whose degrees already tell enough of them apart.
const edgeList kHeteroDegrees = {{2, 1}, {3, 0}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}, {5, 0},
                                 {5, 2}, {5, 3}, {6, 5}, {7, 1}, {7, 2}, {8, 1}, {8, 7}, {9, 3}};

std::vector<extCase> extensionCases() {
    edgeList triangles = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}};
    edgeList twoFiveCycles = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0},
                              {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}};
    const std::string forceNote = "[Since -force active, I'll go another step.]";
    // clang-format off
    return {
        {"passesOnDegrees", 10, kHeteroDegrees, {}, 0, 0, ", steps=0(hetero)", 0, 16},
        {"noEdges", 4, {}, {}, 0, 0, ", steps=0(noprog)", 0, 0},
        {"k4", 4, complete(4), {}, 0, 0,
         ", steps=0(f:maxEdg=         6<-->needed      3.96)", 0, 6},
        {"cycle10", 10, cycle(10), {}, 0, 0,
         ", steps=2(f:maxEdg=        30<-->needed      29.7)", 2, 30},
        {"cycle10Force", 10, cycle(10), {}, 1, 0,
         ", steps=4(f:maxEdg=        45<-->needed        45)" + forceNote, 5, 45},
        // H's walk counts differ from G's from the third step on; G's
        // multiplier still serves both.
        {"cycle10VsTwoFiveCyclesForce", 10, cycle(10), twoFiveCycles, 1, 0,
         ", steps=4(f:maxEdg=        45<-->needed        45)" + forceNote, 5, 45},
        {"twoTriangles", 6, triangles, {}, 0, 0, ", steps=1(noprog)", 1, 6},
        {"twoTrianglesForce", 6, triangles, {}, 1, 0, ", steps=1(noprog)", 1, 6},
        // P = 300, threshold 198: 199 pairs stop at once, 198 do not.
        {"n25Pairs199", 25, circulantMinus(25, 8, {{0, 1}}), {}, 0, 0,
         ", steps=0(f:maxEdg=       199<-->needed       198)", 0, 199},
        {"n25Pairs198", 25, circulantMinus(25, 8, {{0, 1}, {5, 6}}), {}, 0, 0,
         ", steps=1(f:maxEdg=       300<-->needed       198)", 1, 300},
        // The multiplier wraps to 0: values stay, new pairs are still counted.
        {"multiplierWrapsToZero", 4, {{0, 1}, {1, 2}, {2, 3}}, {}, 0, 0xFFFFFFFFu,
         ", steps=1(f:maxEdg=         5<-->needed      3.96)", 1, 5},
    };
    // clang-format on
}

void PrintTo(const extCase& c, std::ostream* os) {
    *os << c.name;
}

class extensionTest : public buildTest, public ::testing::WithParamInterface<extCase> {};

TEST_P(extensionTest, printsItsPieceAndDoesItsSteps) {
    const extCase& c = GetParam();
    force = c.force;
    int n = c.n;
    valueMatrix gm = matrixFromEdges(n, c.g);
    valueMatrix hm;
    if (c.h.empty()) {
        std::vector<int> p(n);
        for (int i = 0; i < n; i++)
            p[i] = (3 * i + 1) % n;
        if (n % 3 == 0) // keep it a permutation
            std::iota(p.rbegin(), p.rend(), 0);
        hm = relabel(gm, n, p);
    } else {
        hm = matrixFromEdges(n, c.h);
    }
    if (c.poke)
        gm[0][0] = c.poke;
    setUpPair(n, gm, hm);
    auto [wantG, wantH] = referenceValues(toMat(g, n), toMat(h, n), c.steps);

    coutCapture cap;
    rec.expandEdgeValues();
    EXPECT_EQ(cap.str(), c.out);
    EXPECT_EQ(rec.maxEdg, c.maxEdg);
    EXPECT_EQ(toMat(g, n), wantG);
    EXPECT_EQ(toMat(h, n), wantH);
    // The scratch matrices are gone; the coefficients describe the final values.
    EXPECT_EQ(rec.curG, nullptr);
    EXPECT_EQ(rec.nextH, nullptr);
    std::vector<unsigned> coefs(rec.coefG, rec.coefG + n);
    rec.computeCoefs();
    EXPECT_EQ(coefs, std::vector<unsigned>(rec.coefG, rec.coefG + n));
}

INSTANTIATE_TEST_SUITE_P(cases, extensionTest, ::testing::ValuesIn(extensionCases()),
                         [](const ::testing::TestParamInfo<extCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(buildTest, diagonalAfterOneStepIsScaledDegree) {
    // Path 0-1-2-3: one step (density reached after it), M_1 = 1.
    setUpPair(4, matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}}),
              matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}}));
    coutCapture cap;
    rec.expandEdgeValues();
    EXPECT_EQ(cap.str(), ", steps=1(f:maxEdg=         5<-->needed      3.96)");
    std::vector<unsigned> diag;
    for (int i = 0; i < 4; i++)
        diag.push_back(g[i][i]);
    EXPECT_EQ(diag, (std::vector<unsigned>{2, 4, 4, 2}));
    EXPECT_EQ(g[1][0], 1u);
    EXPECT_EQ(g[2][0], 2u); // one walk of length 2, times M_1 + 1
    EXPECT_EQ(g[3][0], 0u);
}

TEST_F(buildTest, valuesWrapModulo32Bits) {
    // A huge starting walk count wraps both in the walks and in the values.
    setUpPair(5, matrixFromEdges(5, cycle(5)), matrixFromEdges(5, cycle(5)));
    g[0][1] = g[1][0] = h[0][1] = h[1][0] = 0x80000001u;
    auto want = referenceValues(toMat(g, 5), toMat(h, 5), 1);
    rec.nextG = newValueMatrix(5);
    rec.curG = newValueMatrix(5);
    rec.curH = newValueMatrix(5);
    rec.nextH = newValueMatrix(5);
    rec.cleanCurrentNext(); // the scratch matrices are freed and cleared
    EXPECT_EQ(rec.curG, nullptr);
    EXPECT_EQ(rec.maxMatValue(g), 0x80000001u);
    coutCapture cap;
    rec.expandEdgeValues();
    EXPECT_EQ(cap.str(), ", steps=1(f:maxEdg=        10<-->needed       6.6)");
    EXPECT_EQ(toMat(g, 5), want.first);
    EXPECT_EQ(toMat(h, 5), want.second);
}

TEST_F(buildTest, sparseAndDensePassesAgree) {
    // A random graph and a random walk-count matrix with zeros and values
    // that wrap: the neighbour-list pass and the dense pass give the same next.
    const int n = 60;
    std::mt19937 gen(7);
    edgeList e;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            if (gen() % 4 == 0)
                e.push_back({i, j});
    setUpPair(n, matrixFromEdges(n, e), matrixFromEdges(n, e));
    valueMatrix cur = newValueMatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            cur[i][j] = gen() % 3 == 0 ? static_cast<unsigned>(gen()) : 0u;
    valueMatrix sparse = newValueMatrix(n);
    valueMatrix dense = newValueMatrix(n);
    for (int i = 0; i < n; i++)
        sparse[i][i] = dense[i][i] = 12345; // cleared by the pass

    const long long pairs = n * (n - 1) / 2;
    rec.needEdgeLists();
    neighListPass pass(rec);
    rec.maxEdg = static_cast<int>(pairs / 10); // 10 x maxEdg <= P: lists
    pass.nextEdges(rec.edgFromG, rec.edgToG, rec.nrEdg, cur, sparse);
    EXPECT_EQ(pass.useNeighLists, 1);
    EXPECT_EQ(pass.neighFirst, nullptr);
    rec.maxEdg = static_cast<int>(pairs / 10) + 1;
    pass.nextEdges(rec.edgFromG, rec.edgToG, rec.nrEdg, cur, dense);
    EXPECT_EQ(pass.useNeighLists, 0);

    mat a(n, std::vector<unsigned>(n, 0));
    for (auto [x, y] : e)
        a[x][y] = a[y][x] = 1;
    mat want = multiply(a, toMat(cur, n));
    EXPECT_EQ(toMat(sparse, n), want);
    EXPECT_EQ(toMat(dense, n), want);
    freeValueMatrix(cur);
    freeValueMatrix(sparse);
    freeValueMatrix(dense);
}

TEST_F(buildTest, neighbourListsKeepOrderAndFreeLongRows) {
    setUpPair(3, newValueMatrix(3), newValueMatrix(3));
    neighListPass pass(rec);
    pass.initList();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(pass.neighFirst[i], nullptr);
    // A row far longer than any recursion could walk.
    const int longRow = 1000000;
    for (int j = 0; j < longRow; j++)
        pass.addToNeighList(1, j);
    pass.addToNeighList(2, 5);
    EXPECT_EQ(pass.neighFirst[2], pass.neighLast[2]);
    EXPECT_EQ(pass.neighLast[1]->vtx, longRow - 1);
    EXPECT_EQ(pass.neighLast[1]->next, nullptr);
    int count = 0, prev = -1;
    bool ascending = true;
    for (auto* node = pass.neighFirst[1]; node; node = node->next, count++) {
        ascending = ascending && node->vtx > prev;
        prev = node->vtx;
    }
    EXPECT_EQ(count, longRow);
    EXPECT_TRUE(ascending);
    pass.deleteThisNode(nullptr);
    pass.deleteList();
    EXPECT_EQ(pass.neighFirst, nullptr);
    EXPECT_EQ(pass.neighLast, nullptr);
}

// ---------------------------------------------------------------------------
// Forbidden matrix and greedy construction
// ---------------------------------------------------------------------------

// Symmetric value matrix from a list of (i, j, value); i == j sets the diagonal.
valueMatrix valuesFrom(int n, const std::vector<std::tuple<int, int, unsigned>>& cells) {
    valueMatrix m = newValueMatrix(n);
    for (auto [i, j, v] : cells)
        m[i][j] = m[j][i] = v;
    return m;
}

TEST_F(buildTest, forbiddenMatrixComparesCoefficients) {
    setUpPair(3, newValueMatrix(3), newValueMatrix(3));
    unsigned cg[3] = {4, 7, 4}, ch[3] = {7, 4, 9};
    std::copy(cg, cg + 3, rec.coefG);
    std::copy(ch, ch + 3, rec.coefH);
    rec.phase = indiv::extended; // the coefficients as the extension leaves them
    forb.set(0, 0);              // stale entries are cleared
    rec.buildForbidden();
    std::vector<int> got;
    for (int v = 0; v < 3; v++)
        for (int c = 0; c < 3; c++)
            got.push_back(forb.has(v, c));
    EXPECT_EQ(got, (std::vector<int>{1, 0, 1, 0, 1, 1, 1, 0, 1}));
}

TEST_F(buildTest, scoreChecksInOrderAndStopsPastTheBound) {
    // v = 3 has values 1, 2, 3 towards the coloured vertices 0, 1, 2.
    setUpPair(5, valuesFrom(5, {{3, 0, 1}, {3, 1, 2}, {3, 2, 3}}), newValueMatrix(5));
    for (int v = 0; v < 3; v++)
        rec.assignCol(v, v);
    EXPECT_EQ(rec.lastColored, 2);
    forb.set(3, 4);
    EXPECT_EQ(rec.score(3, 1, 100), 2147483647); // held
    EXPECT_EQ(rec.score(3, 4, 100), 10000);      // barred
    EXPECT_EQ(rec.score(3, 3, 100), 3);          // H has 0 where G has 1, 2, 3
    EXPECT_EQ(rec.score(3, 3, 1), 2);            // cut off: bound + 1
    EXPECT_EQ(rec.score(3, 3, 3), 3);            // a count equal to the bound is complete
    h[3][1] = h[1][3] = 2;
    EXPECT_EQ(rec.score(3, 3, 100), 2);
    // Zero values of G never count, whatever H holds there.
    h[4][0] = h[0][4] = 9;
    forb.assign(3, 4, false);
    EXPECT_EQ(rec.score(3, 4, 100), 3);
    rec.assignCol(3, 3);
    coutCapture cap;
    EXPECT_EQ(rec.score(3, 4, 100), 3);
    EXPECT_EQ(cap.str(), "Warning: vertex already colored in score() generating start coloring \n");
}

TEST_F(buildTest, nextVertexFollowsTheLastColoured) {
    setUpPair(5, valuesFrom(5, {{4, 2, 1}, {3, 1, 1}}), newValueMatrix(5));
    rec.assignCol(2, 0);
    EXPECT_EQ(rec.chooseNextToColor(), 4); // neighbour of vertex 2
    rec.assignCol(0, 1);
    EXPECT_EQ(rec.chooseNextToColor(), 1); // no uncoloured neighbour of 0: first uncoloured
    rec.assignCol(1, 2);
    EXPECT_EQ(rec.chooseNextToColor(), 3);
}

struct greedyCase {
    const char* name;
    int n;
    std::vector<std::tuple<int, int, unsigned>> g, h;
    std::vector<int> order;
    int force;
    std::vector<std::pair<int, int>> barred;
    int vertex; // the vertex whose colour the rule decides
    int colour;
};

std::vector<greedyCase> greedyCases() {
    // Position 2 colours vertex 2 with no value towards the coloured vertices:
    // every free colour scores 0. Colours 3 and 4 are preferred, 1 is not.
    greedyCase zeros{
        "lowestOfTheZeros", 5, {{0, 1, 5}}, {{0, 2, 5}, {2, 1, 7}}, {0, 1, 2, 3, 4}, 0, {}, 2, 3};
    // Vertex 2 scores 1 on the preferred colours 3 and 5. Colour 1 (not
    // preferred) scores 1 too when H gives the pair (0, 1) the value 3, and 2
    // when that 3 sits on H's diagonal instead (row 0 keeps its multiset).
    std::vector<std::tuple<int, int, unsigned>> tieG = {{0, 1, 5}, {0, 2, 3}, {1, 2, 4}};
    std::vector<std::tuple<int, int, unsigned>> tieH = {
        {0, 2, 5}, {2, 3, 4}, {2, 5, 4}, {2, 1, 7}, {2, 4, 8}};
    greedyCase secondPass{"secondPassWinsTie", 6, tieG, tieH, {0, 1, 2, 3, 4, 5}, 0, {}, 2, 1};
    secondPass.h.push_back({0, 1, 3});
    greedyCase lastTie{"lastOfEqualScores", 6, tieG, tieH, {0, 1, 2, 3, 4, 5}, 0, {}, 2, 5};
    lastTie.h.push_back({0, 0, 3});
    // Vertex 1 scores 0 on colour 1 (order 0,1,..) or 2 (order 0,2,1,..), but
    // only colour 3 has the same row multiset; it scores worse.
    std::vector<std::tuple<int, int, unsigned>> rowG = {{0, 1, 5}, {0, 2, 5}, {1, 1, 9}};
    std::vector<std::tuple<int, int, unsigned>> rowH = {{0, 1, 5}, {0, 2, 5}, {2, 3, 5}, {3, 3, 9}};
    return {
        zeros,
        secondPass,
        lastTie,
        {"fallbackAtPositionOne", 4, rowG, rowH, {0, 1, 2, 3}, 0, {}, 1, 3},
        {"fallbackFindsNothing", 4, rowG, rowH, {0, 1, 2, 3}, 0, {{1, 3}}, 1, 1},
        {"noFallbackLater", 4, rowG, rowH, {0, 2, 1, 3}, 0, {}, 1, 2},
        {"fallbackEverywhereInForceMode", 4, rowG, rowH, {0, 2, 1, 3}, 1, {}, 1, 3},
        // Every colour barred to vertex 1: a barred colour is taken (the last
        // of the equal scores 10000) and the run goes on.
        {"allBarredAfterFirst", 3, {}, {}, {0, 1, 2}, 0, {{1, 0}, {1, 1}, {1, 2}}, 1, 2},
    };
}

void PrintTo(const greedyCase& c, std::ostream* os) {
    *os << c.name;
}

class greedyTest : public buildTest, public ::testing::WithParamInterface<greedyCase> {};

TEST_P(greedyTest, ruleDecidesTheColour) {
    const greedyCase& c = GetParam();
    force = c.force;
    setUpPair(c.n, valuesFrom(c.n, c.g), valuesFrom(c.n, c.h));
    for (auto [v, col] : c.barred)
        forb.set(v, col);
    setOrder(c.order, std::vector<int>(c.n, 1));
    rec.loadColoring();
    EXPECT_EQ(rec.col[c.vertex], c.colour) << ::testing::PrintToString(colours());
    expectBijection();
    // A mapping the construction vouches for has no value conflict, not
    // even when a colour with the vertex's row multiset replaced the best.
    if (!rec.agreedCol.empty())
        for (int i = 0; i < c.n; i++)
            for (int j = 0; j < c.n; j++)
                if (i != j && rec.valG[i][j] != 0) {
                    ASSERT_EQ(rec.valG[i][j], rec.valH[rec.col[i]][rec.col[j]]) << i << "," << j;
                }
}

INSTANTIATE_TEST_SUITE_P(cases, greedyTest, ::testing::ValuesIn(greedyCases()),
                         [](const ::testing::TestParamInfo<greedyCase>& p) {
                             return std::string(p.param.name);
                         });

// Values that are not symmetric: G's pair (1, 0) has a value that its
// mirror (0, 1), which the scores read, does not. Every position scores 0,
// yet the mapping has a conflict, which calcF counts.
TEST_F(buildTest, asymmetricValuesAreNeverVouchedFor) {
    valueMatrix gm = newValueMatrix(3);
    gm[1][0] = 5;
    setUpPair(3, gm, newValueMatrix(3));
    setOrder({0, 1, 2}, {1, 1, 1});
    rec.phase = indiv::extended;
    rec.loadColoring();
    EXPECT_TRUE(rec.agreedCol.empty());
    rec.buildEdgeListDeleteFirst();
    EXPECT_EQ(rec.calcF(), 1.0);
}

TEST_F(buildTest, commonCoefficientsAreColouredAlongTheLastColoured) {
    // Star with centre 0 plus the edge 3-4. Vertex 0 is rare; the others share
    // a larger frequency, so each later position takes a neighbour of the
    // vertex coloured last, or else the first uncoloured vertex, not the one
    // the order lists (4, 3, 2, 1).
    edgeList e = {{0, 1}, {0, 2}, {0, 3}, {3, 4}};
    setUpPair(5, matrixFromEdges(5, e), matrixFromEdges(5, e));
    setOrder({0, 4, 3, 2, 1}, {1, 3, 3, 3, 3});
    rec.loadColoring();
    EXPECT_EQ(colours(), (std::vector<int>{0, 1, 2, 3, 4}));
    expectBijection();
    // The order of colouring: 0, then 1 (neighbour of 0), then 2 (first
    // uncoloured), 3, 4 (neighbour of 3): the last one coloured is 4.
    EXPECT_EQ(rec.lastColored, 4);
}

struct regularCase {
    int n, degree;
    unsigned seed;
};

void PrintTo(const regularCase& c, std::ostream* os) {
    *os << "n=" << c.n << " degree=" << c.degree << " seed=" << c.seed;
}

class regularPairTest : public buildTest, public ::testing::WithParamInterface<regularCase> {};

TEST_P(regularPairTest, relabelledPairNeedsNoSearch) {
    const regularCase& c = GetParam();
    valueMatrix gm = matrixFromEdges(c.n, randomRegular(c.n, c.degree, c.seed));
    setUpPair(c.n, gm, relabel(gm, c.n, randomPermutation(c.n, c.seed + 100)));
    coutCapture cap;
    rec.expandEdgeValues();
    rec.buildForbidden();
    rec.loadColoring();
    expectBijection();
    EXPECT_EQ(rec.realF(), 0.0) << cap.str();
}

// Dense, half-dense (the program's default density) and sparse (neighbour lists).
INSTANTIATE_TEST_SUITE_P(cases, regularPairTest,
                         ::testing::Values(regularCase{50, 10, 2}, regularCase{120, 60, 1},
                                           regularCase{200, 4, 1}),
                         [](const ::testing::TestParamInfo<regularCase>& p) {
                             return "n" + std::to_string(p.param.n) + "d" +
                                    std::to_string(p.param.degree);
                         });

// A budget used up before the extension: no step is made, and the
// construction colours the first vertex by its rule and hands the others the
// free colours in ascending order, a whole mapping for the search after it.
TEST_F(buildTest, budgetUsedUpMakesNoStepAndAWholeMapping) {
    valueMatrix gm = matrixFromEdges(50, randomRegular(50, 10, 2));
    setUpPair(50, gm, relabel(gm, 50, randomPermutation(50, 102)));
    struct clockBack {
        ~clockBack() { setMonotonicClock(nullptr); }
    } back;
    setMonotonicClock([] { return 1LL << 50; });
    coutCapture cap;
    rec.expandEdgeValues();
    rec.buildForbidden();
    rec.loadColoring();
    EXPECT_EQ(cap.str(), ", steps=0[Time budget of 9999 s reached]");
    expectBijection();
    const int first = rec.col[orderedVtxGlobal[0]];
    std::vector<int> rest;
    for (int c = 0; c < 50; c++)
        if (c != first)
            rest.push_back(c);
    std::vector<int> others;
    for (int v = 0; v < 50; v++)
        if (v != orderedVtxGlobal[0])
            others.push_back(rec.col[v]);
    EXPECT_EQ(others, rest);
}

TEST_F(buildTest, nullAndOneVertexPairs) {
    setUpPair(0, newValueMatrix(0), newValueMatrix(0));
    {
        coutCapture cap;
        rec.expandEdgeValues(); // the step limit 0 is reached at once
        rec.buildForbidden();
        rec.loadColoring();
        EXPECT_EQ(cap.str(), "");
    }
    release();
    setUpPair(1, newValueMatrix(1), newValueMatrix(1));
    coutCapture cap;
    rec.expandEdgeValues();
    rec.buildForbidden();
    rec.loadColoring(); // only the first vertex
    EXPECT_EQ(cap.str(), ", steps=0(noprog)");
    EXPECT_EQ(rec.col[0], 0);
    EXPECT_EQ(rec.vtxOfCol[0], 0);
}

using buildDeathTest = buildTest;

TEST_F(buildTest, firstVertexWithoutAdmissibleColourEndsTheRun) {
    // A path and a star on four vertices: the same number of edges, but no
    // vertex of the star matches the rarest vertex of the path.
    setUpPair(4, matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}}),
              matrixFromEdges(4, {{0, 1}, {0, 2}, {0, 3}}));
    EXPECT_RUN_END(
        {
            rec.expandEdgeValues();
            rec.buildForbidden();
            rec.loadColoring();
        },
        1,
        "\nA line in the forbidding matrix F if full of 1's\nThe graphs are surely NOT "
        "ISOMORPHIC.\n$");
}

TEST_F(buildTest, firstVertexBarredFromEveryColour) {
    setUpPair(3, newValueMatrix(3), newValueMatrix(3));
    setOrder({2, 0, 1}, {1, 1, 1});
    for (int c = 0; c < 3; c++)
        forb.set(2, c);
    EXPECT_RUN_END({ rec.loadColoring(); }, 1,
                   "^\nA line in the forbidding matrix F if full of 1's\n");
}

TEST_F(buildTest, noColourLeftIsAGuard) {
    // Colours held by a vertex that does not exist break the invariant the
    // guard watches.
    setUpPair(3, newValueMatrix(3), newValueMatrix(3));
    setOrder({0, 1, 2}, {1, 1, 1});
    rec.vtxOfCol[1] = rec.vtxOfCol[2] = 7;
    EXPECT_RUN_END(
        { rec.loadColoring(); }, 1,
        "^Trying to assign to vertex 1 the color -1becaus any choice produces more conflicts "
        "than 2147483646\nI could not assign all vertices a color, cannot generate initial "
        "permutation. I preffer to exit!\n$");
}

// An operation called out of the order of a run stops at an assertion that
// names it and the phase, before it reads what that phase freed or has not
// made yet (the edge lists after the extension, the coefficients before it).
TEST_F(buildDeathTest, operationsOutOfPhaseOrderAssert) {
#ifdef NDEBUG
    GTEST_SKIP() << "the internal asserts are compiled out (NDEBUG)";
#endif
    const edgeList cycle = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}};
    setUpPair(6, matrixFromEdges(6, cycle), matrixFromEdges(6, cycle));
    EXPECT_DEATH(rec.buildForbidden(), "indiv::buildForbidden needs a record extended, not "
                                       "initialised");
    EXPECT_DEATH(
        {
            rec.expandEdgeValues();
            rec.calcF();
        },
        "indiv::calcF needs a record initialised or searching, not extended");
    EXPECT_DEATH(
        {
            rec.expandEdgeValues();
            rec.buildForbidden();
            rec.loadColoring();
            rec.onePassLs();
        },
        "indiv::onePassLs needs a record initialised or searching, not coloured");
    EXPECT_DEATH(
        {
            indiv fresh;
            fresh.expandEdgeValues();
        },
        "indiv::expandEdgeValues needs a record initialised, not created");
    // In order, the same calls go through.
    coutCapture out;
    rec.expandEdgeValues();
    rec.buildForbidden();
    rec.loadColoring();
    rec.buildEdgeListDeleteFirst();
    EXPECT_EQ(rec.phase, indiv::searching);
    EXPECT_EQ(rec.calcF(), 0.0);
}

TEST_F(buildDeathTest, nextVertexWithEveryVertexColouredAsserts) {
#ifdef NDEBUG
    GTEST_SKIP() << "the internal asserts are compiled out (NDEBUG)";
#endif
    setUpPair(2, newValueMatrix(2), newValueMatrix(2));
    rec.assignCol(0, 1);
    rec.assignCol(1, 0);
    EXPECT_DEATH(rec.chooseNextToColor(), "aPossibility!=-1");
}

// ---------------------------------------------------------------------------
// Fast kernels against the plain passes
// ---------------------------------------------------------------------------

// A random symmetric 0/1 matrix, optionally with a few loops.
mat randomAdjacency(int n, double density, bool loops, std::mt19937& gen) {
    std::uniform_real_distribution<double> u(0, 1);
    mat m(n, std::vector<unsigned>(n, 0));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            if (u(gen) < density)
                m[i][j] = m[j][i] = 1;
    if (loops)
        for (int i = 0; i < n; i += 7)
            m[i][i] = 1;
    return m;
}

valueMatrix fromMat(const mat& m) {
    int n = static_cast<int>(m.size());
    valueMatrix v = newValueMatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            v[i][j] = m[i][j];
    return v;
}

// The same cells held in 16 bits, as the run's readers hold a pair read from
// bits; every cell of m must be below 2^16.
valueMatrix narrowFromMat(const mat& m) {
    int n = static_cast<int>(m.size());
    valueMatrix v = newValueMatrix(n);
    narrowValueMatrix(v, n);
    narrowRows rows = narrowOf(v);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            rows[i][j] = static_cast<uint16_t>(m[i][j]);
    return v;
}

// Either width of a matrix of cells.
enum class width { wide, narrow };
valueMatrix fromMat(const mat& m, width w) {
    return w == width::narrow ? narrowFromMat(m) : fromMat(m);
}

class kernelTest : public buildTest, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        setWorkerCount(0);
        usePortableKernels(false);
        buildTest::TearDown();
    }
};

// Values of each width whose low bits are 0, or only the highest is set.
const std::vector<unsigned> kWideValues = {0, 0, 1, 256, 0x80000000u, 0xFFFFFFFFu};
const std::vector<unsigned> kNarrowValues = {0, 0, 1, 256, 0x8000u, 0xFFFFu};

// The ways a row kernel runs, against each other: the portable way and the
// widest vector way, on cells of each width.
const std::pair<bitKernel, width> kKernelsAndWidths[] = {{bitKernel::portable, width::wide},
                                                         {bitKernel::avx512, width::wide},
                                                         {bitKernel::portable, width::narrow},
                                                         {bitKernel::avx512, width::narrow}};

// A row of n cells drawn from values, with room past its end for the vector
// ways' reads; the cells past n are not 0, so that they would show if read.
template <class cell>
std::vector<cell> randomRow(int n, const std::vector<unsigned>& values, std::mt19937& gen) {
    std::vector<cell> row(static_cast<size_t>(n) + 2, static_cast<cell>(values.back()));
    for (int j = 0; j < n; j++)
        row[static_cast<size_t>(j)] = static_cast<cell>(values[gen() % values.size()]);
    return row;
}

// Limits the kernels to widest and gives the row of width w as plain values;
// way names the kernel in use and the width, for the test's trace.
std::vector<unsigned> rowOfWay(bitKernel widest, width w, const std::vector<unsigned>& wide,
                               const std::vector<uint16_t>& narrow, std::string& way) {
    limitKernels(widest);
    way = std::to_string(static_cast<int>(kernelInUse())) +
          (w == width::narrow ? " 16-bit" : " 32-bit");
    return w == width::narrow ? std::vector<unsigned>(narrow.begin(), narrow.end()) : wide;
}

// A row of values of either width as bits, and a row of bits with its
// columns permuted, the portable way and the widest, against the
// definitions: values whose low bits are 0 count, the bits past n are
// cleared and nothing past the row's words is written.
TEST_P(kernelTest, nonzeroBitsEqualTheirDefinition) {
    const int n = GetParam();
    std::mt19937 gen(n + 5);
    const std::vector<unsigned> wide = randomRow<unsigned>(n, kWideValues, gen);
    const std::vector<uint16_t> narrow = randomRow<uint16_t>(n, kNarrowValues, gen);
    const size_t words = (static_cast<size_t>(n) + 63) / 64;
    for (auto [widest, w] : kKernelsAndWidths) {
        std::string way;
        const std::vector<unsigned> row = rowOfWay(widest, w, wide, narrow, way);
        SCOPED_TRACE(way);
        std::vector<uint64_t> out(words + 1, ~uint64_t(0));
        if (w == width::narrow)
            nonzeroBits(narrow.data(), n, out.data());
        else
            nonzeroBits(wide.data(), n, out.data());
        for (int j = 0; j < static_cast<int>(64 * words); j++)
            ASSERT_EQ((out[static_cast<size_t>(j) >> 6] >> (j & 63)) & 1,
                      j < n && row[static_cast<size_t>(j)] != 0 ? 1u : 0u)
                << j;
        EXPECT_EQ(out[words], ~uint64_t(0));
        // The same bits as a bit matrix's row, its columns permuted.
        bitMatrix b(n);
        std::copy(out.begin(), out.begin() + static_cast<long>(words), b.row(0));
        std::vector<int> col(static_cast<size_t>(n));
        std::iota(col.begin(), col.end(), 0);
        std::shuffle(col.begin(), col.end(), gen);
        std::vector<uint64_t> mapped(words + 1, ~uint64_t(0));
        permutedRow(b.row(0), col.data(), n, mapped.data());
        for (int j = 0; j < static_cast<int>(64 * words); j++)
            ASSERT_EQ((mapped[static_cast<size_t>(j) >> 6] >> (j & 63)) & 1,
                      j < n && row[static_cast<size_t>(col[static_cast<size_t>(j)])] != 0 ? 1u : 0u)
                << j;
        EXPECT_EQ(mapped[words], ~uint64_t(0));
    }
}

// A matrix filled from bits, the portable way and the widest, in cells of
// either width, against the definition: a cell is 1 where its bit or its
// mirror's is set, the diagonal included, and the count returned is the sum
// of the cells.
TEST_P(kernelTest, symmetricFillFromBitsEqualsItsDefinition) {
    const int n = GetParam();
    std::mt19937 gen(n + 9);
    bitMatrix b(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (gen() % 3 == 0)
                b.set(i, j);
    for (auto [widest, w] : kKernelsAndWidths) {
        limitKernels(widest);
        SCOPED_TRACE(std::to_string(static_cast<int>(kernelInUse())) +
                     (w == width::narrow ? " 16-bit" : " 32-bit"));
        valueMatrix m = newValueMatrix(n);
        if (w == width::narrow)
            narrowValueMatrix(m, n);
        const long long set = fillSymmetric(b, m);
        long long sum = 0;
        overValueRows(m, [&](auto rows) {
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++) {
                    EXPECT_EQ(rows[i][j], b.has(i, j) || b.has(j, i) ? 1u : 0u) << i << "," << j;
                    sum += rows[i][j];
                }
            return 0;
        });
        EXPECT_EQ(set, sum);
        freeValueMatrix(m);
    }
}

// A row of bars from keys, the portable way and the widest, against the
// definition: written over stale words or added to them, the bits past n
// clear and nothing past the row's words written; and the allowed columns
// found by nextClear from every start are the clear bits, in order.
TEST_P(kernelTest, unequalKeysAsBitsAndTheirClearColumns) {
    const int n = GetParam();
    std::mt19937 gen(n + 7);
    const unsigned keys[] = {3, 3, 3, 0, 0x80000003u, 0xFFFFFFFFu};
    std::vector<unsigned> row(static_cast<size_t>(n));
    for (auto& x : row)
        x = keys[gen() % 6];
    const size_t words = (static_cast<size_t>(n) + 63) / 64;
    std::vector<uint64_t> before(words + 1);
    for (auto& w : before)
        w = (uint64_t(gen()) << 32 | gen()) & 0x5555555555555555ULL;
    for (size_t w = 0; w < words; w++)
        if (64 * w + 64 > static_cast<size_t>(n))
            before[w] &= (uint64_t(1) << (n % 64)) - 1;
    for (bitKernel widest : {bitKernel::portable, bitKernel::avx512}) {
        limitKernels(widest);
        SCOPED_TRACE(static_cast<int>(kernelInUse()));
        for (bool add : {false, true}) {
            SCOPED_TRACE(add);
            std::vector<uint64_t> out = before;
            if (add)
                addUnequalBits(row.data(), 3, n, out.data());
            else
                unequalBits(row.data(), 3, n, out.data());
            for (int j = 0; j < static_cast<int>(64 * words); j++) {
                const bool old = (before[static_cast<size_t>(j) >> 6] >> (j & 63)) & 1;
                ASSERT_EQ((out[static_cast<size_t>(j) >> 6] >> (j & 63)) & 1,
                          j < n && (row[static_cast<size_t>(j)] != 3 || (add && old)) ? 1u : 0u)
                    << j;
            }
            EXPECT_EQ(out[words], before[words]);
            std::vector<int> clear, found;
            for (int j = 0; j < n; j++)
                if (((out[static_cast<size_t>(j) >> 6] >> (j & 63)) & 1) == 0)
                    clear.push_back(j);
            for (int c = nextClear(out.data(), n, 0); c < n; c = nextClear(out.data(), n, c + 1))
                found.push_back(c);
            EXPECT_EQ(found, clear);
            for (int from = 0; from <= n; from++) {
                auto it = std::lower_bound(clear.begin(), clear.end(), from);
                ASSERT_EQ(nextClear(out.data(), n, from), it == clear.end() ? n : *it) << from;
            }
        }
        // The same bits added from 16-bit values, whose vector way must not
        // take a key above 2^16 - 1 for its low half.
        std::vector<uint16_t> narrow(row.begin(), row.end());
        for (unsigned x : {3u, 0x10003u}) {
            SCOPED_TRACE(x);
            std::vector<uint64_t> out = before;
            addUnequalBits(narrow.data(), x, n, out.data());
            for (int j = 0; j < static_cast<int>(64 * words); j++) {
                const bool old = (before[static_cast<size_t>(j) >> 6] >> (j & 63)) & 1;
                ASSERT_EQ((out[static_cast<size_t>(j) >> 6] >> (j & 63)) & 1,
                          j < n && (narrow[static_cast<size_t>(j)] != x || old) ? 1u : 0u)
                    << j;
            }
            EXPECT_EQ(out[words], before[words]);
        }
        // Every column barred: none allowed from any start.
        std::vector<uint64_t> all(words, 0);
        unequalBits(std::vector<unsigned>(static_cast<size_t>(n), 4).data(), 3, n, all.data());
        for (int from = 0; from <= n; from++)
            ASSERT_EQ(nextClear(all.data(), n, from), n) << from;
    }
}

// The nonzero values of a row of either width at the holders of some keys,
// in the keys' order, with their keys: the portable way and the widest
// against the definition, for lists shorter than a block, of whole blocks and
// with a tail. The holder of the last key is the row's last cell, which a
// 16-bit row's vector way reads past.
TEST_P(kernelTest, gatheredNonzerosKeepTheKeysOrder) {
    const int n = GetParam();
    std::mt19937 gen(n + 11);
    const std::vector<unsigned> wide = randomRow<unsigned>(n, kWideValues, gen);
    std::vector<uint16_t> narrow = randomRow<uint16_t>(n, kNarrowValues, gen);
    narrow[static_cast<size_t>(n) - 1] = 7;
    std::vector<int> holder(static_cast<size_t>(n));
    std::iota(holder.begin(), holder.end(), 0);
    std::shuffle(holder.begin(), holder.end(), gen);
    std::vector<int> keys;
    for (int c = 0; c < n; c++)
        if (gen() % 4 != 0)
            keys.push_back(c);
    const int last =
        static_cast<int>(std::find(holder.begin(), holder.end(), n - 1) - holder.begin());
    keys.erase(std::remove(keys.begin(), keys.end(), last), keys.end());
    keys.push_back(last);
    for (auto [widest, w] : kKernelsAndWidths) {
        std::string way;
        const std::vector<unsigned> row = rowOfWay(widest, w, wide, narrow, way);
        SCOPED_TRACE(way);
        std::vector<unsigned> wantValue;
        std::vector<int> wantKey;
        for (int c : keys)
            if (row[static_cast<size_t>(holder[static_cast<size_t>(c)])] != 0) {
                wantValue.push_back(row[static_cast<size_t>(holder[static_cast<size_t>(c)])]);
                wantKey.push_back(c);
            }
        std::vector<unsigned> value(keys.size() + 16);
        std::vector<int> key(keys.size() + 16);
        const size_t got = w == width::narrow
                               ? gatherNonzero(narrow.data(), holder.data(), keys.data(),
                                               keys.size(), value.data(), key.data())
                               : gatherNonzero(wide.data(), holder.data(), keys.data(), keys.size(),
                                               value.data(), key.data());
        ASSERT_EQ(got, wantValue.size());
        EXPECT_TRUE(std::equal(wantValue.begin(), wantValue.end(), value.begin()));
        EXPECT_TRUE(std::equal(wantKey.begin(), wantKey.end(), key.begin()));
    }
}

// Symmetry of a matrix of either width, the portable way and the tiled
// vector ways, against the definition: a symmetric matrix is found so
// whatever its diagonal, and one cell changed off the diagonal, in a
// diagonal tile, a tile below or above it or the rows past the last whole
// tile, and only in its highest bit, is found.
TEST_P(kernelTest, symmetricCellsFindEveryMirrorThatDiffers) {
    const int n = GetParam();
    std::mt19937 gen(n + 13);
    mat m(static_cast<size_t>(n), std::vector<unsigned>(static_cast<size_t>(n)));
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            m[i][j] = m[j][i] = kNarrowValues[gen() % kNarrowValues.size()];
    // Every cell while the matrix is one band of rows (a call on several
    // wakes the workers), else the corners and some drawn at random.
    std::vector<std::pair<int, int>> cells;
    if (n <= 64) {
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                if (i != j)
                    cells.push_back({i, j});
    } else {
        cells = {{1, 0}, {0, 1}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 2}, {n - 2, n - 1}, {17, 30}};
        for (int k = 0; k < 40; k++) {
            const int i = static_cast<int>(gen() % n), j = static_cast<int>(gen() % n);
            if (i != j)
                cells.push_back({i, j});
        }
    }
    for (width w : {width::wide, width::narrow}) {
        valueMatrix v = fromMat(m, w);
        const unsigned top = w == width::narrow ? 0x8000u : 0x80000000u;
        auto symmetric = [&] {
            return w == width::narrow ? symmetricCells(narrowOf(v), n) : symmetricCells(v, n);
        };
        auto flip = [&](int i, int j) {
            if (w == width::narrow)
                narrowOf(v)[i][j] ^= static_cast<uint16_t>(top);
            else
                v[i][j] ^= top;
        };
        for (bitKernel widest : {bitKernel::portable, bitKernel::avx2, bitKernel::avx512}) {
            limitKernels(widest);
            SCOPED_TRACE(std::to_string(static_cast<int>(kernelInUse())) +
                         (w == width::narrow ? " 16-bit" : " 32-bit"));
            flip(n - 1, n - 1);
            ASSERT_TRUE(symmetric());
            flip(n - 1, n - 1);
            for (auto [i, j] : cells) {
                flip(i, j);
                ASSERT_FALSE(symmetric()) << i << "," << j;
                flip(i, j);
            }
            ASSERT_TRUE(symmetric());
        }
        freeValueMatrix(v);
    }
}

TEST_P(kernelTest, bitWalksEqualThePlainPass) {
    const int n = GetParam();
    std::mt19937 gen(n);
    for (bool loops : {false, true}) {
        mat a = randomAdjacency(n, 0.3, loops, gen);
        // The plain pass: next = (adjacency without diagonal) x a.
        mat off = a;
        for (int i = 0; i < n; i++)
            off[i][i] = 0;
        mat expect = multiply(off, a);
        bitMatrix offBits, fullBits;
        offBits.reset(n);
        fullBits.reset(n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                if (off[i][j])
                    offBits.row(i)[j >> 6] |= uint64_t(1) << (j & 63);
                if (a[i][j])
                    fullBits.row(i)[j >> 6] |= uint64_t(1) << (j & 63);
            }
        // Every way up to the widest the processor has (a way it lacks
        // falls back to a plainer one) against the plain pass.
        for (auto [workers, widest] :
             {std::make_pair(1, bitKernel::portable), std::make_pair(3, bitKernel::portable),
              std::make_pair(1, bitKernel::popcnt), std::make_pair(4, bitKernel::avx2),
              std::make_pair(1, bitKernel::avx512), std::make_pair(4, bitKernel::avx512)}) {
            limitKernels(widest);
            SCOPED_TRACE(std::to_string(workers) + " workers, way " +
                         std::to_string(static_cast<int>(kernelInUse())));
            setWorkerCount(workers);
            // Values start as the adjacency; the multiplier wraps on purpose.
            valueMatrix val = fromMat(a);
            valueMatrix store = newValueMatrix(n);
            const unsigned mult = 0x80000001u;
            long long fresh = addWalksFromBits(offBits, loops ? fullBits : offBits, !loops, mult,
                                               val, store, true);
            usePortableKernels(false);
            long long expectFresh = 0;
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++) {
                    ASSERT_EQ(store[i][j], expect[i][j]) << i << "," << j;
                    ASSERT_EQ(val[i][j], a[i][j] + mult * expect[i][j]) << i << "," << j;
                    expectFresh += (i > j && a[i][j] == 0 && expect[i][j] != 0);
                }
            EXPECT_EQ(fresh, expectFresh);
            freeValueMatrix(val);
            freeValueMatrix(store);
            // The same into 16-bit values, whose sums are taken modulo 2^16:
            // the multiplier's high half drops out and its low half wraps.
            limitKernels(widest);
            valueMatrix narrow = narrowFromMat(a);
            const unsigned narrowMult = 0x38001u;
            fresh = addWalksFromBits(offBits, loops ? fullBits : offBits, !loops, narrowMult,
                                     narrowOf(narrow), true);
            usePortableKernels(false);
            const mat got = toMat(narrow, n);
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++)
                    ASSERT_EQ(got[i][j], (a[i][j] + narrowMult * expect[i][j]) & 0xFFFFu)
                        << i << "," << j;
            EXPECT_EQ(fresh, expectFresh);
            freeValueMatrix(narrow);
        }
    }
}

TEST_P(kernelTest, rowAdditionsEqualThePlainPass) {
    const int n = GetParam();
    std::mt19937 gen(n + 1);
    mat a = randomAdjacency(n, 0.2, false, gen);
    mat cur(n, std::vector<unsigned>(n));
    for (auto& row : cur)
        for (auto& x : row)
            x = static_cast<unsigned>(gen());
    mat expect = multiply(a, cur);
    bitMatrix bits;
    bits.reset(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (a[i][j])
                bits.row(i)[j >> 6] |= uint64_t(1) << (j & 63);
    for (int workers : {1, 3}) {
        setWorkerCount(workers);
        valueMatrix c = fromMat(cur), next = newValueMatrix(n), val = fromMat(a);
        for (int i = 0; i < n; i++)
            std::fill(next[i], next[i] + n, 7u); // overwritten, not added to
        multiplyByAdjacency(bits, c, next);
        long long fresh = addScaled(val, next, 3u, n, true);
        long long expectFresh = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                ASSERT_EQ(next[i][j], expect[i][j]);
                ASSERT_EQ(val[i][j], a[i][j] + 3u * expect[i][j]);
                expectFresh += (i > j && a[i][j] == 0 && expect[i][j] != 0);
            }
        EXPECT_EQ(fresh, expectFresh);
        freeValueMatrix(c);
        freeValueMatrix(next);
        freeValueMatrix(val);
    }
}

// The coefficients' pass with every extra asked for gives the coefficients
// of the plain pass, what maxMatValue finds, the lower bits of the nonzero
// cells and the rows' fingerprints, in either width, on matrices that are not
// symmetric: G's largest cell lies above the diagonal, H's on it, where the
// coefficients never look.
TEST_P(kernelTest, coefficientPassTakesItsExtrasFromTheRows) {
    const int n = GetParam();
    std::mt19937 gen(n + 5);
    for (width w : {width::wide, width::narrow}) {
        SCOPED_TRACE(w == width::narrow ? "narrow" : "wide");
        const unsigned top = w == width::narrow ? 0xFFFFu : 0xFFFFFFFFu;
        const unsigned values[] = {0, 0, 1, 256, 7};
        mat mg(n, std::vector<unsigned>(n)), mh(mg);
        for (mat* m : {&mg, &mh})
            for (auto& row : *m)
                for (auto& x : row)
                    x = values[gen() % 5];
        const int at = static_cast<int>(gen() % static_cast<unsigned>(n));
        mg[0][n - 1] = top; // above the diagonal, but for one vertex
        mh[at][at] = top - 1;
        for (int workers : {1, 3}) {
            SCOPED_TRACE(workers);
            setWorkerCount(workers);
            setUpPair(n, fromMat(mg, w), fromMat(mh, w));
            rec.computeCoefs();
            const std::vector<unsigned> coefG(rec.coefG, rec.coefG + n),
                coefH(rec.coefH, rec.coefH + n);
            unsigned largestG = 1, largestH = 1;
            bitMatrix lowerG(n), lowerH(n);
            std::vector<uint64_t> printsG, printsH;
            coefPassExtras extras;
            extras.largestG = &largestG;
            extras.largestH = &largestH;
            extras.lowerG = &lowerG;
            extras.lowerH = &lowerH;
            extras.printsG = &printsG;
            extras.printsH = &printsH;
            rec.computeCoefs(extras);
            EXPECT_EQ(std::vector<unsigned>(rec.coefG, rec.coefG + n), coefG);
            EXPECT_EQ(std::vector<unsigned>(rec.coefH, rec.coefH + n), coefH);
            EXPECT_EQ(largestG, top);
            EXPECT_EQ(largestH, top - 1);
            EXPECT_EQ(largestG, rec.maxMatValue(g));
            EXPECT_EQ(largestH, rec.maxMatValue(h));
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++) {
                    ASSERT_EQ(lowerG.has(i, j), j < i && mg[i][j] != 0) << i << "," << j;
                    ASSERT_EQ(lowerH.has(i, j), j < i && mh[i][j] != 0) << i << "," << j;
                }
            // The fingerprints of the same values held in 32 bits.
            for (auto [prints, m] :
                 {std::make_pair(&printsG, &mg), std::make_pair(&printsH, &mh)}) {
                valueMatrix wide = fromMat(*m);
                EXPECT_EQ(*prints, valueRowFingerprints(wide, n));
                freeValueMatrix(wide);
            }
            release();
        }
    }
}

// 255, 257 and 320 give rows of 4, 5 and 5 words: whole blocks of four words
// and a remainder.
INSTANTIATE_TEST_SUITE_P(awkwardSizes, kernelTest,
                         ::testing::Values(1, 63, 64, 65, 200, 255, 257, 320, 600));

// The adjacency fitness against its definition: on graphs with loops under
// a bijection when one of them is symmetric (by tiles), and under a mapping
// that is no bijection or with neither symmetric (row by row), for one
// worker and several.
TEST_P(kernelTest, adjacencyFitnessEqualsItsDefinition) {
    const int n = GetParam();
    std::mt19937 gen(n + 17);
    const mat mg = randomAdjacency(n, 0.4, true, gen), mh = randomAdjacency(n, 0.6, true, gen);
    // The last row changed, the last column not.
    auto lopsided = [n](mat m) {
        for (int j = 0; j + 1 < n; j++)
            m[static_cast<size_t>(n) - 1][static_cast<size_t>(j)] ^= 1;
        return m;
    };
    std::vector<int> shared = randomPermutation(n, static_cast<unsigned>(n) + 3);
    if (n > 1)
        shared[1] = shared[0];
    for (int workers : {1, 3}) {
        setWorkerCount(workers);
        const std::vector<int> bijection = randomPermutation(n, static_cast<unsigned>(n));
        for (const auto& [gm, hm, colour] :
             {std::make_tuple(mg, mh, bijection), std::make_tuple(mg, mh, shared),
              std::make_tuple(mg, lopsided(mh), bijection),
              std::make_tuple(lopsided(mg), mh, bijection),
              std::make_tuple(lopsided(mg), lopsided(mh), bijection)}) {
            setUpPair(n, fromMat(gm), fromMat(hm));
            std::copy(colour.begin(), colour.end(), rec.col);
            long long real = 0;
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++)
                    real += i != j && gm[i][j] != 0 && hm[colour[i]][colour[j]] == 0;
            EXPECT_EQ(rec.realF(), static_cast<double>(real)) << workers << " workers";
            release();
        }
    }
}

// The full sweeps of the record against their plain definitions, on value
// matrices that are not symmetric and hold values whose low byte is 0, for
// one worker and several.
TEST_P(kernelTest, sweepsEqualTheirDefinitions) {
    const int n = GetParam();
    std::mt19937 gen(n + 2);
    const unsigned values[] = {0, 0, 1, 256, 0xFFFFFFFFu, 7};
    auto randomValues = [&]() {
        mat m(n, std::vector<unsigned>(n));
        for (auto& row : m)
            for (auto& x : row)
                x = values[gen() % 6];
        return m;
    };
    const mat mg = randomValues(), mh = randomValues();
    const std::vector<int> colour = randomPermutation(n, static_cast<unsigned>(n));
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        setWorkerCount(workers);
        setUpPair(n, fromMat(mg), fromMat(mh));
        rec.needEdgeLists();
        std::vector<int> fromG, toG, fromH, toH;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++) {
                if (mg[i][j] != 0) {
                    fromG.push_back(i);
                    toG.push_back(j);
                }
                if (mh[i][j] != 0) {
                    fromH.push_back(i);
                    toH.push_back(j);
                }
            }
        ASSERT_EQ(rec.maxEdg, static_cast<int>(fromG.size()));
        ASSERT_EQ(rec.maxEdgH, static_cast<int>(fromH.size()));
        EXPECT_EQ(std::vector<int>(rec.edgFromG, rec.edgFromG + rec.maxEdg), fromG);
        EXPECT_EQ(std::vector<int>(rec.edgToG, rec.edgToG + rec.maxEdg), toG);
        EXPECT_EQ(std::vector<int>(rec.edgFromH, rec.edgFromH + rec.maxEdgH), fromH);
        EXPECT_EQ(std::vector<int>(rec.edgToH, rec.edgToH + rec.maxEdgH), toH);

        std::vector<unsigned> coefG(n, 0), coefH(n, 0);
        unsigned largest = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                ASSERT_EQ(rec.adjG.has(i, j), mg[i][j] != 0);
                ASSERT_EQ(rec.adjH.has(i, j), mh[i][j] != 0);
                largest = std::max(largest, mh[i][j]);
                if (j < i) {
                    coefG[i] += mg[i][j];
                    coefG[j] += mg[i][j];
                    coefH[i] += mh[i][j];
                    coefH[j] += mh[i][j];
                }
            }
        rec.computeCoefs();
        EXPECT_EQ(std::vector<unsigned>(rec.coefG, rec.coefG + n), coefG);
        EXPECT_EQ(std::vector<unsigned>(rec.coefH, rec.coefH + n), coefH);
        EXPECT_EQ(rec.maxMatValue(h), largest);

        rec.phase = indiv::extended; // the bars need only the coefficients and loops
        rec.buildForbidden();
        rec.phase = indiv::searching;
        std::copy(colour.begin(), colour.end(), rec.col);
        long long real = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                bool barred = coefG[i] != coefH[j] || rec.adjG.has(i, i) != rec.adjH.has(j, j);
                ASSERT_EQ(forb.has(i, j), barred) << i << "," << j;
                real += i != j && rec.adjG.has(i, j) && !rec.adjH.has(colour[i], colour[j]);
            }
        EXPECT_EQ(rec.realF(), static_cast<double>(real));
        release();
    }
}

// The adjacency bits of the extension come out the same from the values
// (no list made), from the sorted lists and from lists in any order, with
// their pairs either way round.
TEST_F(buildTest, extensionDoesNotDependOnTheOrderOfTheLists) {
    const int n = 150;
    valueMatrix gm = matrixFromEdges(n, randomRegular(n, 8, 11));
    const mat start = toMat(gm, n);
    enum source { values, sortedLists, shuffledLists };
    mat extended[3][2];
    for (source from : {values, sortedLists, shuffledLists}) {
        setUpPair(n, fromMat(start), fromMat(start));
        if (from != values)
            rec.needEdgeLists();
        if (from == shuffledLists) {
            std::reverse(rec.edgFromG, rec.edgFromG + rec.maxEdg);
            std::reverse(rec.edgToG, rec.edgToG + rec.maxEdg);
            for (int t = 0; t < rec.maxEdgH; t += 2)
                std::swap(rec.edgFromH[t], rec.edgToH[t]);
        }
        coutCapture out;
        rec.expandEdgeValues();
        extended[from][0] = toMat(g, n);
        extended[from][1] = toMat(h, n);
        release();
    }
    freeValueMatrix(gm);
    for (source from : {values, shuffledLists}) {
        EXPECT_EQ(extended[from][0], extended[sortedLists][0]);
        EXPECT_EQ(extended[from][1], extended[sortedLists][1]);
    }
    EXPECT_NE(extended[values][0], start); // the extension did take a step
}

// The whole extension and construction give the same values, output and
// mapping whatever the number of workers.
TEST_F(buildTest, resultsDoNotDependOnTheWorkers) {
    struct run {
        std::string out;
        mat g, h;
        std::vector<int> col;
    };
    auto once = [&](int workers, const edgeList& e, int n) {
        setWorkerCount(workers);
        valueMatrix gm = matrixFromEdges(n, e);
        std::vector<int> p = randomPermutation(n, 5);
        setUpPair(n, gm, relabel(gm, n, p));
        coutCapture out;
        rec.expandEdgeValues();
        rec.buildForbidden();
        rec.loadColoring();
        run r{out.str(), toMat(g, n), toMat(h, n), colours()};
        release();
        return r;
    };
    for (const auto& [e, n] : {std::make_pair(randomRegular(130, 6, 3), 130),
                               std::make_pair(randomRegular(90, 44, 4), 90)}) {
        run one = once(1, e, n), many = once(5, e, n);
        EXPECT_EQ(one.out, many.out);
        EXPECT_EQ(one.g, many.g);
        EXPECT_EQ(one.h, many.h);
        EXPECT_EQ(one.col, many.col);
    }
    setWorkerCount(0);
}

// A matrix made narrow holds its cells in the first half of its block; widened
// in place it holds the same values in 32-bit rows again, whatever the order.
TEST(narrowValues, widenedInPlaceTheyKeepEveryCell) {
    std::mt19937 gen(3);
    for (int n : {1, 2, 63, 64, 65, 200}) {
        SCOPED_TRACE(n);
        mat m(n, std::vector<unsigned>(n));
        for (auto& row : m)
            for (auto& x : row)
                x = kNarrowValues[gen() % kNarrowValues.size()];
        valueMatrix v = narrowFromMat(m);
        ASSERT_NE(narrowOf(v), nullptr);
        if (n > 1) {
            EXPECT_EQ(v[1], nullptr); // no 32-bit row to read by mistake
        }
        EXPECT_EQ(toMat(v, n), m);
        widenValueMatrix(v, n);
        EXPECT_EQ(narrowOf(v), nullptr);
        EXPECT_EQ(toMat(v, n), m);
        freeValueMatrix(v);
    }
}

// The whole record on a pair held in 16 bits gives what it gives on the same
// pair in 32 bits: the extension's output and values, the mapping and the
// search, and the operations the tests pin. A pair whose extension ends after
// one step keeps its values narrow; force's extra step widens them first.
TEST_F(buildTest, narrowValuesGiveWhatWideOnesGive) {
    struct run {
        std::string out;
        mat g, h;
        std::vector<int> col;
        double fit;
        std::vector<int> probes;
        bool narrow;
    };
    auto once = [&](width w, const mat& a, const mat& b, int forced, bool shuffled) {
        force = forced;
        const int n = static_cast<int>(a.size());
        setUpPair(n, fromMat(a, w), fromMat(b, w));
        coutCapture out;
        rec.expandEdgeValues();
        rec.buildForbidden();
        rec.loadColoring();
        run r{"", toMat(g, n), toMat(h, n), {}, 0, {}, narrowOf(g) != nullptr};
        // Colours exchanged along a cycle give the search conflicts to mend.
        if (shuffled)
            for (int v = 0; v + 13 < n; v += 13) {
                std::swap(rec.col[v], rec.col[v + 13]);
                rec.vtxOfCol[rec.col[v]] = v;
                rec.vtxOfCol[rec.col[v + 13]] = v + 13;
            }
        rec.buildEdgeListDeleteFirst();
        rec.calcF();
        for (int v = 0; v < n; v += 7) {
            r.probes.push_back(rec.conflictValue(v));
            r.probes.push_back(rec.valueMove(v, (v * 5 + 3) % n));
        }
        rec.ls();
        r.fit = rec.f();
        r.col = colours();
        std::fill(rec.col, rec.col + n, -1);
        std::fill(rec.vtxOfCol, rec.vtxOfCol + n, -1);
        rec.assignCol(n - 1, 0);
        for (int c = 0; c < n; c += 5)
            r.probes.push_back(rec.score(0, c, n));
        r.probes.push_back(rec.chooseNextToColor());
        r.out = out.str();
        release();
        force = 0;
        return r;
    };
    const int n = 120;
    valueMatrix gm = matrixFromEdges(n, randomRegular(n, 40, 7));
    const mat a = toMat(gm, n);
    valueMatrix hm = relabel(gm, n, randomPermutation(n, 9));
    const mat b = toMat(hm, n);
    freeValueMatrix(gm);
    freeValueMatrix(hm);
    for (auto [forced, shuffled] :
         {std::make_pair(0, false), std::make_pair(0, true), std::make_pair(1, true)}) {
        SCOPED_TRACE(std::to_string(forced) + (shuffled ? " shuffled" : ""));
        const run wide = once(width::wide, a, b, forced, shuffled);
        const run narrow = once(width::narrow, a, b, forced, shuffled);
        EXPECT_EQ(narrow.out, wide.out);
        EXPECT_EQ(narrow.g, wide.g);
        EXPECT_EQ(narrow.h, wide.h);
        EXPECT_EQ(narrow.col, wide.col);
        EXPECT_EQ(narrow.fit, wide.fit);
        EXPECT_EQ(narrow.probes, wide.probes);
        EXPECT_FALSE(wide.narrow);
        EXPECT_EQ(narrow.narrow, forced == 0) << narrow.out;
        if (shuffled) {
            EXPECT_NE(wide.out.find("Done moves="), std::string::npos) << wide.out;
        }
    }
}

// The first step keeps 16-bit values only where its sums fit, the largest
// value of either graph counted: otherwise they are widened first, and come
// out as 32-bit ones do.
TEST_F(buildTest, aFirstStepWhoseSumsMayNotFitWidensTheValues) {
    const int n = 40;
    struct fitCase {
        unsigned edgeG, edgeH;
        bool staysNarrow;
    } cases[] = {
        {1, 1, true}, {1, 65500, false}, {30000, 30000, false}, {600, 900, true}, {1, 65400, true}};
    for (const fitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.edgeG) + " " + std::to_string(c.edgeH));
        // A circulant of half density: no vertex stands out before the step,
        // and every pair is valued after it, which ends the extension.
        mat a(n, std::vector<unsigned>(n, 0)), b = a;
        for (int i = 0; i < n; i++)
            for (int d = 1; d <= n / 4; d++) {
                const int j = (i + d) % n;
                a[i][j] = a[j][i] = c.edgeG;
                b[i][j] = b[j][i] = c.edgeH;
            }
        mat values[2][2];
        bool narrow = false;
        for (width w : {width::wide, width::narrow}) {
            setUpPair(n, fromMat(a, w), fromMat(b, w));
            coutCapture out;
            rec.expandEdgeValues();
            ASSERT_NE(out.str().find("steps=1"), std::string::npos) << out.str();
            values[w == width::narrow][0] = toMat(g, n);
            values[w == width::narrow][1] = toMat(h, n);
            if (w == width::narrow)
                narrow = narrowOf(g) != nullptr;
            release();
        }
        EXPECT_EQ(values[1][0], values[0][0]);
        EXPECT_EQ(values[1][1], values[0][1]);
        EXPECT_EQ(narrow, c.staysNarrow);
    }
}

// The construction's fast walk gives exactly what the plain operations give:
// a reference built from score, chooseNextToColor and identicalValVectors.
TEST_F(buildTest, constructionEqualsThePlainOperations) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        int n = 40 + static_cast<int>(seed) * 7;
        edgeList e = randomRegular(n % 2 ? n + 1 : n, 4 + 2 * static_cast<int>(seed), seed);
        n = n % 2 ? n + 1 : n;
        valueMatrix gm = matrixFromEdges(n, e);
        // H: G relabelled, with one edge moved so that conflicts appear.
        valueMatrix hm = relabel(gm, n, randomPermutation(n, seed + 10));
        std::swap(hm[0][1], hm[0][2]);
        std::swap(hm[1][0], hm[2][0]);
        force = seed % 2;
        setUpPair(n, gm, hm);
        {
            coutCapture quiet;
            rec.expandEdgeValues();
        }
        rec.buildForbidden();

        // The reference construction, step by step.
        indiv& r = rec;
        int f0 = orderedVtxGlobal[0], fc = -1;
        for (int c = 0; c < n && fc < 0; c++)
            if (!r.forb->has(f0, c) && r.identicalValVectors(r.valG[f0], r.valH[c]))
                fc = c;
        ASSERT_GE(fc, 0);
        r.assignCol(f0, fc);
        for (int j = 1; j < n; j++) {
            int v = orderedVtxGlobal[j];
            if (coefFreq[orderedVtxGlobal[j]] > coefFreq[orderedVtxGlobal[0]])
                v = r.chooseNextToColor();
            int best = -1, ms = 2147483647;
            int last = r.lastColored;
            unsigned gLast = r.valG[last][v];
            for (int pass = 0; pass < 2; pass++)
                for (int c = 0; c < n && ms > 0; c++) {
                    if ((r.valH[r.col[last]][c] == gLast) != (pass == 0))
                        continue;
                    int sc = r.score(v, c, min(2147483646, ms));
                    if (sc <= ms) {
                        ms = sc;
                        best = c;
                    }
                }
            if ((j == 1 || force) && !r.identicalValVectors(r.valG[v], r.valH[best]))
                for (int c = 0; c < n; c++)
                    if (r.vtxOfCol[c] == -1 && !r.forb->has(v, c) &&
                        r.identicalValVectors(r.valG[v], r.valH[c])) {
                        best = c;
                        break;
                    }
            r.assignCol(v, best);
        }
        std::vector<int> reference = colours();
        for (int v = 0; v < n; v++)
            r.col[v] = r.vtxOfCol[v] = -1;
        rec.loadColoring();
        EXPECT_EQ(colours(), reference) << "seed " << seed;
        expectBijection();
        release();
    }
}

// ---------------------------------------------------------------------------
// The construction against its reference, on pairs whose first mapping has
// many conflicts
// ---------------------------------------------------------------------------

// A value matrix of n + 1 vertices: vertex 0 has no value towards any other
// (so that both graphs of a pair have a first vertex with the same row), the
// others are vertex i - 1 of m.
valueMatrix withIsolatedFirst(const mat& m) {
    const int n = static_cast<int>(m.size());
    valueMatrix v = newValueMatrix(n + 1);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            v[i + 1][j + 1] = m[static_cast<size_t>(i)][static_cast<size_t>(j)];
    return v;
}

mat adjacencyOf(int n, const edgeList& e) {
    mat m(static_cast<size_t>(n), std::vector<unsigned>(static_cast<size_t>(n), 0));
    for (auto [a, b] : e)
        m[static_cast<size_t>(a)][static_cast<size_t>(b)] =
            m[static_cast<size_t>(b)][static_cast<size_t>(a)] = 1;
    return m;
}

mat relabelled(const mat& m, const std::vector<int>& p) {
    mat r(m.size(), std::vector<unsigned>(m.size(), 0));
    for (size_t i = 0; i < m.size(); i++)
        for (size_t j = 0; j < m.size(); j++)
            r[static_cast<size_t>(p[i])][static_cast<size_t>(p[j])] = m[i][j];
    return r;
}

// m after the given number of degree-keeping switches (a-b, c-d become a-c,
// b-d where those are no edges yet).
mat switched(mat m, int switches, unsigned seed) {
    std::mt19937 gen(seed);
    const int n = static_cast<int>(m.size());
    auto at = [&](int i, int j) -> unsigned& {
        return m[static_cast<size_t>(i)][static_cast<size_t>(j)];
    };
    for (int done = 0; done < switches;) {
        int a = static_cast<int>(gen() % n), b = static_cast<int>(gen() % n);
        int c = static_cast<int>(gen() % n), d = static_cast<int>(gen() % n);
        if (a == c || a == d || b == c || b == d || !at(a, b) || !at(c, d) || at(a, c) || at(b, d))
            continue;
        at(a, b) = at(b, a) = at(c, d) = at(d, c) = 0;
        at(a, c) = at(c, a) = at(b, d) = at(d, b) = 1;
        done++;
    }
    return m;
}

// Random values 0 .. top - 1 in every cell (symmetric: mirrored below the
// diagonal), diagonal 0; scattered, the nonzero values are spread over all 32
// bits instead, as the extension's values are.
mat randomValues(int n, unsigned top, bool symmetric, unsigned seed, bool scattered = false) {
    std::mt19937 gen(seed);
    auto draw = [&]() -> unsigned {
        unsigned x = gen() % top;
        return scattered && x != 0 ? (x * 2654435761u) ^ (x << 20) ^ 0x5bd1e995u : x;
    };
    mat m(static_cast<size_t>(n), std::vector<unsigned>(static_cast<size_t>(n), 0));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (i != j && (!symmetric || j < i))
                m[static_cast<size_t>(i)][static_cast<size_t>(j)] = draw();
    if (symmetric)
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++)
                m[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                    m[static_cast<size_t>(j)][static_cast<size_t>(i)];
    return m;
}

mat uniformRandom(int n, double p, unsigned seed) {
    std::mt19937 gen(seed);
    std::bernoulli_distribution edge(p);
    edgeList e;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            if (edge(gen))
                e.push_back({i, j});
    return adjacencyOf(n, e);
}

mat withLoops(mat m, int every, int from) {
    for (size_t i = static_cast<size_t>(from); i < m.size(); i += static_cast<size_t>(every))
        m[i][i] = 1;
    return m;
}

struct greedyPair {
    const char* name;
    mat g, h; // without the isolated first vertex
    // The extension and the forbidden matrix; else the values are taken as
    // they are and nothing is barred.
    bool extend;
    int force;
    // Whether at least a third of the positions find no colour of score 0:
    // the positions whose every colour is scored.
    bool conflicting;
};

void PrintTo(const greedyPair& c, std::ostream* os) {
    *os << c.name;
}

std::vector<greedyPair> greedyPairs() {
    mat reg60 = adjacencyOf(60, randomRegular(60, 8, 1));
    mat dense79 = adjacencyOf(79, randomRegular(79, 40, 2));
    mat regA = adjacencyOf(99, randomRegular(99, 50, 3));
    mat regB = adjacencyOf(99, randomRegular(99, 50, 4));
    mat sparseA = adjacencyOf(90, randomRegular(90, 4, 5));
    mat sparseB = adjacencyOf(90, randomRegular(90, 4, 6));
    mat small = adjacencyOf(40, randomRegular(40, 20, 7));
    mat path4 = adjacencyOf(4, {{0, 1}, {1, 2}, {2, 3}});
    mat star4 = adjacencyOf(4, {{0, 1}, {0, 2}, {0, 3}});
    return {
        // Isomorphic: most positions find a colour of score 0.
        {"relabelledRegular", reg60, relabelled(reg60, randomPermutation(60, 11)), true, 0, false},
        {"relabelledDenseForce", small, relabelled(small, randomPermutation(40, 12)), true, 1,
         false},
        // Not isomorphic, the same degrees: many positions without a 0.
        {"manyEdgesSwitched", dense79,
         relabelled(switched(dense79, 300, 13), randomPermutation(79, 14)), true, 0, true},
        {"twoRandomRegular", regA, relabelled(regB, randomPermutation(99, 15)), true, 0, true},
        {"twoRandomRegularForce", small, adjacencyOf(40, randomRegular(40, 20, 8)), true, 1, true},
        {"twoSparseRegular", sparseA, sparseB, true, 0, true},
        // Degrees that differ: the forbidden matrix bars most colours.
        {"twoUniformRandom", uniformRandom(80, 0.5, 16), uniformRandom(80, 0.5, 17), true, 0, true},
        {"loopsInBoth", withLoops(regA, 7, 0), withLoops(regB, 7, 3), true, 0, true},
        // Few distinct values: many agreements and ties.
        {"fewValues", randomValues(70, 3, true, 18), randomValues(70, 3, true, 19), false, 0, true},
        // Large enough for the table's updates to run on the workers.
        {"twoValuesLarge", randomValues(700, 2, true, 26), randomValues(700, 2, true, 27), false, 0,
         true},
        {"scatteredValues", randomValues(120, 300, true, 22, true),
         randomValues(120, 300, true, 23, true), false, 0, true},
        {"asymmetricValues", randomValues(50, 4, false, 20), randomValues(50, 4, false, 21), false,
         0, true},
        // Small pairs: one vertex, and a path against a star.
        {"oneVertex", mat{}, mat{}, true, 0, false},
        {"pathAndStar", path4, star4, true, 0, false},
        {"pathAndStarValues", path4, star4, false, 1, false},
        {"tinyFewValues", randomValues(4, 2, true, 24), randomValues(4, 2, true, 25), false, 0,
         false},
    };
}

class greedyReferenceTest : public buildTest, public ::testing::WithParamInterface<greedyPair> {
protected:
    void TearDown() override {
        setConstructionTable(kTableAfter, kTableAfterReads);
        setWorkerCount(0);
        usePortableKernels(false);
        buildTest::TearDown();
    }
};

// Whether the scores are counted over the coloured vertices throughout, come
// from the table of agreements from the start, or from partway on, the
// mapping is the reference's, and so are the last vertex and its score.
TEST_P(greedyReferenceTest, constructionEqualsTheReference) {
    const greedyPair& c = GetParam();
    const int n = static_cast<int>(c.g.size()) + 1;
    force = c.force;
    setUpPair(n, withIsolatedFirst(c.g), withIsolatedFirst(c.h));
    if (c.extend) {
        coutCapture quiet;
        rec.expandEdgeValues();
        rec.buildForbidden();
    } else {
        // The order of the coefficients; their forbidden matrix would bar
        // nearly every colour of such values.
        rec.buildCoefTestHeterogenity();
        rec.phase = indiv::extended;
    }
    greedyResult want = referenceGreedyColouring(rec);
    ASSERT_TRUE(want.complete);
    setWorkerCount(3);
    if (c.conflicting) {
        EXPECT_GE(3 * want.withoutZero, n);
    }
    // The row helpers the construction scans the colours with, the
    // portable way and the widest.
    for (bitKernel widest : {bitKernel::portable, bitKernel::avx512}) {
        limitKernels(widest);
        SCOPED_TRACE(static_cast<int>(kernelInUse()));
        for (double factor : {-1.0, 0.0, 0.05, 1.0, 16.0}) {
            for (int v = 0; v < n; v++)
                rec.col[v] = rec.vtxOfCol[v] = -1;
            rec.phase = indiv::extended;
            setConstructionTable(factor);
            rec.loadColoring();
            EXPECT_EQ(colours(), want.col) << "factor " << factor;
            EXPECT_EQ(rec.lastColored, want.lastColored) << "factor " << factor;
            EXPECT_EQ(rec.minScore, want.minScore) << "factor " << factor;
        }
    }
    // The fitness of the mapping made, whether the construction vouched for
    // it or not, and of the mapping once two colours are exchanged.
    auto plainConflicts = [&] {
        int count = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++)
                count += rec.valG[i][j] != 0 && rec.valG[i][j] != rec.valH[rec.col[i]][rec.col[j]];
        return count;
    };
    const bool vouched = !rec.agreedCol.empty();
    if (want.withoutZero > 0) {
        EXPECT_FALSE(vouched);
    }
    if (std::string(c.name) == "relabelledDenseForce") {
        EXPECT_TRUE(vouched);
    }
    rec.buildEdgeListDeleteFirst();
    EXPECT_EQ(rec.calcF(), plainConflicts()) << "vouched " << vouched;
    EXPECT_TRUE(rec.agreedCol.empty());
    if (n >= 3) {
        std::swap(rec.col[1], rec.col[2]);
        rec.vtxOfCol[rec.col[1]] = 1;
        rec.vtxOfCol[rec.col[2]] = 2;
        EXPECT_EQ(rec.calcF(), plainConflicts());
    }
}

INSTANTIATE_TEST_SUITE_P(pairs, greedyReferenceTest, ::testing::ValuesIn(greedyPairs()),
                         [](const ::testing::TestParamInfo<greedyPair>& p) {
                             return std::string(p.param.name);
                         });

} // namespace buildTests

// ---------------------------------------------------------------------------
// Swap moves, local search and annealing
// ---------------------------------------------------------------------------

// A controllable calendar clock for the time limit of the annealing search:
// while it is on, it counts the calls and reports 9999 seconds after the
// first call until the call numbered expireAt, and 10000 seconds from then on.
// A monotonic clock that reads 1000 s at its first call, stays 1 ms short of
// the end of the default budget (9999 s) until its expireAt-th call, and is at
// that end from then on.
namespace fakeClock {
int calls = 0;
int expireAt = 0;
const long long base = 1000000;
long long read() {
    calls++;
    if (calls == 1)
        return base;
    return base + (calls >= expireAt ? 9999000 : 9998999);
}
// Clock readings inside one annealing run of the given number of attempts.
int inAnnealing(int attempts) {
    return attempts >> 18;
}
void start(int expiry) {
    calls = 0;
    expireAt = expiry;
    setMonotonicClock(read);
    startRunClock();
}
} // namespace fakeClock

namespace searchTests {

class searchTest : public grafeqTest {
protected:
    // Each case that needs a clean record takes a new one; the records and
    // their matrices end with the case.
    matrixKeeper kept;
    std::vector<std::unique_ptr<indiv>> records;
    indiv* rec = nullptr;
    int n = 0;

    indiv* newRecord() {
        records.push_back(std::make_unique<indiv>());
        rec = records.back().get();
        return rec;
    }

    void TearDown() override { setMonotonicClock(nullptr); }

    // Sets up rec on G and H with an all-zero forbidden matrix (returned).
    bitMatrix& setUpPair(int n_, valueMatrix g, valueMatrix h) {
        newRecord();
        n = n_;
        bitMatrix* forb = kept.newBits(n);
        rec->init(n, n, 0, kept.keep(g), kept.keep(h), forb);
        return *forb;
    }
    void mapBy(const std::vector<int>& p) {
        for (size_t v = 0; v < p.size(); v++) {
            rec->col[v] = p[v];
            rec->vtxOfCol[p[v]] = static_cast<int>(v);
        }
        rec->calcF();
    }
    void mapIdentity() {
        std::vector<int> p(n);
        for (int i = 0; i < n; i++)
            p[i] = i;
        mapBy(p);
    }
    std::vector<int> colours() const { return std::vector<int>(rec->col, rec->col + n); }
    // Conflicting value pairs, counted without touching rec->fit.
    int recount() const {
        int c = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++)
                c += rec->valG[i][j] != 0 && rec->valG[i][j] != rec->valH[rec->col[i]][rec->col[j]];
        return c;
    }
    bool inversePermutations() const {
        for (int v = 0; v < n; v++)
            if (rec->col[v] < 0 || rec->col[v] >= n || rec->vtxOfCol[rec->col[v]] != v)
                return false;
        return true;
    }
    std::string onePass() {
        coutCapture cap;
        rec->onePassLs();
        return cap.str();
    }
};

// The fixtures draw from mt19937 directly (its output is fixed by the
// standard, unlike the distributions and std::shuffle), so they are the same
// with every standard library.
int below(std::mt19937& gen, size_t k) {
    return static_cast<int>(gen() % k);
}

std::vector<int> randomPermutation(int n, std::mt19937& gen) {
    std::vector<int> p(n);
    for (int i = 0; i < n; i++)
        p[i] = i;
    for (int i = n - 1; i > 0; i--)
        std::swap(p[i], p[below(gen, i + 1)]);
    return p;
}

// Symmetric matrix, zero diagonal, each pair drawn from vals.
valueMatrix randomSymmetric(int n, const std::vector<unsigned int>& vals, std::mt19937& gen) {
    valueMatrix m = newValueMatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            m[i][j] = m[j][i] = vals[below(gen, vals.size())];
    return m;
}

// The value of the random stream after `skip` draws from seed s.
int randAfter(unsigned int s, long skip) {
    seedRandom(s);
    for (long i = 0; i < skip; i++)
        randomDraw();
    return randomDraw();
}

double cooled(double t, int times) {
    for (int i = 0; i < times; i++)
        t = t * 0.9;
    return t;
}

// ---------------------------------------------------------------------------
// valueMove and tryMoveTs against a recount
// ---------------------------------------------------------------------------

struct moveCase {
    const char* name;
    int n;
    std::vector<unsigned int> valsG;
    std::vector<unsigned int> valsH;
    bool hIsRelabelledG;
};

void PrintTo(const moveCase& c, std::ostream* os) {
    *os << c.name;
}

class valueMoveTest : public searchTest, public ::testing::WithParamInterface<moveCase> {};

// Every exchange is first rated, then tried on the colouring and recounted,
// then handed to tryMoveTs, whose decision and fitness update must follow.
TEST_P(valueMoveTest, matchesRecountOfEveryExchange) {
    const moveCase& mc = GetParam();
    std::mt19937 gen(12345);
    valueMatrix g = randomSymmetric(mc.n, mc.valsG, gen);
    valueMatrix h = mc.hIsRelabelledG ? relabel(g, mc.n, randomPermutation(mc.n, gen))
                                      : randomSymmetric(mc.n, mc.valsH, gen);
    setUpPair(mc.n, g, h);
    mapBy(randomPermutation(n, gen));
    ASSERT_EQ(rec->fit, recount());
    int made = 0, refused = 0;
    for (int step = 0; step < 3000; step++) {
        int u = below(gen, n), v = below(gen, n);
        int before = recount();
        int d = rec->valueMove(u, v);
        switchInts(rec->col[u], rec->col[v]);
        int after = recount();
        switchInts(rec->col[u], rec->col[v]);
        ASSERT_EQ(d, after - before) << "u=" << u << " v=" << v << " step " << step;
        if (u == v) {
            ASSERT_EQ(d, 0);
        }
        std::vector<int> old = colours();
        int r = rec->tryMoveTs(u, v);
        ASSERT_EQ(r, d <= 0 ? 1 : 0);
        if (r == 0) {
            ASSERT_EQ(colours(), old);
        }
        ASSERT_TRUE(inversePermutations());
        ASSERT_EQ(rec->fit, recount());
        (r ? made : refused)++;
    }
    // The walk must have exercised both outcomes.
    EXPECT_GT(made, 100);
    EXPECT_GT(refused, 100);
}

const std::vector<unsigned int> kBinary = {0, 1};
const std::vector<unsigned int> kSmall = {0, 1, 2, 3};
// Values that only compare right as whole unsigned 32-bit numbers.
const std::vector<unsigned int> kWide = {0, 1, 256, 512, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
const std::vector<unsigned int> kSparse = {0, 0, 0, 0, 0, 0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    pairs, valueMoveTest,
    ::testing::Values(moveCase{"binaryIndependent", 12, kBinary, kBinary, false},
                      moveCase{"smallValuesIndependent", 15, kSmall, kSmall, false},
                      moveCase{"smallValuesRelabelled", 14, kSmall, {}, true},
                      moveCase{"wideValuesIndependent", 10, kWide, kWide, false},
                      moveCase{"sparseGDenseH", 13, kSparse, kSmall, false}),
    [](const ::testing::TestParamInfo<moveCase>& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// Forbidden colours and the annealing attempt
// ---------------------------------------------------------------------------

// Three vertices, G and H the single edge {0, 1}: under the identity there is
// no conflict, and exchanging 0 and 2 breaks the edge (d = 1).
class attemptTest : public searchTest {
protected:
    bitMatrix* forb = nullptr;
    void SetUp() override {
        searchTest::SetUp();
        forb = &setUpPair(3, matrixFromEdges(3, {{0, 1}}), matrixFromEdges(3, {{0, 1}}));
        mapIdentity();
    }
};

TEST_F(attemptTest, forbiddenExchangeIsRatedTenThousandAndNeverDescended) {
    ASSERT_EQ(rec->valueMove(0, 2), 1);
    const int other = rec->valueMove(0, 1);
    // Barring 0 from colour 2, or 2 from colour 0, bars the same exchange,
    // whichever vertex is passed first; other exchanges keep their rating.
    for (auto [v, c] : {std::pair<int, int>{0, 2}, {2, 0}}) {
        SCOPED_TRACE(v);
        forb->set(v, c);
        EXPECT_EQ(rec->valueMove(0, 2), 10000);
        EXPECT_EQ(rec->valueMove(2, 0), 10000);
        EXPECT_EQ(rec->tryMoveTs(0, 2), 0);
        EXPECT_EQ(rec->tryMoveTs(2, 0), 0);
        EXPECT_EQ(rec->valueMove(0, 1), other);
        EXPECT_EQ(rec->valueMove(0, 0), 0);
        forb->assign(v, c, false);
    }
    forb->set(1, 1); // vertex 1's own colour: even the null exchange is barred
    EXPECT_EQ(rec->valueMove(1, 1), 10000);
    EXPECT_EQ(rec->tryMoveTs(1, 1), 0);
    EXPECT_EQ(colours(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rec->fit, 0.0);
}

TEST_F(attemptTest, hotAnnealingTakesForbiddenExchangesAtTheirRatedCost) {
    forb->set(1, 1);
    forb->set(2, 0);
    rec->saMoves = 0;
    // Low temperature: exp(-10000) is 0, never above the draw.
    tempe = 1.0;
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(rec->tryMoveSA(1, 1), 0);
    // At 100000 such an exchange passes with probability about 0.9.
    tempe = 100000.0;
    int attempts = 1000;
    int tries = 0;
    while (rec->tryMoveSA(1, 1) == 0)
        ASSERT_LT(++tries, 50);
    attempts += tries + 1;
    EXPECT_EQ(colours(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rec->fit, 10000.0);
    tries = 0;
    while (rec->tryMoveSA(0, 2) == 0)
        ASSERT_LT(++tries, 50);
    attempts += tries + 1;
    EXPECT_EQ(colours(), (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(inversePermutations());
    // fit carries the rated cost, not the true change of one conflict.
    EXPECT_EQ(rec->fit, 20000.0);
    EXPECT_EQ(recount(), 1);
    EXPECT_EQ(rec->saMoves, attempts);
}

TEST_F(attemptTest, improvingAndNeutralExchangesPassAndEachAttemptDrawsOnce) {
    rec->saMoves = 0;
    tempe = 0.21;
    for (unsigned int seed = 1; seed <= 20; seed++) {
        seedRandom(seed);
        // From the identity, 0<->2 costs 1; back again it gains 1.
        mapIdentity();
        rec->tryMoveSA(0, 2); // may or may not pass at this temperature
        mapBy({2, 1, 0});
        ASSERT_EQ(rec->valueMove(0, 2), -1);
        ASSERT_EQ(rec->tryMoveSA(0, 2), 1);
        ASSERT_EQ(rec->fit, 0.0);
        ASSERT_EQ(rec->valueMove(1, 1), 0);
        ASSERT_EQ(rec->tryMoveSA(1, 1), 1); // fails only for a draw of 2^31-1
        {
            int next = randomDraw();
            ASSERT_EQ(next, randAfter(seed, 3));
        }
    }
    EXPECT_EQ(rec->saMoves, 60);
}

// The cooling that falls on an attempt already decides that attempt: the draw
// is placed between exp(-1/T) and exp(-1/(0.9 T)).
TEST_F(attemptTest, coolingOnTheHundredThousandthAttemptAppliesToItsOwnTest) {
    unsigned int seed = 1;
    double x = 0;
    for (;; seed++) {
        seedRandom(seed);
        x = randomDraw() / 2147483647.0;
        if (x > 0.1 && x < 0.9)
            break;
    }
    const double t = -1.05 / std::log(x);
    ASSERT_EQ(rec->valueMove(0, 2), 1);

    seedRandom(seed);
    rec->saMoves = 99998;
    tempe = t;
    EXPECT_EQ(rec->tryMoveSA(0, 2), 1);
    EXPECT_EQ(tempe, t);
    EXPECT_EQ(rec->saMoves, 99999);
    EXPECT_EQ(rec->fit, 1.0);

    mapIdentity();
    seedRandom(seed);
    rec->saMoves = 99999;
    tempe = t;
    EXPECT_EQ(rec->tryMoveSA(0, 2), 0);
    EXPECT_EQ(tempe, t * 0.9);
    EXPECT_EQ(rec->saMoves, 100000);
    EXPECT_EQ(colours(), (std::vector<int>{0, 1, 2}));
}

TEST_F(searchTest, annealingRunCountsItsAttemptsAndKeepsTheStateConsistent) {
    std::mt19937 gen(7);
    valueMatrix g = randomSymmetric(12, kSmall, gen);
    setUpPair(12, g, relabel(g, 12, randomPermutation(12, gen)));
    mapBy(randomPermutation(12, gen));

    tempe = 0.2; // already at the end temperature: no attempt, no draw
    rec->sa();
    EXPECT_EQ(rec->saMoves, 0);
    {
        int next = randomDraw();
        EXPECT_EQ(next, randAfter(0, 0));
    }

    seedRandom(0);
    tempe = 1.0;
    rec->sa();
    // 0.9^15 > 0.2 >= 0.9^16: sixteen coolings, three draws per attempt.
    EXPECT_EQ(rec->saMoves, 1600000);
    EXPECT_EQ(tempe, cooled(1.0, 16));
    {
        int next = randomDraw();
        EXPECT_EQ(next, randAfter(0, 3L * 1600000));
    }
    EXPECT_TRUE(inversePermutations());
    EXPECT_EQ(rec->fit, recount());
}

// ---------------------------------------------------------------------------
// One pass of the local search
// ---------------------------------------------------------------------------

// A pair padded to 1200 vertices, so that stage two stays out of the way
// while stage one makes a move. The value pairs (2,1) = 2, (3,1) = 2,
// (3,2) = 1 of G face (2,1) = 1, (3,1) = 1, (3,2) = 2 in H; all three conflict.
// Pair (3,2) can be repaired at colour 1 either way round, and which way is
// taken shows the orientation order: colour 1 is odd, so the smaller end is
// held first, and vertex 3 moves.
TEST_F(searchTest, stageOneStartsAtRandomAndAlternatesTheHeldEnd) {
    const int big = 1200;
    struct {
        int start;
        std::vector<int> head; // colours of vertices 0..3 after the pass
    } cases[] = {
        {0, {0, 3, 2, 1}}, // (2,1) first: held 2, vertex 1 takes colour 3
        {1, {0, 2, 1, 3}}, // (3,1) first: held 3, vertex 1 takes colour 2
        {2, {0, 3, 2, 1}}, // (3,2) first: held 2 at colour 1, vertex 3 moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        valueMatrix g = newValueMatrix(big), h = newValueMatrix(big);
        g[2][1] = g[1][2] = 2;
        g[3][1] = g[1][3] = 2;
        g[3][2] = g[2][3] = 1;
        h[2][1] = h[1][2] = 1;
        h[3][1] = h[1][3] = 1;
        h[3][2] = h[2][3] = 2;
        setUpPair(big, g, h);
        mapIdentity();
        ASSERT_EQ(rec->maxEdg, 3);
        ASSERT_EQ(rec->fit, 3.0);
        unsigned int seed = 1;
        for (;; seed++) {
            seedRandom(seed);
            if (randomInt(3) == c.start)
                break;
        }
        seedRandom(seed);
        EXPECT_EQ(onePass(), "|Done moves=1|");
        EXPECT_EQ(std::vector<int>(rec->col, rec->col + 4), c.head);
        EXPECT_EQ(rec->col[big - 1], big - 1);
        EXPECT_EQ(rec->fit, 1.0);
        EXPECT_TRUE(inversePermutations());
        {
            int next = randomDraw();
            EXPECT_EQ(next, randAfter(seed, 1));
        }
    }
}

// When stage two runs, and what a pass prints. Every pass draws once, even on
// an empty edge list.
TEST_F(searchTest, stageTwoRunsOnSmallGraphsAndOnStuckLargeOnes) {
    struct {
        int n;
        bool oneEdgeInG; // G has the edge {0,1}, H has none
        bool onlyOwnColours;
        const char* out;
    } cases[] = {
        {5, false, false, "|LS2:(fit=0)Done moves=0|"},
        {1199, false, false, "|LS2:(fit=0)Done moves=0|"},
        {1200, false, false, "|Done moves=0|"},
        // Stage one finds nothing and every exchange is barred.
        {1200, true, true, "|LS2:(fit=1)Done moves=0|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        valueMatrix g = newValueMatrix(c.n);
        if (c.oneEdgeInG)
            g[1][0] = g[0][1] = 1;
        bitMatrix& forb = setUpPair(c.n, g, newValueMatrix(c.n));
        if (c.onlyOwnColours)
            for (int v = 0; v < c.n; v++)
                for (int k = 0; k < c.n; k++)
                    forb.assign(v, k, k != v);
        mapIdentity();
        seedRandom(0);
        EXPECT_EQ(onePass(), c.out);
        {
            int next = randomDraw();
            EXPECT_EQ(next, randAfter(0, 1));
        }
        EXPECT_EQ(inConfl, nullptr);
    }
}

// G's values are 1 and H's 0 or 2, so every value pair conflicts under any
// mapping and every exchange is neutral: stage one finds nothing, stage two
// makes every exchange it tries, and the final colouring records the order of
// its turns (most conflicts first, ties by vertex number).
TEST_F(searchTest, stageTwoTakesTurnsByConflictsAndMakesNeutralMoves) {
    std::mt19937 gen(3);
    const int nv = 40; // enough for an unstable sort to show
    setUpPair(nv, randomSymmetric(nv, {0, 1}, gen), randomSymmetric(nv, {0, 2}, gen));
    std::vector<int> start = randomPermutation(nv, gen);
    mapBy(start);
    const double edges = rec->maxEdg;
    ASSERT_GT(edges, 0);

    std::vector<int> conflicts(nv), order(nv);
    for (int v = 0; v < nv; v++) {
        conflicts[v] = rec->conflictValue(v);
        order[v] = v;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return conflicts[a] > conflicts[b]; });
    std::vector<int> sortedCounts = conflicts;
    std::sort(sortedCounts.begin(), sortedCounts.end());
    ASSERT_NE(std::adjacent_find(sortedCounts.begin(), sortedCounts.end()), sortedCounts.end())
        << "the fixture needs tied conflict counts";
    ASSERT_NE(sortedCounts.front(), sortedCounts.back()) << "and distinct ones";
    std::vector<int> expected = start;
    for (int m = 0; m < nv; m++)
        for (int i = 0; i < order[m]; i++)
            std::swap(expected[order[m]], expected[i]);

    coutCapture cap;
    rec->ls(); // the pass leaves fit unchanged, so ls stops after it
    std::ostringstream want;
    want << "|LS2:(fit=" << edges << ")Done moves=" << nv * (nv - 1) / 2 << "|";
    EXPECT_EQ(cap.str(), want.str());
    EXPECT_EQ(colours(), expected);
    EXPECT_EQ(rec->fit, edges);
    EXPECT_TRUE(inversePermutations());
}

TEST_F(searchTest, lsRunsOnePassEvenWhenSolvedAndStopsWhenItSolves) {
    // Already an isomorphism: one pass all the same.
    setUpPair(4, matrixFromEdges(4, {{0, 1}, {1, 2}}), matrixFromEdges(4, {{0, 1}, {1, 2}}));
    mapIdentity();
    {
        coutCapture cap;
        rec->ls();
        EXPECT_EQ(cap.str(), "|LS2:(fit=0)Done moves=0|");
    }
    // Solved by the first pass: no second one, although fit changed.
    valueMatrix g = newValueMatrix(1200), h = newValueMatrix(1200);
    g[1][0] = g[0][1] = 1;
    h[2][0] = h[0][2] = 1;
    setUpPair(1200, g, h);
    mapIdentity();
    {
        coutCapture cap;
        rec->ls();
        EXPECT_EQ(cap.str(), "|Done moves=1|");
    }
    EXPECT_EQ(rec->fit, 0.0);
    EXPECT_EQ(rec->realF(), 0.0);
}

// ---------------------------------------------------------------------------
// Iterated local search
// ---------------------------------------------------------------------------

// An edge on two vertices fits under both mappings, but the exchange of the
// two is barred one way round: the annealing accepts it while hot and inflates
// fit, so one iteration runs, whose pass recounts 0 and ends the search.
TEST_F(searchTest, inflatedFitnessGetsOneIterationAndARecount) {
    bitMatrix& forb = setUpPair(2, matrixFromEdges(2, {{0, 1}}), matrixFromEdges(2, {{0, 1}}));
    forb.set(0, 0);
    mapBy({1, 0});
    fakeClock::start(1000000);
    coutCapture cap;
    rec->ls2();
    EXPECT_EQ(cap.str(), ",Start ILS-SA,|LS2:(fit=0)Done moves=0|,Done ILS-SA,");
    // The one iteration annealed from 10000: 103 coolings.
    EXPECT_EQ(rec->saMoves, 10300000);
    EXPECT_EQ(tempe, cooled(10000.0, 103));
    // The start, the first annealing, the check before the iteration, its
    // annealing.
    EXPECT_EQ(fakeClock::calls,
              1 + fakeClock::inAnnealing(12500000) + 1 + fakeClock::inAnnealing(10300000));
}

// A pair that cannot be solved (an edge against none) runs until the budget
// (9999 s by default) is used up, checked before each iteration and inside
// the annealing. Here it ends at the check before the fifth iteration; the
// fourth restarts from 100000.
TEST_F(searchTest, unsolvablePairRunsTheScheduleUntilTheBudgetEnds) {
    setUpPair(2, matrixFromEdges(2, {{0, 1}}), newValueMatrix(2));
    mapIdentity();
    const int beforeFifth = 1 + fakeClock::inAnnealing(12500000) + 1 +
                            fakeClock::inAnnealing(10300000) + 1 + fakeClock::inAnnealing(8100000) +
                            1 + fakeClock::inAnnealing(5900000) + 1 +
                            fakeClock::inAnnealing(12500000) + 1;
    fakeClock::start(beforeFifth);
    coutCapture cap;
    rec->ls2();
    const std::string pass = "|LS2:(fit=1)Done moves=1|";
    EXPECT_EQ(cap.str(), ",Start ILS-SA," + pass + pass + pass + "[Restart]" + pass +
                             "[Time budget of 9999 s reached],Done ILS-SA,");
    EXPECT_EQ(fakeClock::calls, beforeFifth);
    EXPECT_EQ(rec->saMoves, 12500000);
    EXPECT_EQ(tempe, cooled(100000.0, 125));
    EXPECT_EQ(rec->fit, 1.0);
}

// A budget that ends inside an annealing run stops it at that check, and the
// search ends at the check that follows, with the budget's piece.
TEST_F(searchTest, budgetEndsTheAnnealingInsideItsRun) {
    setUpPair(2, matrixFromEdges(2, {{0, 1}}), newValueMatrix(2));
    mapIdentity();
    // The start, then the third check inside the first annealing run.
    fakeClock::start(1 + 3);
    coutCapture cap;
    rec->ls2();
    EXPECT_EQ(cap.str(), ",Start ILS-SA,[Time budget of 9999 s reached],Done ILS-SA,");
    EXPECT_GT(tempe, 0.2);
    EXPECT_EQ(rec->saMoves, 3 << 18);
    EXPECT_EQ(fakeClock::calls, 1 + 3 + 1);
}

// Paley graph on 13 vertices (strongly regular, so every vertex looks alike),
// relabelled, from a random mapping: the annealing finds an isomorphism, and
// the same seed gives the same run byte for byte.
TEST_F(searchTest, annealingSolvesRelabelledPaleyGraphRepeatably) {
    const int p = 13;
    std::vector<std::pair<int, int>> e;
    for (int i = 0; i < p; i++)
        for (int j = 0; j < i; j++)
            for (int r = 1; r < p; r++)
                if ((r * r) % p == i - j) {
                    e.push_back({i, j});
                    break;
                }
    ASSERT_EQ(e.size(), 39u);
    std::mt19937 gen(11);
    std::vector<int> relab = randomPermutation(p, gen), startMap = randomPermutation(p, gen);
    std::string out[2];
    std::vector<int> found[2];
    for (int run = 0; run < 2; run++) {
        valueMatrix g = matrixFromEdges(p, e);
        setUpPair(p, g, relabel(g, p, relab));
        mapBy(startMap);
        ASSERT_GT(rec->fit, 0);
        seedRandom(5);
        {
            coutCapture cap;
            rec->ls2();
            out[run] = cap.str();
        }
        EXPECT_EQ(rec->realF(), 0.0);
        EXPECT_EQ(rec->fit, 0.0);
        EXPECT_TRUE(inversePermutations());
        found[run] = colours();
    }
    EXPECT_EQ(out[0].rfind(",Start ILS-SA,", 0), 0u) << out[0];
    EXPECT_EQ(out[0].substr(out[0].size() - 13), ",Done ILS-SA,");
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(found[0], found[1]);
}

} // namespace searchTests
