// Graph files: format codes, the three readers, the pair rules, the benchmark
// keyword and the writers.
#include "formats/graphFiles.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "formats/blocks.h"
#include "formats/graph6.h"
#include "myThreads.h"
#include "testEnv.h"
#include "testUtil.h"

namespace {

namespace fs = std::filesystem;
using cellList = std::vector<std::pair<int, int>>;

// Ends with a slash, so a file name can be appended as it stands.
const std::string kReal = std::string(GRAFEQ_TEST_DATA) + "/real/";

// What one call of a reader gave: the order it returned, the matrix it made and what it printed to
// cout meanwhile. M is a borrowed handle: readWith has registered it with the fixture, so it stays
// valid until TearDown and must not be freed by the test.
struct readResult {
    int n;
    valueMatrix M;
    std::string out;
};

// Gives each test a directory of its own and a place to hand over matrices. Tests wrap what they
// allocate or load in own() and then forget about freeing it, even when an assertion leaves the
// test early.
class graphFilesTest : public grafeqTest {
protected:
    std::unique_ptr<testEnv::scratchDir> scratch;
    fs::path dir;

    void SetUp() override {
        grafeqTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name of the running test goes into the directory's name, so tests of this fixture do
        // not meet in one another's files.
        scratch = std::make_unique<testEnv::scratchDir>(std::string("files-") + info->name());
        dir = scratch->path;
    }
    void TearDown() override {
        // The list can hold null pointers: readWith registers whatever the reader left, which is
        // null for an order of 0 or less.
        for (valueMatrix m : values)
            freeValueMatrix(m);
        for (byteMatrix m : bytes)
            freeByteMatrix(m);
        // Removed here rather than with the fixture object, after the matrices and before anything
        // the base class does later.
        scratch.reset();
    }

