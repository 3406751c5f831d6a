// The command line of the built program as a user meets it: each refused
// command line names its problem on one line before the usage text, the
// output names are checked before anything runs, --help and --version
// succeed, -T bounds a run that would not end, and a terminal on standard
// error gets a status line while standard output stays as it is.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "e2eUtil.h"

namespace {

namespace fs = std::filesystem;

fs::path cliData() {
    return fs::path(GRAFEQ_TEST_DATA) / "cli";
}

fs::path e2eData() {
    return fs::path(GRAFEQ_TEST_DATA) / "e2e";
}

/// The usage text, as the program prints it after the problem's line.
std::string usageText() {
    static const std::string usage = [] {
        e2e::scratchDir dir("usage");
        std::string out = e2e::run(dir.path, "").out;
        return out.substr(out.find('\n') + 1);
    }();
    return usage;
}

struct refusal {
    const char* name;
    std::string args;
    std::string line; // the first line, which names the problem
};

void PrintTo(const refusal& c, std::ostream* os) {
    *os << c.name << ": grafeq " << c.args;
}

std::vector<refusal> refusals() {
    const std::string intRange = " (from -2147483648 to 2147483647).";
    return {
        {"no_arguments", "",
         "No graphs given: a number of vertices or two graph files are needed."},
        {"unknown_switch", "-Z 3", "Unknown switch '-Z'."},
        {"unknown_switch_x", "100 -x", "Unknown switch '-x'."},
        {"unknown_long_switch", "100 --verbose", "Unknown switch '--verbose'."},
        {"negative_count", "-5", "Unknown switch '-5'."},
        {"zero_vertices", "0", "Not a number of vertices from 1 to 2147483647: '0'."},
        {"count_not_a_number", "abc", "Not a number of vertices from 1 to 2147483647: 'abc'."},
        {"count_beyond_int", "99999999999",
         "Not a number of vertices from 1 to 2147483647: '99999999999'."},
        {"value_missing", "100 -S", "The switch -S needs a value."},
        {"h_is_not_help", "-h",
         "The switch -h needs a value (-h saves the second graph; --help prints the help)."},
        {"force_missing", "a.col b.col -f", "The switch -f needs a value (-force)."},
        {"value_is_a_switch", "100 -s -5",
         "The switch -s needs a value; '-5' begins with '-' and is taken for a switch (glue such "
         "a value to the switch: -s-5)."},
        {"type_not_a_number", "10 -t abc", "The value of -t is not a whole number: 'abc'."},
        {"type_trailing_text", "10 -t 1x", "The value of -t is not a whole number: '1x'."},
        {"type_beyond_int", "10 -t 99999999999",
         "The value of -t is out of range: '99999999999'" + intRange},
        {"seed_not_a_number", "10 -s abc", "The value of -s is not a whole number: 'abc'."},
        {"seed_beyond_int", "10 -s 99999999999",
         "The value of -s is out of range: '99999999999'" + intRange},
        {"seed_below_int", "10 -s-99999999999",
         "The value of -s is out of range: '-99999999999'" + intRange},
        {"density_not_a_number", "10 -d abc", "The value of -d is not a number: 'abc'."},
        {"density_empty_glued", "10 -d ''", "The value of -d is not a number: ''."},
        {"density_nan", "10 -d nan", "The value of -d is not a number: 'nan'."},
        {"density_above_one", "10 -d 2", "The value of -d is out of range: '2' (from 0 to 1)."},
        {"budget_not_a_number", "10 -T abc", "The value of -T is not a number of seconds: 'abc'."},
        {"budget_zero", "10 -T 0",
         "The value of -T is out of range: '0' (more than 0 and at most 1000000000 seconds)."},
        {"budget_too_large", "10 -T1e10",
         "The value of -T is out of range: '1e10' (more than 0 and at most 1000000000 seconds)."},
        {"budget_missing", "10 -T", "The switch -T needs a value."},
    };
}

class refusalTest : public ::testing::TestWithParam<refusal> {};

// The line, then the usage text exactly, status 1, and no file written.
TEST_P(refusalTest, namesTheProblemThenPrintsTheUsage) {
    const refusal& c = GetParam();
    e2e::scratchDir dir(std::string("cli-") + c.name);
    e2e::runResult r = e2e::run(dir.path, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.line + "\n" + usageText());
    EXPECT_TRUE(fs::is_empty(dir.path));
}

INSTANTIATE_TEST_SUITE_P(commandLines, refusalTest, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<refusal>& p) {
                             return std::string(p.param.name);
                         });

