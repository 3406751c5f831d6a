// The command-line front end: the timing report, the verification and the
// switch scan (the whole program runs in the end-to-end tests).
#include "main.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "colours.h"
#include "estrat.h"
#include "formats/graphFiles.h"
#include "individual.h"
#include "progress.h"
#include "testUtil.h"

namespace {

long long fakeMs = 0;
long long fakeClock() {
    return fakeMs;
}

class timingTest : public grafeqTest {
protected:
    void SetUp() override {
        grafeqTest::SetUp();
        setMonotonicClock(fakeClock);
    }
    void TearDown() override { setMonotonicClock(nullptr); }
    // The report of a timed part that began at 1000 s and lasted ms
    // milliseconds.
    std::string reportAfter(long long ms, int n) {
        maxVtx = n;
        fakeMs = 1000000;
        allTimeStartMs = timeMs();
        fakeMs += ms;
        coutCapture out;
        printTimesLogStat();
        return out.str();
    }
};

TEST_F(timingTest, reportPiecesFollowTheDuration) {
    const std::string head = ", All (without generating G and H) finished in ";
    struct row {
        long long ms;
        int n;
        std::string tail;
    };
    for (const row& r : std::vector<row>{
             {0, 1000, "     0 seconds,0, ms\n"},
             {790, 1000, "     0 seconds,790, ms\n"},
             {1000, 1000, "     1 seconds,1000, ms\n"},
             {1999, 1000, "     1 seconds,1999, ms\n"},
             {4000, 2000, "     4 seconds,4000, ms,log10= 0.60206,LogT/Log(N/1000)=2\n"},
             {4500, 1999, "     4 seconds,4500, ms,log10= 0.60206\n"},
             {1000000, 1000, "  1000 seconds,log10= 3\n"},
             {999999, 500, "   999 seconds,999999, ms,log10= 2.99957\n"},
         })
        EXPECT_EQ(reportAfter(r.ms, r.n), head + r.tail) << "ms=" << r.ms << " n=" << r.n;
}

TEST_F(timingTest, millisecondClockWrapsWithoutOverflow) {
    // The 32-bit reading wraps 2^32 ms after the clock's zero; the difference
    // of two readings still gives the elapsed milliseconds.
    maxVtx = 10;
    fakeMs = 4294967296LL - 300;
    allTimeStartMs = timeMs();
    fakeMs += 1250;
    coutCapture out;
    printTimesLogStat();
    EXPECT_NE(out.str().find("     1 seconds,1250, ms"), std::string::npos) << out.str();
}

// The budget counts from startRunClock; the status line's text says the
// phase, the elapsed time, and once there is one the fitness and the best.
TEST_F(timingTest, budgetAndStatusText) {
    fakeMs = 5000;
    startRunClock();
    setTimeBudget(2);
    EXPECT_EQ(progressText(), "grafeq: starting, 0.0 s");
    fakeMs += 1500;
    EXPECT_DOUBLE_EQ(secondsLeft(), 0.5);
    EXPECT_FALSE(budgetReached());
    progressPhase("annealing");
    progressFitness(40);
    progressFitness(12);
    progressFitness(30);
    EXPECT_EQ(progressText(), "grafeq: annealing, 1.5 s, fitness 30 (best 12)");
    fakeMs += 500;
    EXPECT_TRUE(budgetReached());
    resetProgress();
    EXPECT_EQ(timeBudget(), defaultTimeBudget);
    EXPECT_EQ(progressText(), "grafeq: starting, 0.0 s");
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

// Real code, not an assert: a build with NDEBUG (MinSizeRel) refuses a wrong
// mapping too, with no verdict.
TEST_F(verifyTest, aWrongMappingEndsTheRunInEveryBuild) {
    preInit();
    maxVtx = maxCol = 4;
    edges = matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}});
    target = matrixFromEdges(4, {{0, 1}, {1, 2}, {2, 3}});
    maxEdg = 3;
    prepare();
    for (int v = 0; v < 4; v++)
        pop->col[v] = pop->vtxOfCol[v] = 3 - v;
    requireCheckedMapping(); // the path read backwards is an isomorphism
    std::swap(pop->col[0], pop->col[1]);
    coutCapture out;
    int status = -1;
    try {
        requireCheckedMapping();
    } catch (const runEnd& end) {
        status = end.status;
    }
    EXPECT_EQ(status, exitFailure);
    EXPECT_EQ(out.str(), "\nThe mapping found fails its check against the input graphs: a fault "
                         "of grafeq, and no verdict is given.\n");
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

