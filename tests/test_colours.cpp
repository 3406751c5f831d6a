// Vertex colours: the --colours file reader, the DIMACS "n V C" lines, the
// multiset check, and whole runs checked from outside: a coloured graph
// against a relabelled copy with its colours carried along is isomorphic
// under a mapping that keeps the colours (checked here, edge by edge and
// vertex by vertex); the same graphs without colours stay isomorphic; a swap
// of two colours that this file proves breaks every isomorphism is never
// declared isomorphic.

// GCC 12 with the sanitizers warns inside its own std::regex, which
// e2e::maskTimes uses.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "colours.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "e2eUtil.h"
#include "estrat.h"
#include "formats/dimacs.h"
#include "individual.h"
#include "main.h"
#include "testUtil.h"

namespace {

namespace fs = std::filesystem;
typedef std::vector<unsigned int> colourList;

/// The CFI graph cfi-20 of the exact step's data, and two rigid graphs.
const fs::path kCfi20 = fs::path(GRAFEQ_TEST_DATA) / "exact" / "cfi-20.col";
const fs::path kRigid20 = fs::path(GRAFEQ_TEST_DATA) / "colours" / "cfi-rigid-t2-0020-01-1.col";
const fs::path kRigid48 = fs::path(GRAFEQ_TEST_DATA) / "colours" / "cfi-rigid-t2-0048-01-1.col";

// ---------------------------------------------------------------------------
// The readers
// ---------------------------------------------------------------------------

struct colourFileCase {
    const char* what;
    std::string text;
    int n;
    colourList colours; ///< expected when error is empty
    std::string error;
};

TEST(colourFiles, layoutsAndFaults) {
    const colourFileCase cases[] = {
        {"one a line", "3\n1\n0\n", 3, {3, 1, 0}, ""},
        {"comments, blank lines, blanks, CR LF",
         "# atoms\r\n\r\n 7 \r\n% x\r\n\t8\r\n",
         2,
         {7, 8},
         ""},
        {"lone CR, no final line end", "1\r2", 2, {1, 2}, ""},
        {"largest colour", "4294967295\n", 1, {4294967295u}, ""},
        {"too few",
         "1\n",
         2,
         {},
         "ERROR: c.txt holds 1 colours for the 2 vertices of the graph (one colour a line, "
         "vertex by vertex)"},
        {"empty file",
         "",
         1,
         {},
         "ERROR: c.txt holds 0 colours for the 1 vertices of the graph (one colour a line, "
         "vertex by vertex)"},
        {"too many",
         "1\n2\n# c\n3\n",
         2,
         {},
         "ERROR: c.txt, line 4: more colours than the 2 vertices of the graph"},
        {"negative",
         "1\n-1\n",
         2,
         {},
         "ERROR: c.txt, line 2: not a colour (a whole number from 0 to 4294967295): '-1'"},
        {"past 32 bits",
         "4294967296\n",
         1,
         {},
         "ERROR: c.txt, line 1: not a colour (a whole number from 0 to 4294967295): "
         "'4294967296'"},
        {"two on a line",
         "1 2\n",
         2,
         {},
         "ERROR: c.txt, line 1: not a colour (a whole number from 0 to 4294967295): '1 2'"},
        {"a word",
         "red\n",
         1,
         {},
         "ERROR: c.txt, line 1: not a colour (a whole number from 0 to 4294967295): 'red'"},
    };
    for (const colourFileCase& c : cases) {
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr) << c.what;
        fputs(c.text.c_str(), f);
        rewind(f);
        coloursRead r = readColoursFile(f, "c.txt", c.n);
        fclose(f);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.colours, c.error.empty() ? c.colours : colourList()) << c.what;
    }
}

struct dimacsColourCase {
    const char* what;
    const char* text;
    int n; ///< the reader's result; readerEndsRun for a refused file
    colourList colours;
    const char* message; ///< a part of what the reader prints
};

