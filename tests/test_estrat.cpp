// Pair setup and the solve phases.
#include "estrat.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2eUtil.h"
#include "exact.h"
#include "individual.h"
#include "main.h"
#include "myThreads.h"
#include "progress.h"
#include "testUtil.h"

namespace {

class setupTest : public grafeqTest {};

TEST_F(setupTest, equalSizesGiveHalfTheSum) {
    maxVtx = 5;
    edges = matrixFromEdges(5, {{0, 1}, {1, 2}, {3, 4}});
    target = matrixFromEdges(5, {{0, 4}, {1, 2}, {2, 3}});
    coutCapture out;
    runVerdict v;
    EXPECT_EQ(countEdges(v), 3);
    EXPECT_EQ(v.kind, verdictKind::undecided);
    EXPECT_TRUE(out.str().empty());
    // A loop on each side adds one to each sum: 7 / 2 gives 3.
    edges[0][0] = target[4][4] = 1;
    EXPECT_EQ(countEdges(v), 3);
    EXPECT_EQ(v.kind, verdictKind::undecided);
    EXPECT_EQ(v.edgesG, 3);
    EXPECT_EQ(v.loopsH, 1);
}

// A pair read from bits holds its cells in 16 bits, which the checks of the
// pair read as they read 32-bit ones; a pair read from two formats, one of
// which writes its matrix cell by cell, holds both in 32 bits, the same cells.
TEST_F(setupTest, aPairReadFromBitsIsHeldInSixteenBits) {
    exactActive = 0;
    testEnv::scratchDir dir("narrow");
    const std::string col = (dir.path / "c4.col").string(), g6 = (dir.path / "c4.g6").string();
    std::ofstream(col) << "p edge 4 4\ne 1 2\ne 2 3\ne 3 4\ne 4 1\n";
    std::ofstream(g6) << "Cl\n"; // the same cycle 0-1-2-3
    for (const std::string& second : {col, g6}) {
        SCOPED_TRACE(second);
        coutCapture out;
        runVerdict v = loadGraphs(col.c_str(), second.c_str());
        ASSERT_EQ(maxVtx, 4);
        EXPECT_EQ(v.kind, verdictKind::undecided);
        EXPECT_EQ(maxEdg, 4);
        const bool narrow = second == col;
        EXPECT_EQ(narrowOf(edges) != nullptr, narrow);
        EXPECT_EQ(narrowOf(target) != nullptr, narrow);
        for (valueMatrix m : {edges, target})
            overValueRows(m, [](auto rows) {
                for (int i = 0; i < 4; i++)
                    for (int j = 0; j < 4; j++)
                        EXPECT_EQ(rows[i][j], (i - j + 4) % 4 == 1 || (j - i + 4) % 4 == 1 ? 1 : 0)
                            << i << "," << j;
                return 0;
            });
        resetGlobals();
        exactActive = 0;
    }
}

// The sums a reading counts as it fills a matrix from bits are those of the
// matrix it leaves: over several bands of rows, with edges given twice and
// both ways round, and loops; beside a matrix written cell by cell (graph6),
// whose sums are taken from its cells.
TEST_F(setupTest, sizesCountedWhileReadingAreTheSumsOfTheMatrices) {
    exactActive = 0;
    testEnv::scratchDir dir("sums");
    const int n = 130;
    std::mt19937 gen(3);
    std::set<std::pair<int, int>> pairs;
    std::ostringstream lines;
    for (int k = 0; k < 900; k++) {
        const int a = static_cast<int>(gen() % n), b = static_cast<int>(gen() % n);
        if (a == b)
            continue;
        pairs.insert({std::min(a, b), std::max(a, b)});
        lines << "e " << a + 1 << " " << b + 1 << "\n";
        if (k % 5 == 0) // the same edge again, the other way round
            lines << "e " << b + 1 << " " << a + 1 << "\n";
    }
    const std::string col = (dir.path / "g.col").string(),
                      looped = (dir.path / "loops.col").string(), g6 = (dir.path / "g.g6").string();
    std::ofstream(col) << "p edge " << n << " 0\n" << lines.str();
    std::ofstream(looped) << "p edge " << n << " 0\n"
                          << lines.str() << "e 1 1\ne 64 64\ne 65 65\ne 130 130\ne 1 1\n";
    {
        // The same edges in graph6: n, then the upper triangle column by
        // column, six bits a character.
        std::string bits;
        for (int j = 1; j < n; j++)
            for (int i = 0; i < j; i++)
                bits += pairs.count({i, j}) ? '1' : '0';
        while (bits.size() % 6 != 0)
            bits += '0';
        std::string text = {static_cast<char>(126), static_cast<char>(63 + (n >> 12)),
                            static_cast<char>(63 + ((n >> 6) & 63)),
                            static_cast<char>(63 + (n & 63))};
        for (size_t k = 0; k < bits.size(); k += 6)
            text += static_cast<char>(63 + std::stoi(bits.substr(k, 6), nullptr, 2));
        std::ofstream(g6) << text << "\n";
    }
    const long long edgesRead = static_cast<long long>(pairs.size());
    const struct {
        std::string first, second;
        long long loopsG, loopsH;
    } cases[] = {{col, looped, 0, 4}, {looped, looped, 4, 4}, {looped, g6, 4, 0}, {g6, col, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " " + c.second);
        coutCapture out;
        runVerdict v = loadGraphs(c.first.c_str(), c.second.c_str());
        ASSERT_EQ(maxVtx, n);
        EXPECT_EQ(v.edgesG, edgesRead);
        EXPECT_EQ(v.edgesH, edgesRead);
        EXPECT_EQ(v.loopsG, c.loopsG);
        EXPECT_EQ(v.loopsH, c.loopsH);
        const pairSums swept = sumsOfPair();
        EXPECT_EQ(swept.sumG, 2 * edgesRead + c.loopsG);
        EXPECT_EQ(swept.sumH, 2 * edgesRead + c.loopsH);
        EXPECT_EQ(swept.loopsG, c.loopsG);
        EXPECT_EQ(swept.loopsH, c.loopsH);
        resetGlobals();
        exactActive = 0;
    }
}

// Pairs whose sizes differ get a sure negative as a record, which prints the
// run's text; the run itself goes on to print it.
TEST_F(setupTest, differentSizesGiveEarlyVerdicts) {
    struct sizeCase {
        int n;
        std::vector<std::pair<int, int>> g, h;
        const char* by;
        int status;
        const char* text;
    };
    const std::vector<std::pair<int, int>> path5 = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}};
    // Two loops against one edge more: the same sums, 12.
    std::vector<std::pair<int, int>> path6 = path5, loops = path5;
    path6.push_back({5, 6});
    loops.push_back({3, 3});
    loops.push_back({7, 7});
    const sizeCase cases[] = {
        {0,
         {},
         {},
         "order",
         0,
         "I did not read two graphs with the same number of vertices. \n\nFINAL RESULT: The "
         "graph are surely NOT isomorphic.\n\n"},
        {10, path5, path6, "edge count", 1,
         "\nThe number of edges seems different: 10 vs.12. \nThere is no use to continue, "
         "unless there is a reading error, the graphs are SURELY NOT isomorphic.\n"},
        {10, loops, path6, "loop count", 1,
         "\nThe number of loops seems different: 2 vs.0. \nThere is no use to continue, "
         "unless there is a reading error, the graphs are SURELY NOT isomorphic.\n"},
    };
    for (const sizeCase& c : cases) {
        SCOPED_TRACE(c.by);
        resetGlobals();
        maxVtx = c.n;
        if (c.n > 0) {
            edges = matrixFromEdges(c.n, c.g);
            target = matrixFromEdges(c.n, c.h);
        }
        runVerdict v;
        countEdges(v);
        EXPECT_TRUE(v.early);
        EXPECT_TRUE(v.sure);
        EXPECT_EQ(v.kind, verdictKind::notIsomorphic);
        EXPECT_EQ(v.decidedBy, c.by);
        EXPECT_EQ(v.status, c.status);
        coutCapture out;
        printEarlyVerdict(v);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST_F(setupTest, unknownGeneratorEndsTheRun) {
    EXPECT_RUN_END(
        { genGraphs(10, 0.5, 7); }, 1,
        "^I was asked to generate graph of unknown type 7\nI only know: 0-rnd regular, 1-classic "
        "rnd, 2-paley.Exit\n$");
}

// The memory is the guard's estimate (24 n^2 bytes + 64 MiB, in units of
// 2^30 bytes), the time the cost model of this build.
TEST_F(setupTest, resourceEstimateFromTenThousandVertices) {
    coutCapture out;
    printResourceEstimate(10000);
    printResourceEstimate(20000);
    const std::string head = "\nAttention: your graphs have at least 10000 vertices. Here are "
                             "some (not very formal) estimations of resources for regular "
                             "graphs:\n";
    EXPECT_EQ(out.str(),
              head +
                  "Memory: about 2.29767 GBytes of RAM (take care not to be swaped on disk)\n"
                  "Time :  about 10.767 seconds ~ 0.00299083 hours.\n" +
                  head +
                  "Memory: about 9.0032 GBytes of RAM (take care not to be swaped on disk)\n"
                  "Time :  about 47.4568 seconds ~ 0.0131825 hours.\n");
}

// The solve phases on small generated pairs: what go prints around the
// searches, and its result.
TEST_F(setupTest, solvePhasesOnAGeneratedPair) {
    preInit();
    genGraphs(10, 0.5, 0);
    coutCapture out;
    EXPECT_EQ(go(), 0);
    EXPECT_EQ(out.str(), ", steps=1(f:maxEdg=        45<-->needed      29.7),TExpGraph=   0,"
                         "TOnlyGen=0,f=0,|LS2:(fit=0)Done moves=0|f after Local Search = 0");
}

TEST_F(setupTest, densityWarningIsStrict) {
    // 10 vertices, 25 edges: 100 > 100 is false. A 5-regular graph: 25 edges.
    preInit();
    genGraphs(10, 0.5, 0);
    {
        coutCapture out;
        go();
        EXPECT_EQ(out.str().find("WARNING: Attention"), std::string::npos);
    }
    resetGlobals();
    preInit();
    genGraphs(12, 0, 4); // circulant, 60 of 66 pairs
    coutCapture out;
    go();
    EXPECT_EQ(out.str().rfind("\n\n WARNING: Attention, the input graphs have density more than "
                              "50%.\n",
                              0),
              0u);
}

// The stop that the exact step raises from its thread ends the search's
// phases where they look at the budget, without the budget's piece, until
// it is taken back.
TEST_F(setupTest, searchStopEndsThePhasesWithoutTheBudgetPiece) {
    preInit();
    genGraphs(40, 0.5, 0);
    init();
    coutCapture out;
    searchRequestStop();
    EXPECT_TRUE(budgetReached());
    pop->ls();
    searchWithdrawStop();
    EXPECT_FALSE(budgetReached());
    EXPECT_EQ(out.str(), "");
}

// Pairs of a search-first shape that the construction leaves unsolved: with
// two workers the search and the exact step run at once, with one they run
// in turn. The verdict, the status, the text up to the construction's
// fitness and the text from the verdict's piece on are those of one worker;
// what lies between names the side that answered and holds its text alone:
// the search's mapping ("f after Local Search = 0") or the exact step's
// piece. No child process of the exact step is left behind, whichever side
// was stopped. The complements of the Latin square graphs of Z16 and of
// Z4 x Z4, with an isolated vertex added (so not regular), are strongly
// regular on the same parameters: equal row multisets, and the exact step
// decides; on the circulant the search is the quicker; on the last pair the
// search would never end.
TEST_F(setupTest, theSearchAndTheExactStepAtOnceKeepTheVerdictOfOneWorker) {
    if (!exactAvailable())
        GTEST_SKIP() << "built without the exact decision";
    testEnv::scratchDir dir("race");
    using edgeList = std::vector<std::pair<int, int>>;
    auto write = [&](const std::string& name, int n, const edgeList& e, int shuffle) {
        std::ofstream f(dir.path / name);
        f << "p edge " << n << " " << e.size() << "\n";
        for (const auto& [a, b] : e)
            f << "e " << (a * shuffle) % n + 1 << " " << (b * shuffle) % n + 1 << "\n";
    };
    auto coLatin = [](auto symbol) {
        const int q = 16;
        edgeList e;
        for (int a = 0; a < q * q; a++)
            for (int b = a + 1; b < q * q; b++)
                if (a / q != b / q && a % q != b % q &&
                    symbol(a / q, a % q) != symbol(b / q, b % q))
                    e.emplace_back(a, b);
        return e;
    };
    const edgeList cyclic = coLatin([](int r, int c) { return (r + c) % 16; });
    write("z16.col", 257, cyclic, 1);
    write("z16b.col", 257, cyclic, 3);
    write("z4z4.col", 257,
          coLatin([](int r, int c) { return (r / 4 + c / 4) % 4 * 4 + (r % 4 + c % 4) % 4; }), 3);
    edgeList circulant;
    for (int i = 0; i < 600; i++)
        for (int s = 1; s < 270; s += 3)
            circulant.emplace_back(i, (i + s) % 600);
    write("c.col", 600, circulant, 1);
    write("cb.col", 600, circulant, 13);
    // Paley's graph on GF(729) against Peisert's, both with an isolated
    // vertex: strongly regular on the same parameters, so that the pair looks
    // difficult and the annealing, which cannot map it, would go on to the
    // budget. GF(729) as polynomials over GF(3) modulo x^6 + x^5 + 2, in
    // base-3 digits, with x primitive.
    {
        const int q = 729;
        std::vector<int> power(q - 1);
        std::vector<int> digits(6, 0);
        digits[0] = 1;
        for (int k = 0; k < q - 1; k++) {
            int value = 0;
            for (int d = 5; d >= 0; d--)
                value = value * 3 + digits[static_cast<size_t>(d)];
            power[static_cast<size_t>(k)] = value;
            const int top = digits[5];
            for (int d = 5; d > 0; d--)
                digits[static_cast<size_t>(d)] = digits[static_cast<size_t>(d) - 1];
            digits[0] = top;
            digits[5] = (digits[5] + 2 * top) % 3;
        }
        auto difference = [](int a, int b) {
            int value = 0;
            for (int scale = 1; scale < q; scale *= 3)
                value += ((a / scale % 3 - b / scale % 3 + 3) % 3) * scale;
            return value;
        };
        for (int kind = 0; kind < 2; kind++) {
            std::vector<char> in(q, 0);
            for (int k = 0; k < q - 1; k++)
                in[static_cast<size_t>(power[static_cast<size_t>(k)])] =
                    kind == 0 ? k % 2 == 0 : k % 4 < 2;
            edgeList e;
            for (int a = 0; a < q; a++)
                for (int b = a + 1; b < q; b++)
                    if (in[static_cast<size_t>(difference(a, b))])
                        e.emplace_back(a, b);
            write(kind == 0 ? "paley.col" : "peisert.col", q + 1, e, 1);
        }
    }
    struct raceCase {
        const char* g;
        const char* h;
        int status;
        const char* result;
    } cases[] = {
        {"z16.col", "z16b.col", exitOk, "FINAL RESULT: The graphs ARE surely isomorphic."},
        {"z16.col", "z4z4.col", exitFailure,
         "FINAL RESULT: The graphs are surely NOT isomorphic (exact check)."},
        {"c.col", "cb.col", exitOk, "FINAL RESULT: The graphs ARE surely isomorphic."},
        {"paley.col", "peisert.col", exitFailure,
         "FINAL RESULT: The graphs are surely NOT isomorphic (exact check)."},
    };
    auto runWith = [&](const raceCase& c, int workers, std::string& text) {
        resetGlobals();
        setWorkerCount(workers);
        std::vector<std::string> words = {"grafeq", "-T", "60", (dir.path / c.g).string(),
                                          (dir.path / c.h).string()};
        std::vector<char*> av;
        for (auto& w : words)
            av.push_back(w.data());
        coutCapture out;
        const int status = grafeqMain(static_cast<int>(av.size()), av.data());
        text = e2e::maskTimes(out.str());
        // Ended before its budget: on the Paley pair only the exact step's
        // answer ends the annealing.
        EXPECT_GT(secondsLeft(), 0.0);
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        return status;
    };
    const std::string atOnce = "; unsolved by the construction: the search and the exact step "
                               "at once; answer from ";
    for (const raceCase& c : cases) {
        SCOPED_TRACE(std::string(c.g) + " against " + c.h);
        std::string alone;
        EXPECT_EQ(runWith(c, 1, alone), c.status);
        EXPECT_EQ(alone.find(atOnce), std::string::npos) << alone;
        // One worker: the exact step's slice comes before the searches, or
        // all of its time where the pair looks difficult.
        EXPECT_NE(alone.find("; unsolved by the construction: a slice of the exact step first") ==
                      std::string::npos,
                  alone.find("[Warning: This graph looks difficult") == std::string::npos)
            << alone;
        const size_t fit = alone.find(",f=");
        const size_t construction = alone.find(',', fit + 1) + 1;
        ASSERT_NE(fit, std::string::npos) << alone;
        for (int round = 0; round < 2; round++) {
            std::string text;
            EXPECT_EQ(runWith(c, 2, text), c.status);
            EXPECT_NE(text.find(c.result), std::string::npos) << text;
            const size_t at = text.find(atOnce);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.substr(0, construction), alone.substr(0, construction));
            const size_t name = at + atOnce.size(), end = text.find(',', name);
            const std::string decider = text.substr(name, end - name);
            const std::string between = text.substr(construction, at - construction);
            if (decider == "search") {
                EXPECT_NE(between.find("f after Local Search = 0,Order: "), std::string::npos)
                    << text;
                EXPECT_EQ(between.find("Exact check ("), std::string::npos) << text;
            } else {
                EXPECT_NE(between.find("Exact check (" + decider + ", "), std::string::npos)
                    << text;
                EXPECT_NE(between.find("): canonical forms "), std::string::npos) << text;
                EXPECT_EQ(between.find("f after Local Search"), std::string::npos) << text;
            }
            const std::string verdict = c.status == exitOk ? ",Isomorphism" : ",non-isomorphic";
            EXPECT_EQ(text.substr(text.find(verdict, at)), alone.substr(alone.find(verdict)));
        }
    }
    setWorkerCount(0);
}

