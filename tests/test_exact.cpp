// The exact step: its decisions on a table of hard pairs (every isomorphism
// checked here against the files, not by the code that found it), its time
// limit and memory refusal, the check of a mapping, the cheap row-multiset
// negative, and the fallback of a run whose exact step runs out of time.
#include "exact.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2eUtil.h"
#include "main.h"
#include "testEnv.h"
#include "testUtil.h"

namespace {

const std::string kExactData = std::string(GRAFEQ_TEST_DATA) + "/exact/";
const std::string kRealData = std::string(GRAFEQ_TEST_DATA) + "/real/iso_m3Dr2_s27_A00.col";

/// A DIMACS file read by this file's own reader: the exact step's input, and
/// the edge set (smaller end first, loops as (v, v)) for the checks.
struct fileGraph {
    exactGraph g;
    std::set<std::pair<int, int>> edges;
};

fileGraph readDimacs(const std::string& path) {
    e2e::dimacsText d = e2e::readDimacsText(path);
    fileGraph f;
    f.g.n = d.n;
    for (auto [a, b] : d.edges) {
        a--;
        b--;
        f.edges.insert(std::minmax(a, b));
        if (a == b) {
            f.g.loops.push_back(a);
        } else {
            f.g.from.push_back(a);
            f.g.to.push_back(b);
        }
    }
    EXPECT_GT(f.g.n, 0) << path;
    return f;
}

/// H relabelled by a fixed permutation of this file (edges listed backwards).
fileGraph relabelled(const fileGraph& f, unsigned seed) {
    std::vector<int> p(static_cast<size_t>(f.g.n));
    for (int i = 0; i < f.g.n; i++)
        p[static_cast<size_t>(i)] = i;
    srand(seed);
    for (int i = f.g.n - 1; i > 0; i--)
        std::swap(p[static_cast<size_t>(i)], p[static_cast<size_t>(rand() % (i + 1))]);
    fileGraph r;
    r.g.n = f.g.n;
    for (size_t k = f.g.from.size(); k-- > 0;) {
        r.g.from.push_back(p[static_cast<size_t>(f.g.to[k])]);
        r.g.to.push_back(p[static_cast<size_t>(f.g.from[k])]);
    }
    for (int v : f.g.loops)
        r.g.loops.push_back(p[static_cast<size_t>(v)]);
    for (auto [a, b] : f.edges)
        r.edges.insert(std::minmax(p[static_cast<size_t>(a)], p[static_cast<size_t>(b)]));
    return r;
}

/// The mapping is a bijection carrying the edge set of G onto that of H.
::testing::AssertionResult mapsOnto(const std::vector<int>& m, const fileGraph& G,
                                    const fileGraph& H) {
    if (static_cast<int>(m.size()) != G.g.n)
        return ::testing::AssertionFailure() << m.size() << " images for " << G.g.n;
    std::set<int> images(m.begin(), m.end());
    if (static_cast<int>(images.size()) != G.g.n || *images.begin() < 0 ||
        *images.rbegin() >= G.g.n)
        return ::testing::AssertionFailure() << "not a bijection";
    std::set<std::pair<int, int>> mapped;
    for (auto [a, b] : G.edges)
        mapped.insert(std::minmax(m[static_cast<size_t>(a)], m[static_cast<size_t>(b)]));
    if (mapped != H.edges)
        return ::testing::AssertionFailure() << "the image of G's edges is not H's";
    return ::testing::AssertionSuccess();
}

struct pairCase {
    const char* name;
    const char* g;
    const char* h; ///< null: G relabelled
    bool isomorphic;
};

void PrintTo(const pairCase& c, std::ostream* os) {
    *os << c.name;
}

// Hard pairs for the search: CFI and cmz graphs against relabelled copies,
// a CFI pair with one twisted gadget, strongly regular graphs with equal
// parameters (rook 4x4 and Shrikhande; two of srg(28,12,6,4)), loops placed
// alike and not alike, and pairs above half density (complements of
// strongly regular graphs).
const pairCase kPairs[] = {
    {"cfi20", "cfi-20.col", nullptr, true},
    {"cmz5", "cmz-5.col", nullptr, true},
    {"cfi60Twisted", "cfi60_g.col", "cfi60_twisted.col", false},
    {"rookShrikhande", "rook4x4.col", "shrikhande.col", false},
    {"srg28", "srg28_1.col", "srg28_2.col", false},
    {"loopsAlike", "loops_g.col", "loops_iso.col", true},
    {"loopsNotAlike", "loops_g.col", "loops_h.col", false},
    {"denseSrg28", "dense28_g.col", "dense28_h.col", false},
    {"denseSrg36", "dense36.col", nullptr, true},
};

/// The ways of labelling a pair that every pair is decided by.
struct labellingWay {
    const char* name;
    exactOptions options;
};

std::vector<labellingWay> labellingWays() {
    exactOptions traces, sparse, dense, inProcess, oneAtATime, twoAtOnce;
    traces.methods = {exactMethod::traces};
    sparse.methods = {exactMethod::sparseNauty};
    dense.methods = {exactMethod::denseNauty};
    inProcess.inThisProcess = true;
    oneAtATime.parallel = 1;
    twoAtOnce.parallel = 2;
    return {{"default", exactOptions()},    {"Traces", traces},
            {"sparse nauty", sparse},       {"dense nauty", dense},
            {"in this process", inProcess}, {"one at a time", oneAtATime},
            {"two at once", twoAtOnce}};
}

class exactPairTest : public ::testing::TestWithParam<pairCase> {};

TEST_P(exactPairTest, decidedWithACheckedMapping) {
    const pairCase& c = GetParam();
    fileGraph G = readDimacs(kExactData + c.g);
    fileGraph H = c.h ? readDimacs(kExactData + c.h) : relabelled(G, 7);
    for (const labellingWay& way : labellingWays()) {
        SCOPED_TRACE(way.name);
        exactResult r = exactDecide(G.g, H.g, 60, way.options);
        if (!exactAvailable()) {
            EXPECT_EQ(r.verdict, exactVerdict::unavailable);
            return;
        }
        ASSERT_EQ(r.verdict, c.isomorphic ? exactVerdict::isomorphic : exactVerdict::notIsomorphic);
        if (way.options.methods.size() == 1)
            EXPECT_EQ(r.method, way.name);
        else
            EXPECT_TRUE(r.method == "Traces" || r.method == "sparse nauty") << r.method;
        if (c.isomorphic)
            EXPECT_TRUE(mapsOnto(r.mapping, G, H));
        else
            EXPECT_TRUE(r.mapping.empty());
    }
    // The other way round gives the same verdict.
    EXPECT_EQ(exactDecide(H.g, G.g, 60).verdict,
              c.isomorphic ? exactVerdict::isomorphic : exactVerdict::notIsomorphic);
}

INSTANTIATE_TEST_SUITE_P(pairs, exactPairTest, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<pairCase>& p) {
                             return std::string(p.param.name);
                         });