// Order of the pair of the mapping-check table: ten words a row, the last
// one partial, and more than one group of 512 columns.
const int kPairOrder = 600;

// The vertex of G that the table's relabelling maps onto vertex c of H.
int preimage(const std::vector<int>& p, int c) {
    return static_cast<int>(std::find(p.begin(), p.end(), c) - p.begin());
}

// A pair and the relabelling p that maps G onto H, with one change per
// case. A symmetric pair is checked by transposed tiles, a pair with one
// arc in one direction row by row: each case runs both ways.
struct mappingCase {
    const char* what;
    // Changes G, H (value matrices, before the copies are made), the
    // colours or the mapping; p[i] is vertex i's image in H.
    void (*change)(valueMatrix g, valueMatrix h, std::vector<int>& col, const std::vector<int>& p);
    int expected;
};

void flipEdge(valueMatrix m, int a, int b) {
    m[a][b] = m[b][a] = 1 - m[a][b];
}

TEST_F(verifyTest, mappingCheckTable) {
    const int n = kPairOrder;
    std::vector<int> p(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        p[static_cast<size_t>(i)] = (37 * i + 11) % n;
    using ints = std::vector<int>;
    const std::vector<mappingCase> cases = {
        {"the right mapping", [](valueMatrix, valueMatrix, ints&, const ints&) {}, 1},
        {"an edge of H moved at the first word boundary",
         [](valueMatrix, valueMatrix h, ints&, const ints&) { flipEdge(h, 63, 64); }, 0},
        {"an edge of H moved at a group boundary",
         [](valueMatrix, valueMatrix h, ints&, const ints&) { flipEdge(h, 511, 512); }, 0},
        {"an edge of G moved at the last word boundary",
         [](valueMatrix g, valueMatrix, ints&, const ints&) { flipEdge(g, 575, 576); }, 0},
        {"an edge of G moved at the last column",
         [](valueMatrix g, valueMatrix, ints&, const ints&) { flipEdge(g, 0, kPairOrder - 1); }, 0},
        {"two isolated twins onto one vertex: rows agree, no bijection",
         [](valueMatrix g, valueMatrix h, ints& col, const ints& q) {
             for (int v : {0, 1})
                 for (int j = 0; j < kPairOrder; j++) {
                     g[v][j] = g[j][v] = 0;
                     h[q[static_cast<size_t>(v)]][j] = h[j][q[static_cast<size_t>(v)]] = 0;
                 }
             col[1] = col[0];
         },
         0},
        {"a loop onto a loop at the end of a word",
         [](valueMatrix g, valueMatrix h, ints&, const ints& q) {
             g[preimage(q, 63)][preimage(q, 63)] = 1;
             h[63][63] = 1;
         },
         1},
        {"a loop onto no loop at the end of a word",
         [](valueMatrix g, valueMatrix h, ints&, const ints& q) {
             g[preimage(q, 63)][preimage(q, 63)] = 1;
             h[64][64] = 1;
         },
         0},
        {"a loop of H at the last column alone",
         [](valueMatrix, valueMatrix h, ints&, const ints&) {
             h[kPairOrder - 1][kPairOrder - 1] = 1;
         },
         0},
        {"a loop of G at the last column alone",
         [](valueMatrix g, valueMatrix, ints&, const ints&) {
             g[kPairOrder - 1][kPairOrder - 1] = 1;
         },
         0},
        {"a vertex onto another colour",
         [](valueMatrix, valueMatrix, ints&, const ints& q) {
             coloursG.assign(kPairOrder, 0);
             coloursH.assign(kPairOrder, 0);
             coloursG[3] = 1;
             coloursH[static_cast<size_t>(q[4])] = 1;
         },
         0},
        {"an arc of G met by the reverse arc of H",
         [](valueMatrix g, valueMatrix h, ints&, const ints& q) {
             g[2][100] = 1 - g[2][100];
             h[q[100]][q[2]] = 1 - h[q[100]][q[2]];
         },
         0},
        {"an arc of H alone",
         [](valueMatrix, valueMatrix h, ints&, const ints& q) {
             h[q[5]][q[120]] = 1 - h[q[5]][q[120]];
         },
         0},
    };
    for (bool oneWay : {false, true}) {
        for (const mappingCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (oneWay ? ", row by row" : ", by tiles"));
            resetGlobals();
            preInit();
            maxVtx = maxCol = n;
            uint32_t x = 12345;
            std::vector<std::pair<int, int>> e;
            for (int i = 0; i < n; i++)
                for (int j = i + 1; j < n; j++) {
                    x = x * 1664525u + 1013904223u;
                    if ((x >> 16) % 2 == 0)
                        e.emplace_back(i, j);
                }
            edges = matrixFromEdges(n, e);
            target = relabel(edges, n, p);
            std::vector<int> col = p;
            if (oneWay) {
                // The same arc in one direction in both graphs, as the
                // mapping carries it: neither graph is symmetric.
                edges[9][40] = 1 - edges[9][40];
                target[p[9]][p[40]] = 1 - target[p[9]][p[40]];
            }
            c.change(edges, target, col, p);
            maxEdg = static_cast<int>(e.size());
            prepare();
            for (int v = 0; v < n; v++) {
                pop->col[v] = col[static_cast<size_t>(v)];
                pop->vtxOfCol[col[static_cast<size_t>(v)]] = v;
            }
            EXPECT_EQ(testSolution(), c.expected);
        }
    }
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
    EXPECT_EQ(scan({"-s", "3", "1000", "-S", "out.txt", "-gx.col", "-d0.3"}, pos), -1);
    ASSERT_EQ(pos.size(), 1u);
    EXPECT_STREQ(pos[0], "1000");
    EXPECT_EQ(randomSeed, 3);
    EXPECT_EQ(maxVtxGeneratedGraph, 1000);
    EXPECT_STREQ(saveIsomFile, "out.txt");
    EXPECT_STREQ(saveFirstG, "x.col");
    EXPECT_DOUBLE_EQ(densityFromInput, 0.3);

    EXPECT_EQ(scan({"-S", "5", "a.col", "-s5", "b.col", "-T", "2.5"}, pos), -1);
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_STREQ(pos[0], "a.col");
    EXPECT_STREQ(pos[1], "b.col");
    EXPECT_STREQ(saveIsomFile, "5");
    EXPECT_EQ(randomSeed, 5);
    EXPECT_DOUBLE_EQ(timeBudget(), 2.5);
    EXPECT_TRUE(out.str().empty());
}