    // Matrices made during a test, freed after it.
    std::vector<valueMatrix> values;
    std::vector<byteMatrix> bytes;
    // Returns its argument so that an allocation can be wrapped in place, as in
    // own(newByteMatrix(3, 3)). A matrix must be registered once only, since TearDown frees each
    // entry of the list.
    valueMatrix own(valueMatrix m) {
        values.push_back(m);
        return m;
    }
    byteMatrix own(byteMatrix m) {
        bytes.push_back(m);
        return m;
    }
    // Runs one of the cout-printing readers on a file. A file that cannot be opened is recorded as
    // a failure and gives order 0 with a null matrix. EXPECT_NE is used because the ASSERT macros
    // return without a value, which a function returning a result cannot do.
    readResult readWith(int (*reader)(FILE*, valueMatrix&), const std::string& file) {
        FILE* f = fopen(file.c_str(), "rb");
        EXPECT_NE(f, nullptr) << file;
        readResult r{0, nullptr, ""};
        if (f == nullptr)
            return r;
        coutCapture cap;
        r.n = reader(f, r.M);
        // Taken while the capture is still in place, straight after the reader returns, so it
        // holds the reader's messages alone.
        r.out = cap.str();
        fclose(f);
        own(r.M);
        return r;
    }
    // Sets both directions of each pair; a pair such as {1, 1} sets one diagonal cell. The cells
    // not named are relied on to be 0 as newByteMatrix delivers them.
    byteMatrix bytesFromEdges(int n, const std::vector<std::pair<int, int>>& e) {
        byteMatrix A = own(newByteMatrix(n, n));
        for (auto [a, b] : e)
            A[a][b] = A[b][a] = 1;
        return A;
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::string& content) const {
        std::string p = path(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. Binary mode keeps the CR and NUL bytes
        // of the test texts as they are.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string rather than an
// error.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The nonzero cells (i, j) with i <= j; checks the matrix is symmetric.
cellList cells(valueMatrix M, int n) {
    // Filled row by row, so the list comes out sorted, each edge once with its smaller end first.
    // Expected lists have to be written in that order, because they are compared as sequences.
    cellList out;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            EXPECT_EQ(M[i][j], M[j][i]) << "cell " << i << "," << j;
            if (j >= i && M[i][j] != 0)
                out.push_back({i, j});
        }
    return out;
}

/// A reader's order, output and cells; an order of 0 or less allocates nothing.
void expectRead(const readResult& r, int n, const cellList& expected, const std::string& out) {
    EXPECT_EQ(r.n, n);
    EXPECT_EQ(r.out, out);
    // The list of expected cells is not looked at here, which is why such cases leave it empty.
    if (n <= 0) {
        EXPECT_EQ(r.M, nullptr);
        return;
    }
    // ASSERT_NE leaves this helper only, not the calling test; it keeps cells() from walking a
    // null matrix.
    ASSERT_NE(r.M, nullptr);
    EXPECT_EQ(cells(r.M, r.n), expected);
}

/// Sets the memory guard's limit to what a pair of n vertices needs, for
/// the lifetime of the object.
class memoryLimitFor {
public:
    // For n = 1000 this is 24000000 + 67108864 = 91108864. A graph of 10000 vertices would need
    // 2400000000 for its first term alone, so it is refused while small graphs still pass.
    explicit memoryLimitFor(long n)
        : env_("GRAFEQ_MEMORY_LIMIT", std::to_string(24 * n * n + (64L << 20)).c_str()) {}

private:
    testEnv::scopedEnv env_;
};

const std::string kZeroNote =
    "Attention: I consider your DIMACS input graph zero-indexed, i.e. the "
    "first vertex is 0 and not 1\n";

// ---------------------------------------------------------------------------

TEST(graphFileFormat, codesAndDiagnostics) {
    // The message ends with the name as given and a full stop, so each case adds its own.
    const std::string shortName = "Please, use a graph format of the form filename.ext, with an "
                                  "extension 'ext' of 3 characters for ";
    // Code 1 goes by the first letter of the extension, A or B in either case; codes 2 and 3 need
    // "col" or "mat" wholly in lower or wholly in upper case. A name whose fourth character from
    // the end is not a dot gets the message about the form instead: "g.A" and "ab" are too short,
    // "g.colx" has its dot one place too early.
    struct {
        const char* name;
        int code;
        std::string out;
    } cases[] = {
        {"g.A00", 1, ""},
        {"g.b17", 1, ""},
        {"g.Bzz", 1, ""},
        {"g.A", 0, shortName + "g.A.\n"},
        {"g.col", 2, ""},
        {"g.COL", 2, ""},
        {".col", 2, ""},
        {"g.mat", 3, ""},
        {"g.MAT", 3, ""},
        {"x.Col", 0, "Unknown graph file format (extension 'Col') not recognized\n"},
        {"x.mAt", 0, "Unknown graph file format (extension 'mAt') not recognized\n"},
        {"x.txt", 0, "Unknown graph file format (extension 'txt') not recognized\n"},
        {"graph", 0, shortName + "graph.\n"},
        {"ab", 0, shortName + "ab.\n"},
        {"g.colx", 0, shortName + "g.colx.\n"},
    };
    for (const auto& c : cases) {
        // A new capture for each name, so that a message is charged to the case that printed it.
        coutCapture cap;
        int code = graphFileFormat(c.name);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(cap.str(), c.out) << c.name;
    }
}

// ---------------------------------------------------------------------------

TEST_F(graphFilesTest, dimacsReaderRules) {
    const std::string bigWarn5 =
        "BIG WARNING: I read vertices larger than 5 (declared graph order) in your Dimacs file\n";
    // With the leading 'c' this makes 999 bytes, so whatever a case appends starts at byte 1000 of
    // its line.
    const std::string filler(998, 'x');
    // Each row is a whole file and everything the reader should make of it. The rows cover
    // numbering from 1 or 0, the choice of the problem line, line ends, malformed edge lines, and
    // numbers too large for their type.
    struct {
        const char* what;
        std::string text;
        // The first number on the last problem line that has one. In "p edge2 5 7" that is the 2
        // inside the word. It is 0 when no problem line is found and -1 when the number does not
        // fit, as 3000000000 does not fit an int.
        int n;
        // Numbered from 0, whereas files normally number from 1: "e 1 2" gives {0, 1}. A vertex 0
        // anywhere changes this for all lines, so in "e 3 2, e 2 1, e 1 0" the first edge is {2,
        // 3} and not {1, 2}.
        cellList cells;
        // Messages in the order they are printed. In the case "zero-based before the note" the
        // line "e 3 1" is out of range for 3 vertices numbered 0 to 2, so its warning precedes the
        // note that the following "e 0 1" brings, and its edge is left out.
        std::string out;
    } cases[] = {
        {"zero-based note once", "p edge 3 2\ne 0 1\ne 1 2\n", 3, {{0, 1}, {1, 2}}, kZeroNote},
        // The path 3-2-1-0, numbered from 0, whose 0 comes last: the whole
        // file is numbered from 0, the note printed where the 0 is read.
        {"zero-based for the whole file",
         "p edge 4 3\ne 3 2\ne 2 1\ne 1 0\n",
         4,
         {{0, 1}, {1, 2}, {2, 3}},
         kZeroNote},
        {"zero-based before the note",
         "p edge 3 2\ne 3 1\ne 0 1\ne 0 1\n",
         3,
         {{0, 1}},
         "BIG WARNING: I read vertices larger than 3 (declared graph order) in your Dimacs file\n" +
             kZeroNote},
        {"endpoint above n", "p edge 5 2\ne 7 2\ne 1 2\ne 2 6\n", 5, {{0, 1}}, bigWarn5 + bigWarn5},
        {"upper case and other lines ignored",
         "c e 1 1\nE 1 3\nP edge 9 9\np edge 3 1\n   e 2 3\n\n   \nx\n\tc e 1 1\n",
         3,
         {{1, 2}},
         ""},
        {"tabs are blanks on every line",
         "\tp\tedge\t4\t3\n\te 1 2\n \t e\t2\t3\n\t\n\t \te 3 4\n\te x\n",
         4,
         {{0, 1}, {1, 2}, {2, 3}},
         "Warning: line 6 of the DIMACS file does not hold the two vertices of an edge; skipped: "
         "e x\n"},
        {"second problem line discards", "p edge 3 1\ne 1 2\np edge 4 1\ne 3 4\n", 4, {{2, 3}}, ""},
        {"p col", "p col 5 7\n", 5, {}, ""},
        {"p without word", "p 5 7\n", 5, {}, ""},
        {"digit in the word", "p edge2 5 7\ne 1 2\n", 2, {{0, 1}}, ""},
        {"one number only", "p edge 6\n", 6, {}, ""},
        {"problem line without digit ignored", "p edge\np edge 3 0\ne 1 3\np x\n", 3, {{0, 2}}, ""},
        {"self-loop", "p edge 3 1\ne 2 2\n", 3, {{1, 1}}, ""},
        {"CRLF line ends", "p edge 3 2\r\ne 1 2\r\ne 2 3\r\n", 3, {{0, 1}, {1, 2}}, ""},
        {"CR line ends", "p edge 3 2\re 1 2\re 2 3\r", 3, {{0, 1}, {1, 2}}, ""},
        // CR LF is one line end; CR after LF, or CR CR, ends an empty line.
        {"mixed line ends, each line counted once",
         "p edge 3 1\r\ne\re 1 2\n\re x\r\r\ne 3\n",
         3,
         {{0, 1}},
         "Warning: line 2 of the DIMACS file does not hold the two vertices of an edge; skipped: "
         "e\n"
         "Warning: line 5 of the DIMACS file does not hold the two vertices of an edge; skipped: "
         "e x\n"
         "Warning: line 7 of the DIMACS file does not hold the two vertices of an edge; skipped: "
         "e 3\n"},
        {"byte-order mark", "\xEF\xBB\xBFp edge 3 1\ne 1 2\n", 3, {{0, 1}}, ""},
        {"byte-order mark before an edge line",
         "p edge 3 1\n\xEF\xBB\xBF"
         "e 1 2\n",
         3,
         {},
         ""},
        {"no final newline", "p edge 3 1\ne 1 3", 3, {{0, 2}}, ""},
        {"edge line without two endpoints",
         "p edge 4 0\ne\ne 4\r\ne x y\nedge 1 2\ne 3 4\n",
         4,
         {{2, 3}},
         "Warning: line 2 of the DIMACS file does not hold the two vertices of an edge; skipped: "
         "e\n"
         "Warning: line 3 of the DIMACS file does not hold the two vertices of an edge; skipped: "
         "e 4\n"
         "Warning: line 4 of the DIMACS file does not hold the two vertices of an edge; skipped: "
         "e x y\n"
         "Warning: line 5 of the DIMACS file does not hold the two vertices of an edge; skipped: "
         "edge 1 2\n"},
        {"endpoint below 1",
         "p edge 3 1\ne -1 2\ne 2 -3\ne 1 3\n",
         3,
         {{0, 2}},
         "Warning: line 2 of the DIMACS file names a vertex below 1; skipped: e -1 2\n"
         "Warning: line 3 of the DIMACS file names a vertex below 1; skipped: e 2 -3\n"},
        // The tails of long lines start at byte 1000; they stay part of their line.
        {"long lines are one line each",
         "p edge 3 0\nc" + filler + "e 1 2\nc" + filler + "p edge 9 9\n" + std::string(1500, ' ') +
             "e 2 3\ne 1 3" + std::string(2000, ' ') + "\n",
         3,
         {{0, 2}, {1, 2}},
         ""},
        {"order too large for an int", "p edge 3000000000 1\ne 1 2\n", -1, {}, ""},
        // Numbers of eight digits and more are read digit by digit, up to a
        // cap of 2^40 past which they stop growing: a number at the cap, or
        // one that 64 bits would wrap round to 3, stays out of range.
        {"numbers of eight digits and more",
         "p edge 00000003 1\ne 000000001 0000000003\n",
         3,
         {{0, 2}},
         ""},
        {"order at the cap", "p edge 1099511627776 1\ne 1 2\n", -1, {}, ""},
        {"order past 64 bits", "p edge 18446744073709551619 1\ne 1 2\n", -1, {}, ""},
        {"endpoints at the cap and past 64 bits",
         "p edge 3 1\ne 1 1099511627776\ne 1 18446744073709551619\ne 1 2\n",
         3,
         {{0, 1}},
         "BIG WARNING: I read vertices larger than 3 (declared graph order) in your Dimacs file\n"
         "BIG WARNING: I read vertices larger than 3 (declared graph order) in your Dimacs file\n"},
        {"no problem line", "c nothing here\n", 0, {}, ""},
        {"empty file", "", 0, {}, ""},
    };
    for (const auto& c : cases) {
        // The checks sit in helpers shared by all rows, so a failure there would not tell which
        // row it belongs to without this.
        SCOPED_TRACE(c.what);
        readResult r = readWith(read_graphDimacs, write("g.col", c.text));
        expectRead(r, c.n, c.cells, c.out);
    }
}

// Only the problem line that stands gets a matrix: earlier ones, with all
// their edges, would be replaced. The memory guard shows it: the superseded
// orders could not be allocated.
TEST_F(graphFilesTest, dimacsAllocatesForTheStandingProblemLineOnly) {
    // An order of 10000 is far beyond this limit, an order of 3 well within it. The read below can
    // therefore succeed only if no matrix is made for the 200 large problem lines.
    memoryLimitFor limit(1000);
    std::string text;
    for (int i = 0; i < 200; i++)
        text += "p edge 10000 0\n";
    // The edges under a superseded problem line are still checked against its order: 10001 exceeds
    // 10000 and is warned about, although the matrix returned has only 3 vertices.
    text += "e 1 2\ne 1 10001\np edge 3 1\ne 1 2\n";
    readResult r = readWith(read_graphDimacs, write("g.col", text));
    expectRead(r, 3, {{0, 1}},
               "BIG WARNING: I read vertices larger than 10000 (declared graph order) in your "
               "Dimacs file\n");
    // The guard is on: the same order is refused when it stands.
    FILE* f = fopen(write("h.col", "p edge 3 1\np edge 10000 0\n").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    valueMatrix M = nullptr;
    // The reader does not close the stream when it throws, so the test does it below.
    EXPECT_THROW(read_graphDimacs(f, M), std::bad_alloc);
    fclose(f);
}

// An edge line before the first problem line is fatal, unlike the malformed lines that are warned
// about and skipped.
TEST_F(graphFilesTest, dimacsEdgeBeforeProblemLineEndsRun) {
    std::string p = write("g.col", "c x\ne 1 2\np edge 3 1\n");
    valueMatrix M = nullptr;
    FILE* f = fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The macro catches the end of the run, so the lines below it still execute: the file gets
    // closed and the matrix can be examined.
    EXPECT_RUN_END(read_graphDimacs(f, M), exitFileError,
                   exactly("ERROR: I found edges in the graph before knowing the graph size (nr "
                           "of vtx)\n"));
    fclose(f);
    // The problem line after the early edge has not been acted upon, so nothing was allocated and
    // there is nothing to free.
    EXPECT_EQ(M, nullptr);
}

// ---------------------------------------------------------------------------

std::string words(const std::vector<int>& w) {
    // Builds the contents of a binary graph file, two bytes per number with the low byte first. 3
    // becomes 03 00, and a negative number its two's complement, so -4 becomes FC FF.
    std::string s;
    for (int v : w) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    }
    return s;
}

TEST_F(graphFilesTest, readWordIsLittleEndianSignedAndPadsWithFF) {
    // Five bytes: two complete words and the low half of a third.
    std::string p = write("w.A00", std::string("\xFE\xFF\x34\x12\x05", 5));
    FILE* f = fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // FE FF is the word 0xFFFE, which is -2 as a signed 16-bit number.
    EXPECT_EQ(read_word(f), -2);
    EXPECT_EQ(read_word(f), 0x1234);
    EXPECT_EQ(read_word(f), static_cast<short>(-251)); // 05 then the end: 0xFF05
    // Past the end both bytes count as FF, so the result equals a stored -1. The value alone does
    // not tell a caller that the file has ended.
    EXPECT_EQ(read_word(f), -1);
    fclose(f);
}

TEST_F(graphFilesTest, binaryReaderRules) {
    // The format is a word for the order, then for each vertex a count and that many neighbours,
    // numbered from 0. The first row reads: 3 vertices; vertex 0 has one neighbour, 1; vertex 1
    // has one, 2; vertex 2 has none. Being listed from one side is enough for an edge.
    struct {
        const char* what;
        // Words after the last list are not read: in the asymmetric case the lists are (1, 1), (0)
        // and (2), and the final 7, 7 bring neither an edge nor a warning. Texts with NUL bytes
        // need an explicit length or the words() helper, since a plain literal would stop at the
        // first one.
        std::string bytes;
        // Read as a signed word, and a short file is padded with FF: an empty file gives -1, and
        // the single byte 03 gives 0xFF03, which is -253.
        int n;
        cellList cells;
        // A file cut short gets one warning, for the vertex at which the end was met, and none for
        // the vertices after it. With the words 3, 1, 2 vertex 0 is complete and the warning names
        // vertex 1 alone.
        std::string out;
    } cases[] = {
        {"12-byte example",
         std::string("\x03\x00\x01\x00\x01\x00\x01\x00\x02\x00\x00\x00", 12),
         3,
         {{0, 1}, {1, 2}},
         ""},
        {"asymmetric, repeated and self lists",
         words({3, 2, 1, 1, 1, 0, 1, 2, 7, 7}),
         3,
         {{0, 1}, {2, 2}},
         ""},
        {"count of 0 or less lists nothing", words({3, 0, -4, 1, 0}), 3, {{0, 2}}, ""},
        {"neighbour outside 0..n-1",
         words({2, 3, 5, -1, 1, 0}),
         2,
         {{0, 1}},
         "Warning: vertex 0 lists the neighbour 5, outside 0..1; not stored\n"
         "Warning: vertex 0 lists the neighbour -1, outside 0..1; not stored\n"},
        {"cut inside a list",
         words({3, 2, 1}),
         3,
         {{0, 1}},
         "Warning: the binary graph file ends inside the neighbour list of vertex 0; the missing "
         "neighbours are not stored\n"},
        {"cut before a count",
         words({3, 1, 2}),
         3,
         {{0, 2}},
         "Warning: the binary graph file ends inside the neighbour list of vertex 1; the missing "
         "neighbours are not stored\n"},
        {"empty file", "", -1, {}, ""},
        {"one byte", "\x03", -253, {}, ""}, // 0xFF03
        {"order 0", words({0}), 0, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file name serves for each row; the earlier contents are truncated away.
        readResult r = readWith(read_graph, write("g.A00", c.bytes));
        expectRead(r, c.n, c.cells, c.out);
    }
}

// ---------------------------------------------------------------------------

TEST_F(graphFilesTest, matrixReaderRules) {
    // The path 0-1-2, the result shared by the many ways of writing it below.
    const cellList path3 = {{0, 1}, {1, 2}};
    const std::string moreLines3 =
        "\nATTENTION: the input file has more than 3 lines while it should have exactly 3!!!\n"
        "Recall to put only the elements STRICTLY bellow the main diagonal,i.e. if there are 3 "
        "vertices, there are 2 lines for the matrix and one line for the number of vertices.\n"
        "If you have a complete square matrix you can simply delete the first matrix line and it "
        "should be OK.\n\n";
    // The file holds the order and then the cells strictly below the diagonal, so row i takes i
    // cells, starting with row 1. A row may run on over several lines, and what is left on the
    // line where it is completed is ignored.
    struct {
        const char* what;
        std::string text;
        int n;
        // In the full square matrix row 1 takes the first cell of "0 1 0" and row 2 the first two
        // of "1 0 1", which gives just the edge {0, 2}; the third matrix line is then one too
        // many. With the first matrix line deleted, the same rule reads the intended path.
        cellList cells;
        // The warning for an incomplete file is given per row: with order 4 and a single cell,
        // rows 2 and 3 both meet the end, so it is printed twice.
        std::string out;
    } cases[] = {
        {"three-line example", "3\n1\n0 1\n", 3, path3, ""},
        {"row continues on the next line", "3\n1\n0\n1\n", 3, path3, ""},
        {"extra cells ignored", "3\n1 1 1\n0 1\n", 3, path3, ""},
        {"no spaces, rest of the order line ignored", "3 vertices\n1\n01", 3, path3, ""},
        {"order after white space", "\n  2\n1\n", 2, {{0, 1}}, ""},
        {"single vertex", "1\n", 1, {}, ""},
        {"incomplete file",
         "3\n1\n",
         3,
         {{0, 1}},
         "\n\nWARNING: The input file seems incomplete - Results might be biased.\n"},
        {"one warning per row that meets the end",
         "4\n1\n",
         4,
         {{0, 1}},
         "\n\nWARNING: The input file seems incomplete - Results might be biased.\n"
         "\n\nWARNING: The input file seems incomplete - Results might be biased.\n"},
        {"extra empty line", "3\n1\n0 1\n\n", 3, path3, moreLines3},
        {"full square matrix", "3\n0 1 0\n1 0 1\n0 1 0\n", 3, {{0, 2}}, moreLines3},
        {"square matrix without its first row", "3\n1 0 1\n0 1 0\n", 3, path3, ""},
        {"stray character", "3\n1\n0 x1\n", 3, path3,
         "\nWarning: the input file contains something else except spaces, 1's and 0's, i.e. "
         "'x'\n"},
        {"order 0", "0\n", 0, {}, ""},
        {"negative order", "-2\n1\n", -1, {}, ""},
        {"order too large", "99999999999\n", -1, {}, ""},
        {"order at the cap", "1099511627776\n1\n", -1, {}, ""},
        {"order past 64 bits", "18446744073709551619\n1\n", -1, {}, ""},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "3\n1\n0 1\n",
         3, path3, ""},
        {"first byte of a mark only",
         "\xEF"
         "3\n1\n0 1\n",
         orderNotANumber,
         {},
         ""},
        {"no number", "x\n1\n", orderNotANumber, {}, ""},
        {"empty file", "", orderNotANumber, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        readResult r = readWith(read_graphMatrixAllowingSpaces, write("g.mat", c.text));
        expectRead(r, c.n, c.cells, c.out);
    }
}

// Runs of cells read sixteen bytes at a time start wherever a row's
// irregular beginning leaves them, so that many cross from one 64-bit word
// of a row into the next: the matrix reads as the same graph in DIMACS.
TEST_F(graphFilesTest, matrixCellRunsAcrossWordsReadAsDimacs) {
    // The last row has 149 cells, which span three 64-bit words, so runs can cross a word boundary
    // at two places.
    const int n = 150;
    // A fixed seed: the generator's sequence is set by the C++ standard, so a failure can be
    // repeated.
    std::mt19937 rng(17);
    auto pick = [&rng](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    std::string mat = std::to_string(n) + "\n", col = "p edge " + std::to_string(n) + " 0\n";
    for (int i = 1; i < n; i++) {
        // Up to 20 cells spaced unevenly, then the rest spaced or packed.
        const int ragged = std::min(i, pick(21));
        const bool packed = pick(2) == 0;
        for (int j = 0; j < i; j++) {
            const bool one = pick(2) == 0;
            mat += one ? '1' : '0';
            // In the uneven part one or two blanks follow a cell; after it there is either no
            // blank at all or exactly one throughout the row.
            mat += j < ragged ? std::string(1 + pick(2), ' ') : packed ? "" : " ";
            // Row i and column j counted from 0 are the vertices i + 1 and j + 1 of a DIMACS file.
            if (one)
                col += "e " + std::to_string(i + 1) + " " + std::to_string(j + 1) + "\n";
        }
        mat += "\n";
    }
    readResult fromMat = readWith(read_graphMatrixAllowingSpaces, write("g.mat", mat));
    readResult fromCol = readWith(read_graphDimacs, write("g.col", col));
    // The orders are asserted before the cells are compared, because cells() below walks n rows of
    // both matrices.
    ASSERT_EQ(fromMat.n, n);
    ASSERT_EQ(fromCol.n, n);
    // Each row has exactly its own number of cells and its own line, so neither warning of the
    // matrix format may appear.
    EXPECT_EQ(fromMat.out, "");
    EXPECT_EQ(cells(fromMat.M, n), cells(fromCol.M, n));
}

// ---------------------------------------------------------------------------

/// A load that is expected to end the run (inside EXPECT_RUN_END); the
/// matrices made before the end are freed on the way out.
void loadEndingRun(const std::string& a, const std::string& b) {
    // Declared outside the try block so that the handler can still reach and free whatever was
    // loaded.
    valueMatrix G = nullptr, H = nullptr;
    try {
        loadGraph(a.c_str(), b.c_str(), G, H);
    } catch (...) {
        freeValueMatrix(G);
        freeValueMatrix(H);
        // Passed on so that the surrounding EXPECT_RUN_END sees the end of the run with its code.
        throw;
    }
    // Reached only when the load returns after all, in which case the matrices belong to this
    // function.
    freeValueMatrix(G);
    freeValueMatrix(H);
}

TEST_F(graphFilesTest, pairRules) {
    std::string col = write("a.col", "p edge 2 1\ne 1 2\n");
    std::string mat = write("b.mat", "2\n1\n");
    std::string txt = write("a.txt", "p edge 2 1\n");
    std::string txt2 = write("b.txt", "p edge 2 1\n");
    // Only a path; no such file is written.
    std::string missing = path("missing.txt");
    // Each file is read by its own format: a mixed pair is a pair.
    {
        valueMatrix G = nullptr, H = nullptr;
        // The value returned is the order that the two graphs share.
        EXPECT_EQ(loadGraph(col.c_str(), mat.c_str(), G, H), 2);
        own(G);
        own(H);
        EXPECT_TRUE(G[0][1] == 1 && H[0][1] == 1);
    }
    // An unknown format ends the run with code 5, while files that cannot be opened end it with 2.
    // The .col file of this pair is recognised, so only the other name is complained about,
    // followed by the general message.
    EXPECT_RUN_END(loadEndingRun(col, txt), 5,
                   exactly("Unknown graph file format (extension 'txt') not recognized\n"
                           "Graph format not known, please refer to the known formats (.col, "
                           ".mat, etc)\n"));
    // With both names unknown each gets its own line, but the general message comes once.
    EXPECT_RUN_END(loadEndingRun(txt, txt2), 5,
                   exactly("Unknown graph file format (extension 'txt') not recognized\n"
                           "Unknown graph file format (extension 'txt') not recognized\n"
                           "Graph format not known, please refer to the known formats (.col, .mat, "
                           "etc)\n"));
    // A missing file is reported before any complaint about the names.
    EXPECT_RUN_END(loadEndingRun(missing, col), 2, exactly("Cannot open " + missing + "\n"));
    // The .txt name would be refused as well, yet only the missing file is named, so the files are
    // looked for before the formats are judged.
    EXPECT_RUN_END(loadEndingRun(txt, missing), 2, exactly("Cannot open " + missing + "\n"));
    // The keyword is case-sensitive: anything else is a file name.
    EXPECT_RUN_END(loadEndingRun("tarvola", col), 2, exactly("Cannot open tarvola\n"));
}

TEST_F(graphFilesTest, fileWithoutGraphEndsRun) {
    const std::string good = write("good.col", "p edge 2 1\ne 1 2\n");
    // One vertex with a count of 0: a valid binary file to go with the damaged ones.
    const std::string goodA = write("good.A00", words({1, 0}));
    // Each row pairs a file that yields no graph with a partner, placed on either side, and
    // expects the message to name the right file. For text.a01 the letters "he" are the bytes 68
    // 65, read as the word 0x6568, which is 25960; such a file needs 2 + 2 * 25960 = 51922 bytes.
    struct {
        // In huge.col the order 4294967296 is 2 to the 32nd power, whose low 32 bits are all 0. It
        // must be reported as too large and not as a graph of 0 vertices.
        std::string first, second, out;
    } cases[] = {
        {write("none.col", "c no problem line\n"), good,
         "ERROR: no graph read from " + path("none.col") +
             " (no problem line, or a graph of 0 vertices)\n"},
        {good, write("zero.col", "p edge 0 0\n"),
         "ERROR: no graph read from " + path("zero.col") +
             " (no problem line, or a graph of 0 vertices)\n"},
        {write("huge.col", "p edge 4294967296 1\n"), good,
         "ERROR: the number of vertices read from " + path("huge.col") +
             " cannot be a graph's order (negative or too large); the file may be empty, cut or "
             "damaged\n"},
        {write("empty.A00", ""), goodA,
         "ERROR: the number of vertices read from " + path("empty.A00") +
             " cannot be a graph's order (negative or too large); the file may be empty, cut or "
             "damaged\n"},
        // Too short for the count words of its order: refused for its size,
        // before anything is allocated, the second file after the first.
        {write("short.A00", words({5, 0, 0})), goodA,
         "ERROR: " + path("short.A00") +
             " holds 6 bytes, too few for a binary graph file of the 5 vertices its first word "
             "declares (that needs at least 12 bytes: the order and one count word per "
             "vertex)\n"},
        {goodA, write("text.a01", "hello\n"),
         "ERROR: " + path("text.a01") +
             " holds 6 bytes, too few for a binary graph file of the 25960 vertices its first "
             "word declares (that needs at least 51922 bytes: the order and one count word per "
             "vertex)\n"},
        {write("zero.mat", "0\n"), write("two.mat", "2\n1\n"),
         "ERROR: no graph read from " + path("zero.mat") +
             " (no problem line, or a graph of 0 vertices)\n"},
        {write("word.mat", "three\n"), write("two.mat", "2\n1\n"),
         "ERROR: " + path("word.mat") + " does not begin with the number of vertices\n"},
        {"Tarvola", write("none.txt", "c only\n"),
         "ERROR: no graph read from " + path("none.txt") +
             " (no problem line, or a graph of 0 vertices)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " " + c.second);
        EXPECT_RUN_END(loadEndingRun(c.first, c.second), 2, exactly(c.out));
    }
}

TEST_F(graphFilesTest, differentOrdersGiveZero) {
    std::string a = write("a.col", "p edge 3 1\ne 1 2\n");
    std::string b = write("b.col", "p edge 4 1\ne 1 2\n");
    valueMatrix G = nullptr, H = nullptr;
    // Different orders are no error of reading: 0 is returned, yet both matrices are filled in and
    // belong to the caller, each with its own size.
    EXPECT_EQ(loadGraph(a.c_str(), b.c_str(), G, H), 0);
    own(G);
    own(H);
    ASSERT_NE(G, nullptr);
    ASSERT_NE(H, nullptr);
    EXPECT_EQ(cells(G, 3), (cellList{{0, 1}}));
    EXPECT_EQ(cells(H, 4), (cellList{{0, 1}}));
}

// Counts the nonzero cells of row v, so a loop would add one, not two.
int degreeOf(valueMatrix M, int n, int v) {
    int d = 0;
    for (int j = 0; j < n; j++)
        d += M[v][j] != 0;
    return d;
}

TEST_F(graphFilesTest, realBinaryPairAndItsConvertedCopies) {
    const std::string a = kReal + "iso_m3Dr2_s27.A00", b = kReal + "iso_m3Dr2_s27.B00";
    valueMatrix G = nullptr, H = nullptr;
    coutCapture cap;
    ASSERT_EQ(loadGraph(a.c_str(), b.c_str(), G, H), 27);
    own(G);
    own(H);
    EXPECT_EQ(cap.str(), "");
    cellList cg = cells(G, 27), ch = cells(H, 27);
    // No vertex has a loop, as checked below, so each of the 59 cells is an edge between two
    // different vertices.
    EXPECT_EQ(cg.size(), 59u);
    EXPECT_EQ(ch.size(), 59u);
    std::vector<int> dg, dh;
    for (int v = 0; v < 27; v++) {
        EXPECT_EQ(G[v][v], 0u);
        dg.push_back(degreeOf(G, 27, v));
        dh.push_back(degreeOf(H, 27, v));
    }
    // The two graphs number their vertices differently, so only the sorted degrees can be
    // compared. Equal degrees are necessary for the graphs to be isomorphic but do not prove it.
    std::sort(dg.begin(), dg.end());
    std::sort(dh.begin(), dh.end());
    EXPECT_EQ(dg, dh);
    // The DIMACS and matrix copies keep the labelling of the binary file.
    readResult col = readWith(read_graphDimacs, kReal + "iso_m3Dr2_s27_A00.col");
    readResult mat = readWith(read_graphMatrixAllowingSpaces, kReal + "iso_m3Dr2_s27_A00.mat");
    ASSERT_EQ(col.n, 27);
    ASSERT_EQ(mat.n, 27);
    EXPECT_EQ(col.out + mat.out, "");
    EXPECT_EQ(cells(col.M, 27), cg);
    EXPECT_EQ(cells(mat.M, 27), cg);
}

// ---------------------------------------------------------------------------

TEST_F(graphFilesTest, benchmarkKeywordRelabelsACopy) {
    const std::string name = kReal + "myciel3.col";
    // Fixes the permutation that the load is about to draw, so that it can be drawn again below.
    seedRandom(11);
    valueMatrix G = nullptr, H = nullptr;
    ASSERT_EQ(loadGraph("Tarvola", name.c_str(), G, H), 11);
    own(G);
    own(H);
    // One more draw after the load marks how far the load has advanced the generator.
    int afterLoad = randomDraw();
    // The same seed gives the same permutation from a series of its own, and
    // nothing else is drawn.
    seedRandom(11);
    randomSeries pi;
    pi.reGen(11);
    // Equal only if the load drew exactly as much as one permutation of 11 elements.
    EXPECT_EQ(randomDraw(), afterLoad);
    // The load leaves its permutation in the global s5, where it can be compared with the one
    // drawn here.
    EXPECT_EQ(std::vector<int>(pi.elems, pi.elems + 11), std::vector<int>(s5.elems, s5.elems + 11));
    EXPECT_EQ(cells(G, 11).size(), 20u);
    EXPECT_EQ(cells(H, 11).size(), 20u);
    // Vertex i of G has become vertex pi[i] of H; each cell is checked, and not only the edges, so
    // H can have no extra ones.
    for (int i = 0; i < 11; i++)
        for (int j = 0; j < 11; j++)
            EXPECT_EQ(H[pi.elems[i]][pi.elems[j]], G[i][j]) << i << "," << j;
    readResult plain = readWith(read_graphDimacs, name);
    // G is the file as it stands; only the second graph is relabelled.
    EXPECT_EQ(cells(G, 11), cells(plain.M, 11));
    // Guards the test itself: if this permutation mapped the graph onto itself, the relabelling
    // would not show.
    EXPECT_NE(cells(H, 11), cells(G, 11));
    delete[] pi.elems;
}

TEST_F(graphFilesTest, benchmarkKeywordIgnoresExtensionAndReadsTwice) {
    // With the keyword the extension .txt, refused in an ordinary pair, is not judged, and the
    // contents are read as DIMACS.
    std::string p = write("g.txt", "p edge 3 2\ne 0 1\ne 1 2\n");
    valueMatrix G = nullptr, H = nullptr;
    coutCapture cap;
    ASSERT_EQ(loadGraph("Tarvola", p.c_str(), G, H), 3);
    own(G);
    own(H);
    // The note appears twice because the file is read once for each of the two graphs.
    EXPECT_EQ(cap.str(), kZeroNote + kZeroNote);
    EXPECT_EQ(cells(G, 3), (cellList{{0, 1}, {1, 2}}));
    cellList h = cells(H, 3);
    // This test does not set the permutation itself, so it checks only what any relabelling keeps:
    // two edges and no loops.
    ASSERT_EQ(h.size(), 2u);
    for (int v = 0; v < 3; v++)
        EXPECT_EQ(H[v][v], 0u);
}

// ---------------------------------------------------------------------------
// Reading in blocks: a line, a number, a CR LF or a byte-order mark split
// between two blocks, a line longer than a block, a file read from a pipe.

typedef int (*loggedReader)(FILE*, valueMatrix&, std::ostream&);

/// What a reader makes of some bytes: the order, the messages and the cells.
struct blockRead {
    int n;
    std::string out;
    cellList cells;
    // Messages count as much as cells: two reads are the same only if they also printed the same
    // text in the same order.
    bool operator==(const blockRead& o) const {
        return n == o.n && out == o.out && cells == o.cells;
    }
};

// Lets the test framework print a failed comparison. Only the number of cells is shown, as the
// lists can run to many thousands.
std::ostream& operator<<(std::ostream& os, const blockRead& r) {
    return os << "n=" << r.n << " out=\"" << r.out << "\" cells=" << r.cells.size();
}

/// An order the memory guard refuses reads as the refusal.
blockRead readFrom(loggedReader reader, FILE* f) {
    std::ostringstream out;
    valueMatrix M = nullptr;
    blockRead r{0, "", {}};
    try {
        r.n = reader(f, M, out);
        // Without a matrix the list of cells stays empty, which keeps refused orders comparable
        // too.
        if (M != nullptr)
            r.cells = cells(M, r.n);
    } catch (const std::bad_alloc& e) {
        // A marker in place of an order. Together with the exception's text in the messages it
        // makes a refusal equal only to the same refusal.
        r.n = INT_MIN + 7;
        out << e.what();
    }
    r.out = out.str();
    // The cells have been copied out, so the result does not depend on the matrix any more.
    freeValueMatrix(M);
    return r;
}

/// The bytes as a file, read with blocks of the given size.
blockRead readInBlocks(loggedReader reader, const std::string& bytes, size_t block) {
    // The stream reads straight from the string, which must outlive it. The cast is needed because
    // fmemopen takes a pointer to non-const, although "rb" does not write through it.
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    // fmemopen need not accept a buffer of length 0, so an empty text is read from a file that is
    // empty by nature.
    if (bytes.empty())
        f = fopen("/dev/null", "rb");
    setReadBlockSize(block);
    blockRead r = readFrom(reader, f);
    // The block size is a setting shared by later reads; 0 brings back the usual one. readFrom
    // turns a refused allocation into a result, so this line is reached in that case too.
    setReadBlockSize(0);
    fclose(f);
    return r;
}

/// The bytes through a pipe, which cannot seek, written by another thread.
blockRead readFromPipe(loggedReader reader, const std::string& bytes, size_t block) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // A pipe holds a limited number of bytes. Writing a long text before reading would block for
    // good, so writing and reading have to overlap.
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            // A write to a pipe may take only part of what is offered, hence the loop over the
            // remainder.
            ssize_t w = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (w <= 0)
                break;
            done += static_cast<size_t>(w);
        }
        // The reader sees the end of the file only once the writing end is closed.
        close(fds[1]);
    });
    FILE* f = fdopen(fds[0], "rb");
    setReadBlockSize(block);
    blockRead r = readFrom(reader, f);
    setReadBlockSize(0);
    // Joined while the reading end is still open: if that were closed first, a writer not yet
    // finished would be sent SIGPIPE, which by default ends the process. The thread also uses this
    // function's locals by reference, so it has to finish before the return.
    writer.join();
    fclose(f);
    return r;
}

std::vector<std::string> corpus(const std::string& kind) {
    // The directory is listed in no fixed order. That does no harm, since each text is compared
    // only with other reads of itself.
    std::vector<std::string> texts;
    for (const auto& e :
         fs::directory_iterator(std::string(GRAFEQ_TEST_DATA) + "/../../fuzz/corpus/" + kind))
        texts.push_back(slurp(e.path().string()));
    return texts;
}

/// A random graph on n vertices as DIMACS edge lines written in the many
/// ways a valid edge line can take, and the cells it gives.
std::pair<std::string, cellList> variedDimacs(int n, unsigned seed, int lines = 0) {
    std::mt19937 rng(seed);
    auto pick = [&rng](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    const char* blanks[] = {" ", "  ", "\t", " \t", "\v", "\f "};
    // The line end " 7\n" adds a third number, which a valid edge line may carry and the reader
    // ignores.
    const char* ends[] = {"\n", "\r\n", "\r", " \n", " 7\n", "\t\n"};
    std::string text = "c random\np edge " + std::to_string(n) + " 0\n";
    std::set<std::pair<int, int>> edges;
    // Six lines per vertex unless the caller asks for a certain number.
    for (int t = 0; t < (lines > 0 ? lines : 6 * n); t++) {
        int a = pick(n), b = pick(n);
        // Pairs may repeat or have equal ends. The set drops the repeats and sorts by smaller and
        // then larger end, which is the order in which cells() lists them.
        edges.insert({std::min(a, b), std::max(a, b)});
        auto blank = [&] { return pick(3) == 0 ? blanks[pick(6)] : " "; };
        std::string lead = pick(8) == 0 ? " \t" : "";
        std::string A = std::to_string(a + 1), B = std::to_string(b + 1);
        if (pick(10) == 0)
            A = "+" + A;
        // One to nine leading zeros leave the value as it is but can bring the number to eight
        // digits and more, where another way of reading it applies.
        if (pick(10) == 0)
            B = std::string(pick(9) + 1, '0') + B;
        text += lead + "e" + blank() + A + blank() + B + (pick(3) == 0 ? ends[pick(6)] : "\n");
    }
    return {text, cellList(edges.begin(), edges.end())};
}

TEST(readersInBlocks, everyBlockSizeReadsTheSame) {
    std::vector<std::string> dimacs = corpus("dimacs");
    const std::string longLine(3000, 'x');
    // Kept as an array because of the NUL bytes in the text; its size less one leaves out only the
    // terminating NUL.
    const char nuls[] = "p edge 4 2\ne 1\0 2\ne 2 3\n\0e 3 4\ne\t1\t4\np \0 9\n";
    for (std::string t : std::vector<std::string>{
             "\xEF\xBB\xBFp edge 12 3\r\ne 10 11\r\ne 1 12\r\n\r\ne x\r\ne 12 12",
             "p edge 3 2\re 1 2\re 2 3\r",
             "p edge 3 1\nc" + longLine + "\ne 1 2\ne 2" + longLine + "\n" + longLine + "e 1 3\n",
             std::string(nuls, sizeof nuls - 1),
             "p edge 4 3\ne 3 2\ne 2 1\ne 1 0\n",
             "p edge 3 1\ne 1 2\np edge 40000000000 1\np edge 5 1\ne 4 5\ne 6 1\n",
             "p edge 9 1\ne 000000001 2\ne 123456789012 1\ne 99999999 1\ne -0 3\n",
         })
        dimacs.push_back(t);
    std::vector<std::string> binary = corpus("binary");
    std::vector<std::string> matrix = corpus("matrix");
    std::string spaced = "40\n", packed = "40\n", ragged = "40\n";
    std::mt19937 rng(5);
    auto pick = [&rng](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    // Three ways of writing matrices of 40 vertices. The ragged one breaks rows in the middle and
    // mixes in stray characters, so that warnings are compared across block sizes as well.
    for (int i = 1; i < 40; i++) {
        for (int j = 0; j < i; j++) {
            char c = pick(2) ? '1' : '0';
            spaced += std::string(1, c) + " ";
            packed += c;
            ragged += std::string(1, c) + (pick(9) == 0 ? "\n" : pick(7) == 0 ? "x " : "");
        }
        spaced += "\n";
        packed += "\n";
        ragged += "\r\n";
    }
    // 150 vertices, each listing up to 29 neighbours in rising order, one
    // of them outside the graph; a neighbour stored once per listing.
    std::vector<int> list = {150};
    std::set<std::pair<int, int>> listed;
    for (int i = 0; i < 150; i++) {
        list.push_back(i % 30);
        for (int k = 0; k < i % 30; k++) {
            // Values run from 0 to 150, and 150 is just outside the graph. For i = 145 and k = 1
            // it is exactly 150, which the reader must warn about and not store.
            int j = (i + k * 5) % 151;
            list.push_back(j);
            if (j < 150)
                listed.insert({std::min(i, j), std::max(i, j)});
        }
    }
    // Checks one read against the graph itself. The comparisons further down only show that reads
    // agree with one another.
    EXPECT_EQ(readInBlocks(readBinary, words(list), 0).cells,
              cellList(listed.begin(), listed.end()));
    for (std::string t : {spaced, packed, ragged, spaced.substr(0, 500)})
        matrix.push_back(t);
    binary.push_back(words(list));
    // 151 bytes are 75 whole words and one half, so this file ends in the middle of a word.
    binary.push_back(words(list).substr(0, 151));
    struct {
        const char* what;
        loggedReader reader;
        const std::vector<std::string>& texts;
    } kinds[] = {{"dimacs", readDimacs, dimacs},
                 {"binary", readBinary, binary},
                 {"matrix", readMatrix, matrix}};
    for (const auto& kind : kinds) {
        for (const std::string& t : kind.texts) {
            SCOPED_TRACE(std::string(kind.what) + ": " + t.substr(0, 60));
            // The read with the usual block size is the reference for all the others of the same
            // text.
            blockRead whole = readInBlocks(kind.reader, t, 0);
            // Blocks of a single byte split the text at each possible place; the other sizes move
            // the splits about and reach the code for longer stretches.
            for (size_t block : {1, 2, 3, 5, 8, 13, 64})
                EXPECT_EQ(readInBlocks(kind.reader, t, block), whole) << "block " << block;
            // The pipe is read both with tiny blocks and with the usual size, as it cannot be
            // mapped or sought in.
            EXPECT_EQ(readFromPipe(kind.reader, t, 3), whole);
            EXPECT_EQ(readFromPipe(kind.reader, t, 0), whole);
        }
    }
}

// A large file read twice is mapped, its lines given in place up to near
// its end and the rest read in a block: wherever that seam falls (inside a
// CR LF, in a last line without line end), the file reads as from memory.
TEST_F(graphFilesTest, mappedFilesReadAsFromMemory) {
    // Files from 1 MiB on are mapped: the body alone is larger.
    std::string body;
    // Stops as soon as the body passes 1 MiB, so the texts built from it are large enough whatever
    // is put around them.
    for (int i = 0; body.size() <= (size_t(1) << 20); i++)
        body += "e " + std::to_string(i % 50 + 1) + " " + std::to_string(i % 7 + 1) + "\r\n";
    std::vector<std::string> texts;
    // Each step makes the end of the file one byte longer, so the seam moves byte by byte through
    // the lines near the end. In one form the last line has no line end, in the other a short
    // malformed line follows.
    for (int tail = 55; tail < 75; tail++) {
        texts.push_back("p edge 50 1\r\n" + body + "e x\r\nc" + std::string(tail, 'y'));
        texts.push_back("\xEF\xBB\xBFp edge 50 1\n" + body + "c" + std::string(tail, 'y') +
                        "\r\ne 3\r\n");
    }
    // A 0 on the last line changes the numbering of the whole file after nearly all of it has been
    // read.
    texts.push_back("p edge 50 1\n" + body + "e 0 1\n");
    // A problem line near the end discards the large graph before it, and a run of empty lines
    // follows at the seam.
    texts.push_back("p edge 50 1\n" + body + "p edge 9 1\ne 2 9\n" + std::string(100, '\r'));
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.substr(t.size() - 30));
        FILE* f = fopen(write("big.col", t).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        blockRead mapped = readFrom(readDimacs, f);
        fclose(f);
        // The reference stream lives in memory and has no file behind it that could be mapped.
        EXPECT_EQ(mapped, readInBlocks(readDimacs, t, 0));
        // Two reads that both failed would also be equal; a positive order rules that out.
        EXPECT_GT(mapped.n, 0);
    }
}

// The common edge line has a way of its own: every other way of writing a
// valid edge gives the same cells.
TEST(readersInBlocks, everyFormOfAnEdgeLineGivesItsEdge) {
    for (unsigned seed : {1u, 2u, 3u}) {
        auto [text, expected] = variedDimacs(300, seed);
        // 0 is the usual block size; blocks of 7 bytes cut through most of the lines.
        for (size_t block : {0, 7}) {
            blockRead r = readInBlocks(readDimacs, text, block);
            EXPECT_EQ(r.n, 300);
            // However unusual the form, a valid line brings no message.
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.cells, expected) << "seed " << seed << " block " << block;
        }
    }
}

// A large matrix gets its bits in batches sorted by rows: batches that end
// anywhere among the lines of either way, and a last line that turns the
// numbering to zero-based (read again, every edge moved by one) lose none.
TEST(readersInBlocks, largeMatrixSetInBatchesKeepsEveryEdge) {
    const int n = 3000;
    // 210000 lines on 3000 vertices, enough to fill many batches.
    auto [text, expected] = variedDimacs(n, 4, 70 * n);
    blockRead r = readInBlocks(readDimacs, text, 0);
    EXPECT_EQ(r.n, n);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.cells, expected);

