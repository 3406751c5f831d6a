// The input formats end to end: graph6 and sparse6 files and their graph
// numbers, standard input and other unseekable inputs, -F, the .dimacs
// extension, and the graph6/sparse6 writers read back by the program.
#include <algorithm>
#include <string>
#include <vector>

#include "e2eUtil.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program on small graph files and checks its exit status, its printed text and the
// files it leaves. Two tests are driven by tables of formatRun rows: each row gets a fresh scratch
// directory filled with the inputs, runBash executes the row's command line there, and
// expectInOrder looks for the row's messages in the merged output. The other two call the program
// directly and check what it saved, by comparing bytes, by searching the text or by feeding the
// files to a further run in the same directory.
const fs::path kShared = GRAFEQ_SHARED_DATA;
const fs::path kReal = fs::path(GRAFEQ_TEST_DATA) / "real";

// Also serves as a marker: the first test expects a saved mapping only if a row lists this exact
// string as an element of its own. Joined to other text in one message it would not be recognised.
const std::string kIsomorphic = "FINAL RESULT: The graphs ARE surely isomorphic.";

/// Runs a bash command line in dir, "grafeq" standing for the program.
e2e::runResult runBash(const fs::path& dir, const std::string& line) {
    // Call this once per directory: create_symlink throws if bin/grafeq is already there.
    fs::create_directory(dir / "bin");
    // The target is made absolute because a relative one would be resolved from bin, not from the
    // test's working directory.
    fs::create_symlink(fs::absolute(e2e::binary()), dir / "bin/grafeq");
    e2e::writeFile(dir / "run.sh", "PATH=\"$PWD/bin:$PATH\"\n" + line + "\n");
    // The script goes through bash by name because some rows use process substitution, <(...),
    // which a plain sh may lack. The status is that of the script's last command, and 2>&1 lets
    // messages on standard error be matched too.
    return e2e::shell("cd '" + dir.string() + "' && bash run.sh 2>&1");
}

struct formatRun {
    const char* what;
    std::string line; // bash, in a directory holding the files below
    // Status 2 carries extra checks: the first test wants "ERROR" in the output exactly when it is
    // 2, and the last one then forbids a final result.
    int status;
    std::vector<std::string> messages; // each must appear, in this order
};

// Each message found in the output, each after the one before it.
void expectInOrder(const std::string& out, const std::vector<std::string>& messages) {
    size_t at = 0;
    for (const std::string& m : messages) {
        size_t found = out.find(m, at);
        EXPECT_NE(found, std::string::npos) << "missing: " << m << "\n" << out;
        // The search resumes behind the match, so a message listed five times must occur five
        // times. After a miss the position stays put, and the later messages are still looked for.
        at = found == std::string::npos ? at : found + m.size();
    }
}

