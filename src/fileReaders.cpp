#include "fileReaders.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphFiles.h"

// ---------------------------------------------------------------------------
// Messages kept for later

void messageLog::replay(std::ostream& out) const {
    out.write(text_.data(), static_cast<std::streamsize>(flushed_));
    if (flushed_ > 0)
        out.flush();
    out.write(text_.data() + flushed_, static_cast<std::streamsize>(text_.size() - flushed_));
}

int messageLog::overflow(int c) {
    if (c == traits_type::eof())
        return traits_type::not_eof(c);
    text_ += static_cast<char>(c);
    return c;
}

std::streamsize messageLog::xsputn(const char* s, std::streamsize n) {
    text_.append(s, static_cast<size_t>(n));
    return n;
}

int messageLog::sync() {
    flushed_ = text_.size();
    return 0;
}

// ---------------------------------------------------------------------------
// Adjacency bits

namespace {

/// The 64 x 64 bit block a[] (row r, bit c) transposed in place: afterwards
/// bit c of a[r] is what bit r of a[c] was. Six rounds of swapping
/// half-blocks.
void transpose64(uint64_t a[64]) {
    uint64_t mask = 0x00000000FFFFFFFFULL;
    for (int half = 32; half != 0; half >>= 1, mask ^= mask << half) {
        for (int k = 0; k < 64; k = ((k | half) + 1) & ~half) {
            uint64_t t = ((a[k] >> half) ^ a[k | half]) & mask;
            a[k | half] ^= t;
            a[k] ^= t << half;
        }
    }
}

/// The eight cells of each byte: bit k of the byte is cell k.
struct byteCells {
    unsigned int cells[256][8];
    constexpr byteCells() : cells() {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++)
                cells[b][k] = static_cast<unsigned int>((b >> k) & 1);
    }
};
constexpr byteCells kByteCells;

/// Writes the bits of w as 0/1 cells: dst[k] for k < cols.
inline void expandWord(uint64_t w, unsigned int* dst, int cols) {
    if (cols == 64) {
        for (int b = 0; b < 8; b++)
            memcpy(dst + 8 * b, kByteCells.cells[(w >> (8 * b)) & 0xFF], 8 * sizeof(unsigned int));
        return;
    }
    for (int k = 0; k < cols; k++)
        dst[k] = static_cast<unsigned int>((w >> k) & 1);
}

} // namespace

adjacencyBits::adjacencyBits(int n)
    : n_(n > 0 ? n : 0), words_((static_cast<size_t>(n_) + 63) / 64), bits_(nullptr) {
    size_t total = words_ * static_cast<size_t>(n_);
    bits_ = static_cast<uint64_t*>(calloc(total > 0 ? total : 1, sizeof(uint64_t)));
    if (bits_ == nullptr)
        throw std::bad_alloc();
}

adjacencyBits::~adjacencyBits() {
    free(bits_);
}

