// Metamorphic checks of whole runs. Whatever route the search takes, its
// verdicts must keep their promises, and these are checked here from outside
// the program: an isomorphic pair (generated, or a real graph against a
// relabelled copy of itself) is never declared surely not isomorphic; every
// isomorphic verdict comes with a mapping that this file checks pair by pair
// against the two saved graphs; a pair made non-isomorphic by one edge switch
// (degrees kept, triangles not) is never declared isomorphic; and a seed
// gives the same output and the same files every time.

// GCC 12 with the sanitizers warns inside its own std::regex, which
// e2e::maskTimes uses.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2eUtil.h"

namespace {

namespace fs = std::filesystem;

const fs::path kReal = fs::path(GRAFEQ_TEST_DATA) / "real";

/// A graph read from a DIMACS file by a reader of this file's own, vertices
/// 0..n-1.
struct graph {
    int n = 0;
    std::vector<std::vector<char>> adj;
    long edges = 0; // distinct undirected edges, loops included

    bool has(int a, int b) const { return adj[a][b] != 0; }
    void add(int a, int b) {
        if (!adj[a][b])
            edges++;
        adj[a][b] = adj[b][a] = 1;
    }
    void remove(int a, int b) {
        if (adj[a][b])
            edges--;
        adj[a][b] = adj[b][a] = 0;
    }
    bool operator==(const graph& o) const { return n == o.n && adj == o.adj; }
};

graph readDimacs(const fs::path& p) {
    e2e::dimacsText d = e2e::readDimacsText(p);
    graph g;
    g.n = d.n;
    g.adj.assign(g.n, std::vector<char>(g.n, 0));
    for (auto [a, b] : d.edges) {
        EXPECT_TRUE(a >= 1 && a <= g.n && b >= 1 && b <= g.n) << p << ": e " << a << " " << b;
        if (a >= 1 && a <= g.n && b >= 1 && b <= g.n)
            g.add(a - 1, b - 1);
    }
    return g;
}

void writeDimacs(const fs::path& p, const graph& g) {
    std::ostringstream out;
    out << "p edge " << g.n << " " << g.edges << "\n";
    for (int i = 0; i < g.n; i++)
        for (int j = i; j < g.n; j++)
            if (g.has(i, j))
                out << "e " << i + 1 << " " << j + 1 << "\n";
    e2e::writeFile(p, out.str());
}

/// Checks that the solution file maps G onto H: a bijection under which
/// every pair of vertices (loops included) is an edge in G exactly when its
/// image is one in H.
::testing::AssertionResult mapsOnto(const fs::path& solution, const graph& G, const graph& H) {
    if (G.n != H.n)
        return ::testing::AssertionFailure() << "orders " << G.n << " and " << H.n;
    std::vector<int> image(G.n, -1);
    std::vector<char> taken(G.n, 0);
    std::istringstream in(e2e::readFile(solution));
    int i, j, lines = 0;
    while (in >> i >> j) {
        lines++;
        if (i != lines || j < 1 || j > G.n || taken[j - 1])
            return ::testing::AssertionFailure() << "line " << lines << ": " << i << " " << j;
        image[i - 1] = j - 1;
        taken[j - 1] = 1;
    }
    if (lines != G.n)
        return ::testing::AssertionFailure() << lines << " lines for " << G.n << " vertices";
    for (int a = 0; a < G.n; a++)
        for (int b = a; b < G.n; b++)
            if (G.has(a, b) != H.has(image[a], image[b]))
                return ::testing::AssertionFailure()
                       << "pair " << a + 1 << "," << b + 1 << " is mapped onto " << image[a] + 1
                       << "," << image[b] + 1 << " of the other kind";
    return ::testing::AssertionSuccess();
}

/// Sorted triangle counts of the vertices: equal for isomorphic graphs.
std::vector<int> triangleProfile(const graph& g) {
    std::vector<int> t(g.n, 0);
    for (int a = 0; a < g.n; a++)
        for (int b = a + 1; b < g.n; b++)
            if (g.has(a, b))
                for (int c = b + 1; c < g.n; c++)
                    if (g.has(a, c) && g.has(b, c)) {
                        t[a]++;
                        t[b]++;
                        t[c]++;
                    }
    std::sort(t.begin(), t.end());
    return t;
}

/// Switches {a,b},{c,d} into {a,c},{b,d} for the first four distinct vertices
/// where that is possible and changes the triangle profile, so that the
/// result keeps every degree and is surely not isomorphic to g. False when
/// there is no such switch.
bool switchEdges(const graph& g, graph& out) {
    const std::vector<int> profile = triangleProfile(g);
    std::vector<std::pair<int, int>> e;
    for (int a = 0; a < g.n; a++)
        for (int b = a + 1; b < g.n; b++)
            if (g.has(a, b))
                e.push_back({a, b});
    for (size_t x = 0; x < e.size(); x++)
        for (size_t y = x + 1; y < e.size(); y++) {
            auto [a, b] = e[x];
            auto [c, d] = e[y];
            if (a == c || a == d || b == c || b == d || g.has(a, c) || g.has(b, d))
                continue;
            out = g;
            out.remove(a, b);
            out.remove(c, d);
            out.add(a, c);
            out.add(b, d);
            if (triangleProfile(out) != profile)
                return true;
        }
    return false;
}

enum verdict { isomorphic, probablyNot, surelyNot, noVerdict };

verdict verdictOf(const std::string& out) {
    if (out.find("FINAL RESULT: The graphs ARE surely isomorphic.") != std::string::npos)
        return isomorphic;
    if (out.find("FINAL RESULT: The graph are probably NOT isomorphic.") != std::string::npos)
        return probablyNot;
    if (out.find("surely NOT") != std::string::npos || out.find("SURELY NOT") != std::string::npos)
        return surelyNot;
    return noVerdict;
}

/// One run on an isomorphic pair with -S, -G and -H into dir: never "surely
/// NOT", and an isomorphic verdict must come with a mapping that maps the
/// saved G onto the saved H. Returns the saved G, and the verdict in seen.
graph expectIsomorphicRun(const fs::path& dir, const std::string& args, verdict* seen = nullptr) {
    for (const char* f : {"s.txt", "g.col", "h.col"})
        fs::remove(dir / f);
    e2e::runResult r = e2e::run(dir, args + " -S s.txt -G g.col -H h.col");
    EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
    verdict v = verdictOf(r.out);
    if (seen)
        *seen = v;
    EXPECT_TRUE(v == isomorphic || v == probablyNot) << args << "\n" << r.out;
    graph G = readDimacs(dir / "g.col");
    graph H = readDimacs(dir / "h.col");
    EXPECT_GT(G.n, 0) << args;
    EXPECT_EQ(G.edges, H.edges) << args;
    if (v == isomorphic)
        EXPECT_TRUE(mapsOnto(dir / "s.txt", G, H)) << args;
    else
        EXPECT_FALSE(fs::exists(dir / "s.txt")) << args;
    return G;
}

struct generated {
    int type;
    int n;
    const char* density; // nullptr: the generator takes none
};

// Small sizes of every generator type. Paley graphs of 13 vertices and more
// often need the annealing search; one such size is enough here.
const generated kGenerated[] = {
    {0, 10, "0.2"},   {0, 20, "0.5"},   {0, 30, "0.3"},   {1, 9, "0.3"},    {1, 16, "0.5"},
    {1, 25, "0.4"},   {2, 5, nullptr},  {2, 13, nullptr}, {3, 4, nullptr},  {3, 8, nullptr},
    {3, 32, nullptr}, {4, 12, nullptr}, {4, 20, nullptr}, {4, 31, nullptr},
};

std::string generationArgs(const generated& g, int seed) {
    std::string a =
        std::to_string(g.n) + " -t " + std::to_string(g.type) + " -s " + std::to_string(seed);
    if (g.density)
        a += std::string(" -d ") + g.density;
    return a;
}

TEST(metamorphic, generatedPairsKeepTheVerdictsPromises) {
    e2e::scratchDir dir("meta-gen");
    for (const generated& g : kGenerated)
        for (int seed = 0; seed < 6; seed++) {
            // Paley graphs of 13 vertices: the seeds that do not need the
            // annealing search, which takes most of a second.
            if (g.type == 2 && g.n == 13 && (seed == 2 || seed == 5))
                continue;
            graph G = expectIsomorphicRun(dir.path, generationArgs(g, seed));
            EXPECT_EQ(G.n, g.n);
        }
}

#ifdef GRAFEQ_HAVE_NAUTY
// The same pairs with the exact step and its cheap row-multiset check on:
// neither may ever tell an isomorphic pair apart, and the pairs that need the
// annealing search get an exact answer instead.
TEST(metamorphic, generatedPairsWithTheExactStep) {
    e2e::scratchDir dir("meta-gen-exact");
    for (const generated& g : kGenerated)
        for (int seed = 0; seed < 6; seed++) {
            verdict v = noVerdict;
            expectIsomorphicRun(dir.path, generationArgs(g, seed) + " -e on", &v);
            EXPECT_EQ(v, isomorphic) << generationArgs(g, seed);
        }
}

// Hard pairs for the search, in file mode with the default switch: every
// verdict is sure, every isomorphism is checked against the saved graphs,
// and every verdict is checked again by nauty's command-line tools where
// they are installed.
TEST(metamorphic, hardPairsGetSureVerdicts) {
    e2e::scratchDir dir("meta-exact");
    const fs::path data = fs::path(GRAFEQ_TEST_DATA) / "exact";
    struct hardPair {
        const char* g;
        const char* h; // null: the benchmark keyword (a relabelled copy)
        bool isomorphic;
    };
    const hardPair pairs[] = {
        {"cfi-20.col", nullptr, true},
        {"cmz-5.col", nullptr, true},
        {"cfi60_g.col", "cfi60_twisted.col", false},
        {"rook4x4.col", "shrikhande.col", false},
        {"srg28_1.col", "srg28_2.col", false},
        {"srg28_1.col", nullptr, true},
        {"loops_g.col", "loops_iso.col", true},
        {"loops_g.col", "loops_h.col", false},
        {"dense28_g.col", "dense28_h.col", false},
        {"dense36.col", nullptr, true},
        // Told apart by the rows of the value matrices, before any search.
        {"../e2e/probnot12_g.col", "../e2e/probnot12_h.col", false},
    };
    bool nauty = !e2e::nautyCanonicalForm(data / "cfi-20.col").empty();
    for (const hardPair& c : pairs) {
        std::string args = c.h ? "'" + (data / c.g).string() + "' '" + (data / c.h).string() + "'"
                               : "Tarvola '" + (data / c.g).string() + "'";
        for (const char* f : {"s.txt", "g.col", "h.col"})
            fs::remove(dir.path / f);
        e2e::runResult r = e2e::run(dir.path, args + " -S s.txt -G g.col -H h.col");
        verdict v = verdictOf(r.out);
        EXPECT_EQ(v, c.isomorphic ? isomorphic : surelyNot) << args << "\n" << r.out;
        EXPECT_EQ(r.status, c.isomorphic ? 0 : 1) << args << "\n" << r.out;
        graph G = readDimacs(dir.path / "g.col");
        graph H = readDimacs(dir.path / "h.col");
        if (v == isomorphic)
            EXPECT_TRUE(mapsOnto(dir.path / "s.txt", G, H)) << args;
        else
            EXPECT_FALSE(fs::exists(dir.path / "s.txt")) << args;
        if (nauty) {
            // The saved files list each edge twice; rewritten once each for
            // dimacs2g, which wants the number of lines it is told.
            writeDimacs(dir.path / "g1.col", G);
            writeDimacs(dir.path / "h1.col", H);
            std::string cg = e2e::nautyCanonicalForm(dir.path / "g1.col");
            std::string ch = e2e::nautyCanonicalForm(dir.path / "h1.col");
            EXPECT_FALSE(cg.empty()) << args;
            EXPECT_EQ(cg == ch, c.isomorphic) << args;
        }
    }
    if (!nauty)
        std::cout
            << "nauty-dimacs2g and nauty-labelg not found: verdicts checked by the mapping only"
            << std::endl;
}
#endif

TEST(metamorphic, benchmarkKeywordOnRealGraphs) {
    e2e::scratchDir dir("meta-real");
    for (const char* name : {"myciel3.col", "myciel4.col", "queen5_5.col", "CHH_cc-1-1_22-1.col",
                             "kef-4_32-2.col", "iso_m3Dr2_s27_A00.col"}) {
        const graph source = readDimacs(kReal / name);
        for (int seed = 0; seed < 3; seed++) {
            graph G = expectIsomorphicRun(dir.path, "Tarvola '" + (kReal / name).string() +
                                                        "' -s " + std::to_string(seed));
            EXPECT_TRUE(G == source) << name << ": G is the file's graph";
        }
    }
}

TEST(metamorphic, graphsWithLoopsAgainstARelabelledCopy) {
    // Loops take part in no walk of the extension and bar the colours whose
    // loop differs; a mapping must carry loops onto loops.
    e2e::scratchDir dir("meta-loops");
    for (int seed = 0; seed < 6; seed++) {
        const generated kind{1, 10 + 2 * seed, "0.3"};
        graph G = expectIsomorphicRun(dir.path, generationArgs(kind, seed));
        for (int i = 0; i < G.n; i++)
            if ((i * 7 + seed) % 3 == 0)
                G.add(i, i);
        writeDimacs(dir.path / "loops.col", G);
        for (int relabel = 0; relabel < 2; relabel++) {
            std::string args = "Tarvola loops.col -s " + std::to_string(10 * seed + relabel);
            verdict v = noVerdict;
            graph saved = expectIsomorphicRun(dir.path, args, &v);
            EXPECT_EQ(v, isomorphic) << args;
            EXPECT_TRUE(saved == G) << args;
        }
    }
    // A pair whose search, blind to loops, finds only mappings that carry a
    // loop onto a vertex without one.
    e2e::writeFile(dir.path / "a.col",
                   "p edge 6 7\ne 2 4\ne 5 5\ne 3 4\ne 1 4\ne 2 6\ne 3 6\ne 2 2\n");
    e2e::writeFile(dir.path / "b.col",
                   "p edge 6 7\ne 5 5\ne 2 1\ne 4 3\ne 6 1\ne 2 3\ne 6 6\ne 6 3\n");
    fs::remove(dir.path / "s.txt");
    e2e::runResult r = e2e::run(dir.path, "a.col b.col -S s.txt");
    EXPECT_EQ(verdictOf(r.out), isomorphic) << r.out;
    EXPECT_TRUE(mapsOnto(dir.path / "s.txt", readDimacs(dir.path / "a.col"),
                         readDimacs(dir.path / "b.col")));
}

/// Runs the pair of files and expects anything but an isomorphic verdict,
/// and no solution file.
void expectNotIsomorphic(const fs::path& dir, const std::string& g, const std::string& h) {
    fs::remove(dir / "s.txt");
    e2e::runResult r = e2e::run(dir, "'" + g + "' '" + h + "' -S s.txt");
    verdict v = verdictOf(r.out);
    EXPECT_TRUE(v == probablyNot || v == surelyNot) << g << " " << h << "\n" << r.out;
    EXPECT_EQ(r.status, v == surelyNot ? 1 : 0) << r.out;
    EXPECT_FALSE(fs::exists(dir / "s.txt"));
}

TEST(metamorphic, oneEdgeSwitchIsNeverDeclaredIsomorphic) {
    e2e::scratchDir dir("meta-switch");
    const generated kinds[] = {{0, 20, "0.3"}, {1, 24, "0.4"}, {4, 24, nullptr}};
    for (const generated& k : kinds)
        for (int seed = 0; seed < 4; seed++) {
            std::string args = generationArgs(k, seed);
            expectIsomorphicRun(dir.path, args);
            graph H = readDimacs(dir.path / "h.col");
            graph switched;
            ASSERT_TRUE(switchEdges(H, switched)) << args;
            writeDimacs(dir.path / "h2.col", switched);
            expectNotIsomorphic(dir.path, "g.col", "h2.col");
            expectNotIsomorphic(dir.path, "h2.col", "g.col");
        }
    // Real pairs with equal orders, sizes and degree sequences.
    for (const char* family : {"CHH_cc-1-1_22", "kef-4_32"})
        expectNotIsomorphic(dir.path, (kReal / (std::string(family) + "-1.col")).string(),
                            (kReal / (std::string(family) + "-2.col")).string());
}

TEST(metamorphic, sameSeedSameOutputAndFiles) {
    e2e::scratchDir first("meta-same-1"), second("meta-same-2");
    std::vector<std::string> runs;
    for (const generated& g :
         {kGenerated[1], kGenerated[4], kGenerated[6], kGenerated[9], kGenerated[12]})
        runs.push_back(generationArgs(g, 3));
    runs.push_back("Tarvola '" + (kReal / "queen5_5.col").string() + "' -s 5");
    for (const std::string& args : runs) {
        const std::string full = args + " -S s.txt -G g.col -H h.col";
        e2e::runResult a = e2e::run(first.path, full);
        e2e::runResult b = e2e::run(second.path, full);
        EXPECT_EQ(a.status, 0) << args << "\n" << a.out;
        EXPECT_EQ(b.status, 0) << args << "\n" << b.out;
        EXPECT_EQ(e2e::maskTimes(a.out), e2e::maskTimes(b.out)) << args;
        for (const char* f : {"s.txt", "g.col", "h.col"}) {
            EXPECT_EQ(fs::exists(first.path / f), fs::exists(second.path / f)) << args << " " << f;
            EXPECT_EQ(e2e::readFile(first.path / f), e2e::readFile(second.path / f))
                << args << " " << f;
        }
    }
}

} // namespace
