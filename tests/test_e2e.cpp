// The built program, run as a user runs it: standard output (clock readings
// masked), exit status and the files written, against expected outputs kept
// in tests/data/golden. GRAFEQ_UPDATE_GOLDEN=1 rewrites them; every rewrite is
// to be read against the program's documented behaviour before it is kept.
#include <algorithm>
#include <string>
#include <vector>

#include "e2eUtil.h"

namespace {

namespace fs = std::filesystem;

struct e2eCase {
    const char* name;
    std::string args;
    int status;
    std::vector<const char*> files; // files the run writes, compared too
};

void PrintTo(const e2eCase& c, std::ostream* os) {
    *os << c.name << ": grafeq " << c.args;
}

const std::string kLongValue(1000, 'x');

std::vector<e2eCase> cases() {
    return {
        // Generation mode, every generator type.
        {"gen_regular_100", "100", 0, {}},
        {"gen_regular_seed_before", "-s 3 60", 0, {}},
        {"gen_regular_seed_after", "60 -s3", 0, {}},
        {"gen_regular_density", "40 -d 0.3 -s 1", 0, {}},
        {"gen_uniform", "80 -t 1 -d 0.3 -s 2", 0, {}},
        {"gen_paley_13", "13 -t 2", 0, {}},
        {"gen_paley_annealing", "29 -t 2 -s 1", 0, {}},
        {"gen_paley_not_4k1", "7 -t 2", 0, {}},
        {"gen_paley_not_prime", "9 -t 2", 0, {}},
        {"gen_cube_16", "16 -t 3", 0, {}},
        {"gen_cube_4", "4 -t 3", 0, {}},
        {"gen_cube_not_power", "6 -t 3", 0, {}},
        {"gen_circulant_12", "12 -t 4 -s 2", 0, {}},
        {"gen_circulant_30", "30 -t 4 -s 5", 0, {}},
        {"gen_circulant_too_small", "11 -t 4", 1, {}},
        {"gen_regular_odd", "999", 1, {}},
        {"gen_regular_density_one", "10 -d 1.0", 1, {}},
        {"gen_unknown_type", "10 -t 5", 1, {}},
        {"gen_negative_type", "10 -t-1", 1, {}},
        {"cli_separate_value_begins_with_dash", "10 -t -1", 1, {}},
        {"gen_force", "60 -force", 0, {}},
        {"gen_force_other_spelling", "60 -fast -f yes", 0, {}},
        {"gen_saves_everything",
         "50 -s 1 -S res.txt -Gg.col -h h.mat",
         0,
         {"res.txt", "g.col", "h.mat"}},
        {"gen_save_into_missing_dir", "20 -Snone/res.txt -Gnone/g.col -Hh.col", 2, {"h.col"}},
        {"gen_save_unwritable_format", "20 -Gg.A00 -Hh", 2, {}},
        // File mode.
        {"file_dimacs_pair", "pair50_g.col pair50_h.col -S res.txt", 0, {"res.txt"}},
        {"file_switches_first", "-S res.txt pair50_g.col pair50_h.col", 0, {"res.txt"}},
        {"file_matrix_pair", "pair30_g.mat pair30_h.mat", 0, {}},
        {"file_binary_pair", "iso_m3Dr2_s27.A00 iso_m3Dr2_s27.B00", 0, {}},
        {"file_real_dimacs_vs_matrix_copy", "iso_m3Dr2_s27_A00.col iso_m3Dr2_s27.B00", 0, {}},
        {"file_benchmark_keyword", "Tarvola myciel3.col -s 4", 0, {}},
        {"cli_third_positional_refused", "pair50_g.col pair50_h.col extra.col", 1, {}},
        // Vertex colours: in DIMACS lines, in --colours files.
        {"file_colours_dimacs",
         "colours_g.col colours_h.col -S res.txt -G g.col",
         0,
         {"res.txt", "g.col"}},
        {"file_colours_files",
         "colours_g.col colours_h.col --colours colours_g.txt --colours=colours_h.txt",
         0,
         {}},
        {"file_colours_multisets", "colours_g.col colours_more2.col", 1, {}},
        {"cli_colours_once", "colours_g.col colours_h.col --colours colours_g.txt", 1, {}},
        {"cli_colours_generation", "10 --colours a.txt --colours b.txt", 1, {}},
#ifdef GRAFEQ_HAVE_NAUTY
        // The search ends without a mapping: the exact step decides.
        {"file_probably_not_exact", "probnot12_g.col probnot12_h.col", 1, {}},
        {"file_probably_not_exact_off", "probnot12_g.col probnot12_h.col -e off", 0, {}},
        {"file_exact_after_search", "Tarvola cfi-20.col -s 1 -S res.txt", 0, {"res.txt"}},
        {"file_exact_difficult", "rook4x4.col shrikhande.col", 1, {}},
        {"file_exact_only", "pair50_g.col pair50_h.col -e only -S res.txt", 0, {"res.txt"}},
        {"file_exact_only_not", "rook4x4.col shrikhande.col -eonly -G g.col", 1, {"g.col"}},
        {"file_exact_first_not", "cfi60_g.col cfi60_twisted.col -S res.txt", 1, {}},
        {"gen_exact_on", "29 -t 2 -s 1 -e on", 0, {}},
        {"file_colours_swapped_exact", "colours_g.col colours_swapped.col", 1, {}},
#else
        {"file_probably_not", "probnot12_g.col probnot12_h.col", 0, {}},
        {"file_probably_not_cfi", "Tarvola cfi-20.col -s 1", 0, {}},
        {"cli_exact_on_without_library", "pair50_g.col pair50_h.col -e on", 1, {}},
        {"cli_exact_only_without_library", "-e only 20", 1, {}},
#endif
        {"cli_exact_unknown_value", "pair50_g.col pair50_h.col -e sure", 1, {}},
        {"file_force_tells_apart", "probnot12_g.col probnot12_h.col -force -S res.txt", 1, {}},
        {"file_surely_not_first_vertex", "noniso40_g.col noniso40_h.col", 1, {}},
        {"file_different_orders", "edges5.col order11.col", 0, {}},
        {"file_different_edges", "edges5.col edges6.col", 1, {}},
        {"file_different_loops", "noloop.col twoloops.col", 1, {}},
        {"file_missing", "missing.col pair50_h.col", 2, {}},
        {"file_mixed_formats", "pair50_g.col pair30_g.mat", 0, {}},
        {"file_unknown_formats", "a.txt b.txt", 5, {}},
        // The command line.
        {"cli_no_arguments", "", 1, {}},
        {"cli_switches_only", "-s 7", 1, {}},
        {"cli_value_missing", "1000 -S", 1, {}},
        {"cli_value_is_a_switch", "1000 -S -G g.col", 1, {}},
        {"cli_unknown_switch_r", "-r 5 100", 1, {}},
        {"cli_unknown_switch_after_force", "-force -x 100", 1, {}},
        {"cli_solution_name_not_positional", "-S 1000", 1, {}},
        {"cli_not_a_number", "abc", 1, {}},
        {"cli_zero_vertices", "0", 1, {}},
        {"cli_bare_force_last", "a.col b.col -f", 1, {}},
        {"cli_value_too_long", "20 -S" + kLongValue, 1, {}},
        {"cli_density_not_a_number", "20 -dabc -s 2", 1, {}},
    };
}

class e2eTest : public ::testing::TestWithParam<e2eCase> {};

fs::path dataDir() {
    return fs::path(GRAFEQ_TEST_DATA);
}

// The golden output of a case's run with -e off: NAME.off.out where the
// default's order of steps changes the output, else the default's own.
fs::path offGolden(const std::string& name) {
    fs::path own = dataDir() / "golden" / (name + ".off.out");
    return fs::exists(own) ? own : dataDir() / "golden" / (name + ".out");
}

TEST_P(e2eTest, matchesGoldenOutput) {
    const e2eCase& c = GetParam();
    e2e::scratchDir dir(c.name);
    for (const char* sub : {"e2e", "real", "exact"})
        for (const auto& f : fs::directory_iterator(dataDir() / sub))
            fs::copy_file(f.path(), dir.path / f.path().filename());
    std::vector<fs::path> before;
    for (const auto& f : fs::directory_iterator(dir.path))
        before.push_back(f.path().filename());

    e2e::runResult r = e2e::run(dir.path, c.args);
    std::string out = e2e::maskTimes(r.out);
#ifndef GRAFEQ_HAVE_NAUTY
    // The usage text's one extra line in a build without the library (pinned
    // in test_e2e_cli.cpp); the expected outputs are those of a full build.
    const std::string weakLine = "       " + std::string(e2e::kExactNotBuiltIn) + "\n";
    for (size_t at; (at = out.find(weakLine)) != std::string::npos;)
        out.erase(at, weakLine.size());
#endif
#ifdef GRAFEQ_HAVE_NAUTY
    fs::path golden = dataDir() / "golden" / (std::string(c.name) + ".out");
#else
    // Without the library the default takes the steps of -e off.
    fs::path golden = offGolden(c.name);
#endif
    bool update = getenv("GRAFEQ_UPDATE_GOLDEN") != nullptr;
    if (update) {
        fs::create_directories(golden.parent_path());
        e2e::writeFile(golden, out);
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(out, e2e::readFile(golden));

    // Exactly the files named are written, and they hold what is expected.
    std::vector<std::string> written;
    for (const auto& f : fs::recursive_directory_iterator(dir.path)) {
        auto rel = fs::relative(f.path(), dir.path);
        if (f.is_regular_file() && std::find(before.begin(), before.end(), rel) == before.end())
            written.push_back(rel.string());
    }
    std::sort(written.begin(), written.end());
    std::vector<std::string> expected(c.files.begin(), c.files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    for (const char* f : c.files) {
        fs::path g = dataDir() / "golden" / (std::string(c.name) + "." + f);
        if (update)
            e2e::writeFile(g, e2e::readFile(dir.path / f));
        EXPECT_EQ(e2e::readFile(dir.path / f), e2e::readFile(g)) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(runs, e2eTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<e2eCase>& p) {
                             return std::string(p.param.name);
                         });

// The kind of verdict an output ends with, whatever the text that says it.
std::string verdictKindOf(const std::string& out) {
    if (out.find("ARE surely isomorphic") != std::string::npos)
        return "isomorphic";
    if (out.find("probably NOT") != std::string::npos)
        return "probably not";
    if (out.find("Not decided") != std::string::npos)
        return "undecided";
    if (out.find("surely NOT") != std::string::npos || out.find("SURELY NOT") != std::string::npos)
        return "surely not";
    return "none";
}

// Where the default takes the steps in another order than -e off, its
// verdict is the one -e off gives (the cases named exact aside: there the
// exact step decides what the search leaves open), and so is the status,
// which the table holds for both.
TEST(e2eExactOff, anotherOrderGivesTheSameVerdict) {
    int changed = 0;
    for (const e2eCase& c : cases()) {
        std::string name = c.name;
        if (!fs::exists(dataDir() / "golden" / (name + ".off.out")))
            continue;
        changed++;
        EXPECT_EQ(name.find("exact"), std::string::npos) << name;
        const std::string before = e2e::readFile(offGolden(name));
        const std::string now = e2e::readFile(dataDir() / "golden" / (name + ".out"));
        EXPECT_NE(verdictKindOf(before), "none") << name;
        EXPECT_EQ(verdictKindOf(now), verdictKindOf(before)) << name;
    }
    EXPECT_GT(changed, 0);
}

// With the exact step switched off, every run of the table gives its golden
// output and status unchanged.
TEST(e2eExactOff, everyRunAsBefore) {
    for (const e2eCase& c : cases()) {
        std::string name = c.name;
        if ((name.rfind("gen_", 0) != 0 && name.rfind("file_", 0) != 0) ||
            name.find("exact") != std::string::npos)
            continue;
        e2e::scratchDir dir(name + "-off");
        for (const char* sub : {"e2e", "real", "exact"})
            for (const auto& f : fs::directory_iterator(dataDir() / sub))
                fs::copy_file(f.path(), dir.path / f.path().filename());
        e2e::runResult r = e2e::run(dir.path, c.args + " -e off");
        EXPECT_EQ(r.status, c.status) << name;
        std::string expected = e2e::readFile(offGolden(name));
#ifndef GRAFEQ_HAVE_NAUTY
        // A build without the library points to it, unless -e off is given.
        const std::string note = "NOTE: this build of grafeq lacks the exact decision";
        size_t at = expected.find(note);
        if (at != std::string::npos)
            expected.erase(at, expected.find('\n', at) + 1 - at);
#endif
        EXPECT_EQ(e2e::maskTimes(r.out), expected) << name;
    }
}

// The same seed gives the same run, byte for byte, files included.
TEST(e2eRepeat, sameSeedSameRun) {
    e2e::scratchDir a("repeatA"), b("repeatB");
    const char* args = "70 -s 9 -t 1 -S res.txt -G g.col -H h.mat";
    e2e::runResult ra = e2e::run(a.path, args), rb = e2e::run(b.path, args);
    EXPECT_EQ(e2e::maskTimes(ra.out), e2e::maskTimes(rb.out));
    for (const char* f : {"res.txt", "g.col", "h.mat"})
        EXPECT_EQ(e2e::readFile(a.path / f), e2e::readFile(b.path / f)) << f;
}

// The number of workers changes nothing a run prints or writes: each pair
// below splits its rows into several bands, and 3 workers share them unevenly.
TEST(e2eWorkers, oneAndThreeWorkersGiveTheSameRun) {
    for (const char* args : {"300 -s 6 -S res.txt -G g.col -H h.col",
                             "260 -t 1 -d 0.2 -s 3 -S res.txt -G g.col -H h.col"}) {
        SCOPED_TRACE(args);
        e2e::scratchDir a("workers1"), b("workers3");
        e2e::runResult ra, rb;
        {
            e2e::scopedEnv env("GRAFEQ_THREADS", "1");
            ra = e2e::run(a.path, args);
        }
        {
            e2e::scopedEnv env("GRAFEQ_THREADS", "3");
            rb = e2e::run(b.path, args);
        }
        EXPECT_EQ(ra.status, 0) << ra.out;
        EXPECT_EQ(rb.status, 0) << rb.out;
        EXPECT_EQ(e2e::maskTimes(ra.out), e2e::maskTimes(rb.out));
        for (const char* f : {"res.txt", "g.col", "h.col"}) {
            EXPECT_TRUE(fs::exists(a.path / f)) << f;
            EXPECT_EQ(e2e::readFile(a.path / f), e2e::readFile(b.path / f)) << f;
        }
    }
}

} // namespace