void adjacencyBits::fillSymmetric(valueMatrix M) const {
    uint64_t column[64];
    for (size_t R = 0; R < words_; R++) {
        const int r0 = static_cast<int>(64 * R);
        const int rows = std::min(64, n_ - r0);
        for (size_t C = 0; C < words_; C++) {
            const int c0 = static_cast<int>(64 * C);
            const int cols = std::min(64, n_ - c0);
            // The tile's mirror: bit k of column[r] is cell (c0 + k, r0 + r).
            for (int m = 0; m < 64; m++)
                column[m] = m < cols ? bits_[static_cast<size_t>(c0 + m) * words_ + R] : 0;
            transpose64(column);
            for (int r = 0; r < rows; r++) {
                uint64_t w = bits_[static_cast<size_t>(r0 + r) * words_ + C] | column[r];
                if (w != 0)
                    expandWord(w, M[r0 + r] + c0, cols);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Files in blocks

namespace {

const size_t kDefaultBlock = size_t(1) << 20;
const size_t kSlack = 32;
/// Files from this size on are mapped when read twice.
const size_t kMapAtLeast = size_t(1) << 20;
size_t blockBytes = kDefaultBlock;

const char kByteOrderMark[] = "\xEF\xBB\xBF";

/// Runs a reader; when it ends by an exception (a refused allocation), what
/// it made is dropped on the way out, so that a caller that ends the run
/// finds no matrix to free.
template <class reader> int keepingNothingOnFailure(graphDest& dest, reader read) {
    dest.start();
    try {
        return read();
    } catch (...) {
        dest.drop();
        throw;
    }
}

/// The edges of a matrix are gathered as the bits of all its rows; those of
/// an edge list in one row of bits, emptied into the list after each row of
/// the file.
class rowBits {
public:
    rowBits(graphDest& dest, int n) : dest_(dest), words_((static_cast<size_t>(n) + 63) / 64) {
        if (dest.listing())
            single_.assign(words_, 0);
        else
            all_.reset(new adjacencyBits(n));
    }
    /// Where the bits of row i go.
    uint64_t* row(int i) {
        return all_ ? all_->data() + static_cast<size_t>(i) * words_ : single_.data();
    }
    /// Row i is complete, its bits all below cells: for a list, its edges
    /// go into it. A row cut short by the end of the file costs what it
    /// holds, not its length.
    void rowDone(int i, long cells) {
        if (!all_)
            dest_.edgesOfRow(i, single_.data(),
                             std::min(words_, (static_cast<size_t>(cells) + 63) / 64));
    }
    /// The reading is complete: the matrix is filled, or the list put in order.
    void finish() {
        if (all_)
            all_->fillSymmetric(dest_.matrix());
        else
            dest_.finish();
    }

private:
    graphDest& dest_;
    size_t words_;
    std::unique_ptr<adjacencyBits> all_;
    std::vector<uint64_t> single_;
};

inline bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

} // namespace

void setReadBlockSize(size_t bytes) {
    blockBytes = bytes > 0 ? bytes : kDefaultBlock;
}

fileBlocks::fileBlocks(FILE* f, bool again) : f_(f) {
    const int fd = fileno(f);
    struct stat st;
    // A stream without a descriptor lives in memory and can seek.
    const bool regular = fd < 0 || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
    if (regular) {
        long pos = ftell(f);
        if (pos >= 0 && fseek(f, pos, SEEK_SET) == 0)
            origin_ = pos;
    }
    keep_ = again && origin_ < 0;
    if (again && origin_ >= 0 && fd >= 0)
        mapFile();
}

void fileBlocks::mapFile() {
    struct stat st;
    const int fd = fileno(f_);
    if (fstat(fd, &st) != 0 || st.st_size < origin_ + static_cast<long>(kMapAtLeast))
        return;
    const size_t size = static_cast<size_t>(st.st_size);
    // Not populated whole: the pages are brought in a window at a time and
    // let go behind it, so that reading a pair never holds both files in
    // memory beside the matrices.
    void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED)
        return;
    map_ = static_cast<const char*>(m);
    mapSize_ = size;
    // The lines given in place end at a line end at least kSlack bytes
    // before the end of the file, for the parsers' reads ahead; a CR LF
    // stays whole.
    size_t k = size - 2 * kSlack;
    while (k > static_cast<size_t>(origin_) && !isLineEnd(map_[k - 1]))
        k--;
    if (k > static_cast<size_t>(origin_) && map_[k - 1] == '\r' && map_[k] == '\n')
        k++;
    if (k <= static_cast<size_t>(origin_)) {
        munmap(m, size);
        map_ = nullptr;
        return;
    }
    mapSafe_ = k;
    mapPos_ = static_cast<size_t>(origin_);
    mapHeld_ = 0;
    inMap_ = true;
    fseek(f_, static_cast<long>(mapSafe_), SEEK_SET);
}

fileBlocks::~fileBlocks() {
    free(buf_);
    if (map_ != nullptr)
        munmap(const_cast<char*>(map_), mapSize_);
}

bool fileBlocks::more() {
    if (eof_)
        return false;
    const size_t block = blockBytes;
    if (!keep_ && start_ > 0) {
        memmove(buf_, buf_ + start_, size_ - start_);
        size_ -= start_;
        clean_ = clean_ > start_ ? clean_ - start_ : 0;
        start_ = 0;
    }
    // Bytes beyond the data stay free: one for the line end of a last line
    // that has none, and room for the number scanner's reads of eight bytes.
    if (capacity_ - size_ < block + kSlack) {
        size_t want = std::max(capacity_ * 2, size_ + block + kSlack);
        char* grown = static_cast<char*>(realloc(buf_, want));
        if (grown == nullptr)
            throw std::bad_alloc();
        buf_ = grown;
        capacity_ = want;
    }
    size_t got = fread(buf_ + size_, 1, block, f_);
    size_ += got;
    memset(buf_ + size_, 0, kSlack);
    // fread returns less than asked only at the end of the file or on a
    // read error, which ends the file as well.
    if (got < block)
        eof_ = true;
    return got > 0;
}

int fileBlocks::refill() {
    while (start_ == size_)
        if (!more()) {
            endSeen_ = true;
            return EOF;
        }
    return static_cast<unsigned char>(buf_[start_++]);
}

void fileBlocks::skipByteOrderMark() {
    if (inMap_) {
        if (mapSafe_ - mapPos_ >= 3 && memcmp(map_ + mapPos_, kByteOrderMark, 3) == 0)
            mapPos_ += 3;
        return;
    }
    while (size_ - start_ < 3 && more()) {
    }
    if (size_ - start_ >= 3 && memcmp(buf_ + start_, kByteOrderMark, 3) == 0)
        start_ += 3;
}

namespace {
/// Bytes of a mapped file given at a time: large enough that the calls cost
/// nothing, small enough that the pages held stay a few megabytes.
const size_t kMapWindow = size_t(8) << 20;
const size_t kPage = 4096;
} // namespace

// Gives the next window of the mapping, ending at a line end (a CR LF kept
// whole), after letting go of the pages of the windows given before: the
// caller is done with them. The window's pages are asked for at once, which
// costs one call instead of a fault per page.
bool fileBlocks::nextMappedLines(const char*& begin, const char*& end) {
    const size_t done = mapPos_ / kPage * kPage;
    if (done > mapHeld_) {
        madvise(const_cast<char*>(map_) + mapHeld_, done - mapHeld_, MADV_DONTNEED);
        mapHeld_ = done;
    }
    if (mapPos_ >= mapSafe_) {
        inMap_ = false;
        madvise(const_cast<char*>(map_) + mapHeld_, mapSize_ - mapHeld_, MADV_DONTNEED);
        mapHeld_ = mapSize_;
        return false;
    }
    size_t k = std::min(mapSafe_, mapPos_ + kMapWindow);
    if (k < mapSafe_) {
        while (k > mapPos_ && !isLineEnd(map_[k - 1]))
            k--;
        if (k > mapPos_ && map_[k - 1] == '\r' && map_[k] == '\n')
            k++;
        if (k == mapPos_) // a line longer than the window
            k = mapSafe_;
    }
    const size_t from = mapPos_ / kPage * kPage;
    // Reaches a little past the window: the parsers read ahead of a line.
    const size_t to = std::min(mapSize_, k + kSlack);
#ifdef MADV_POPULATE_READ
    if (madvise(const_cast<char*>(map_) + from, to - from, MADV_POPULATE_READ) != 0)
#endif
        madvise(const_cast<char*>(map_) + from, to - from, MADV_WILLNEED);
    begin = map_ + mapPos_;
    end = map_ + k;
    mapPos_ = k;
    return true;
}

bool fileBlocks::nextLines(const char*& begin, const char*& end) {
    if (inMap_ && nextMappedLines(begin, end))
        return true;
    for (;;) {
        if (clean_ < start_)
            clean_ = start_;
        // A CR at the end of the bytes read may be the first half of a CR LF.
        size_t limit = size_;
        if (!eof_ && limit > clean_ && buf_[limit - 1] == '\r')
            limit--;
        size_t k = limit;
        while (k > clean_ && !isLineEnd(buf_[k - 1]))
            k--;
        if (k > clean_) {
            begin = buf_ + start_;
            end = buf_ + k;
            start_ = clean_ = k;
            return true;
        }
        clean_ = limit;
        if (eof_) {
            if (start_ == size_)
                return false;
            buf_[size_] = '\n';
            begin = buf_ + start_;
            end = buf_ + size_ + 1;
            start_ = clean_ = size_;
            return true;
        }
        more();
    }
}

void fileBlocks::rewind() {
    endSeen_ = false;
    start_ = clean_ = 0;
    if (keep_)
        return;
    inMap_ = map_ != nullptr;
    mapPos_ = static_cast<size_t>(origin_);
    mapHeld_ = 0;
    fseek(f_, inMap_ ? static_cast<long>(mapSafe_) : origin_, SEEK_SET);
    clearerr(f_);
    size_ = 0;
    eof_ = false;
}

// ---------------------------------------------------------------------------
// DIMACS

namespace {

/// Magnitudes beyond this stop growing, which keeps every value far outside
/// the int range without overflowing.
const long long kNumberCap = 1LL << 40;

inline bool isDigit(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') <= 9;
}

/// The number written by the first `digits` (1 to 8) bytes of x, each a
/// digit's value 0..9, the first byte the most significant: moved to the top
/// bytes and summed in pairs, fours and eights.
inline uint64_t digitsValue(uint64_t x, int digits) {
    uint64_t d = x << (8 * (8 - digits));
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFULL;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFULL;
    return (d * 10000 + (d >> 32)) & 0xFFFFFFFFULL;
}

/// The number written by the `digits` (1 to 8) digits at s; at least eight
/// bytes are readable there.
inline uint64_t digitsAt(const char* s, int digits) {
    uint64_t x;
    memcpy(&x, s, 8);
    return digitsValue(x ^ 0x3030303030303030ULL, digits);
}

/// Reads a decimal integer the way "%d" does from the rest of a line
/// (leading white space, an optional sign, at least one digit) and moves p
/// past it. The line end stops it: it is not a digit, nor the white space
/// skipped inside a line. Up to seven digits are read eight bytes at a time
/// (the text is followed by at least eight readable bytes), without a branch
/// per digit.
inline bool scanNumber(const char*& p, long long& v) {
    const char* s = p;
    while (*s == ' ' || *s == '\t' || *s == '\v' || *s == '\f')
        s++;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        s++;
    }
    uint64_t chunk;
    memcpy(&chunk, s, 8);
    // Digits become 0..9; every other byte gets its high bit in nonDigit.
    const uint64_t x = chunk ^ 0x3030303030303030ULL;
    const uint64_t nonDigit =
        (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
    if ((nonDigit & 0xFF) != 0)
        return false;
    long long value;
    if (nonDigit != 0) {
        const int digits = __builtin_ctzll(nonDigit) >> 3;
        value = static_cast<long long>(digitsValue(x, digits));
        s += digits;
    } else {
        long long x2 = 0;
        unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*s) - '0');
        do {
            if (x2 < kNumberCap)
                x2 = x2 * 10 + digit;
            digit = static_cast<unsigned>(static_cast<unsigned char>(*++s) - '0');
        } while (digit <= 9);
        value = x2;
    }
    v = negative ? -value : value;
    p = s;
    return true;
}

/// What a DIMACS text gives as a whole, known only after reading all of it.
struct dimacsLayout {
    bool zeroBased = false; ///< some edge line names vertex 0
    long standingLine = -1; ///< number of the problem line that stands (the last)
};

/// How a pass over a DIMACS text reads it.
enum class dimacsMode {
    /// Reads the graph on the guess that holds for nearly every file: one
    /// problem line, numbering from 1. A line that proves the guess wrong
    /// turns the pass into a survey from that line on.
    guess,
    /// Only finds the layout, for a second pass.
    survey,
    /// Reads the graph with the layout known.
    apply
};

/// One pass over the lines of a DIMACS text. Messages are kept until the
/// pass ends: a guess that proves wrong drops them with its matrix.
class dimacsPass {
public:
    dimacsPass(dimacsMode mode, const dimacsLayout& layout, graphDest& dest)
        : mode_(mode), layout_(layout), dest_(dest) {}

    /// Reads the file from its start; returns the order (or -1, or
    /// readerEndsRun) with the messages written to out, or 0 after a survey.
    int run(fileBlocks& file, std::ostream& out);
    bool surveyed() const { return mode_ == dimacsMode::survey; }
    const dimacsLayout& layout() const { return layout_; }

private:
    bool lines(const char* p, const char* e);
    bool edgeLine(const char*& p);
    bool problemLine(const char*& p);
    bool colourLine(const char*& p);
    bool takeColours();
    void allocate();
    void dropGuess();
    void abandonGuess();
    std::string shown(const char* line) const {
        const char* e = line;
        while (!isLineEnd(*e))
            e++;
        return std::string(line, e);
    }

    dimacsMode mode_;
    dimacsLayout layout_;
    graphDest& dest_;
    std::unique_ptr<adjacencyBits> bits_;
    long lineNr_ = 0;
    long long n_ = 0;
    bool sizeKnown_ = false;
    bool noteShown_ = false;
    long firstProblemLine_ = -1; ///< the problem line a guess takes to stand
    int result_ = 0;
    /// The vertex-colour lines read so far: line number, vertex and colour
    /// as written; checked against the order and the numbering once the
    /// whole text is read.
    struct colourEntry {
        long line;
        long long vertex, colour;
    };
    std::vector<colourEntry> colours_;
    messageLog log_;
    std::ostream msg_{&log_};
};

int dimacsPass::run(fileBlocks& file, std::ostream& out) {
    file.skipByteOrderMark();
    bool complete = true;
    try {
        const char *b, *e;
        while (complete && file.nextLines(b, e))
            complete = lines(b, e);
    } catch (...) {
        // A matrix that cannot be allocated ends the reading where it
        // stands: the messages of the lines before it were printed.
        if (mode_ == dimacsMode::apply)
            log_.replay(out);
        throw;
    }
    if (mode_ == dimacsMode::survey)
        return 0;
    if (complete && !takeColours())
        complete = false;
    if (!complete && result_ == readerEndsRun) {
        // A file that ends the run leaves nothing half-read behind.
        dest_.drop();
        bits_.reset();
    }
    if (complete) {
        result_ = static_cast<int>(n_);
        if (bits_)
            bits_->fillSymmetric(dest_.matrix());
        else
            dest_.finish();
    }
    log_.replay(out);
    return result_;
}

bool dimacsPass::lines(const char* p, const char* e) {
    // Held in locals: the stores into the bits could alias the members.
    long long offset = 0, n = 0;
    uint64_t* bits = nullptr;
    size_t words = 0;
    auto refresh = [&] {
        offset = layout_.zeroBased ? 1 : 0;
        n = mode_ != dimacsMode::survey && (bits_ || dest_.listing()) ? n_ : 0;
        bits = bits_ ? bits_->data() : nullptr;
        words = bits_ ? bits_->words() : 0;
    };
    refresh();
    long line = lineNr_;
    while (p != e) {
        line++;
#ifdef __SSE2__
        // The common line "e U V" with one space each, U and V from 1 to n
        // and of at most eight digits, ended by LF, read from one load of
        // 16 bytes (the text is followed by at least 32 readable bytes),
        // with a branch per line instead of per byte; every other line
        // takes the general way below.
        if (n > 0) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i x = _mm_sub_epi8(v, _mm_set1_epi8('0'));
            const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(9)), x);
            const unsigned ends =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
            const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(digit)) & 0xFFFF;
            if (ends != 0 && p[0] == 'e' && p[1] == ' ') {
                const int nl = __builtin_ctz(ends);
                const unsigned inner = others & ((1u << nl) - 1) & ~3u;
                const int k = inner != 0 ? __builtin_ctz(inner) : 0;
                if (k > 2 && k <= 10 && (inner & (inner - 1)) == 0 && p[k] == ' ' && nl > k + 1 &&
                    nl - k - 1 <= 8) {
                    // Endpoints from 1 to n - offset; a 0 wraps around.
                    const uint64_t a = digitsAt(p + 2, k - 2) - 1;
                    const uint64_t b = digitsAt(p + k + 1, nl - k - 1) - 1;
                    const uint64_t limit = static_cast<uint64_t>(n - offset);
                    if (a < limit && b < limit) {
                        const uint64_t i = a + static_cast<uint64_t>(offset);
                        const uint64_t j = b + static_cast<uint64_t>(offset);
                        if (bits != nullptr)
                            bits[i * words + (j >> 6)] |= uint64_t(1) << (j & 63);
                        else
                            dest_.edge(static_cast<long>(i), static_cast<long>(j));
                        p += nl + 1;
                        continue;
                    }
                }
            }
        }
