// The mapping record: fitness measures, coefficients and the heterogeneity test.
#include "individual.h"

#include <numeric>

#include "testUtil.h"

namespace {

class recordTest : public grafeqTest {
protected:
    indiv rec;
    // Sets up rec on G and H; forbidden matrix all zero.
    void setUpPair(int n, valueMatrix g, valueMatrix h) {
        int edgesG = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++)
                edgesG += g[i][j] != 0;
        rec.init(n, n, edgesG, g, h, newByteMatrix(n, n));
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
    std::vector<std::pair<int, int>> list;
    for (int k = 0; k < rec.maxEdg; k++)
        list.push_back({rec.edgFromG[k], rec.edgToG[k]});
    // Larger endpoint first, row by row.
    EXPECT_EQ(list, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {3, 2}, {4, 0}, {4, 3}}));
    EXPECT_EQ(rec.adjG[2][0], 1);
    EXPECT_EQ(rec.adjG[3][0], 0);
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

TEST_F(recordTest, emptyGraphHasEmptyLists) {
    setUpPair(3, newValueMatrix(3), newValueMatrix(3));
    mapBy({0, 1, 2});
    EXPECT_EQ(rec.maxEdg, 0);
    EXPECT_EQ(rec.calcF(), 0.0);
}

TEST_F(recordTest, edgeListLengthFollowsTheNonzeroPairs) {
    // After values change, a rebuilt list holds exactly the nonzero pairs.
    valueMatrix g = matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}});
    valueMatrix h = matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}});
    setUpPair(4, g, h);
    g[1][0] = g[0][1] = 0;  // a value that wrapped to 0
    h[3][0] = h[0][3] = 7;  // H gains pairs of its own
    h[2][0] = h[0][2] = 7;
    rec.buildEdgeListDeleteFirst();
    EXPECT_EQ(rec.maxEdg, 2);
    EXPECT_EQ(rec.maxEdgH, 5);
}

using recordDeathTest = recordTest;

TEST_F(recordDeathTest, crossCheckEndsTheRun) {
    setUpPair(5, matrixFromEdges(5, kHouse), matrixFromEdges(5, kHouse));
    mapBy({0, 1, 2, 3, 4});
    rec.calcF();
    EXPECT_EXIT(
        {
            coutToStderr();
            rec.fit = 3;
            rec.testFitness();
        },
        ::testing::ExitedWithCode(1), "End LS fitness=3 and fitness2=0");
    EXPECT_EXIT(
        {
            coutToStderr();
            rec.fit = -2;
            rec.testFitness();
        },
        ::testing::ExitedWithCode(1), "Warning: fitness=-2\nEnd LS fitness=-2 and fitness2=0");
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
    EXPECT_EQ(std::vector<int>(orderedVtxGlobal, orderedVtxGlobal + 4), (std::vector<int>{0, 3, 1, 2}));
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
    int unique;     // vertices with a coefficient of their own
    int sharedMax;  // size of the largest group sharing one coefficient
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