    // The added line "e 0 1" makes the file count from 0, so a number k that stood for vertex k -
    // 1 now stands for vertex k. Each expected edge (a, b) becomes (a + 1, b + 1). An edge at
    // vertex 2999 was written as 3000, which is now out of range, so it drops out.
    cellList moved{{0, 1}};
    for (auto [a, b] : expected)
        if (b + 1 < n)
            moved.push_back({a + 1, b + 1});
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    blockRead zero = readInBlocks(readDimacs, text + "e 0 1\n", 0);
    // The messages are not compared here, since the lines naming vertex 3000 now bring warnings.
    EXPECT_EQ(zero.n, n);
    EXPECT_EQ(zero.cells, moved);
}

/// Common edge lines "e U V" on n vertices, in runs that the vector way reads
/// four at a time, broken by every kind of line it must leave to the
/// general way: each fault once in about `every` lines.
std::string commonLinesWithFaults(int n, unsigned seed, int lines, int every) {
    std::mt19937 rng(seed);
    auto pick = [&rng](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    auto vertex = [&] { return std::to_string(pick(n) + 1); };
    // Not all of these are errors. "e  1 2" is a valid edge in another form, "c e 1 2" is ignored,
    // and "e 1" brings a warning. What they share is that they differ from the plain "e U V" line,
    // and each must not disturb the plain lines before and after it. The vertices 1 to 4 used here
    // require n to be at least 4.
    const std::string faults[] = {"e 1 2\r\n",
                                  "e  1 2\n",
                                  "e 1  2\n",
                                  "e\t1 2\n",
                                  "e 1 2 \n",
                                  "e 1\n",
                                  "e 1 2 3\n",
                                  "e1 2\n",
                                  "ee 1 2\n",
                                  "e 1 2x\n",
                                  "E 1 2\n",
                                  "\n",
                                  "c e 1 2\n",
                                  "n 2 7\n",
                                  "e 000000001 2\n",
                                  "e 00000003 00000004\n",
                                  "e 3 " + std::to_string(n + 1) + "\n",
                                  "e 123456789 1\n",
                                  " e 1 2\n",
                                  "e -1 2\n",
                                  "e +1 2\n",
                                  "e " + std::string(70, '1') + " 2\n",
                                  "e 2 1\r",
                                  "e 100000002 1\n",
                                  "e 1 \n",
                                  "e  1\n",
                                  "e 1 2 3\ne 4\n",
                                  "e 1e 2\n",
                                  "1 2 3\n"};
    std::string text = "p edge " + std::to_string(n) + " 0\n";
    for (int t = 0; t < lines; t++) {
        if (pick(every) == 0)
            text += faults[pick(static_cast<int>(sizeof faults / sizeof faults[0]))];
        else
            text += "e " + vertex() + " " + vertex() + "\n";
    }
    return text;
}

// The common lines are read by vector where the processor can: the same
// cells and messages as the portable way, for lines of every length, with a
// fault anywhere among them, the text ending anywhere in a window, and for a
// zero-based file read again.
TEST(readersInBlocks, wideEdgeLinesReadAsPortable) {
    // Reads a text twice, first with the portable code alone and then with what the processor
    // offers, and compares. On a processor without the vector code both reads take the same way.
    // The text must have at least 30 bytes, since the trace takes its last 30.
    auto expectSame = [](const std::string& t, size_t block) {
        SCOPED_TRACE(t.substr(0, 30) + " ... " + t.substr(t.size() - 30));
        // Restricts the code in use for the whole process, so the restriction is lifted again
        // before the second read.
        limitKernels(bitKernel::portable);
        const blockRead portable = readInBlocks(readDimacs, t, block);
        usePortableKernels(false);
        EXPECT_EQ(readInBlocks(readDimacs, t, block), portable) << "block " << block;
        // Ensures that the agreement is about a graph that was read and not about a common
        // refusal.
        EXPECT_GT(portable.n, 0);
    };
    std::vector<std::string> texts;
    for (unsigned seed = 1; seed <= 12; seed++) {
        // Orders of 9, 150 and 600 give vertex numbers of one digit, of one to three, and mostly
        // of three, which changes the length of the lines. Even seeds break the runs about every 8
        // lines, odd ones about every 60.
        const int n = seed % 3 == 0 ? 600 : seed % 3 == 1 ? 9 : 150;
        texts.push_back(commonLinesWithFaults(n, seed, 400, seed % 2 == 0 ? 8 : 60));
    }
    // With so large a value of `every` a fault is next to impossible, so this is one long run of
    // plain lines, whose last line has no line end.
    texts.push_back(commonLinesWithFaults(99, 21, 3000, 0x7FFFFFFF) + "e 99 99");
    for (const std::string& full : texts)
        for (size_t cut : {full.size(), full.size() - 1, full.size() - 40, full.size() / 2 + 3})
            for (size_t block : {0, 100})
                expectSame(full.substr(0, cut), block);
    // Large enough that the bits are gathered by band.
    expectSame(commonLinesWithFaults(3000, 20, 20000, 400) + "e 0 5\n", 0);
    // Rows listed in order, whose edges fall into the words of a row many at
    // a time: with their bits set at once or gathered, numbered from 1 or,
    // read again, from 0 (every column moved by one, some into the next word).
    for (int n : {150, 3000}) {
        std::mt19937 rng(static_cast<unsigned>(n));
        // The 24 rows lie in the middle of the graph: 64 to 87 for n = 150, and 1489 to 1512 for n
        // = 3000. About two in three columns are listed, in rising order, and a double blank now
        // and then interrupts the regular lines.
        std::string text = "p edge " + std::to_string(n) + " 0\n";
        for (int i = 1; i <= 24; i++)
            for (int j = 1; j <= n; j++)
                if (rng() % 3 != 0)
                    text += (rng() % 500 == 0 ? "e  " : "e ") + std::to_string(i + n / 2 - 12) +
                            " " + std::to_string(j) + "\n";
        expectSame(text, 0);
        // The added 0 forces a second reading in which the columns lie one bit further on.
        expectSame(text + "e 0 1\n", 0);
    }
}

// The two files of a pair are read at the same time when there are workers
// for it, and everything still comes out in the order of the files: the
// messages, the first file's failure before the second's, a refused
// allocation; graph6 files and a pipe (copied on opening) alike.
TEST_F(graphFilesTest, pairReadTogetherReportsInFileOrder) {
    // Each of the two files gives one warning and one edge, and different ones, so that a swap of
    // messages or matrices would show.
    const std::string warnsA = write("a.col", "p edge 3 1\ne 7 1\ne 1 2\n");
    const std::string warnsB = write("b.col", "p edge 3 1\ne x\ne 2 3\n");
    const std::string early = write("early.col", "c x\ne 1 2\np edge 3 1\n");
    // Warns on its first line and ends the run on its second, so it can be seen whether the
    // warning is kept and printed before the error.
    const std::string early2 = write("early2.col", "e x\ne 2 1\n");
    // 24 * 5000 * 5000 is 600000000, beyond the limit of 91108864 that is set for 1000 vertices
    // below.
    const std::string big = write("big.col", "p edge 5000 1\ne 1 2\n");
    // In graph6 the letter A stands for 2 vertices; the '_' after it sets the one edge and '?'
    // leaves it out. The file thus holds two graphs, which brings the note.
    const std::string two = write("two.g6", "A_\nA?\n");
    // C announces 4 vertices, but the byte with their 6 possible edges does not follow.
    const std::string cut = write("cut.g6", "C\n");
    const std::string warnA =
        "BIG WARNING: I read vertices larger than 3 (declared graph order) in your Dimacs file\n";
    const std::string warnB = "Warning: line 2 of the DIMACS file does not hold the two vertices "
                              "of an edge; skipped: e x\n";
    const std::string error =
        "ERROR: I found edges in the graph before knowing the graph size (nr of vtx)\n";
    const std::string note =
        "Note: " + two + " holds 2 graphs; the first is used (" + two + ":K picks the K-th)\n";
    // Taken from the reader itself, so the test checks when the message is printed and is not tied
    // to its wording.
    std::string cutError;
    {
        FILE* f = fopen(cut.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        valueMatrix M = nullptr;
        cutError = read_graph6(f, cut.c_str(), 1, M).error + "\n";
        fclose(f);
        ASSERT_EQ(M, nullptr);
        ASSERT_NE(cutError, "\n");
    }
    const std::string fifo = path("pipe.col");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With one worker the files are read in turn, with four they can be read together. The
    // expectations are the same for both.
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        setWorkerCount(workers);
        {
            coutCapture cap;
            valueMatrix G = nullptr, H = nullptr;
            EXPECT_EQ(loadGraph(warnsA.c_str(), warnsB.c_str(), G, H), 3);
            own(G);
            own(H);
            EXPECT_EQ(cap.str(), warnA + warnB);
            EXPECT_EQ(cells(G, 3), (cellList{{0, 1}}));
            EXPECT_EQ(cells(H, 3), (cellList{{1, 2}}));
        }
        {
            // The second file from a pipe whose writer comes late.
            std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << slurp(warnsB); });
            coutCapture cap;
            valueMatrix G = nullptr, H = nullptr;
            // Opening a named pipe waits for the other side, so the load and the writer thread
            // meet here whichever comes first.
            EXPECT_EQ(loadGraph(warnsA.c_str(), fifo.c_str(), G, H), 3);
            writer.join();
            own(G);
            own(H);
            EXPECT_EQ(cap.str(), warnA + warnB);
            EXPECT_EQ(cells(H, 3), (cellList{{1, 2}}));
        }
        // The second file would warn about "e x", but the first ends the run, so nothing about the
        // second may be printed.
        EXPECT_RUN_END(loadEndingRun(early, early2), exitFileError, exactly(error));
        // The first file is complete here, so its warning comes first, then the warning and the
        // error of the second.
        EXPECT_RUN_END(loadEndingRun(warnsA, early2), exitFileError,
                       exactly(warnA +
                               "Warning: line 1 of the DIMACS file does not hold the two "
                               "vertices of an edge; skipped: e x\n" +
                               error));
        EXPECT_RUN_END(loadEndingRun(two, cut), exitFileError, exactly(note + cutError));
        // With the order reversed the note about the two graphs is absent, as it belongs to the
        // file after the failure.
        EXPECT_RUN_END(loadEndingRun(cut, two), exitFileError, exactly(cutError));
        {
            // A first file that ends the run leaves no matrix of the second.
            valueMatrix G = nullptr, H = nullptr;
            // Called directly and not through loadEndingRun, because G and H have to be examined
            // after the run has ended.
            runOutcome r = runCatchingEnd([&] { loadGraph(early.c_str(), warnsB.c_str(), G, H); });
            EXPECT_TRUE(r.ended);
            EXPECT_EQ(r.out, error);
            EXPECT_EQ(G, nullptr);
            EXPECT_EQ(H, nullptr);
            // Registered although null is expected: should a check above fail, the matrices are
            // still freed.
            own(G);
            own(H);
        }
        {
            memoryLimitFor limit(1000);
            coutCapture cap;
            valueMatrix G = nullptr, H = nullptr;
            EXPECT_THROW(loadGraph(big.c_str(), warnsB.c_str(), G, H), std::bad_alloc);
            // The first file is the one refused, so the warning about the second must not come
            // out.
            EXPECT_EQ(cap.str(), "");
            EXPECT_EQ(G, nullptr);
            EXPECT_EQ(H, nullptr);
            own(G);
            own(H);
        }
    }
    // Gives the choice of the number of workers back, since the setting would outlast this test.
    setWorkerCount(0);
}

