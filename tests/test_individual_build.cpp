// Construction of the first mapping: the edge-value extension, the forbidden
// matrix and the greedy colouring.
#include "individual.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>

#include "testUtil.h"

namespace {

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

mat toMat(const unsigned int* const* m, int n) {
    mat r(n, std::vector<unsigned>(n));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            r[i][j] = m[i][j];
    return r;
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

// A record over two owned matrices; everything the record and the tests
// allocate is released in TearDown, so the sanitizer build sees no leak.
class buildTest : public grafeqTest {
protected:
    indiv rec;
    valueMatrix g = nullptr;
    valueMatrix h = nullptr;
    byteMatrix forb = nullptr;

    void TearDown() override { release(); }

    // Frees the record's arrays, the matrices and the coefficient globals, and
    // leaves a fresh record.
    void release() {
        delete[] rec.col;
        delete[] rec.vtxOfCol;
        delete[] rec.coefG;
        delete[] rec.coefH;
        delete[] rec.edgFromG;
        delete[] rec.edgToG;
        delete[] rec.edgFromH;
        delete[] rec.edgToH;
        freeByteMatrix(rec.adjG);
        freeByteMatrix(rec.adjH);
        rec.cleanCurrentNext();
        freeValueMatrix(g);
        freeValueMatrix(h);
        freeByteMatrix(forb);
        delete[] coefFreq;
        delete[] orderedVtxGlobal;
        coefFreq = orderedVtxGlobal = nullptr;
        g = h = nullptr;
        forb = nullptr;
        rec = indiv();
    }

    // Takes ownership of g_ and h_; the forbidden matrix starts all 0.
    void setUpPair(int n, valueMatrix g_, valueMatrix h_) {
        g = g_;
        h = h_;
        forb = newByteMatrix(n, n);
        rec.init(n, n, lowerNonzero(toMat(g, n)), g, h, forb);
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
    EXPECT_EQ(rec.neighFirst, nullptr);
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
    rec.maxEdg = static_cast<int>(pairs / 10); // 10 x maxEdg <= P: lists
    rec.nextEdges(rec.edgFromG, rec.edgToG, rec.nrEdg, cur, sparse);
    EXPECT_EQ(rec.useNeighLists, 1);
    EXPECT_EQ(rec.neighFirst, nullptr);
    rec.maxEdg = static_cast<int>(pairs / 10) + 1;
    rec.nextEdges(rec.edgFromG, rec.edgToG, rec.nrEdg, cur, dense);
    EXPECT_EQ(rec.useNeighLists, 0);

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
    rec.initList();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(rec.neighFirst[i], nullptr);
    // A row far longer than any recursion could walk.
    const int longRow = 1000000;
    for (int j = 0; j < longRow; j++)
        rec.addToNeighList(1, j);
    rec.addToNeighList(2, 5);
    EXPECT_EQ(rec.neighFirst[2], rec.neighLast[2]);
    EXPECT_EQ(rec.neighLast[1]->vtx, longRow - 1);
    EXPECT_EQ(rec.neighLast[1]->next, nullptr);
    int count = 0, prev = -1;
    bool ascending = true;
    for (auto* node = rec.neighFirst[1]; node; node = node->next, count++) {
        ascending = ascending && node->vtx > prev;
        prev = node->vtx;
    }
    EXPECT_EQ(count, longRow);
    EXPECT_TRUE(ascending);
    rec.deleteThisNode(nullptr);
    rec.deleteList();
    EXPECT_EQ(rec.neighFirst, nullptr);
    EXPECT_EQ(rec.neighLast, nullptr);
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
    forb[0][0] = 1; // stale entries are cleared
    rec.buildForbidden();
    std::vector<int> got;
    for (int v = 0; v < 3; v++)
        for (int c = 0; c < 3; c++)
            got.push_back(forb[v][c]);
    EXPECT_EQ(got, (std::vector<int>{1, 0, 1, 0, 1, 1, 1, 0, 1}));
}

TEST_F(buildTest, scoreChecksInOrderAndStopsPastTheBound) {
    // v = 3 has values 1, 2, 3 towards the coloured vertices 0, 1, 2.
    setUpPair(5, valuesFrom(5, {{3, 0, 1}, {3, 1, 2}, {3, 2, 3}}), newValueMatrix(5));
    for (int v = 0; v < 3; v++)
        rec.assignCol(v, v);
    EXPECT_EQ(rec.lastColored, 2);
    forb[3][4] = 1;
    EXPECT_EQ(rec.score(3, 1, 100), 2147483647); // held
    EXPECT_EQ(rec.score(3, 4, 100), 10000);      // barred
    EXPECT_EQ(rec.score(3, 3, 100), 3);          // H has 0 where G has 1, 2, 3
    EXPECT_EQ(rec.score(3, 3, 1), 2);            // cut off: bound + 1
    EXPECT_EQ(rec.score(3, 3, 3), 3);            // a count equal to the bound is complete
    h[3][1] = h[1][3] = 2;
    EXPECT_EQ(rec.score(3, 3, 100), 2);
    // Zero values of G never count, whatever H holds there.
    h[4][0] = h[0][4] = 9;
    forb[3][4] = 0;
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
        forb[v][col] = 1;
    setOrder(c.order, std::vector<int>(c.n, 1));
    rec.loadColoring();
    EXPECT_EQ(rec.col[c.vertex], c.colour) << ::testing::PrintToString(colours());
    expectBijection();
}

INSTANTIATE_TEST_SUITE_P(cases, greedyTest, ::testing::ValuesIn(greedyCases()),
                         [](const ::testing::TestParamInfo<greedyCase>& p) {
                             return std::string(p.param.name);
                         });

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

TEST_F(buildDeathTest, firstVertexWithoutAdmissibleColourEndsTheRun) {
    // A path and a star on four vertices: the same number of edges, but no
    // vertex of the star matches the rarest vertex of the path.
    setUpPair(4, matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}}),
              matrixFromEdges(4, {{0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EXIT(
        {
            coutToStderr();
            rec.expandEdgeValues();
            rec.buildForbidden();
            rec.loadColoring();
        },
        ::testing::ExitedWithCode(1),
        "\nA line in the forbidding matrix F if full of 1's\nThe graphs are surely NOT "
        "ISOMORPHIC.\n$");
}

TEST_F(buildDeathTest, firstVertexBarredFromEveryColour) {
    setUpPair(3, newValueMatrix(3), newValueMatrix(3));
    setOrder({2, 0, 1}, {1, 1, 1});
    for (int c = 0; c < 3; c++)
        forb[2][c] = 1;
    EXPECT_EXIT(
        {
            coutToStderr();
            rec.loadColoring();
        },
        ::testing::ExitedWithCode(1), "^\nA line in the forbidding matrix F if full of 1's\n");
}

TEST_F(buildDeathTest, noColourLeftIsAGuard) {
    // Colours held by a vertex that does not exist break the invariant the
    // guard watches.
    setUpPair(3, newValueMatrix(3), newValueMatrix(3));
    setOrder({0, 1, 2}, {1, 1, 1});
    rec.vtxOfCol[1] = rec.vtxOfCol[2] = 7;
    EXPECT_EXIT(
        {
            coutToStderr();
            rec.loadColoring();
        },
        ::testing::ExitedWithCode(1),
        "^Trying to assign to vertex 1 the color -1becaus any choice produces more conflicts "
        "than 2147483646\nI could not assign all vertices a color, cannot generate initial "
        "permutation. I preffer to exit!\n$");
}

TEST_F(buildDeathTest, nextVertexWithEveryVertexColouredAsserts) {
    setUpPair(2, newValueMatrix(2), newValueMatrix(2));
    rec.assignCol(0, 1);
    rec.assignCol(1, 0);
    EXPECT_DEATH(rec.chooseNextToColor(), "aPossibility!=-1");
}

} // namespace
