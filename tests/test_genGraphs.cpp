// Random primitives and pair generators.
#include "genGraphs.h"
#include "myThreads.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>

#include "testUtil.h"

namespace {

class randomTest : public grafeqTest {};

// Sorts a copy, so the caller's array keeps its order. Sorted values equal to 0..n-1 rule out
// duplicates, gaps and values out of range in one pass.
bool isPermutation(const int* p, int n) {
    std::vector<int> v(p, p + n);
    std::sort(v.begin(), v.end());
    for (int i = 0; i < n; i++)
        if (v[i] != i)
            return false;
    return true;
}

// The stream gives the C library's rand() values, draw for draw: 100 seeds
// (the edges of the 32-bit range, the seeds "-s -1" and "-s -2147483648"
// give, and a spread of others) and a million draws each; and a fresh stream,
// never seeded, is the series of srand(1), as rand() is before any srand.
TEST_F(randomTest, streamIsTheSeriesOfRand) {
    std::vector<unsigned> seeds = {0u,          1u,          2u,          127773u,     2147483646u,
                                   2147483647u, 2147483648u, 2147483649u, 4294967294u, 4294967295u};
    // Ten seeds are already in, so k runs from 0 to 89. The product wraps modulo 2^32, which
    // spreads the seeds over the unsigned range; k = 0 gives 12345.
    for (unsigned k = 0; seeds.size() < 100; k++)
        seeds.push_back(k * 2654435761u + 12345u);
    for (unsigned seed : seeds) {
        srand(seed);
        seedRandom(seed);
        // Mismatches are counted and asserted once a seed, so a broken stream gives one message
        // instead of up to a million.
        int mismatches = 0;
        for (int i = 0; i < 1000000; i++)
            mismatches += rand() != randomDraw();
        ASSERT_EQ(mismatches, 0) << "seed " << seed;
    }
    // Seeding again restarts the series, after any number of draws.
    seedRandom(7);
    srand(7);
    EXPECT_EQ(randomDraw(), rand());
    randomStream fresh;
    srand(1);
    for (int i = 0; i < 10000; i++)
        ASSERT_EQ(fresh.draw(), rand()) << "draw " << i;
}

TEST_F(randomTest, randomIntMapsDrawsToRange) {
    // randomInt(n) is floor(n*r/2^31); check against the stream's own values.
    for (int n : {1, 2, 10, 10000, 2147483647}) {
        seedRandom(42);
        // The raw draws are recorded first; after the second seeding randomInt works from the same
        // draws, so each result can be computed from its r.
        std::vector<long long> raw(50);
        for (auto& r : raw)
            r = randomDraw();
        seedRandom(42);
        for (long long r : raw) {
            int got = randomInt(n);
            // r is a long long, so the product is too: it stays below 2^62 and cannot overflow.
            // For n = 10 and r = 2^30 the shift gives 5.
            EXPECT_EQ(got, static_cast<int>((n * r) >> 31));
            EXPECT_GE(got, 0);
            EXPECT_LT(got, n);
        }
    }
    EXPECT_EQ(randomInt(0), 0);
}

// A block of draws is the same values as randomInt one by one, in lengths
// that end before, on and after the table's refills, and the stream goes on
// from the same place.
TEST_F(randomTest, drawBelowGivesRandomIntsInOrder) {
    for (int n : {0, 1, 2, 3, 10000, 2147483647})
        for (int count : {0, 1, 30, 992, 993, 994, 2500}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " count=" << count);
            // The casts make the sum unsigned, since 2147483647 + 2500 would overflow an int. The
            // second half seeds with the same expression and so starts from the same state.
            seedRandom(static_cast<unsigned>(n) + static_cast<unsigned>(count));
            // Skips 0 to 6 draws: a count of 30 skips 2, 993 skips 6 and 994 none.
            for (int k = 0; k < count % 7; k++)
                randomDraw(); // start inside a block
            // One cell more than count, holding -7. randomInt gives no negative value for these n,
            // so the last cell would show a write past the end.
            std::vector<int> one(static_cast<size_t>(count) + 1, -7);
            for (int k = 0; k < count; k++)
                one[k] = randomInt(n);
            const int after = randomDraw();
            seedRandom(static_cast<unsigned>(n) + static_cast<unsigned>(count));
            for (int k = 0; k < count % 7; k++)
                randomDraw();
            std::vector<int> block(static_cast<size_t>(count) + 1, -7);
            randomNumbers.drawBelow(block.data(), count, n);
            EXPECT_EQ(block, one); // the cell past the block untouched
            EXPECT_EQ(randomDraw(), after);
        }
}

