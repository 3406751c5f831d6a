// Bad input, end to end: files that are empty, cut, of the wrong kind, of
// impossible orders or unreadable, and results that cannot be written. Each
// must end with a clear message and a non-zero status, without a result file
// left behind, and a save that fails or is interrupted leaves the old file
// as it was; the memory guard refuses a pair that cannot fit. Files laid out
// in other well-meant ways (tabs, old line ends, a byte-order mark, numbering
// from 0) read as the graph they hold.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    const char* memoryLimit = k24GiB;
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
        // Orders too large for the matrices, and -e off: no exact step
        // decides such a pair instead.
        {"DIMACS order of 200000",
         {{"h.col", "p edge 200000 1\ne 1 2\n"}},
         "h.col h.col -e off",
         1,
         {oom + "200000 vertices needs about 960067108864 bytes"}},
        // Long enough for the count words of its order: refused for its size.
        {"binary order of 32767",
         {{"h.A00", std::string("\xff\x7f", 2) + std::string(2 * 32767, '\0')}},
         "h.A00 h.A00 -e off",
         1,
         {oom + "32767 vertices"}},
        // The first two bytes "he" declare 25960 vertices.
        {"text file named .A00",
         {{"x.A00", "hello\n"}},
         "x.A00 x.A00",
         2,
         {"ERROR: x.A00 holds 6 bytes, too few for a binary graph file of the 25960 vertices "
          "its first word declares (that needs at least 51922 bytes: the order and one count "
          "word per vertex)"}},
        {"binary file cut inside its count words",
         {{"t.A00", bin.substr(0, 20)}},
         "t.A00 t.A00",
         2,
         {"ERROR: t.A00 holds 20 bytes, too few for a binary graph file of the 27 vertices"}},
        {"memory limit of 0, file mode",
         {{"g.col", col}},
         "g.col g.col -e off",
         1,
         {oom + "11 vertices needs about 67111768 bytes, more than the 0 bytes of memory"},
         "0"},
        // Without -e off the exact step's own estimate refuses it too.
        {"memory limit of 0, file mode, the exact step's estimate",
         {{"g.col", col}},
         "g.col g.col",
         1,
         {oom + "11 vertices needs about", "more than the 0 bytes of memory"},
         "0"},
        {"memory limit of 0, generation mode", {}, "16 -t 3", 1, {oom + "16 vertices"}, "0"},
        {"matrix order of 300000",
         {{"h.mat", "300000\n1\n"}},
         "h.mat h.mat -e off",
         1,
         {oom + "300000"}},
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

/// The files a successful run would write. A failed run writes none, but a
/// pair read whole and told apart by its counts still has its graphs saved.
const char* const kOutputs = " -S s.txt -G out.col -H out.mat";

