// The modes for scripts: a batch of pairs gives each pair the result of a
// separate run, the JSON Lines hold nothing else, and the classes of a
// collection are those of its construction.

#include <nlohmann/json.hpp>

#include <set>

#include "e2eUtil.h"

namespace fs = e2e::fs;
using fs::path;
using nlohmann::json;

namespace {

path e2eData() {
    return path(GRAFEQ_TEST_DATA) / "e2e";
}
path exactData() {
    return path(GRAFEQ_TEST_DATA) / "exact";
}
path collection() {
    return path(GRAFEQ_TEST_DATA) / "batch" / "classes.g6";
}

std::vector<json> jsonLines(const std::string& out) {
    std::vector<json> objects;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        json o = json::parse(line, nullptr, false);
        EXPECT_FALSE(o.is_discarded()) << "not a JSON line: " << line;
        objects.push_back(o);
    }
    return objects;
}

// The verdict a run's text gives, in the words of the JSON report.
std::pair<std::string, bool> verdictOfText(const std::string& text) {
    if (text.find("The graphs ARE surely isomorphic.") != std::string::npos)
        return {"isomorphic", true};
    if (text.find("probably NOT isomorphic") != std::string::npos)
        return {"not_isomorphic", false};
    if (text.find("surely NOT") != std::string::npos ||
        text.find("SURELY NOT") != std::string::npos)
        return {"not_isomorphic", true};
    if (text.find("Not decided") != std::string::npos)
        return {"undecided", false};
    return {"error", false};
}

struct pairCase {
    path g, h;
    bool needsExact = false; // without the exact step, the search runs to the budget
};

// Orders, edge counts and loops that differ, pairs the search decides, pairs
// the exact step decides either way, a search that ends unsure (-e off in the
// second group), and a file that is missing.
const std::vector<pairCase> kPairs = {
    {e2eData() / "order11.col", e2eData() / "edges5.col"},
    {e2eData() / "edges5.col", e2eData() / "edges6.col"},
    {e2eData() / "noloop.col", e2eData() / "loopAlone.col"},
    {e2eData() / "pair50_g.col", e2eData() / "pair50_h.col"},
    {e2eData() / "pair30_g.mat", e2eData() / "pair30_h.mat"},
    {e2eData() / "noniso40_g.col", e2eData() / "noniso40_h.col"},
    {e2eData() / "probnot12_g.col", e2eData() / "probnot12_h.col"},
    {exactData() / "srg28_1.col", exactData() / "srg28_2.col", true},
    {exactData() / "shrikhande.col", exactData() / "rook4x4.col", true},
    {exactData() / "loops_g.col", exactData() / "loops_iso.col", true},
    {e2eData() / "missing.col", e2eData() / "pair50_h.col"},
};

class pairsBatch : public ::testing::TestWithParam<const char*> {};

bool exactBuiltIn() {
    return e2e::shell("'" + e2e::binary() + "' --version").out.find("built in,") !=
           std::string::npos;
}

TEST_P(pairsBatch, eachPairHasTheResultOfASeparateRun) {
    const std::string switches = GetParam();
    e2e::scratchDir dir("pairs");
    std::vector<pairCase> pairs;
    for (const pairCase& c : kPairs)
        if (!c.needsExact || exactBuiltIn())
            pairs.push_back(c);
    std::ofstream list(dir.path / "list.txt");
    for (const pairCase& c : pairs)
        list << c.g.string() << " " << c.h.string() << "\n";
    list << "only-one-name\n";
    list << pairs[3].g.string() << " " << pairs[3].h.string() << "\n";
    list.close();

    e2e::runResult batch =
        e2e::shell("cd '" + dir.path.string() + "' && '" + e2e::binary() +
                   "' --pairs list.txt --json -S map " + switches + " 2>/dev/null");
    ASSERT_EQ(batch.status, 0) << batch.out;
    std::vector<json> objects = jsonLines(batch.out);
    ASSERT_EQ(objects.size(), pairs.size() + 2);

    for (size_t k = 0; k < pairs.size(); k++) {
        SCOPED_TRACE(pairs[k].g.filename().string() + " " + pairs[k].h.filename().string());
        const json& o = objects[k];
        const std::string sep = "sep." + std::to_string(k + 1);
        e2e::runResult alone =
            e2e::run(dir.path, "'" + pairs[k].g.string() + "' '" + pairs[k].h.string() + "' -S " +
                                   sep + " " + switches);
        EXPECT_EQ(o["line"], k + 1);
        EXPECT_EQ(o["G"], pairs[k].g.string());
        EXPECT_EQ(o["status"], alone.status);
        auto verdict = verdictOfText(alone.out);
        EXPECT_EQ(o["verdict"], verdict.first);
        EXPECT_EQ(o["sure"], verdict.second);
        // The mapping: in the object, and in a file of its own per pair,
        // the same as the separate run saved.
        const path mine = dir.path / ("map." + std::to_string(k + 1));
        EXPECT_EQ(fs::exists(mine), fs::exists(dir.path / sep));
        if (verdict.first == "isomorphic") {
            EXPECT_EQ(e2e::readFile(mine), e2e::readFile(dir.path / sep));
            std::ostringstream fromJson;
            int i = 1;
            for (int c : o["mapping"])
                fromJson << i++ << " " << c + 1 << "\n";
            EXPECT_EQ(fromJson.str(), e2e::readFile(mine));
        }
    }
    // A bad line is reported and the batch goes on.
    EXPECT_EQ(objects[pairs.size()]["verdict"], "error");
    EXPECT_EQ(objects[pairs.size() + 1]["verdict"], "isomorphic");
}

