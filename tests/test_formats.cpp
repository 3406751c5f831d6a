// The edge-list, Matrix Market and METIS readers and writers: a table of
// layouts per reader (each read into the matrix and into the edge list), a
// table of faulty files with their one message, and the writers read back.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/blocks.h"
#include "formats/edgeList.h"
#include "formats/graphFiles.h"
#include "formats/matrixMarket.h"
#include "formats/metis.h"
#include "testUtil.h"

namespace {

namespace fs = std::filesystem;
/// The cells {i, j} of a graph, each with i >= j; (i, i) is a loop.
using cellSet = std::set<std::pair<int, int>>;

// Any code other than the edge-list and Matrix Market ones goes to the METIS reader, so an unknown
// format is not refused here. The caller opens the stream and closes it afterwards.
graphRead readAs(int format, FILE* f, const std::string& name, graphDest& dest) {
    if (format == formatEdges)
        return readEdgeList(f, name, dest);
    if (format == formatMtx)
        return readMatrixMarket(f, name, dest);
    return readMetis(f, name, dest);
}

/// What one reader gave for a text: its result and its graph as cells, from
/// the matrix or from the edge list.
struct reading {
    graphRead r;
    // Being a set, this hides repeats: an edge that a list holds twice leaves one cell, so the
    // tests compare graphs and not the number of entries a reader kept.
    cellSet cells;
    bool nothingKept = true; ///< no matrix and an empty list after a fault
};

// Reads the text as a stream under the name x, which is why the expected messages begin with
// "ERROR: x". With asList the graph is wanted as an edge list, otherwise as a matrix; both end up
// as cells, so one expected set serves both.
reading readText(int format, const std::string& text, bool asList) {
    // fmemopen takes a writable buffer and reads from it in place, so this copy has to live until
    // the fclose below.
    std::string copy = text;
    FILE* f = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "rb");
    // A buffer of length zero is not portable with fmemopen; /dev/null is at its end at once and
    // stands for the empty file.
    if (copy.empty())
        f = fopen("/dev/null", "rb");
    valueMatrix M = nullptr;
    exactGraph list;
    // The reader fills M or list through dest, so both have to be declared before it and are
    // looked at only after the read.
    graphDest dest(M, list, asList ? edgeListUse::always : edgeListUse::never);
    reading out;
    out.r = readAs(format, f, "x", dest);
    fclose(f);
    // Which form was filled is told by M and not by asList. After a fault both are empty, and the
    // branch below then adds no cells.
    if (M != nullptr) {
        for (int i = 0; i < out.r.n; i++)
            for (int j = 0; j <= i; j++) {
                // Only the lower triangle is collected, so without this comparison a reader that
                // set just one of the two mirrored cells could go unnoticed. Any value other than
                // 0 counts as an edge, whatever its weight.
                EXPECT_EQ(M[i][j], M[j][i]);
                if (M[i][j] != 0)
                    out.cells.insert({i, j});
            }
    } else {
        // The ends are not sorted here: the expected cells have the larger one first, so a reader
        // has to put it in from. The line "0 1" must arrive as from 1, to 0, or the comparison
        // fails.
        for (size_t k = 0; k < list.from.size(); k++)
            out.cells.insert({list.from[k], list.to[k]});
        for (int v : list.loops)
            out.cells.insert({v, v});
    }
    // Taken while M still shows whether a matrix was made, before it is released.
    out.nothingKept = M == nullptr && list.from.empty() && list.loops.empty();
    freeValueMatrix(M);
    return out;
}

struct layoutCase {
    const char* what;
    int format;
    std::string text;
    // Counts isolated vertices too, which no cell can show.
    int n;
    cellSet cells;
};

