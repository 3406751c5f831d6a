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

/// Reads a decimal integer from [p, end) the way "%d" does on a string
/// (leading white space, an optional sign, at least one digit; a zero byte
/// ends the string) and moves p past it. Magnitudes beyond 2^40 stop
/// growing, which keeps every value far outside the int range without
/// overflowing.
bool parseNumber(const char*& p, const char* end, long long& v) {
    const char* s = p;
    while (s < end && isspace(static_cast<unsigned char>(*s)))
        s++;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        s++;
    }
    if (s == end || !isdigit(static_cast<unsigned char>(*s)))
        return false;
    const long long cap = 1LL << 40;
    long long x = 0;
    while (s < end && isdigit(static_cast<unsigned char>(*s))) {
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

/// The UTF-8 byte-order mark some editors put at the start of a text file.
const char kByteOrderMark[] = "\xEF\xBB\xBF";

/// Skips a byte-order mark at the start of a stream. Returns false when the
/// stream begins with its first byte but not with the whole mark: such a
/// file cannot begin with a number either.
bool skipByteOrderMark(FILE* f) {
    int c = nextByte(f);
    if (c != 0xEF) {
        if (c != EOF)
            ungetc(c, f);
        return true;
    }
    return nextByte(f) == 0xBB && nextByte(f) == 0xBF;
}

/// The rest of an open file, read at once.
std::string readAll(FILE* f) {
    std::string s;
    struct stat st;
    int fd = fileno(f);
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        s.reserve(static_cast<size_t>(st.st_size));
    char chunk[1 << 16];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        s.append(chunk, got);
    return s;
}

/// One line of a text in memory, [begin, end), its line end left out.
struct textLine {
    const char* begin;
    const char* end;
};

/// Walks the lines of a text in memory. A line ends at a line feed, a
/// carriage return, or the pair of both (CR LF is one end), or at the end of
/// the text; a line end at the very end opens no further line.
class lineCursor {
public:
    lineCursor(const char* begin, const char* end) : pos_(begin), end_(end) {}
    /// The next line; false after the last.
    bool next(textLine& line) {
        if (pos_ == end_)
            return false;
        const char* e = pos_;
        while (e != end_ && *e != '\n' && *e != '\r')
            e++;
        line = {pos_, e};
        pos_ = e;
        if (pos_ != end_)
            pos_ += (*pos_ == '\r' && pos_ + 1 != end_ && pos_[1] == '\n') ? 2 : 1;
        return true;
    }

private:
    const char* pos_;
    const char* end_;
};

/// The line without its leading blanks (spaces and tabs).
textLine withoutBlanks(textLine line) {
    while (line.begin != line.end && (*line.begin == ' ' || *line.begin == '\t'))
        line.begin++;
    return line;
}

/// The first decimal digit of a line, or its end.
const char* firstDigit(const textLine& line) {
    const char* p = line.begin;
    while (p != line.end && !isdigit(static_cast<unsigned char>(*p)))
        p++;
    return p;
}

/// The two endpoints of an edge line ("e ..."); false when they cannot both
/// be read.
bool edgeEndpoints(const textLine& line, long long& a, long long& b) {
    const char* p = line.begin + 1;
    a = 1;
    b = 1;
    return parseNumber(p, line.end, a) && parseNumber(p, line.end, b);
}

/// What a DIMACS text gives as a whole, known only after reading all of it.
struct dimacsLayout {
    bool zeroBased = false; ///< some edge line names vertex 0
    long standingLine = -1; ///< number of the problem line that stands (the last)
};

/// The first pass over a DIMACS text: the numbering of the whole file and
/// the problem line whose order stands, so that the second pass reads every
/// edge line the same way and allocates one matrix only.
dimacsLayout scanDimacs(const char* begin, const char* end) {
    dimacsLayout layout;
    lineCursor lines(begin, end);
    long lineNr = 0;
    textLine line;
    while (lines.next(line)) {
        lineNr++;
        line = withoutBlanks(line);
        if (line.begin == line.end)
            continue;
        if (*line.begin == 'p') {
            if (firstDigit(line) != line.end)
                layout.standingLine = lineNr;
        } else if (*line.begin == 'e' && !layout.zeroBased) {
            long long a, b;
            if (edgeEndpoints(line, a, b) && (a == 0 || b == 0))
                layout.zeroBased = true;
        }
    }
    return layout;
}

/// Result of readDimacsText for an edge line met before any problem line.
constexpr int edgeBeforeProblemLine = INT_MIN + 1;

/// The DIMACS reader on a text in memory. Returns the order, -1 for an order
/// beyond the int range, or edgeBeforeProblemLine (the message printed), so
/// that the caller ends the run once the text is freed.
int readDimacsText(const char* begin, const char* end, valueMatrix& M) {
    const dimacsLayout layout = scanDimacs(begin, end);
    const long long offset = layout.zeroBased ? 1 : 0;
    bool noteShown = false;
    long long n = 0;
    bool sizeKnown = false;
    long lineNr = 0;
    lineCursor lines(begin, end);
    textLine line;
    auto shown = [&line] { return std::string(line.begin, line.end); };
    while (lines.next(line)) {
        lineNr++;
        line = withoutBlanks(line);
        if (line.begin == line.end)
            continue;
        char c = *line.begin;
        if (c != 'p' && c != 'e')
            continue;
        if (c == 'p') {
            const char* p = firstDigit(line);
            if (p == line.end)
                continue; // declares nothing
            long long order = 0;
            parseNumber(p, line.end, order);
            if (order > INT_MAX)
                return -1;
            n = order;
            sizeKnown = true;
            // An earlier problem line would be replaced with all its edges:
            // only the one that stands gets a matrix.
            if (lineNr == layout.standingLine && n > 0)
                M = newValueMatrix(n);
            continue;
        }
        long long a, b;
        if (!edgeEndpoints(line, a, b)) {
            std::cout << "Warning: line " << lineNr
                      << " of the DIMACS file does not hold the two vertices of an edge; "
                         "skipped: "
                      << shown() << std::endl;
            continue;
        }
        if ((a == 0 || b == 0) && !noteShown) {
            noteShown = true;
            std::cout << "Attention: I consider your DIMACS input graph zero-indexed, i.e. the "
                         "first vertex is 0 and not 1"
                      << std::endl;
        }
        a += offset;
        b += offset;
        if (!sizeKnown) {
            std::cout << "ERROR: I found edges in the graph before knowing the graph size (nr "
                         "of vtx)"
                      << std::endl;
            return edgeBeforeProblemLine;
        }
        if (a > n || b > n) {
            std::cout << "BIG WARNING: I read vertices larger than " << n
                      << " (declared graph order) in your Dimacs file" << std::endl;
            continue;
        }
        if (a < 1 || b < 1) {
            std::cout << "Warning: line " << lineNr
                      << " of the DIMACS file names a vertex below 1; skipped: " << shown()
                      << std::endl;
            continue;
        }
        if (M != nullptr) {
            M[a - 1][b - 1] = 1;
            M[b - 1][a - 1] = 1;
        }
    }
    return static_cast<int>(n);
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
        endRun(exitFileError);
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
    endRun(exitFileError);
}

/// A binary file holds at least the order and one count word per vertex; a
/// shorter one (a text file named .A00, a file cut early) declares an order
/// its bytes cannot be, and is refused before a matrix is allocated for it.
/// Only a regular file has a size to compare; the stream is not moved.
void refuseShortBinary(FILE* f, const char* name) {
    struct stat st;
    unsigned char word[2];
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || pread(fileno(f), word, 2, 0) != 2)
        return;
    int n = static_cast<short>(word[0] | (word[1] << 8));
    long long need = 2LL * (n + 1LL);
    if (n <= 0 || static_cast<long long>(st.st_size) >= need)
        return;
    std::cout << "ERROR: " << name << " holds " << st.st_size
              << " bytes, too few for a binary graph file of the " << n
              << " vertices its first word declares (that needs at least " << need
              << " bytes: the order and one count word per vertex)" << std::endl;
    endRun(exitFileError);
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

/// The graph6/sparse6 reader's faults end the run here, where the others'
/// do; a file of several graphs read without ":K" gets a note.
int readGraph6OrExit(FILE* f, const graphName& g, valueMatrix& M) {
    graph6Read r = read_graph6(f, g.shown.c_str(), g.which, M);
    if (!r.error.empty()) {
        std::cout << r.error << std::endl;
        endRun(exitFileError);
    }
    if (!g.numbered && r.graphs > 1)
        std::cout << "Note: " << g.shown << " holds " << r.graphs << " graphs; the first is used ("
                  << (g.fromStdin ? "-" : g.path) << ":K picks the K-th)" << std::endl;
    return r.n;
}

int readByFormat(int format, FILE* f, const graphName& g, valueMatrix& M) {
    switch (format) {
    case formatBinary:
        refuseShortBinary(f, g.shown.c_str());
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

namespace {

/// A save that failed: the message, and the file left unfinished removed by
/// remove, which says whether it could be.
template <class removal>
void reportWriteFailure(const char* name, const char* why, const char* removed, removal remove) {
    std::cout << "Failed to write:" << name << " (" << why << ")";
    if (remove())
        std::cout << removed;
    std::cout << "." << std::endl;
}

/// A write that failed (a full disk, a size limit).
const char* const kWriteError = "write error; the disk may be full";
const char* const kIncompleteRemoved = "; the incomplete file is removed";

/// A stream buffer that writes to a file descriptor and remembers a failed
/// write; the stream that uses it then fails too.
class fdBuffer : public std::streambuf {
public:
    explicit fdBuffer(int fd) : fd_(fd), space_(1 << 16) { resetSpace(); }
    bool failed() const { return failed_; }

protected:
    int overflow(int c) override {
        if (!drain())
            return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    void resetSpace() { setp(space_.data(), space_.data() + space_.size()); }
    bool drain() {
        const char* p = pbase();
        size_t left = static_cast<size_t>(pptr() - pbase());
        while (left > 0 && !failed_) {
            ssize_t done = write(fd_, p, left);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                failed_ = true;
                break;
            }
            p += done;
            left -= static_cast<size_t>(done);
        }
        resetSpace();
        return !failed_;
    }

    int fd_;
    std::vector<char> space_;
    bool failed_ = false;
};

// The temporary file of the save in progress, for the signal handler, which
// may read only plain memory: a buffer and a flag. One save runs at a time.
char pendingTemp[PATH_MAX + 1];
volatile sig_atomic_t tempPending = 0;

/// Signals that end the process by default and are commonly sent to stop a
/// run: a save they interrupt must not leave its temporary file behind.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kNrStopSignals = sizeof kStopSignals / sizeof kStopSignals[0];
struct sigaction previousAction[kNrStopSignals];

void removeTempAndStop(int sig) {
    if (tempPending)
        unlink(pendingTemp);
    tempPending = 0;
    for (int i = 0; i < kNrStopSignals; i++)
        if (kStopSignals[i] == sig)
            sigaction(sig, &previousAction[i], nullptr);
    raise(sig); // delivered with the previous action once this handler returns
}

/// Holds the stop signals back for its lifetime, so that a signal sees the
/// temporary file and its record in the same state.
class stopSignalsHeld {
public:
    stopSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kStopSignals)
            sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~stopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    stopSignalsHeld(const stopSignalsHeld&) = delete;
    stopSignalsHeld& operator=(const stopSignalsHeld&) = delete;

private:
    sigset_t old_;
};

/// A new, empty file beside a target (same directory, so that renaming it
/// over the target is atomic), removed again unless it took the target's
/// place. While it exists, the stop signals remove it before they end the
/// process; a signal the process ignores stays ignored.
class tempBeside {
public:
    explicit tempBeside(const std::string& destination) {
        size_t slash = destination.rfind('/');
        std::string dir = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? destination : destination.substr(slash + 1);
        // Room for the marks around the name within the longest file name.
        path_ = dir + "." + base.substr(0, 200) + ".XXXXXX";
        if (base.empty() || path_.size() >= sizeof pendingTemp) {
            errno = ENAMETOOLONG;
            return;
        }
        stopSignalsHeld held;
        fd_ = mkstemp(&path_[0]);
        if (fd_ < 0)
            return;
        live_ = true;
        memcpy(pendingTemp, path_.c_str(), path_.size() + 1);
        tempPending = 1;
        struct sigaction act;
        memset(&act, 0, sizeof act);
        act.sa_handler = removeTempAndStop;
        sigemptyset(&act.sa_mask);
        for (int sig : kStopSignals)
            sigaddset(&act.sa_mask, sig);
        for (int i = 0; i < kNrStopSignals; i++) {
            sigaction(kStopSignals[i], nullptr, &previousAction[i]);
            if (previousAction[i].sa_handler != SIG_IGN)
                sigaction(kStopSignals[i], &act, nullptr);
        }
    }
    ~tempBeside() { discard(); }
    tempBeside(const tempBeside&) = delete;
    tempBeside& operator=(const tempBeside&) = delete;

    int fd() const { return fd_; }

    /// Closes the file, after its bytes reached the disk; false when that
    /// fails (a full disk can show only here, on some file systems).
    bool close() {
        int fd = fd_;
        fd_ = -1;
        bool synced = fsync(fd) == 0 || errno == EINVAL; // EINVAL: nothing to sync
        return ::close(fd) == 0 && synced;
    }
    /// Renames the closed file over target; false when that fails.
    bool replace(const std::string& target) {
        stopSignalsHeld held;
        if (rename(path_.c_str(), target.c_str()) != 0)
            return false;
        release();
        return true;
    }
    /// Removes the file, if it is still there; true when it was removed.
    bool discard() {
        if (!live_)
            return false;
        stopSignalsHeld held;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        bool removed = unlink(path_.c_str()) == 0;
        release();
        return removed;
    }

private:
    void release() {
        live_ = false;
        tempPending = 0;
        for (int i = 0; i < kNrStopSignals; i++)
            sigaction(kStopSignals[i], &previousAction[i], nullptr);
    }

    std::string path_;
    int fd_ = -1;
    bool live_ = false; ///< the file exists and is this object's to remove
};

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

/// A target that is not a regular file (a device such as /dev/full, a
/// pipe), or a link to a missing file, cannot be replaced: it is written in
/// place, as a plain output stream would.
int writeInPlace(const char* name, const std::function<void(std::ostream&)>& body) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        reportOpenFailure(name);
        return 0;
    }
    bool ok;
    {
        fdBuffer buffer(fd);
        std::ostream out(&buffer);
        body(out);
        out.flush();
        ok = !out.fail() && !buffer.failed();
    }
    ok = ::close(fd) == 0 && ok;
    if (ok)
        return 1;
    reportWriteFailure(name, kWriteError, kIncompleteRemoved, [&] {
        struct stat st;
        return stat(name, &st) == 0 && S_ISREG(st.st_mode) && std::remove(name) == 0;
    });
    return 0;
}

} // namespace

