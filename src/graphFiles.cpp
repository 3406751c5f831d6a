#include "graphFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "globals.h"
#include "graph6.h"

namespace {

/// One byte of a file, EOF at its end. The files are read by one thread, so
/// the stream's lock is left out (it cost as much as the parsing itself).
inline int nextByte(FILE* f) {
    return getc_unlocked(f);
}

/// Reads a decimal integer the way "%d" does (leading white space, an
/// optional sign, at least one digit) and moves p past it. Magnitudes beyond
/// 2^40 stop growing, which keeps every value far outside the int range
/// without overflowing.
bool parseNumber(const char*& p, long long& v) {
    const char* s = p;
    while (isspace(static_cast<unsigned char>(*s)))
        s++;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        s++;
    }
    if (!isdigit(static_cast<unsigned char>(*s)))
        return false;
    const long long cap = 1LL << 40;
    long long x = 0;
    while (isdigit(static_cast<unsigned char>(*s))) {
        if (x < cap)
            x = x * 10 + (*s - '0');
        s++;
    }
    v = negative ? -x : x;
    p = s;
    return true;
}

/// The same for a stream: "%d" on the file; the character after the number
/// is left unread.
bool readNumber(FILE* f, long long& v) {
    int c = nextByte(f);
    while (c != EOF && isspace(c))
        c = nextByte(f);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = nextByte(f);
    }
    if (c == EOF || !isdigit(c)) {
        if (c != EOF)
            ungetc(c, f);
        return false;
    }
    const long long cap = 1LL << 40;
    long long x = 0;
    while (c != EOF && isdigit(c)) {
        if (x < cap)
            x = x * 10 + (c - '0');
        c = nextByte(f);
    }
    if (c != EOF)
        ungetc(c, f);
    v = negative ? -x : x;
    return true;
}

/// Discards the rest of the current line, its newline included.
void skipLine(FILE* f) {
    int c = nextByte(f);
    while (c != EOF && c != '\n')
        c = nextByte(f);
}

/// Appends the rest of the current line to s, without its newline, however
/// long it is: a long line is never split into several.
void readRestOfLine(FILE* f, std::string& s) {
    int c = nextByte(f);
    while (c != EOF && c != '\n') {
        s.push_back(static_cast<char>(c));
        c = nextByte(f);
    }
}

/// A line as it is named in a warning: without a carriage return at its end.
std::string shownLine(const std::string& line) {
    if (!line.empty() && line.back() == '\r')
        return line.substr(0, line.size() - 1);
    return line;
}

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
        exit(exitFileError);
    }
    return f;
}

/// A reader's result that holds no graph ends the run here, where the name of
/// the file is known; the caller would otherwise compare two empty graphs.
void checkOrderRead(const char* name, int n) {
    if (n > 0)
        return;
    if (n == orderNotANumber)
        std::cout << "ERROR: " << name << " does not begin with the number of vertices"
                  << std::endl;
    else if (n < 0)
        std::cout << "ERROR: the number of vertices read from " << name
                  << " cannot be a graph's order (negative or too large); the file may be "
                     "empty, cut or damaged"
                  << std::endl;
    else
        std::cout << "ERROR: no graph read from " << name
                  << " (no problem line, or a graph of 0 vertices)" << std::endl;
    exit(exitFileError);
}

/// A graph file as the command line names it.
struct graphName {
    std::string path;       ///< the file to open, without a ":K"
    std::string shown;      ///< its name in messages
    bool fromStdin = false; ///< "-" or "-:K"
    bool numbered = false;  ///< a ":K" was given
    long which = 1;         ///< K, from 1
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
        exit(exitFileError);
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

/// The graph6/sparse6 reader's faults end the run here, where the others'
/// do; a file of several graphs read without ":K" gets a note.
int readGraph6OrExit(FILE* f, const graphName& g, valueMatrix& M) {
    graph6Read r = read_graph6(f, g.shown.c_str(), g.which, M);
    if (!r.error.empty()) {
        std::cout << r.error << std::endl;
        exit(exitFileError);
    }
    if (!g.numbered && r.graphs > 1)
        std::cout << "Note: " << g.shown << " holds " << r.graphs << " graphs; the first is used ("
                  << (g.fromStdin ? "-" : g.path) << ":K picks the K-th)" << std::endl;
    return r.n;
}

int readByFormat(int format, FILE* f, const graphName& g, valueMatrix& M) {
    switch (format) {
    case formatBinary:
        return read_graph(f, M);
    case formatDimacs:
        return read_graphDimacs(f, M);
    case formatGraph6:
    case formatSparse6:
        return readGraph6OrExit(f, g, M);
    default:
        return read_graphMatrixAllowingSpaces(f, M);
    }
}

} // namespace