#endif
        lineNr_ = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == 'e') {
            if (!edgeLine(p))
                return false;
            refresh();
        } else if (*p == 'p') {
            if (!problemLine(p))
                return false;
            refresh();
        } else if (*p == 'n') {
            if (!colourLine(p))
                return false;
        }
        while (!isLineEnd(*p))
            p++;
        p += (*p == '\r' && p + 1 != e && p[1] == '\n') ? 2 : 1;
    }
    lineNr_ = line;
    return true;
}

inline bool dimacsPass::edgeLine(const char*& p) {
    if (mode_ == dimacsMode::survey && layout_.zeroBased)
        return true;
    const char* line = p;
    const char* q = p + 1;
    long long a = 1, b = 1;
    const bool both = scanNumber(q, a) && scanNumber(q, b);
    if (both)
        p = q;
    const bool zero = both && (a == 0 || b == 0);
    if (mode_ == dimacsMode::guess && zero)
        abandonGuess();
    if (mode_ == dimacsMode::survey) {
        layout_.zeroBased = layout_.zeroBased || zero;
        return true;
    }
    if (!both) {
        msg_ << "Warning: line " << lineNr_
             << " of the DIMACS file does not hold the two vertices of an edge; skipped: "
             << shown(line) << std::endl;
        return true;
    }
    if (zero && !noteShown_) {
        noteShown_ = true;
        msg_ << "Attention: I consider your DIMACS input graph zero-indexed, i.e. the first vertex "
                "is 0 and not 1"
             << std::endl;
    }
    if (layout_.zeroBased) {
        a++;
        b++;
    }
    if (!sizeKnown_) {
        msg_ << "ERROR: I found edges in the graph before knowing the graph size (nr of vtx)"
             << std::endl;
        result_ = readerEndsRun;
        return false;
    }
    if (a > n_ || b > n_) {
        msg_ << "BIG WARNING: I read vertices larger than " << n_
             << " (declared graph order) in your Dimacs file" << std::endl;
        return true;
    }
    if (a < 1 || b < 1) {
        msg_ << "Warning: line " << lineNr_
             << " of the DIMACS file names a vertex below 1; skipped: " << shown(line) << std::endl;
        return true;
    }
    if (bits_)
        bits_->set(a - 1, b - 1);
    else if (dest_.listing())
        dest_.edge(a - 1, b - 1);
    return true;
}

