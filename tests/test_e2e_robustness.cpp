// Bad input, end to end: files that are empty, cut, of the wrong kind, of
// impossible orders or unreadable, and results that cannot be written. Each
// must end with a clear message and a non-zero status, without a result file
// left behind; and the memory guard refuses a pair that cannot fit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "common.h"
#include "e2eUtil.h"

namespace {

namespace fs = std::filesystem;

const fs::path kReal = fs::path(GRAFEQ_TEST_DATA) / "real";

std::string real(const char* name) {
    return e2e::readFile(kReal / name);
}

// A limit of 24 GiB for the huge orders, whatever the machine has: 32767
// vertices need 24 * 32767^2 + 64 MiB bytes, a little more than that.
const char* const k24GiB = "25769803776";

struct badInput {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; // name, content
    std::string args;
    int status;
    std::vector<std::string> messages; // each must appear in the output
};

std::vector<badInput> badInputs() {
    const std::string col = real("myciel3.col");
    const std::string bin = real("iso_m3Dr2_s27.A00");
    const std::string mat = real("iso_m3Dr2_s27_A00.mat");
    const std::string noGraph = "ERROR: no graph read from ";
    const std::string badOrder = " cannot be a graph's order (negative or too large); the file "
                                 "may be empty, cut or damaged";
    const std::string differ = "The number of edges seems different: ";
    const std::string oom = "Out of memory! I need to exit. Exception message: a pair of ";
    return {
        {"empty DIMACS file", {{"e.col", ""}}, "e.col e.col", 2, {noGraph + "e.col"}},
        {"empty binary file", {{"e.A00", ""}}, "e.A00 e.A00", 2, {"from e.A00" + badOrder}},
        {"empty matrix file",
         {{"e.mat", ""}},
         "e.mat e.mat",
         2,
         {"ERROR: e.mat does not begin with the number of vertices"}},
        {"DIMACS file cut before its problem line",
         {{"t.col", col.substr(0, 60)}},
         "t.col t.col",
         2,
         {noGraph + "t.col"}},
        {"DIMACS file cut inside an edge line",
         {{"t.col", col.substr(0, col.find("e 2 ") + 3)}, {"g.col", col}},
         "t.col g.col",
         1,
         {"Warning: line ", "does not hold the two vertices of an edge; skipped: e 2", differ}},
        {"binary file cut inside a neighbour list",
         {{"t.A00", bin.substr(0, 100)}, {"g.A00", bin}},
         "t.A00 g.A00",
         1,
         {"Warning: the binary graph file ends inside the neighbour list of vertex", differ}},
        {"binary file cut inside its first word",
         {{"t.A00", bin.substr(0, 1)}},
         "t.A00 t.A00",
         2,
         {"from t.A00" + badOrder}},
        {"matrix file cut inside a row",
         {{"t.mat", mat.substr(0, 300)}, {"g.mat", mat}},
         "t.mat g.mat",
         1,
         {"WARNING: The input file seems incomplete - Results might be biased.", differ}},
        {"binary garbage named .col", {{"b.col", bin}}, "b.col b.col", 2, {noGraph + "b.col"}},
        {"binary garbage named .mat",
         {{"b.mat", bin}},
         "b.mat b.mat",
         2,
         {"ERROR: b.mat does not begin with the number of vertices"}},
        {"benchmark keyword on a binary file",
         {{"b.A00", bin}},
         "Tarvola b.A00",
         2,
         {noGraph + "b.A00"}},
        {"DIMACS order of 200000",
         {{"h.col", "p edge 200000 1\ne 1 2\n"}},
         "h.col h.col",
         1,
         {oom + "200000 vertices needs about 960067108864 bytes"}},
        {"binary order of 32767",
         {{"h.A00", std::string("\xff\x7f", 2)}},
         "h.A00 h.A00",
         1,
         {oom + "32767 vertices"}},
        {"matrix order of 300000", {{"h.mat", "300000\n1\n"}}, "h.mat h.mat", 1, {oom + "300000"}},
        {"generated pair of 200000 vertices", {}, "200000 -t 1", 1, {oom + "200000"}},
        {"DIMACS order beyond the int range",
         {{"h.col", "p edge 99999999999 1\n"}},
         "h.col h.col",
         2,
         {"from h.col" + badOrder}},
        {"negative matrix order",
         {{"n.mat", "-3\n1\n0 1\n"}},
         "n.mat n.mat",
         2,
         {"from n.mat" + badOrder}},
        {"negative binary order",
         {{"n.A00", std::string("\xfb\xff\x00\x00", 4)}},
         "n.A00 n.A00",
         2,
         {"from n.A00" + badOrder}},
        {"negative DIMACS endpoint",
         {{"n.col", "p edge 3 2\ne -1 2\ne 2 3\n"}, {"g.col", "p edge 3 2\ne 1 2\ne 2 3\n"}},
         "n.col g.col",
         1,
         {"Warning: line 2 of the DIMACS file names a vertex below 1; skipped: e -1 2", differ}},
        {"negative vertex count", {}, "-5", 1, {"Usage: grafeq VERT_NO"}},
        {"missing input file",
         {{"g.col", col}},
         "missing.col g.col",
         2,
         {"Cannot open missing.col"}},
        {"directory as input", {}, "d.col d.col", 2, {"Cannot open d.col"}},
        {"directory with the benchmark keyword", {}, "Tarvola d.col", 2, {"Cannot open d.col"}},
    };
}

/// The files a successful run would write; a failed run writes none.
const char* const kOutputs = " -S s.txt -G out.col -H out.mat";

TEST(e2eRobustness, badInputsEndWithAMessageAndNoResultFile) {
    e2e::scopedEnv limit("GRAFEQ_MEMORY_LIMIT", k24GiB);
    for (const badInput& row : badInputs()) {
        SCOPED_TRACE(row.what);
        e2e::scratchDir dir("robust");
        fs::create_directory(dir.path / "d.col");
        for (const auto& [name, content] : row.files)
            e2e::writeFile(dir.path / name, content);
        e2e::runResult r = e2e::run(dir.path, row.args + kOutputs);
        EXPECT_EQ(r.status, row.status) << r.out;
        for (const std::string& m : row.messages)
            EXPECT_NE(r.out.find(m), std::string::npos) << "missing: " << m << "\n" << r.out;
        EXPECT_EQ(r.out.find("FINAL RESULT: The graphs ARE"), std::string::npos) << r.out;
        for (const char* f : {"s.txt", "out.col", "out.mat"})
            EXPECT_FALSE(fs::exists(dir.path / f)) << f;
    }
}

TEST(e2eRobustness, unreadableInputFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their mode";
    e2e::scratchDir dir("robust-unreadable");
    e2e::writeFile(dir.path / "u.col", real("myciel3.col"));
    fs::permissions(dir.path / "u.col", fs::perms::none);
    e2e::runResult r = e2e::run(dir.path, "u.col u.col");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Cannot open u.col"), std::string::npos) << r.out;
}

struct badOutput {
    const char* what;
    std::string args;
    std::vector<std::string> messages;
};

TEST(e2eRobustness, resultsThatCannotBeWritten) {
    const std::string pair =
        "'" + (kReal / "myciel3.col").string() + "' '" + (kReal / "myciel3.col").string() + "' ";
    const std::string isomorphic = "FINAL RESULT: The graphs ARE surely isomorphic.";
    std::vector<badOutput> rows = {
        {"solution in a missing directory",
         "-S nodir/s.txt",
         {isomorphic, "Saving solution to the 'nodir/s.txt' file...Failed to "
                      "open:nodir/s.txtin saveSolution."}},
        {"graphs in missing directories",
         "-G nodir/g.col -H nodir/deeper/h.mat",
         {"Saving the first graph as 'nodir/g.col...Failed to open:nodir/g.colin saveSolution.",
          "Saving the second graph as 'nodir/deeper/h.mat...Failed to "
          "open:nodir/deeper/h.matin saveSolution."}},
        {"solution onto a directory", "-S d.col", {"Failed to open:d.colin saveSolution."}},
    };
    if (fs::exists("/dev/full"))
        rows.push_back({"graph onto a full device",
                        "-G full.col",
                        {"Failed to write:full.col (write error; the disk may be full)."}});
    for (const badOutput& row : rows) {
        SCOPED_TRACE(row.what);
        e2e::scratchDir dir("robust-out");
        fs::create_directory(dir.path / "d.col");
        if (fs::exists("/dev/full"))
            fs::create_symlink("/dev/full", dir.path / "full.col");
        e2e::runResult r = e2e::run(dir.path, pair + row.args);
        EXPECT_EQ(r.status, 2) << r.out;
        for (const std::string& m : row.messages)
            EXPECT_NE(r.out.find(m), std::string::npos) << "missing: " << m << "\n" << r.out;
        EXPECT_FALSE(fs::exists(dir.path / "nodir"));
        EXPECT_TRUE(fs::is_empty(dir.path / "d.col"));
    }
}

TEST(e2eRobustness, writeBeyondAFileSizeLimitLeavesNoHalfFile) {
    // The shell limits files to 2 blocks (of 512 or 1024 bytes) and ignores the signal
    // the limit raises, so a longer write fails as on a full disk. The
    // DIMACS copy of the 25-vertex queen graph takes about 3 kB, its matrix copy
    // and the solution far less.
    e2e::scratchDir dir("robust-limit");
    const std::string g = (kReal / "queen5_5.col").string();
    std::string cmd = "ulimit -f 2 && trap '' XFSZ && cd '" + dir.path.string() + "' && '" +
                      e2e::binary() + "' '" + g + "' '" + g + "' -S s.txt -G g.col -H h.mat 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, got);
    int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st)) << out;
    EXPECT_EQ(WEXITSTATUS(st), 2) << out;
    EXPECT_NE(out.find("Failed to write:g.col (write error; the disk may be full); the "
                       "incomplete file is removed."),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(dir.path / "g.col"));
    EXPECT_TRUE(fs::exists(dir.path / "s.txt"));
    EXPECT_TRUE(fs::exists(dir.path / "h.mat"));
}

