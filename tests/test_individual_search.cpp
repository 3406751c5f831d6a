// Swap moves, the two-stage local search and the annealing search.
#include "individual.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>

#include "testUtil.h"

// A controllable calendar clock for the time limit of the annealing search:
// while it is on, it counts the calls and reports 9999 seconds after the
// first call until the call numbered expireAt, and 10000 seconds from then on.
namespace fakeClock {
bool on = false;
int calls = 0;
int expireAt = 0;
const time_t base = 1000000;
} // namespace fakeClock

extern "C" time_t time(time_t* t) noexcept {
    time_t now;
    if (fakeClock::on) {
        fakeClock::calls++;
        if (fakeClock::calls == 1)
            now = fakeClock::base;
        else
            now = fakeClock::base + (fakeClock::calls >= fakeClock::expireAt ? 10000 : 9999);
    } else {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
    }
    if (t)
        *t = now;
    return now;
}

namespace {

class searchTest : public grafeqTest {
protected:
    // Records are never torn down, as in the program, and stay reachable
    // from a static list so that the leak checker leaves them alone; each
    // case that needs a clean record takes a new one.
    static std::vector<indiv*>& allRecords() {
        static std::vector<indiv*>* kept = new std::vector<indiv*>;
        return *kept;
    }
    indiv* rec = nullptr;
    int n = 0;

    indiv* newRecord() {
        rec = new indiv;
        allRecords().push_back(rec);
        return rec;
    }

    void TearDown() override { fakeClock::on = false; }

    // Sets up rec on G and H with an all-zero forbidden matrix (returned).
    byteMatrix setUpPair(int n_, valueMatrix g, valueMatrix h) {
        newRecord();
        n = n_;
        byteMatrix forb = newByteMatrix(n, n);
        rec->init(n, n, 0, g, h, forb);
        return forb;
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

// The value of rand() after `skip` draws from seed s.
int randAfter(unsigned int s, long skip) {
    srand(s);
    for (long i = 0; i < skip; i++)
        rand();
    return rand();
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
    byteMatrix forb = nullptr;
    void SetUp() override {
        searchTest::SetUp();
        forb = setUpPair(3, matrixFromEdges(3, {{0, 1}}), matrixFromEdges(3, {{0, 1}}));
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
        forb[v][c] = 1;
        EXPECT_EQ(rec->valueMove(0, 2), 10000);
        EXPECT_EQ(rec->valueMove(2, 0), 10000);
        EXPECT_EQ(rec->tryMoveTs(0, 2), 0);
        EXPECT_EQ(rec->tryMoveTs(2, 0), 0);
        EXPECT_EQ(rec->valueMove(0, 1), other);
        EXPECT_EQ(rec->valueMove(0, 0), 0);
        forb[v][c] = 0;
    }
    forb[1][1] = 1; // vertex 1's own colour: even the null exchange is barred
    EXPECT_EQ(rec->valueMove(1, 1), 10000);
    EXPECT_EQ(rec->tryMoveTs(1, 1), 0);
    EXPECT_EQ(colours(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rec->fit, 0.0);
}

TEST_F(attemptTest, hotAnnealingTakesForbiddenExchangesAtTheirRatedCost) {
    forb[1][1] = 1;
    forb[2][0] = 1;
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
        srand(seed);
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
            int next = rand();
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
        srand(seed);
        x = rand() / 2147483647.0;
        if (x > 0.1 && x < 0.9)
            break;
    }
    const double t = -1.05 / std::log(x);
    ASSERT_EQ(rec->valueMove(0, 2), 1);

    srand(seed);
    rec->saMoves = 99998;
    tempe = t;
    EXPECT_EQ(rec->tryMoveSA(0, 2), 1);
    EXPECT_EQ(tempe, t);
    EXPECT_EQ(rec->saMoves, 99999);
    EXPECT_EQ(rec->fit, 1.0);

    mapIdentity();
    srand(seed);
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
        int next = rand();
        EXPECT_EQ(next, randAfter(0, 0));
    }

    srand(0);
    tempe = 1.0;
    rec->sa();
    // 0.9^15 > 0.2 >= 0.9^16: sixteen coolings, three draws per attempt.
    EXPECT_EQ(rec->saMoves, 1600000);
    EXPECT_EQ(tempe, cooled(1.0, 16));
    {
        int next = rand();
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
            srand(seed);
            if (randomInt(3) == c.start)
                break;
        }
        srand(seed);
        EXPECT_EQ(onePass(), "|Done moves=1|");
        EXPECT_EQ(std::vector<int>(rec->col, rec->col + 4), c.head);
        EXPECT_EQ(rec->col[big - 1], big - 1);
        EXPECT_EQ(rec->fit, 1.0);
        EXPECT_TRUE(inversePermutations());
        {
            int next = rand();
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
        byteMatrix forb = setUpPair(c.n, g, newValueMatrix(c.n));
        if (c.onlyOwnColours)
            for (int v = 0; v < c.n; v++)
                for (int k = 0; k < c.n; k++)
                    forb[v][k] = k != v;
        mapIdentity();
        srand(0);
        EXPECT_EQ(onePass(), c.out);
        {
            int next = rand();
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
// fit, so one iteration runs, whose pass recounts 0 and ends the search
// without reading the clock.
TEST_F(searchTest, inflatedFitnessGetsOneIterationAndARecount) {
    byteMatrix forb = setUpPair(2, matrixFromEdges(2, {{0, 1}}), matrixFromEdges(2, {{0, 1}}));
    forb[0][0] = 1;
    mapBy({1, 0});
    fakeClock::on = true;
    fakeClock::calls = 0;
    fakeClock::expireAt = 2;
    coutCapture cap;
    rec->ls2();
    EXPECT_EQ(cap.str(), ",Start ILS-SA,|LS2:(fit=0)Done moves=0|,Done ILS-SA,");
    EXPECT_EQ(fakeClock::calls, 1);
    // The one iteration annealed from 10000: 103 coolings.
    EXPECT_EQ(rec->saMoves, 10300000);
    EXPECT_EQ(tempe, cooled(10000.0, 103));
}

// A pair that cannot be solved (an edge against none) runs until the clock
// says more than 9999 seconds have passed; 9999 itself is still in time.
// The fourth iteration restarts from 100000.
TEST_F(searchTest, unsolvablePairRunsTheScheduleUntilTheTimeLimit) {
    setUpPair(2, matrixFromEdges(2, {{0, 1}}), newValueMatrix(2));
    mapIdentity();
    fakeClock::on = true;
    fakeClock::calls = 0;
    fakeClock::expireAt = 5; // the fourth check between iterations
    coutCapture cap;
    rec->ls2();
    const std::string pass = "|LS2:(fit=1)Done moves=1|";
    EXPECT_EQ(cap.str(),
              ",Start ILS-SA," + pass + pass + pass + "[Restart]" + pass + ",Done ILS-SA,");
    EXPECT_EQ(fakeClock::calls, 5);
    EXPECT_EQ(rec->saMoves, 12500000);
    EXPECT_EQ(tempe, cooled(100000.0, 125));
    EXPECT_EQ(rec->fit, 1.0);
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
        srand(5);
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

} // namespace
