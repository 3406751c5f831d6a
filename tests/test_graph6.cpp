// graph6 and sparse6: the reader's rules and faults, the writers' bytes, both
// read back, the choice of a graph by FILE:K, standard input and -F through
// loadGraph, and nauty's own tools reading and writing the same lines.
#include "formats/graph6.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "e2eUtil.h"
#include "formats/graphFiles.h"
#include "testUtil.h"

namespace {

namespace fs = std::filesystem;
using cellList = std::vector<std::pair<int, int>>;

// The path is set by the build. Tests that use the data look for it first and skip, or leave out
// that part, when it is absent.
const fs::path kShared = GRAFEQ_SHARED_DATA;

/// The nonzero cells (i, j), i <= j, of a symmetric matrix.
cellList cells(valueMatrix M, int n) {
    // The pairs come out in row order, like those of byteGraph::list and the expected lists, so
    // results can be compared with ==. An asymmetric cell or a value above 1 is recorded as a
    // failure on the way.
    cellList out;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            EXPECT_EQ(M[i][j], M[j][i]) << "cell " << i << "," << j;
            EXPECT_LE(M[i][j], 1u);
            if (j >= i && M[i][j] != 0)
                out.push_back({i, j});
        }
    return out;
}

std::string slurp(const fs::path& p) {
    // Binary mode keeps carriage returns and control bytes as they are. A file that cannot be
    // opened gives an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Standard input replaced by a pipe that holds text (a few kilobytes at
/// most: the pipe is filled before anything reads it), or by a file.
class stdinFrom {
public:
    explicit stdinFrom(const std::string& text, bool asFile = false, const fs::path& file = {}) {
        saved = dup(STDIN_FILENO);
        int fd;
        if (asFile) {
            // The temporary stream is closed at the end of the statement, so the text is in the
            // file before open is called.
            std::ofstream(file, std::ios::binary) << text;
            fd = open(file.c_str(), O_RDONLY);
        } else {
            int p[2];
            EXPECT_EQ(pipe(p), 0);
            // Nothing reads the pipe yet, so a text larger than its buffer would block here for
            // good.
            EXPECT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
            // With the write end closed, the reader meets the end of file after the text; if it
            // stayed open, the reader would wait for more.
            close(p[1]);
            fd = p[0];
        }
        dup2(fd, STDIN_FILENO);
        // Descriptor 0 now refers to the same pipe or file, so this extra descriptor is no longer
        // needed.
        close(fd);
    }
    ~stdinFrom() {
        // dup2 also closes the pipe or file that stood in for standard input. Nested objects must
        // end in reverse order of creation, as scopes do, for the real input to come back.
        dup2(saved, STDIN_FILENO);
        close(saved);
    }

private:
    // A duplicate of the descriptor that was standard input before the constructor ran.
    int saved;
};

class graph6Test : public grafeqTest {
protected:
    // Owns the scratch directory of the test; dir is a copy of its path.
    std::unique_ptr<testEnv::scratchDir> scratch;
    fs::path dir;
    std::vector<valueMatrix> values;

    void SetUp() override {
        grafeqTest::SetUp();
        // The directory carries the name of the running test, so tests with different names do not
        // write over each other's files.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = std::make_unique<testEnv::scratchDir>(std::string("graph6-") + info->name());
        dir = scratch->path;
    }
    void TearDown() override {
        for (valueMatrix m : values)
            freeValueMatrix(m);
        scratch.reset();
    }
    // Stores the pointer itself, so the caller may reuse its variable for the next read. Null is
    // stored too, as happens in readText after a fault.
    valueMatrix own(valueMatrix m) {
        values.push_back(m);
        return m;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Inside the fixture and its tests this name hides the POSIX write; stdinFrom stands outside
    // and still calls that one. The file is closed before the path is returned.
    std::string write(const std::string& name, const std::string& content) const {
        std::string p = path(name);
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    /// read_graph6 on a file holding text; the matrix is freed after the test.
    graph6Read readText(const std::string& text, long which, valueMatrix& M) {
        // Each call overwrites in.g6. read_graph6 gets the bare name for its messages, so the
        // expected texts do not depend on the scratch path.
        std::string p = write("in.g6", text);
        FILE* f = fopen(p.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        graph6Read r = read_graph6(f, "in.g6", which, M);
        fclose(f);
        own(M);
        return r;
    }
};

using graph6DeathTest = graph6Test;

/// An n x n 0/1 byte matrix that owns its cells (and may be copied).
struct byteGraph {
    int n;
    std::vector<char> cells;
    std::vector<char*> rows;
    // The vector starts with zero cells, so a new graph has no edges.
    explicit byteGraph(int order) : n(order), cells(static_cast<size_t>(order) * order) {}
    char& at(int a, int b) { return cells[static_cast<size_t>(a) * n + b]; }
    // Writes both halves of the matrix; with a equal to b it makes a loop.
    void set(int a, int b) { at(a, b) = at(b, a) = 1; }
    /// The row pointers of the matrix, valid until the next copy or change of n.
    char** A() {
        // Rebuilt on each call, because copying a byteGraph copies rows as well, and those
        // pointers would lead into the cells of the graph it was copied from.
        rows.resize(n);
        for (int i = 0; i < n; i++)
            rows[i] = cells.data() + static_cast<size_t>(i) * n;
        return rows.data();
    }
    // Gives the pairs with i <= j in row order, the form that cells() returns. Without loops the
    // diagonal is passed over, which is what remains after a trip through graph6.
    cellList list(bool withLoops) const {
        cellList out;
        for (int i = 0; i < n; i++)
            for (int j = withLoops ? i : i + 1; j < n; j++)
                if (cells[static_cast<size_t>(i) * n + j] == 1)
                    out.push_back({i, j});
        return out;
    }
};

std::string graph6Of(byteGraph& g) {
    std::ostringstream s;
    writeGraph6(s, g.n, g.A());
    return s.str();
}

std::string sparse6Of(byteGraph& g) {
    std::ostringstream s;
    writeSparse6(s, g.n, g.A());
    return s.str();
}

/// A random graph from rand(): each pair with probability percent/100, each
/// loop too when loops is set.
byteGraph randomGraph(int n, int percent, bool loops) {
    // One call of rand() decides each cell: 0 percent gives no edges and 100 percent gives a
    // complete graph. A caller that needs the same graphs again must seed rand() first.
    byteGraph g(n);
    for (int i = 0; i < n; i++)
        for (int j = loops ? i : i + 1; j < n; j++)
            if (rand() % 100 < percent)
                g.set(i, j);
    return g;
}

// ---------------------------------------------------------------------------

TEST_F(graph6Test, readerRules) {
    // graph6 packs the pairs above the diagonal six to a byte. Three vertices have 3 pairs and
    // need one byte after the order; five vertices have 10 pairs and need two.
    const cellList path3 = {{0, 1}, {1, 2}};
    const cellList k4 = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    struct {
        const char* what;
        std::string text;
        long which;
        int n;
        cellList cells;
        long graphs, line;
    } cases[] = {
        {"path", "Bg\n", 1, 3, path3, 1, 1},
        {"complete graph", "C~\n", 1, 4, k4, 1, 1},
        {"no edges", "D??\n", 1, 5, {}, 1, 1},
        {"one vertex", "@\n", 1, 1, {}, 1, 1},
        {"no final newline", "Bg", 1, 3, path3, 1, 1},
        {"CRLF", "Bg\r\nC~\r\n", 2, 4, k4, 2, 2},
        {"header", ">>graph6<<Bg\n", 1, 3, path3, 1, 1},
        {"header on every line", ">>graph6<<Bg\n>>graph6<<C~\n", 2, 4, k4, 2, 2},
        {"blank lines are not graphs", "\n  \r\n>>graph6<<\nBg\n\n\nC~\n\n", 2, 4, k4, 2, 7},
        {"sparse6", ":Fa@x^\n", 1, 7, {{0, 1}, {0, 2}, {1, 2}, {5, 6}}, 1, 1},
        {"sparse6 header", ">>sparse6<<:Fa@x^\n", 1, 7, {{0, 1}, {0, 2}, {1, 2}, {5, 6}}, 1, 1},
        // An edge twice and a loop: {0,1}, {0,1}, {1,1}.
        {"sparse6 repeated edge and loop", ":B_N\n", 1, 3, {{0, 1}, {1, 1}}, 1, 1},
        {"sparse6 loop on a single vertex", ":@^\n", 1, 1, {{0, 0}}, 1, 1},
        {"sparse6 single vertex", ":@\n", 1, 1, {}, 1, 1},
        // The writer's 0 bit before the padding (n = 4, k = 2) ...
        {"sparse6 padding after a 0 bit", ":CoJ\n", 1, 4, {{0, 2}, {1, 2}}, 1, 1},
        // ... without which the padding reads as the loop {3,3}.
        {"sparse6 padding read as an item", ":CoN\n", 1, 4, {{0, 2}, {1, 2}, {3, 3}}, 1, 1},
        {"graph6 and sparse6 in one file",
         "Bg\n:Fa@x^\n",
         2,
         7,
         {{0, 1}, {0, 2}, {1, 2}, {5, 6}},
         2,
         2},
        {"lines after the one asked for are counted, not read", "Bg\nC~\nnot a graph\n", 1, 3,
         path3, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as null, so a pointer found here after the call can only come from the reader.
        valueMatrix M = nullptr;
        graph6Read r = readText(c.text, c.which, M);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.n, c.n);
        EXPECT_EQ(r.graphs, c.graphs);
        EXPECT_EQ(r.line, c.line);
        ASSERT_NE(M, nullptr);
        EXPECT_EQ(cells(M, r.n), c.cells);
    }
}

TEST_F(graph6Test, readerFaultsNameTheFileAndTheLine) {
    // Columns count from 1 and include a header: after the ten bytes of >>graph6<< and the two of
    // Bg, the blank is at column 13.
    const std::string at = "ERROR: in.g6, line ";
    struct {
        const char* what;
        std::string text;
        long which;
        std::string error;
    } cases[] = {
        {"empty file", "", 1, "ERROR: in.g6 holds no graph (no graph6 or sparse6 line)"},
        {"blank lines only", "\n>>graph6<<\r\n  \n", 1,
         "ERROR: in.g6 holds no graph (no graph6 or sparse6 line)"},
        {"no such graph", "Bg\n\nC~\n", 3,
         "ERROR: in.g6 holds 2 graphs; there is no graph 3 (graphs are counted from 1)"},
        {"graph 0", "Bg\n", 0,
         "ERROR: in.g6 holds 1 graph; there is no graph 0 (graphs are counted from 1)"},
        {"cut line", "Bg\nC\n", 2,
         at + "2: the line is cut: a graph6 line of 4 vertices has 1 byte after the number of "
              "vertices, this one has 0"},
        {"line too long", "Bgg\n", 1,
         at + "1: the line is too long: a graph6 line of 3 vertices has 1 byte after the number "
              "of vertices, this one has 2"},
        {"blank inside a line", "B g\n", 1,
         at + "1: the byte ' ' (32) at column 2 cannot be part of a graph6 line (bytes 63 to 126 "
              "only)"},
        {"blank at the end of a line", ">>graph6<<Bg \n", 1,
         at + "1: the byte ' ' (32) at column 13 cannot be part of a graph6 line (bytes 63 to "
              "126 only)"},
        {"DIMACS text", "c comment\np edge 3 2\n", 2,
         at + "2: the byte ' ' (32) at column 2 cannot be part of a graph6 line (bytes 63 to 126 "
              "only)"},
        {"byte above 126", ":Fa@x\x7f\n", 1,
         at + "1: the byte 127 at column 6 cannot be part of a sparse6 line (bytes 63 to 126 "
              "only)"},
        {"byte above 127", "\xc3\xa9\n", 1,
         at + "1: the byte 195 at column 1 cannot be part of a graph6 line (bytes 63 to 126 "
              "only)"},
        {"order cut", "~??\n", 1,
         at + "1: the number of vertices is cut: 126 must be followed by 3 bytes"},
        {"long order cut", ":~~?????\n", 1,
         at + "1: the number of vertices is cut: 126 126 must be followed by 6 bytes"},
        {"small order in the long form", "~??@\n", 1,
         at + "1: the number of vertices 1 is written in a longer form, which is for orders "
              "from 63 on"},
        {"order in the longest form below its range", ":~~????~~\n", 1,
         at + "1: the number of vertices 4095 is written in a longer form, which is for orders "
              "from 258048 on"},
        {"order beyond an int", ":~~~~~~~~\n", 1,
         at + "1: a graph of 68719476735 vertices, more than grafeq can hold (at most "
              "2147483647)"},
        {"zero vertices", "?\n", 1, at + "1: a graph of 0 vertices"},
        {"sparse6 without an order", ":\n", 1,
         at + "1: the line ends before the number of vertices"},
        {"digraph6", ">>digraph6<<&B?\n", 1,
         at + "1: a digraph6 line (a directed graph); grafeq reads undirected graph6 and "
              "sparse6 lines only"},
        {"incremental sparse6", "Bg\n;Bg\n", 2,
         at + "2: an incremental sparse6 line (beginning with ';'), which is not read; give "
              "each graph in full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        valueMatrix M = nullptr;
        graph6Read r = readText(c.text, c.which, M);
        EXPECT_EQ(r.error, c.error);
        // A failed read gives order 0 and leaves the matrix null, so the error text is the only
        // result.
        EXPECT_EQ(r.n, 0);
        EXPECT_EQ(M, nullptr);
    }
}

TEST_F(graph6Test, hugeOrdersAreRefusedBeforeAllocating) {
    // 2^30 vertices: a graph6 line would need about 10^17 bytes, so a short
    // one is cut; a sparse6 line of any length reaches the memory guard,
    // which refuses before allocating.
    e2e::scopedEnv limit("GRAFEQ_MEMORY_LIMIT", "100000000");
    valueMatrix M = nullptr;
    // 2^30 * (2^30 - 1) / 2 pairs at six to a byte make the 96076791961092096 bytes of the
    // message, a number that needs 64-bit arithmetic.
    graph6Read r = readText("~~@?????\n", 1, M);
    EXPECT_EQ(r.error, "ERROR: in.g6, line 1: the line is cut: a graph6 line of 1073741824 "
                       "vertices has 96076791961092096 bytes after the number of vertices, this "
                       "one has 0");
    // The text of the exception is checked as well as its type, because a plain failed allocation
    // would also arrive as std::bad_alloc.
    try {
        readText(":~~@?????\n", 1, M);
        ADD_FAILURE() << "a sparse6 graph of 2^30 vertices accepted";
    } catch (std::bad_alloc& e) {
        EXPECT_NE(std::string(e.what()).find("a pair of 1073741824 vertices"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(M, nullptr);
}

// ---------------------------------------------------------------------------

TEST(graph6Writers, exactBytes) {
    byteGraph path3(3), k4(4), empty5(5), one(1), loops3(3), trap4(4), jump7(7);
    path3.set(0, 1);
    path3.set(1, 2);
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++)
            k4.set(i, j);
    loops3.set(0, 1);
    loops3.set(1, 1);
    // The awkward case for padding. The data take three items of 3 bits, which leaves 3 of the 12
    // bits in two bytes. Three ones there would read as one more item: the 1 bit steps the current
    // vertex from 2 to 3, and the number 3 then makes a loop at it. The writer therefore begins
    // the padding with a 0 bit.
    trap4.set(0, 2);
    trap4.set(1, 2);
    for (auto [a, b] : cellList{{0, 1}, {0, 2}, {1, 2}, {5, 6}})
        jump7.set(a, b);
    EXPECT_EQ(graph6Of(path3), "Bg\n");
    EXPECT_EQ(graph6Of(k4), "C~\n");
    EXPECT_EQ(graph6Of(empty5), "D??\n");
    EXPECT_EQ(graph6Of(one), "@\n");
    EXPECT_EQ(graph6Of(loops3), "B_\n"); // the loop is not written
    EXPECT_EQ(sparse6Of(jump7), ":Fa@x^\n");
    EXPECT_EQ(sparse6Of(loops3), ":B`\n");
    EXPECT_EQ(sparse6Of(trap4), ":CoJ\n");
    EXPECT_EQ(sparse6Of(empty5), ":D\n");
    EXPECT_EQ(sparse6Of(one), ":@\n");
    // Orders from 63 on take four bytes, from 258048 on eight.
    byteGraph big(63);
    // 63 is the first order that needs the long form: in a single byte it would be 63 + 63 = 126,
    // the value that marks that form.
    EXPECT_EQ(graph6Of(big).substr(0, 4), "~??~");
    // Four bytes for the order, then 63 * 62 / 2 = 1953 pairs at six to a byte, which makes 326
    // bytes with the last one half full, then the newline.
    EXPECT_EQ(graph6Of(big).size(), 4u + 326u + 1u);
}

TEST_F(graph6Test, everySmallGraphReadsBackThroughBothWriters) {
    // Every graph of up to 4 vertices, loops included (each 0/1 choice of the
    // n(n+1)/2 cells), covers each padding case of sparse6; random graphs
    // the longer orders.
    std::vector<byteGraph> graphs;
    for (int n = 1; n <= 4; n++) {
        // Four vertices have 10 cells and so 1024 masks; the four orders together give 2 + 8 + 64
        // + 1024 = 1098 graphs.
        int cellsOf = n * (n + 1) / 2;
        for (int mask = 0; mask < (1 << cellsOf); mask++) {
            byteGraph g(n);
            // Runs through the cells with i <= j in row order, so each mask of an order gives a
            // different graph.
            int bit = 0;
            for (int i = 0; i < n; i++)
                for (int j = i; j < n; j++, bit++)
                    if (mask & (1 << bit))
                        g.set(i, j);
            graphs.push_back(g);
        }
    }
    for (int n : {5, 8, 15, 16, 17, 62, 63, 64, 130})
        for (int percent : {0, 5, 50, 100})
            graphs.push_back(randomGraph(n, percent, true));
    for (byteGraph& g : graphs) {
        // A failure then shows both encoded lines, which is enough to repeat the case by hand.
        SCOPED_TRACE(graph6Of(g) + sparse6Of(g));
        valueMatrix M = nullptr;
        // sparse6 holds loops, so the full list must come back; the graph6 line read below has
        // lost them and is compared with the list without loops.
        graph6Read r = readText(sparse6Of(g), 1, M);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(cells(M, r.n), g.list(true));
        // M is overwritten here; the first matrix is already stored in the fixture for freeing.
        r = readText(graph6Of(g), 1, M);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(cells(M, r.n), g.list(false));
    }
}

TEST_F(graph6Test, saveGraphByExtension) {
    byteGraph g(4);
    g.set(0, 1);
    g.set(1, 2);
    g.set(3, 3);
    g.set(2, 2);
    // Upper-case extensions must give the same bytes as lower-case ones. g has loops at 2 and 3,
    // so a graph6 save reports two, while a sparse6 save keeps them and prints nothing.
    struct {
        const char* file;
        std::string bytes, out;
    } cases[] = {
        {"g.g6", graph6Of(g), "2 loops are not saved (the .g6 format cannot hold them)..."},
        {"g.G6", graph6Of(g), "2 loops are not saved (the .g6 format cannot hold them)..."},
        {"g.s6", sparse6Of(g), ""},
        {"g.S6", sparse6Of(g), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string p = path(c.file);
        coutCapture cap;
        EXPECT_EQ(saveGraph(p.c_str(), 4, 4, g.A()), 1);
        EXPECT_EQ(cap.str(), c.out);
        std::ifstream in(p, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
    }
    byteGraph oneLoop(2);
    oneLoop.set(0, 0);
    coutCapture cap;
    EXPECT_EQ(saveGraph(path("l.g6").c_str(), 2, 1, oneLoop.A()), 1);
    EXPECT_EQ(cap.str(), "1 loop is not saved (the .g6 format cannot hold it)...");
    // The directory does not exist, so the file cannot be opened: saveGraph returns 0 and prints
    // the path on standard output instead of ending the run.
    std::string missing = path("nodir/g.s6");
    coutCapture cap2;
    EXPECT_EQ(saveGraph(missing.c_str(), 2, 1, oneLoop.A()), 0);
    EXPECT_EQ(cap2.str(), "Failed to open:" + missing + "in saveSolution.\n");
}

// ---------------------------------------------------------------------------

TEST(graph6Formats, namesAndSwitchWords) {
    // The last extension decides, so dir.g6/a.col is a DIMACS file. Upper case is accepted for the
    // whole extension, but the mixed a.Dimacs below is refused.
    struct {
        const char* name;
        int format;
    } names[] = {{"a.g6", formatGraph6},     {"a.G6", formatGraph6},
                 {".g6", formatGraph6},      {"a.s6", formatSparse6},
                 {"a.S6", formatSparse6},    {"a.dimacs", formatDimacs},
                 {"a.DIMACS", formatDimacs}, {"dir.g6/a.col", formatDimacs}};
    for (const auto& c : names) {
        coutCapture cap;
        EXPECT_EQ(graphFileFormat(c.name), c.format) << c.name;
        EXPECT_EQ(cap.str(), "") << c.name;
    }
    // One capture serves both calls, so the expected text is the two messages in call order.
    coutCapture cap;
    EXPECT_EQ(graphFileFormat("a.Dimacs"), formatUnknown);
    EXPECT_EQ(graphFileFormat("a.g66"), formatUnknown);
    EXPECT_EQ(cap.str(), "Please, use a graph format of the form filename.ext, with an extension "
                         "'ext' of 3 characters for a.Dimacs.\n"
                         "Unknown graph file format (extension 'g66') not recognized\n");
    EXPECT_EQ(graphFormatByName("col"), formatDimacs);
    EXPECT_EQ(graphFormatByName("bin"), formatBinary);
    EXPECT_EQ(graphFormatByName("mat"), formatMatrix);
    EXPECT_EQ(graphFormatByName("g6"), formatGraph6);
    EXPECT_EQ(graphFormatByName("s6"), formatSparse6);
    // These words are matched more strictly than extensions: upper case and a trailing blank are
    // refused, and dimacs is not one of the words although it is an extension.
    for (const char* bad : {"", "G6", "dimacs", "g6 ", "A00"})
        EXPECT_EQ(graphFormatByName(bad), formatUnknown) << bad;
    // Only a lone dash, or a dash with a colon and digits, means standard input. A file that is
    // itself called - can still be reached as ./-.
    for (const char* in : {"-", "-:1", "-:12"})
        EXPECT_TRUE(isStandardInputName(in)) << in;
    for (const char* notIn : {"", "--", "-:", "-:x", "-:1a", "-s", "a:1", "./-"})
        EXPECT_FALSE(isStandardInputName(notIn)) << notIn;
}

/// A pair read by loadGraph, kept for the test.
struct loaded {
    int n;
    // The fixture owns these matrices. Copies of the struct share them, and they last until
    // TearDown.
    valueMatrix G, H;
    std::string out;
};

class loadTest : public graph6Test {
protected:
    loaded load(const std::string& a, const std::string& b) {
        loaded r{0, nullptr, nullptr, ""};
        // Collects the notes and errors that loadGraph prints. This helper is for loads that
        // return; loadEndingRun serves those that end the run.
        coutCapture cap;
        r.n = loadGraph(a.c_str(), b.c_str(), r.G, r.H);
        r.out = cap.str();
        own(r.G);
        own(r.H);
        return r;
    }
    cellList dimacsCells(const fs::path& file, int n) {
        FILE* f = fopen(file.c_str(), "rb");
        EXPECT_NE(f, nullptr) << file;
        valueMatrix M = nullptr;
        if (f == nullptr)
            return {};
        // n is the order the caller expects; a different one is recorded as a failure.
        EXPECT_EQ(read_graphDimacs(f, M), n) << file;
        fclose(f);
        own(M);
        return M ? cells(M, n) : cellList{};
    }
};

/// A load that is expected to end the run (inside EXPECT_RUN_END); the
/// matrices made before the end are freed on the way out.
void loadEndingRun(const std::string& a, const std::string& b) {
    valueMatrix G = nullptr, H = nullptr;
    // The end of the run passes through here as an exception and must be thrown on for
    // EXPECT_RUN_END to see it. G may already hold a matrix by then, for example when only the
    // second file is at fault.
    try {
        loadGraph(a.c_str(), b.c_str(), G, H);
    } catch (...) {
        freeValueMatrix(G);
        freeValueMatrix(H);
        throw;
    }
    // Reached only when the load returned without ending the run.
    freeValueMatrix(G);
    freeValueMatrix(H);
}

TEST_F(loadTest, fileColonKPicksAGraph) {
    const fs::path g6 = kShared / "srg/g6/sr16622.g6";
    if (!fs::exists(g6))
        GTEST_SKIP() << "no shared data at " << kShared;
    const std::string name = g6.string();
    // The two members, as their DIMACS copies have them.
    cellList rook = dimacsCells(kShared / "srg/col/sr16622-01.col", 16);
    cellList shrikhande = dimacsCells(kShared / "srg/col/sr16622-02.col", 16);
    // 16 vertices of degree 6 give 48 edges. The two lists must also differ, or the checks below
    // could not tell graph 1 from graph 2.
    ASSERT_EQ(rook.size(), 48u);
    ASSERT_NE(rook, shrikhande);

    loaded r = load(name + ":1", name + ":2");
    EXPECT_EQ(r.n, 16);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(cells(r.G, 16), rook);
    EXPECT_EQ(cells(r.H, 16), shrikhande);

    // Without :K the first, with a note; the same from standard input.
    r = load(name, name + ":2");
    EXPECT_EQ(r.out, "Note: " + name + " holds 2 graphs; the first is used (" + name +
                         ":K picks the K-th)\n");
    EXPECT_EQ(cells(r.G, 16), rook);
    {
        // The enclosing block ends this replacement of standard input before the next one begins.
        stdinFrom in(slurp(g6));
        inputFormat = formatGraph6;
        r = load("-", name + ":2");
    }
    EXPECT_EQ(r.out, "Note: standard input holds 2 graphs; the first is used (-:K picks the "
                     "K-th)\n");
    EXPECT_EQ(cells(r.G, 16), rook);
    EXPECT_EQ(cells(r.H, 16), shrikhande);
    {
        // The extension of the other file gives the format; -:K picks.
        stdinFrom in(slurp(g6));
        // Cleared, so the format of standard input can only come from the .g6 name of the first
        // file.
        inputFormat = formatUnknown;
        r = load(name + ":1", "-:2");
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(cells(r.G, 16), rook);
    EXPECT_EQ(cells(r.H, 16), shrikhande);
}

TEST_F(loadTest, namesWithAColonStayFileNames) {
    std::string both = write("pair.g6", "Bg\nBW\n"); // {0,1},{1,2} and {0,2},{1,2}
    std::string colon = write("pair.g6:2", "BO\n");  // {0,2}, a file of its own
    std::string plain = write("a:b.g6", "Bo\n");     // {0,1},{0,2}
    // The second graph is picked with :02 because pair.g6:2 exists as a file of its own and would
    // be taken by its name. The leading zero does not change the number.
    loaded r = load(both + ":1", both + ":02");
    EXPECT_EQ(cells(r.G, 3), (cellList{{0, 1}, {1, 2}}));
    EXPECT_EQ(cells(r.H, 3), (cellList{{0, 2}, {1, 2}}));
    // A file that has the whole name is that file, read whole; its name has
    // no extension of its own, so -F gives the format.
    inputFormat = formatGraph6;
    // The second name has a colon as well, but what follows it is not a number, so it can only be
    // a file name.
    r = load(colon, plain);
    EXPECT_EQ(r.n, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(cells(r.G, 3), (cellList{{0, 2}}));
    EXPECT_EQ(cells(r.H, 3), (cellList{{0, 1}, {0, 2}}));
}

TEST_F(loadTest, standardInputPipesAndFiles) {
    const std::string dimacs = "p edge 3 2\ne 1 2\ne 2 3\n";
    std::string col = write("g.col", dimacs);
    // The length is given because the data hold zero bytes, and a plain C string would end at the
    // first of them.
    std::string bin =
        write("g.bin", std::string("\x03\x00\x01\x00\x01\x00\x01\x00\x02\x00\x00\x00", 12));
    const cellList path3 = {{0, 1}, {1, 2}};
    // A redirected file can be rewound and a pipe cannot, so both kinds of standard input go
    // through the same checks.
    for (bool asFile : {false, true}) {
        SCOPED_TRACE(asFile ? "redirected file" : "pipe");
        {
            stdinFrom in(dimacs, asFile, dir / "stdin.txt");
            // Standard input takes its format from the .col name of the first file.
            loaded r = load(col, "-");
            EXPECT_EQ(r.n, 3);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(cells(r.H, 3), path3);
        }
        {
            // -F reads every file in one format whatever its name.
            stdinFrom in(std::string("\x03\x00\x01\x00\x01\x00\x01\x00\x02\x00\x00\x00", 12),
                         asFile, dir / "stdin.bin");
            // The setting outlives the load, so it is put back right after it; otherwise the loads
            // that follow would not go by the extension.
            inputFormat = formatBinary;
            loaded r = load("-", bin);
            inputFormat = formatUnknown;
            EXPECT_EQ(r.n, 3);
            EXPECT_EQ(cells(r.G, 3), path3);
            EXPECT_EQ(cells(r.H, 3), path3);
        }
        {
            stdinFrom in("", asFile, dir / "empty.txt");
            inputFormat = formatMatrix;
            // Empty input has no number of vertices to read, and the run ends with status 2 and
            // this message alone.
            EXPECT_RUN_END(loadEndingRun("-", col), 2,
                           exactly("ERROR: standard input does not begin with the number of "
                                   "vertices\n"));
            inputFormat = formatUnknown;
        }
    }
    // A named file that cannot be read twice (a pipe, a process
    // substitution) is read whole first, like standard input.
    std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until a reader opens it, so the writer needs its own
    // thread; in this one it would block before load is called. The thread is joined after load
    // has read the data.
    std::thread writer([&] { std::ofstream(fifo) << dimacs; });
    inputFormat = formatDimacs;
    loaded r = load(fifo, col);
    writer.join();
    EXPECT_EQ(r.n, 3);
    EXPECT_EQ(cells(r.G, 3), path3);
}

TEST_F(loadTest, refusals) {
    std::string two = write("two.g6", "Bg\n\nC~\n");
    std::string cut = write("cut.g6", "Bg\nC\n");
    std::string s6 = write("one.s6", ":Fa@x^\n");
    std::string col = write("g.col", "p edge 3 1\ne 1 2\n");
    std::string txt = write("g.txt", "Bg\n");
    struct {
        const char* what;
        std::string a, b;
        int format; // -F, 0 for none
        // In these cases 2 stands for a fault in the files or their names and 5 for a format that
        // cannot be determined.
        int status;
        std::string out;
    } cases[] = {
        {"a fault names file and line", two, cut + ":2", 0, 2,
         "Note: " + two + " holds 2 graphs; the first is used (" + two +
             ":K picks the K-th)\nERROR: " + cut +
             ", line 2: the line is cut: a graph6 line of 4 vertices has 1 byte after the number "
             "of vertices, this one has 0\n"},
        {"no such graph", two + ":3", two, 0, 2,
         "ERROR: " + two + " holds 2 graphs; there is no graph 3 (graphs are counted from 1)\n"},
        {"graph6 with sparse6", two, s6, 0, 2,
         "Please, use the same extension for both input graphs.\n"},
        {"a graph number on a one-graph format", col + ":1", col, 0, 2,
         "ERROR: " + col +
             ":1 picks one graph of several, but only graph6 and sparse6 files hold several "
             "graphs\n"},
        {"a graph number on a file read by -F", txt, txt + ":2", formatMatrix, 2,
         "ERROR: " + txt +
             ":2 picks one graph of several, but only graph6 and sparse6 files hold several "
             "graphs\n"},
        {"the part before the colon missing too", path("none.g6:1"), two, 0, 2,
         "Cannot open " + path("none.g6:1") + "\n"},
        {"standard input without a format", "-", txt, 0, 5,
         "Unknown graph file format (extension 'txt') not recognized\n"
         "Standard input has no extension to tell its format: give the format with -F FORMAT "
         "(col, bin, mat, g6 or s6).\n"
         "Graph format not known, please refer to the known formats (.col, .mat, etc)\n"},
        {"-F overrides the extension", col, col, formatGraph6, 2,
         "ERROR: " + col +
             ", line 1: the byte ' ' (32) at column 2 cannot be part of a graph6 line (bytes 63 "
             "to 126 only)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inputFormat = c.format;
        // Each case gets an empty pipe, so the test cannot end up waiting for a terminal when a
        // name is a dash.
        stdinFrom in("");
        EXPECT_RUN_END(loadEndingRun(c.a, c.b), c.status, exactly(c.out));
    }
}

// ---------------------------------------------------------------------------

/// The originals of conauto/ (binary pair files without an extension) and
/// their DIMACS copies, from the collection's index.
std::vector<std::pair<fs::path, fs::path>> conautoCopies() {
    std::vector<std::pair<fs::path, fs::path>> out;
    // A missing index yields no rows and so an empty list.
    std::ifstream index(kShared / "index.tsv");
    std::string line;
    const std::string mark = "copy of ";
    // The columns are separated by tabs, with the file first and its format second; the original
    // is looked up in the whole line. A row for conauto/x.col with format dimacs and the note
    // "copy of conauto/x; small" gives the pair conauto/x and conauto/x.col.
    while (std::getline(index, line)) {
        std::istringstream row(line);
        std::string file, format;
        std::getline(row, file, '\t');
        std::getline(row, format, '\t');
        size_t at = line.find(mark);
        // rfind with position 0 matches only at the start of the name.
        if (file.rfind("conauto/", 0) != 0 || format != "dimacs" || at == std::string::npos)
            continue;
        std::string original = line.substr(at + mark.size());
        original = original.substr(0, original.find(';')); // notes are separated by ';'
        out.push_back({kShared / original, kShared / file});
    }
    return out;
}

TEST_F(loadTest, everyConautoOriginalReadsWithDashFBinAsItsDimacsCopy) {
    if (!fs::exists(kShared / "index.tsv"))
        GTEST_SKIP() << "no shared data at " << kShared;
    auto copies = conautoCopies();
    // Guards the loop below, which would pass without checking much if the index were misread and
    // the list came out short or empty.
    EXPECT_EQ(copies.size(), 45u);
    for (const auto& [original, col] : copies) {
        SCOPED_TRACE(original.string());
        // The originals have no extension to go by, so the format has to be set here.
        inputFormat = formatBinary;
        loaded r = load(original.string(), original.string());
        inputFormat = formatUnknown;
        ASSERT_GT(r.n, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(cells(r.G, r.n), dimacsCells(col, r.n));
    }
}

// ---------------------------------------------------------------------------
// nauty's tools, where installed, as the independent reading and writing.

std::string shell(const std::string& cmd) {
    // Passes on the output alone and drops the rest of the result, so a command that prints
    // nothing gives an empty string.
    return e2e::shell(cmd).out;
}

/// The path of a nauty program (Debian's nauty- name or the plain one), or "".
std::string nautyTool(const std::string& name) {
    // The second name is looked up only when the first is not found.
    std::string p = shell("command -v nauty-" + name + " || command -v " + name);
    while (!p.empty() && (p.back() == '\n' || p.back() == '\r'))
        p.pop_back();
    // Keeps the first line only. When neither name is found, the string is empty and stays so,
    // which callers test for.
    return p.substr(0, p.find('\n'));
}

/// The graphs of "showg -e" output: order and edge set of each, in order.
std::vector<std::pair<int, cellList>> showgGraphs(const std::string& text) {
    std::vector<std::pair<int, cellList>> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        // Skips ahead to the word that starts an entry, so blank lines and other text between
        // graphs do not matter.
        if (word != "Graph")
            continue;
        // The heading gives the order with a dot attached, so that word is read and dropped; the
        // order is taken from the number n that follows, next to the number of edges m.
        std::string nr, orderWord, orderDot;
        long n, m;
        in >> nr >> orderWord >> orderDot >> n >> m;
        // The set sorts the pairs and merges repeats, and the smaller end is put first, which is
        // the form that cells() and byteGraph::list give.
        std::set<std::pair<int, int>> edges;
        for (long e = 0; e < m; e++) {
            int a, b;
            in >> a >> b;
            edges.insert({std::min(a, b), std::max(a, b)});
        }
        out.push_back({static_cast<int>(n), cellList(edges.begin(), edges.end())});
    }
    return out;
}

class nautyTest : public graph6Test {
protected:
    // Paths of the tools, empty for one that is not installed. Without geng or genrang the tests
    // leave out the files they would make; showg and copyg are required.
    std::string showg, copyg, geng, genrang;
    void SetUp() override {
        graph6Test::SetUp();
        showg = nautyTool("showg");
        copyg = nautyTool("copyg");
        geng = nautyTool("geng");
        genrang = nautyTool("genrang");
        // A skip in SetUp also keeps the body of the test from running.
        if (showg.empty() || copyg.empty())
            GTEST_SKIP() << "nauty's showg and copyg are not installed";
    }
    /// Reads every graph of a file one by one and compares it with what
    /// showg sees in the same file. Returns the number of graphs.
    size_t expectSameAsShowg(const std::string& file) {
        // showg takes a header at the start of the file only; this reader on
        // any line.
        std::string bare = path("bare.txt");
        shell("sed 's/^>>[a-z0-9]*<<//' '" + file + "' > '" + bare + "'");
        auto expected = showgGraphs(shell("'" + showg + "' -e -l0 '" + bare + "' 2>/dev/null"));
        std::ifstream in(file, std::ios::binary);
        std::string line;
        size_t k = 0;
        while (std::getline(in, line)) {
            if (line.empty())
                continue;
            SCOPED_TRACE(file + " graph " + std::to_string(k + 1) + ": " + line);
            // Tested before expected[k] is read, which would otherwise run past the end of the
            // vector.
            if (k >= expected.size()) {
                ADD_FAILURE() << "showg sees fewer graphs";
                break;
            }
            valueMatrix M = nullptr;
            // Each line is read as the only graph of a fresh file, so a fault in one line does not
            // affect the reading of the next.
            graph6Read r = readText(line + "\n", 1, M);
            EXPECT_EQ(r.error, "");
            EXPECT_EQ(r.n, expected[k].first);
            if (M != nullptr) {
                EXPECT_EQ(cells(M, r.n), expected[k].second);
            }
            k++;
        }
        // Finds the opposite difference as well: graphs that showg lists and this loop did not
        // reach.
        EXPECT_EQ(k, expected.size()) << file;
        return k;
    }
};

TEST_F(nautyTest, readerAgreesWithShowg) {
    // Real families, every graph of 5 vertices in both encodings, and random
    // sparse6 graphs with loops around the padding cases and the long order.
    std::vector<std::string> files;
    if (fs::exists(kShared / "srg/g6")) {
        for (const char* f : {"sr16622.g6", "sr251256.g6", "sr281264.g6", "sr401224.g6"})
            files.push_back((kShared / "srg/g6" / f).string());
        // The first 300 of a larger family.
        shell("head -n 300 '" + (kShared / "srg/g6/sr351668.g6").string() + "' > '" +
              path("sr351668.g6") + "'");
        files.push_back(path("sr351668.g6"));
    }
    if (!geng.empty()) {
        // geng writes one graph for each isomorphism class, 34 on 5 vertices, and copyg rewrites
        // the same graphs as sparse6.
        shell("'" + geng + "' -q 5 > '" + path("all5.g6") + "'");
        shell("'" + copyg + "' -q -s '" + path("all5.g6") + "' > '" + path("all5.s6") + "'");
        files.push_back(path("all5.g6"));
        files.push_back(path("all5.s6"));
    }
    if (!genrang.empty()) {
        // The loop below appends to this file, 4 graphs for each of 11 orders. The order also
        // serves as the seed, so the graphs are the same in each run.
        std::string r = path("random.s6");
        for (int n : {1, 2, 3, 4, 8, 15, 16, 17, 63, 64, 100})
            shell("'" + genrang + "' -q -s -l1 -P1/3 -S" + std::to_string(n) + " " +
                  std::to_string(n) + " 4 >> '" + r + "'");
        shell("'" + genrang + "' -q -g -P1/2 -S7 70 3 >> '" + path("random.g6") + "'");
        files.push_back(r);
        files.push_back(path("random.g6"));
    }
    size_t graphs = 0;
    for (const std::string& f : files)
        graphs += expectSameAsShowg(f);
    // The generated files alone give 2 * 34 + 11 * 4 + 3 = 115 graphs. Without this bound the test
    // would pass on an empty list of files.
    EXPECT_GT(graphs, 100u);
}

TEST_F(nautyTest, writersAreReadByShowgAndCopyg) {
    // Fixes the 12 * 4 = 48 random graphs, so a failure can be repeated.
    srand(5);
    std::vector<byteGraph> graphs;
    for (int n : {1, 2, 3, 4, 5, 8, 16, 17, 62, 63, 64, 100})
        for (int percent : {0, 10, 50, 100})
            graphs.push_back(randomGraph(n, percent, true));
    std::string g6, s6, s6Loopless;
    std::vector<std::pair<int, cellList>> withLoops, without;
    for (byteGraph& g : graphs) {
        g6 += graph6Of(g);
        s6 += sparse6Of(g);
        withLoops.push_back({g.n, g.list(true)});
        without.push_back({g.n, g.list(false)});
        // A graph6 line has lost its loops, so it can be compared byte for byte only with the
        // sparse6 line of a twin without loops. The twin is a copy, and g keeps its diagonal.
        byteGraph h = g;
        for (int i = 0; i < h.n; i++)
            h.at(i, i) = 0;
        s6Loopless += sparse6Of(h);
    }
    std::string g6File = write("mine.g6", g6), s6File = write("mine.s6", s6),
                looplessFile = write("loopless.s6", s6Loopless);
    // The graphs are listed in the order of the lines, so the two vectors are compared position by
    // position.
    EXPECT_EQ(showgGraphs(shell("'" + showg + "' -e -l0 '" + g6File + "'")), without);
    EXPECT_EQ(showgGraphs(shell("'" + showg + "' -e -l0 '" + s6File + "'")), withLoops);
    // graph6 is one string per labelled graph: nauty's conversion of the
    // sparse6 lines gives the graph6 lines byte for byte, and its sparse6
    // lines are the ones written here.
    EXPECT_EQ(shell("'" + copyg + "' -q -g '" + looplessFile + "'"), g6);
    EXPECT_EQ(shell("'" + copyg + "' -q -s '" + g6File + "'"), s6Loopless);
}

} // namespace
