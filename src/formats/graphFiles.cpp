#include "graphFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "binary.h"
#include "blocks.h"
#include "dimacs.h"
#include "edgeList.h"
#include "globals.h"
#include "graph6.h"
#include "matrix.h"
#include "matrixMarket.h"
#include "metis.h"
#include "myThreads.h"

namespace {

FILE* openOrExit(const char* name) {
    FILE* f = fopen(name, "rb");
    // A directory opens, but every read of it fails: it would pass for an
    // empty file.
    struct stat st;
    if (f != nullptr && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        f = nullptr;
    }
    if (f == nullptr) {
        std::cout << "Cannot open " << name << std::endl;
        endRun(exitFileError);
    }
    return f;
}

/// A reader's result that holds no graph ends the run here, its message
/// printed; the caller would otherwise compare two empty graphs.
void endRunOnFault(const graphRead& r) {
    if (r.ok())
        return;
    std::cout << r.error << std::endl;
    endRun(exitFileError);
}

/// A graph file as the command line names it.
struct graphName {
    std::string path;       ///< the file to open, without a ":K"
    std::string shown;      ///< its name in messages
    bool fromStdin = false; ///< "-" or "-:K"
    bool numbered = false;  ///< a ":K" was given
    long which = 1;         ///< K, from 1, capped at 2^40
    std::string whichText;  ///< K as given
};

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

/// Where a ":K" begins in name (the last ':' followed by digits only, not at
/// the start), or npos.
size_t numberSuffix(const char* name) {
    const char* colon = strrchr(name, ':');
    if (colon == nullptr || colon[1] == '\0')
        return std::string::npos;
    for (const char* p = colon + 1; *p != '\0'; p++)
        if (!isdigit(static_cast<unsigned char>(*p)))
            return std::string::npos;
    return static_cast<size_t>(colon - name);
}

/// "FILE:K" is the K-th graph of FILE only when no file has the whole name
/// and FILE exists, so that names holding a ':' keep working; "-" and "-:K"
/// are always standard input.
graphName parseGraphName(const char* name) {
    graphName g;
    g.path = name;
    size_t colon = numberSuffix(name);
    bool stdinName = isStandardInputName(name);
    if (colon != std::string::npos && colon > 0 &&
        (stdinName || (!exists(g.path) && exists(g.path.substr(0, colon))))) {
        g.path.resize(colon);
        g.numbered = true;
        const long cap = 1L << 40;
        long k = 0;
        for (const char* p = name + colon + 1; *p != '\0'; p++)
            if (k < cap)
                k = k * 10 + (*p - '0');
        g.which = k;
        g.whichText = name + colon + 1;
    }
    g.fromStdin = stdinName;
    g.shown = stdinName ? "standard input" : g.path;
    return g;
}

/// Reads what is left of f into a stream in memory, which owns its buffer,
/// and closes f. Null when f cannot be read.
FILE* copyIntoMemory(FILE* f) {
    std::vector<char> bytes;
    char buf[1 << 16];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed)
        return nullptr;
    if (bytes.empty())
        return fopen("/dev/null", "rb");
    // One byte more than the input: a flush writes a terminating zero after
    // the data, which would otherwise take the place of the last byte.
    FILE* m = fmemopen(nullptr, bytes.size() + 1, "w+b");
    if (m != nullptr && fwrite(bytes.data(), 1, bytes.size(), m) != bytes.size()) {
        fclose(m);
        m = nullptr;
    }
    if (m != nullptr)
        rewind(m);
    return m;
}

/// Opens a graph file, or standard input, for reading. Input that is not a
/// regular file (a pipe, a terminal, a process substitution such as
/// /dev/fd/63, a device) is read whole into memory first: a reader may then
/// rewind and read it again, which a pipe cannot do.
FILE* openInputOrExit(const graphName& g) {
    FILE* f = nullptr;
    if (g.fromStdin) {
        int fd = dup(STDIN_FILENO);
        if (fd >= 0) {
            f = fdopen(fd, "rb");
            if (f == nullptr)
                close(fd);
        }
    } else {
        f = fopen(g.path.c_str(), "rb");
    }
    struct stat st;
    bool regular = false;
    if (f != nullptr && fstat(fileno(f), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            fclose(f);
            f = nullptr;
        }
        regular = S_ISREG(st.st_mode);
    }
    if (f != nullptr && !regular)
        f = copyIntoMemory(f);
    if (f == nullptr) {
        std::cout << "Cannot open " << (g.fromStdin ? g.shown : g.path) << std::endl;
        endRun(exitFileError);
    }
    return f;
}