// A worker count that is not a whole number from 1 to 1024 ends the run
// before anything is generated or written; an empty one means the default.
TEST(e2eRobustness, badWorkerCountsEndTheRun) {
    for (const char* value :
         {"0", "-2", "+2", " 2", "2 ", "3x", "abc", "1025", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        e2e::scopedEnv env("GRAFEQ_THREADS", value);
        e2e::scratchDir dir("robust-workers");
        e2e::runResult r = e2e::run(dir.path, std::string("40") + kOutputs);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "GRAFEQ_THREADS must be a whole number of workers from 1 to 1024, not '" +
                             std::string(value) + "'.\n");
        for (const char* f : {"s.txt", "out.col", "out.mat"})
            EXPECT_FALSE(fs::exists(dir.path / f)) << f;
    }
    for (const char* value : {"", "1", "0004", "1024"}) {
        SCOPED_TRACE(value);
        e2e::scopedEnv env("GRAFEQ_THREADS", value);
        e2e::scratchDir dir("robust-workers");
        e2e::runResult r = e2e::run(dir.path, "40");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("FINAL RESULT: The graphs ARE surely isomorphic."), std::string::npos);
    }
}

// The guard's estimate of a run on n vertices: 24 n^2 bytes + 64 MiB.
TEST(memoryGuard, refusesAnOrderWhosePeakExceedsTheLimit) {
    const long limit = 24L * 100 * 100 + 64L * 1024 * 1024;
    {
        e2e::scopedEnv env("GRAFEQ_MEMORY_LIMIT", std::to_string(limit).c_str());
        valueMatrix m = nullptr;
        EXPECT_NO_THROW(m = newValueMatrix(100));
        freeValueMatrix(m);
        try {
            newValueMatrix(101);
            ADD_FAILURE() << "101 vertices accepted";
        } catch (std::bad_alloc& e) {
            EXPECT_STREQ(e.what(), ("a pair of 101 vertices needs about 67353688 bytes, more "
                                    "than the " +
                                    std::to_string(limit) + " bytes of memory")
                                       .c_str());
        }
        // Orders whose estimate overflows 64 bits are refused too.
        EXPECT_THROW(newValueMatrix(4000000000L), std::bad_alloc);
    }
    {
        // Without the variable (or with one that is not a number) the
        // machine's physical memory is the limit: no machine has 24 TiB.
        e2e::scopedEnv env("GRAFEQ_MEMORY_LIMIT", "lots");
        EXPECT_THROW(newValueMatrix(1L << 20), std::bad_alloc);
        valueMatrix m = nullptr;
        EXPECT_NO_THROW(m = newValueMatrix(1000));
        freeValueMatrix(m);
    }
}

} // namespace