// "n V C": vertex V has colour C. Kept as written until the order and the
// numbering are known; a line without the two numbers ends the reading, as
// a colour silently lost would change the question asked.
bool dimacsPass::colourLine(const char*& p) {
    if (mode_ == dimacsMode::survey)
        return true;
    const char* line = p;
    const char* q = p + 1;
    long long v = 0, c = 0;
    if (!isLineEnd(*q) && !(*q == ' ' || *q == '\t'))
        return true; // a word that begins with n: no line of the format
    if (!scanNumber(q, v) || !scanNumber(q, c)) {
        msg_ << "ERROR: line " << lineNr_
             << " of the DIMACS file does not hold a vertex and its colour ('n V C'): "
             << shown(line) << std::endl;
        result_ = readerEndsRun;
        return false;
    }
    p = q;
    colours_.push_back({lineNr_, v, c});
    return true;
}

// The colour lines against the order and numbering that stand: each vertex
// from 1 to n (0 to n - 1 in a zero-based file), each colour from 0 to
// 4294967295; a vertex named twice takes its last colour. False, with the
// message, for a line that does not fit.
bool dimacsPass::takeColours() {
    if (colours_.empty())
        return true;
    const long long low = layout_.zeroBased ? 0 : 1;
    std::vector<unsigned int>& out = dest_.colours();
    out.assign(static_cast<size_t>(n_ > 0 ? n_ : 0), 0u);
    for (const colourEntry& e : colours_) {
        if (e.vertex < low || e.vertex >= n_ + low) {
            msg_ << "ERROR: line " << e.line << " of the DIMACS file colours vertex " << e.vertex
                 << ", outside " << low << " to " << n_ - 1 + low << std::endl;
            result_ = readerEndsRun;
            out.clear();
            return false;
        }
        if (e.colour < 0 || e.colour > 4294967295LL) {
            msg_ << "ERROR: line " << e.line << " of the DIMACS file gives vertex " << e.vertex
                 << " the colour " << e.colour << ", outside 0 to 4294967295" << std::endl;
            result_ = readerEndsRun;
            out.clear();
            return false;
        }
        out[static_cast<size_t>(e.vertex - low)] = static_cast<unsigned int>(e.colour);
    }
    return true;
}