// Each refusal names its problem on one line, then prints the usage text.
// (The whole program's refusals, with their exact lines, are in the
// end-to-end tests.)
TEST_F(scanTest, refusedCommandLinesNameTheProblemThenPrintTheUsage) {
    struct row {
        std::vector<std::string> words;
        std::string line;
    };
    for (const row& r : std::vector<row>{
             {{}, "No graphs given"},
             {{"-s", "7"}, "No graphs given"},
             {{"-r", "5", "100"}, "Unknown switch '-r'."},
             {{"-S", "1000"}, "No graphs given"},
             {{"abc"}, "Not a number of vertices from 1 to 2147483647: 'abc'."},
             {{"0"}, "Not a number of vertices from 1 to 2147483647: '0'."},
             {{"-", "-"}, "Standard input ('-') can stand for one of the two graph files only."},
             {{"a.col", "-s", "1", "b.col", "c.col"},
              "Too many graphs given: 'c.col' would be a third; a number of vertices or two graph "
              "files are needed."},
             {{"-F", "xyz", "a", "b"},
              "The value of -F is not an input format: 'xyz' (col, bin, mat, g6, s6, edges, mtx or "
              "metis)."},
             {{"-Z", "3"}, "Unknown switch '-Z'."},
             {{"10", "-d0.3x"}, "The value of -d is not a number: '0.3x'."},
             {{"10", "-t", "99999999999"},
              "The value of -t is out of range: '99999999999' (from -2147483648 to 2147483647)."},
         }) {
        std::vector<char*> pos;
        coutCapture out;
        EXPECT_EQ(scan(r.words, pos), 1);
        std::string text = out.str();
        EXPECT_EQ(text.rfind(r.line, 0), 0u) << text;
        size_t eol = text.find('\n');
        ASSERT_NE(eol, std::string::npos);
        EXPECT_EQ(text.compare(eol + 1, 21, "Usage: grafeq VERT_NO"), 0) << text;
    }
}