TEST(cliUsage, listsTheSwitchesAndPointsToTheHelp) {
    const std::string usage = usageText();
    for (const char* piece :
         {"-Sfilename", "-Gfile.XYZ", "-Hfile.XYZ", "-d density", "-s rndSeed", "-t type", "-force",
          "-T seconds", "-F format", "-e mode", "-gfile.XYZ and -hfile.XYZ",
          "grafeq Tarvola FILE.col", "'grafeq --help'"})
        EXPECT_NE(usage.find(piece), std::string::npos) << piece;
}

// --help and --version succeed wherever they stand, before any other word
// is looked at.
TEST(cliHelp, helpIsCompleteAndSucceeds) {
    e2e::scratchDir dir("help");
    e2e::runResult r = e2e::run(dir.path, "--help -Z");
    EXPECT_EQ(r.status, 0);
    for (const char* piece : {"-S FILE",
                              "-G FILE, -g FILE",
                              "-H FILE, -h FILE",
                              "-d DENSITY",
                              "-s SEED",
                              "-t TYPE",
                              "-force",
                              "-T SECONDS",
                              "-F FORMAT",
                              "col, bin,",
                              "g6 or s6",
                              "-e MODE",
                              "auto (the",
                              "off, on, or only",
                              "Tarvola",
                              ".dimacs",
                              ".g6 .s6",
                              "FILE:K",
                              "\"The graphs ARE surely isomorphic.\"",
                              "\"The graph are surely NOT isomorphic.\"",
                              "\"surely NOT isomorphic (exact check)\"",
                              "--colours FILE",
                              "'n V C'",
                              "\"surely NOT isomorphic (colour multisets)\"",
                              "\"The graph are probably NOT isomorphic.\"",
                              "Exit status:",
                              "  0  ",
                              "  1  ",
                              "  2  ",
                              "  5  ",
                              "GRAFEQ_MEMORY_LIMIT",
                              "GRAFEQ_THREADS",
                              "standard input",
                              "status line"})
        EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// Only a build without the library says so; a full build's help and usage
// text are as they were.
TEST(cliHelp, aBuildWithoutTheExactDecisionSaysSoInHelpAndUsage) {
#ifdef GRAFEQ_HAVE_NAUTY
    const bool weak = false;
#else
    const bool weak = true;
#endif
    const std::string line = std::string(e2e::kExactNotBuiltIn) + "\n";
    const struct {
        const char* args;
        int status;
        std::string expected; // where the line stands
    } cases[] = {
        {"--help", 0, " are isomorphic\n" + line + "\nUsage:\n"},
        {"-Z 3", 1, "exact check alone)\n       " + line + "\nExamples: \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        e2e::scratchDir dir("weak");
        e2e::runResult r = e2e::run(dir.path, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.find(c.expected) != std::string::npos, weak) << r.out;
        EXPECT_EQ(r.out.find(e2e::kExactNotBuiltIn) != std::string::npos, weak) << r.out;
    }
}

TEST(cliHelp, versionSaysWhetherTheExactDecisionIsBuiltIn) {
    e2e::scratchDir dir("version");
    e2e::runResult r = e2e::run(dir.path, "100 --version");
    EXPECT_EQ(r.status, 0);
    // "grafeq MAJOR.MINOR.PATCH", then the exact decision's line.
    const std::string head = "grafeq ";
    ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    size_t eol = r.out.find('\n');
    ASSERT_NE(eol, std::string::npos);
    std::string version = r.out.substr(head.size(), eol - head.size());
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
    std::string exact = r.out.substr(eol + 1);
    EXPECT_TRUE(
        exact == "exact decision: not built in\n" ||
        (exact.rfind("exact decision: built in, ", 0) == 0 && exact.find('\n') == exact.size() - 1))
        << exact;
}

// ---------------------------------------------------------------------------
// Output names, checked before the run
// ---------------------------------------------------------------------------

struct outputCase {
    const char* name;
    std::string args;
    int status;
    std::string out; // the whole output
};

void PrintTo(const outputCase& c, std::ostream* os) {
    *os << c.name << ": grafeq " << c.args;
}

std::vector<outputCase> outputCases() {
    const std::string own = "; each output needs a file of its own.\n";
    const std::string cannot = "; extension/format not supported - please use .mat or .col\n";
    return {
        {"same_graph_file", "20 -G same.col -H same.col", 1,
         "The outputs of -G and -H name the same file: 'same.col'" + own},
        {"solution_and_graph", "20 -S x -G x", 1,
         "The outputs of -S and -G name the same file: 'x'" + own},
        {"same_through_dot_dot", "20 -G sub/../same.col -h ./same.col", 1,
         "The outputs of -G and -H name the same file: './same.col'" + own},
        {"existing_through_link", "20 -S existing.col -H link.col", 1,
         "The outputs of -S and -H name the same file: 'link.col'" + own},
        {"same_in_file_mode", "pair50_g.col pair50_h.col -S res.txt -H sub/../res.txt", 1,
         "The outputs of -S and -H name the same file: 'sub/../res.txt'" + own},
        {"dangling_link", "20 -G missing.col -H dangling.col", 1,
         "The outputs of -G and -H name the same file: 'dangling.col'" + own},
        {"dangling_link_to_a_link", "20 -S chain.col -H missing.col", 1,
         "The outputs of -S and -H name the same file: 'missing.col'" + own},
        {"dangling_link_through_a_linked_directory", "20 -G deep.col -H sub/none.col", 1,
         "The outputs of -G and -H name the same file: 'sub/none.col'" + own},
        {"unwritable_extension", "20 -G g50.txt", 2,
         "Unknown graph file format (extension 'txt') not recognized\n"
         "I cannot save the solution to g50.txt" +
             cannot},
        {"unwritable_binary", "pair50_g.col pair50_h.col -H h.A00", 2,
         "I cannot save the solution to h.A00" + cannot},
    };
}

class outputNameTest : public ::testing::TestWithParam<outputCase> {};

// The message and the status, before anything is read or generated: no
// progress line, and no file written.
TEST_P(outputNameTest, refusedBeforeTheRun) {
    const outputCase& c = GetParam();
    e2e::scratchDir dir(std::string("out-") + c.name);
    for (const char* f : {"pair50_g.col", "pair50_h.col"})
        fs::copy_file(e2eData() / f, dir.path / f);
    fs::create_directory(dir.path / "sub");
    e2e::writeFile(dir.path / "existing.col", "c kept\n");
    fs::create_symlink("existing.col", dir.path / "link.col");
    // Links to files that do not exist yet, one through a linked directory.
    fs::create_symlink("missing.col", dir.path / "dangling.col");
    fs::create_symlink("dangling.col", dir.path / "chain.col");
    fs::create_directory_symlink("sub", dir.path / "sublink");
    fs::create_symlink("sublink/none.col", dir.path / "deep.col");
    e2e::runResult r = e2e::run(dir.path, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(e2e::readFile(dir.path / "existing.col"), "c kept\n");
    size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(dir.path);
         it != fs::recursive_directory_iterator(); ++it)
        entries++;
    EXPECT_EQ(entries, 9u); // the two inputs, sub, existing.col and the five links
}

INSTANTIATE_TEST_SUITE_P(outputs, outputNameTest, ::testing::ValuesIn(outputCases()),
                         [](const ::testing::TestParamInfo<outputCase>& p) {
                             return std::string(p.param.name);
                         });

// Different names of different files are not refused, nor are an output and
// an input that are the same file.
TEST(outputNames, distinctFilesRun) {
    e2e::scratchDir dir("out-distinct");
    e2e::runResult r = e2e::run(dir.path, "20 -s 1 -S res.txt -G g.col -H sub.col");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* f : {"res.txt", "g.col", "sub.col"})
        EXPECT_TRUE(fs::exists(dir.path / f)) << f;
    r = e2e::run(dir.path, "g.col sub.col -G g.col");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("surely isomorphic"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// The budget
// ---------------------------------------------------------------------------

// Two strongly regular graphs with the same parameters (16, 6, 2, 2) that are
// not isomorphic: the annealing search cannot end them, the budget does.
TEST(budget, endsTheSearchOfAPairItCannotSettle) {
    e2e::scratchDir dir("budget");
    for (const char* f : {"shrikhande.col", "rook4x4.col"})
        fs::copy_file(cliData() / f, dir.path / f);
    auto begin = std::chrono::steady_clock::now();
    e2e::runResult r = e2e::run(dir.path, "shrikhande.col rook4x4.col -T 1 -e off");
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(",Start ILS-SA,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Time budget of 1 s reached],Done ILS-SA,f after Local Search = "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("FINAL RESULT: The graph are probably NOT isomorphic."),
              std::string::npos);
    EXPECT_LT(seconds, 60.0); // ends at all (without the budget: 9999 s)
}

// Every phase looks at the budget: the run ends in the phase where it runs
// out, with the budget's piece there, a whole mapping for the phases after
// it and the verdict that mapping has.
TEST(budget, boundsEveryPhase) {
    e2e::scratchDir dir("budget-phases");
    std::string cycle = "p edge 1500 1500\n";
    for (int i = 1; i <= 1500; i++)
        cycle += "e " + std::to_string(i) + " " + std::to_string(i % 1500 + 1) + "\n";
    e2e::writeFile(dir.path / "cycle.col", cycle);
    const std::string notIso = "FINAL RESULT: The graph are probably NOT isomorphic.";
    struct {
        const char* what;
        const char* args;
        std::vector<std::string> pieces;
    } rows[] = {
        // About 500 steps of the extension without it, 7 s.
        {"extension", "Tarvola cycle.col -T 0.2", {"[Time budget of 0.2 s reached],TExpGraph="}},
        // Used up by the generation: no step, and the construction hands
        // its mapping on at once, the search makes no pass.
        {"construction and search",
         "1000 -T 0.001",
         {", steps=0[Time budget of 0.001 s reached],TExpGraph=#,TOnlyGen=#,f="}},
        // A local-search pass of this pair takes about a second; the budget
        // ends it or the annealing after it, whichever it meets.
        {"local search and annealing",
         "601 -t 2 -T 0.3",
         {"[Time budget of 0.3 s reached]", ",Start ILS-SA,", ",Done ILS-SA,"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto begin = std::chrono::steady_clock::now();
        e2e::runResult r = e2e::run(dir.path, std::string(row.args) + " -e off");
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string out = e2e::maskTimes(r.out);
        for (const std::string& piece : row.pieces)
            EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n" << r.out;
        EXPECT_EQ(r.out.find("Time budget"), r.out.rfind("Time budget")) << "one piece\n" << r.out;
        EXPECT_NE(r.out.find(notIso), std::string::npos) << r.out;
        EXPECT_LT(seconds, 60.0); // ends at all
    }
}

TEST(budget, aRunThatEndsFirstSaysNothingOfIt) {
    e2e::scratchDir dir("budget-unused");
    e2e::runResult r = e2e::run(dir.path, "29 -t 2 -s 1 -T 600");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Time budget"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("surely isomorphic"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// The status line on a terminal
// ---------------------------------------------------------------------------

struct ptyRun {
    std::string terminal; // what the program wrote on the terminal
    std::string out;      // its standard output (a file)
    int status;
};

/// Runs grafeq in dir with standard error on a pseudo-terminal and standard
/// output in a file, or on the same terminal when shared. With a signal, it
/// is sent once the status line has been drawn.
ptyRun runOnTerminal(const fs::path& dir, const std::vector<std::string>& args, bool shared = false,
                     int signal = 0) {
    ptyRun r{"", "", -1};
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return r;
    const fs::path outFile = dir / "stdout.txt";
    std::vector<std::string> words{e2e::binary()};
    words.insert(words.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        FILE* out = fopen(outFile.c_str(), "w");
        if (!out)
            _exit(126);
        dup2(shared ? slave : fileno(out), 1);
        dup2(slave, 2);
        close(slave);
        ::signal(SIGINT, SIG_DFL);
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    char buf[4096];
    for (;;) {
        ssize_t got = read(master, buf, sizeof buf);
        if (got <= 0)
            break; // EIO once the child has closed its end
        r.terminal.append(buf, static_cast<size_t>(got));
        if (signal != 0 && r.terminal.find("grafeq: ") != std::string::npos) {
            kill(pid, signal);
            signal = 0;
        }
    }
    close(master);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = e2e::readFile(outFile);
    fs::remove(outFile);
    return r;
}

TEST(statusLine, showsThePhaseTimeAndFitnessAndIsErased) {
    e2e::scratchDir dir("pty");
    for (const char* f : {"shrikhande.col", "rook4x4.col"})
        fs::copy_file(cliData() / f, dir.path / f);
    ptyRun r = runOnTerminal(dir.path, {"shrikhande.col", "rook4x4.col", "-T", "1", "-e", "off"});
    ASSERT_EQ(r.status, 0) << r.terminal;
    // Drawn from the start, on a line of its own.
    EXPECT_EQ(r.terminal.rfind("\r\033[Kgrafeq: ", 0), 0u) << r.terminal;
    // A drawing of the annealing phase with its time and fitness.
    const std::string annealing = "\r\033[Kgrafeq: annealing, ";
    size_t at = r.terminal.find(annealing);
    ASSERT_NE(at, std::string::npos) << r.terminal;
    std::string drawn = r.terminal.substr(at + annealing.size());
    drawn = drawn.substr(0, drawn.find('\r'));
    EXPECT_NE(drawn.find(" s, fitness "), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(" (best "), std::string::npos) << drawn;
    // Erased at the end: the terminal is left on a clean line.
    EXPECT_GE(r.terminal.size(), 4u);
    EXPECT_EQ(r.terminal.substr(r.terminal.size() - 4), "\r\033[K");
    EXPECT_NE(r.out.find("[Time budget of 1 s reached]"), std::string::npos) << r.out;
}

// A stop signal (Ctrl-C) erases the status line before it ends the run by
// the signal: the row of its own, or, on a terminal shared with standard
// output, the row below the progress line, where the cursor is left.
TEST(statusLine, isErasedByAStopSignal) {
    e2e::scratchDir dir("pty-stop");
    for (const char* f : {"shrikhande.col", "rook4x4.col"})
        fs::copy_file(cliData() / f, dir.path / f);
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "own terminal");
        ptyRun r = runOnTerminal(
            dir.path, {"shrikhande.col", "rook4x4.col", "-T", "60", "-e", "off"}, shared, SIGINT);
        EXPECT_EQ(r.status, 128 + SIGINT) << r.terminal;
        const std::string erase = shared ? "\033[K\r\n\033[K" : "\r\033[K";
        ASSERT_GE(r.terminal.size(), erase.size()) << r.terminal;
        EXPECT_EQ(r.terminal.substr(r.terminal.size() - erase.size()), erase) << r.terminal;
    }
}

// Standard output is the same with and without a terminal on standard error.
TEST(statusLine, leavesStandardOutputAlone) {
    e2e::scratchDir dir("pty-out");
    for (const char* f : {"pair50_g.col", "pair50_h.col"})
        fs::copy_file(e2eData() / f, dir.path / f);
    ptyRun t = runOnTerminal(dir.path, {"pair50_g.col", "pair50_h.col", "-S", "res.txt"});
    e2e::runResult plain = e2e::run(dir.path, "pair50_g.col pair50_h.col -S res.txt");
    EXPECT_EQ(t.status, plain.status);
    EXPECT_EQ(e2e::maskTimes(t.out), e2e::maskTimes(plain.out));
    EXPECT_NE(t.terminal.find("grafeq: "), std::string::npos);
    // Nothing at all on standard error without a terminal.
    std::string cmd = "cd '" + dir.path.string() + "' && '" + e2e::binary() +
                      "' pair50_g.col pair50_h.col 2>&1 >/dev/null";
    EXPECT_EQ(e2e::shell(cmd).out, "");
}

// With standard output on the same terminal, the status line is drawn on the
// row below the cursor ("erase the rest of the row, next row, erase, the
// line"), and the cursor is put back after the text of standard output
// ("row up, column"). Without those drawings the terminal received standard
// output as it is, in order.
TEST(statusLine, sharesATerminalWithStandardOutput) {
    e2e::scratchDir dir("pty-shared");
    for (const char* f : {"shrikhande.col", "rook4x4.col"})
        fs::copy_file(cliData() / f, dir.path / f);
    ptyRun r =
        runOnTerminal(dir.path, {"shrikhande.col", "rook4x4.col", "-T", "1", "-e", "off"}, true);
    ASSERT_EQ(r.status, 0) << r.terminal;
    const std::string begin = "\033[K\r\n\033[K", back = "\033[A\r";
    std::string text;
    int drawings = 0;
    for (size_t at = 0; at < r.terminal.size();) {
        size_t d = r.terminal.find(begin, at);
        text += r.terminal.substr(at, d == std::string::npos ? std::string::npos : d - at);
        if (d == std::string::npos)
            break;
        size_t up = r.terminal.find(back, d);
        ASSERT_NE(up, std::string::npos) << r.terminal;
        at = up + back.size();
        if (r.terminal.compare(at, 2, "\033[") == 0) {
            at = r.terminal.find('C', at);
            ASSERT_NE(at, std::string::npos);
            at++;
        }
        drawings++;
    }
    EXPECT_GE(drawings, 2); // a drawing or more, and the erasure
    for (size_t crlf; (crlf = text.find("\r\n")) != std::string::npos;)
        text.replace(crlf, 2, "\n");
    EXPECT_EQ(text.find('\033'), std::string::npos) << text;
    EXPECT_EQ(text.rfind(", maxVtx=16, maxEdg=48, steps=1", 0), 0u) << text;
    EXPECT_NE(text.find("[Time budget of 1 s reached],Done ILS-SA,f after Local Search = "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n\nFINAL RESULT: The graph are probably NOT isomorphic.\n"),
              std::string::npos)
        << text;
}

} // namespace