TEST(colourFiles, dimacsVertexColourLines) {
    const dimacsColourCase cases[] = {
        {"colours", "p edge 3 1\nn 1 5\nn 3 2\ne 1 2\n", 3, {5, 0, 2}, ""},
        {"before the problem line", "n 2 4\np edge 2 0\n", 2, {0, 4}, ""},
        {"the last of a vertex stands", "p edge 2 0\nn 1 1\nn 1 3\n", 2, {3, 0}, ""},
        {"none", "p edge 2 1\ne 1 2\n", 2, {}, ""},
        {"zero-based file", "p edge 3 1\nn 0 9\nn 2 1\ne 0 1\n", 3, {9, 0, 1}, "zero-indexed"},
        {"CR LF and blanks", "p edge 2 0\r\n  n\t2   7 \r\n", 2, {0, 7}, ""},
        {"a word that begins with n", "p edge 2 0\nnode 1\n", 2, {}, ""},
        {"vertex past the order",
         "p edge 2 0\nn 3 1\n",
         readerEndsRun,
         {},
         "line 2 of the DIMACS file colours vertex 3, outside 1 to 2"},
        {"vertex 0 in a file from 1",
         "p edge 2 1\ne 1 2\nn 0 1\n",
         readerEndsRun,
         {},
         "colours vertex 0, outside 1 to 2"},
        {"no colour",
         "p edge 2 0\nn 1\n",
         readerEndsRun,
         {},
         "line 2 of the DIMACS file does not hold a vertex and its colour"},
        {"vertex past the order, from 0",
         "p edge 2 1\ne 0 1\nn 2 1\n",
         readerEndsRun,
         {},
         "line 3 of the DIMACS file colours vertex 2, outside 0 to 1"},
        {"colour past 32 bits",
         "p edge 1 0\nn 1 4294967296\n",
         readerEndsRun,
         {},
         "outside 0 to 4294967295"},
        {"negative colour", "p edge 1 0\nn 1 -2\n", readerEndsRun, {}, "outside 0 to 4294967295"},
    };
    for (const dimacsColourCase& c : cases) {
        std::string text = c.text;
        FILE* f = fmemopen(&text[0], text.size(), "rb");
        ASSERT_NE(f, nullptr);
        valueMatrix M = nullptr;
        graphDest dest(M);
        std::ostringstream out;
        graphRead r = readDimacs(f, "in.col", dest, out);
        fclose(f);
        const int n = r.ok() ? r.n : readerEndsRun;
        const std::string printed = out.str() + r.error;
        EXPECT_EQ(n, c.n) << c.what << "\n" << printed;
        EXPECT_EQ(dest.colours(), c.colours) << c.what;
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.what << "\n" << printed;
        if (n == readerEndsRun) {
            EXPECT_EQ(M, nullptr) << c.what << ": nothing half-read is kept";
        }
        freeValueMatrix(M);
    }
}

TEST(colourFiles, multisetsNameTheFirstColourThatDiffers) {
    std::string why;
    EXPECT_FALSE(colourMultisetsDiffer({1, 2, 2, 0}, {2, 0, 2, 1}, &why));
    EXPECT_TRUE(colourMultisetsDiffer({0, 1, 1, 3}, {0, 1, 3, 3}, &why));
    EXPECT_EQ(why, "colour 1 has 2 vertices in G and 1 in H");
    EXPECT_TRUE(colourMultisetsDiffer({5}, {4}, &why));
    EXPECT_EQ(why, "colour 4 has 0 vertices in G and 1 in H");
}

// ---------------------------------------------------------------------------
// The search
// ---------------------------------------------------------------------------