class exactTest : public grafeqTest {};

TEST_F(exactTest, mappingCheckNeedsEdgesAndLoopsOntoTheirLike) {
    // A path 0-1-2 with a loop on 0, and the same path reversed.
    exactGraph g, h;
    g.n = h.n = 3;
    g.from = {0, 1};
    g.to = {1, 2};
    g.loops = {0};
    h.from = {2, 1};
    h.to = {1, 0};
    h.loops = {2};
    EXPECT_TRUE(exactMappingIsIsomorphism(g, h, {2, 1, 0}));
    EXPECT_FALSE(exactMappingIsIsomorphism(g, h, {0, 1, 2})); // the loop onto no loop
    EXPECT_FALSE(exactMappingIsIsomorphism(g, h, {1, 2, 0})); // an edge onto a non-edge
    EXPECT_FALSE(exactMappingIsIsomorphism(g, h, {2, 2, 0})); // not a bijection
    EXPECT_FALSE(exactMappingIsIsomorphism(g, h, {2, 1}));
    h.loops.clear();
    EXPECT_FALSE(exactMappingIsIsomorphism(g, h, {2, 1, 0}));
    // Edges and loops listed twice, in either direction, count once; an
    // edge of H that no edge of G reaches refuses the mapping.
    h.loops = {2, 2};
    g.from.push_back(1);
    g.to.push_back(0);
    EXPECT_TRUE(exactMappingIsIsomorphism(g, h, {2, 1, 0}));
    h.from.push_back(0);
    h.to.push_back(2);
    EXPECT_FALSE(exactMappingIsIsomorphism(g, h, {2, 1, 0}));
}

TEST_F(exactTest, graphFromRowsReadsTheDiagonalAsLoops) {
    byteMatrix a = newByteMatrix(3, 3);
    a[0][1] = a[1][0] = 1;
    a[2][2] = 1;
    exactGraph g = exactGraphFromRows(a, 3);
    EXPECT_EQ(g.n, 3);
    EXPECT_EQ(g.from, std::vector<int>{1});
    EXPECT_EQ(g.to, std::vector<int>{0});
    EXPECT_EQ(g.loops, std::vector<int>{2});
    freeByteMatrix(a);
}