bool dimacsPass::problemLine(const char*& p) {
    const char* q = p;
    while (!isLineEnd(*q) && !isDigit(*q))
        q++;
    p = q;
    if (isLineEnd(*q))
        return true; // declares nothing
    long long order = 0;
    scanNumber(p, order);
    if (mode_ == dimacsMode::guess && firstProblemLine_ >= 0)
        abandonGuess();
    if (mode_ == dimacsMode::survey) {
        layout_.standingLine = lineNr_;
        return true;
    }
    if (order > INT_MAX) {
        result_ = -1;
        return false;
    }
    n_ = order;
    sizeKnown_ = true;
    if (mode_ == dimacsMode::guess) {
        firstProblemLine_ = lineNr_;
        if (n_ > 0) {
            try {
                allocate();
            } catch (const std::bad_alloc&) {
                // Refused now, but a later problem line may stand instead.
                abandonGuess();
                layout_.standingLine = lineNr_;
            }
        }
        return true;
    }
    // An earlier problem line would be replaced with all its edges: only
    // the one that stands gets a matrix.
    if (lineNr_ == layout_.standingLine && n_ > 0)
        allocate();
    return true;
}

void dimacsPass::allocate() {
    dest_.open(n_);
    if (!dest_.listing())
        bits_.reset(new adjacencyBits(static_cast<int>(n_)));
}