class colouredPath : public grafeqTest {
protected:
    // The path 0 - 1 - 2 onto itself, an end of each graph coloured 1: of
    // its two automorphisms, only the reversal keeps the colours.
    void SetUp() override {
        grafeqTest::SetUp();
        preInit();
        maxVtx = maxCol = 3;
        edges = matrixFromEdges(3, {{0, 1}, {1, 2}});
        target = matrixFromEdges(3, {{0, 1}, {1, 2}});
        runVerdict sizes;
        maxEdg = countEdges(sizes);
        coloursG = {1, 0, 0};
        coloursH = {0, 0, 1};
        prepare();
    }
    void map(std::vector<int> to) {
        for (int v = 0; v < 3; v++) {
            pop->col[v] = to[static_cast<size_t>(v)];
            pop->vtxOfCol[to[static_cast<size_t>(v)]] = v;
        }
    }
};

TEST_F(colouredPath, fitnessAndCheckCountTheColours) {
    map({0, 1, 2});
    EXPECT_EQ(pop->realF(), 2.0) << "two vertices keep an edge-preserving image of another colour";
    EXPECT_EQ(testSolution(), 0);
    map({2, 1, 0});
    EXPECT_EQ(pop->realF(), 0.0);
    EXPECT_EQ(testSolution(), 1);
}

TEST_F(colouredPath, forbiddenMatrixAndFirstVertexKeepTheColours) {
    pop->expandEdgeValues();
    pop->buildForbidden();
    // The ends share their coefficient; only the colour tells them apart.
    EXPECT_TRUE(pop->forb->has(0, 0));
    EXPECT_FALSE(pop->forb->has(0, 2));
    EXPECT_TRUE(pop->forb->has(2, 2));
    EXPECT_FALSE(pop->forb->has(2, 0));
    for (int v = 0; v < 3; v++)
        EXPECT_EQ(coefFreq[v], 1) << "vertex " << v << ": the colours split the ends' class";
    pop->loadColoring();
    EXPECT_EQ(std::vector<int>(pop->col, pop->col + 3), (std::vector<int>{2, 1, 0}));
}

// ---------------------------------------------------------------------------
// Whole runs
// ---------------------------------------------------------------------------

struct graph {
    int n = 0;
    std::vector<std::pair<int, int>> edges; // 0-based, each once
    colourList colours;                     // empty: none
};

graph fromDimacs(const fs::path& p) {
    e2e::dimacsText d = e2e::readDimacsText(p);
    graph g;
    g.n = d.n;
    for (auto [a, b] : d.edges)
        g.edges.push_back({a - 1, b - 1});
    return g;
}

graph built(int n, bool (*edge)(int, int)) {
    graph g;
    g.n = n;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (edge(i, j))
                g.edges.push_back({i, j});
    return g;
}

/// A small deterministic stream for the test's own relabellings.
struct stream {
    uint64_t x;
    unsigned next(unsigned bound) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return static_cast<unsigned>(x % bound);
    }
};

/// g relabelled by a permutation drawn from seed: vertex v becomes p[v],
/// its colour with it.
graph relabelled(const graph& g, uint64_t seed, std::vector<int>& p) {
    stream s{seed * 2654435761u + 1};
    p.resize(static_cast<size_t>(g.n));
    for (int i = 0; i < g.n; i++)
        p[i] = i;
    for (int i = g.n - 1; i > 0; i--)
        std::swap(p[i], p[s.next(static_cast<unsigned>(i + 1))]);
    graph h;
    h.n = g.n;
    for (auto [a, b] : g.edges)
        h.edges.push_back({p[a], p[b]});
    if (!g.colours.empty()) {
        h.colours.assign(static_cast<size_t>(g.n), 0);
        for (int v = 0; v < g.n; v++)
            h.colours[p[v]] = g.colours[v];
    }
    return h;
}

void writeDimacs(const fs::path& file, const graph& g) {
    std::ostringstream out;
    out << "p edge " << g.n << " " << g.edges.size() << "\n";
    for (size_t v = 0; v < g.colours.size(); v++)
        out << "n " << v + 1 << " " << g.colours[v] << "\n";
    for (auto [a, b] : g.edges)
        out << "e " << a + 1 << " " << b + 1 << "\n";
    e2e::writeFile(file, out.str());
}