/// The format of a file: -F when given, else its extension; standard input
/// has none of its own (formatUnknown, without a diagnostic).
int formatOf(const graphName& g) {
    if (inputFormat != formatUnknown)
        return inputFormat;
    if (g.fromStdin)
        return formatUnknown;
    return graphFileFormat(g.path.c_str());
}

/// The graph6/sparse6 reader; a file of several graphs read without ":K"
/// gets a note.
graphRead readGraph6(FILE* f, const graphName& g, graphDest& dest, std::ostream& out) {
    graph6Read r =
        read_graph6(f, g.shown.c_str(), g.which, dest, g.numbered ? g.whichText.c_str() : nullptr);
    if (r.ok() && !g.numbered && r.graphs > 1)
        out << "Note: " << g.shown << " holds " << r.graphs << " graphs; the first is used ("
            << (g.fromStdin ? "-" : g.path) << ":K picks the K-th)" << std::endl;
    return r;
}

/// Reads one file of a pair by the reader of its format, its warnings
/// written to out.
graphRead readByFormat(int format, FILE* f, const graphName& g, graphDest& dest,
                       std::ostream& out) {
    switch (format) {
    case formatBinary:
        return readBinary(f, g.shown, dest, out);
    case formatDimacs:
        return readDimacs(f, g.shown, dest, out);
    case formatGraph6:
    case formatSparse6:
        return readGraph6(f, g, dest, out);
    case formatEdges:
        return readEdgeList(f, g.shown, dest);
    case formatMtx:
        return readMatrixMarket(f, g.shown, dest);
    case formatMetis:
        return readMetis(f, g.shown, dest);
    default:
        return readMatrix(f, g.shown, dest, out);
    }
}

/// An open file closed when the run ends before it is read.
struct fileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using openFile = std::unique_ptr<FILE, fileCloser>;

/// One file of a pair, read away from the standard output: its messages are
/// kept, and so is an exception, until the file's turn comes. Owns the open
/// file, which a run ended early leaves behind otherwise.
struct pairFile {
    pairFile(const graphName& g_, FILE* f_, int format_, graphDest& dest_)
        : g(g_), f(f_), format(format_), dest(dest_) {}
    ~pairFile() {
        if (f != nullptr)
            fclose(f);
    }
    pairFile(const pairFile&) = delete;
    pairFile& operator=(const pairFile&) = delete;

    const graphName& g;
    FILE* f;
    int format;
    graphDest& dest;
    graphRead result;
    std::exception_ptr failure;
    messageLog log;

