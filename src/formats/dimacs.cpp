#include "dimacs.h"

#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "atomicSave.h"
#include "blocks.h"
#include "myThreads.h"
#include "readerCore.h"

using namespace readerCore;

// ---------------------------------------------------------------------------
// DIMACS

namespace {

/// The bits of a DIMACS text's edges, set band of 64 rows by band. In file
/// order the bits of a large matrix land anywhere in it, a cache miss each;
/// gathered first and set one band after the other, those of a band stay in
/// cache. Small matrices, which stay in cache anyway, are set at once.
class bandedBits {
public:
    explicit bandedBits(int n) : bits_(n), words_(bits_.words) {
        if (words_ * static_cast<size_t>(n) * sizeof(uint64_t) > kDirectBytes) {
            bands_.assign((static_cast<size_t>(n) + 63) / 64 + 1, 0);
            const size_t gathered = std::min(kGathered, size_t(32) * static_cast<size_t>(n));
            // Mapped apart from the heap, whose thresholds for mapping would
            // otherwise rise past the size of the next file's matrix and keep
            // that matrix in the heap after it is freed; left unwritten, so
            // only the slots filled are touched.
            void* block = mmap(nullptr, 2 * gathered * sizeof(uint64_t), PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED)
                throw std::bad_alloc();
            pending_ = static_cast<uint64_t*>(block);
            sorted_ = pending_ + gathered;
            capacity_ = gathered;
        }
    }
    bitMatrix& bits() { return bits_; }
    /// Where the next edge goes, as row << 32 | column: [slot(), end()),
    /// or an empty range when edges are set at once.
    ~bandedBits() {
        if (capacity_ != 0)
            munmap(pending_, 2 * capacity_ * sizeof(uint64_t));
    }
    bandedBits(const bandedBits&) = delete;
    bandedBits& operator=(const bandedBits&) = delete;
    uint64_t* slot() { return pending_ + count_; }
    uint64_t* end() { return pending_ + capacity_; }
    bool gathers() const { return capacity_ != 0; }
    /// The slots up to `upTo` are filled.
    void filled(const uint64_t* upTo) { count_ = static_cast<size_t>(upTo - pending_); }
    /// Sets the bit of cell (i, j): gathered, or at once.
    void set(long i, long j) {
        if (!gathers()) {
            bits_.set(i, j);
            return;
        }
        if (count_ == capacity_)
            flush();
        pending_[count_++] = static_cast<uint64_t>(i) << 32 | static_cast<uint64_t>(j);
    }
    /// Sets the bits of the gathered edges, by band: counted, placed, set.
    void flush() {
        // In locals: the stores into the counts and the bits could alias
        // the members.
        const size_t count = count_;
        if (count == 0)
            return;
        const uint64_t* pending = pending_;
        uint64_t* sorted = sorted_;
        size_t* bands = bands_.data();
        std::fill(bands_.begin(), bands_.end(), 0);
        for (size_t k = 0; k < count; k++)
            bands[(pending[k] >> 38) + 1]++;
        for (size_t b = 1; b < bands_.size(); b++)
            bands[b] += bands[b - 1];
        for (size_t k = 0; k < count; k++)
            sorted[bands[pending[k] >> 38]++] = pending[k];
        uint64_t* bits = bits_.bits;
        const size_t words = words_;
        for (size_t k = 0; k < count; k++) {
            const uint64_t e = sorted[k];
            const uint64_t j = e & 0xFFFFFFFFu;
            bits[(e >> 32) * words + (j >> 6)] |= uint64_t(1) << (j & 63);
        }
        count_ = 0;
    }

private:
    /// Matrices up to this size are set at once.
    static constexpr size_t kDirectBytes = size_t(1) << 20;
    /// Edges gathered before they are set, at most: 32 per row, thousands
    /// per band.
    static constexpr size_t kGathered = size_t(1) << 18;
    bitMatrix bits_;
    size_t words_;
    std::vector<size_t> bands_;
    uint64_t* pending_ = nullptr; ///< the gathered edges, then room to sort them
    uint64_t* sorted_ = nullptr;
    size_t capacity_ = 0;
    size_t count_ = 0;
};

/// Bytes of the text asked for ahead of the line read: the pages of a
/// mapped file lie anywhere in memory, where the processor's own prefetch,
/// which stops at the end of a page, would leave each new page a miss.
constexpr size_t kAhead = 1024;

/// The common edge line "e U V": one space each, U and V of one to eight
/// digits, ended by LF. edgeLines reads such lines from p on while both
/// endpoints lie from 1 to `limit`, at most `most` of them, and writes U - 1
/// and V - 1 of each to out; p is left on the first line it does not take
/// (which the general way reads), and the count is returned. The text is
/// followed by at least 32 readable bytes.
size_t edgeLinesPortable(const char*& p, const char* e, uint64_t limit, uint32_t* out,
                         size_t most) {
    size_t count = 0;
#ifdef __SSE2__
    // One load of 16 bytes a line, a branch per line instead of per byte.
    while (count < most && p != e) {
        _mm_prefetch(p + kAhead, _MM_HINT_T0);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i x = _mm_sub_epi8(v, _mm_set1_epi8('0'));
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(9)), x);
        const unsigned ends =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(digit)) & 0xFFFF;
        if (ends == 0 || p[0] != 'e' || p[1] != ' ')
            break;
        const int nl = __builtin_ctz(ends);
        const unsigned inner = others & ((1u << nl) - 1) & ~3u;
        const int k = inner != 0 ? __builtin_ctz(inner) : 0;
        if (!(k > 2 && k <= 10 && (inner & (inner - 1)) == 0 && p[k] == ' ' && nl > k + 1 &&
              nl - k - 1 <= 8))
            break;
        // Endpoints from 1 to limit; a 0 wraps around.
        const uint64_t a = digitsAt(p + 2, k - 2) - 1;
        const uint64_t b = digitsAt(p + k + 1, nl - k - 1) - 1;
        if (a >= limit || b >= limit)
            break;
        out[2 * count] = static_cast<uint32_t>(a);
        out[2 * count + 1] = static_cast<uint32_t>(b);
        count++;
        p += nl + 1;
    }