TEST(e2eRobustness, badInputsEndWithAMessageAndNoResultFile) {
    for (const badInput& row : badInputs()) {
        SCOPED_TRACE(row.what);
        e2e::scopedEnv limit("GRAFEQ_MEMORY_LIMIT", row.memoryLimit);
        e2e::scratchDir dir("robust");
        fs::create_directory(dir.path / "d.col");
        for (const auto& [name, content] : row.files)
            e2e::writeFile(dir.path / name, content);
        e2e::runResult r = e2e::run(dir.path, row.args + kOutputs);
        EXPECT_EQ(r.status, row.status) << r.out;
        for (const std::string& m : row.messages)
            EXPECT_NE(r.out.find(m), std::string::npos) << "missing: " << m << "\n" << r.out;
        EXPECT_EQ(r.out.find("FINAL RESULT: The graphs ARE"), std::string::npos) << r.out;
        const bool read = r.out.find("The number of edges seems different: ") != std::string::npos;
        EXPECT_FALSE(fs::exists(dir.path / "s.txt"));
        for (const char* f : {"out.col", "out.mat"})
            EXPECT_EQ(fs::exists(dir.path / f), read) << f;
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

// A pair read whole has -G and -H written whatever ends the run, the
// search's own sure negatives included; a pair whose orders differ says in
// one line why it is not.
TEST(e2eRobustness, graphsAreSavedWhateverTheVerdict) {
    const std::string star = "p edge 5 4\ne 1 2\ne 1 3\ne 1 4\ne 1 5\n";
    const std::string path = "p edge 5 4\ne 1 2\ne 2 3\ne 3 4\ne 4 5\n";
    struct {
        const char* what;
        std::string g, h;
        int status;
        std::string message;
    } rows[] = {
        {"a row of the forbidden matrix", star, path, 1,
         "A line in the forbidding matrix F if full of 1's"},
        {"edge counts", star, "p edge 5 3\ne 1 2\ne 2 3\ne 3 4\n", 1,
         "The number of edges seems different: 8 vs.6."},
        {"loop counts", "p edge 3 2\ne 1 2\ne 3 3\n", "p edge 3 3\ne 1 1\ne 2 2\ne 3 3\n", 1,
         "The number of loops seems different: 1 vs.3."},
        {"isomorphic", star, "p edge 5 4\ne 3 1\ne 3 2\ne 3 4\ne 3 5\n", 0,
         "FINAL RESULT: The graphs ARE surely isomorphic."},
        {"orders differ", star, "p edge 4 1\ne 1 2\n", 0,
         "The graphs are not saved (-G, -H): their numbers of vertices differ.\n"},
    };
    // Each edge once, smaller end first, sorted: the graph whatever the layout.
    auto edgeSet = [](const fs::path& f) {
        std::vector<std::pair<int, int>> e;
        for (auto [a, b] : e2e::readDimacsText(f).edges)
            e.emplace_back(std::min(a, b), std::max(a, b));
        std::sort(e.begin(), e.end());
        e.erase(std::unique(e.begin(), e.end()), e.end());
        return e;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        e2e::scratchDir dir("robust-saved");
        e2e::writeFile(dir.path / "g.col", row.g);
        e2e::writeFile(dir.path / "h.col", row.h);
        e2e::runResult r = e2e::run(dir.path, "g.col h.col -e off -G sg.col -H sh.col");
        EXPECT_EQ(r.status, row.status) << r.out;
        EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
        const bool saved = row.message.find("not saved") == std::string::npos;
        ASSERT_EQ(fs::exists(dir.path / "sg.col"), saved) << r.out;
        ASSERT_EQ(fs::exists(dir.path / "sh.col"), saved) << r.out;
        if (saved) {
            EXPECT_EQ(edgeSet(dir.path / "sg.col"), edgeSet(dir.path / "g.col"));
            EXPECT_EQ(edgeSet(dir.path / "sh.col"), edgeSet(dir.path / "h.col"));
        }
    }
}

// ---------------------------------------------------------------------------
// Layouts that hold the same graph

/// A graph on n vertices, numbered from 0, and its files.
struct edgeList {
    int n;
    std::vector<std::pair<int, int>> edges;

    /// DIMACS, vertices numbered from first, each line begun with lead and
    /// ended with end.
    std::string dimacs(int first = 1, const std::string& lead = "",
                       const std::string& end = "\n") const {
        std::string t =
            lead + "p edge " + std::to_string(n) + " " + std::to_string(edges.size()) + end;
        for (auto [a, b] : edges)
            t += lead + "e " + std::to_string(a + first) + " " + std::to_string(b + first) + end;
        return t;
    }
    std::string matrix() const {
        std::vector<std::string> rows(static_cast<size_t>(n));
        std::string t = std::to_string(n) + "\n";
        for (int i = 1; i < n; i++) {
            std::string row(static_cast<size_t>(i), '0');
            for (auto [a, b] : edges) {
                if (std::max(a, b) == i)
                    row[static_cast<size_t>(std::min(a, b))] = '1';
            }
            t += row + "\n";
        }
        return t;
    }
};

// The 6-cycle 0-1-2-3-4-5, and the same cycle labelled 3-4-5-1-2-0; neither
// edge list names vertex 0 on its first lines.
const edgeList kCycle{6, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 1}}};
const edgeList kCycleRelabelled{6, {{3, 4}, {4, 5}, {5, 1}, {1, 2}, {2, 0}, {0, 3}}};

struct layoutCase {
    const char* what;
    std::string g, h; // contents, h laid out plainly
    const char* ext;
    int zeroNotes; // how often the zero-based note is printed
};