void dimacsPass::dropGuess() {
    if (mode_ != dimacsMode::guess)
        return;
    dest_.drop();
    bits_.reset();
}

/// The guess is wrong: what it read is dropped, and the rest of the file
/// is surveyed. Up to here it saw at most one problem line and numbering
/// from 1; the line that proved it wrong is surveyed too.
void dimacsPass::abandonGuess() {
    dropGuess();
    log_.clear();
    colours_.clear();
    mode_ = dimacsMode::survey;
    layout_.zeroBased = false;
    layout_.standingLine = firstProblemLine_;
}

int readDimacsFile(FILE* f, graphDest& dest, std::ostream& out) {
    fileBlocks file(f, true);
    dimacsLayout layout;
    {
        dimacsPass guess(dimacsMode::guess, layout, dest);
        int n = guess.run(file, out);
        if (!guess.surveyed())
            return n;
        layout = guess.layout();
    }
    file.rewind();
    dimacsPass apply(dimacsMode::apply, layout, dest);
    return apply.run(file, out);
}

} // namespace

int readDimacs(FILE* f, graphDest& dest, std::ostream& out) {
    return keepingNothingOnFailure(dest, [&] { return readDimacsFile(f, dest, out); });
}

int readDimacs(FILE* f, valueMatrix& M, std::ostream& out) {
    graphDest dest(M);
    return readDimacs(f, dest, out);
}

