// Pairs held as edge lists and decided by the exact step alone: -e only,
// and a pair whose matrices the memory guard refuses (under -e auto and
// on). The readers warn and end alike into either destination, the writers
// give the same files from either, and a pair far beyond the matrices'
// memory is decided, its verdict checked here independently.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bitMatrix.h"
#include "e2eUtil.h"
#include "exact.h"
#include "formats/graph6.h"
#include "formats/graphFiles.h"
#include "testUtil.h"

namespace {

namespace fs = std::filesystem;

#ifdef GRAFEQ_HAVE_NAUTY

const fs::path kExact = fs::path(GRAFEQ_TEST_DATA) / "exact";
const fs::path kE2e = fs::path(GRAFEQ_TEST_DATA) / "e2e";

const std::string kIsomorphic = "FINAL RESULT: The graphs ARE surely isomorphic.";
const std::string kExactlyNot = "FINAL RESULT: The graphs are surely NOT isomorphic (exact check).";

typedef std::set<std::pair<int, int>> edgeSet; ///< smaller end first; a loop is (v, v)

struct dimacsGraph {
    int n = 0;
    edgeSet edges;
};

/// A DIMACS file as this test reads it (one-based, 'e' and 'p' lines only).
dimacsGraph readDimacs(const fs::path& path) {
    e2e::dimacsText d = e2e::readDimacsText(path);
    dimacsGraph g;
    g.n = d.n;
    for (auto [a, b] : d.edges)
        g.edges.insert(std::minmax(a - 1, b - 1));
    return g;
}

/// The mapping of a solution file: vertex of H (from 0) of each vertex of G.
std::vector<int> readMapping(const fs::path& path) {
    std::ifstream in(path);
    std::vector<int> m;
    int g, h;
    while (in >> g >> h)
        m.push_back(h - 1);
    return m;
}

::testing::AssertionResult mapsOnto(const std::vector<int>& m, const dimacsGraph& G,
                                    const dimacsGraph& H) {
    if (static_cast<int>(m.size()) != G.n || G.n != H.n)
        return ::testing::AssertionFailure() << m.size() << " images for " << G.n;
    if (std::set<int>(m.begin(), m.end()).size() != m.size() ||
        *std::min_element(m.begin(), m.end()) < 0 || *std::max_element(m.begin(), m.end()) >= G.n)
        return ::testing::AssertionFailure() << "not a bijection";
    edgeSet mapped;
    for (auto [a, b] : G.edges)
        mapped.insert(std::minmax(m[static_cast<size_t>(a)], m[static_cast<size_t>(b)]));
    if (mapped != H.edges)
        return ::testing::AssertionFailure() << "the image of G's edges is not H's";
    return ::testing::AssertionSuccess();
}

int components(const dimacsGraph& g) {
    std::vector<int> root(static_cast<size_t>(g.n));
    for (int v = 0; v < g.n; v++)
        root[static_cast<size_t>(v)] = v;
    auto find = [&](int v) {
        while (root[static_cast<size_t>(v)] != v)
            v = root[static_cast<size_t>(v)] =
                root[static_cast<size_t>(root[static_cast<size_t>(v)])];
        return v;
    };
    int count = g.n;
    for (auto [a, b] : g.edges)
        if (find(a) != find(b)) {
            root[static_cast<size_t>(find(a))] = find(b);
            count--;
        }
    return count;
}

void writeDimacs(const fs::path& path, int n, const std::vector<std::pair<int, int>>& edges) {
    std::ofstream out(path);
    out << "p edge " << n << " " << edges.size() << "\n";
    for (auto [a, b] : edges)
        out << "e " << a + 1 << " " << b + 1 << "\n";
}

/// What a run printed up to its sizes (", maxVtx=N, maxEdg=M"): the readers'
/// messages and the pair's sizes, before any verdict. The whole output when
/// the run ended before it.
std::string upToTheSizes(const std::string& out) {
    size_t at = out.find(", maxEdg=");
    if (at == std::string::npos)
        return out;
    at += 9;
    while (at < out.size() && isdigit(static_cast<unsigned char>(out[at])))
        at++;
    return out.substr(0, at);
}

// ---------------------------------------------------------------------------
// -e only against the run with matrices

struct savedRun {
    const char* name;
    std::string pair;  ///< the two graph arguments
    bool sameMapping;  ///< the search decides too: its mapping may be another
    const char* other; ///< the run with matrices to compare with
};

TEST(exactAlone, savesWhatTheRunWithMatricesSaves) {
    const std::string ex = kExact.string() + "/";
    const std::string e2eDir = kE2e.string() + "/";
    const std::vector<savedRun> runs = {
        {"CFI pair, the search gives up", ex + "cfi1000_g.col " + ex + "cfi1000_h.col", true,
         "-e auto"},
        {"loops", ex + "loops_g.col " + ex + "loops_iso.col", true, "-e auto"},
        {"not isomorphic", ex + "rook4x4.col " + ex + "shrikhande.col", true, "-e auto"},
        {"benchmark keyword", "Tarvola " + ex + "cfi-20.col -s 5", true, "-e auto"},
        {"matrix files", e2eDir + "pair30_g.mat " + e2eDir + "pair30_h.mat", false, "-e off"},
    };
    for (const savedRun& run : runs) {
        SCOPED_TRACE(run.name);
        for (const char* formats : {"-G g.col -H h.mat", "-G g.g6 -H h.s6"}) {
            e2e::scratchDir a("alone-a"), b("alone-b");
            const std::string saves = std::string(" -S s.txt ") + formats;
            e2e::runResult only = e2e::run(a.path, run.pair + " -e only" + saves);
            e2e::runResult with = e2e::run(b.path, run.pair + " " + run.other + saves);
            EXPECT_EQ(only.status, with.status) << only.out << with.out;
            for (const std::string& verdict : {kIsomorphic, kExactlyNot})
                EXPECT_EQ(only.out.find(verdict) == std::string::npos,
                          with.out.find(verdict) == std::string::npos)
                    << only.out << with.out;
            EXPECT_EQ(upToTheSizes(only.out), upToTheSizes(with.out));
            // The save lines, loops left out included, are the same.
            EXPECT_EQ(only.out.substr(only.out.find("\nSaving the first")),
                      with.out.substr(with.out.find("\nSaving the first")));
            for (const char* f : {"g.col", "h.mat", "g.g6", "h.s6"}) {
                if (fs::exists(b.path / f)) {
                    EXPECT_EQ(e2e::readFile(a.path / f), e2e::readFile(b.path / f)) << f;
                } else {
                    EXPECT_FALSE(fs::exists(a.path / f)) << f;
                }
            }
            EXPECT_EQ(fs::exists(a.path / "s.txt"), fs::exists(b.path / "s.txt"));
            if (run.sameMapping && fs::exists(b.path / "s.txt")) {
                EXPECT_EQ(e2e::readFile(a.path / "s.txt"), e2e::readFile(b.path / "s.txt"));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pairs beyond the matrices

/// A random graph on n vertices with about 3n edges and a few loops, and
/// H, a copy relabelled by a fixed permutation whose file lists its edges
/// in another order, a few of them twice or backwards.
struct largePair {
    int n;
    std::vector<std::pair<int, int>> g, h;
};

largePair randomPair(int n) {
    std::mt19937 rng(11);
    largePair p{n, {}, {}};
    std::set<std::pair<int, int>> seen;
    while (static_cast<int>(p.g.size()) < 3 * n) {
        int a = static_cast<int>(rng() % static_cast<unsigned>(n));
        int b = static_cast<int>(rng() % static_cast<unsigned>(n));
        if ((a == b && seen.size() > 3) || !seen.insert(std::minmax(a, b)).second)
            continue;
        p.g.emplace_back(a, b);
    }
    std::vector<int> pi(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        pi[static_cast<size_t>(i)] = i;
    std::shuffle(pi.begin(), pi.end(), rng);
    for (auto [a, b] : p.g)
        p.h.emplace_back(pi[static_cast<size_t>(b)], pi[static_cast<size_t>(a)]);
    std::shuffle(p.h.begin(), p.h.end(), rng);
    for (size_t k = 0; k < 20; k++)
        p.h.push_back(p.h[k * 7]);
    return p;
}

std::vector<std::pair<int, int>> cycles(int n, int parts) {
    std::vector<std::pair<int, int>> e;
    const int len = n / parts;
    for (int c = 0; c < parts; c++)
        for (int i = 0; i < len; i++)
            e.emplace_back(c * len + i, c * len + (i + 1) % len);
    return e;
}

TEST(exactAlone, pairsBeyondTheMatricesAreDecided) {
    // 6000 vertices: the memory guard's estimate for the matrices is
    // 24 n^2 + 64 MiB = 931108864 bytes; the exact step's is about 69 MB.
    const int n = 6000;
    e2e::scratchDir dir("alone-large");
    largePair p = randomPair(n);
    writeDimacs(dir.path / "g.col", n, p.g);
    writeDimacs(dir.path / "h.col", n, p.h);
    // One cycle through all vertices against two cycles of half the length:
    // the same degrees and edges, one component against two.
    writeDimacs(dir.path / "c1.col", n, cycles(n, 1));
    writeDimacs(dir.path / "c2.col", n, cycles(n, 2));
    const dimacsGraph G = readDimacs(dir.path / "g.col"), H = readDimacs(dir.path / "h.col");
    const std::string refused = "Out of memory! I need to exit. Exception message: a pair of "
                                "6000 vertices needs about 931108864 bytes, more than the "
                                "100000000 bytes of memory\n";

    e2e::scopedEnv limit("GRAFEQ_MEMORY_LIMIT", "100000000");
    std::string first;
    for (const char* mode : {"-e only", "-e auto", "-e on", ""}) {
        SCOPED_TRACE(mode);
        fs::remove(dir.path / "s.txt");
        e2e::runResult r = e2e::run(dir.path, std::string("g.col h.col -S s.txt ") + mode);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.rfind(", maxVtx=6000, maxEdg=18000,Exact check (", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(kIsomorphic), std::string::npos) << r.out;
        EXPECT_TRUE(mapsOnto(readMapping(dir.path / "s.txt"), G, H));
        // Every mode that may use the exact step runs as -e only does.
        if (first.empty())
            first = e2e::maskTimes(r.out);
        EXPECT_EQ(e2e::maskTimes(r.out), first);
    }
    e2e::runResult off = e2e::run(dir.path, "g.col h.col -S s2.txt -e off");
    EXPECT_EQ(off.status, 1);
    EXPECT_EQ(off.out, refused);
    EXPECT_FALSE(fs::exists(dir.path / "s2.txt"));

    for (const char* mode : {"-e only", ""}) {
        SCOPED_TRACE(mode);
        e2e::runResult r = e2e::run(dir.path, std::string("c1.col c2.col -S s3.txt ") + mode);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("canonical forms differ"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(kExactlyNot), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(dir.path / "s3.txt"));
    }
    // Checked here: one component against two.
    EXPECT_EQ(components(readDimacs(dir.path / "c1.col")), 1);
    EXPECT_EQ(components(readDimacs(dir.path / "c2.col")), 2);
    e2e::runResult cyclesOff = e2e::run(dir.path, "c1.col c2.col -e off");
    EXPECT_EQ(cyclesOff.status, 1);
    EXPECT_EQ(cyclesOff.out, refused);

    // The benchmark keyword relabels the edge list as it relabels the
    // matrix: H is what the run saves.
    e2e::runResult bench = e2e::run(dir.path, "Tarvola g.col -s 3 -S s4.txt -H t.col");
    EXPECT_EQ(bench.status, 0) << bench.out;
    EXPECT_TRUE(mapsOnto(readMapping(dir.path / "s4.txt"), G, readDimacs(dir.path / "t.col")));

    // Below the exact step's own estimate, it refuses the pair before the
    // run starts, with its own figure.
    e2e::scopedEnv lower("GRAFEQ_MEMORY_LIMIT", "60000000");
    for (const char* mode : {"-e only", ""}) {
        e2e::runResult r = e2e::run(dir.path, std::string("g.col h.col ") + mode);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out.rfind("Out of memory! I need to exit. Exception message: a pair of 6000 "
                              "vertices needs about 6",
                              0),
                  0u)
            << r.out;
        EXPECT_NE(r.out.find("more than the 60000000 bytes of memory\n"), std::string::npos);
    }
}

TEST(exactAlone, aCfiPairAndItsTwistAboveTheMatricesLimit) {
    // The guard's estimates for 1000 vertices: matrices 91108864 bytes,
    // the exact step about 67.2 MB.
    e2e::scopedEnv limit("GRAFEQ_MEMORY_LIMIT", "80000000");
    e2e::scratchDir dir("alone-cfi");
    const std::string g = (kExact / "cfi1000_g.col").string();
    e2e::runResult iso =
        e2e::run(dir.path, g + " " + (kExact / "cfi1000_h.col").string() + " -S s.txt");
    EXPECT_EQ(iso.status, 0) << iso.out;
    EXPECT_NE(iso.out.find(kIsomorphic), std::string::npos) << iso.out;
    EXPECT_TRUE(mapsOnto(readMapping(dir.path / "s.txt"), readDimacs(g),
                         readDimacs(kExact / "cfi1000_h.col")));
    // A twisted CFI pair of 60 vertices, its limit between the two
    // estimates (67195264 and about 67120864 bytes).
    e2e::scopedEnv tight("GRAFEQ_MEMORY_LIMIT", "67150000");
    const fs::path tg = kExact / "cfi60_g.col", th = kExact / "cfi60_twisted.col";
    e2e::runResult twisted = e2e::run(dir.path, tg.string() + " " + th.string());
    EXPECT_EQ(twisted.status, 1) << twisted.out;
    EXPECT_NE(twisted.out.find(kExactlyNot), std::string::npos) << twisted.out;
    std::string canonical = e2e::nautyCanonicalForm(tg);
    if (!canonical.empty()) {
        EXPECT_NE(canonical, e2e::nautyCanonicalForm(th));
    }
    e2e::runResult off = e2e::run(dir.path, tg.string() + " " + th.string() + " -e off");
    EXPECT_EQ(off.status, 1);
    EXPECT_EQ(off.out, "Out of memory! I need to exit. Exception message: a pair of 60 vertices "
                       "needs about 67195264 bytes, more than the 67150000 bytes of memory\n");
}

// ---------------------------------------------------------------------------
// The readers' messages into either destination

struct oddFile {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; ///< name, content
    std::string pair;                                       ///< the two arguments
};

std::string words(std::initializer_list<int> w) {
    std::string s;
    for (int v : w) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    }
    return s;
}

std::string sparse6WithLoops() {
    // A path 0-1-2-3 with loops on 0 and 3.
    byteMatrix a = newByteMatrix(4, 4);
    a[0][1] = a[1][0] = a[1][2] = a[2][1] = a[2][3] = a[3][2] = 1;
    a[0][0] = a[3][3] = 1;
    std::ostringstream out;
    writeSparse6(out, 4, a);
    freeByteMatrix(a);
    return out.str();
}

TEST(exactAlone, readersWarnAndEndAlikeIntoEitherDestination) {
    const std::string path = "p edge 4 3\ne 1 2\ne 2 3\ne 3 4\n";
    const std::vector<oddFile> odd = {
        {"DIMACS zero-based", {{"z.col", "p edge 4 3\ne 1 2\ne 0 1\ne 2 3\n"}}, "z.col z.col"},
        {"DIMACS edges twice, both ways, and a loop",
         {{"d.col", "p edge 4 5\ne 1 2\ne 2 1\ne 1 2\ne 3 3\ne 3 4\n"},
          {"p.col", "p edge 4 3\ne 4 3\ne 1 2\ne 2 2\n"}},
         "d.col p.col"},
        {"DIMACS endpoints out of range and below 1, a line without two vertices",
         {{"r.col", "p edge 4 3\ne 1 9\ne 1 -2\ne 5\ne 1 2\ne 2 3\ne 3 4\n"}, {"p.col", path}},
         "r.col p.col"},
        {"DIMACS second problem line, CR LF lines",
         {{"s.col", "p edge 9 1\r\ne 8 9\r\np edge 4 3\r\ne 1 2\r\ne 2 3\r\ne 4 3\r\n"},
          {"p.col", path}},
         "s.col p.col"},
        {"DIMACS different numbers of edges",
         {{"p.col", path}, {"q.col", "p edge 4 2\ne 1 2\ne 2 3\n"}},
         "p.col q.col"},
        {"DIMACS different orders", {{"p.col", path}, {"o.col", "p edge 5 0\n"}}, "p.col o.col"},
        {"DIMACS edge before the problem line",
         {{"b.col", "e 1 2\np edge 4 0\n"}, {"p.col", path}},
         "p.col b.col"},
        {"DIMACS without a problem line",
         {{"n.col", "c nothing\n"}, {"p.col", path}},
         "p.col n.col"},
        {"benchmark keyword, zero-based",
         {{"z.col", "p edge 4 3\ne 0 1\ne 1 2\ne 2 3\n"}},
         "Tarvola z.col"},
        {"binary neighbour out of range, loops, a pair listed both ways",
         {{"a.A00", words({4, 2, 1, 7, 2, 0, 2, 1, 2, 1, 3})},
          {"b.B00", words({4, 1, 1, 1, 2, 1, 3, 1, 3})}},
         "a.A00 b.B00"},
        {"binary file cut inside a list",
         {{"c.A00", words({4, 1, 1, 3, 0, 2})}, {"b.B00", words({4, 1, 1, 1, 2, 0, 0})}},
         "c.A00 b.B00"},
        {"matrix stray characters, cells beyond the row, more lines",
         {{"m.mat", "4\n1\n0 x1\n0 0 1 1 1\n\n"}, {"n.mat", "4\n1\n0 1\n0 0 1\n"}},
         "m.mat n.mat"},
        {"matrix cut short",
         {{"c.mat", "4\n1\n0 1\n"}, {"n.mat", "4\n1\n0 1\n0 0 1\n"}},
         "c.mat n.mat"},
        {"matrix not beginning with a number",
         {{"w.mat", "x\n"}, {"n.mat", "2\n1\n"}},
         "n.mat w.mat"},
        {"graph6 file of two graphs, read without :K", {{"k.g6", "Bw\nBw\n"}}, "k.g6 k.g6:2"},
        {"sparse6 with loops", {{"l.s6", sparse6WithLoops()}}, "l.s6 l.s6"},
        {"graph6 line cut", {{"k.g6", "Bw\n"}, {"c.g6", "C\n"}}, "k.g6 c.g6"},
    };
    for (const oddFile& f : odd) {
        SCOPED_TRACE(f.what);
        e2e::scratchDir dir("alone-odd");
        for (const auto& [name, content] : f.files)
            e2e::writeFile(dir.path / name, content);
        e2e::runResult lists = e2e::run(dir.path, f.pair + " -e only");
        e2e::runResult matrices = e2e::run(dir.path, f.pair + " -e off");
        EXPECT_EQ(upToTheSizes(lists.out), upToTheSizes(matrices.out));
        // A run that ends before the sizes ends the same way.
        if (matrices.out.find(", maxVtx=") == std::string::npos) {
            EXPECT_EQ(lists.status, matrices.status);
            EXPECT_EQ(lists.out, matrices.out);
        }
    }
}

TEST(exactAlone, everyReaderHoldsAPairTooLargeForTheMatricesAsLists) {
    // Each reader decides alone, from the order its file declares, whether
    // the memory guard would refuse the matrices: under a limit one byte
    // below their estimate, the default run is the run of -e only in every
    // format, standard input included, and -e off is refused.
    e2e::scratchDir dir("alone-formats");
    const std::string real = (fs::path(GRAFEQ_TEST_DATA) / "real").string() + "/";
    const std::string binary = real + "iso_m3Dr2_s27.A00 " + real + "iso_m3Dr2_s27.B00";
    for (const char* saves : {" -G g.g6 -H h.g6", " -G g.s6 -H h.s6"}) {
        e2e::runResult saved = e2e::run(dir.path, binary + " -e only" + saves);
        ASSERT_EQ(saved.status, 0) << saved.out;
    }
    const std::vector<std::pair<const char*, std::string>> pairs = {
        {"binary", binary},
        {"DIMACS", real + "iso_m3Dr2_s27_A00.col " + real + "iso_m3Dr2_s27_A00.col"},
        {"matrix format", real + "iso_m3Dr2_s27_A00.mat " + real + "iso_m3Dr2_s27_A00.mat"},
        {"graph6 from standard input", "-F g6 - h.g6 < g.g6"},
        {"sparse6", "g.s6 h.s6"},
    };
    for (const auto& [what, pair] : pairs) {
        SCOPED_TRACE(what);
        fs::remove(dir.path / "s.txt");
        e2e::runResult only = e2e::run(dir.path, pair + " -e only -S s.txt");
        ASSERT_EQ(only.status, 0) << only.out;
        const std::string mapping = e2e::readFile(dir.path / "s.txt");
        ASSERT_FALSE(mapping.empty());
        const size_t at = only.out.find(", maxVtx=") + 9;
        const long n = std::stol(only.out.substr(at));
        const long long estimate = 24LL * n * n + 64LL * 1024 * 1024;
        e2e::scopedEnv limit("GRAFEQ_MEMORY_LIMIT", std::to_string(estimate - 1).c_str());
        for (const char* mode : {"", "-e auto", "-e on"}) {
            SCOPED_TRACE(mode);
            fs::remove(dir.path / "s.txt");
            e2e::runResult r = e2e::run(dir.path, pair + " -S s.txt " + mode);
            EXPECT_EQ(r.status, only.status);
            EXPECT_EQ(e2e::maskTimes(r.out), e2e::maskTimes(only.out));
            EXPECT_EQ(e2e::readFile(dir.path / "s.txt"), mapping);
        }
        e2e::runResult off = e2e::run(dir.path, pair + " -e off");
        EXPECT_EQ(off.status, 1);
        EXPECT_EQ(off.out, "Out of memory! I need to exit. Exception message: a pair of " +
                               std::to_string(n) + " vertices needs about " +
                               std::to_string(estimate) + " bytes, more than the " +
                               std::to_string(estimate - 1) + " bytes of memory\n");
    }
}

// The output without the piece that names the order of the steps.
std::string withoutOrder(std::string out) {
    const size_t at = out.find(",Order: ");
    if (at != std::string::npos)
        out.erase(at, out.find(",", out.find("; answer from ", at)) - at);
    return out;
}

TEST(exactAuto, aDenseFileGoesIntoItsMatrixWhileItIsRead) {
    // Under -e auto the readers list the edges until a quarter of the pairs
    // is reached, then fill the matrix: every format gives the matrices of
    // -e off, and so the same search, output and mapping.
    e2e::scratchDir dir("auto-dense");
    for (const char* ext : {"col", "mat", "g6", "s6"}) {
        SCOPED_TRACE(ext);
        const std::string g = std::string("g.") + ext, h = std::string("h.") + ext;
        ASSERT_EQ(e2e::run(dir.path, "70 -d 0.4 -s 5 -G " + g + " -H " + h).status, 0);
        e2e::runResult off = e2e::run(dir.path, g + " " + h + " -e off -S s.txt");
        const std::string offMapping = e2e::readFile(dir.path / "s.txt");
        e2e::runResult dflt = e2e::run(dir.path, g + " " + h + " -S s.txt");
        EXPECT_EQ(dflt.status, off.status);
        EXPECT_NE(dflt.out.find(",Order: search first: density 0.4"), std::string::npos)
            << dflt.out;
        EXPECT_EQ(withoutOrder(e2e::maskTimes(dflt.out)), e2e::maskTimes(off.out));
        EXPECT_EQ(e2e::readFile(dir.path / "s.txt"), offMapping);
    }
    // A file that repeats its edges lists more of them than the other: its
    // matrix becomes a list again, and the sparse pair goes to the exact step.
    e2e::writeFile(dir.path / "twice.col", "p edge 8 8\ne 1 2\ne 2 1\ne 2 3\ne 3 2\ne 3 4\n"
                                           "e 4 3\ne 5 6\ne 6 5\n");
    e2e::writeFile(dir.path / "once.col", "p edge 8 4\ne 7 8\ne 1 2\ne 3 2\ne 4 3\n");
    e2e::runResult r = e2e::run(dir.path, "twice.col once.col -S s.txt");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(",Order: exact step first: density 0.143"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kIsomorphic), std::string::npos) << r.out;
    EXPECT_TRUE(mapsOnto(readMapping(dir.path / "s.txt"), readDimacs(dir.path / "twice.col"),
                         readDimacs(dir.path / "once.col")));
}

/// The line of a run's output that gives the verdict: its last one.
std::string verdictLine(std::string out) {
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out.substr(out.rfind('\n') + 1);
}

/// The piece of a run's output that names the order of the steps.
std::string orderPiece(const std::string& out) {
    const size_t at = out.find(",Order: ");
    return at == std::string::npos ? "" : out.substr(at, out.find(',', at + 1) - at);
}

TEST(exactAuto, theDeclaredEdgesChooseTheFormNotTheVerdict) {
    // A DIMACS problem line that declares more than a quarter of the pairs
    // sends the edges into the matrix from the start; the order of the steps
    // still comes from the edges counted. Whatever the header says (too
    // many, too few, nothing), on one file or both, with each edge listed
    // once or twice, the verdict, status and order are those of the honest
    // header, whose verdict is that of -e off.
    e2e::scratchDir dir("auto-headers");
    ASSERT_EQ(e2e::run(dir.path, "70 -d 0.1 -s 6 -G sg.col -H sh.col").status, 0);
    ASSERT_EQ(e2e::run(dir.path, "70 -d 0.4 -s 5 -G dg.col -H dh.col").status, 0);
    // The dense pair one switch apart: {a, b}, {c, d} become {a, c}, {b, d},
    // every degree kept.
    dimacsGraph switched = readDimacs(dir.path / "dh.col");
    bool done = false;
    for (auto e = switched.edges.begin(); e != switched.edges.end() && !done; ++e)
        for (auto f = std::next(e); f != switched.edges.end() && !done; ++f) {
            auto [a, b] = *e;
            auto [c, d] = *f;
            std::pair<int, int> ac = std::minmax(a, c), bd = std::minmax(b, d);
            if (a == c || a == d || b == c || b == d || switched.edges.count(ac) != 0 ||
                switched.edges.count(bd) != 0)
                continue;
            switched.edges.erase(f);
            switched.edges.erase(e);
            switched.edges.insert(ac);
            switched.edges.insert(bd);
            done = true;
        }
    ASSERT_TRUE(done);

    enum header { honest, overstated, understated, omitted };
    auto write = [&](const fs::path& path, const dimacsGraph& g, header kind, bool twice) {
        const long long lines = static_cast<long long>(g.edges.size()) * (twice ? 2 : 1);
        std::ostringstream out;
        out << "p edge " << g.n;
        if (kind == honest)
            out << " " << lines;
        else if (kind == overstated)
            out << " " << static_cast<long long>(g.n) * (g.n - 1) / 2;
        else if (kind == understated)
            out << " 1";
        out << "\n";
        for (auto [a, b] : g.edges) {
            out << "e " << a + 1 << " " << b + 1 << "\n";
            if (twice)
                out << "e " << b + 1 << " " << a + 1 << "\n";
        }
        e2e::writeFile(path, out.str());
    };
    const struct {
        const char* name;
        dimacsGraph g, h;
        bool isomorphic;
    } pairs[] = {{"sparse", readDimacs(dir.path / "sg.col"), readDimacs(dir.path / "sh.col"), true},
                 {"dense", readDimacs(dir.path / "dg.col"), readDimacs(dir.path / "dh.col"), true},
                 {"dense, switched", readDimacs(dir.path / "dg.col"), switched, false}};
    for (const auto& p : pairs) {
        write(dir.path / "g.col", p.g, honest, false);
        write(dir.path / "h.col", p.h, honest, false);
        const e2e::runResult off = e2e::run(dir.path, "g.col h.col -e off");
        const e2e::runResult plain = e2e::run(dir.path, "g.col h.col");
        // -e off has no exact step to make a negative sure: the two agree
        // on whether the graphs are isomorphic.
        EXPECT_EQ(plain.out.find(kIsomorphic) != std::string::npos,
                  off.out.find(kIsomorphic) != std::string::npos)
            << plain.out << off.out;
        EXPECT_EQ(plain.out.find(kIsomorphic) != std::string::npos, p.isomorphic) << plain.out;
        ASSERT_NE(orderPiece(plain.out), "") << plain.out;
        for (header kind : {honest, overstated, understated, omitted})
            for (bool both : {false, true})
                for (bool twice : {false, true}) {
                    SCOPED_TRACE(std::string(p.name) + ", header " + std::to_string(kind) +
                                 (both ? " on both" : " on G") + (twice ? ", twice" : ""));
                    write(dir.path / "g.col", p.g, kind, twice);
                    write(dir.path / "h.col", p.h, both ? kind : honest, twice);
                    const e2e::runResult r = e2e::run(dir.path, "g.col h.col");
                    EXPECT_EQ(verdictLine(r.out), verdictLine(plain.out)) << r.out;
                    EXPECT_EQ(r.status, plain.status);
                    EXPECT_EQ(orderPiece(r.out), orderPiece(plain.out));
                }
    }
}

#endif // GRAFEQ_HAVE_NAUTY

// ---------------------------------------------------------------------------
// The writers from an edge list, and from a bit matrix (the search's
// adjacency copies)

class edgeListWriters : public grafeqTest {};

TEST_F(edgeListWriters, writeWhatTheMatrixWrites) {
    e2e::scratchDir dir("alone-writers");
    std::mt19937 rng(5);
    for (int n : {1, 2, 5, 63, 64, 65, 130}) {
        for (double density : {0.0, 0.1, 0.6}) {
            SCOPED_TRACE(std::to_string(n) + " " + std::to_string(density));
            byteMatrix a = newByteMatrix(n, n);
            std::vector<std::pair<int, int>> listed;
            for (int i = 0; i < n; i++)
                for (int j = 0; j <= i; j++)
                    if (rng() % 1000 < density * 1000 && (i != j || i % 7 == 0)) {
                        a[i][j] = a[j][i] = 1;
                        listed.emplace_back(j, i);
                        if (rng() % 3 == 0)
                            listed.emplace_back(i, j); // given twice
                    }
            std::shuffle(listed.begin(), listed.end(), rng);
            exactGraph g;
            g.n = n;
            for (auto [x, y] : listed)
                if (x == y) {
                    g.loops.push_back(x);
                } else {
                    g.from.push_back(x);
                    g.to.push_back(y);
                }
            exactNormalise(g);
            bitMatrix bits(n);
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++)
                    if (a[i][j] != 0)
                        bits.set(i, j);
            for (const exactGraph& fromRows :
                 {exactGraphFromRows(a, n), exactGraphFromBits(bits)}) {
                EXPECT_EQ(g.from, fromRows.from);
                EXPECT_EQ(g.to, fromRows.to);
                EXPECT_EQ(g.loops, fromRows.loops);
            }
            for (const char* ext : {".col", ".mat", ".g6", ".s6"}) {
                const std::string m = (dir.path / (std::string("m") + ext)).string();
                const std::string l = (dir.path / (std::string("l") + ext)).string();
                coutCapture printedM;
                ASSERT_EQ(saveGraph(m.c_str(), graphRows(n, a)), 1);
                std::string savedM = printedM.str();
                coutCapture printedL;
                ASSERT_EQ(saveGraph(l.c_str(), graphRows(g)), 1);
                EXPECT_EQ(printedL.str(), savedM) << ext;
                const std::string b = (dir.path / (std::string("b") + ext)).string();
                coutCapture printedB;
                ASSERT_EQ(saveGraph(b.c_str(), graphRows(bits)), 1);
                EXPECT_EQ(printedB.str(), savedM) << ext;
                std::string fileM = e2e::readFile(m), fileL = e2e::readFile(l),
                            fileB = e2e::readFile(b);
                // The DIMACS file names itself in a comment.
                if (std::string(ext) == ".col") {
                    fileL.replace(fileL.find(l), l.size(), m);
                    fileB.replace(fileB.find(b), b.size(), m);
                }
                EXPECT_EQ(fileL, fileM) << ext;
                EXPECT_EQ(fileB, fileM) << ext;
            }
            freeByteMatrix(a);
        }
    }
}

} // namespace