// The second 2 is a repeat, so its place stays open, and the one value that was not drawn, 1, is
// put there by a level of length 1. That level takes one more draw: 4 + 1 = 5.
TEST_F(randomTest, worksExampleOfFourAndCountsDraws) {
    // Find a seed whose first draws of randomInt(4) are 2, 0, 2, 3 and check
    // the worked example: (2, 0, 1, 3) after five draws.
    for (unsigned seed = 0; seed < 100000; seed++) {
        seedRandom(seed);
        // The initialisers of one declaration run from left to right, so a to d are the draws in
        // stream order.
        int a = randomInt(4), b = randomInt(4), c = randomInt(4), d = randomInt(4);
        if (a == 2 && b == 0 && c == 2 && d == 3) {
            seedRandom(seed);
            randomSeries s;
            s.reGen(4);
            EXPECT_EQ(std::vector<int>(s.elems, s.elems + 4), (std::vector<int>{2, 0, 1, 3}));
            delete[] s.elems;
            // This is the sixth draw of the seed if reGen took exactly five; it is compared below
            // with the draw that follows five skipped ones.
            int afterSeries = randomDraw();
            seedRandom(seed);
            for (int i = 0; i < 5; i++)
                randomDraw();
            EXPECT_EQ(randomDraw(), afterSeries);
            return;
        }
    }
    FAIL() << "no seed gives the draws 2 0 2 3";
}

// The number of draws of one permutation is the sum of the lengths of all levels.
int expectedDraws(int m) {
    if (m <= 0)
        return 0;
    std::vector<int> cnt(m, 0);
    int missing = m;
    for (int i = 0; i < m; i++)
        if (++cnt[randomInt(m)] == 1)
            missing--;
    return m + (missing ? expectedDraws(missing) : 0);
}

TEST_F(randomTest, seriesArePermutationsAndReproducible) {
    for (int n : {1, 2, 7, 100, 1000}) {
        seedRandom(n);
        int draws = expectedDraws(n);
        // The draw that follows the expected number of draws. reGen from the same seed must stop
        // just before it for the comparison below to hold.
        int sentinel = randomDraw();

        seedRandom(n);
        randomSeries s;
        s.reGen(n);
        EXPECT_TRUE(isPermutation(s.elems, n));
        EXPECT_EQ(randomDraw(), sentinel) << "draw count for n=" << n << " should be " << draws;
        std::vector<int> firstRun(s.elems, s.elems + n);

        seedRandom(n);
        randomSeries t;
        t.reGen(n);
        EXPECT_EQ(std::vector<int>(t.elems, t.elems + n), firstRun);

        // There is no seeding here, so the stream has moved on and only the permutation property
        // is checked, not the order.
        s.reGen(n); // refilled in place
        EXPECT_TRUE(isPermutation(s.elems, n));
        delete[] s.elems;
        delete[] t.elems;
    }
    seedRandom(5);
    randomSeries one;
    one.reGen(1);
    EXPECT_EQ(one.elems[0], 0);
    delete[] one.elems;
}

TEST_F(randomTest, walkVisitsEveryElementOnce) {
    randomSeries s;
    s.reGen(10);
    EXPECT_EQ(s.next(), s.elems[0]); // right after reGen, next acts as first
    std::vector<int> seen;
    // endReached is tested after first or next has moved and before v is used, so the -1 that ends
    // the walk is not pushed. first also undoes the step made by next above.
    for (int v = s.first(); !s.endReached(); v = s.next())
        seen.push_back(v);
    EXPECT_EQ(seen, std::vector<int>(s.elems, s.elems + 10));
    EXPECT_EQ(s.next(), -1);
    EXPECT_EQ(s.next(), -1);
    EXPECT_EQ(s.endReached(), 1);
    delete[] s.elems;
}

using randomDeathTest = randomTest;

// GoogleTest runs suites whose names end in DeathTest before the others, ahead of tests that may
// start threads.
TEST_F(randomDeathTest, assertionsFire) {
#ifdef NDEBUG
    GTEST_SKIP() << "the internal asserts are compiled out (NDEBUG)";
#endif
    // The statement runs in a child process, and the pattern is matched against its standard
    // error. A series keeps the length of its first fill, so 12 after 10 trips the assert.
    EXPECT_DEATH(
        {
            randomSeries s;
            s.reGen(10);
            s.reGen(12);
        },
        "nr==nr_");
    EXPECT_DEATH(
        {
            randomSeries s;
            s.first();
        },
        "nr>0");
}