// Each text is read with three block sizes and into both forms, and must give the same graph every
// time. The expected cells use vertices numbered from 0, whatever the file's own numbering.
TEST(formatReaders, layouts) {
    const cellSet triangle = {{1, 0}, {2, 0}, {2, 1}};
    // Sparse ids are ranked: 10, 30 and 200 become 0, 1 and 2. With "# order 4" the ids 3 and 1
    // already fit and stay, giving (3, 1) and not (1, 0), while 7, 9 and 100 under "Nodes: 4" are
    // ranked and vertex 3 is left isolated. The symmetric array 1 0 1 0 0 0 runs down the columns
    // from the diagonal, so its ones are (0, 0) and (2, 0). In METIS format 110 with two weights,
    // "5 1 1 2" is a size, two weights and then the neighbour 2.
    const layoutCase cases[] = {
        // Edge lists.
        {"edges from 0", formatEdges, "0 1\n1 2\n2 0\n", 3, triangle},
        {"edges from 1, no last line end", formatEdges, "1 2\n2 3\n3 1", 3, triangle},
        {"id gaps, sorted ids", formatEdges, "10 200\n200 30\n30 10\n", 3, triangle},
        {"ids far apart, sorted ids", formatEdges,
         "4000000000 70000\n70000 999999999999\n999999999999 4000000000\n", 3, triangle},
        {"comments, blank lines, weights", formatEdges,
         "# a comment\n% another\n\n  0\t1 0.5 x\n1 2 {'w': 3}\n\n2 0\n", 3, triangle},
        {"CR LF and lone CR", formatEdges, "0 1\r\n1 2\r2 0\r\n", 3, triangle},
        {"loops and repeated edges", formatEdges, "0 1\n1 0\n0 1\n1 1\n", 2, {{1, 0}, {1, 1}}},
        {"order comment: isolated vertices",
         formatEdges,
         "# order 5\n0 1\n1 2\n",
         5,
         {{1, 0}, {2, 1}}},
        {"order comment: ids within it are the vertices",
         formatEdges,
         "# order 4\n3 1\n",
         4,
         {{3, 1}}},
        {"SNAP's header, ids beyond it",
         formatEdges,
         "# Nodes: 4 Edges: 2\n7 9\n9 100\n",
         4,
         {{1, 0}, {2, 1}}},
        {"byte-order mark",
         formatEdges,
         "\xEF\xBB\xBF"
         "0 1\n",
         2,
         {{1, 0}}},
        // Matrix Market.
        {"coordinate pattern symmetric", formatMtx,
         "%%MatrixMarket matrix coordinate pattern symmetric\n% c\n\n3 3 3\n2 1\n3 2\n3 1\n", 3,
         triangle},
        {"integer general, diagonal a loop, CR LF",
         formatMtx,
         "%%MatrixMarket matrix coordinate integer general\r\n3 3 3\r\n1 2 5\r\n2 1 5\r\n"
         "3 3 1\r\n",
         3,
         {{1, 0}, {2, 2}}},
        {"banner in capitals",
         formatMtx,
         "%%MatrixMarket MATRIX Coordinate Pattern Symmetric\n2 2 1\n2 1\n",
         2,
         {{1, 0}}},
        {"array general",
         formatMtx,
         "%%MatrixMarket matrix array real general\n2 2\n0\n1.5\n1.5\n0\n",
         2,
         {{1, 0}}},
        {"array symmetric, lower triangle by columns",
         formatMtx,
         "%%MatrixMarket matrix array integer symmetric\n3 3\n1\n0\n1\n0\n0\n0\n",
         3,
         {{0, 0}, {2, 0}}},
        // METIS.
        {"plain", formatMetis, "3 3\n2 3\n1 3\n1 2\n", 3, triangle},
        {"comments and an isolated vertex",
         formatMetis,
         "% c\n4 2\n2\n1 3\n% c\n2\n\n",
         4,
         {{1, 0}, {2, 1}}},
        {"edge weights (fmt 1)", formatMetis, "3 2 1\n2 7\n1 7 3 9\n2 9\n", 3, {{1, 0}, {2, 1}}},
        {"vertex sizes and two weights (fmt 110, ncon 2)",
         formatMetis,
         "2 1 110 2\n5 1 1 2\n5 2 2 1\n",
         2,
         {{1, 0}}},
        {"all three, CR LF", formatMetis, "2 1 111\r\n1 1 2 4\r\n1 1 1 4\r\n", 2, {{1, 0}}},
        {"a loop counts once", formatMetis, "2 2\n1 2\n1\n", 2, {{0, 0}, {1, 0}}},
    };
    // Lines, words and CR LF pairs may fall across the blocks a file is
    // read in: a tiny block reads the same.
    for (size_t block : {0, 1, 3}) {
        // The setting outlasts the call and applies to all reads that follow. With blocks of one
        // byte, the CR and LF of a pair always fall into different blocks.
        setReadBlockSize(block);
        for (const auto& c : cases) {
            for (bool asList : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (asList ? " (edge list)" : " (matrix)") +
                             ", block " + std::to_string(block));
                reading got = readText(c.format, c.text, asList);
                EXPECT_EQ(got.r.error, "");
                EXPECT_EQ(got.r.n, c.n);
                EXPECT_EQ(got.cells, c.cells);
            }
        }
    }
    // Put back for the tests that run later in this process. The checks above are EXPECTs, which
    // do not leave the test, so a failing row does not skip this.
    setReadBlockSize(0);
}