void reportOpenFailure(const char* name) {
    std::cout << "Failed to open:" << name << "in saveSolution." << std::endl;
}

/// Closes a file a writer has filled. A write that failed (a full disk, a
/// size limit) is reported, and the incomplete file removed, so that no
/// half-written graph or solution is left to be read later. Returns 1 when
/// the file is complete.
int finishWriting(std::ofstream& out, const char* name) {
    out.close();
    if (!out.fail())
        return 1;
    std::cout << "Failed to write:" << name << " (write error; the disk may be full)";
    struct stat st;
    if (stat(name, &st) == 0 && S_ISREG(st.st_mode) && std::remove(name) == 0)
        std::cout << "; the incomplete file is removed";
    std::cout << "." << std::endl;
    return 0;
}

int graphFileFormat(const char* name) {
    size_t len = strlen(name);
    const struct {
        const char* ext;
        int format;
    } others[] = {{".g6", formatGraph6},  {".G6", formatGraph6},     {".s6", formatSparse6},
                  {".S6", formatSparse6}, {".dimacs", formatDimacs}, {".DIMACS", formatDimacs}};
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
    } names[] = {{"col", formatDimacs},
                 {"bin", formatBinary},
                 {"mat", formatMatrix},
                 {"g6", formatGraph6},
                 {"s6", formatSparse6}};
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
    if (strcmp(name1, "Tarvola") == 0)
        return loadBenchmarGraph(name2, G, H);
    graphName a = parseGraphName(name1), b = parseGraphName(name2);
    // Both files are opened first: a missing file is reported before any
    // complaint about the names.
    FILE* f1 = openInputOrExit(a);
    FILE* f2 = openInputOrExit(b);
    int format1 = formatOf(a);
    int format2 = formatOf(b);
    if (a.fromStdin)
        format1 = format2;
    if (b.fromStdin)
        format2 = format1;
    if (format1 != format2) {
        std::cout << "Please, use the same extension for both input graphs." << std::endl;
        exit(exitFileError);
    }
    if (format1 == formatUnknown) {
        if (a.fromStdin || b.fromStdin)
            std::cout << "Standard input has no extension to tell its format: give the format "
                         "with -F FORMAT (col, bin, mat, g6 or s6)."
                      << std::endl;
        std::cout << "Graph format not known, please refer to the known formats (.col, .mat, "
                     "etc)\n";
        exit(exitUnknownFormat);
    }
    for (const graphName* g : {&a, &b})
        if (g->numbered && format1 != formatGraph6 && format1 != formatSparse6) {
            std::cout << "ERROR: " << (g == &a ? name1 : name2)
                      << " picks one graph of several, but only graph6 and sparse6 files hold "
                         "several graphs"
                      << std::endl;
            exit(exitFileError);
        }
    int n1 = readByFormat(format1, f1, a, G);
    fclose(f1);
    checkOrderRead(a.shown.c_str(), n1);
    int n2 = readByFormat(format2, f2, b, H);
    fclose(f2);
    checkOrderRead(b.shown.c_str(), n2);
    return n1 == n2 ? n1 : 0;
}

int loadBenchmarGraph(const char* name, valueMatrix& G, valueMatrix& H) {
    FILE* f = openOrExit(name);
    int n = read_graphDimacs(f, G);
    fclose(f);
    checkOrderRead(name, n);
    f = openOrExit(name);
    n = read_graphDimacs(f, H);
    fclose(f);
    checkOrderRead(name, n);
    permuteMatrix(H, n);
    return n;
}