// ---------------------------------------------------------------------------
// Pair generators.

typedef long (*genWithDensity)(valueMatrix&, valueMatrix&, long, double);

/// Frees what the generators allocate, and gives the series back their
/// initial state so that a generator can run again within one test.
class genTest : public grafeqTest {
protected:
    // Matrices handed over by keep; they are freed after the test, also when an ASSERT has
    // returned early.
    std::vector<valueMatrix> owned;

    void TearDown() override {
        for (valueMatrix m : owned)
            freeValueMatrix(m);
        freshSeries();
    }
    // The generators fill the global series s1 to s5, and a filled series refuses another length,
    // so they must be emptied before a generator runs with a different n. The assignment after the
    // delete keeps a series from holding a freed pointer.
    static void freshSeries() {
        for (randomSeries* s : {&s1, &s2, &s3, &s4, &s5}) {
            delete[] s->elems;
            *s = randomSeries();
        }
    }
    // Takes ownership of both matrices. Hand over each pair once, since TearDown frees each entry.
    void keep(valueMatrix G, valueMatrix H) {
        owned.push_back(G);
        owned.push_back(H);
    }
};

/// The cells of m row by row, 32-bit or 16-bit as it holds them.
std::vector<unsigned> flat(valueMatrix m, int n) {
    // The generic lambda is compiled for each row type it is called with and widens the cells to
    // unsigned, so matrices of either width can be compared. Cell (i, j) ends up at i * n + j.
    return overValueRows(m, [n](auto rows) {
        std::vector<unsigned> v;
        for (int i = 0; i < n; i++)
            v.insert(v.end(), rows[i], rows[i] + n);
        return v;
    });
}

/// Symmetric 0/1 matrix with a zero diagonal; returns the degree of every
/// vertex when they are all equal, else -1.
int simpleRegularDegree(valueMatrix m, int n) {
    // Besides returning the degree, the function records a failure for a loop, a value above 1 or
    // an asymmetric cell, so a caller may use it for these checks alone.
    const std::vector<unsigned> cells = flat(m, n);
    auto G = [&](int i, int j) { return cells[static_cast<size_t>(i) * n + j]; };
    // -2 means that no row has been seen yet. Once two degrees differ, d becomes -1 and stays
    // there, because deg is never negative.
    int d = -2;
    for (int i = 0; i < n; i++) {
        int deg = 0;
        EXPECT_EQ(G(i, i), 0u) << "loop at " << i;
        for (int j = 0; j < n; j++) {
            EXPECT_LE(G(i, j), 1u);
            EXPECT_EQ(G(i, j), G(j, i)) << i << "," << j;
            deg += G(i, j) != 0;
        }
        if (d == -2)
            d = deg;
        else if (d != deg)
            d = -1;
    }
    return n > 0 ? d : 0;
}

// Reads the cells below the diagonal only, so an undirected edge counts once and a loop not at
// all.
long countPairs(valueMatrix G, int n) {
    const std::vector<unsigned> cells = flat(G, n);
    long e = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            e += cells[static_cast<size_t>(i) * n + j] != 0;
    return e;
}