#ifdef GRAFEQ_HAVE_NAUTY
TEST_F(exactTest, smallOrdersAndUnequalSizes) {
    exactGraph empty, one, two;
    one.n = 1;
    two.n = 2;
    EXPECT_EQ(exactDecide(empty, empty, 1).verdict, exactVerdict::isomorphic);
    exactResult r = exactDecide(one, one, 1);
    EXPECT_EQ(r.verdict, exactVerdict::isomorphic);
    EXPECT_EQ(r.mapping, std::vector<int>{0});
    exactGraph edge = two;
    edge.from = {0, 1}; // given twice, counted once
    edge.to = {1, 0};
    EXPECT_EQ(exactDecide(edge, two, 1).verdict, exactVerdict::notIsomorphic);
    exactGraph loop = two;
    loop.loops = {1};
    EXPECT_EQ(exactDecide(loop, two, 1).verdict, exactVerdict::notIsomorphic);
    exactGraph loop0 = two;
    loop0.loops = {0};
    r = exactDecide(loop, loop0, 1);
    EXPECT_EQ(r.verdict, exactVerdict::isomorphic);
    EXPECT_EQ(r.mapping, (std::vector<int>{1, 0}));
    // The complete graph is handed over as the empty one.
    exactGraph k5;
    k5.n = 5;
    for (int a = 0; a < 5; a++)
        for (int b = 0; b < a; b++) {
            k5.from.push_back(a);
            k5.to.push_back(b);
        }
    EXPECT_EQ(exactDecide(k5, k5, 1).verdict, exactVerdict::isomorphic);
    EXPECT_EQ(exactLibraryVersion().rfind("nauty ", 0), 0u) << exactLibraryVersion();
}

TEST_F(exactTest, aSliceThatRunsOutEndsAtTheLimit) {
    fileGraph G = readDimacs(kExactData + "cfi1000_g.col");
    fileGraph H = readDimacs(kExactData + "cfi1000_h.col");
    exactOptions children, here;
    here.inThisProcess = true; // stopped by the interval timer instead of a kill
    for (const exactOptions& way : {children, here}) {
        SCOPED_TRACE(way.inThisProcess ? "in this process" : "in children");
        exactResult r = exactDecide(G.g, H.g, 1e-4, way);
        EXPECT_EQ(r.verdict, exactVerdict::limitReached);
        EXPECT_TRUE(r.mapping.empty());
        EXPECT_EQ(r.method.rfind("Traces", 0), 0u) << r.method;
        // A limit of nothing runs no method at all.
        EXPECT_EQ(exactDecide(G.g, H.g, 0, way).verdict, exactVerdict::limitReached);
        // No labelling outlives the step: every child was ended and waited for.
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        // A stop request ends the step as its limit does, until it is withdrawn.
        exactRequestStop();
        EXPECT_EQ(exactDecide(G.g, H.g, 60, way).verdict, exactVerdict::limitReached);
        exactWithdrawStop();
        // With time, the same pair is decided afterwards: the library was left
        // ready for the next call.
        r = exactDecide(G.g, H.g, 60, way);
        ASSERT_EQ(r.verdict, exactVerdict::isomorphic);
        EXPECT_TRUE(mapsOnto(r.mapping, G, H));
    }
}

// Sparse nauty recurses once per level of its search tree, and on the empty
// graph of 20 000 vertices overflows a stack of 256 KiB. The crash ends only
// that labelling: alone, the method fails as an allocation does; with
// Traces beside it, Traces decides.
TEST_F(exactTest, aLabellingThatCrashesEndsOnlyItsMethod) {
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &before), 0);
    rlimit small = before;
    small.rlim_cur = 256 << 10;
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < small.rlim_cur)
        small.rlim_cur = before.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);
    exactGraph empty;
    empty.n = 20000;
    exactOptions sparse, sparseFirst;
    sparse.methods = {exactMethod::sparseNauty};
    sparseFirst.methods = {exactMethod::sparseNauty, exactMethod::traces};
    try {
        exactResult r = exactDecide(empty, empty, 60, sparse);
        ADD_FAILURE() << "decided by " << r.method;
    } catch (std::bad_alloc& e) {
        // By SIGSEGV; under the address sanitizer, by the exit after its report.
        EXPECT_EQ(std::string(e.what()).rfind("sparse nauty ended without a labelling (", 0), 0u)
            << e.what();
    }
    exactResult r = exactDecide(empty, empty, 60, sparseFirst);
    setrlimit(RLIMIT_STACK, &before);
    EXPECT_EQ(r.verdict, exactVerdict::isomorphic);
    EXPECT_EQ(r.method, "Traces");
}