void permuteMatrix(valueMatrix M, int n) {
    s5.reGen(n);
    const int* pi = s5.elems;
    valueMatrix T = newValueMatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            T[i][j] = M[i][j];
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            M[pi[i]][pi[j]] = T[i][j];
    freeValueMatrix(T);
}

short read_word(FILE* f) {
    int low = nextByte(f);
    if (low == EOF)
        low = 0xFF;
    int high = nextByte(f);
    if (high == EOF)
        high = 0xFF;
    int v = (high << 8) | low;
    return static_cast<short>(v >= 0x8000 ? v - 0x10000 : v);
}

int read_graph(FILE* f, valueMatrix& M) {
    M = nullptr;
    int n = read_word(f);
    if (n <= 0)
        return n;
    M = newValueMatrix(n);
    for (int i = 0; i < n; i++) {
        int k = read_word(f);
        bool cut = feof(f) != 0;
        for (int t = 0; t < k && !cut; t++) {
            int j = read_word(f);
            cut = feof(f) != 0;
            if (cut)
                break;
            if (j < 0 || j >= n) {
                std::cout << "Warning: vertex " << i << " lists the neighbour " << j
                          << ", outside 0.." << n - 1 << "; not stored" << std::endl;
                continue;
            }
            M[i][j] = 1;
            M[j][i] = 1;
        }
        if (cut) {
            // Every word past the end would read as -1: no further neighbour
            // could be stored, so the reading stops here.
            std::cout << "Warning: the binary graph file ends inside the neighbour list of vertex "
                      << i << "; the missing neighbours are not stored" << std::endl;
            break;
        }
    }
    return n;
}

int read_graphDimacs(FILE* f, valueMatrix& M) {
    M = nullptr;
    long long n = 0;
    bool sizeKnown = false;
    int zeroBased = 0;
    long lineNr = 0;
    std::string line;
    for (int c = nextByte(f); c != EOF; c = nextByte(f)) {
        lineNr++;
        while (c == ' ')
            c = nextByte(f);
        if (c == EOF)
            break;
        if (c == '\n')
            continue;
        if (c != 'p' && c != 'e') {
            skipLine(f);
            continue;
        }
        line.assign(1, static_cast<char>(c));
        readRestOfLine(f, line);
        if (c == 'p') {
            size_t d = line.find_first_of("0123456789");
            if (d == std::string::npos)
                continue; // declares nothing
            const char* p = line.c_str() + d;
            long long order = 0;
            parseNumber(p, order);
            freeValueMatrix(M);
            M = nullptr;
            if (order > INT_MAX)
                return -1;
            n = order;
            sizeKnown = true;
            if (n > 0)
                M = newValueMatrix(n);
            continue;
        }
        const char* p = line.c_str() + 1;
        long long a = 1, b = 1;
        if (!parseNumber(p, a) || !parseNumber(p, b)) {
            std::cout << "Warning: line " << lineNr
                      << " of the DIMACS file does not hold the two vertices of an edge; "
                         "skipped: "
                      << shownLine(line) << std::endl;
            continue;
        }
        if ((a == 0 || b == 0) && zeroBased == 0) {
            zeroBased = 1;
            std::cout << "Attention: I consider your DIMACS input graph zero-indexed, i.e. the "
                         "first vertex is 0 and not 1"
                      << std::endl;
        }
        a += zeroBased;
        b += zeroBased;
        if (!sizeKnown) {
            std::cout << "ERROR: I found edges in the graph before knowing the graph size (nr "
                         "of vtx)"
                      << std::endl;
            exit(exitFileError);
        }
        if (a > n || b > n) {
            std::cout << "BIG WARNING: I read vertices larger than " << n
                      << " (declared graph order) in your Dimacs file" << std::endl;
            continue;
        }
        if (a < 1 || b < 1) {
            std::cout << "Warning: line " << lineNr
                      << " of the DIMACS file names a vertex below 1; skipped: " << shownLine(line)
                      << std::endl;
            continue;
        }
        M[a - 1][b - 1] = 1;
        M[b - 1][a - 1] = 1;
    }
    return static_cast<int>(n);
}