INSTANTIATE_TEST_SUITE_P(switches, pairsBatch, ::testing::Values("", "-s 3"));

TEST(jsonRun, oneObjectOnStandardOutputAndTheTextOnStandardError) {
    e2e::scratchDir dir("json");
    const std::string pair = "'" + kPairs[3].g.string() + "' '" + kPairs[3].h.string() + "'";
    e2e::runResult out = e2e::shell("'" + e2e::binary() + "' --json " + pair + " 2>/dev/null");
    e2e::runResult err = e2e::shell("'" + e2e::binary() + "' --json " + pair + " 2>&1 >/dev/null");
    e2e::runResult text = e2e::shell("'" + e2e::binary() + "' " + pair);
    ASSERT_EQ(out.status, 0);
    std::vector<json> objects = jsonLines(out.out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["verdict"], "isomorphic");
    EXPECT_EQ(objects[0]["n"], 50);
    EXPECT_GE(objects[0]["seconds"]["total"].get<double>(), 0.0);
    EXPECT_EQ(e2e::maskTimes(err.out), e2e::maskTimes(text.out));
    // A sure NOT that a run alone ends with status 1: status 0 here, the
    // status of the run in the object.
    e2e::runResult differ = e2e::shell("'" + e2e::binary() + "' --json '" + kPairs[1].g.string() +
                                       "' '" + kPairs[1].h.string() + "' 2>/dev/null");
    EXPECT_EQ(differ.status, 0);
    EXPECT_EQ(jsonLines(differ.out).at(0)["status"], 1);
    EXPECT_EQ(jsonLines(differ.out).at(0)["decided_by"], "edge count");
}

// The object of each way a run ends: what decided it, and the sizes of both
// graphs, from the run's own record (loops are not edges; both orders, and
// what each file held, are given when the orders differ; read as lists or
// as matrices).
TEST(jsonRun, eachEndNamesWhatDecidedAndBothSizes) {
    struct endCase {
        std::string pair, verdict, decidedBy;
        int n, nG, nH;
        long long edgesG, edgesH;
        bool needsExact = false;
    };
    const std::string no = "not_isomorphic", iso = "isomorphic";
    const std::vector<endCase> cases = {
        {"edges5.col order11.col", no, "order", 0, 10, 11, 5, 5},
        {"edges6.col order11.col -e off", no, "order", 0, 10, 11, 6, 5},
        {"edges5.col edges6.col", no, "edge count", 10, 10, 10, 5, 6},
        {"noloop.col twoloops.col", no, "loop count", 3, 3, 3, 1, 0},
        {"colours_g.col colours_more2.col", no, "colour multisets", 50, 50, 50, 625, 625},
        {"noniso40_g.col noniso40_h.col -e off", no, "forbidden matrix", 40, 40, 40, 400, 400},
        {"pair50_g.col pair50_h.col", iso, "search", 50, 50, 50, 625, 625},
        {"missing.col pair50_h.col", "error", "", 0, 0, 0, 0, 0},
        {"../exact/loops_g.col ../exact/loops_iso.col -e only", iso, "Traces", 200, 200, 200, 300,
         300, true},
    };
    for (const endCase& c : cases) {
        if (c.needsExact && !exactBuiltIn())
            continue;
        SCOPED_TRACE(c.pair);
        e2e::runResult r = e2e::shell("cd '" + e2eData().string() + "' && '" + e2e::binary() +
                                      "' --json " + c.pair + " 2>/dev/null");
        ASSERT_EQ(r.status, 0);
        const json o = jsonLines(r.out).at(0);
        EXPECT_EQ(o["verdict"], c.verdict);
        EXPECT_EQ(o["decided_by"], c.decidedBy);
        EXPECT_FALSE(o["reason"].get<std::string>().empty());
        EXPECT_EQ(o["n"], c.n);
        EXPECT_EQ(o["n_G"], c.nG);
        EXPECT_EQ(o["n_H"], c.nH);
        EXPECT_EQ(o["edges_G"], c.edgesG);
        EXPECT_EQ(o["edges_H"], c.edgesH);
    }
}