int writeWholeFile(const char* name, const std::function<void(std::ostream&)>& body) {
    struct stat st, link;
    bool exists = stat(name, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        reportOpenFailure(name);
        return 0;
    }
    bool isLink = lstat(name, &link) == 0 && S_ISLNK(link.st_mode);
    if ((exists && !S_ISREG(st.st_mode)) || (isLink && !exists))
        return writeInPlace(name, body);
    // A file the user may not write is not replaced behind its back.
    if (exists && access(name, W_OK) != 0) {
        reportOpenFailure(name);
        return 0;
    }
    // Through a link the file it names is replaced, and the link kept.
    std::string destination = name;
    if (isLink) {
        char* real = realpath(name, nullptr);
        if (real == nullptr) {
            reportOpenFailure(name);
            return 0;
        }
        destination = real;
        free(real);
    }
    tempBeside temp(destination);
    if (temp.fd() < 0) {
        reportOpenFailure(name);
        return 0;
    }
    // The new file gets the mode a newly created file gets, or the owner
    // and mode of the file it replaces (an owner only root can give back).
    if (exists && fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
        // Not root: the new file is the user's own.
    }
    fchmod(temp.fd(), exists ? (st.st_mode & 07777) : (0666 & ~currentUmask()));
    bool ok;
    {
        fdBuffer buffer(temp.fd());
        std::ostream out(&buffer);
        body(out);
        out.flush();
        ok = !out.fail() && !buffer.failed();
    }
    ok = temp.close() && ok;
    if (!ok) {
        reportWriteFailure(name, kWriteError, kIncompleteRemoved, [&] { return temp.discard(); });
        return 0;
    }
    if (!temp.replace(destination)) {
        reportWriteFailure(name, "the new file could not take its place", "; it is removed",
                           [&] { return temp.discard(); });
        return 0;
    }
    return 1;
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
        endRun(exitFileError);
    }
    if (format1 == formatUnknown) {
        if (a.fromStdin || b.fromStdin)
            std::cout << "Standard input has no extension to tell its format: give the format "
                         "with -F FORMAT (col, bin, mat, g6 or s6)."
                      << std::endl;
        std::cout << "Graph format not known, please refer to the known formats (.col, .mat, "
                     "etc)\n";
        endRun(exitUnknownFormat);
    }
    for (const graphName* g : {&a, &b})
        if (g->numbered && format1 != formatGraph6 && format1 != formatSparse6) {
            std::cout << "ERROR: " << (g == &a ? name1 : name2)
                      << " picks one graph of several, but only graph6 and sparse6 files hold "
                         "several graphs"
                      << std::endl;
            endRun(exitFileError);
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
    int n;
    {
        const std::string text = readAll(f);
        const size_t start = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
        n = readDimacsText(text.data() + start, text.data() + text.size(), M);
    }
    if (n == edgeBeforeProblemLine)
        endRun(exitFileError);
    return n;
}