/// The lower-triangle matrix file, which has no colours of its own, and the
/// colours beside it for --colours.
void writeMatrixAndColours(const fs::path& mat, const fs::path& colours, const graph& g) {
    std::vector<std::vector<int>> a(static_cast<size_t>(g.n), std::vector<int>(g.n, 0));
    for (auto [u, v] : g.edges)
        a[u][v] = a[v][u] = 1;
    std::ostringstream out, c;
    out << g.n << "\n";
    for (int i = 1; i < g.n; i++) {
        for (int j = 0; j < i; j++)
            out << a[i][j] << (j + 1 < i ? " " : "");
        out << "\n";
    }
    e2e::writeFile(mat, out.str());
    c << "# colours, vertex by vertex\n";
    for (int v = 0; v < g.n; v++)
        c << (g.colours.empty() ? 0u : g.colours[v]) << "\n";
    e2e::writeFile(colours, c.str());
}

/// Checks that the solution file maps g onto h: a bijection that carries the
/// edges onto the edges and each vertex onto one of its colour.
::testing::AssertionResult keepsEdgesAndColours(const fs::path& solution, const graph& g,
                                                const graph& h) {
    std::vector<int> image(static_cast<size_t>(g.n), -1);
    std::vector<char> taken(static_cast<size_t>(g.n), 0);
    std::istringstream in(e2e::readFile(solution));
    int i, j, lines = 0;
    while (in >> i >> j) {
        lines++;
        if (i != lines || j < 1 || j > g.n || taken[j - 1])
            return ::testing::AssertionFailure() << "line " << lines << ": " << i << " " << j;
        image[i - 1] = j - 1;
        taken[j - 1] = 1;
    }
    if (lines != g.n)
        return ::testing::AssertionFailure() << lines << " lines for " << g.n << " vertices";
    auto colour = [](const graph& x, int v) { return x.colours.empty() ? 0u : x.colours[v]; };
    for (int v = 0; v < g.n; v++)
        if (colour(g, v) != colour(h, image[v]))
            return ::testing::AssertionFailure()
                   << "vertex " << v + 1 << " of colour " << colour(g, v) << " goes to "
                   << image[v] + 1 << " of colour " << colour(h, image[v]);
    std::vector<std::pair<int, int>> mapped, target;
    for (auto [a, b] : g.edges)
        mapped.push_back(std::minmax(image[a], image[b]));
    for (auto [a, b] : h.edges)
        target.push_back(std::minmax(a, b));
    std::sort(mapped.begin(), mapped.end());
    std::sort(target.begin(), target.end());
    if (mapped != target)
        return ::testing::AssertionFailure() << "the edges are not mapped onto the edges";
    return ::testing::AssertionSuccess();
}

/// One round of colour refinement: for each vertex, its colour and the
/// sorted colours of its neighbours, as a multiset over the graph. Different
/// for two coloured graphs proves that no isomorphism keeps the colours.
std::map<std::vector<unsigned>, int> refinedClasses(const graph& g) {
    std::vector<std::vector<unsigned>> sig(static_cast<size_t>(g.n));
    for (auto [a, b] : g.edges) {
        sig[a].push_back(g.colours[b]);
        sig[b].push_back(g.colours[a]);
    }
    std::map<std::vector<unsigned>, int> classes;
    for (int v = 0; v < g.n; v++) {
        std::sort(sig[v].begin(), sig[v].end());
        sig[v].insert(sig[v].begin(), g.colours[v]);
        classes[sig[v]]++;
    }
    return classes;
}

bool exactBuiltIn() {
    return e2e::run(fs::temp_directory_path(), "--version").out.find("built in,") !=
           std::string::npos;
}