// Under a limit of the address space, the library's allocations fail in its
// child: the run ends with the out-of-memory message (naming the labelling
// that failed) or decides as without the limit, never by the library's own
// exit. No slice needs a thread of its own, so three workers that cannot
// start change nothing.
TEST_F(exactTest, aLibraryOutOfMemoryEndsWithTheMessage) {
#ifdef GRAFEQ_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than any such limit";
#endif
    const std::string oom = "Out of memory! I need to exit. Exception message: ";
    struct {
        int n; // a star against a star numbered the other way
        long kib;
        bool inLibrary; // the lists fit, the library's work does not
    } rows[] = {{50, 12000, false},    {50, 16000, false},     {300000, 40000, false},
                {300000, 80000, true}, {300000, 150000, true}, {300000, 400000, false}};
    int written = 0;
    std::string run, unlimited;
    e2e::scratchDir dir("exact-as");
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.n) + " vertices, " + std::to_string(row.kib) + " KiB");
        if (row.n != written) {
            std::string g =
                "p edge " + std::to_string(row.n) + " " + std::to_string(row.n - 1) + "\n";
            std::string h = g;
            for (int v = 2; v <= row.n; v++) {
                g += "e 1 " + std::to_string(v) + "\n";
                h += "e " + std::to_string(v - 1) + " " + std::to_string(row.n) + "\n";
            }
            e2e::writeFile(dir.path / "g.col", g);
            e2e::writeFile(dir.path / "h.col", h);
            written = row.n;
            run = "cd '" + dir.path.string() + "' && GRAFEQ_THREADS=3 '" + e2e::binary() +
                  "' g.col h.col -e only 2>&1";
            unlimited = e2e::maskTimes(e2e::shell(run).out);
            ASSERT_NE(unlimited.find("FINAL RESULT: The graphs ARE surely isomorphic."),
                      std::string::npos)
                << unlimited;
        }
        e2e::runResult r = e2e::shell("ulimit -v " + std::to_string(row.kib) + " && " + run);
        if (row.inLibrary) {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find(oom + "Traces ended without a labelling (the library ended its "
                                       "process, out of memory)\n"),
                      std::string::npos)
                << r.out;
        } else if (r.status == 1) {
            EXPECT_NE(r.out.find(oom), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(e2e::maskTimes(r.out), unlimited);
        }
    }
}