TEST(jsonRun, badCommandLinesAreRefused) {
    for (const char* args :
         {"--pairs", "--part 2/2 --pairs x", "--part 1 --classes x", "--json one.col",
          "--pairs x --classes y", "--classes x -G g.col", "--part 0/2 a.col b.col"}) {
        SCOPED_TRACE(args);
        e2e::runResult r = e2e::shell("'" + e2e::binary() + "' " + args + " 2>&1");
        EXPECT_EQ(r.status, 1) << r.out;
    }
    e2e::runResult r = e2e::shell("'" + e2e::binary() + "' --pairs /nonexistent/list 2>&1");
    EXPECT_EQ(r.status, 2) << r.out;
}

// The collection holds the 34 graphs of order 5, then a relabelling of each
// in the same order, then a line that is not a graph.
const long kGraphsOfOrder5 = 34;

TEST(classes, theClassesOfTheCollectionAreThoseOfItsConstruction) {
    e2e::runResult r = e2e::shell("'" + e2e::binary() + "' --classes '" + collection().string() +
                                  "' --json 2>/dev/null");
    ASSERT_EQ(r.status, 0);
    std::vector<json> objects = jsonLines(r.out);
    ASSERT_EQ(objects.size(), static_cast<size_t>(2 * kGraphsOfOrder5 + 1));
    std::set<std::string> hashes;
    for (long i = 1; i <= 2 * kGraphsOfOrder5; i++) {
        const json& o = objects[static_cast<size_t>(i - 1)];
        EXPECT_EQ(o["index"], i);
        EXPECT_EQ(o["class"], i <= kGraphsOfOrder5 ? i : i - kGraphsOfOrder5);
        EXPECT_EQ(o["n"], 5);
        if (!o["hash"].is_null()) {
            const json& twin = objects[static_cast<size_t>((i - 1) % kGraphsOfOrder5)];
            EXPECT_EQ(o["hash"], twin["hash"]);
            hashes.insert(o["hash"].get<std::string>());
        }
    }
    EXPECT_TRUE(hashes.empty() || hashes.size() == static_cast<size_t>(kGraphsOfOrder5));
    EXPECT_EQ(objects.back()["verdict"], "error");

    // The text: one line per class, its members' indices.
    e2e::runResult text =
        e2e::shell("'" + e2e::binary() + "' --classes '" + collection().string() + "' 2>/dev/null");
    EXPECT_EQ(text.out.substr(0, 20), "  1 :   1  35\n  2 : ");
}

TEST(classes, aShareTakesEveryModThGraph) {
    e2e::runResult r = e2e::shell("'" + e2e::binary() + "' --classes '" + collection().string() +
                                  "' --json --part 1/3 2>/dev/null");
    ASSERT_EQ(r.status, 0);
    std::vector<json> objects = jsonLines(r.out);
    ASSERT_EQ(objects.size(), 23u);
    for (const json& o : objects)
        EXPECT_EQ((o["index"].get<long>() - 1) % 3, 1);
}

TEST(against, oneGraphAgainstACollectionFindsItsClass) {
    e2e::scratchDir dir("against");
    std::ifstream in(collection());
    std::string line;
    for (int k = 0; k < 7; k++)
        std::getline(in, line);
    std::ofstream(dir.path / "g.g6") << line << "\n";
    e2e::runResult r =
        e2e::shell("cd '" + dir.path.string() + "' && '" + e2e::binary() + "' --against g.g6 '" +
                   collection().string() + "' --json 2>/dev/null");
    ASSERT_EQ(r.status, 0);
    std::vector<json> objects = jsonLines(r.out);
    ASSERT_EQ(objects.size(), static_cast<size_t>(2 * kGraphsOfOrder5 + 1));
    for (const json& o : objects) {
        long i = o["index"];
        SCOPED_TRACE(i);
        EXPECT_EQ(o["H"], collection().string() + ":" + std::to_string(i));
        if (i == 7 || i == 7 + kGraphsOfOrder5)
            EXPECT_EQ(o["verdict"], "isomorphic");
        else if (i == 2 * kGraphsOfOrder5 + 1)
            EXPECT_EQ(o["verdict"], "error");
        else
            EXPECT_EQ(o["verdict"], "not_isomorphic");
    }
}

} // namespace