// ---------------------------------------------------------------------------
// Binary

namespace {

/// One little-endian signed 16-bit word; a byte past the end counts as 0xFF.
inline int nextWord(fileBlocks& file) {
    int low = file.get();
    if (low == EOF)
        low = 0xFF;
    int high = file.get();
    if (high == EOF)
        high = 0xFF;
    int v = (high << 8) | low;
    return v >= 0x8000 ? v - 0x10000 : v;
}

} // namespace

bool binaryHoldsItsOrder(FILE* f, const char* name, std::ostream& out) {
    struct stat st;
    unsigned char word[2];
    const int fd = fileno(f);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || pread(fd, word, 2, 0) != 2)
        return true;
    int n = static_cast<short>(word[0] | (word[1] << 8));
    long long need = 2LL * (n + 1LL);
    if (n <= 0 || static_cast<long long>(st.st_size) >= need)
        return true;
    out << "ERROR: " << name << " holds " << st.st_size
        << " bytes, too few for a binary graph file of the " << n
        << " vertices its first word declares (that needs at least " << need
        << " bytes: the order and one count word per vertex)" << std::endl;
    return false;
}

namespace {

int readBinaryFile(FILE* f, graphDest& dest, std::ostream& out) {
    fileBlocks file(f);
    int n = nextWord(file);
    if (n <= 0)
        return n;
    dest.open(n);
    rowBits bits(dest, n);
    for (int i = 0; i < n; i++) {
        uint64_t* row = bits.row(i);
        int k = nextWord(file);
        bool cut = file.endSeen();
        int t = 0;
        while (t < k && !cut) {
            // The words at hand, read without a call per byte.
            const unsigned char* p = reinterpret_cast<const unsigned char*>(file.begin());
            const long atHand = (file.end() - file.begin()) / 2;
            const int last = static_cast<int>(std::min<long>(k, t + atHand));
            // Neighbours listed in order share words: their bits are
            // gathered in a register and stored once per word.
            size_t word = 0;
            uint64_t held = 0;
            for (; t < last; t++, p += 2) {
                int j = p[0] | (p[1] << 8);
                j = j >= 0x8000 ? j - 0x10000 : j;
                if (j < 0 || j >= n) {
                    out << "Warning: vertex " << i << " lists the neighbour " << j
                        << ", outside 0.." << n - 1 << "; not stored" << std::endl;
                    continue;
                }
                const size_t w = static_cast<size_t>(j) >> 6;
                if (w != word) {
                    row[word] |= held;
                    word = w;
                    held = 0;
                }
                held |= uint64_t(1) << (j & 63);
            }
            row[word] |= held;
            file.consume(reinterpret_cast<const char*>(p));
            if (t == k)
                break;
            // A word split between two blocks, or the end of the file.
            int j = nextWord(file);
            cut = file.endSeen();
            if (cut)
                break;
            t++;
            if (j < 0 || j >= n) {
                out << "Warning: vertex " << i << " lists the neighbour " << j << ", outside 0.."
                    << n - 1 << "; not stored" << std::endl;
                continue;
            }
            row[j >> 6] |= uint64_t(1) << (j & 63);
        }
        bits.rowDone(i, n);
        if (cut) {
            // Every word past the end would read as -1: no further neighbour
            // could be stored, so the reading stops here.
            out << "Warning: the binary graph file ends inside the neighbour list of vertex " << i
                << "; the missing neighbours are not stored" << std::endl;
            break;
        }
    }
    bits.finish();
    return n;
}

} // namespace

int readBinary(FILE* f, graphDest& dest, std::ostream& out) {
    return keepingNothingOnFailure(dest, [&] { return readBinaryFile(f, dest, out); });
}

int readBinary(FILE* f, valueMatrix& M, std::ostream& out) {
    graphDest dest(M);
    return readBinary(f, dest, out);
}

// ---------------------------------------------------------------------------
// Lower-triangle matrix

namespace {

/// "%d" on the file: white space, an optional sign, at least one digit; the
/// byte after the number is left unread.
bool readOrder(fileBlocks& file, long long& v) {
    int c = file.get();
    while (c == ' ' || (c >= '\t' && c <= '\r'))
        c = file.get();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = file.get();
    }
    if (c == EOF || !isDigit(static_cast<char>(c)))
        return false;
    long long x = 0;
    while (c != EOF && isDigit(static_cast<char>(c))) {
        if (x < kNumberCap)
            x = x * 10 + (c - '0');
        c = file.get();
    }
    if (c != EOF)
        file.unget();
    v = negative ? -x : x;
    return true;
}