TEST_F(scanTest, helpAndVersionEndTheScanWithStatusZero) {
    for (const char* word : {"--help", "--version"}) {
        std::vector<char*> pos;
        coutCapture out;
        EXPECT_EQ(scan({word, "-Z"}, pos), 0);
        EXPECT_EQ(out.str().rfind("grafeq ", 0), 0u) << out.str();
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
    // Standard input read twice, or a format word that is none: the line
    // naming it, then the usage.
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
             {"-", "-:2"}, {"-F", "dimacs", "a", "b"}, {"-FG6", "a", "b"}}) {
        coutCapture usage;
        EXPECT_EQ(scan(words, pos), 1);
        std::string text = usage.str();
        size_t eol = text.find('\n');
        ASSERT_NE(eol, std::string::npos);
        EXPECT_EQ(text.compare(eol + 1, 21, "Usage: grafeq VERT_NO"), 0) << text;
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

// An early end anywhere in a run (the scan, a generator, a reader) comes
// back to grafeqMain as its status, after what the run printed; the next
// run in the same process starts clean.
TEST_F(scanTest, earlyEndsReturnTheirStatusToGrafeqMain) {
    struct {
        std::vector<std::string> words;
        int status;
        std::string start;
    } cases[] = {
        {{"7", "-t", "2"}, exitOk, "Checking n=p=1 MOD 4 property for 7, ERROR: 7 does not have"},
        {{"1000", "-S"}, exitFailure, "The switch -S needs a value.\nUsage: grafeq "},
        {{"/nonexistent.col", "x.col"}, exitFileError, "Cannot open /nonexistent.col\n"},
        {{"5", "-t", "2", "-s", "3"}, exitOk, "Checking n=p=1 MOD 4 property for 5, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        resetGlobals();
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "grafeq");
        std::vector<char*> av;
        for (auto& w : words)
            av.push_back(w.data());
        coutCapture out;
        EXPECT_EQ(grafeqMain(static_cast<int>(av.size()), av.data()), c.status);
        EXPECT_EQ(out.str().substr(0, c.start.size()), c.start);
    }
}

// The refusal's line and the usage text, and nothing left allocated.
TEST_F(scanTest, missingValuesEndTheRun) {
    std::vector<char*> pos;
    EXPECT_RUN_END(scan({"1000", "-S"}, pos), exitFailure,
                   "^The switch -S needs a value\\.\nUsage: grafeq ");
    EXPECT_RUN_END(scan({"1000", "-S", "-G", "g.col"}, pos), exitFailure,
                   "^The switch -S needs a value; '-G' begins with '-' and is taken for a switch "
                   "\\(glue such a value to the switch: -S-G\\)\\.\nUsage: grafeq ");
    EXPECT_RUN_END(scan({"1000", "-S" + std::string(1000, 'x')}, pos), exitFailure,
                   "^The value of -S is longer than 999 characters\\.\nUsage: grafeq ");
    EXPECT_EQ(saveIsomFile, nullptr);
}

} // namespace