int read_graphMatrixAllowingSpaces(FILE* f, valueMatrix& M) {
    M = nullptr;
    long long order = 0;
    if (!skipByteOrderMark(f) || !readNumber(f, order))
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
    return writeWholeFile(name, [&](std::ostream& out) {
        for (int i = 0; i < n; i++)
            out << i + 1 << " " << col[i] + 1 << "\n";
    });
}

int graphSaveFormat(const char* name) {
    int format = graphFileFormat(name);
    if (format == 2 || format == 3 || format == formatGraph6 || format == formatSparse6)
        return format;
    std::cout << "I cannot save the solution to " << name
              << "; extension/format not supported - please use .mat or .col\n";
    return 0;
}

int saveGraph(const char* name, int n, int m, byteMatrix A) {
    int format = graphSaveFormat(name);
    if (format == 2)
        return saveGraphDimacs(name, n, m, A);
    if (format == 3)
        return saveGraphMat(name, n, m, A);
    if (format == formatGraph6)
        return saveGraphGraph6(name, n, m, A);
    if (format == formatSparse6)
        return saveGraphSparse6(name, n, m, A);
    return 0;
}

int saveGraphDimacs(const char* name, int n, int /*m*/, byteMatrix A) {
    return writeWholeFile(name, [&](std::ostream& out) {
        // Each edge is listed in both directions; the problem line declares
        // the number of edge lines that follow, since other tools read
        // exactly that many.
        long lines = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                if (A[i][j] == 1)
                    lines++;
        out << "c Graph saved automatically by the graph isomorphism algorithm @Velmora 2008\n";
        out << "c We write the edges in the form 'e X1 X2' but also 'e X2 X1' so each edge "
               "appears twice\n";
        out << "c One can easily check the graph is regular\n";
        out << "c One can easily swap two vertices with the command:\n";
        out << "c 'sed -e \"s/XXX/TMP/g;s/YYY/XXX/g;s/TMP/YYY/g\" -i " << name
            << "' to inverse vertex XXX and vertex YYY (the number of digits of XXX and YYY "
               "should be maximal)\n";
        out << "p edge " << n << " " << lines << "\n";
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                if (A[i][j] == 1)
                    out << "e " << i + 1 << " " << j + 1 << "\n";
    });
}

int saveGraphMat(const char* name, int n, int /*m*/, byteMatrix A) {
    int done = writeWholeFile(name, [&](std::ostream& out) {
        out << n << "\n";
        for (int i = 1; i < n; i++) {
            for (int j = 0; j < i; j++)
                out << static_cast<int>(A[i][j]) << " ";
            out << "\n";
        }
    });
    // The format has no diagonal: the save line says what it could not hold.
    int loops = 0;
    for (int i = 0; i < n; i++)
        loops += A[i][i] == 1;
    if (done && loops == 1)
        std::cout << "1 loop is not saved (the .mat format cannot hold it)...";
    else if (done && loops > 1)
        std::cout << loops << " loops are not saved (the .mat format cannot hold them)...";
    return done;
}