/// Bits 0, 2, ..., 14 of x as bits 0 to 7.
inline uint64_t evenBits(unsigned x) {
    x &= 0x5555;
    x = (x | (x >> 1)) & 0x3333;
    x = (x | (x >> 2)) & 0x0F0F;
    return (x | (x >> 4)) & 0x00FF;
}

/// Sets the cells j, j + 1, ... of a row of bits from the count low bits of m.
inline void addCells(uint64_t* row, int j, uint64_t m, int count) {
    const int off = j & 63;
    row[j >> 6] |= m << off;
    if (off + count > 64)
        row[(j >> 6) + 1] |= m >> (64 - off);
}

/// Discards the rest of the current line, its newline included.
void skipLine(fileBlocks& file) {
    for (;;) {
        const char* p = file.begin();
        const char* nl = static_cast<const char*>(memchr(p, '\n', file.end() - p));
        if (nl != nullptr) {
            file.consume(nl + 1);
            return;
        }
        file.consume(file.end());
        int c = file.get();
        if (c == EOF || c == '\n')
            return;
    }
}

// Kept whole, though long: the cells of a row, the stray characters within
// it and the row's end share the position in the file and the row's bits.
int readMatrixFile(FILE* f, graphDest& dest, std::ostream& out) {
    fileBlocks file(f);
    file.skipByteOrderMark();
    long long order = 0;
    if (!readOrder(file, order))
        return orderNotANumber;
    if (order < 0 || order > INT_MAX)
        return -1;
    int n = static_cast<int>(order);
    if (n == 0)
        return 0;
    dest.open(n);
    rowBits bits(dest, n);
    skipLine(file); // row 0 holds no cell
    for (int i = 1; i < n; i++) {
        uint64_t* row = bits.row(i);
        int j = 0;
        while (j < i) {
            const char* p = file.begin();
            const char* e = file.end();
            while (j < i && p != e) {
#ifdef __SSE2__
                // Sixteen bytes of cells, alone or each followed by a space
                // (as grafeq writes them), at a time.
                if (i - j >= 16 && e - p >= 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                    const unsigned ones = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('1'))));
                    const unsigned cells = ones | static_cast<unsigned>(_mm_movemask_epi8(
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('0'))));
                    const unsigned spaces = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
                    if ((cells | spaces) == 0xFFFF &&
                        (cells == 0xFFFF || cells == 0x5555 || cells == 0xAAAA)) {
                        const int count = cells == 0xFFFF ? 16 : 8;
                        const uint64_t m = cells == 0xFFFF   ? ones
                                           : cells == 0x5555 ? evenBits(ones)
                                                             : evenBits(ones >> 1);
                        addCells(row, j, m, count);
                        j += count;
                        p += 16;
                        continue;
                    }
                }
#endif
                const char c = *p++;
                const bool one = c == '1';
                const bool cell = one || c == '0';
                if (cell || c == ' ' || c == '\n') {
                    row[j >> 6] |= uint64_t(one) << (j & 63);
                    j += cell;
                } else {
                    out << "\nWarning: the input file contains something else except spaces, 1's "
                           "and 0's, i.e. '"
                        << c << "'" << std::endl;
                }
            }
            file.consume(p);
            if (j == i)
                break;
            if (file.get() == EOF) {
                out << "\n\nWARNING: The input file seems incomplete - Results might be biased.\n";
                break;
            }
            file.unget(); // read in the loop above
        }
        if (j == i)
            skipLine(file); // cells beyond the i-th are ignored
        bits.rowDone(i, j);
    }
    if (!file.endSeen() && file.get() != EOF) {
        out << "\nATTENTION: the input file has more than " << n
            << " lines while it should have exactly " << n << "!!!" << std::endl;
        out << "Recall to put only the elements STRICTLY bellow the main diagonal,i.e. if there "
               "are "
            << n << " vertices, there are " << n - 1
            << " lines for the matrix and one line for the number of vertices." << std::endl;
        out << "If you have a complete square matrix you can simply delete the first matrix line "
               "and it should be OK."
            << std::endl;
        out << std::endl;
    }
    bits.finish();
    return n;
}

} // namespace

int readMatrix(FILE* f, graphDest& dest, std::ostream& out) {
    return keepingNothingOnFailure(dest, [&] { return readMatrixFile(f, dest, out); });
}

int readMatrix(FILE* f, valueMatrix& M, std::ostream& out) {
    graphDest dest(M);
    return readMatrix(f, dest, out);
}
