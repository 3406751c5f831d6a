#include "fuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "colours.h"
#include "formats/blocks.h"
#include "formats/graph6.h"
#include "formats/graphFiles.h"
#include "globals.h"
#include "main.h"

bool fuzzShowOutput = false;

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

#define FUZZ_CHECK(expr)                                                                           \
    do {                                                                                           \
        if (!(expr))                                                                               \
            fail(#expr);                                                                           \
    } while (0)

/// A stream buffer that takes everything and keeps nothing.
class nullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == EOF ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

/// What one call of the code under test did.
struct outcome {
    bool exited = false; // ended the run (runEnd), with status
    int status = 0;
    bool refused = false; // the memory guard refused an order
};

/// Runs body(context) with the program's output discarded, or kept in keep
/// when given; an orderly end of the run (runEnd) and a refusal of the
/// memory guard come back here as exceptions, through the destructors of the
/// frames they leave.
outcome callTrapped(void (*body)(void*), void* context, std::streambuf* keep = nullptr) {
    static nullBuffer sink;
    outcome r;
    std::streambuf* old = std::cout.rdbuf();
    if (!fuzzShowOutput)
        std::cout.rdbuf(keep != nullptr ? keep : &sink);
    try {
        body(context);
    } catch (const runEnd& end) {
        r.exited = true;
        r.status = end.status;
    } catch (std::bad_alloc&) {
        r.refused = true;
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.flush();
    std::cout.rdbuf(old);
    return r;
}

bool statusIn(int status, std::initializer_list<int> allowed) {
    for (int a : allowed)
        if (status == a)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Readers

typedef int (*readerFunction)(FILE*, valueMatrix&);
/// The same reader into a destination (matrix or edge list).
typedef int (*destReader)(FILE*, graphDest&, std::ostream&);

struct readCall {
    readerFunction reader;
    FILE* file;
    valueMatrix M;
    int n;
};

void runReader(void* context) {
    readCall* c = static_cast<readCall*>(context);
    c->n = c->reader(c->file, c->M);
}

/// The input as an open file; an empty input is an empty file.
FILE* openInput(const uint8_t* data, size_t size) {
    FILE* f =
        size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fopen("/dev/null", "rb");
    if (f == nullptr)
        fail("the input cannot be opened as a file");
    return f;
}

/// Every reader gives a 0/1 symmetric matrix for a positive order and no
/// matrix otherwise; zeroDiagonal for the matrix format.
void checkMatrix(const readCall& c, bool zeroDiagonal) {
    if (c.n <= 0) {
        FUZZ_CHECK(c.M == nullptr);
        return;
    }
    FUZZ_CHECK(c.M != nullptr);
    for (int i = 0; i < c.n; i++) {
        if (zeroDiagonal)
            FUZZ_CHECK(c.M[i][i] == 0);
        for (int j = 0; j < c.n; j++) {
            FUZZ_CHECK(c.M[i][j] <= 1);
            FUZZ_CHECK(c.M[i][j] == c.M[j][i]);
        }
    }
}

/// Everything the code under test printed.
class keepBuffer : public std::streambuf {
public:
    std::string text;

protected:
    int overflow(int c) override {
        if (c != EOF)
            text += static_cast<char>(c);
        return c == EOF ? 0 : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text.append(s, static_cast<size_t>(n));
        return n;
    }
};

/// An edge list as a reader leaves it: endpoints in range, each edge once
/// (larger end first, in order), each loop once in order; and, when M is
/// given, exactly the cells of M.
void checkList(const exactGraph& g, int n, valueMatrix M) {
    FUZZ_CHECK(g.n == n && g.from.size() == g.to.size());
    for (size_t k = 0; k < g.from.size(); k++) {
        FUZZ_CHECK(g.from[k] > g.to[k] && g.to[k] >= 0 && g.from[k] < n);
        if (k > 0)
            FUZZ_CHECK(g.from[k - 1] < g.from[k] ||
                       (g.from[k - 1] == g.from[k] && g.to[k - 1] < g.to[k]));
    }
    for (size_t k = 0; k < g.loops.size(); k++)
        FUZZ_CHECK(g.loops[k] >= 0 && g.loops[k] < n && (k == 0 || g.loops[k - 1] < g.loops[k]));
    if (M == nullptr)
        return;
    size_t edges = 0, loops = 0;
    for (int i = 0; i < n; i++) {
        if (M[i][i] != 0)
            FUZZ_CHECK(loops < g.loops.size() && g.loops[loops++] == i);
        for (int j = 0; j < i; j++)
            if (M[i][j] != 0) {
                FUZZ_CHECK(edges < g.from.size() && g.from[edges] == i && g.to[edges] == j);
                edges++;
            }
    }
    FUZZ_CHECK(edges == g.from.size() && loops == g.loops.size());
}

struct listCall {
    destReader reader;
    FILE* file;
    valueMatrix M;
    exactGraph list;
    int n;
};

void runListReader(void* context) {
    listCall* c = static_cast<listCall*>(context);
    graphDest dest(c->M, c->list, edgeListUse::always);
    c->n = c->reader(c->file, dest, std::cout);
    FUZZ_CHECK(c->M == nullptr);
    if (c->n == readerEndsRun)
        endRun(exitFileError);
}

/// The input read once with the readers' usual block and once with a tiny
/// one (1 to 16 bytes, from the input's last byte), so that lines, numbers
/// and words fall across block ends: both give the same order, cells,
/// messages and ending. Read into an edge list, it gives the same messages,
/// ending and order, and the edges of the matrix; unless the memory guard
/// refused the matrix, which the list does not need.
void fuzzReader(readerFunction reader, destReader toList, const uint8_t* data, size_t size,
                bool zeroDiagonal, std::initializer_list<int> exitStatuses) {
    readCall c{reader, openInput(data, size), nullptr, 0};
    keepBuffer printed;
    outcome r = callTrapped(runReader, &c, &printed);
    fclose(c.file);
    if (r.exited) {
        if (!statusIn(r.status, exitStatuses))
            fail("a reader ended the run with an undocumented exit status");
    } else if (!r.refused) {
        checkMatrix(c, zeroDiagonal);
    }
    setReadBlockSize(size > 0 ? 1 + data[size - 1] % 16 : 1);
    readCall small{reader, openInput(data, size), nullptr, 0};
    keepBuffer printedSmall;
    outcome rs = callTrapped(runReader, &small, &printedSmall);
    fclose(small.file);
    setReadBlockSize(0);
    FUZZ_CHECK(rs.exited == r.exited && rs.status == r.status && rs.refused == r.refused);
    FUZZ_CHECK(printedSmall.text == printed.text);
    if (!r.exited && !r.refused) {
        FUZZ_CHECK(small.n == c.n);
        FUZZ_CHECK((small.M == nullptr) == (c.M == nullptr));
        for (int i = 0; c.M != nullptr && i < c.n; i++)
            FUZZ_CHECK(memcmp(small.M[i], c.M[i], sizeof(unsigned int) * c.n) == 0);
    }
    // A reader that ends the run or is refused memory frees what it made on
    // the way out: the matrix pointer is left null.
    if (r.exited || r.refused)
        FUZZ_CHECK(c.M == nullptr && small.M == nullptr);

    listCall l{toList, openInput(data, size), nullptr, exactGraph(), 0};
    keepBuffer printedList;
    outcome rl = callTrapped(runListReader, &l, &printedList);
    fclose(l.file);
    if (!r.refused) {
        FUZZ_CHECK(rl.exited == r.exited && rl.status == r.status && !rl.refused);
        FUZZ_CHECK(printedList.text == printed.text);
        if (!r.exited) {
            FUZZ_CHECK(l.n == c.n);
            if (c.n > 0)
                checkList(l.list, c.n, c.M);
        }
    } else if (!rl.exited && !rl.refused && l.n > 0) {
        checkList(l.list, l.n, nullptr);
    }
    freeValueMatrix(c.M);
    freeValueMatrix(small.M);
}

struct graph6Call {
    FILE* file;
    long which;
    valueMatrix M;
    graph6Read result;
    exactGraph* list = nullptr; ///< read into this list instead of M
};

void runGraph6(void* context) {
    graph6Call* c = static_cast<graph6Call*>(context);
    if (c->list != nullptr) {
        graphDest dest(c->M, *c->list, edgeListUse::always);
        c->result = read_graph6(c->file, "input", c->which, dest);
    } else {
        c->result = read_graph6(c->file, "input", c->which, c->M);
    }
    if (!c->result.error.empty())
        std::cout << c->result.error << "\n"; // seen with --show
}

// ---------------------------------------------------------------------------
// Command line

struct scanCall {
    int argc;
    char** argv;
    std::vector<char*> positional;
    int result;
};

void runScan(void* context) {
    scanCall* c = static_cast<scanCall*>(context);
    c->result = scanCommandLine(c->argc, c->argv, c->positional);
}

} // namespace

void fuzzSetup() {
    // 24 n^2 + 64 MiB for n = 256.
    setenv("GRAFEQ_MEMORY_LIMIT", "68681728", 1);
}

void fuzzDimacs(const uint8_t* data, size_t size) {
    fuzzReader(read_graphDimacs, readDimacs, data, size, false, {exitFileError});
}

void fuzzBinary(const uint8_t* data, size_t size) {
    fuzzReader(read_graph, readBinary, data, size, false, {exitFileError});
}

void fuzzMatrix(const uint8_t* data, size_t size) {
    fuzzReader(read_graphMatrixAllowingSpaces, readMatrix, data, size, true, {exitFileError});
}

void fuzzGraph6(const uint8_t* data, size_t size) {
    for (long which : {1L, 2L}) {
        graph6Call c{openInput(data, size), which, nullptr, {}};
        outcome r = callTrapped(runGraph6, &c);
        fclose(c.file);
        if (r.exited)
            fail("the graph6 reader ended the run");
        if (!r.refused) {
            const graph6Read& g = c.result;
            FUZZ_CHECK(g.graphs >= 0);
            if (g.error.empty()) {
                FUZZ_CHECK(g.n > 0 && which <= g.graphs && g.line >= which);
                checkMatrix(readCall{nullptr, nullptr, c.M, g.n}, false);
            } else {
                FUZZ_CHECK(g.n == 0 && c.M == nullptr);
                FUZZ_CHECK(g.error.rfind("ERROR: input", 0) == 0);
            }
        }
        // Into an edge list: the same result, and the matrix's edges. The
        // list's own estimate refuses only orders far beyond the matrix's.
        exactGraph list;
        graph6Call l{openInput(data, size), which, nullptr, {}, &list};
        outcome rl = callTrapped(runGraph6, &l);
        fclose(l.file);
        FUZZ_CHECK(!rl.exited && (!rl.refused || r.refused) && l.M == nullptr);
        if (!r.refused) {
            FUZZ_CHECK(l.result.n == c.result.n && l.result.graphs == c.result.graphs &&
                       l.result.line == c.result.line && l.result.error == c.result.error);
            if (c.result.error.empty())
                checkList(list, c.result.n, c.M);
        }
        freeValueMatrix(c.M);
    }
}

void fuzzColours(const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    const int n = data[0] % 64;
    FILE* f = openInput(data + 1, size - 1);
    coloursRead r = readColoursFile(f, "input", n);
    fclose(f);
    if (!r.error.empty()) {
        FUZZ_CHECK(r.colours.empty() && r.error.rfind("ERROR: input", 0) == 0);
        return;
    }
    FUZZ_CHECK(static_cast<int>(r.colours.size()) == n);
    // Written one a line, the colours read back the same.
    std::string text;
    for (unsigned int c : r.colours)
        text += std::to_string(c) + "\n";
    FILE* g = openInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    coloursRead again = readColoursFile(g, "input", n);
    fclose(g);
    FUZZ_CHECK(again.error.empty() && again.colours == r.colours);
}

void fuzzCommandLine(const uint8_t* data, size_t size) {
    // One argument per line; a last line without a newline is an argument
    // too. The words keep their bytes (a zero byte ends the argument, as it
    // would in a real argv).
    std::vector<std::string> words{"grafeq"};
    std::string word;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (!word.empty())
        words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    resetGlobals();
    scanCall c{static_cast<int>(words.size()), argv.data(), {}, 0};
    outcome r = callTrapped(runScan, &c);
    FUZZ_CHECK(!r.refused);
    if (r.exited) {
        if (r.status != exitFailure)
            fail("the command-line scan ended the run with an undocumented exit status");
    } else if (c.result == -1) {
        FUZZ_CHECK(!c.positional.empty());
        if (c.positional.size() == 1)
            FUZZ_CHECK(maxVtxGeneratedGraph > 0);
        // --colours is taken twice or not at all.
        FUZZ_CHECK((coloursFileG == nullptr) == (coloursFileH == nullptr));
        for (char* p : c.positional) {
            bool isArgument = false;
            for (int i = 1; i < c.argc; i++)
                isArgument = isArgument || p == argv[i];
            FUZZ_CHECK(isArgument);
            FUZZ_CHECK(p[0] != '-' || isStandardInputName(p));
        }
    } else if (c.result == exitOk) {
        // Only --help and --version end the scan with status 0.
        bool asked = false;
        for (int i = 1; i < c.argc; i++)
            asked = asked || strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "--version") == 0;
        FUZZ_CHECK(asked);
    } else {
        FUZZ_CHECK(c.result == exitFailure);
    }
    for (char* s : {saveIsomFile, saveFirstG, saveSecG, densityFromInputStr, randomSeedStr,
                    genGraphTypeStr, coloursFileG, coloursFileH})
        FUZZ_CHECK(s == nullptr || strlen(s) < 1000);
    FUZZ_CHECK(inputFormat >= 0 && inputFormat <= 5);
    resetGlobals();
}