// ---------------------------------------------------------------------------

const std::string kDimacsHead =
    "c Graph saved automatically by the graph isomorphism algorithm @Velmora 2008\n"
    "c We write the edges in the form 'e X1 X2' but also 'e X2 X1' so each edge appears twice\n"
    "c One can easily check the graph is regular\n"
    "c One can easily swap two vertices with the command:\n";

std::string sedLine(const std::string& name) {
    // The writer puts the file's name into its own comment, so the expected head depends on the
    // path passed to saveGraph, spelled exactly as it was given.
    return "c 'sed -e \"s/XXX/TMP/g;s/YYY/XXX/g;s/TMP/YYY/g\" -i " + name +
           "' to inverse vertex XXX and vertex YYY (the number of digits of XXX and YYY should be "
           "maximal)\n";
}

TEST_F(graphFilesTest, writersExactBytes) {
    byteMatrix path3 = bytesFromEdges(3, {{0, 1}, {1, 2}});
    byteMatrix empty3 = own(newByteMatrix(3, 3));
    byteMatrix loop2 = bytesFromEdges(2, {{0, 1}, {1, 1}});
    byteMatrix loops3 = bytesFromEdges(3, {{0, 0}, {0, 1}, {2, 2}});
    // One row per file saved. The same matrix may serve a smaller n: one.mat uses only the first
    // vertex of a matrix made for three.
    struct {
        const char* file;
        // m counts an edge once, and a loop too. The DIMACS problem line gives the number of edge
        // lines instead: the path with m = 2 has 4, while an edge and a loop, also m = 2, have 3,
        // as a loop is written once.
        int n, m;
        byteMatrix A;
        std::string body; // after the comment lines for DIMACS
        // Empty unless the row says otherwise; only matrices with loops saved as .mat print
        // something.
        std::string out = "";
    } cases[] = {
        {"ex.col", 3, 2, path3, "p edge 3 4\ne 1 2\ne 2 1\ne 2 3\ne 3 2\n"},
        {"empty.col", 3, 0, empty3, "p edge 3 0\n"},
        {"loop.col", 2, 2, loop2, "p edge 2 3\ne 1 2\ne 2 1\ne 2 2\n"},
        {"ex.mat", 3, 2, path3, "3\n1 \n0 1 \n"},
        {"empty.mat", 3, 0, empty3, "3\n0 \n0 0 \n"},
        {"one.mat", 1, 0, empty3, "1\n"},
        // The matrix format has no diagonal; the caller's save line says so.
        {"loop.mat", 2, 2, loop2, "2\n1 \n",
         "1 loop is not saved (the .mat format cannot hold it)..."},
        {"loops.mat", 3, 3, loops3, "3\n1 \n0 0 \n",
         "2 loops are not saved (the .mat format cannot hold them)..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string p = path(c.file);
        bool dimacs = p.substr(p.size() - 3) == "col";
        coutCapture cap;
        EXPECT_EQ(saveGraph(p.c_str(), c.n, c.m, c.A), 1);
        EXPECT_EQ(cap.str(), c.out);
        // The comment lines belong to the DIMACS form only; a .mat file starts with its order.
        EXPECT_EQ(slurp(p), dimacs ? kDimacsHead + sedLine(p) + c.body : c.body);
    }
    // Written by one writer, read back unchanged by the other side: the
    // problem line's count is the number of edge lines.
    readResult r = readWith(read_graphDimacs, path("loop.col"));
    // The loop survives the DIMACS format, and the doubled edge lines fall together into one cell.
    EXPECT_EQ(cells(r.M, 2), (cellList{{0, 1}, {1, 1}}));
}

TEST_F(graphFilesTest, solutionFileAndOverwrite) {
    // Longer than what replaces it, so that leftover bytes of the old content would show.
    std::string p = write("res.txt", "an older and much longer content\n\n\n");
    int col[] = {2, 0, 1};
    EXPECT_EQ(saveSolution(p.c_str(), col, 3), 1);
    // One line per vertex with both numbers counted from 1: col[0] = 2 becomes "1 3".
    EXPECT_EQ(slurp(p), "1 3\n2 1\n3 2\n");
    std::string g = write("g.col", std::string(5000, 'c'));
    byteMatrix A = bytesFromEdges(2, {{0, 1}});
    EXPECT_EQ(saveGraph(g.c_str(), 2, 1, A), 1);
    EXPECT_EQ(slurp(g), kDimacsHead + sedLine(g) + "p edge 2 2\ne 1 2\ne 2 1\n");
}

TEST_F(graphFilesTest, writersThatCannotWrite) {
    byteMatrix A = bytesFromEdges(2, {{0, 1}});
    int col[] = {1, 0};
    // The directory does not exist, so opening the output fails whatever the format.
    for (const char* leaf : {"nodir/res.txt", "nodir/g.col", "nodir/g.mat"}) {
        std::string p = path(leaf);
        coutCapture cap;
        int done = std::string(leaf) == "nodir/res.txt" ? saveSolution(p.c_str(), col, 2)
                                                        : saveGraph(p.c_str(), 2, 1, A);
        EXPECT_EQ(done, 0) << leaf;
        // Both savers share the routine that opens the file, hence the same wording, with
        // saveSolution named even for a graph.
        EXPECT_EQ(cap.str(), "Failed to open:" + p + "in saveSolution.\n");
        EXPECT_FALSE(fs::exists(p));
    }
    const std::string noSupport = "; extension/format not supported - please use .mat or .col\n";
    // The first name has a format that can be read but not written; the second has no extension at
    // all and therefore gets the message about the form of the name as well.
    std::string a00 = path("out.A00"), bare = path("out");
    {
        coutCapture cap;
        EXPECT_EQ(saveGraph(a00.c_str(), 2, 1, A), 0);
        EXPECT_EQ(cap.str(), "I cannot save the solution to " + a00 + noSupport);
    }
    {
        coutCapture cap;
        EXPECT_EQ(saveGraph(bare.c_str(), 2, 1, A), 0);
        EXPECT_EQ(cap.str(), "Please, use a graph format of the form filename.ext, with an "
                             "extension 'ext' of 3 characters for " +
                                 bare + ".\nI cannot save the solution to " + bare + noSupport);
    }
    // The name is refused before anything is created on disk.
    EXPECT_FALSE(fs::exists(a00));
    EXPECT_FALSE(fs::exists(bare));
}

using testEnv::namesIn;

/// Lowers the file size limit for the lifetime of the object, with the
/// signal it raises ignored, so that a longer write fails instead.
class fileSizeLimit {
public:
    explicit fileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error, which
        // is what the test wants to see handled.
        oldSignal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without special rights.
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~fileSizeLimit() {
        // The limit is raised before the signal gets its old handling back, so there is no moment
        // at which a long write could end the process.
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldSignal_);
    }

private:
    rlimit old_;
    void (*oldSignal_)(int);
};