const char* const kIsomorphic = "FINAL RESULT: The graphs ARE surely isomorphic.";

struct colouredCase {
    const char* what;
    graph g;        ///< without colours
    unsigned kinds; ///< colours 0 .. kinds - 1
};

/// g with a loop at each vertex of loops: the exact step keeps the looped
/// vertices of a colour in a cell of their own.
graph withLoops(graph g, std::initializer_list<int> loops) {
    for (int v : loops)
        g.edges.push_back({v, v});
    return g;
}

/// Either sure negative: the forbidden matrix's or the exact step's.
bool surelyNot(const std::string& out) {
    return out.find("The graphs are surely NOT ISOMORPHIC.") != std::string::npos ||
           out.find("FINAL RESULT: The graphs are surely NOT isomorphic") != std::string::npos;
}

/// The cases of the table: real graphs with symmetry (cfi-20) and without
/// (a rigid graph), and the small graphs every table has.
std::vector<colouredCase> colouredCases() {
    return {
        {"cfi-20", fromDimacs(kCfi20), 3},
        {"rigid 20", fromDimacs(kRigid20), 2},
        {"rigid 48", fromDimacs(kRigid48), 4},
        {"path", built(9, [](int i, int j) { return j == i + 1; }), 2},
        {"complete", built(6, [](int, int) { return true; }), 3},
        {"no edges", built(5, [](int, int) { return false; }), 2},
        {"one vertex", built(1, [](int, int) { return false; }), 1},
        {"cycle with loops",
         withLoops(built(8, [](int i, int j) { return j == i + 1 || j - i == 7; }), {0, 3, 4}), 2},
    };
}

TEST(colouredRuns, relabelledPairsKeepTheirColours) {
    e2e::scratchDir dir("colours-meta");
    const bool exact = exactBuiltIn();
    for (const colouredCase& c : colouredCases())
        for (uint64_t seed = 1; seed <= 2; seed++) {
            graph g = c.g;
            stream s{seed * 97 + 5};
            g.colours.resize(static_cast<size_t>(g.n));
            for (unsigned& colour : g.colours)
                colour = s.next(c.kinds) * 1000003u;
            std::vector<int> p;
            graph h = relabelled(g, seed, p);
            const std::string what = std::string(c.what) + ", seed " + std::to_string(seed);
            writeDimacs(dir.path / "g.col", g);
            writeDimacs(dir.path / "h.col", h);
            writeMatrixAndColours(dir.path / "g.mat", dir.path / "g.txt", g);
            writeMatrixAndColours(dir.path / "h.mat", dir.path / "h.txt", h);

            // The colours in the DIMACS files or in --colours files; with the
            // search alone, and with the exact step alone.
            for (const char* args : {"g.col h.col", "g.mat h.mat --colours g.txt --colours=h.txt",
                                     "g.col h.col -e off -T 5", "g.col h.col -e only"}) {
                if (!exact && std::string(args).find("-e only") != std::string::npos)
                    continue;
                fs::remove(dir.path / "s.txt");
                e2e::runResult r = e2e::run(dir.path, std::string(args) + " -S s.txt");
                const bool found = r.out.find(kIsomorphic) != std::string::npos;
                // The search alone may miss a mapping of a hard pair; it must
                // never deny one surely.
                if (exact || std::string(args).find("-e off") == std::string::npos) {
                    EXPECT_TRUE(found) << what << ": " << args << "\n" << r.out;
                }
                EXPECT_EQ(r.out.find("surely NOT"), std::string::npos) << what << "\n" << r.out;
                if (found) {
                    EXPECT_TRUE(keepsEdgesAndColours(dir.path / "s.txt", g, h))
                        << what << ": " << args;
                }
            }

            // Without the colours, the graphs stay isomorphic.
            graph bare = g, bareH = h;
            bare.colours.clear();
            bareH.colours.clear();
            writeDimacs(dir.path / "g0.col", bare);
            writeDimacs(dir.path / "h0.col", bareH);
            e2e::runResult r = e2e::run(dir.path, "g0.col h0.col -T 5");
            EXPECT_FALSE(surelyNot(r.out)) << what << "\n" << r.out;
            if (exact) {
                EXPECT_NE(r.out.find(kIsomorphic), std::string::npos) << what << "\n" << r.out;
            }

            // Two colours swapped on one pair of H's vertices, where one round
            // of refinement proves that no mapping keeps them any more.
            const auto classes = refinedClasses(h);
            bool swapped = false;
            for (int u = 0; u < h.n && !swapped; u++)
                for (int w = u + 1; w < h.n && !swapped; w++) {
                    if (h.colours[u] == h.colours[w])
                        continue;
                    graph x = h;
                    std::swap(x.colours[u], x.colours[w]);
                    if (refinedClasses(x) == classes)
                        continue;
                    swapped = true;
                    writeDimacs(dir.path / "x.col", x);
                    // Without the exact step the annealing search runs
                    // until the budget ends it.
                    r = e2e::run(dir.path, "g.col x.col -T 1");
                    EXPECT_EQ(r.out.find(kIsomorphic), std::string::npos) << what << "\n" << r.out;
                    if (exact) {
                        EXPECT_TRUE(surelyNot(r.out)) << what << "\n" << r.out;
                        EXPECT_EQ(r.status, 1) << what;
                    }
                }
        }
}