TEST(e2eFormats, graph6FilesStandardInputAndDashF) {
    const fs::path srg = kShared / "srg/g6/sr16622.g6";
    const fs::path ag2 = kShared / "conauto/AG2/ag2-3_21";
    if (!fs::exists(srg) || !fs::exists(ag2))
        GTEST_SKIP() << "no shared data at " << kShared;
    // Appended directly to a note in some rows (note + sizes16), which demands that nothing is
    // printed between the two.
    const std::string sizes16 = ", maxVtx=16, maxEdg=48,";
    const std::string note = "Note: sr16622.g6 holds 2 graphs; the first is used (sr16622.g6:K "
                             "picks the K-th)\n";
    const std::string noteIn = "Note: standard input holds 2 graphs; the first is used (-:K "
                               "picks the K-th)\n";
    // The search on the two members of the family does not end soon: a
    // short budget shows that both were read, with no complaint.
    const std::string briefly = " -T 0.5 -e off";
    // Where two names stand for the same member, the verdict must be isomorphic; members 1 and 2
    // together only have to be read before the budget ends. The /dev/fd/ note is matched by its
    // beginning, as the descriptor number can vary.
    const std::vector<formatRun> runs = {
        {"two members",
         "grafeq sr16622.g6:1 sr16622.g6:2" + briefly,
         0,
         {sizes16, "[Time budget of 0.5 s reached]"}},
        {"one member from standard input",
         "grafeq -F g6 - sr16622.g6:2" + briefly + " < sr16622.g6",
         0,
         {noteIn + sizes16, "[Time budget of 0.5 s reached]"}},
        {"the same member twice", "grafeq sr16622.g6:2 sr16622.g6:2", 0, {sizes16, kIsomorphic}},
        {"the first by default",
         "grafeq sr16622.g6 sr16622.g6:1",
         0,
         {note + sizes16, kIsomorphic}},
        {"standard input through a pipe, its format from the other name",
         "cat sr16622.g6 | grafeq - sr16622.g6:1",
         0,
         {noteIn + sizes16, kIsomorphic}},
        {"a process substitution and /dev/stdin",
         "cat sr16622.g6 | grafeq -F g6 <(cat sr16622.g6) /dev/stdin:1",
         0,
         {"Note: /dev/fd/", sizes16, kIsomorphic}},
        {"binary pair files without an extension",
         "grafeq -F bin ag2-3_21 <(cat ag2-3_21)",
         0,
         {", maxVtx=21, maxEdg=36,", kIsomorphic}},
        {"a binary file from standard input",
         "grafeq -Fbin - ag2-3_21 < ag2-3_21",
         0,
         {", maxVtx=21, maxEdg=36,", kIsomorphic}},
        {".dimacs is DIMACS",
         "grafeq m.dimacs myciel3.col",
         0,
         {", maxVtx=11, maxEdg=20,", kIsomorphic}},
        {"standard input twice",
         "grafeq - - < m.dimacs",
         1,
         {"Standard input ('-') can stand for one of the two graph files only.\nUsage: grafeq"}},
        {"standard input with no format",
         "grafeq - ag2-3_21 < ag2-3_21",
         5,
         {"Standard input has no extension to tell its format: give the format with -F FORMAT "
          "(col, bin, mat, g6, s6, edges, mtx or metis).\n"}},
        {"a fault in a graph6 line",
         "grafeq cut.g6 sr16622.g6",
         2,
         {"ERROR: cut.g6, line 1: the line is cut: a graph6 line of 16 vertices has 20 bytes "
          "after the number of vertices, this one has 19\n"}},
        {"no such graph",
         "grafeq sr16622.g6:3 sr16622.g6",
         2,
         {"ERROR: sr16622.g6 holds 2 graphs; there is no graph 3 (graphs are counted from 1)\n"}},
        {"no such graph, far beyond any count",
         "grafeq sr16622.g6:99999999999999999999 sr16622.g6",
         2,
         {"ERROR: sr16622.g6 holds 2 graphs; there is no graph 99999999999999999999 (graphs are "
          "counted from 1)\n"}},
        {"a sparse6 order beyond the memory guard",
         "GRAFEQ_MEMORY_LIMIT=100000000 grafeq huge.s6 huge.s6 -e off",
         1,
         {"Out of memory! I need to exit. Exception message: a pair of 4095 vertices needs "
          "about"}},
#ifdef GRAFEQ_HAVE_NAUTY
        {"the same, decided by the exact step alone",
         "GRAFEQ_MEMORY_LIMIT=100000000 grafeq huge.s6 huge.s6",
         0,
         {", maxVtx=4095, maxEdg=0,Exact check (", kIsomorphic}},
#endif
    };
    for (const formatRun& run : runs) {
        SCOPED_TRACE(std::string(run.what) + ": " + run.line);
        e2e::scratchDir dir("formats");
        fs::copy_file(srg, dir.path / "sr16622.g6");
        fs::copy_file(ag2, dir.path / "ag2-3_21");
        fs::copy_file(kReal / "myciel3.col", dir.path / "myciel3.col");
        fs::copy_file(kReal / "myciel3.col", dir.path / "m.dimacs");
        std::string first = e2e::readFile(srg);
        // Takes the first line without its last byte. A graph6 line of 16 vertices has 16*15/2 =
        // 120 bits, six to a byte, so 20 bytes follow the order byte; here 19 are left.
        first = first.substr(0, first.find('\n') - 1);
        // The first 10 characters are the ">>graph6<<" header, so cut.g6 begins with the order
        // byte.
        e2e::writeFile(dir.path / "cut.g6", first.substr(10) + "\n");
        // After ':' the '~' announces an order in three bytes of six bits: '?', '~', '~' give 0,
        // 63, 63, so 63*64 + 63 = 4095 vertices. The last '~' is six one bits, too few for an
        // edge, which is why the order is large and the edge count 0.
        e2e::writeFile(dir.path / "huge.s6", ":~?~~~\n");
        // The option lands at the end of the line, so in a pipeline it reaches the last command,
        // which is grafeq.
        e2e::runResult r = runBash(dir.path, run.line + " -S s.txt");
        EXPECT_EQ(r.status, run.status) << r.out;
        expectInOrder(r.out, run.messages);
        EXPECT_EQ(r.out.find("ERROR") != std::string::npos, run.status == 2) << r.out;
        // A mapping is saved only for the isomorphic verdict.
        bool isomorphic =
            std::find(run.messages.begin(), run.messages.end(), kIsomorphic) != run.messages.end();
        EXPECT_EQ(fs::exists(dir.path / "s.txt"), isomorphic) << r.out;
    }
}