int read_graphMatrixAllowingSpaces(FILE* f, valueMatrix& M) {
    M = nullptr;
    long long order = 0;
    if (!readNumber(f, order))
        return orderNotANumber;
    if (order < 0 || order > INT_MAX)
        return -1;
    int n = static_cast<int>(order);
    if (n == 0)
        return 0;
    M = newValueMatrix(n);
    skipLine(f); // row 0 holds no cell
    for (int i = 1; i < n; i++) {
        int j = 0;
        while (j < i) {
            int c = nextByte(f);
            if (c == '1' || c == '0') {
                M[i][j++] = c == '1' ? 1 : 0;
            } else if (c == ' ' || c == '\n') {
                continue;
            } else if (c == EOF) {
                std::cout << "\n\nWARNING: The input file seems incomplete - Results might be "
                             "biased.\n";
                break;
            } else {
                std::cout << "\nWarning: the input file contains something else except spaces, "
                             "1's and 0's, i.e. '"
                          << static_cast<char>(c) << "'" << std::endl;
            }
        }
        if (j == i)
            skipLine(f); // cells beyond the i-th are ignored
    }
    if (!feof(f) && nextByte(f) != EOF) {
        std::cout << "\nATTENTION: the input file has more than " << n
                  << " lines while it should have exactly " << n << "!!!" << std::endl;
        std::cout << "Recall to put only the elements STRICTLY bellow the main diagonal,i.e. if "
                     "there are "
                  << n << " vertices, there are " << n - 1
                  << " lines for the matrix and one line for the number of vertices." << std::endl;
        std::cout << "If you have a complete square matrix you can simply delete the first matrix "
                     "line and it should be OK."
                  << std::endl;
        std::cout << std::endl;
    }
    for (int k = 0; k < n; k++) {
        M[k][k] = 0;
        for (int j = k + 1; j < n; j++)
            M[k][j] = M[j][k];
    }
    return n;
}

int saveSolution(const char* name, const int* col, int n) {
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        reportOpenFailure(name);
        return 0;
    }
    for (int i = 0; i < n; i++)
        out << i + 1 << " " << col[i] + 1 << "\n";
    return finishWriting(out, name);
}

int saveGraph(const char* name, int n, int m, byteMatrix A) {
    int format = graphFileFormat(name);
    if (format == 2)
        return saveGraphDimacs(name, n, m, A);
    if (format == 3)
        return saveGraphMat(name, n, m, A);
    if (format == formatGraph6)
        return saveGraphGraph6(name, n, m, A);
    if (format == formatSparse6)
        return saveGraphSparse6(name, n, m, A);
    std::cout << "I cannot save the solution to " << name
              << "; extension/format not supported - please use .mat or .col\n";
    return 0;
}

int saveGraphDimacs(const char* name, int n, int /*m*/, byteMatrix A) {
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        reportOpenFailure(name);
        return 0;
    }
    // Each edge is listed in both directions; the problem line declares the
    // number of edge lines that follow, since other tools read exactly that
    // many.
    long lines = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (A[i][j] == 1)
                lines++;
    out << "c Graph saved automatically by the graph isomorphism algorithm @Velmora 2008\n";
    out << "c We write the edges in the form 'e X1 X2' but also 'e X2 X1' so each edge appears "
           "twice\n";
    out << "c One can easily check the graph is regular\n";
    out << "c One can easily swap two vertices with the command:\n";
    out << "c 'sed -e \"s/XXX/TMP/g;s/YYY/XXX/g;s/TMP/YYY/g\" -i " << name
        << "' to inverse vertex XXX and vertex YYY (the number of digits of XXX and YYY should be "
           "maximal)\n";
    out << "p edge " << n << " " << lines << "\n";
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (A[i][j] == 1)
                out << "e " << i + 1 << " " << j + 1 << "\n";
    return finishWriting(out, name);
}

int saveGraphMat(const char* name, int n, int /*m*/, byteMatrix A) {
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        reportOpenFailure(name);
        return 0;
    }
    out << n << "\n";
    for (int i = 1; i < n; i++) {
        for (int j = 0; j < i; j++)
            out << static_cast<int>(A[i][j]) << " ";
        out << "\n";
    }
    return finishWriting(out, name);
}
