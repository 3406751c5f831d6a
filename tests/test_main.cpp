// The command-line front end: the timing report, the verification and the
// switch scan (the whole program runs in the end-to-end tests).
#include "main.h"

#include <string>
#include <vector>

#include "estrat.h"
#include "graphFiles.h"
#include "testUtil.h"

namespace {

time_t fakeNow = 0;
time_t fakeClock(time_t* t) {
    if (t)
        *t = fakeNow;
    return fakeNow;
}

class timingTest : public grafeqTest {
protected:
    void SetUp() override {
        grafeqTest::SetUp();
        setClock(fakeClock);
    }
    void TearDown() override { setClock(nullptr); }
    // The report of a timed part that began at 1000000 and lasted t seconds.
    std::string reportAfter(long t, int n) {
        maxVtx = n;
        fakeNow = 1000000;
        allTimeStart = fakeNow;
        allTimeStartMs = timeMs();
        fakeNow += t;
        coutCapture out;
        printTimesLogStat();
        return out.str();
    }
};

TEST_F(timingTest, reportPiecesFollowTheDuration) {
    const std::string head = ", All (without generating G and H) finished in ";
    struct row {
        long t;
        int n;
        std::string tail;
    };
    for (const row& r : std::vector<row>{
             {0, 1000, "     0 seconds,0, ms\n"},
             {1, 1000, "     1 seconds,1000, ms\n"},
             {4, 2000, "     4 seconds,4000, ms,log10= 0.60206,LogT/Log(N/1000)=2\n"},
             {4, 1999, "     4 seconds,4000, ms,log10= 0.60206\n"},
             {1000, 1000, "  1000 seconds,log10= 3\n"},
             {999, 500, "   999 seconds,999000, ms,log10= 2.99957\n"},
         })
        EXPECT_EQ(reportAfter(r.t, r.n), head + r.tail) << "T=" << r.t << " n=" << r.n;
}

TEST_F(timingTest, millisecondClockWrapsWithoutOverflow) {
    // 2^32 / 1000 seconds after the epoch the 32-bit product wraps; the
    // difference of two readings still gives the elapsed milliseconds.
    maxVtx = 10;
    fakeNow = 4294967;
    allTimeStart = fakeNow;
    allTimeStartMs = timeMs();
    fakeNow += 1;
    coutCapture out;
    printTimesLogStat();
    EXPECT_NE(out.str().find(",1000, ms"), std::string::npos) << out.str();
}

class verifyTest : public grafeqTest {};

TEST_F(verifyTest, oneWrongPairFailsTheVerification) {
    preInit();
    maxVtx = maxCol = 4;
    edges = matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}});
    target = matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}});
    maxEdg = 3;
    prepare();
    for (int v = 0; v < 4; v++)
        pop->col[v] = pop->vtxOfCol[v] = v;
    EXPECT_EQ(testSolution(), 1);
    pop->col[0] = 3; // the path read backwards at one end only
    pop->col[3] = 0;
    EXPECT_EQ(testSolution(), 0);
}

TEST_F(verifyTest, loopsMustMeetLoops) {
    preInit();
    maxVtx = maxCol = 3;
    edges = matrixFromEdges(3, {{0, 1}});
    target = matrixFromEdges(3, {{0, 1}});
    edges[0][0] = 1;
    target[2][2] = 1;
    maxEdg = 1;
    prepare();
    for (int v = 0; v < 3; v++)
        pop->col[v] = pop->vtxOfCol[v] = v;
    EXPECT_EQ(pop->realF(), 0.0); // the search does not see loops
    EXPECT_EQ(testSolution(), 0);
}

class scanTest : public grafeqTest {
protected:
    int scan(std::vector<std::string> words, std::vector<char*>& positional) {
        words.insert(words.begin(), "grafeq");
        args = words;
        argv.clear();
        for (auto& w : args)
            argv.push_back(w.data());
        return scanCommandLine(static_cast<int>(argv.size()), argv.data(), positional);
    }
    std::vector<std::string> args;
    std::vector<char*> argv;
};