// Tests that H is G with vertex i renamed to pi[i]. When pi is a permutation of 0..n-1, the loop
// reaches each cell of H as well.
bool isRelabelled(valueMatrix G, valueMatrix H, const int* pi, int n) {
    const std::vector<unsigned> g = flat(G, n), h = flat(H, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (h[static_cast<size_t>(pi[i]) * n + pi[j]] != g[static_cast<size_t>(i) * n + j])
                return false;
    return true;
}

// The regular construction as it reads step by step, unoptimised: walks
// with first/next/endReached, a linear probe for the partner and a full scan
// for the edge switch. Uses series of its own, which draw like s1..s5; last
// receives what the four of s1..s4 hold at the end.
long literalRegular(int n, double density, std::vector<unsigned>& g, std::vector<unsigned>& h,
                    std::vector<std::vector<int>>& last) {
    g.assign(static_cast<size_t>(n) * n, 0);
    h.assign(static_cast<size_t>(n) * n, 0);
    auto G = [&](int a, int b) -> unsigned& { return g[static_cast<size_t>(a) * n + b]; };
    auto H = [&](int a, int b) -> unsigned& { return h[static_cast<size_t>(a) * n + b]; };
    // The product is formed in long double and then cut. As a double, 0.3 lies just below three
    // tenths, so n = 1000 gives 299 where long double is the wider type; a product in double would
    // round to 300.
    int d = static_cast<int>(static_cast<long double>(n) * static_cast<long double>(density));
    randomSeries r1, r2, r3, r4, r5;
    // Drawn before the passes. The order of the reGen calls decides which draws each series gets,
    // so it must stay as it is for the comparison with the generator.
    r5.reGen(n);
    const int* pi = r5.elems;
    std::vector<int> matched(n);
    long edges = 0;
    // Each pass pairs up the n vertices and raises each degree by one, so d passes give degree d.
    // With d at 0 or below, nothing is drawn after pi.
    for (int pass = 0; pass < d; pass++) {
        r1.reGen(n);
        r2.reGen(n);
        r3.reGen(n);
        r4.reGen(n);
        std::fill(matched.begin(), matched.end(), 0);
        for (int v = r1.first(); !r1.endReached(); v = r1.next()) {
            if (matched[v])
                continue;
            // Marked before the search, so v cannot become its own partner. With n even, at least
            // one unmatched vertex is left at this point, which is what ends the probe below.
            matched[v] = 1;
            int j = randomInt(n);
            while (matched[r3.elems[j]])
                j = (j + 1) % n;
            int w = r3.elems[j];
            if (G(v, w) == 0) {
                G(v, w) = G(w, v) = H(pi[v], pi[w]) = H(pi[w], pi[v]) = 1;
            } else {
                // v and w are already joined, so an edge x-y is exchanged for v-x and w-y. v and w
                // gain one neighbour each; x and y lose one and gain one. Since v and w are
                // neighbours, the tests for missing edges also keep x from being w and y from
                // being v.
                bool done = false;
                for (int x = r2.first(); !r2.endReached() && !done; x = r2.next()) {
                    if (G(v, x) != 0 || x == v)
                        continue;
                    for (int y = r4.first(); !r4.endReached() && !done; y = r4.next())
                        if (G(w, y) == 0 && y != w && G(x, y) != 0) {
                            G(v, x) = G(w, y) = G(x, v) = G(y, w) = 1;
                            G(x, y) = G(y, x) = 0;
                            H(pi[v], pi[x]) = H(pi[w], pi[y]) = H(pi[x], pi[v]) = 1;
                            H(pi[y], pi[w]) = 1;
                            H(pi[x], pi[y]) = H(pi[y], pi[x]) = 0;
                            done = true;
                        }
                }
                EXPECT_TRUE(done);
            }
            // Counts one edge in both branches: a switch adds two and removes one.
            edges++;
            matched[w] = 1;
        }
    }
    last.clear();
    // The values are copied before the arrays are freed. When no pass ran, elems is null and the
    // entry is an empty vector.
    for (randomSeries* s : {&r1, &r2, &r3, &r4})
        last.push_back(s->elems ? std::vector<int>(s->elems, s->elems + n) : std::vector<int>());
    for (randomSeries* s : {&r1, &r2, &r3, &r4, &r5})
        delete[] s->elems;
    return edges;
}

// degree is the cut product of n and density, and edges is n * degree / 2.
struct regularCase {
    const char* name;
    int n;
    double density;
    long edges;
    int degree;
};

class regularExamples : public genTest, public ::testing::WithParamInterface<regularCase> {};

TEST_P(regularExamples, exactEdgeCountsAndRegularity) {
    regularCase c = GetParam();
    valueMatrix G = nullptr, H = nullptr;
    coutCapture out;
    long e = generateRandomRegularGraphs(G, H, c.n, c.density);
    keep(G, H);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(e, c.edges);
    EXPECT_EQ(countPairs(G, c.n), c.edges);
    EXPECT_EQ(simpleRegularDegree(G, c.n), c.degree);
    // The regular generator keeps its relabelling in s5, unlike the other generators, which use
    // s1.
    if (c.n > 0) {
        EXPECT_TRUE(isRelabelled(G, H, s5.elems, c.n));
        // Written once from bits, in the 16 bits the first step's values fit.
        EXPECT_NE(narrowOf(G), nullptr);
        EXPECT_NE(narrowOf(H), nullptr);
    }
}

// 4 * 0.5 gives degree 2 and 4 * 2 / 2 = 4 edges. 1000 * 0.3 gives 299 and not 300, because the
// product is cut, hence 1000 * 299 / 2 = 149500 edges.
INSTANTIATE_TEST_SUITE_P(cases, regularExamples,
                         ::testing::Values(regularCase{"fourCycle", 4, 0.5, 4, 2},
                                           regularCase{"k4", 4, 0.75, 6, 3},
                                           regularCase{"n1000d03", 1000, 0.3, 149500, 299},
                                           regularCase{"n1000d05", 1000, 0.5, 250000, 500},
                                           regularCase{"densityZero", 10, 0.0, 0, 0},
                                           regularCase{"noVertex", 0, 0.5, 0, 0}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(genTest, regularFollowsTheLiteralConstruction) {
    // Same pair, same number of draws and the same last permutations in
    // s1..s4 as the plain construction, over sizes around the 64-bit word
    // boundaries and densities up to n-1, whether the next pass is drawn
    // while one is joined or after it; the largest has passes with enough
    // switches in a row to fill the queue of held-back writes.
    struct {
        int n;
        double density;
        unsigned seed;
    } cases[] = {{6, 0.5, 1},    {10, 0.9, 2},    {20, 0.95, 3},  {50, 0.5, 4},
                 {64, 0.98, 5},  {100, 0.3, 6},   {130, 0.99, 7}, {66, 0.6, 8},
                 {128, 0.75, 9}, {200, 0.51, 10}, {8, 0.875, 11}, {600, 0.5, 12}};
    for (auto c : cases)
        for (int workers : {1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << "n=" << c.n << " density=" << c.density << " workers=" << workers);
            setWorkerCount(workers);
            // The next case has another n, which the series filled by the last one would refuse.
            freshSeries();
            seedRandom(c.seed);
            valueMatrix G = nullptr, H = nullptr;
            long e = generateRandomRegularGraphs(G, H, c.n, c.density);
            keep(G, H);
            // Taken before the seed is set again, this draw stands for the number of draws the
            // generator used.
            int after = randomDraw();
            int d = static_cast<int>(static_cast<long double>(c.n) * c.density);
            EXPECT_EQ(simpleRegularDegree(G, c.n), d);
            EXPECT_EQ(e, static_cast<long>(c.n) * d / 2);
            EXPECT_TRUE(isRelabelled(G, H, s5.elems, c.n));

            // The literal version starts from the same seed but fills series of its own, so s1 to
            // s4 still hold what the generator left when they are compared below.
            seedRandom(c.seed);
            std::vector<unsigned> g, h;
            std::vector<std::vector<int>> last;
            EXPECT_EQ(literalRegular(c.n, c.density, g, h, last), e);
            EXPECT_EQ(randomDraw(), after);
            EXPECT_TRUE(flat(G, c.n) == g);
            EXPECT_TRUE(flat(H, c.n) == h);
            const randomSeries* series[4] = {&s1, &s2, &s3, &s4};
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(std::vector<int>(series[k]->elems, series[k]->elems + c.n), last[k])
                    << "s" << k + 1;
        }
    // Leaves the worker count at 0 rather than at the 2 of the last round.
    setWorkerCount(0);
}

// 4 * -0.5 is -2, a degree that no vertex can have. No edge is made, and each of the four vertices
// gets its own warning with degree 0.
TEST_F(genTest, regularNegativeDensityWarnsForEveryVertex) {
    valueMatrix G = nullptr, H = nullptr;
    coutCapture out;
    EXPECT_EQ(generateRandomRegularGraphs(G, H, 4, -0.5), 0);
    keep(G, H);
    std::string w = "Warning: could not generate totally regular graph: non regular vertices on ";
    EXPECT_EQ(out.str(), w + "0deg=0\n" + w + "1deg=0\n" + w + "2deg=0\n" + w + "3deg=0\n");
    EXPECT_EQ(countPairs(G, 4), 0);
}

TEST_F(genTest, regularRefusesOddOrderAndFullDegree) {
    const char* odd = "I require an even degree for regular graphs. One should change the code "
                      "if one really neads an odd maxVt\n";
    // message is matched as a pattern, so the brackets around the density are escaped. The last
    // two cases ask for degree 4 on 4 vertices and 25 on 10, while n - 1 is the most that a graph
    // without loops allows.
    struct {
        long n;
        double density;
        const char* message;
    } cases[] = {{999, 0.5, odd},
                 {5, 1.0, odd}, // the order is checked first
                 {4, 1.0, "I cannot generate a regular graph of degree 4 or more on 4 vertices"},
                 {10, 2.5, "degree 10 or more on 10 vertices \\(density 2.5\\)"}};
    for (auto c : cases) {
        valueMatrix G = nullptr, H = nullptr;
        EXPECT_RUN_END(generateRandomRegularGraphs(G, H, c.n, c.density), exitFailure, c.message);
        freeValueMatrix(G);
        freeValueMatrix(H);
    }
}

TEST_F(genTest, uniformDrawsOneValuePerPairInOrder) {
    const int n = 30;
    for (double density : {0.0, 0.3, 0.5, 1.0}) {
        SCOPED_TRACE(density);
        freshSeries();
        seedRandom(17);
        valueMatrix G = nullptr, H = nullptr;
        coutCapture out;
        long e = generateRandomGraphs(G, H, n, density);
        keep(G, H);
        int after = randomDraw();
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(simpleRegularDegree(G, n) == n - 1, density == 1.0);
        EXPECT_EQ(countPairs(G, n), e);
        EXPECT_TRUE(isRelabelled(G, H, s1.elems, n));

        // Replay: the permutation, then (1,0), (2,0), (2,1), ...
        seedRandom(17);
        // A separate series, so that s1 keeps the generator's permutation for the comparison.
        randomSeries p;
        p.reGen(n);
        EXPECT_TRUE(std::equal(p.elems, p.elems + n, s1.elems));
        delete[] p.elems;
        long expected = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++) {
                // Density 0.3 makes an edge for the draws 0 to 2999, density 0 for none and
                // density 1 for each. A value is drawn even when the outcome is certain, so the
                // stream advances once for each of the 435 pairs.
                bool edge = density * 10000 > randomInt(10000);
                expected += edge;
                EXPECT_EQ(G[i][j], edge ? 1u : 0u);
            }
        EXPECT_EQ(e, expected);
        EXPECT_EQ(randomDraw(), after);
    }
}

// Tries the square of each i from 1 to n - 1. Modulo 5 the squares are 1, 4, 4, 1, so 1 and 4 are
// residues and 2 and 3 are not.
bool isResidue(long r, long n) {
    for (long i = 1; i < n; i++)
        if (i * i % n == r)
            return true;
    return false;
}

TEST_F(genTest, paleyGraphsOfAcceptedOrders) {
    // The degree is (n - 1) / 2: order 13 gives 6 and 13 * 6 / 2 = 39 edges. Order 1 is accepted
    // too and has no edge.
    struct {
        long n;
        long edges;
        int degree;
    } cases[] = {{5, 5, 2}, {13, 39, 6}, {17, 68, 8}, {1, 0, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.n);
        freshSeries();
        valueMatrix G = nullptr, H = nullptr;
        coutCapture out;
        EXPECT_EQ(generatePaleyGraphs(G, H, c.n), c.edges);
        keep(G, H);
        EXPECT_EQ(out.str(), "Checking n=p=1 MOD 4 property for " + std::to_string(c.n) + ", ");
        EXPECT_EQ(simpleRegularDegree(G, c.n), c.degree);
        for (long i = 0; i < c.n; i++)
            for (long j = 0; j < c.n; j++)
                if (i != j) {
                    // n is added so that the remainder is not negative. For a prime n = 4k + 1, -1
                    // is a square, so j - i and i - j give the same answer and the graph is
                    // undirected.
                    EXPECT_EQ(G[i][j] == 1, isResidue((j - i + c.n) % c.n, c.n)) << i << "," << j;
                }
        EXPECT_TRUE(isRelabelled(G, H, s1.elems, static_cast<int>(c.n)));
    }
}

TEST_F(genTest, checkPaleyNamesWhatIsWrong) {
    const std::string form = " does not have the form 4k+1\n";
    const std::string prime = "WARNING: please give me a prime number to construct Peley graph\n";
    // The form is judged before primality: 9 and 25 are 4k + 1 and fail only as composites. 1
    // passes although it is not a prime, and -3 gets the message about the form although it equals
    // 4 * (-1) + 1.
    struct {
        long n;
        int result;
        std::string message;
    } cases[] = {
        {13, 1, ""},   {1, 1, ""},     {7, 0, "ERROR: 7" + form}, {-3, 0, "ERROR: -3" + form},
        {9, 0, prime}, {25, 0, prime}, {0, 0, "ERROR: 0" + form}};
    for (auto& c : cases) {
        coutCapture out;
        EXPECT_EQ(checkPaley(c.n), c.result) << c.n;
        EXPECT_EQ(out.str(), c.message) << c.n;
    }
}

TEST_F(genTest, refusedOrdersExitWithSuggestions) {
    const char* paleyHint = "Suggestions for \\|V\\|: 5, 13, etc. Now I need to exit to avoid more "
                            "errors.\n";
    const char* cubeHint = "Suggestions for \\|V\\|: 2, 4, 8, 16, 1024 etc. Now I need to exit to "
                           "avoid more errors.\n";
    std::string seven = std::string("^Checking n=p=1 MOD 4 property for 7, ERROR: 7 does not have "
                                    "the form 4k\\+1\n") +
                        paleyHint;
    std::string nine =
        std::string("^Checking n=p=1 MOD 4 property for 9, WARNING: please give me a "
                    "prime number to construct Peley graph\n") +
        paleyHint;
    std::string six = std::string("^Checking n=2\\^p property for n=6, ") + cubeHint;
    valueMatrix G = nullptr, H = nullptr;
    // Refused Paley and cube orders end with status 0, a circulant order that is too small with
    // status 1. With 11 vertices the offsets lie below 11 / 2 = 5, which leaves only 1 to 4; 12 is
    // the first order with five.
    EXPECT_RUN_END(generatePaleyGraphs(G, H, 7), 0, seven);
    EXPECT_RUN_END(generatePaleyGraphs(G, H, 9), 0, nine);
    EXPECT_RUN_END(generateCube(G, H, 6), 0, six);
    EXPECT_RUN_END(generateCircular(G, H, 11), 1,
                   "^I need at least 12 vertices for a circulant graph with five distinct offsets, "
                   "not 11");
}

std::string denseWarning(const char* name) {
    // Kept letter for letter as the generators print it, spelling included.
    return std::string("\n\nATTENTION: the ") + name +
           " has density mote than 50%. \nSuch graphs should be solved by testing the "
           "complementary graph! However, I do not perform this change.\n\n";
}

TEST_F(genTest, hypercubes) {
    // Order n has n * log2(n) / 2 edges. 8 gives 12 of 28 pairs, below half; 4 gives 4 of 6 and 2
    // gives 1 of 1, so these two warn.
    struct {
        long n;
        long edges;
        bool warning;
    } cases[] = {{8, 12, false}, {4, 4, true}, {2, 1, true}, {1, 0, false}, {64, 192, false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.n);
        freshSeries();
        valueMatrix G = nullptr, H = nullptr;
        coutCapture out;
        EXPECT_EQ(generateCube(G, H, c.n), c.edges);
        keep(G, H);
        EXPECT_EQ(out.str(), "Checking n=2^p property for n=" + std::to_string(c.n) + ", " +
                                 (c.warning ? denseWarning("n-cube graph") : ""));
        // Two vertices are adjacent when their numbers differ in exactly one bit.
        for (long i = 0; i < c.n; i++)
            for (long j = 0; j < c.n; j++)
                EXPECT_EQ(G[i][j], __builtin_popcountl(i ^ j) == 1 ? 1u : 0u);
        EXPECT_TRUE(isRelabelled(G, H, s1.elems, static_cast<int>(c.n)));
    }
}

// The values around 2^40 need a 64-bit long: cut to 32 bits, 2^40 would become 0 and be refused,
// and 2^40 + 1 would become 1 and be accepted.
TEST_F(genTest, isTwoPowAcceptsSingleBits) {
    for (long n : {1L, 2L, 4L, 1024L, 1L << 40})
        EXPECT_EQ(isTwoPow(n), 1) << n;
    for (long n : {0L, -1L, -4L, 3L, 6L, 1023L, (1L << 40) + 1})
        EXPECT_EQ(isTwoPow(n), 0) << n;
}

TEST_F(genTest, circulantsAreTenRegularWithWarningUpToTwenty) {
    // Each vertex has 10 of n - 1 possible neighbours. 10/19 at n = 20 is over half and warns;
    // 10/20 at n = 21 is exactly half and does not.
    struct {
        long n;
        bool warning;
    } cases[] = {{12, true}, {13, true}, {20, true}, {21, false}, {100, false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.n);
        int n = static_cast<int>(c.n);
        freshSeries();
        valueMatrix G = nullptr, H = nullptr;
        coutCapture out;
        EXPECT_EQ(generateCircular(G, H, c.n), 5 * c.n);
        keep(G, H);
        EXPECT_EQ(out.str(), c.warning ? denseWarning("circulant graph") : "");
        EXPECT_EQ(simpleRegularDegree(G, n), 10);
        for (int i = 0; i < n; i++) // adjacency depends on the difference only
            for (int j = 0; j < n; j++)
                EXPECT_EQ(G[i][j], G[0][(j - i + n) % n]);
        // The only nonzero values below 12 / 2 are 1 to 5, so the offsets are the same for each
        // seed. With their opposites 7 to 11, only 6 is left out.
        if (n == 12) { // K12 minus the perfect matching {i, i+6}
            for (int j = 1; j < 12; j++)
                EXPECT_EQ(G[0][j], j == 6 ? 0u : 1u);
        }
        EXPECT_TRUE(isRelabelled(G, H, s1.elems, n));
    }
}

TEST_F(genTest, circulantOffsetsRedrawZeroAndRepeats) {
    // The offsets are the first five distinct nonzero draws of randomInt(n/2)
    // after the permutation; rejected draws still consume a value.
    const int n = 24;
    seedRandom(3);
    // Uses up the draws of the permutation, which the generator makes before it draws offsets.
    randomSeries p;
    p.reGen(n);
    delete[] p.elems;
    std::vector<int> offsets;
    int draws = 0;
    while (offsets.size() < 5) {
        // Gives 0 to 11, so 12 = n / 2 cannot come up. It would be its own opposite and add one
        // neighbour instead of two.
        int o = randomInt(n / 2);
        draws++;
        if (o != 0 && std::find(offsets.begin(), offsets.end(), o) == offsets.end())
            offsets.push_back(o);
    }
    int after = randomDraw();
    seedRandom(3);
    valueMatrix G = nullptr, H = nullptr;
    generateCircular(G, H, n);
    keep(G, H);
    EXPECT_EQ(randomDraw(), after) << draws << " offset draws";
    for (int j = 1; j < n; j++) {
        bool edge = false;
        for (int o : offsets)
            edge = edge || j == o || j == n - o;
        EXPECT_EQ(G[0][j], edge ? 1u : 0u) << j;
    }
}

TEST_F(genTest, everyGeneratorRelabelsAndRepeatsItself) {
    // n repeats the order inside the lambda and must be changed with it. The orders meet each
    // generator's conditions: 60 is even, 29 is a prime 4k + 1, 32 is a power of two and 31 is at
    // least 12. pi points to the series that holds the relabelling.
    struct generator {
        const char* name;
        std::function<long(valueMatrix&, valueMatrix&)> run;
        int n;
        randomSeries* pi;
    } gens[] = {
        {"regular",
         [](valueMatrix& G, valueMatrix& H) { return generateRandomRegularGraphs(G, H, 60, 0.5); },
         60, &s5},
        {"uniform",
         [](valueMatrix& G, valueMatrix& H) { return generateRandomGraphs(G, H, 40, 0.3); }, 40,
         &s1},
        {"paley", [](valueMatrix& G, valueMatrix& H) { return generatePaleyGraphs(G, H, 29); }, 29,
         &s1},
        {"cube", [](valueMatrix& G, valueMatrix& H) { return generateCube(G, H, 32); }, 32, &s1},
        {"circulant", [](valueMatrix& G, valueMatrix& H) { return generateCircular(G, H, 31); }, 31,
         &s1},
    };
    for (auto& gen : gens)
        for (unsigned seed : {0u, 1u, 12345u}) {
            SCOPED_TRACE(testing::Message() << gen.name << " seed " << seed);
            std::vector<unsigned> g[2], h[2];
            long e[2];
            for (int run = 0; run < 2; run++) {
                freshSeries();
                seedRandom(seed);
                valueMatrix G = nullptr, H = nullptr;
                coutCapture out;
                e[run] = gen.run(G, H);
                keep(G, H);
                EXPECT_EQ(e[run], countPairs(G, gen.n));
                // Called for the loop, range and symmetry checks inside it; the uniform graphs
                // need not be regular.
                EXPECT_NE(simpleRegularDegree(G, gen.n), -2);
                EXPECT_TRUE(isPermutation(gen.pi->elems, gen.n));
                EXPECT_TRUE(isRelabelled(G, H, gen.pi->elems, gen.n));
                g[run] = flat(G, gen.n);
                h[run] = flat(H, gen.n);
            }
            EXPECT_EQ(e[0], e[1]);
            EXPECT_TRUE(g[0] == g[1]);
            EXPECT_TRUE(h[0] == h[1]);
        }
}

} // namespace