struct faultCase {
    int format;
    std::string text;
    std::string error; // after "ERROR: x"
};

TEST(formatReaders, faultsNameTheLineAndKeepNothing) {
    const std::string mm = "%%MatrixMarket matrix coordinate pattern symmetric\n";
    const faultCase cases[] = {
        {formatEdges, "0 1\n2\n", ", line 2: an edge needs two vertex ids; the line holds one"},
        {formatEdges, "0 1\n1 -2\n", ", line 2: a vertex id is a whole number from 0, not '-2'"},
        {formatEdges, "a b\n", ", line 1: a vertex id is a whole number from 0, not 'a'"},
        {formatEdges, "0 1.5\n", ", line 1: a vertex id is a whole number from 0, not '1.5'"},
        {formatEdges, "0 99999999999999999999\n",
         ", line 1: a vertex id is a whole number from 0, not '99999999999999999999'"},
        {formatEdges, "# only a comment\n\n",
         " holds no edge, and no comment \"# order N\" declares its vertices"},
        {formatEdges, "# order 2\n5 6\n6 7\n",
         ", line 1: the order comment declares 2 vertices, but the edges name 3 distinct vertex "
         "ids"},
        {formatEdges, "", " holds no edge, and no comment \"# order N\" declares its vertices"},
        {formatMtx, "", " is empty; a Matrix Market file begins with %%MatrixMarket"},
        {formatMtx, "%%MatrixMarket matrix coordinate\n",
         ", line 1: the banner must be \"%%MatrixMarket matrix FORMAT FIELD SYMMETRY\""},
        {formatMtx, "%%MatrixMarket matrix coordinate complex general\n",
         ", line 1: the field complex is not read; a graph's matrix is pattern, integer or real"},
        {formatMtx, "%%MatrixMarket matrix coordinate real skew-symmetric\n",
         ", line 1: the symmetry skew-symmetric is not read; a graph's matrix is symmetric or "
         "general"},
        {formatMtx, mm + "% c\n3 4 1\n2 1\n",
         ", line 3: a graph's matrix is square, but this one has 3 rows and 4 columns"},
        {formatMtx, mm + "3 3\n", ", line 2: the size line must be \"ROWS COLUMNS ENTRIES\""},
        {formatMtx, mm + "3 3 2\n2 1\n4 1\n",
         ", line 4: the entry (4, 1) lies outside the 3 x 3 matrix"},
        {formatMtx, mm + "3 3 1\n2 1\n3 1\n",
         ", line 4: an entry beyond the 1 that the size line declares"},
        {formatMtx, mm + "3 3 3\n2 1\n",
         ", line 2: the size line declares 3 entries, but the file holds 1"},
        {formatMtx, "%%MatrixMarket matrix coordinate real general\n3 3 3\n1 2 1\n2 1 1\n2 3 1\n",
         ", line 5: the general matrix is not symmetric: the entry (2, 3) has no mirror (3, 2), "
         "so it is no graph"},
        {formatMtx, "%%MatrixMarket matrix array real general\n2 2\n0\n1\n0\n0\n",
         ", line 4: the general matrix is not symmetric: the entry (2, 1) has no mirror (1, 2), "
         "so it is no graph"},
        {formatMtx, "%%MatrixMarket matrix array real general\n2 2\n0\nx\n",
         ", line 4: an array holds one number a line, not x"},
        {formatMetis, "", " holds no header line \"n m [fmt [ncon]]\""},
        {formatMetis, "3\n", ", line 1: the header must be \"n m [fmt [ncon]]\""},
        {formatMetis, "3 3 012\n",
         ", line 1: the format 012 is not three digits 0 or 1 (such as 011)"},
        {formatMetis, "3 3\n2 3\n1 3\n",
         ", line 3: the file ends after 2 vertex lines; the header declares 3"},
        {formatMetis, "2 1\n2\n1\n1\n",
         ", line 4: a line beyond the 2 vertex lines that the "
         "header declares"},
        {formatMetis, "3 3\n2 3\n1 3\n1 2 4\n",
         ", line 4: a neighbour is a vertex from 1 to 3, not '4'"},
        {formatMetis, "% c\n3 3\n2 3\n1 3\n1\n",
         ", line 2: the header declares 3 edges, but the vertex lines list 5 neighbours and 0 "
         "loops (each edge is listed at both its ends)"},
        {formatMetis, "3 2\n2 3\n1\n2\n",
         ", line 2: vertex 1 lists 3, but vertex 3 does not list it back"},
        {formatMetis, "2 1 1\n2 5\n1\n",
         ", line 3: the neighbour 1 is not followed by its edge's "
         "weight"},
        {formatMetis, "0 0\n", ", line 1: declares a graph of 0 vertices"},
    };
    for (const auto& c : cases)
        for (bool asList : {false, true}) {
            // These rows have no name, so the text itself identifies a failure.
            SCOPED_TRACE(c.text + (asList ? " (edge list)" : " (matrix)"));
            reading got = readText(c.format, c.text, asList);
            EXPECT_EQ(got.r.error, "ERROR: x" + c.error);
            EXPECT_EQ(got.r.n, 0);
            // Some faults come after good entries: in the row with the entry (4, 1), the entry (2,
            // 1) has already been read. What was stored up to then must be gone, in either form.
            EXPECT_TRUE(got.nothingKept);
        }
}