TEST(e2eFormats, savedGraph6AndSparse6FilesReadBack) {
    // A hypercube and a Paley graph saved in both formats: read back, the
    // saved G and H are the generated pair, found isomorphic again, and the
    // DIMACS copy of the same run holds the same graph.
    for (const std::string gen : {"16 -t 3 -s 2", "13 -t 2 -s 7"}) {
        SCOPED_TRACE(gen);
        e2e::scratchDir dir("formats-saved");
        e2e::runResult r = e2e::run(dir.path, gen + " -G g.g6 -H h.s6");
        // A failed ASSERT leaves the whole test, the second generator included, since the runs
        // below need the saved files.
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Saving the first graph as 'g.g6...Done.\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Saving the second graph as 'h.s6...Done."), std::string::npos)
            << r.out;
        ASSERT_EQ(e2e::run(dir.path, gen + " -G g.col -H h.g6").status, 0);
        // The one -F g6 covers both names, although h.s6 was saved as sparse6.
        r = e2e::run(dir.path, "-F g6 g.g6 h.s6 -S map.txt");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(kIsomorphic), std::string::npos) << r.out;
        r = e2e::run(dir.path, "h.s6 h.s6");
        EXPECT_NE(r.out.find(kIsomorphic), std::string::npos) << r.out;
        r = e2e::run(dir.path, "-F col g.col g.col -G g2.g6");
        EXPECT_EQ(r.status, 0) << r.out;
        // graph6 gives each vertex pair a fixed bit, so equal bytes mean the same graph with the
        // same numbering, not just an isomorphic one. g2.g6 comes from the DIMACS file of the
        // second run and g.g6 from the first, so both runs must also generate the same graph.
        EXPECT_EQ(e2e::readFile(dir.path / "g2.g6"), e2e::readFile(dir.path / "g.g6"));
    }
}

TEST(e2eFormats, loopsInGraph6AndSparse6) {
    // A file with two loops: sparse6 keeps them, graph6 says it cannot.
    e2e::scratchDir dir("formats-loops");
    e2e::writeFile(dir.path / "l.col", "p edge 4 4\ne 1 2\ne 2 3\ne 3 3\ne 4 4\n");
    e2e::runResult r = e2e::run(dir.path, "l.col l.col -G l.g6 -H l.s6");
    // Loops that graph6 has to drop are reported but do not make the run fail.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(
        r.out.find("Saving the first graph as 'l.g6...2 loops are not saved (the .g6 format cannot "
                   "hold them)...Done.\n"),
        std::string::npos)
        << r.out;
    // 'C' is 67 - 63 = 4 vertices; 'g' is 103 - 63 = 40, bits 101000 for the pairs 01, 02, 12, 03,
    // 13, 23. That leaves edges 0-1 and 1-2, the file's 1-2 and 2-3 without its loops.
    EXPECT_EQ(e2e::readFile(dir.path / "l.g6"), "Cg\n");
    r = e2e::run(dir.path, "l.s6 l.s6 -G back.col");
    EXPECT_NE(r.out.find(kIsomorphic), std::string::npos) << r.out;
    std::string back = e2e::readFile(dir.path / "back.col");
    EXPECT_NE(back.find("e 3 3\n"), std::string::npos) << back;
    EXPECT_NE(back.find("e 4 4\n"), std::string::npos) << back;
}

} // namespace