    void read() {
        std::ostream out(&log);
        try {
            result = readByFormat(format, f, g, dest, out);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    /// Prints the messages, then ends the run as the reader would have, or
    /// closes the file; a file that holds no graph ends the run, its message
    /// printed last.
    void finish() {
        log.replay(std::cout);
        if (failure)
            std::rethrow_exception(failure);
        fclose(f);
        f = nullptr;
        endRunOnFault(result);
    }
};

/// A stream whose reading ends, however the reading of another file ends: a
/// regular file, or a stream in memory (a pipe or standard input copied on
/// opening), which has no descriptor. Anything else (a device) is not read
/// before the first file is known to be good.
bool readingEnds(FILE* f) {
    const int fd = fileno(f);
    struct stat st;
    return fd < 0 || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
}

/// Reads both files, the second in a thread of its own when there are
/// workers for it and its reading ends. Everything is printed, thrown or
/// ended in the order of the files, as when they are read one after the
/// other: a first file that fails is the one reported, and the second's
/// graph, read for nothing, is dropped.
void readPair(pairFile& first, pairFile& second) {
    std::thread other;
    if (workerCount() >= 2 && readingEnds(second.f)) {
        try {
            other = std::thread([&second] { second.read(); });
        } catch (const std::system_error&) {
            // No thread: the files are read one after the other.
        } catch (const std::bad_alloc&) {
        }
    }
    const bool together = other.joinable();
    first.read();
    if (together)
        other.join();
    try {
        first.finish();
    } catch (...) {
        if (together)
            second.dest.drop();
        throw;
    }
    if (!together)
        second.read();
    second.finish();
}

} // namespace

int graphFileFormat(const char* name) {
    size_t len = strlen(name);
    const struct {
        const char* ext;
        int format;
    } others[] = {{".g6", formatGraph6},      {".G6", formatGraph6},     {".s6", formatSparse6},
                  {".S6", formatSparse6},     {".dimacs", formatDimacs}, {".DIMACS", formatDimacs},
                  {".edges", formatEdges},    {".EDGES", formatEdges},   {".edgelist", formatEdges},
                  {".EDGELIST", formatEdges}, {".el", formatEdges},      {".EL", formatEdges},
                  {".mtx", formatMtx},        {".MTX", formatMtx},       {".graph", formatMetis},
                  {".GRAPH", formatMetis},    {".metis", formatMetis},   {".METIS", formatMetis}};
    for (const auto& o : others) {
        size_t n = strlen(o.ext);
        if (len >= n && strcmp(name + len - n, o.ext) == 0)
            return o.format;
    }
    if (len < 4 || name[len - 4] != '.') {
        std::cout << "Please, use a graph format of the form filename.ext, with an extension "
                     "'ext' of 3 characters for "
                  << name << ".\n";
        return 0;
    }
    const char* e = name + len - 3;
    if (e[0] == 'A' || e[0] == 'B' || e[0] == 'a' || e[0] == 'b')
        return 1;
    if (strcmp(e, "COL") == 0 || strcmp(e, "col") == 0)
        return 2;
    if (strcmp(e, "MAT") == 0 || strcmp(e, "mat") == 0)
        return 3;
    std::cout << "Unknown graph file format (extension '" << e << "') not recognized\n";
    return 0;
}

int graphFormatByName(const char* word) {
    const struct {
        const char* word;
        int format;
    } names[] = {{"col", formatDimacs}, {"bin", formatBinary}, {"mat", formatMatrix},
                 {"g6", formatGraph6},  {"s6", formatSparse6}, {"edges", formatEdges},
                 {"mtx", formatMtx},    {"metis", formatMetis}};
    for (const auto& n : names)
        if (strcmp(word, n.word) == 0)
            return n.format;
    return formatUnknown;
}

bool isStandardInputName(const char* name) {
    if (name[0] != '-')
        return false;
    if (name[1] == '\0')
        return true;
    if (name[1] != ':' || name[2] == '\0')
        return false;
    for (const char* p = name + 2; *p != '\0'; p++)
        if (!isdigit(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

int loadGraph(const char* name1, const char* name2, valueMatrix& G, valueMatrix& H) {
    graphDest g(G), h(H);
    return loadGraph(name1, name2, g, h);
}

int loadGraph(const char* name1, const char* name2, graphDest& G, graphDest& H, int* orders) {
    if (strcmp(name1, "Tarvola") == 0) {
        const int n = loadBenchmarGraph(name2, G, H);
        if (orders != nullptr)
            orders[0] = orders[1] = n;
        return n;
    }
    graphName a = parseGraphName(name1), b = parseGraphName(name2);
    // Both files are opened first: a missing file is reported before any
    // complaint about the names.
    openFile f1(openInputOrExit(a));
    openFile f2(openInputOrExit(b));
    int format1 = formatOf(a);
    int format2 = formatOf(b);
    if (a.fromStdin)
        format1 = format2;
    if (b.fromStdin)
        format2 = format1;
    if (format1 == formatUnknown || format2 == formatUnknown) {
        if (a.fromStdin || b.fromStdin)
            std::cout << "Standard input has no extension to tell its format: give the format "
                         "with -F FORMAT (col, bin, mat, g6, s6, edges, mtx or metis)."
                      << std::endl;
        std::cout << "Graph format not known, please refer to the known formats (.col, .mat, "
                     "etc)\n";
        endRun(exitUnknownFormat);
    }
    for (const graphName* g : {&a, &b}) {
        const int format = g == &a ? format1 : format2;
        if (g->numbered && format != formatGraph6 && format != formatSparse6) {
            std::cout << "ERROR: " << (g == &a ? name1 : name2)
                      << " picks one graph of several, but only graph6 and sparse6 files hold "
                         "several graphs"
                      << std::endl;
            endRun(exitFileError);
        }
    }
    pairFile first{a, f1.release(), format1, G};
    pairFile second{b, f2.release(), format2, H};
    readPair(first, second);
    if (orders != nullptr) {
        orders[0] = first.result.n;
        orders[1] = second.result.n;
    }
    return first.result.n == second.result.n ? first.result.n : 0;
}

int loadBenchmarGraph(const char* name, valueMatrix& G, valueMatrix& H) {
    graphDest g(G), h(H);
    return loadBenchmarGraph(name, g, h);
}

namespace {
/// One DIMACS read of the benchmark keyword, as read_graphDimacs reads it; a
/// file that holds no graph ends the run.
int readBenchmarkCopy(const char* name, graphDest& dest) {
    openFile f(openOrExit(name));
    graphRead r = readDimacs(f.get(), name, dest, std::cout);
    endRunOnFault(r);
    return r.n;
}
} // namespace

int loadBenchmarGraph(const char* name, graphDest& G, graphDest& H) {
    int n = readBenchmarkCopy(name, G);
    n = readBenchmarkCopy(name, H);
    if (H.listing())
        permuteEdgeList(*H.list(), n);
    else
        permuteMatrix(H.matrix(), n);
    // The file's vertex colours follow their vertices: vertex i became pi(i).
    std::vector<unsigned int>& colours = H.colours();
    if (!colours.empty()) {
        std::vector<unsigned int> moved(colours.size());
        for (size_t i = 0; i < colours.size(); i++)
            moved[static_cast<size_t>(s5.elems[i])] = colours[i];
        colours.swap(moved);
    }
    return n;
}

void permuteEdgeList(exactGraph& g, int n) {
    s5.reGen(n);
    const int* pi = s5.elems;
    for (std::vector<int>* ends : {&g.from, &g.to, &g.loops})
        for (int& v : *ends)
            v = pi[v];
    exactNormalise(g);
}

void permuteMatrix(valueMatrix M, int n) {
    s5.reGen(n);
    const int* pi = s5.elems;
    // A copy of the cells as M holds them, 32-bit or 16-bit.
    auto permute = [&](auto rows) {
        std::vector<std::remove_cv_t<std::remove_reference_t<decltype(rows[0][0])>>> T(
            static_cast<size_t>(n) * static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                T[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j)] =
                    rows[i][j];
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                rows[pi[i]][pi[j]] =
                    T[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j)];
        return 0;
    };
    if (narrowRows rows = narrowOf(M))
        permute(rows);
    else
        permute(M);
}

int read_graph(FILE* f, valueMatrix& M) {
    return readBinary(f, M, std::cout);
}

int read_graphDimacs(FILE* f, valueMatrix& M) {
    int n = readDimacs(f, M, std::cout);
    if (n == readerEndsRun)
        endRun(exitFileError);
    return n;
}

int read_graphMatrixAllowingSpaces(FILE* f, valueMatrix& M) {
    return readMatrix(f, M, std::cout);
}

int saveSolution(const char* name, const int* col, int n) {
    return writeWholeFile(name, [&](std::ostream& out) {
        for (int i = 0; i < n; i++)
            out << i + 1 << " " << col[i] + 1 << "\n";
    });
}

int graphSaveFormat(const char* name) {
    int format = graphFileFormat(name);
    if (format == 2 || format == 3 || format == formatGraph6 || format == formatSparse6 ||
        format == formatEdges || format == formatMtx || format == formatMetis)
        return format;
    std::cout << "I cannot save the solution to " << name
              << "; extension/format not supported - please use .mat or .col\n";
    return 0;
}

int saveGraph(const char* name, int n, int /*m*/, byteMatrix A) {
    return saveGraph(name, graphRows(n, A));
}

int saveGraph(const char* name, const graphRows& g) {
    int format = graphSaveFormat(name);
    if (format == 2)
        return saveGraphDimacs(name, g);
    if (format == 3)
        return saveGraphMat(name, g);
    if (format == formatGraph6)
        return saveGraphGraph6(name, g);
    if (format == formatSparse6)
        return saveGraphSparse6(name, g);
    if (format == formatEdges)
        return saveGraphEdgeList(name, g);
    if (format == formatMtx)
        return saveGraphMatrixMarket(name, g);
    if (format == formatMetis)
        return saveGraphMetis(name, g);
    return 0;
}
