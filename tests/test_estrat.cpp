// Pair setup and the solve phases.
#include "estrat.h"

#include <string>
#include <utility>
#include <vector>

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

} // namespace
