// Random primitives and pair generators.
#include "genGraphs.h"

#include <algorithm>
#include <numeric>

#include "testUtil.h"

namespace {

class randomTest : public grafeqTest {};

bool isPermutation(const int* p, int n) {
    std::vector<int> v(p, p + n);
    std::sort(v.begin(), v.end());
    for (int i = 0; i < n; i++)
        if (v[i] != i)
            return false;
    return true;
}

TEST_F(randomTest, randomIntMapsDrawsToRange) {
    // randomInt(n) is floor(n*r/2^31); check against rand's own sequence.
    for (int n : {1, 2, 10, 10000, 2147483647}) {
        srand(42);
        std::vector<long long> raw(50);
        for (auto& r : raw)
            r = rand();
        srand(42);
        for (long long r : raw) {
            int got = randomInt(n);
            EXPECT_EQ(got, static_cast<int>((n * r) >> 31));
            EXPECT_GE(got, 0);
            EXPECT_LT(got, n);
        }
    }
    EXPECT_EQ(randomInt(0), 0);
}

TEST_F(randomTest, worksExampleOfFourAndCountsDraws) {
    // Find a seed whose first draws of randomInt(4) are 2, 0, 2, 3 and check
    // the worked example: (2, 0, 1, 3) after five draws.
    for (unsigned seed = 0; seed < 100000; seed++) {
        srand(seed);
        int a = randomInt(4), b = randomInt(4), c = randomInt(4), d = randomInt(4);
        if (a == 2 && b == 0 && c == 2 && d == 3) {
            srand(seed);
            randomSeries s;
            s.reGen(4);
            EXPECT_EQ(std::vector<int>(s.elems, s.elems + 4), (std::vector<int>{2, 0, 1, 3}));
            int afterSeries = rand();
            srand(seed);
            for (int i = 0; i < 5; i++)
                rand();
            EXPECT_EQ(rand(), afterSeries);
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
        srand(n);
        int draws = expectedDraws(n);
        int sentinel = rand();

        srand(n);
        randomSeries s;
        s.reGen(n);
        EXPECT_TRUE(isPermutation(s.elems, n));
        EXPECT_EQ(rand(), sentinel) << "draw count for n=" << n << " should be " << draws;
        std::vector<int> firstRun(s.elems, s.elems + n);

        srand(n);
        randomSeries t;
        t.reGen(n);
        EXPECT_EQ(std::vector<int>(t.elems, t.elems + n), firstRun);

        s.reGen(n); // refilled in place
        EXPECT_TRUE(isPermutation(s.elems, n));
    }
    srand(5);
    randomSeries one;
    one.reGen(1);
    EXPECT_EQ(one.elems[0], 0);
}

TEST_F(randomTest, walkVisitsEveryElementOnce) {
    randomSeries s;
    s.reGen(10);
    EXPECT_EQ(s.next(), s.elems[0]); // right after reGen, next acts as first
    std::vector<int> seen;
    for (int v = s.first(); !s.endReached(); v = s.next())
        seen.push_back(v);
    EXPECT_EQ(seen, std::vector<int>(s.elems, s.elems + 10));
    EXPECT_EQ(s.next(), -1);
    EXPECT_EQ(s.next(), -1);
    EXPECT_EQ(s.endReached(), 1);
}

using randomDeathTest = randomTest;

TEST_F(randomDeathTest, assertionsFire) {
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

} // namespace