std::vector<layoutCase> layoutCases() {
    std::string manyProblemLines;
    for (int i = 0; i < 200; i++)
        manyProblemLines += "p edge 200000 0\n";
    return {
        {"lines begun with tabs", kCycle.dimacs(1, "\t"), kCycle.dimacs(), "col", 0},
        {"lines begun with spaces and tabs", kCycle.dimacs(1, " \t "), kCycle.dimacs(), "col", 0},
        {"CR line ends", kCycle.dimacs(1, "", "\r"), kCycle.dimacs(), "col", 0},
        {"CR LF line ends", kCycle.dimacs(1, "", "\r\n"), kCycle.dimacs(), "col", 0},
        {"two files numbered from 0, the 0 on a late line", kCycle.dimacs(0),
         kCycleRelabelled.dimacs(0), "col", 2},
        {"DIMACS with a byte-order mark", "\xEF\xBB\xBF" + kCycle.dimacs(), kCycle.dimacs(), "col",
         0},
        {"matrix with a byte-order mark", "\xEF\xBB\xBF" + kCycle.matrix(), kCycle.matrix(), "mat",
         0},
        // Only the problem line that stands is allocated: the 200000-vertex
        // ones before it would be refused by the memory guard.
        {"many problem lines", manyProblemLines + kCycle.dimacs(), kCycle.dimacs(), "col", 0},
    };
}

TEST(e2eRobustness, layoutsReadAsTheGraphTheyHold) {
    e2e::scopedEnv limit("GRAFEQ_MEMORY_LIMIT", k24GiB);
    const std::string zeroNote = "Attention: I consider your DIMACS input graph zero-indexed";
    for (const layoutCase& row : layoutCases()) {
        SCOPED_TRACE(row.what);
        e2e::scratchDir dir("robust-layout");
        const std::string g = std::string("g.") + row.ext, h = std::string("h.") + row.ext;
        e2e::writeFile(dir.path / g, row.g);
        e2e::writeFile(dir.path / h, row.h);
        e2e::runResult r = e2e::run(dir.path, g + " " + h);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(", maxVtx=6, maxEdg=6,"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("FINAL RESULT: The graphs ARE surely isomorphic."), std::string::npos)
            << r.out;
        int notes = 0;
        for (size_t at = r.out.find(zeroNote); at != std::string::npos;
             at = r.out.find(zeroNote, at + 1))
            notes++;
        EXPECT_EQ(notes, row.zeroNotes) << r.out;
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    }
}

// ---------------------------------------------------------------------------
// Saves that fail or are interrupted

using testEnv::namesIn;