// With a mapping to save (-S) the two run in turn whatever the number of
// workers, so that the file's bytes do not depend on which side would have
// answered first. On this circulant the search finds its mapping after the
// construction, and the exact step, which maps otherwise, is the quicker.
TEST_F(setupTest, aMappingToSaveKeepsTheStepsInTurn) {
    if (!exactAvailable())
        GTEST_SKIP() << "built without the exact decision";
    testEnv::scratchDir dir("raceSaved");
    const int n = 1000;
    for (int shuffle : {1, 17}) {
        std::ofstream f(dir.path / (shuffle == 1 ? "g.col" : "h.col"));
        f << "p edge " << n << " " << n * 149 << "\n";
        for (int i = 0; i < n; i++)
            for (int s = 1; s < 448; s += 3)
                f << "e " << (i * shuffle) % n + 1 << " " << ((i + s) % n * shuffle) % n + 1
                  << "\n";
    }
    std::string saved[2];
    for (int workers : {1, 2}) {
        resetGlobals();
        setWorkerCount(workers);
        const std::string file = (dir.path / ("map" + std::to_string(workers))).string();
        std::vector<std::string> words = {"grafeq", "-S", file, (dir.path / "g.col").string(),
                                          (dir.path / "h.col").string()};
        std::vector<char*> av;
        for (auto& w : words)
            av.push_back(w.data());
        coutCapture out;
        EXPECT_EQ(grafeqMain(static_cast<int>(av.size()), av.data()), exitOk);
        EXPECT_EQ(out.str().find("at once"), std::string::npos) << out.str();
        saved[workers - 1] = e2e::readFile(file);
    }
    EXPECT_FALSE(saved[0].empty());
    EXPECT_EQ(saved[0], saved[1]);
    setWorkerCount(0);
}

} // namespace