TEST(colouredRuns, coloursThatBreakTheOnlyIsomorphism) {
    // A rigid graph has one isomorphism onto a relabelled copy; a colour on
    // one vertex of G and on another vertex than its image in H leaves the
    // multisets equal and no mapping.
    e2e::scratchDir dir("colours-rigid");
    graph g = fromDimacs(kRigid48);
    std::vector<int> p;
    graph h = relabelled(g, 7, p);
    g.colours.assign(static_cast<size_t>(g.n), 0);
    h.colours.assign(static_cast<size_t>(g.n), 0);
    g.colours[0] = 1;
    h.colours[p[0]] = 1;
    writeDimacs(dir.path / "g.col", g);
    writeDimacs(dir.path / "h.col", h);
    e2e::runResult r = e2e::run(dir.path, "g.col h.col -S s.txt");
    EXPECT_NE(r.out.find(kIsomorphic), std::string::npos) << r.out;
    EXPECT_TRUE(keepsEdgesAndColours(dir.path / "s.txt", g, h));

    h.colours[p[0]] = 0;
    h.colours[p[1]] = 1;
    writeDimacs(dir.path / "h.col", h);
    r = e2e::run(dir.path, "g.col h.col");
    EXPECT_EQ(r.out.find(kIsomorphic), std::string::npos) << r.out;
    if (exactBuiltIn()) {
        EXPECT_TRUE(surelyNot(r.out)) << r.out;
        EXPECT_EQ(r.status, 1);
    }
}

TEST(colouredRuns, benchmarkKeywordCarriesTheColours) {
    // The search alone finds these mappings, which exist only when the
    // copy's colours moved with its vertices.
    e2e::scratchDir dir("colours-keyword");
    graph g = fromDimacs(kCfi20);
    g.colours.assign(static_cast<size_t>(g.n), 0);
    for (int v = 0; v < g.n; v++)
        g.colours[v] = (7 * (v + 1)) % 3;
    writeDimacs(dir.path / "g.col", g);
    for (int seed = 0; seed < 3; seed++) {
        e2e::runResult r = e2e::run(dir.path, "Tarvola g.col -e off -s " + std::to_string(seed));
        EXPECT_NE(r.out.find(kIsomorphic), std::string::npos) << r.out;
    }
}