namespace {

TEST(e2eFormats, edgeListMatrixMarketAndMetisFiles) {
    // The edges name only vertices 0 to 2; the order line adds a fourth, isolated one, matching
    // the order of 4 in the other t files.
    const std::string triangle = "# order 4\n0 1\n1 2\n2 0\n";
    const std::string mm = "%%MatrixMarket matrix coordinate pattern symmetric\n";
    const std::vector<formatRun> runs = {
        {"mixed formats, and -F for both",
         "grafeq t.edges t.mtx && grafeq t.graph t.g6 && grafeq t.g6 t.el && "
         "grafeq t.mtx t.col && grafeq -F edges t.txt - < t.el",
         0,
         {kIsomorphic, kIsomorphic, kIsomorphic, kIsomorphic, kIsomorphic}},
        {"a bad edge list",
         "grafeq t.edges bad.edges",
         2,
         {"ERROR: bad.edges, line 2: an edge needs two vertex ids; the line holds one\n"}},
        {"a bad .mtx",
         "grafeq bad.mtx t.edges",
         2,
         {"ERROR: bad.mtx, line 2: a graph's matrix is square, but this one has 4 rows and 3 "
          "columns\n"}},
        {"a bad METIS file",
         "grafeq t.graph bad.graph",
         2,
         {"ERROR: bad.graph, line 1: the header declares 4 edges, but the vertex lines list 6 "
          "neighbours and 0 loops (each edge is listed at both its ends)\n"}},
        {"an order beyond the memory guard",
         "GRAFEQ_MEMORY_LIMIT=100000000 grafeq huge.edges huge.edges -e off",
         1,
         {"Out of memory! I need to exit."}},
#ifdef GRAFEQ_HAVE_NAUTY
        {"the same, decided by the exact step alone",
         "GRAFEQ_MEMORY_LIMIT=100000000 grafeq -e only huge.edges huge.edges",
         0,
         {", maxVtx=5000, maxEdg=1,Exact check (", kIsomorphic}},
#endif
    };
    for (const formatRun& run : runs) {
        SCOPED_TRACE(std::string(run.what) + ": " + run.line);
        e2e::scratchDir dir("newformats");
        e2e::writeFile(dir.path / "t.edges", triangle);
        e2e::writeFile(dir.path / "t.el", triangle);
        // The triangle is on 1, 2, 3 here and vertex 0 is isolated, with the order given after the
        // edges.
        e2e::writeFile(dir.path / "t.txt", "3 2\n2 1\n1 3\n# order 4\n");
        e2e::writeFile(dir.path / "t.mtx", mm + "4 4 3\n2 1\n3 2\n3 1\n");
        // The last, empty line is the neighbour list of vertex 4; it has to stay for the four
        // vertices of the header.
        e2e::writeFile(dir.path / "t.graph", "4 3\n2 3\n1 3\n1 2\n\n");
        // 'w' is 119 - 63 = 56, bits 111000: the pairs 01, 02 and 12, with vertex 3 isolated.
        e2e::writeFile(dir.path / "t.g6", "Cw\n");
        // Vertex 3 is the isolated one here, so the mapping to t.mtx, where it is 4, cannot be the
        // identity.
        e2e::writeFile(dir.path / "t.col", "p edge 4 3\ne 4 1\ne 1 2\ne 2 4\n");
        e2e::writeFile(dir.path / "bad.edges", "0 1\n2\n");
        e2e::writeFile(dir.path / "bad.mtx", mm + "4 3 1\n2 1\n");
        // The same lists as t.graph, 2 + 2 + 2 = 6 neighbours and so 3 edges, under a header that
        // says 4.
        e2e::writeFile(dir.path / "bad.graph", "4 4\n2 3\n1 3\n1 2\n\n");
        e2e::writeFile(dir.path / "huge.edges", "# order 5000\n0 1\n");
        // The line runs as it stands. In the chained row && stops at the first failing grafeq, so
        // status 0 with five verdicts means that all five pairs matched.
        e2e::runResult r = runBash(dir.path, run.line);
        EXPECT_EQ(r.status, run.status) << r.out;
        expectInOrder(r.out, run.messages);
        // The one message, and nothing read after it.
        if (run.status == 2) {
            EXPECT_EQ(r.out.find("FINAL RESULT"), std::string::npos) << r.out;
        }
    }
}

} // namespace