#else
    (void)p;
    (void)e;
    (void)limit;
    (void)out;
    (void)most;
#endif
    return count;
}

#if defined(__x86_64__)
// GCC 12's intrinsics leave the unused part of a vector undefined on purpose,
// which its uninitialised-use check mistakes for a fault.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
/// Byte k of a vector: k.
alignas(64) constexpr uint8_t kIota[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

/// edgeLinesPortable four lines at a time: the lines that end in 64 bytes
/// are checked as masks of their bytes, and their eight numbers gathered
/// into the eight 64-bit lanes of a vector, each right-aligned, and
/// converted at once. A window that holds anything else is left to the
/// portable way, a line at a time.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))) size_t
edgeLinesAvx512(const char*& p, const char* e, uint64_t limit, uint32_t* out, size_t most) {
    const __m512i iota = _mm512_load_si512(kIota);
    // Byte b of lane L: L (to spread a lane's byte over it), and 7 - b.
    const __m512i spread = _mm512_srli_epi16(_mm512_and_si512(iota, _mm512_set1_epi8(0x38)), 3);
    const __m512i back =
        _mm512_sub_epi8(_mm512_set1_epi8(7), _mm512_and_si512(iota, _mm512_set1_epi8(7)));
    const __m512i zero = _mm512_set1_epi8('0');
    size_t count = 0;
    const char* q = p;
    while (count < most) {
        while (count + 4 <= most && e - q >= 64) {
            _mm_prefetch(q + kAhead, _MM_HINT_T0);
            const __m512i v = _mm512_loadu_si512(q);
            uint64_t nl = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
            if (__builtin_popcountll(nl) < 4)
                break;
            // The four lines: the bytes up to the fourth line end.
            const uint64_t last = _pdep_u64(uint64_t(8), nl);
            const uint64_t r = (last << 1) - 1;
            nl &= r;
            const uint64_t sp = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' ')) & r;
            const uint64_t ee = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('e')) & r;
            const __m512i dv = _mm512_sub_epi8(v, zero);
            const uint64_t d = _mm512_cmple_epu8_mask(dv, _mm512_set1_epi8(9)) & r;
            const uint64_t starts = (nl << 1 | 1) & r;
            const uint64_t first = starts << 1;
            const uint64_t mid = sp & ~first;
            const uint64_t two = d & (d >> 1), four = two & (two >> 2), eight = four & (four >> 4);
            // Each line "e", a space, digits, a space, digits, LF: an e
            // exactly at each start and a space after it; nothing but digits,
            // spaces and LF otherwise; a digit after each space; one more
            // space in each line (those and the LFs alternate); no run of nine
            // digits.
            if (ee != starts || (first & ~sp) != 0 || (r & ~(d | sp | nl | ee)) != 0 ||
                ((sp << 1) & ~d) != 0 || _pext_u64(nl, mid | nl) != 0xAA || (eight & (d >> 8)) != 0)
                break;
            const uint64_t numberStarts = d & ~(d << 1), numberEnds = d & ~(d >> 1);
            const __m512i from =
                _mm512_permutexvar_epi8(spread, _mm512_maskz_compress_epi8(numberStarts, iota));
            const __m512i to =
                _mm512_permutexvar_epi8(spread, _mm512_maskz_compress_epi8(numberEnds, iota));
            // Lane L holds the eight bytes that end with the last digit of
            // number L, those before its first digit zero.
            const __m512i at = _mm512_sub_epi8(to, back);
            const __m512i digits =
                _mm512_maskz_permutexvar_epi8(_mm512_cmpge_epi8_mask(at, from), at, dv);
            __m512i x = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
            x = _mm512_madd_epi16(x, _mm512_set1_epi32(0x00010064));
            const __m512i value =
                _mm512_sub_epi64(_mm512_add_epi64(_mm512_mul_epu32(x, _mm512_set1_epi64(10000)),
                                                  _mm512_srli_epi64(x, 32)),
                                 _mm512_set1_epi64(1));
            // Endpoints from 1 to limit; a 0 wraps around.
            if (_mm512_cmplt_epu64_mask(value, _mm512_set1_epi64(static_cast<long long>(limit))) !=
                0xFF)
                break;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * count),
                                _mm512_cvtepi64_epi32(value));
            count += 4;
            q += __builtin_ctzll(last) + 1;
        }
        if (count == most)
            break;
        // The window holds another line, or the text ends within it.
        if (edgeLinesPortable(q, e, limit, out + 2 * count, 1) == 0)
            break;
        count++;
    }
    p = q;
    return count;
}