TEST(colouredRuns, savedDimacsGraphsKeepTheirColours) {
    // -G and -H write the colours as DIMACS lines (colour 0 as no line): the
    // saved pair is the same coloured question, with the same answer.
    e2e::scratchDir dir("colours-saved");
    graph g = fromDimacs(kRigid20);
    g.colours.assign(static_cast<size_t>(g.n), 0);
    for (int v = 0; v < g.n; v += 4)
        g.colours[v] = 5;
    std::vector<int> p;
    graph h = relabelled(g, 3, p);
    writeDimacs(dir.path / "g.col", g);
    writeDimacs(dir.path / "h.col", h);
    e2e::runResult r = e2e::run(dir.path, "g.col h.col -G g2.col -H h2.col");
    ASSERT_NE(r.out.find(kIsomorphic), std::string::npos) << r.out;
    for (const auto& [saved, expected] : {std::make_pair("g2.col", &g), {"h2.col", &h}}) {
        FILE* f = fopen((dir.path / saved).c_str(), "rb");
        ASSERT_NE(f, nullptr) << saved;
        valueMatrix M = nullptr;
        graphDest dest(M);
        std::ostringstream out;
        EXPECT_EQ(readDimacs(f, saved, dest, out).n, g.n) << saved;
        fclose(f);
        freeValueMatrix(M);
        EXPECT_EQ(dest.colours(), expected->colours) << saved;
    }
    r = e2e::run(dir.path, "g2.col h2.col -S s.txt");
    EXPECT_NE(r.out.find(kIsomorphic), std::string::npos) << r.out;
    EXPECT_TRUE(keepsEdgesAndColours(dir.path / "s.txt", g, h));
}

struct refusal {
    const char* args;
    int status;
    const char* message;
};

TEST(colouredRuns, refusalsAndTheMultisetCheck) {
    e2e::scratchDir dir("colours-refusals");
    e2e::writeFile(dir.path / "g.col", "p edge 3 2\nn 1 1\ne 1 2\ne 2 3\n");
    e2e::writeFile(dir.path / "h.col", "p edge 3 2\nn 3 1\ne 1 2\ne 2 3\n");
    e2e::writeFile(dir.path / "h2.col", "p edge 3 2\nn 1 1\nn 3 1\ne 1 2\ne 2 3\n");
    e2e::writeFile(dir.path / "c.txt", "0\n1\n0\n");
    e2e::writeFile(dir.path / "bad.txt", "0\nx\n0\n");
    const refusal cases[] = {
        {"g.col h2.col", 1,
         "\nThe colour multisets differ: colour 0 has 2 vertices in G and 1 in H. "
         "\nFINAL RESULT: The graphs are surely NOT isomorphic (colour multisets).\n\n"},
        {"--json g.col h2.col 2>/dev/null", 0,
         "\"verdict\":\"not_isomorphic\",\"sure\":true,\"decided_by\":\"colour multisets\""},
        // --colours replaces the colours of the files.
        {"g.col h2.col --colours c.txt --colours c.txt", 0, kIsomorphic},
        {"g.col h.col", 0, kIsomorphic},
        {"g.col h.col --colours c.txt", 1, "--colours must be given twice"},
        {"g.col h.col --colours c.txt --colours c.txt --colours c.txt", 1,
         "--colours is given twice at most"},
        {"g.col h.col --colours", 1, "The switch --colours needs a file"},
        {"10 --colours c.txt --colours c.txt", 1, "generated graphs have no colours"},
        {"Tarvola g.col --colours c.txt --colours c.txt", 1, "benchmark keyword"},
        {"g.col h.col --colours c.txt --colours none.txt", 2, "Cannot open none.txt"},
        {"g.col h.col --colours c.txt --colours bad.txt", 2,
         "ERROR: bad.txt, line 2: not a colour (a whole number from 0 to 4294967295): 'x'"},
    };
    for (const refusal& c : cases) {
        e2e::runResult r = e2e::run(dir.path, c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
}

} // namespace