/// Runs a shell command line; the status as e2e::run gives it.
e2e::runResult shell(const std::string& cmd) {
    return e2e::shell(cmd + " 2>&1");
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

/// A small tmpfs mounted on a directory for the lifetime of the object.
class smallDisk {
public:
    explicit smallDisk(const fs::path& at) : at_(at) {
        fs::create_directory(at);
        mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~smallDisk() {
        if (mounted_)
            umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    /// Fills what is left of the disk with a file of that name.
    void fill(const std::string& name) const {
        int fd = open((at_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string page(4096, 'f');
        while (fd >= 0 && write(fd, page.data(), page.size()) > 0) {
        }
        if (fd >= 0)
            close(fd);
    }

private:
    fs::path at_;
    bool mounted_ = false;
};

// The input saved over itself, and a solution and a graph over older files,
// on a disk with no room left: every save fails, and every old file keeps
// its bytes.
TEST(e2eRobustness, savesOnAFullDiskKeepTheOldFiles) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    e2e::scratchDir dir("robust-full");
    smallDisk disk(dir.path / "disk");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const fs::path d = dir.path / "disk";
    const std::string col = real("myciel3.col");
    e2e::writeFile(d / "g.col", col);
    e2e::writeFile(d / "h.col", col);
    e2e::writeFile(d / "s.txt", "an older mapping\n");
    e2e::writeFile(d / "h.mat", "3\n1\n0 1\n");
    disk.fill("filler");
    e2e::runResult r = e2e::run(d, "g.col h.col -S s.txt -G g.col -H h.mat");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("FINAL RESULT: The graphs ARE surely isomorphic."), std::string::npos)
        << r.out;
    for (const char* f : {"s.txt", "g.col", "h.mat"})
        EXPECT_NE(r.out.find(std::string("Failed to write:") + f +
                             " (write error; the disk may be full); the incomplete file is "
                             "removed."),
                  std::string::npos)
            << f << "\n"
            << r.out;
    EXPECT_EQ(e2e::readFile(d / "g.col"), col);
    EXPECT_EQ(e2e::readFile(d / "s.txt"), "an older mapping\n");
    EXPECT_EQ(e2e::readFile(d / "h.mat"), "3\n1\n0 1\n");
    EXPECT_EQ(namesIn(d), (std::vector<std::string>{"filler", "g.col", "h.col", "h.mat", "s.txt"}));
}

/// Starts grafeq with args in dir, its output to out, SIGINT and SIGTERM at
/// their default action and SIGHUP ignored, as under nohup, so that a
/// handler that gives a signal another's earlier action shows; returns its
/// process id.
pid_t startIn(const fs::path& dir, const std::vector<std::string>& args, const fs::path& out) {
    const std::string bin = e2e::binary();
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || chdir(dir.c_str()) != 0)
        _exit(99);
    dup2(fd, 1);
    dup2(fd, 2);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> argv{const_cast<char*>(bin.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(98);
}

// The signal is sent as soon as the save's temporary file appears; the
// graph (1000 vertices, 500000 edge lines) takes far longer to write than
// the signal to arrive. Should the save still win, the run is repeated.
TEST(e2eRobustness, aSignalDuringASaveLeavesTheOldFile) {
    e2e::scratchDir dir("robust-signal");
    e2e::scratchDir outDir("robust-signal-out");
    const fs::path d = dir.path;
    const std::string old = "an older file\n";
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        bool caught = false;
        for (int attempt = 0; attempt < 3 && !caught; attempt++) {
            e2e::writeFile(d / "g.col", old);
            int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(inotify_add_watch(watch, d.c_str(), IN_CREATE), 0);
            pid_t pid = startIn(d, {"1000", "-G", "g.col"}, outDir.path / "out.txt");
            ASSERT_GT(pid, 0);
            pollfd ready{watch, POLLIN, 0};
            bool created = poll(&ready, 1, 60000) == 1;
            kill(pid, sig);
            // The handler gives the signal back its earlier action: the
            // process ends by it at once, not by a handler run again.
            int st = 0;
            bool ended = false;
            for (int ms = 0; ms < 1000 && !ended; ms += 10) {
                ended = waitpid(pid, &st, WNOHANG) == pid;
                if (!ended)
                    usleep(10000);
            }
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, &st, 0);
            }
            close(watch);
            EXPECT_TRUE(ended) << "still running a second after the signal";
            std::string out = e2e::readFile(outDir.path / "out.txt");
            ASSERT_TRUE(created) << out;
            if (WIFEXITED(st) && WEXITSTATUS(st) == 0)
                continue; // the save was done before the signal came
            caught = true;
            EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << st << "\n" << out;
            // The save line itself is still in the killed process's buffer.
            EXPECT_NE(out.find("Isomorphism verified"), std::string::npos) << out;
            EXPECT_EQ(e2e::readFile(d / "g.col"), old);
            EXPECT_EQ(namesIn(d), std::vector<std::string>{"g.col"});
        }
        EXPECT_TRUE(caught) << "every save ended before the signal came";
    }
}

// Standard output whose reader is gone (a pipe into a head that has
// exited) or that cannot take a byte (/dev/full): the run goes on, writes
// its files, says on standard error that its output is lost and ends with
// status 2, not by SIGPIPE and not with the status of its verdict.
TEST(e2eRobustness, standardOutputThatCannotBeWritten) {
    for (bool closedPipe : {true, false}) {
        SCOPED_TRACE(closedPipe ? "pipe without a reader" : "/dev/full");
        if (!closedPipe && !fs::exists("/dev/full"))
            continue;
        e2e::scratchDir dir("robust-stdout");
        int out = -1;
        if (closedPipe) {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            close(ends[0]);
            out = ends[1];
        } else {
            out = open("/dev/full", O_WRONLY);
        }
        ASSERT_GE(out, 0);
        const std::string bin = e2e::binary();
        const fs::path err = dir.path / "err.txt";
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || chdir(dir.path.c_str()) != 0)
                _exit(99);
            dup2(out, 1);
            dup2(fd, 2);
            signal(SIGPIPE, SIG_DFL);
            execlp(bin.c_str(), bin.c_str(), "300", "-S", "map.txt", "-G", "g.col", nullptr);
            _exit(98);
        }
        close(out);
        int st = 0;
        waitpid(pid, &st, 0);
        const std::string said = e2e::readFile(err);
        ASSERT_TRUE(WIFEXITED(st)) << st;
        EXPECT_EQ(WEXITSTATUS(st), 2) << said;
        EXPECT_NE(said.find("grafeq: standard output cannot be written"), std::string::npos)
            << said;
        for (const char* f : {"map.txt", "g.col"})
            EXPECT_TRUE(fs::exists(dir.path / f)) << f;
    }
}