// Endings match without regard to case, but only as a whole: a.Bmtx ends in the letters mtx and is
// still unknown.
TEST(formatReaders, namesAndSwitchWords) {
    const std::pair<const char*, int> names[] = {
        {"a.edges", formatEdges}, {"a.EDGELIST", formatEdges}, {"a.el", formatEdges},
        {"a.mtx", formatMtx},     {"a.MTX", formatMtx},        {"a.graph", formatMetis},
        {"a.metis", formatMetis}, {"a.Bmtx", formatUnknown},
    };
    for (const auto& c : names) {
        // Holds whatever the call prints, afresh for each name.
        coutCapture cap;
        EXPECT_EQ(graphFileFormat(c.first), c.second) << c.first;
    }
    EXPECT_EQ(graphFormatByName("edges"), formatEdges);
    EXPECT_EQ(graphFormatByName("mtx"), formatMtx);
    EXPECT_EQ(graphFormatByName("metis"), formatMetis);
}

// Gives each test an empty directory of its own for the files it writes, and removes it
// afterwards, also when an assertion has ended the test early.
class formatWriters : public grafeqTest {
protected:
    fs::path dir;
    void SetUp() override {
        grafeqTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("grafeq_formats_" + std::to_string(getpid()));
        // Clears what an earlier process with the same id may have left; a missing directory is no
        // error.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

// Writes one graph in each format and reads it back. saveGraph is given only a name and the rows,
// so the ending selects the writer, while the reader is chosen by the format code.
TEST_F(formatWriters, eachReadsBackAsTheSameGraph) {
    // Vertices 0 and 5 isolated, a loop on 3: what an edge list cannot show
    // without its order comment.
    const int n = 6;
    const cellSet cells = {{2, 1}, {3, 1}, {3, 3}, {4, 2}, {4, 3}};
    std::vector<std::vector<char>> rows(n, std::vector<char>(n, 0));
    // These pointers lead into the buffers of rows, so rows must not be resized or destroyed while
    // A is in use.
    std::vector<const char*> A;
    for (const auto& c : cells)
        rows[c.first][c.second] = rows[c.second][c.first] = 1;
    for (auto& r : rows)
        A.push_back(r.data());
    // Only the first pair spells out its type; the element type of the list is deduced from it.
    for (auto [ext, format] : {std::pair<const char*, int>{"g.edges", formatEdges},
                               {"g.mtx", formatMtx},
                               {"g.graph", formatMetis}}) {
        SCOPED_TRACE(ext);
        const std::string name = (dir / ext).string();
        coutCapture cap;
        ASSERT_EQ(saveGraph(name.c_str(), graphRows(n, A.data())), 1);
        FILE* f = fopen(name.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        valueMatrix M = nullptr;
        // With no list given, the graph can only arrive as a matrix in M.
        graphDest dest(M);
        graphRead r = readAs(format, f, name, dest);
        fclose(f);
        EXPECT_EQ(r.error, "");
        // Ends the test before the loop would index a matrix that is missing or of another size.
        // Without its declared order, the edge list would name just the ids 1 to 4 and come back
        // with four vertices.
        ASSERT_EQ(r.n, n);
        // The whole square is compared, so a lost mirror cell shows, and an edge must read back as
        // exactly 1, not merely as something other than 0.
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                EXPECT_EQ(M[i][j], static_cast<unsigned>(rows[i][j])) << i << " " << j;
        freeValueMatrix(M);
    }
}

} // namespace
