/*
 * Decides one pair of graphs or a whole batch in a single process and reports the results as text
 * or as one JSON object per line. batchMain parses the switches and hands over to one runner: for
 * a single pair, a list of pairs, one graph against a collection, or the classes of a collection.
 * Pairs go through decidePair, which runs grafeqMain with std::cout captured and turns the outcome
 * into a record. The classes are narrowed by cheap invariants first, then settled by hashes of
 * canonical forms or by decidePair. Globals and std::cout are shared, so pairs run one after
 * another; the workers take graph6 decoding and canonical forms.
 */
#include "batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>

#include <nettle/sha2.h>
#include <nlohmann/json.hpp>

#include "exact.h"
#include "formats/graph6.h"
#include "formats/graphDest.h"
#include "formats/graphFiles.h"
#include "individual.h"
#include "main.h"
#include "myThreads.h"
#include "progress.h"

#ifdef GRAFEQ_HAVE_NAUTY
#include "exactNauty.h"
#endif

namespace {

using json = nlohmann::ordered_json;

enum class batchMode { single, pairs, against, classes };

// Filled once by parseBatch and only read by the runners. The same parsed switches serve all pairs
// of a batch.
struct batchOptions {
    bool json = false;
    batchMode mode = batchMode::single;
    std::string list;       // --pairs
    std::string graph;      // --against
    std::string collection; // --against, --classes
    bool part = false;
    // The share as RES/MOD, read only when part is set; parsePart ensures 0 <= res < mod.
    long res = 0, mod = 1;
    std::vector<std::string> switches;   // the rest, for every pair
    std::vector<std::string> positional; // the pair of a single --json run
    bool withMapping = false;            // -S given
    std::string mappingFile;             // its value
};

// Sends std::cout to another buffer for the lifetime of the object.
class coutTo {
public:
    // Objects must end in the reverse order of their creation, since each restores the buffer it
    // found: decidePair's capture nests inside the one batchMain may hold for --json. std::cout is
    // global, so output from other threads would be diverted too.
    explicit coutTo(std::streambuf* to) : saved(std::cout.rdbuf(to)) {}
    coutTo(const coutTo&) = delete;
    coutTo& operator=(const coutTo&) = delete;
    ~coutTo() { std::cout.rdbuf(saved); }

private:
    std::streambuf* saved;
};

// Trailing blanks and newlines are dropped before the last newline is looked for. For "a\nERROR:
// x\n" the end is at index 9 and the newline before it at 1, which gives "ERROR: x". Text of
// blanks alone gives an empty string.
std::string lastLine(const std::string& text) {
    size_t end = text.find_last_not_of(" \n\r\t");
    if (end == std::string::npos)
        return "";
    size_t start = text.rfind('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end + 1 - start);
}

// The record of the run that has just ended with status: the run's own
// record; a run that ended without a verdict (an error) says why in its last
// line, and its status is never 0.
runVerdict verdictOfRun(int status, const std::string& text) {
    runVerdict v = lastRunVerdict();
    v.status = status;
    if (v.kind == verdictKind::error) {
        v.reason = lastLine(text);
        if (v.status == 0)
            v.status = exitFailure;
    }
    return v;
}

const char* kindName(verdictKind k) {
    // Without a default case the compiler can warn about an enumerator added later. The strings
    // are values of the JSON output, so changing one changes what its readers see.
    switch (k) {
    case verdictKind::isomorphic:
        return "isomorphic";
    case verdictKind::notIsomorphic:
        return "not_isomorphic";
    case verdictKind::undecided:
        return "undecided";
    case verdictKind::error:
        break;
    }
    return "error";
}

json verdictObject(const runVerdict& v, const std::string& g, const std::string& h,
                   bool withMapping) {
    // The ordered JSON type keeps the order of insertion, so the order of these assignments is the
    // order of the fields in the output.
    json o;
    o["G"] = g;
    o["H"] = h;
    o["verdict"] = kindName(v.kind);
    o["sure"] = v.sure;
    o["decided_by"] = v.decidedBy;
    o["reason"] = v.reason;
    o["n"] = v.n;
    o["n_G"] = v.nG;
    o["n_H"] = v.nH;
    o["edges_G"] = v.edgesG;
    o["edges_H"] = v.edgesH;
    json seconds = json::object();
    // Phases that share a name are added up: two entries of 0.5 s and 0.25 s under one name give
    // 0.75.
    for (const phaseTime& p : v.phases)
        seconds[p.name] = seconds.value(p.name, 0.0) + p.seconds;
    seconds["total"] = v.totalSeconds;
    o["seconds"] = seconds;
    o["status"] = v.status;
    // The field is left out, not set to null, when no mapping was asked for or the pair is not
    // isomorphic.
    if (withMapping && v.kind == verdictKind::isomorphic)
        o["mapping"] = v.mapping;
    return o;
}

// ---------------------------------------------------------------------------
// The progress line of a batch
// ---------------------------------------------------------------------------

class batchProgress {
public:
    // Nothing is drawn unless standard error is a terminal, so a log file gets no control
    // sequences.
    explicit batchProgress(long total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) {
        startMs_ = monotonicMs();
    }
    batchProgress(const batchProgress&) = delete;
    batchProgress& operator=(const batchProgress&) = delete;
    ~batchProgress() {
        if (drawn_)
            std::cerr << "\r\033[K" << std::flush;
    }
    /// Erases the line, before anything else is written to the terminal;
    /// the next done() draws it again.
    void clear() {
        if (drawn_)
            std::cerr << "\r\033[K" << std::flush;
        drawn_ = false;
        // Moving the last drawing far into the past lets the next done() pass the 250 ms limit and
        // redraw at once.
        lastMs_ = -1000000;
    }
    void done(long count) {
        if (!shown_)
            return;
        long long now = monotonicMs();
        // At most four drawings a second, except that the final count is drawn whatever the time.
        if (now - lastMs_ < 250 && count < total_)
            return;
        lastMs_ = now;
        double seconds = static_cast<double>(now - startMs_) / 1000.0;
        // The remaining time assumes the average rate so far: 30 of 100 after 6 s is 5 per second,
        // so 70 / 5 = 14 s are left. The tests for zero avoid dividing by it at the very start.
        double rate = seconds > 0 ? static_cast<double>(count) / seconds : 0;
        char buf[200];
        snprintf(buf, sizeof buf, "\r\033[Kgrafeq: %ld/%ld done, %.1f/s, %.0f s left", count,
                 total_, rate, rate > 0 ? static_cast<double>(total_ - count) / rate : 0.0);
        std::cerr << buf << std::flush;
        drawn_ = true;
    }

private:
    long total_;
    bool shown_;
    bool drawn_ = false;
    long long startMs_ = 0;
    long long lastMs_ = -1000000;
};

// ---------------------------------------------------------------------------
// Collections
// ---------------------------------------------------------------------------

bool endsWith(const std::string& s, const char* tail) {
    // Only s is folded to lower case, so tail must be given in lower case: "X.G6" ends with ".g6",
    // but a tail of ".G6" would match nothing.
    size_t len = strlen(tail);
    if (s.size() < len)
        return false;
    for (size_t i = 0; i < len; i++)
        if (tolower(static_cast<unsigned char>(s[s.size() - len + i])) != tail[i])
            return false;
    return true;
}

// A graph6 or sparse6 file by -F or its extension; else a list of names.
bool isGraph6Collection(const std::string& name) {
    // inputFormat is a global set by the scan of the command line, so this gives the right answer
    // only after parseBatch has run.
    if (inputFormat == formatGraph6 || inputFormat == formatSparse6)
        return true;
    return endsWith(name, ".g6") || endsWith(name, ".s6");
}

// The lines of a file (standard input for "-"), without their ends; false
// when it cannot be opened.
bool readLines(const std::string& name, std::vector<std::string>& lines) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (name != "-") {
        file.open(name);
        if (!file)
            return false;
        in = &file;
    }
    // getline removes only the newline, so a file with CRLF ends keeps its '\r'; blankText and the
    // trimming in collectionMembers allow for that.
    std::string line;
    while (std::getline(*in, line))
        lines.push_back(line);
    return true;
}

bool blankText(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// One graph of a collection as the classes and --against take it.
struct member {
    // Counted before any share is taken. It selects the share, numbers the output and names the
    // mapping file of a pair.
    long index = 0;
    std::string name; // as a separate run names it
    std::string line; // the graph6 line, in a graph6 collection
};

// The members of a collection in order, each numbered from 1 (blank lines
// are not members). False when the collection cannot be read.
bool collectionMembers(const std::string& name, std::vector<member>& members) {
    std::vector<std::string> lines;
    if (!readLines(name, lines))
        return false;
    const bool g6 = isGraph6Collection(name);
    long index = 0;
    for (std::string& line : lines) {
        // Skipped lines do not use up a number, so a blank line between two graphs leaves them
        // numbered 1 and 2.
        if (g6 ? graph6LineIsBlank(line) : blankText(line))
            continue;
        member m;
        m.index = ++index;
        if (g6) {
            // The form "file:K" names the K-th graph of the file, as decidePair's graph arguments
            // do.
            m.name = name + ":" + std::to_string(index);
            // Swapping hands the text over without copying it; lines is not used again after this
            // loop.
            m.line.swap(line);
        } else {
            // Both searches succeed because blank lines were skipped above. Inner blanks stay part
            // of the name.
            size_t a = line.find_first_not_of(" \t"), b = line.find_last_not_of(" \t\r");
            m.name = line.substr(a, b + 1 - a);
        }
        members.push_back(std::move(m));
    }
    return true;
}

bool inShare(const batchOptions& o, long index) {
    // Numbers start at 1 but remainders at 0: the share 1/3 takes the members 2, 5, 8 and so on.
    // The shares 0/MOD to MOD-1/MOD together cover each member exactly once.
    return !o.part || (index - 1) % o.mod == o.res;
}

// A file of the collection's format holding the lines given, so that a
// member of a large graph6 file is read without reading the whole file again.
class scratchFile {
public:
    // Creates an empty file under a unique name and keeps only the name; write() opens it again.
    // On failure the name stays empty, which ok() reports and the destructor respects.
    explicit scratchFile(const std::string& like) {
        const char* dir = getenv("TMPDIR");
        // The extension lets the reader recognise the format by name, as with the collection
        // itself.
        std::string ext = endsWith(like, ".s6") ? ".s6" : ".g6";
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/grafeq-XXXXXX" + ext;
        // mkstemps replaces the XXXXXX in place, so it needs a writable buffer with a terminating
        // zero. The suffix length tells it to leave the extension alone.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        int fd = mkstemps(buf.data(), static_cast<int>(ext.size()));
        if (fd >= 0) {
            close(fd);
            name_ = buf.data();
        }
    }
    scratchFile(const scratchFile&) = delete;
    scratchFile& operator=(const scratchFile&) = delete;
    ~scratchFile() {
        if (!name_.empty())
            unlink(name_.c_str());
    }
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    void write(const std::vector<const std::string*>& lines) {
        // Each write replaces the former content, so line K written here is the graph ":K". The
        // stream closes at the end of the function, which puts the lines on disk before a reader
        // opens the file.
        std::ofstream out(name_, std::ios::trunc);
        for (const std::string* l : lines)
            out << *l << "\n";
    }

private:
    std::string name_;
};

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------

bool parsePart(const char* text, long& res, long& mod) {
    // "1/4" gives res 1 and mod 4. "/4" fails because no digits were read, "1/4x" because text is
    // left over, and "4/4" because res must be below mod. res and mod may be changed even on
    // failure, so the caller must not use them then.
    char* end = nullptr;
    res = strtol(text, &end, 10);
    if (end == text || *end != '/')
        return false;
    const char* m = end + 1;
    mod = strtol(m, &end, 10);
    return end != m && *end == '\0' && mod >= 1 && res >= 0 && res < mod;
}

// Fills o from the command line; -1 when a batch should follow, else the
// exit status after the refusal (or help) printed.
int parseBatch(int argc, char* argv[], batchOptions& o) {
    // The batch's own switches are taken out here and the others collected in rest, with the
    // program name in front, so that scanCommandLine sees an ordinary command line.
    std::vector<char*> rest = {argv[0]};
    int modes = 0;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // True when count more arguments follow the one at i, which is checked before any ++i
        // reads them.
        auto need = [&](int count) { return i + count < argc; };
        if (a == "--json") {
            o.json = true;
        } else if (a == "--pairs") {
            if (!need(1))
                return refuseCommandLine("The switch --pairs needs a list of pairs (or -).");
            o.mode = batchMode::pairs;
            o.list = argv[++i];
            modes++;
        } else if (a == "--against") {
            if (!need(2))
                return refuseCommandLine("The switch --against needs a graph and a collection.");
            o.mode = batchMode::against;
            o.graph = argv[++i];
            o.collection = argv[++i];
            modes++;
        } else if (a == "--classes") {
            if (!need(1))
                return refuseCommandLine("The switch --classes needs a collection.");
            o.mode = batchMode::classes;
            o.collection = argv[++i];
            modes++;
        } else if (a == "--part") {
            if (!need(1) || !parsePart(argv[i + 1], o.res, o.mod))
                return refuseCommandLine("The switch --part needs RES/MOD, two whole numbers "
                                         "with 0 <= RES < MOD.");
            o.part = true;
            i++;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (modes > 1)
        return refuseCommandLine("Only one of --pairs, --against and --classes at a time.");
    if (o.part && o.mode == batchMode::single)
        return refuseCommandLine("The switch --part takes a share of --pairs, --against or "
                                 "--classes.");
    // The other switches are checked once, as a run would check them; two
    // names stand in for the pairs still to come.
    static char placeholderG[] = "g.col", placeholderH[] = "h.col";
    // Marks where the user's arguments end, so that the placeholders added below are not copied
    // into the switches.
    const size_t given = rest.size();
    if (o.mode != batchMode::single) {
        rest.push_back(placeholderG);
        rest.push_back(placeholderH);
    }
    std::vector<char*> positional;
    // What the scan prints is held back: it is shown when the scan ends the run, and dropped when
    // the batch goes on.
    std::ostringstream said;
    int status;
    {
        coutTo capture(said.rdbuf());
        try {
            status = scanCommandLine(static_cast<int>(rest.size()), rest.data(), positional);
        } catch (const runEnd& end) {
            status = end.status;
        }
    }
    // A negative status means that the command line was accepted; zero or more is an exit status,
    // such as that of a help text.
    if (status >= 0) {
        std::cout << said.str() << std::flush;
        return status;
    }
    // The two placeholders must be the only graph names. With --pairs list x.col the scan finds
    // three, which is refused.
    if (o.mode != batchMode::single && positional.size() != 2)
        return refuseCommandLine("No graph files with --pairs, --against or --classes: they "
                                 "name their graphs themselves.");
    if (o.mode == batchMode::single && positional.size() != 2)
        return refuseCommandLine("--json alone decides one pair of graph files.");
    if (o.mode != batchMode::single && (saveFirstG || saveSecG))
        return refuseCommandLine("-G and -H save the graphs of one pair; not with --pairs, "
                                 "--against or --classes.");
    // The scan left the name in a global, and decidePair calls resetGlobals before each run, so
    // the value is copied now.
    o.withMapping = saveIsomFile != nullptr;
    if (o.withMapping)
        o.mappingFile = saveIsomFile;
    // Splits the arguments of a single run into switches and graph names. The search compares
    // pointers, not text, so a switch's value that reads the same as a graph name is still kept as
    // a switch.
    for (size_t k = 1; k < given; k++) {
        if (o.mode == batchMode::single &&
            std::find(positional.begin(), positional.end(), rest[k]) != positional.end())
            o.positional.push_back(rest[k]);
        else
            o.switches.push_back(rest[k]);
    }
    return -1;
}

// The switches of the pair numbered k of a batch: -S names a file per pair.
std::vector<std::string> pairSwitches(const batchOptions& o, long k) {
    // With -Smap the pair 7 gets "-Smap.7" added behind the user's own switches, so that the
    // mappings of a batch do not overwrite one another.
    std::vector<std::string> s = o.switches;
    if (o.withMapping && o.mode != batchMode::single)
        s.push_back("-S" + o.mappingFile + "." + std::to_string(k));
    return s;
}

// Writes a pair's result: its object, or its text.
void reportPair(const batchOptions& o, std::ostream& out, const json& obj, const std::string& text,
                batchProgress* progress = nullptr) {
    // The progress line sits on the terminal without a newline, so it is erased first or the text
    // would run on from it.
    if (progress != nullptr && !text.empty())
        progress->clear();
    if (o.json) {
        // With --json the text for a person goes to standard error and out carries objects alone,
        // one per line. Each is flushed, so a program at the other end of a pipe gets every result
        // as soon as it is known.
        std::cerr << text;
        out << obj.dump() << "\n" << std::flush;
    } else {
        out << text << std::flush;
    }
}

// The object for a line that never reaches decidePair; the fields not set here keep the defaults
// of runVerdict.
json errorObject(const std::string& g, const std::string& h, const std::string& reason) {
    runVerdict v;
    v.kind = verdictKind::error;
    v.status = exitFailure;
    v.reason = reason;
    return verdictObject(v, g, h, false);
}

int runSingle(const batchOptions& o, std::ostream& out) {
    std::string text;
    runVerdict v = decidePair(o.switches, o.positional[0], o.positional[1], text);
    reportPair(o, out, verdictObject(v, o.positional[0], o.positional[1], o.withMapping), text);
    // The exit status says that the run was carried out; an error of the pair itself is in the
    // object's status and reason.
    return exitOk;
}

int runPairs(const batchOptions& o, std::ostream& out) {
    std::vector<std::string> lines;
    if (!readLines(o.list, lines)) {
        std::cout << "ERROR: cannot open the list of pairs '" << o.list << "'." << std::endl;
        return exitFileError;
    }
    // Holds pointers into lines, so lines must not grow or shrink while the loop below runs.
    std::vector<std::pair<long, std::string*>> todo;
    long number = 0;
    // The number rises only for lines that are not blank, because && stops before ++number. It
    // rises before the share is tested, so a pair has the same number in every share.
    for (std::string& line : lines)
        if (!blankText(line) && inShare(o, ++number))
            todo.emplace_back(number, &line);
    batchProgress progress(static_cast<long>(todo.size()));
    long done = 0;
    for (auto& item : todo) {
        std::istringstream words(*item.second);
        std::vector<std::string> names;
        for (std::string w; words >> w;)
            names.push_back(w);
        json obj;
        std::string text;
        // A malformed line gets its own error result and the batch goes on with the next one.
        if (names.size() != 2) {
            text = "ERROR: line " + std::to_string(item.first) + " of " + o.list + " holds " +
                   std::to_string(names.size()) + " names; a pair is two graph names.\n";
            obj = errorObject(names.empty() ? "" : names[0], names.size() > 1 ? names[1] : "",
                              lastLine(text));
        } else {
            runVerdict v = decidePair(pairSwitches(o, item.first), names[0], names[1], text);
            obj = verdictObject(v, names[0], names[1], o.withMapping);
        }
        obj["line"] = item.first;
        reportPair(o, out, obj, text, &progress);
        progress.done(++done);
    }
    return exitOk;
}

int runAgainst(const batchOptions& o, std::ostream& out) {
    std::vector<member> members;
    if (!collectionMembers(o.collection, members)) {
        std::cout << "ERROR: cannot open the collection '" << o.collection << "'." << std::endl;
        return exitFileError;
    }
    // Settled once before the loop, because the test reads a global and decidePair resets the
    // globals for each pair.
    const bool g6 = isGraph6Collection(o.collection);
    scratchFile scratch(o.collection);
    if (g6 && !scratch.ok()) {
        std::cout << "ERROR: cannot make a temporary file." << std::endl;
        return exitFileError;
    }
    long total = 0;
    for (const member& m : members)
        total += inShare(o, m.index);
    // The total counts this share alone, so the progress line reaches its end for a share as well.
    batchProgress progress(total);
    long done = 0;
    for (const member& m : members) {
        if (!inShare(o, m.index))
            continue;
        std::string text, h = m.name;
        if (g6) {
            // The scratch file holds just this member, so its name there is ":1" whatever its
            // index in the collection.
            scratch.write({&m.line});
            h = scratch.name() + ":1";
        }
        runVerdict v = decidePair(pairSwitches(o, m.index), o.graph, h, text);
        // The object names the member as the collection does; the temporary name in h would mean
        // nothing to a reader once the file is gone.
        json obj = verdictObject(v, o.graph, m.name, o.withMapping);
        obj["index"] = m.index;
        reportPair(o, out, obj, text, &progress);
        progress.done(++done);
    }
    return exitOk;
}

// ---------------------------------------------------------------------------
// Classes
// ---------------------------------------------------------------------------

struct classGraph {
    classEntry entry;
    exactGraph g;
    // Points into the members vector of runClasses, which must outlive the graphs and keep its
    // size.
    const member* source = nullptr;
    std::vector<long long> key;    // the cheap invariants
    std::vector<long long> colour; // per vertex: its degree and triangles
};

// Reads one member into g: its graph6 line, or its file through the
// program's reader. Empty on success, else the fault.
std::string readMember(const member& m, exactGraph& g) {
    valueMatrix none = nullptr;
    graphDest dest(none, g, edgeListUse::always);
    // A member of a graph6 collection carries its line; an empty line means that name is a file.
    // This branch does not touch std::cout, so it can run on several workers at once.
    if (!m.line.empty()) {
        std::string fault;
        decodeGraph6Line(m.line, dest, fault);
        return fault;
    }
    // loadGraph reads two graphs, so the member is passed as both and the second copy is thrown
    // away.
    exactGraph other;
    valueMatrix none2 = nullptr;
    graphDest second(none2, other, edgeListUse::always);
    std::ostringstream said;
    // This redirects the global std::cout, so the branch must stay on one thread; runClasses calls
    // it in a plain loop for lists of names.
    coutTo capture(said.rdbuf());
    try {
        loadGraph(m.name.c_str(), m.name.c_str(), dest, second);
    } catch (const runEnd&) {
        std::string why = lastLine(said.str());
        // An empty result would mean success, so a run that ended without printing a reason still
        // gets a text.
        return why.empty() ? "cannot be read" : why;
    }
    freeValueMatrix(none);
    freeValueMatrix(none2);
    return "";
}

// Order, edges, loops, the degree sequence and, up to a few thousand
// vertices, the sorted numbers of triangles at each vertex.
std::vector<long long> cheapInvariants(const exactGraph& g, std::vector<long long>& colour) {
    // Isomorphic graphs get equal keys, so different keys prove that two graphs differ; equal keys
    // prove nothing and only put them in one bucket. The colour given back holds the same facts
    // per vertex, in the graph's own numbering.
    const int n = g.n;
    std::vector<long long> key = {n, static_cast<long long>(g.from.size()),
                                  static_cast<long long>(g.loops.size())};
    std::vector<long long> degree(static_cast<size_t>(n), 0);
    for (size_t e = 0; e < g.from.size(); e++) {
        degree[static_cast<size_t>(g.from[e])]++;
        degree[static_cast<size_t>(g.to[e])]++;
    }
    // Keeps the degrees by vertex, since degree itself is sorted for the key.
    std::vector<long long> byVertex = degree;
    colour = degree;
    std::sort(degree.begin(), degree.end());
    key.insert(key.end(), degree.begin(), degree.end());
    // The adjacency is a bit matrix of n * n bits, 2 MiB at 4096 vertices; the limit bounds that
    // memory and the time spent per edge. Graphs of two vertices or fewer have no triangles.
    if (n <= 4096 && n > 2) {
        const size_t words = (static_cast<size_t>(n) + 63) / 64;
        std::vector<uint64_t> rows(words * static_cast<size_t>(n), 0);
        for (size_t e = 0; e < g.from.size(); e++) {
            size_t u = static_cast<size_t>(g.from[e]), v = static_cast<size_t>(g.to[e]);
            rows[u * words + v / 64] |= uint64_t(1) << (v % 64);
            rows[v * words + u / 64] |= uint64_t(1) << (u % 64);
        }
        std::vector<long long> triangles(static_cast<size_t>(n), 0);
        for (size_t e = 0; e < g.from.size(); e++) {
            size_t u = static_cast<size_t>(g.from[e]), v = static_cast<size_t>(g.to[e]);
            // The common neighbours of an edge's ends are the triangles on that edge. A vertex
            // meets each of its triangles through two edges, so it counts every triangle twice: in
            // a single triangle each vertex gets 2. That is the same for isomorphic graphs, which
            // is all the key needs.
            long long common = 0;
            for (size_t w = 0; w < words; w++)
                common += __builtin_popcountll(rows[u * words + w] & rows[v * words + w]);
            triangles[u] += common;
            triangles[v] += common;
        }
        // Each vertex's degree with its triangles, so that the pairs count.
        std::vector<std::pair<long long, long long>> both;
        for (size_t v = 0; v < static_cast<size_t>(n); v++)
            both.emplace_back(byVertex[v], triangles[v]);
        colour.resize(static_cast<size_t>(n));
        // Packs degree and triangles into one number. The doubled count is at most (n-1)(n-2),
        // below n * n, so two different pairs cannot collide: in the complete graph on 4 vertices
        // each gets 3 * 16 + 6 = 54.
        for (size_t v = 0; v < static_cast<size_t>(n); v++)
            colour[v] = byVertex[v] * (static_cast<long long>(n) * n) + triangles[v];
        // Sorted by degree and then by triangles. The sorted degrees are in the key already, so
        // the second numbers alone complete the pairs.
        std::sort(both.begin(), both.end());
        for (auto& p : both)
            key.push_back(p.second);
    }
    return key;
}

// Mixes in the numbers one by one, so their order matters. Two keys with the same hash do no harm,
// since the map compares the whole keys.
struct keyHash {
    size_t operator()(const std::vector<long long>& k) const {
        uint64_t h = 1469598103934665603ULL;
        for (long long x : k)
            h = (h ^ static_cast<uint64_t>(x)) * 1099511628211ULL;
        return static_cast<size_t>(h);
    }
};

// Canonical labelling is slow on dense graphs of many vertices whose
// invariants leave the vertices in few cells: the library must refine and
// search from there on about n^2 / 2 entries, where the pair search is fast.
// There the classes come from the search, pair by pair.
bool searchDecides(const exactGraph& g, const std::vector<long long>& colour) {
    const double n = g.n;
    if (n < 200)
        return false;
    // The share of possible edges that are present: 200 vertices with 9950 edges give 19900 /
    // 39800 = 0.5, well inside the range for the search.
    double density = 2.0 * static_cast<double>(g.from.size()) / (n * (n - 1));
    if (density < 0.2 || density > 0.8)
        return false;
    std::vector<long long> cells = colour;
    std::sort(cells.begin(), cells.end());
    size_t distinct = static_cast<size_t>(std::unique(cells.begin(), cells.end()) - cells.begin());
    // True when the vertices have fewer distinct colours than a quarter of their number: below 50
    // for a graph of 200 vertices.
    return 4 * distinct < static_cast<size_t>(g.n);
}

void printClassesText(std::ostream& out, const std::vector<classGraph>& graphs) {
    // The key is the index of a class's first graph, so the ordered map prints classes by first
    // appearance. The number printed in front merely counts the classes; graphs that could not be
    // read are left out.
    std::map<long, std::vector<long>> classes;
    for (const classGraph& c : graphs)
        if (c.entry.error.empty())
            classes[c.entry.cls].push_back(c.entry.index);
    long number = 0;
    char buf[40];
    for (auto& cls : classes) {
        snprintf(buf, sizeof buf, "%3ld :", ++number);
        out << buf;
        size_t k = 0;
        for (long idx : cls.second) {
            // Fifteen indices to a line; the five spaces match the width of the "%3ld :" in front
            // of the first line.
            if (k > 0 && k % 15 == 0)
                out << "\n     ";
            snprintf(buf, sizeof buf, " %3ld", idx);
            out << buf;
            k++;
        }
        out << "\n";
    }
}

// Runs body(k) for k = 0 .. count-1 on the workers, in chunks; each k is
// written by one task only.
void forEachOnWorkers(size_t count, const std::function<void(size_t)>& body) {
    // The number of tasks is rounded up: 130 items make three, for 0-63, 64-127 and 128-129, and
    // no items make none. body runs for several k at once, so it may write only what belongs to
    // its own k.
    const size_t chunk = 64;
    runTasks(static_cast<long>((count + chunk - 1) / chunk), [&](long t) {
        const size_t first = static_cast<size_t>(t) * chunk;
        for (size_t k = first; k < std::min(count, first + chunk); k++)
            body(k);
#ifdef GRAFEQ_HAVE_NAUTY
        // The library's storage of this worker, given back at the end of
        // each task: the workers outlive the classes.
        exactNautyRelease();
#endif
    });
}

int runClasses(const batchOptions& o, std::ostream& out) {
    std::vector<member> members;
    if (!collectionMembers(o.collection, members)) {
        std::cout << "ERROR: cannot open the collection '" << o.collection << "'." << std::endl;
        return exitFileError;
    }
    std::vector<classGraph> graphs;
    for (const member& m : members) {
        if (!inShare(o, m.index))
            continue;
        classGraph c;
        // members is complete by now and does not change again, so the pointer stays good.
        c.source = &m;
        c.entry.index = m.index;
        c.entry.name = m.name;
        graphs.push_back(std::move(c));
    }
    // A graph6 line is decoded on any worker; a file goes through the
    // program's reader, one at a time.
    auto readOne = [&graphs](size_t k) {
        // Each call writes its own element of graphs and the vector keeps its size, so calls for
        // different k do not disturb one another.
        classGraph& c = graphs[k];
        c.entry.error = readMember(*c.source, c.g);
        if (c.entry.error.empty()) {
            c.entry.n = c.g.n;
            c.entry.edges = static_cast<long long>(c.g.from.size());
            c.key = cheapInvariants(c.g, c.colour);
        }
    };
    const bool g6 = isGraph6Collection(o.collection);
    if (g6)
        forEachOnWorkers(graphs.size(), readOne);
    else
        for (size_t k = 0; k < graphs.size(); k++)
            readOne(k);
    // Faults are printed here, after all reading is done, so they come in collection order and not
    // as the workers happen to finish.
    for (const classGraph& c : graphs)
        if (!c.entry.error.empty())
            std::cerr << "ERROR: " << c.entry.name << ": " << c.entry.error << std::endl;
    batchProgress progress(static_cast<long>(graphs.size()));
    // Graphs in buckets of equal invariants, each in collection order.
    std::unordered_map<std::vector<long long>, std::vector<size_t>, keyHash> buckets;
    // Remembers the buckets by first appearance, since the map has no useful order. The pointers
    // hold because an unordered_map does not move its elements when it grows.
    std::vector<std::vector<size_t>*> order;
    for (size_t k = 0; k < graphs.size(); k++) {
        if (!graphs[k].entry.error.empty())
            continue;
        auto& b = buckets[graphs[k].key];
        if (b.empty())
            order.push_back(&b);
        b.push_back(k);
    }
    // Shares are merged by their hashes: every graph of a share gets its
    // canonical form. Elsewhere a bucket of dense graphs goes to the search.
    std::vector<char> bySearch(graphs.size(), 0);
    std::vector<size_t> canonical;
    for (std::vector<size_t>* bucket : order) {
        // Without the library all buckets go to the search. The first graph can speak for its
        // bucket: equal keys mean the same order, the same edge count and the same colours, up to
        // numbering. A graph alone in its bucket still gets a form, so that its hash can be
        // reported.
        bool search = !exactAvailable() ||
                      (!o.part && bucket->size() > 1 &&
                       searchDecides(graphs[bucket->front()].g, graphs[bucket->front()].colour));
        for (size_t k : *bucket) {
            bySearch[k] = search ? 1 : 0;
            if (!search)
                canonical.push_back(k);
        }
    }
    // Equal hashes stand for equal canonical forms, which are not kept: a
    // dense graph's form is 8 bytes an edge.
    forEachOnWorkers(canonical.size(), [&](size_t j) {
        // Each task writes only the entry of its own graph. An empty form means failure and leaves
        // the hash empty, which the next loop looks for.
        classEntry& e = graphs[canonical[j]].entry;
        std::string method;
        std::string form =
            canonicalForm(graphs[canonical[j]].g, method, &graphs[canonical[j]].colour);
        if (!form.empty()) {
            e.hash = sha256Hex(form);
            e.decidedBy = "canonical form";
        }
    });
    // A bucket where the library failed on a graph goes to the search whole:
    // that graph has no form to compare.
    for (std::vector<size_t>* bucket : order)
        for (size_t k : *bucket)
            if (!bySearch[k] && graphs[k].entry.hash.empty()) {
                // Hashes already found in this bucket are cleared, so that no graph reports a hash
                // while its class came from the search.
                for (size_t other : *bucket) {
                    bySearch[other] = 1;
                    graphs[other].entry.hash.clear();
                }
                break;
            }
    scratchFile scratch(o.collection);
    // The graphs labelled above count as done before the search begins; the search adds its own
    // one at a time.
    long done = static_cast<long>(canonical.size());
    progress.done(done);
    for (std::vector<size_t>* bucket : order) {
        std::unordered_map<std::string, long> firstOfHash;
        std::vector<size_t> representatives;
        for (size_t k : *bucket) {
            classEntry& e = graphs[k].entry;
            if (!bySearch[k]) {
                // emplace keeps an entry that is already there, so a class bears the index of its
                // first graph: indices 3, 5, 9 with hashes x, y, x get the classes 3, 5, 3.
                e.cls = firstOfHash.emplace(e.hash, e.index).first->second;
                continue;
            }
            // No other graph shares its key, so it is a class of its own without any comparison.
            if (bucket->size() == 1) {
                e.cls = e.index;
                e.decidedBy = "invariants";
                continue;
            }
            e.decidedBy = "search";
            e.cls = e.index;
            // One graph stands for each class found so far in the bucket. Isomorphism is
            // transitive, so a match with it settles the class without comparing the other
            // members.
            for (size_t r : representatives) {
                std::string text, a = graphs[r].entry.name, b = e.name;
                if (g6 && scratch.ok()) {
                    // Both lines go into one small file as its first and second graph. Without a
                    // scratch file the "file:K" names are used, which lead to the same graphs
                    // through the whole collection.
                    scratch.write({&graphs[r].source->line, &graphs[k].source->line});
                    a = scratch.name() + ":1";
                    b = scratch.name() + ":2";
                }
                runVerdict v = decidePair(o.switches, a, b, text);
                if (v.kind == verdictKind::isomorphic) {
                    e.cls = graphs[r].entry.index;
                    break;
                }
            }
            // The class still being its own index means that no representative matched, so this
            // graph founds a class and later ones are compared with it.
            if (e.cls == e.index)
                representatives.push_back(k);
            progress.done(++done);
        }
    }
    if (!o.json) {
        printClassesText(out, graphs);
        return exitOk;
    }
    // Written in collection order once all classes are settled; graphs that could not be read
    // appear here with their error.
    for (const classGraph& c : graphs) {
        const classEntry& e = c.entry;
        json obj;
        obj["index"] = e.index;
        obj["graph"] = e.name;
        if (!e.error.empty()) {
            obj["verdict"] = "error";
            obj["reason"] = e.error;
        } else {
            obj["class"] = e.cls;
            obj["n"] = e.n;
            obj["edges"] = e.edges;
            // null marks a class that did not come from a canonical form.
            obj["hash"] = e.hash.empty() ? json(nullptr) : json(e.hash);
            obj["decided_by"] = e.decidedBy;
        }
        out << obj.dump() << "\n";
    }
    out << std::flush;
    return exitOk;
}

} // namespace

// ---------------------------------------------------------------------------
// The one pair
// ---------------------------------------------------------------------------

namespace {
// A file this small holds a pair that takes less time than starting the
// workers of each parallel step; the results do not depend on their number.
const off_t kSmallFileBytes = off_t{16} * 1024;

// True when the graph's file (without a ":K" that is not part of its name)
// is a small regular file.
bool smallInput(const std::string& name) {
    // The full name is tried first because a colon may belong to it; only then is "big.g6:3" cut
    // to "big.g6". The size is that of the whole file, so a small graph in a large collection does
    // not count as small. A pipe or a name that cannot be found gives false.
    struct stat st;
    if (stat(name.c_str(), &st) != 0) {
        size_t colon = name.rfind(':');
        if (colon == std::string::npos || stat(name.substr(0, colon).c_str(), &st) != 0)
            return false;
    }
    return S_ISREG(st.st_mode) && st.st_size < kSmallFileBytes;
}
} // namespace

// Runs one pair as if it had been given on a command line of its own. It changes globals,
// std::cout and the number of workers, so calls must not overlap.
runVerdict decidePair(const std::vector<std::string>& switches, const std::string& g,
                      const std::string& h, std::string& text) {
    std::vector<std::string> args = {"grafeq"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back(g);
    args.push_back(h);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // argv points into the strings of args, so args must be complete by now and stay unchanged
    // until the run has ended.
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // The switches are scanned into globals, so these must be reset before each run or one pair's
    // settings would carry over to the next.
    resetGlobals();
    setWorkerCount(smallInput(g) && smallInput(h) ? 1 : 0);
    std::ostringstream said;
    int status;
    {
        coutTo capture(said.rdbuf());
        status = grafeqMain(static_cast<int>(args.size()), argv.data());
    }
    // Takes back the single worker chosen for small files, so that later parallel steps are not
    // held to it.
    setWorkerCount(0);
    text = said.str();
    runVerdict v = verdictOfRun(status, text);
    stampRunTimes(v);
    return v;
}

std::string verdictJson(const runVerdict& v, const std::string& g, const std::string& h,
                        bool withMapping) {
    return verdictObject(v, g, h, withMapping).dump();
}

std::string sha256Hex(const std::string& text) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    // The length is passed along, so the zero bytes that a canonical form contains are hashed like
    // any others.
    sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        // The high half of each byte comes first, so 0x4f becomes "4f" and the result has 64
        // characters.
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

#ifdef GRAFEQ_HAVE_NAUTY
namespace {
// Four bytes, least significant first.
void appendWord(std::string& form, int v) {
    // The byte order is fixed here and not left to the machine, so hashes from shares run on
    // different machines can be compared. 258 becomes the bytes 2, 1, 0, 0.
    const uint32_t u = static_cast<uint32_t>(v);
    const char bytes[4] = {static_cast<char>(u & 255), static_cast<char>((u >> 8) & 255),
                           static_cast<char>((u >> 16) & 255), static_cast<char>(u >> 24)};
    form.append(bytes, 4);
}
} // namespace
#endif

// The form is the order followed by the sorted edges and loops in the canonical numbering, so
// isomorphic graphs get equal strings and a form describes its graph up to numbering. This needs
// colours that do not depend on the numbering, computed the same way for all graphs compared. An
// empty string means failure; even a graph without vertices gives four bytes.
std::string canonicalForm(const exactGraph& g, std::string& method,
                          const std::vector<long long>* colour) {
#ifdef GRAFEQ_HAVE_NAUTY
    const int n = g.n;
    std::string form;
    appendWord(form, n);
    if (n == 0) {
        method = "none";
        return form;
    }
    const size_t un = static_cast<size_t>(n);
    const size_t m = g.from.size();
    // A dense graph is labelled through its complement, whose canonical
    // labelling is one of the graph's.
    const bool complement = 4 * m > un * (un - 1);
    // The library's sparse layout: the neighbours of u are the deg[u] entries of adj from start[u]
    // on, and each edge is entered at both ends.
    std::vector<size_t> start(un + 1, 0);
    std::vector<int> deg(un, 0), adj;
    if (!complement) {
        for (size_t e = 0; e < m; e++) {
            deg[static_cast<size_t>(g.from[e])]++;
            deg[static_cast<size_t>(g.to[e])]++;
        }
        for (size_t u = 0; u < un; u++)
            start[u + 1] = start[u] + static_cast<size_t>(deg[u]);
        // At least one element, so that a graph without edges still passes a real array to the
        // library.
        adj.resize(std::max<size_t>(start[un], 1));
        // The next free slot of each vertex, starting at the beginning of its range and moving up
        // as edges are entered.
        std::vector<size_t> fill(start.begin(), start.end() - 1);
        for (size_t e = 0; e < m; e++) {
            adj[fill[static_cast<size_t>(g.from[e])]++] = g.to[e];
            adj[fill[static_cast<size_t>(g.to[e])]++] = g.from[e];
        }
    } else {
        // One byte for each ordered pair of vertices, so this takes n * n bytes for the time of
        // the labelling.
        std::vector<char> row(un * un, 0);
        for (size_t e = 0; e < m; e++) {
            row[static_cast<size_t>(g.from[e]) * un + static_cast<size_t>(g.to[e])] = 1;
            row[static_cast<size_t>(g.to[e]) * un + static_cast<size_t>(g.from[e])] = 1;
        }
        adj.reserve(un * (un - 1) - 2 * m);
        for (size_t u = 0; u < un; u++) {
            start[u] = adj.size();
            // The vertex itself is left out, so loops do not enter the complement; the colouring
            // carries them instead.
            for (size_t v = 0; v < un; v++)
                if (u != v && !row[u * un + v])
                    adj.push_back(static_cast<int>(v));
            deg[u] = static_cast<int>(adj.size() - start[u]);
        }
        start[un] = adj.size();
        if (adj.empty())
            adj.push_back(0);
    }
    // The cells of the colouring: the vertices without a loop before the
    // looped ones, each side by ascending colour. The colouring is kept by
    // every relabelling, so the labelling stays canonical, and it spares the
    // library most of its refinement.
    std::vector<long long> cellOf(un, 0);
    if (colour != nullptr && colour->size() == un)
        for (size_t v = 0; v < un; v++)
            cellOf[v] = 2 * (*colour)[v];
    // Doubling the colour left the lowest bit free for the loop: colour 54 becomes 108, or 109
    // with a loop. The bit keeps looped and loopless vertices in different cells.
    for (int v : g.loops)
        cellOf[static_cast<size_t>(v)] |= 1;
    // lab lists the vertices cell by cell; ptn is 1 where the next vertex belongs to the same cell
    // and 0 at the end of a cell. For cellOf 4, 3, 4 the vertex 1 has a loop and goes last: lab is
    // 0, 2, 1 and ptn is 1, 0, 0.
    std::vector<int> lab(un), ptn(un, 1);
    for (size_t v = 0; v < un; v++)
        lab[v] = static_cast<int>(v);
    auto looped = [&cellOf](size_t v) { return cellOf[v] & 1; };
    std::stable_sort(lab.begin(), lab.end(), [&](int a, int b) {
        size_t ua = static_cast<size_t>(a), ub = static_cast<size_t>(b);
        if (looped(ua) != looped(ub))
            return looped(ua) < looped(ub);
        return cellOf[ua] < cellOf[ub];
    });
    for (size_t k = 0; k + 1 < un; k++)
        ptn[k] = cellOf[static_cast<size_t>(lab[k])] == cellOf[static_cast<size_t>(lab[k + 1])];
    ptn[un - 1] = 0;
    // Two labelling methods need not agree on the canonical numbering, so the choice must depend
    // only on what isomorphic graphs share, here the order.
    const bool traces = n >= 64;
    method = traces ? "Traces" : "sparse nauty";
    if (exactNautyLabelKeeping(traces ? exactNautyTraces : exactNautySparse, n, start.data(),
                               deg.data(), adj.data(), start[un], lab.data(),
                               ptn.data()) != exactNautyDone)
        return "";
    // After the call lab[k] is the vertex that takes place k; position is the inverse. lab 2, 0, 1
    // gives position 1, 2, 0.
    std::vector<int> position(un);
    for (size_t k = 0; k < un; k++)
        position[static_cast<size_t>(lab[k])] = static_cast<int>(k);
    std::vector<uint64_t> edgesOut;
    edgesOut.reserve(m + g.loops.size());
    // The smaller end goes into the upper half, so the direction in which an edge was stored does
    // not matter and sorting goes by smaller end, then larger.
    auto pack = [](int a, int b) {
        return (static_cast<uint64_t>(std::min(a, b)) << 32) |
               static_cast<uint32_t>(std::max(a, b));
    };
    // These are the graph's own edges even when the complement was labelled, so the form describes
    // the graph itself.
    for (size_t e = 0; e < m; e++)
        edgesOut.push_back(
            pack(position[static_cast<size_t>(g.from[e])], position[static_cast<size_t>(g.to[e])]));
    // A loop becomes an edge from a place to itself, which no ordinary edge can equal.
    for (int v : g.loops)
        edgesOut.push_back(
            pack(position[static_cast<size_t>(v)], position[static_cast<size_t>(v)]));
    std::sort(edgesOut.begin(), edgesOut.end());
    form.reserve(4 + 8 * edgesOut.size());
    for (uint64_t e : edgesOut) {
        appendWord(form, static_cast<int>(e >> 32));
        appendWord(form, static_cast<int>(e & 0xffffffffu));
    }
    return form;
#else
    (void)g;
    (void)colour;
    // Without the library each call gives the empty string that means failure, so classes have to
    // come from the search.
    method = "none";
    return "";
#endif
}

bool batchRequested(int argc, char* argv[]) {
    // --part counts although it is no mode of its own, so that a lone --part reaches parseBatch
    // and gets its explanation there. Only whole arguments match.
    for (int i = 1; i < argc; i++)
        for (const char* s : {"--json", "--pairs", "--against", "--classes", "--part"})
            if (strcmp(argv[i], s) == 0)
                return true;
    return false;
}

int batchMain(int argc, char* argv[]) {
    // With --json the real standard output carries the objects alone; what
    // the runs print for a person goes to standard error.
    std::ostream out(std::cout.rdbuf());
    // Looked for before parseBatch runs, so that a refusal printed during parsing also stays out
    // of the stream of objects. out took the real buffer before any redirection and is not
    // affected by it.
    bool json = false;
    for (int i = 1; i < argc; i++)
        json = json || strcmp(argv[i], "--json") == 0;
    std::unique_ptr<coutTo> toErr;
    if (json)
        toErr.reset(new coutTo(std::cerr.rdbuf()));
    batchOptions o;
    int status = parseBatch(argc, argv, o);
    // Zero or more means that parseBatch has already printed its refusal or help, and no runner
    // may start.
    if (status >= 0)
        return status;
    progressQuiet(o.mode != batchMode::single);
    switch (o.mode) {
    case batchMode::single:
        status = runSingle(o, out);
        break;
    case batchMode::pairs:
        status = runPairs(o, out);
        break;
    case batchMode::against:
        status = runAgainst(o, out);
        break;
    case batchMode::classes:
        status = runClasses(o, out);
        break;
    }
    progressQuiet(false);
    std::cout.flush();
    return status;
}