TEST_F(scanTest, switchesAndPositionalsWhereverTheyStand) {
    std::vector<char*> pos;
    coutCapture out;
    EXPECT_EQ(scan({"-s", "3", "1000", "-S", "out.txt", "-gx.col", "-d0.3x"}, pos), -1);
    ASSERT_EQ(pos.size(), 1u);
    EXPECT_STREQ(pos[0], "1000");
    EXPECT_EQ(randomSeed, 3);
    EXPECT_EQ(maxVtxGeneratedGraph, 1000);
    EXPECT_STREQ(saveIsomFile, "out.txt");
    EXPECT_STREQ(saveFirstG, "x.col");
    EXPECT_DOUBLE_EQ(densityFromInput, 0.3);

    EXPECT_EQ(scan({"-S", "5", "a.col", "-s5", "b.col", "c.col", "-dabc"}, pos), -1);
    ASSERT_EQ(pos.size(), 3u);
    EXPECT_STREQ(pos[0], "a.col");
    EXPECT_STREQ(pos[1], "b.col");
    EXPECT_STREQ(saveIsomFile, "5");
    EXPECT_EQ(randomSeed, 5);
    EXPECT_DOUBLE_EQ(densityFromInput, 0.3); // not a number: unchanged
    EXPECT_TRUE(out.str().empty());
}

TEST_F(scanTest, refusedCommandLinesPrintTheUsage) {
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{{},
                                                                                {"-s", "7"},
                                                                                {"-r", "5", "100"},
                                                                                {"-S", "1000"},
                                                                                {"abc"},
                                                                                {"0"},
                                                                                {"-", "-"},
                                                                                {"-T1", "5"}}) {
        std::vector<char*> pos;
        coutCapture out;
        EXPECT_EQ(scan(words, pos), 1);
        EXPECT_EQ(out.str().rfind("Usage: grafeq VERT_NO", 0), 0u) << out.str();
    }
}

TEST_F(scanTest, standardInputIsPositionalAndDashFSetsTheFormat) {
    std::vector<char*> pos;
    coutCapture out;
    EXPECT_EQ(scan({"-F", "g6", "-", "b.g6:2"}, pos), -1);
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_STREQ(pos[0], "-");
    EXPECT_EQ(inputFormat, formatGraph6);
    EXPECT_EQ(scan({"a.col", "-:3", "-Fbin"}, pos), -1);
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_STREQ(pos[1], "-:3");
    EXPECT_EQ(inputFormat, formatBinary);
    for (auto [word, code] : std::vector<std::pair<std::string, int>>{{"col", formatDimacs},
                                                                      {"bin", formatBinary},
                                                                      {"mat", formatMatrix},
                                                                      {"g6", formatGraph6},
                                                                      {"s6", formatSparse6}}) {
        EXPECT_EQ(scan({"a", "b", "-F", word}, pos), -1);
        EXPECT_EQ(inputFormat, code) << word;
    }
    EXPECT_TRUE(out.str().empty());
    // Standard input read twice, or a format word that is none.
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
             {"-", "-:2"}, {"-F", "dimacs", "a", "b"}, {"-FG6", "a", "b"}}) {
        coutCapture usage;
        EXPECT_EQ(scan(words, pos), 1);
        EXPECT_EQ(usage.str().rfind("Usage: grafeq VERT_NO", 0), 0u) << usage.str();
    }
}

TEST_F(scanTest, forceSpellings) {
    const std::string ok = "OK. Entering force mode, the extension procedure runs (longer) until "
                           "filling 100% of its matrix elements.\n";
    struct row {
        std::vector<std::string> words;
        std::string out;
    };
    for (const row& r : std::vector<row>{
             {{"10", "-force"}, ok},
             {{"10", "-f", "orce"}, ok},
             {{"-fast", "10"}, "Warning: I interpret '-fast' as '-force'\n" + ok},
             {{"-f", "yes", "10"}, "Warning: I interpret '-f' as '-force'\n" + ok},
         }) {
        resetGlobals();
        std::vector<char*> pos;
        coutCapture out;
        EXPECT_EQ(scan(r.words, pos), -1);
        EXPECT_EQ(force, 1);
        EXPECT_EQ(out.str(), r.out);
    }
}

using scanDeathTest = scanTest;

TEST_F(scanDeathTest, missingValuesEndTheProcess) {
    std::vector<char*> pos;
    EXPECT_EXIT(scan({"1000", "-S"}, pos), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(scan({"1000", "-S", "-G", "g.col"}, pos), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(scan({"1000", "-S" + std::string(1000, 'x')}, pos), ::testing::ExitedWithCode(1),
                "");
}

} // namespace