TEST_F(graphFilesTest, savesReplaceTheFileWholeOrNotAtAll) {
    // writeWholeFile does not look at the extension, so a plain text file will do.
    const std::string p = write("g.txt", "old content\n");
    auto writeNew = [](std::ostream& out) { out << "new content\n"; };
    {
        SCOPED_TRACE("an existing file keeps its mode");
        // Mode 0604 is not what a usual umask would give a new file, so finding it afterwards
        // shows that it was carried over.
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        EXPECT_EQ(writeWholeFile(p.c_str(), writeNew), 1);
        EXPECT_EQ(slurp(p), "new content\n");
        EXPECT_EQ(fs::status(p).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    }
    {
        SCOPED_TRACE("a new file gets the mode of the umask");
        // A new file asks for 0666, and the mask 027 leaves 0640. The umask belongs to the
        // process, so it is put back straight after the write.
        mode_t old = umask(027);
        EXPECT_EQ(writeWholeFile(path("new.txt").c_str(), writeNew), 1);
        umask(old);
        EXPECT_EQ(fs::status(path("new.txt")).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    {
        SCOPED_TRACE("a body that throws");
        // The exception reaches the caller unchanged, and the half that was written must not have
        // touched the file.
        EXPECT_THROW(writeWholeFile(p.c_str(),
                                    [](std::ostream& out) {
                                        out << "half";
                                        throw std::bad_alloc();
                                    }),
                     std::bad_alloc);
        EXPECT_EQ(slurp(p), "new content\n");
    }
    {
        SCOPED_TRACE("a write beyond the file size limit");
        coutCapture cap;
        int done;
        {
            // The limit has a block of its own, so it is gone before the checks below and applies
            // to this write only. The 1000 lines make 8890 bytes, more than twice the 4096
            // allowed.
            fileSizeLimit limit(4096);
            done = writeWholeFile(p.c_str(), [](std::ostream& out) {
                for (int i = 0; i < 1000; i++)
                    out << "line " << i << "\n";
            });
        }
        EXPECT_EQ(done, 0);
        EXPECT_EQ(cap.str(), "Failed to write:" + p +
                                 " (write error; the disk may be full); the incomplete file is "
                                 "removed.\n");
        EXPECT_EQ(slurp(p), "new content\n");
    }
    // Only the two finished files remain: neither the body that threw nor the write that failed
    // left a temporary one behind.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"g.txt", "new.txt"}));
}

// A file that is a mount point cannot be renamed over: the save says so and
// leaves the file and no temporary one.
TEST_F(graphFilesTest, saveThatCannotTakeThePlaceOfTheFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    const std::string p = write("busy.txt", "old content\n");
    const std::string source = write("source.txt", "mounted content\n");
    // Once another file is mounted over it, a rename onto this path is refused by the kernel,
    // although writing a new file beside it still works.
    if (mount(source.c_str(), p.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here";
    coutCapture cap;
    int done = writeWholeFile(p.c_str(), [](std::ostream& out) { out << "new content\n"; });
    // Read while the mount is in place, so this is the mounted file; the original below it is read
    // after the unmount.
    std::string seen = slurp(p);
    // Unmounted before the checks, so that a failing one does not leave the mount in the scratch
    // directory and hinder its removal. MNT_DETACH takes effect even if the file is still in use.
    umount2(p.c_str(), MNT_DETACH);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(cap.str(), "Failed to write:" + p +
                             " (the new file could not take its place); it is removed.\n");
    EXPECT_EQ(seen, "mounted content\n");
    EXPECT_EQ(slurp(p), "old content\n");
    // The temporary file was complete by the time the rename failed, and it must be gone all the
    // same.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"busy.txt", "source.txt"}));
}

TEST_F(graphFilesTest, saveThroughALinkReplacesTheFileItNames) {
    fs::create_directory(dir / "real");
    const std::string target = write("real/g.col", "old\n");
    // A relative link is resolved from the directory that holds it, so it leads to the file in
    // "real" beside it.
    fs::create_symlink("real/g.col", dir / "link.col");
    const std::string link = path("link.col");
    byteMatrix A = bytesFromEdges(2, {{0, 1}});
    EXPECT_EQ(saveGraph(link.c_str(), 2, 1, A), 1);
    // Renaming a new file onto the link's own path would have replaced the link by an ordinary
    // file and left the target as it was.
    EXPECT_TRUE(fs::is_symlink(link));
    // The comment line names the file as it was given.
    EXPECT_EQ(slurp(target), kDimacsHead + sedLine(link) + "p edge 2 2\ne 1 2\ne 2 1\n");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"link.col", "real"}));
    // Both directories are checked for leftovers, since a temporary file could lie beside the link
    // or beside its target.
    EXPECT_EQ(namesIn(dir / "real"), (std::vector<std::string>{"g.col"}));
}

// ---------------------------------------------------------------------------

TEST_F(graphFilesTest, roundTripsThroughBothWriters) {
    // A random graph with an isolated vertex, an edgeless graph, a single
    // vertex, and a real mesh.
    std::vector<std::pair<int, byteMatrix>> graphs;
    // The loop below stops at vertex 10, so vertex 11 stays without edges. About four in ten of
    // the other pairs are joined.
    byteMatrix rnd = own(newByteMatrix(12, 12));
    for (int i = 0; i < 11; i++)
        for (int j = 0; j < i; j++)
            if (randomInt(10) < 4)
                rnd[i][j] = rnd[j][i] = 1;
    graphs.push_back({12, rnd});
    graphs.push_back({5, own(newByteMatrix(5, 5))});
    graphs.push_back({1, own(newByteMatrix(1, 1))});
    readResult real = readWith(read_graph, kReal + "iso_m3Dr2_s27.B00");
    ASSERT_EQ(real.n, 27);
    // The readers give a valueMatrix while saveGraph takes a byteMatrix, so the graph is copied
    // cell by cell.
    byteMatrix realBytes = own(newByteMatrix(27, 27));
    for (int i = 0; i < 27; i++)
        for (int j = 0; j < 27; j++)
            realBytes[i][j] = static_cast<char>(real.M[i][j]);
    graphs.push_back({27, realBytes});

    for (auto [n, A] : graphs) {
        // Counted over the upper triangle with the diagonal, so each edge counts once, as
        // saveGraph expects of m. The same walk gives the cells in the order of cells().
        int m = 0;
        cellList expect;
        for (int i = 0; i < n; i++)
            for (int j = i; j < n; j++)
                if (A[i][j] == 1) {
                    expect.push_back({i, j});
                    m++;
                }
        for (const char* ext : {"col", "mat"}) {
            SCOPED_TRACE(std::to_string(n) + " " + ext);
            // loadGraph takes a pair, so the graph is saved twice under two names. Both copies
            // must come back with the same labels, as no keyword asks for a relabelling.
            std::string g = path(std::string("g.") + ext), h = path(std::string("h.") + ext);
            ASSERT_EQ(saveGraph(g.c_str(), n, m, A), 1);
            ASSERT_EQ(saveGraph(h.c_str(), n, m, A), 1);
            valueMatrix G = nullptr, H = nullptr;
            coutCapture cap;
            ASSERT_EQ(loadGraph(g.c_str(), h.c_str(), G, H), n);
            own(G);
            own(H);
            // The files that the writers make must bring no warning from the readers, neither
            // about line counts nor about numbering.
            EXPECT_EQ(cap.str(), "");
            // This holds for .mat only because these graphs have no loops; that format would drop
            // them.
            EXPECT_EQ(cells(G, n), expect);
            EXPECT_EQ(cells(H, n), expect);
        }
    }
}

} // namespace