// Where the process may neither make a child nor start a thread (a limit of
// one process for its user), the labellings run on the calling thread,
// stopped by the interval timer, and the run decides as without the limit.
TEST_F(exactTest, noChildAndNoThreadLeaveTheWorkToTheCallingThread) {
#ifdef GRAFEQ_ADDRESS_SANITIZER
    GTEST_SKIP() << "the leak checker needs a thread of its own at exit";
#endif
    if (geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setpriv to run as a user limited to one process";
    const std::string args =
        "'" + kExactData + "srg28_1.col' '" + kExactData + "srg28_2.col' -e only";
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (e2e::shell(asNobody + "test -x '" + e2e::binary() + "' -a -r '" + kExactData +
                   "srg28_1.col'")
            .status != 0)
        GTEST_SKIP() << "the binary or the data cannot be reached as user 65534";
    e2e::runResult free = e2e::shell("GRAFEQ_THREADS=3 '" + e2e::binary() + "' " + args + " 2>&1");
    ASSERT_EQ(free.status, 1) << free.out;
    ASSERT_NE(free.out.find("canonical forms differ"), std::string::npos) << free.out;
    e2e::runResult limited =
        e2e::shell("GRAFEQ_THREADS=3 " + asNobody + "bash -c \"ulimit -u 1 && exec '" +
                   e2e::binary() + "' " + args + "\" 2>&1");
    EXPECT_EQ(limited.status, free.status) << limited.out;
    EXPECT_EQ(e2e::maskTimes(limited.out), e2e::maskTimes(free.out));
}

TEST_F(exactTest, aPairBeyondTheMemoryIsRefusedBeforeTheCall) {
    fileGraph G = readDimacs(kExactData + "cfi1000_g.col");
    {
        e2e::scopedEnv limit("GRAFEQ_MEMORY_LIMIT", "1000000");
        try {
            exactDecide(G.g, G.g, 60);
            ADD_FAILURE() << "no refusal";
        } catch (std::bad_alloc& e) {
            EXPECT_NE(std::string(e.what()).find("a pair of 1000 vertices needs about"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_GT(exactMemoryNeed(G.g, G.g), 2 * 16.0L * 1500);
}
#else
TEST_F(exactTest, withoutTheLibraryNothingIsDecided) {
    exactGraph one;
    one.n = 1;
    EXPECT_FALSE(exactAvailable());
    EXPECT_EQ(exactLibraryVersion(), "");
    EXPECT_EQ(exactDecide(one, one, 1).verdict, exactVerdict::unavailable);
}
#endif

/// A random n x n value matrix with few distinct values (many ties).
valueMatrix randomValues(int n, int values) {
    valueMatrix m = newValueMatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            m[i][j] = m[j][i] = static_cast<unsigned>(rand() % values);
    return m;
}

TEST_F(exactTest, rowMultisetsOfARelabellingNeverDiffer) {
    for (int n : {1, 2, 63, 64, 65, 200})
        for (int values : {1, 2, 1000}) {
            valueMatrix g = randomValues(n, values);
            std::vector<int> p(static_cast<size_t>(n));
            for (int i = 0; i < n; i++)
                p[static_cast<size_t>(i)] = (i * 37 + 11) % n;
            if (n % 37 == 0)
                std::reverse(p.begin(), p.end());
            valueMatrix h = relabel(g, n, p);
            EXPECT_FALSE(valueRowsDiffer(g, h, n)) << n << " " << values;
            // One changed cell (and its mirror) changes two rows.
            h[0][n - 1] += 1;
            h[n - 1][0] += 1;
            EXPECT_TRUE(valueRowsDiffer(g, h, n)) << n << " " << values;
            freeValueMatrix(g);
            freeValueMatrix(h);
        }
}

TEST_F(exactTest, rowMultisetsCompareValuesNotPositions) {
    // Rows that hold the same values in other places, not a relabelling of
    // the matrix: the rows are equal as multisets.
    const int n = 4;
    valueMatrix g = newValueMatrix(n), h = newValueMatrix(n);
    const unsigned rowsG[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    const unsigned rowsH[4][4] = {{3, 2, 1, 0}, {0, 1, 2, 3}, {2, 3, 0, 1}, {1, 0, 3, 2}};
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            g[i][j] = rowsG[i][j];
            h[i][j] = rowsH[i][j];
        }
    EXPECT_FALSE(valueRowsDiffer(g, h, n));
    h[2][0] = 4;
    EXPECT_TRUE(valueRowsDiffer(g, h, n));
    EXPECT_FALSE(valueRowsDiffer(g, g, 0));
    freeValueMatrix(g);
    freeValueMatrix(h);
}

#ifdef GRAFEQ_HAVE_NAUTY
TEST_F(exactTest, atTheLimitTheRunTakesTheOldPath) {
    // A strongly regular graph against a relabelled copy looks difficult:
    // with no time for the exact step, the searches run as without it.
    exactTimeLimit = 0;
    exactMode = exactOn;
    coutCapture out;
    runOnThisInput("Tarvola", (kExactData + "srg28_1.col").c_str());
    std::string s = out.str();
    EXPECT_NE(s.find("an exact algorithm is sure.],Exact check (Traces, nauty "), std::string::npos)
        << s;
    EXPECT_NE(s.find("time limit of 0 s reached, "), std::string::npos) << s;
    EXPECT_NE(s.find(" ms|LS2:"), std::string::npos) << s;
    EXPECT_EQ(bestResult, 0) << s;
    EXPECT_EQ(exactSurelyNot, 0);
}

TEST_F(exactTest, aSparsePairWhoseSliceRunsOutGoesOnToTheSearch) {
    // Sparse, so the exact step goes first; with no time for it the
    // matrices are made and the search finds the mapping.
    exactTimeLimit = 0;
    coutCapture out;
    runVerdict v = runOnThisInput("Tarvola", kRealData.c_str());
    std::string s = out.str();
    const size_t exact = s.find(",Exact check (Traces, nauty ");
    const size_t limit = s.find("time limit of 0 s reached, ");
    const size_t search = s.find(",TExpGraph=");
    EXPECT_LT(exact, limit) << s;
    EXPECT_LT(limit, search) << s;
    EXPECT_NE(search, std::string::npos) << s;
    EXPECT_NE(s.find(",Order: exact step first: density 0.168 below 0.25; answer from search,"
                     "Isomorphism verified"),
              std::string::npos)
        << s;
    EXPECT_EQ(v.kind, verdictKind::isomorphic);
    EXPECT_TRUE(v.sure);
    EXPECT_EQ(v.decidedBy, "search");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.mapping.size(), 27u);
    EXPECT_EQ(heldForm, pairForm::matrices);
}
#endif

} // namespace