/// Whether the eight edges at q (row, column, each plus shift) all lie in one
/// word of a bit matrix's row, as a row listed in order gives them; then
/// their row, the word's place in it and its bits that they set.
__attribute__((target("avx512f"))) bool
oneWordOfEight(const uint32_t* q, uint64_t shift, uint64_t& row, uint64_t& word, uint64_t& ones) {
    // Lane k: row k in the low half, column k in the high.
    const __m512i v = _mm512_add_epi64(
        _mm512_loadu_si512(q), _mm512_set1_epi64(static_cast<long long>(shift << 32 | shift)));
    row = q[0] + shift;
    word = (q[1] + shift) >> 6;
    const uint64_t first = word << 38 | row;
    const __m512i key =
        _mm512_and_si512(v, _mm512_set1_epi64(static_cast<long long>(0xFFFFFFC0FFFFFFFFULL)));
    if (_mm512_cmpneq_epi64_mask(key, _mm512_set1_epi64(static_cast<long long>(first))) != 0)
        return false;
    const __m512i column = _mm512_and_si512(_mm512_srli_epi64(v, 32), _mm512_set1_epi64(63));
    ones = static_cast<uint64_t>(
        _mm512_reduce_or_epi64(_mm512_sllv_epi64(_mm512_set1_epi64(1), column)));
    return true;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

/// edgeLinesPortable, by AVX-512 where the kernels may use it and the
/// processor has its byte permutes.
size_t edgeLines(const char*& p, const char* e, uint64_t limit, uint32_t* out, size_t most,
                 bool wide) {
#if defined(__x86_64__)
    if (wide)
        return edgeLinesAvx512(p, e, limit, out, most);
#else
    (void)wide;
#endif
    return edgeLinesPortable(p, e, limit, out, most);
}

/// True where edgeLines may take the AVX-512 way.
bool wideEdgeLines() {
#if defined(__x86_64__)
    return kernelInUse() == bitKernel::avx512 && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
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
    /// The message of a file that ends the run (readerEndsRun), else empty.
    const std::string& fault() const { return fault_; }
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
    std::unique_ptr<bandedBits> bits_;
    long lineNr_ = 0;
    long long n_ = 0;
    long long declaredLines_ = -1; ///< the edge lines the problem line declares, or -1
    bool sizeKnown_ = false;
    bool noteShown_ = false;
    long firstProblemLine_ = -1; ///< the problem line a guess takes to stand
    int result_ = 0;
    std::string fault_;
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
        if (bits_) {
            bits_->flush();
            fillSymmetric(bits_->bits(), dest_.matrix());
        } else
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
    uint64_t *slot = nullptr, *slotEnd = nullptr;
    uint64_t bandStart = ~uint64_t(0) - 64; ///< first row of the band set last
    auto refresh = [&] {
        offset = layout_.zeroBased ? 1 : 0;
        n = mode_ != dimacsMode::survey && (bits_ || dest_.listing()) ? n_ : 0;
        const bool gathers = bits_ && bits_->gathers();
        bits = bits_ ? bits_->bits().bits : nullptr;
        words = bits_ ? bits_->bits().words : 0;
        slot = gathers ? bits_->slot() : nullptr;
        slotEnd = gathers ? bits_->end() : nullptr;
    };
    // Hands the gathered edges back before a member may read or drop them.
    auto settle = [&] {
        if (slot != nullptr)
            bits_->filled(slot);
    };
    refresh();
    const bool wide = wideEdgeLines();
    constexpr size_t kBatch = 256;
    uint32_t ends[2 * kBatch];
    long line = lineNr_;
    while (p != e) {
        if (n > 0) {
            // The common lines first, read in batches; every other line
            // takes the general way below.
            const size_t got =
                edgeLines(p, e, static_cast<uint64_t>(n - offset), ends, kBatch, wide);
            const uint64_t shift = static_cast<uint64_t>(offset);
            if (bits == nullptr) {
                for (size_t k = 0; k < got; k++)
                    dest_.edge(static_cast<long>(ends[2 * k] + shift),
                               static_cast<long>(ends[2 * k + 1] + shift));
            } else {
                // The word set last, with the bits not yet written into it:
                // a row listed in order sets each word many times in a row,
                // which in memory would wait for each store to be read back.
                uint64_t* held = bits;
                uint64_t heldBits = 0;
                const uint32_t* const qEnd = ends + 2 * got;
#if defined(__x86_64__)
                // The edges before it go one by one.
                const uint32_t* scalarTo = ends;
#endif
                for (const uint32_t* q = ends; q != qEnd; q += 2) {
#if defined(__x86_64__)
                    // Eight edges in one word at once; eight that are not
                    // one by one.
                    uint64_t row, at, ones;
                    if (wide && q >= scalarTo && qEnd - q >= 16) {
                        if (oneWordOfEight(q, shift, row, at, ones) &&
                            (slot == nullptr || row - bandStart < 64)) {
                            uint64_t* word = bits + row * words + at;
                            if (word != held) {
                                *held |= heldBits;
                                held = word;
                                heldBits = 0;
                            }
                            heldBits |= ones;
                            q += 14;
                            continue;
                        }
                        scalarTo = q + 16;
                    }
#endif
                    const uint64_t i = q[0] + shift, j = q[1] + shift;
                    if (slot != nullptr && i - bandStart >= 64) {
                        // Another band than the last: gathered. The rest of
                        // a band listed row by row is set at once.
                        bandStart = i & ~uint64_t(63);
                        if (slot == slotEnd) {
                            settle();
                            bits_->flush();
                            refresh();
                        }
                        *slot++ = i << 32 | j;
                        continue;
                    }
                    uint64_t* word = bits + i * words + (j >> 6);
                    if (word != held) {
                        *held |= heldBits;
                        held = word;
                        heldBits = 0;
                    }
                    heldBits |= uint64_t(1) << (j & 63);
                }
                *held |= heldBits;
            }
            line += static_cast<long>(got);
            if (got == kBatch || p == e)
                continue;
        }
        line++;
        lineNr_ = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == 'e') {
            settle();
            if (!edgeLine(p))
                return false;
            refresh();
        } else if (*p == 'p') {
            settle();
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
    settle();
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
        fault_ = "ERROR: I found edges in the graph before knowing the graph size (nr of vtx)";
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
        fault_ =
            "ERROR: line " + std::to_string(lineNr_) +
            " of the DIMACS file does not hold a vertex and its colour ('n V C'): " + shown(line);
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
            fault_ = "ERROR: line " + std::to_string(e.line) +
                     " of the DIMACS file colours vertex " + std::to_string(e.vertex) +
                     ", outside " + std::to_string(low) + " to " + std::to_string(n_ - 1 + low);
            result_ = readerEndsRun;
            out.clear();
            return false;
        }
        if (e.colour < 0 || e.colour > 4294967295LL) {
            fault_ = "ERROR: line " + std::to_string(e.line) + " of the DIMACS file gives vertex " +
                     std::to_string(e.vertex) + " the colour " + std::to_string(e.colour) +
                     ", outside 0 to 4294967295";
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
    long long order = 0, lines = -1;
    scanNumber(p, order);
    if (!scanNumber(p, lines) || lines < 0)
        lines = -1;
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
    declaredLines_ = lines;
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
    dest_.open(n_, declaredLines_);
    if (!dest_.listing())
        bits_.reset(new bandedBits(static_cast<int>(n_)));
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

int readDimacsFile(FILE* f, graphDest& dest, std::ostream& out, std::string& fault) {
    fileBlocks file(f, true);
    dimacsLayout layout;
    {
        dimacsPass guess(dimacsMode::guess, layout, dest);
        int n = guess.run(file, out);
        if (!guess.surveyed()) {
            fault = guess.fault();
            return n;
        }
        layout = guess.layout();
    }
    file.rewind();
    dimacsPass apply(dimacsMode::apply, layout, dest);
    int n = apply.run(file, out);
    fault = apply.fault();
    return n;
}

} // namespace

graphRead readDimacs(FILE* f, const std::string& name, graphDest& dest, std::ostream& out) {
    std::string fault;
    const int n =
        keepingNothingOnFailure(dest, [&] { return readDimacsFile(f, dest, out, fault); });
    if (n != readerEndsRun)
        return orderRead(n, name, dest);
    dest.drop();
    graphRead r;
    r.error = fault;
    return r;
}

int readDimacs(FILE* f, valueMatrix& M, std::ostream& out) {
    graphDest dest(M);
    std::string fault;
    const int n =
        keepingNothingOnFailure(dest, [&] { return readDimacsFile(f, dest, out, fault); });
    if (n == readerEndsRun)
        out << fault << std::endl;
    return n;
}

int saveGraphDimacs(const char* name, int n, int /*m*/, byteMatrix A) {
    return saveGraphDimacs(name, graphRows(n, A));
}

int saveGraphDimacs(const char* name, const graphRows& g) {
    const int n = g.order();
    return writeWholeFile(name, [&](std::ostream& out) {
        // Each edge is listed in both directions; the problem line declares
        // the number of edge lines that follow, since other tools read
        // exactly that many.
        long long lines = g.ones();
        out << "c Graph saved automatically by the graph isomorphism algorithm @Velmora 2008\n";
        out << "c We write the edges in the form 'e X1 X2' but also 'e X2 X1' so each edge "
               "appears twice\n";
        out << "c One can easily check the graph is regular\n";
        out << "c One can easily swap two vertices with the command:\n";
        out << "c 'sed -e \"s/XXX/TMP/g;s/YYY/XXX/g;s/TMP/YYY/g\" -i " << name
            << "' to inverse vertex XXX and vertex YYY (the number of digits of XXX and YYY "
               "should be maximal)\n";
        out << "p edge " << n << " " << lines << "\n";
        // Colour 0 is the colour of a vertex without a line.
        if (const std::vector<unsigned int>* colours = g.colours())
            for (int v = 0; v < n; v++)
                if ((*colours)[static_cast<size_t>(v)] != 0)
                    out << "n " << v + 1 << " " << (*colours)[static_cast<size_t>(v)] << "\n";
        for (int i = 0; i < n; i++)
            g.forOnes(i, n, [&](int j) { out << "e " << i + 1 << " " << j + 1 << "\n"; });
    });
}
