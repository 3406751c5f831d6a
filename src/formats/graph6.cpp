#include "graph6.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>

#include "graphFiles.h"

namespace {

const int kFirst = 63; // byte of the value 0
const int kLast = 126; // byte of the value 63, and the mark of a long order
const char* const kHeaders[] = {">>graph6<<", ">>sparse6<<", ">>digraph6<<"};

/// Reads one line, without its newline, into s; false at the end of the file.
bool readLine(FILE* f, std::string& s) {
    s.clear();
    int c = getc_unlocked(f);
    if (c == EOF)
        return false;
    while (c != EOF && c != '\n') {
        s.push_back(static_cast<char>(c));
        c = getc_unlocked(f);
    }
    return true;
}

/// Where the graph of a line begins: after its header, if it has one.
size_t bodyStart(const std::string& line) {
    for (const char* h : kHeaders) {
        size_t len = strlen(h);
        if (line.compare(0, len, h) == 0)
            return len;
    }
    return 0;
}

/// Where the graph of a line ends: before a carriage return at its end.
size_t bodyEnd(const std::string& line) {
    return !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
}

bool isBlank(const std::string& line) {
    for (size_t i = bodyStart(line), e = bodyEnd(line); i < e; i++)
        if (line[i] != ' ' && line[i] != '\t')
            return false;
    return true;
}

/// The bits of a line's body after its order, six per byte, the first bit of
/// a byte the most significant.
class bitReader {
public:
    bitReader(const char* bytes, size_t count) : p(bytes), left(count * 6) {}
    uint64_t remaining() const { return left; }
    int bit() {
        int b = ((p[pos / 6] - kFirst) >> (5 - pos % 6)) & 1;
        pos++;
        left--;
        return b;
    }
    uint64_t bits(int k) {
        uint64_t v = 0;
        for (int i = 0; i < k; i++)
            v = (v << 1) | static_cast<uint64_t>(bit());
        return v;
    }

private:
    const char* p;
    uint64_t pos = 0;
    uint64_t left;
};

/// The order N(n) at the start of [p, end): its value and its length in
/// bytes, or false with the fault in error. The bytes are known to lie in
/// 63..126.
bool readOrder(const char* p, const char* end, long long& n, size_t& len, std::string& error) {
    if (p == end) {
        error = "the line ends before the number of vertices";
        return false;
    }
    if (p[0] != kLast) {
        n = p[0] - kFirst;
        len = 1;
        return true;
    }
    bool longest = end - p > 1 && p[1] == kLast;
    size_t groups = longest ? 6 : 3;
    len = (longest ? 2 : 1) + groups;
    if (static_cast<size_t>(end - p) < len) {
        error =
            std::string("the number of vertices is cut: ") +
            (longest ? "126 126 must be followed by 6 bytes" : "126 must be followed by 3 bytes");
        return false;
    }
    n = 0;
    for (size_t i = len - groups; i < len; i++)
        n = (n << 6) | (p[i] - kFirst);
    long long low = longest ? 258048 : 63;
    if (n < low) {
        error = "the number of vertices " + std::to_string(n) + " is written in a longer form, " +
                (longest ? "which is for orders from 258048 on" : "which is for orders from 63 on");
        return false;
    }
    return true;
}

std::string bytes(uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

/// Decodes one line (a graph, not blank). Checks every byte and the order
/// before anything is allocated. Kept whole, though long: the checks and the
/// two decodings after them share the position in the line and the order, and
/// read as one pass from the first byte to the last.
int decodeLine(const std::string& line, graphDest& dest, std::string& error) {
    const char* body = line.data() + bodyStart(line);
    const char* stop = line.data() + bodyEnd(line);
    if (body[0] == '&') {
        error = "a digraph6 line (a directed graph); grafeq reads undirected graph6 and sparse6 "
                "lines only";
        return 0;
    }
    if (body[0] == ';') {
        error = "an incremental sparse6 line (beginning with ';'), which is not read; give each "
                "graph in full";
        return 0;
    }
    bool sparse = body[0] == ':';
    const char* format = sparse ? "sparse6" : "graph6";
    const char* p = sparse ? body + 1 : body;
    for (const char* q = p; q < stop; q++) {
        int c = static_cast<unsigned char>(*q);
        if (c < kFirst || c > kLast) {
            char shown[32];
            if (c >= 32 && c < 127)
                snprintf(shown, sizeof shown, "'%c' (%d)", c, c);
            else
                snprintf(shown, sizeof shown, "%d", c);
            error = std::string("the byte ") + shown + " at column " +
                    std::to_string(q - line.data() + 1) + " cannot be part of a " + format +
                    " line (bytes 63 to 126 only)";
            return 0;
        }
    }
    long long order = 0;
    size_t len = 0;
    if (!readOrder(p, stop, order, len, error))
        return 0;
    if (order == 0) {
        error = "a graph of 0 vertices";
        return 0;
    }
    if (order > INT_MAX) {
        error = "a graph of " + std::to_string(order) +
                " vertices, more than grafeq can hold (at most 2147483647)";
        return 0;
    }
    int n = static_cast<int>(order);
    p += len;
    size_t have = static_cast<size_t>(stop - p);
    if (!sparse) {
        uint64_t cells = static_cast<uint64_t>(n) * static_cast<uint64_t>(n - 1) / 2;
        uint64_t need = (cells + 5) / 6;
        if (have != need) {
            error = std::string(have < need ? "the line is cut" : "the line is too long") +
                    ": a graph6 line of " + std::to_string(n) + " vertices has " + bytes(need) +
                    " after the number of vertices, this one has " + std::to_string(have);
            return 0;
        }
        dest.open(n);
        valueMatrix M = dest.matrix();
        bitReader r(p, have);
        for (int j = 1; j < n; j++)
            for (int i = 0; i < j; i++)
                if (r.bit()) {
                    if (M == nullptr) {
                        dest.edge(j, i);
                        continue;
                    }
                    M[i][j] = 1;
                    M[j][i] = 1;
                }
        dest.finish();
        return n;
    }
    int k = 0;
    while (k < 31 && (1LL << k) < n)
        k++; // bits of n - 1
    dest.open(n);
    valueMatrix M = dest.matrix();
    bitReader r(p, have);
    uint64_t v = 0;
    while (r.remaining() >= static_cast<uint64_t>(k) + 1) {
        int b = r.bit();
        uint64_t y = r.bits(k);
        if (b)
            v++;
        if (v >= static_cast<uint64_t>(n))
            break;
        if (y > v) {
            v = y;
        } else if (M == nullptr) {
            dest.edge(static_cast<long>(v), static_cast<long>(y));
        } else {
            M[y][v] = 1;
            M[v][y] = 1;
        }
    }
    dest.finish();
    return n;
}

/// Writes six bits per byte, the first bit the most significant, each group
/// as its value plus 63.
class sixBitWriter {
public:
    explicit sixBitWriter(std::ostream& o) : out(o) {}
    void bit(int b) {
        group = (group << 1) | (b & 1);
        if (++filled == 6) {
            out.put(static_cast<char>(group + kFirst));
            group = 0;
            filled = 0;
        }
    }
    void bits(uint64_t v, int k) {
        for (int s = k - 1; s >= 0; s--)
            bit(static_cast<int>((v >> s) & 1));
    }
    /// Bits still missing from the last group (0 when it is complete).
    int missing() const { return filled == 0 ? 0 : 6 - filled; }
    void padWith(int b) {
        while (filled != 0)
            bit(b);
    }

private:
    std::ostream& out;
    int group = 0;
    int filled = 0;
};

void writeOrder(sixBitWriter& w, std::ostream& out, int n) {
    if (n <= 62) {
        out.put(static_cast<char>(n + kFirst));
    } else if (n <= 258047) {
        out.put(static_cast<char>(kLast));
        w.bits(static_cast<uint64_t>(n), 18);
    } else {
        out.put(static_cast<char>(kLast));
        out.put(static_cast<char>(kLast));
        w.bits(static_cast<uint64_t>(n), 36);
    }
}

} // namespace

int decodeGraph6Line(const std::string& line, graphDest& dest, std::string& error) {
    dest.start();
    return decodeLine(line, dest, error);
}

bool graph6LineIsBlank(const std::string& line) {
    return isBlank(line);
}

graph6Read read_graph6(FILE* f, const char* name, long which, valueMatrix& M) {
    graphDest dest(M);
    return read_graph6(f, name, which, dest);
}

graph6Read read_graph6(FILE* f, const char* name, long which, graphDest& dest,
                       const char* whichShown) {
    dest.start();
    graph6Read r;
    std::string line, chosen;
    long lineNr = 0;
    while (readLine(f, line)) {
        lineNr++;
        if (isBlank(line))
            continue;
        r.graphs++;
        if (r.graphs == which) {
            chosen.swap(line);
            r.line = lineNr;
        }
    }
    const std::string shown = name;
    if (r.graphs == 0) {
        r.error = "ERROR: " + shown + " holds no graph (no graph6 or sparse6 line)";
        return r;
    }
    if (which < 1 || which > r.graphs) {
        r.error = "ERROR: " + shown + " holds " + std::to_string(r.graphs) +
                  (r.graphs == 1 ? " graph" : " graphs") + "; there is no graph " +
                  (whichShown != nullptr ? std::string(whichShown) : std::to_string(which)) +
                  " (graphs are counted from 1)";
        return r;
    }
    std::string fault;
    r.n = decodeLine(chosen, dest, fault);
    if (!fault.empty()) {
        r.n = 0;
        r.error = "ERROR: " + shown + ", line " + std::to_string(r.line) + ": " + fault;
    }
    return r;
}

void writeGraph6(std::ostream& out, int n, const char* const* A) {
    writeGraph6(out, graphRows(n, A));
}

void writeGraph6(std::ostream& out, const graphRows& g) {
    const int n = g.order();
    sixBitWriter w(out);
    writeOrder(w, out, n);
    for (int j = 1; j < n; j++) {
        int i = 0;
        g.forOnes(j, j, [&](int one) {
            for (; i < one; i++)
                w.bit(0);
            w.bit(1);
            i = one + 1;
        });
        for (; i < j; i++)
            w.bit(0);
    }
    w.padWith(0);
    out.put('\n');
}

void writeSparse6(std::ostream& out, int n, const char* const* A) {
    writeSparse6(out, graphRows(n, A));
}

void writeSparse6(std::ostream& out, const graphRows& g) {
    const int n = g.order();
    out.put(':');
    sixBitWriter w(out);
    writeOrder(w, out, n);
    int k = 0;
    while (k < 31 && (1LL << k) < n)
        k++;
    // The edges {i, j}, i <= j, by ascending j; v is the decoder's current
    // vertex.
    long long v = 0;
    for (int j = 0; j < n; j++)
        g.forOnes(j, j + 1, [&](int i) {
            if (j == v) {
                w.bit(0);
            } else if (j == v + 1) {
                w.bit(1);
            } else {
                w.bit(1); // v + 1, then y = j > v + 1 moves v to j
                w.bits(static_cast<uint64_t>(j), k);
                w.bit(0);
            }
            w.bits(static_cast<uint64_t>(i), k);
            v = j;
        });
    // Padding of 1 bits reads as an item (1, 2^k - 1): v + 1, then an edge
    // {2^k - 1, v + 1} when v + 1 = 2^k - 1 < n. A 0 bit first makes it the
    // item (0, 2^k - 1), which only moves v.
    int pad = w.missing();
    long long all = (1LL << k) - 1;
    if (pad >= k + 1 && v + 1 < n && all <= v + 1)
        w.bit(0);
    w.padWith(1);
    out.put('\n');
}

int saveGraphGraph6(const char* name, int n, int /*m*/, byteMatrix A) {
    return saveGraphGraph6(name, graphRows(n, A));
}

int saveGraphGraph6(const char* name, const graphRows& g) {
    int done = writeWholeFile(name, [&](std::ostream& out) { writeGraph6(out, g); });
    // graph6 has no diagonal: the save line says what it could not hold, as
    // the matrix writer's does.
    long loops = g.loops();
    if (done && loops == 1)
        std::cout << "1 loop is not saved (the .g6 format cannot hold it)...";
    else if (done && loops > 1)
        std::cout << loops << " loops are not saved (the .g6 format cannot hold them)...";
    return done;
}

int saveGraphSparse6(const char* name, int n, int /*m*/, byteMatrix A) {
    return saveGraphSparse6(name, graphRows(n, A));
}

int saveGraphSparse6(const char* name, const graphRows& g) {
    return writeWholeFile(name, [&](std::ostream& out) { writeSparse6(out, g); });
}