// A file size limit whose signal the caller does not ignore: the program
// ignores it itself, so the write fails and is reported, the verdict is
// printed and the old file is kept.
TEST(e2eRobustness, fileSizeLimitFailsTheWriteInsteadOfTheRun) {
    e2e::scratchDir dir("robust-fsize");
    e2e::writeFile(dir.path / "big.col", "an older file\n");
    e2e::runResult r = shell("ulimit -f 2 && cd " + quoted(dir.path) + " && '" + e2e::binary() +
                             "' 200 -G big.col");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("FINAL RESULT: The graphs ARE surely isomorphic."), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Failed to write:big.col (write error; the disk may be full); the "
                         "incomplete file is removed."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(e2e::readFile(dir.path / "big.col"), "an older file\n");
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"big.col"});
}

// The matrix format has no diagonal: the save line says how many loops it
// could not hold; DIMACS keeps them.
TEST(e2eRobustness, matrixSaveOfLoopsSaysTheyAreNotSaved) {
    e2e::scratchDir dir("robust-loops");
    const std::string g = (fs::path(GRAFEQ_TEST_DATA) / "e2e" / "twoloops.col").string();
    e2e::runResult r = e2e::run(dir.path, "'" + g + "' '" + g + "' -G g.mat -H h.col");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Saving the first graph as 'g.mat...2 loops are not saved (the .mat "
                         "format cannot hold them)...Done.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Saving the second graph as 'h.col...Done. \n"), std::string::npos)
        << r.out;
    EXPECT_EQ(e2e::readFile(dir.path / "g.mat"), "3\n0 \n0 0 \n");
}

// ---------------------------------------------------------------------------
// Memory

// Under a limit of the address space, worker threads may not start (their
// stacks do not fit) and allocations fail. A run either gives the same
// output as without the limit, or ends with the out-of-memory message and
// status 1: never with a signal.
TEST(e2eRobustness, lowAddressSpaceLimitEndsWithTheOutOfMemoryMessage) {
#ifdef GRAFEQ_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than any such limit";
#endif
    e2e::scratchDir dir("robust-as");
    const std::string oom = "Out of memory! I need to exit. Exception message: ";
    const std::string unlimited = e2e::maskTimes(e2e::run(dir.path, "1000").out);
    struct {
        long kib;
        const char* order;
        bool mustFail; // the matrices alone cannot fit
    } rows[] = {
        {40000, "1000", false},  {60000, "1000", false}, {100000, "1000", false},
        {200000, "1000", false}, {60000, "3000", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.kib) + " KiB, " + row.order + " vertices");
        e2e::runResult r = shell("ulimit -v " + std::to_string(row.kib) + " && cd " +
                                 quoted(dir.path) + " && '" + e2e::binary() + "' " + row.order);
        if (r.status == 1) {
            EXPECT_NE(r.out.find(oom), std::string::npos) << r.out;
        } else {
            EXPECT_FALSE(row.mustFail) << r.out;
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(e2e::maskTimes(r.out), unlimited);
        }
    }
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
