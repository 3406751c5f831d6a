#include "genGraphs.h"

#include "myThreads.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

randomStream randomNumbers;
randomSeries s1, s2, s3, s4, s5;

randomStream::randomStream() : cells_(), pos_(0) {
    seed(1);
}

// The series: v[0] = the seed read as a signed 32-bit number (1 for seed 0);
// v[i] = 16807 v[i-1] mod (2^31 - 1) for i = 1..30, by Schrage's split so
// that nothing overflows (a negative v[0] gives a negative remainder, which
// the addition of the modulus takes back into range); v[31..33] repeat
// v[0..2]; from then on v[i] = v[i-31] + v[i-3] modulo 2^32. The draws are
// v[344], v[345], ..., each shifted right by one bit.
void randomStream::seed(unsigned int seed) {
    long long v[kLag + kTap];
    v[0] = seed == 0 ? 1 : static_cast<int>(seed);
    for (int i = 1; i < kLag; i++) {
        long long hi = v[i - 1] / 127773, lo = v[i - 1] % 127773;
        long long w = 16807 * lo - 2836 * hi;
        v[i] = w < 0 ? w + 2147483647 : w;
    }
    for (int i = kLag; i < kLag + kTap; i++)
        v[i] = v[i - kLag];
    // The last kLag values, v[3..33], feed the first value made: they go
    // where the next refill takes them from.
    for (int i = 0; i < kLag; i++)
        cells_[kBlock + i] = static_cast<unsigned int>(v[i + kTap]);
    pos_ = kLag + kBlock;
    // v[34..343] are made and passed over.
    for (int i = 0; i < 310; i++)
        draw();
}

void randomStream::refill() {
    std::copy(cells_ + kBlock, cells_ + kBlock + kLag, cells_);
    // Three values at a time, the last three kept in registers: a wider load
    // of v[i-3] would straddle the stores just made, which the processor
    // cannot forward and waits for.
    unsigned int a = cells_[kLag - 3], b = cells_[kLag - 2], c = cells_[kLag - 1];
    for (int i = kLag; i < kLag + kBlock; i += 3) {
        a += cells_[i - kLag];
        b += cells_[i + 1 - kLag];
        c += cells_[i + 2 - kLag];
        cells_[i] = a;
        cells_[i + 1] = b;
        cells_[i + 2] = c;
    }
    pos_ = kLag;
}

void randomStream::drawBelow(int* dst, int count, int n) {
    // Both factors fit in 32 bits: one widening product per value.
    const uint32_t bound = static_cast<uint32_t>(n);
    while (count > 0) {
        if (pos_ == kLag + kBlock)
            refill();
        const int k = static_cast<int>(
            std::min(static_cast<size_t>(count), static_cast<size_t>(kLag + kBlock) - pos_));
        const unsigned int* __restrict from = cells_ + pos_;
        int* __restrict to = dst;
        for (int j = 0; j < k; j++)
            to[j] = static_cast<int>((static_cast<uint64_t>(bound) * (from[j] >> 1)) >> 31);
        pos_ += static_cast<size_t>(k);
        dst += k;
        count -= k;
    }
}

randomSeries::randomSeries() : elems(nullptr), nr(0), cursor(-1) {}

void randomSeries::reGen(int nr_) {
    if (elems == nullptr) {
        nr = nr_;
        elems = new int[nr > 0 ? nr : 1];
    }
    // clang-format off
    assert(nr==nr_);
    // clang-format on
    cursor = -1;
    rndGen(elems, nr);
}

namespace {

/// Scratch arrays of one level of rndGen. A run draws thousands of
/// permutations of the same length, so the arrays of every level are kept
/// for the next call instead of being allocated anew.
struct rndLevel {
    std::vector<unsigned char> seen; // 1 for a value some draw hit
    std::vector<int> holes;          // positions whose draw repeated a value
    std::vector<int> freeValues;     // values no draw hit, increasing
    std::vector<int> sub;            // the nested permutation of the free values
};

// A deque keeps the levels in place while deeper ones are added. One thread
// draws at a time (the random stream allows no other use), though not always
// the same one, so the levels are shared rather than kept per thread, where
// every new worker would allocate them afresh.
std::deque<rndLevel> rndLevels;
size_t rndDepth = 0;

struct rndDescent {
    rndDescent() { rndDepth++; }
    ~rndDescent() { rndDepth--; }
};

template <typename T> void atLeast(std::vector<T>& v, int m) {
    if (v.size() < static_cast<size_t>(m))
        v.resize(static_cast<size_t>(m));
}

} // namespace

void randomSeries::rndGen(int* dst, int m) {
    if (m <= 0)
        return;
    if (rndLevels.size() <= rndDepth)
        rndLevels.resize(rndDepth + 1);
    rndLevel& level = rndLevels[rndDepth];
    // The table runs on to a multiple of 64 values, the tail marked as hit,
    // for the search of the free values below.
    const int padded = (m + 63) / 64 * 64;
    atLeast(level.seen, padded);
    atLeast(level.holes, m);
    // Bytes: the table of a level stays in the first-level cache.
    unsigned char* seen = level.seen.data();
    int* holes = level.holes.data();
    std::fill(seen, seen + m, 0);
    std::fill(seen + m, seen + padded, 1);
    // The draws first, on their own: a store into the byte table may alias
    // anything, the stream's position too, which the drawing loop would
    // then reload from memory after every store instead of keeping it in a
    // register.
    randomNumbers.drawBelow(dst, m, m);
    // The branches of this loop would be mispredicted for about a third of
    // the values: conditional increments instead.
    // A hole keeps its repeated value until the free value that replaces
    // it is written below.
    int nrHoles = 0;
    for (int i = 0; i < m; i++) {
        const int v = dst[i];
        const int hit = seen[v];
        seen[v] = 1;
        holes[nrHoles] = i;
        nrHoles += hit;
    }
    // Every repeat leaves one value that no draw hit.
    const int notUsedElems = nrHoles;
    if (notUsedElems == 0)
        return;
    atLeast(level.freeValues, m + 1);
    atLeast(level.sub, notUsedElems);
    int* freeValues = level.freeValues.data();
    int* sub = level.sub.data();
    // The free values 64 at a time, from a mask of them. A store at a
    // position counted from the loaded flags, one per value, would make
    // every later load of the table wait for that store's address.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "flag i is byte i of the word");
    int j = 0;
    for (int v0 = 0; v0 < padded; v0 += 64) {
        uint64_t free = 0;
        for (int b = 0; b < 8; b++) {
            uint64_t flags;
            std::memcpy(&flags, seen + v0 + 8 * static_cast<size_t>(b), sizeof flags);
            // Bit 8i of ~flags is 1 for a free value v0 + 8b + i; the
            // product gathers those eight bits into its top byte.
            const uint64_t bytes = ~flags & 0x0101010101010101ULL;
            free |= ((bytes * 0x0102040810204080ULL) >> 56) << (8 * b);
        }
        for (; free != 0; free &= free - 1)
            freeValues[j++] = v0 + __builtin_ctzll(free);
    }
    // clang-format off
    assert(j==notUsedElems);
    // clang-format on
    {
        rndDescent deeper;
        rndGen(sub, notUsedElems);
    }
    // The k-th hole, in increasing position, takes the free value sub[k].
    for (int k = 0; k < nrHoles; k++)
        dst[holes[k]] = freeValues[sub[k]];
}

int randomSeries::first() {
    // clang-format off
    assert(nr>0);
    // clang-format on
    cursor = 0;
    return elems[0];
}

int randomSeries::next() {
    if (cursor >= nr)
        return -1;
    cursor++;
    return cursor < nr ? elems[cursor] : -1;
}

int randomSeries::endReached() {
    return cursor >= nr ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Pair generators. Each builds G and a copy H relabelled by a permutation pi,
// keeping H[pi(i)][pi(j)] == G[i][j] after every write.

namespace {

const char* const densityTail = " has density mote than 50%. \nSuch graphs should be solved by "
                                "testing the complementary graph! However, I do not perform "
                                "this change.\n";

/// Adds the edge {i, k} to G and its image to H; counts it only when it is new.
inline void addEdge(valueMatrix G, valueMatrix H, const int* pi, long i, long k, long& count) {
    if (G[i][k] == 0)
        count++;
    G[i][k] = 1;
    G[k][i] = 1;
    H[pi[i]][pi[k]] = 1;
    H[pi[k]][pi[i]] = 1;
}

/// Prints the dense-graph warning when more than half of all pairs are edges.
void densityWarning(long edges, long n, const char* name) {
    // 4*edges > n*(n-1), in 64-bit unsigned: n*n cells had to be allocated.
    unsigned long long e = static_cast<unsigned long long>(edges);
    unsigned long long un = static_cast<unsigned long long>(n > 0 ? n : 0);
    if (un > 0 && 4 * e > un * (un - 1))
        std::cout << "\n\nATTENTION: the " << name << densityTail << std::endl;
}

/// The vertices of s3 still unmatched in one pass of the regular
/// construction, as one bit per position of s3, and the first unmatched one
/// at or after a position, cyclically: the same vertex as the linear probe,
/// found 64 positions at a time. The bits fit in the first-level cache, and
/// late in a pass, when few are left, a gap between them costs one read per
/// 64 positions.
class partnerProbe {
public:
    explicit partnerProbe(int n)
        : n_(n), words_((n + 63) / 64), pos_(n > 0 ? n : 1), free_(words_ > 0 ? words_ : 1) {}

    void newPass(const int* order) {
        for (int p = 0; p < n_; p++)
            pos_[order[p]] = p;
        std::fill(free_.begin(), free_.end(), ~uint64_t(0));
        if (n_ % 64 != 0)
            free_[words_ - 1] = (uint64_t(1) << (n_ % 64)) - 1;
    }
    /// The position of a vertex in s3.
    int position(int vertex) const { return pos_[vertex]; }
    bool isFree(int p) const { return (free_[p >> 6] >> (p & 63)) & 1; }
    void take(int p) { free_[p >> 6] &= ~(uint64_t(1) << (p & 63)); }
    /// The first free position at or after j; some position is free.
    int firstFree(int j) const {
        int w = j >> 6;
        uint64_t bits = free_[w] & (~uint64_t(0) << (j & 63));
        while (bits == 0) {
            w = w + 1 == words_ ? 0 : w + 1;
            bits = free_[w];
        }
        return w * 64 + __builtin_ctzll(bits);
    }

private:
    int n_, words_;
    std::vector<int> pos_;       // position of each vertex in s3
    std::vector<uint64_t> free_; // bit p: the vertex at position p is unmatched
};

/// The neighbours of some vertices as bit sets over the positions of s4, made
/// on first use in a pass, 64 positions at a time and only as far as a search
/// has looked, and kept up to date by every change of G. The edge switch
/// looks for the first neighbour y of x in s4's order; late in a pass the x at
/// the head of s2 has lost its early neighbours to earlier switches, and
/// skipping 64 positions at a time keeps that search short. A search mostly
/// ends within the first tenth of the positions, so the rest of the bits are
/// never made.
class switchIndex {
public:
    explicit switchIndex(int n)
        : n_(n), words_((n + 63) / 64), pos_(n > 0 ? n : 1), slot_(n > 0 ? n : 1, -1) {}

    void newPass(const int* order) {
        order_ = order;
        for (int p = 0; p < n_; p++)
            pos_[order[p]] = p;
        for (int v : indexed_)
            slot_[v] = -1;
        indexed_.clear();
        made_.clear();
        empty_.clear();
    }
    /// Word k of x's neighbours over the positions of s4: bit j for the
    /// vertex at position 64 k + j.
    uint64_t word(const bitMatrix& adj, int x, int k) {
        if (slot_[x] < 0) {
            size_t base = indexed_.size() * static_cast<size_t>(words_);
            if (bits_.size() < base + words_)
                bits_.resize(base + words_);
            slot_[x] = static_cast<int>(indexed_.size());
            indexed_.push_back(x);
            made_.push_back(0);
            empty_.push_back(0);
        }
        const size_t slot = static_cast<size_t>(slot_[x]);
        uint64_t* b = &bits_[slot * words_];
        for (int& made = made_[slot]; made <= k; made++) {
            const int p0 = made * 64, p1 = std::min(n_, p0 + 64);
            uint64_t bits = 0;
            for (int p = p0; p < p1; p++)
                bits |= static_cast<uint64_t>(adj.has(x, order_[p])) << (p - p0);
            b[made] = bits;
        }
        return b[k];
    }
    /// The first word of x's neighbours that may hold a bit: the words
    /// before it are empty. The switches of a pass take x's neighbours from
    /// the front of s4 one by one, and a search would otherwise pass over
    /// the same empty words again at every switch.
    int firstWord(const bitMatrix& adj, int x) {
        word(adj, x, 0);
        int& first = empty_[static_cast<size_t>(slot_[x])];
        while (first < words_ && word(adj, x, first) == 0)
            first++;
        return first;
    }
    void changed(int a, int b, bool on) {
        if (slot_[a] < 0)
            return;
        const size_t slot = static_cast<size_t>(slot_[a]);
        const int p = pos_[b];
        if ((p >> 6) >= made_[slot])
            return; // made from G when a search comes to it
        uint64_t& w = bits_[slot * words_ + (p >> 6)];
        uint64_t bit = uint64_t(1) << (p & 63);
        w = on ? w | bit : w & ~bit;
        if (on && (p >> 6) < empty_[slot])
            empty_[slot] = p >> 6;
    }
    int words() const { return words_; }
    const int* order() const { return order_; }

private:
    int n_, words_;
    const int* order_ = nullptr;
    std::vector<int> pos_;  // position of each vertex in s4
    std::vector<int> slot_; // index into bits_, -1 while not used in this pass
    std::vector<int> indexed_;
    std::vector<int> made_;  // per slot: words made so far
    std::vector<int> empty_; // per slot: the words before this one are empty
    std::vector<uint64_t> bits_;
};

/// Writes of the regular construction into rows that are seldom in cache,
/// held back until some writes later: each asks for its line when it is
/// queued and is made once that line has had time to come. An edge switch
/// writes into the rows of v and y, both far from anything read lately, and
/// an immediate write there waits for memory with the rest of the switch
/// behind it. A row with writes waiting is brought up to date before it is
/// read, and a later write into it queues behind them, so that the bits
/// read and the bits left at the end are those of writing straight through.
class writeQueue {
public:
    explicit writeQueue(int n) : waiting_(n > 0 ? n : 1, 0) {}

    /// Cell (a, b) of adj set to on, later.
    void later(bitMatrix& adj, int a, int b, bool on) {
        if (count_ == kSize)
            applyOldest(adj);
        __builtin_prefetch(adj.row(a) + (static_cast<unsigned>(b) >> 6), 1);
        cells_[(first_ + count_) % kSize] = {a, b, on};
        count_++;
        waiting_[a]++;
    }
    /// Cell (a, b) of adj set to on, now unless writes into row a wait.
    void now(bitMatrix& adj, int a, int b, bool on) {
        if (waiting_[a] != 0)
            later(adj, a, b, on);
        else
            adj.assign(a, b, on);
    }
    /// Row a of adj up to date, for reading.
    void settle(bitMatrix& adj, int a) {
        if (waiting_[a] != 0)
            drain(adj);
    }
    /// Every write made.
    void drain(bitMatrix& adj) {
        while (count_ > 0)
            applyOldest(adj);
    }

private:
    static constexpr int kSize = 32;
    struct cell {
        int a, b;
        bool on;
    };
    void applyOldest(bitMatrix& adj) {
        const cell& c = cells_[first_];
        adj.assign(c.a, c.b, c.on);
        waiting_[c.a]--;
        first_ = (first_ + 1) % kSize;
        count_--;
    }
    cell cells_[kSize];
    int first_ = 0, count_ = 0;
    std::vector<unsigned char> waiting_; // per row: writes queued into it
};

/// The first two steps of reGen, without its draws: the series gets its
/// array and its length on first use, and keeps that length.
void sizeSeries(randomSeries& s, int nr_) {
    if (s.elems == nullptr) {
        s.nr = nr_;
        s.elems = new int[nr_ > 0 ? nr_ : 1];
    }
    [[maybe_unused]] const int nr = s.nr; // read by the assert alone
    // clang-format off
    assert(nr==nr_);
    // clang-format on
}

/// What one pass of the regular construction draws, and the pairs that
/// follow from it. Sized for n vertices when made, so that a pass drawn on a
/// worker allocates nothing.
struct passDraws {
    explicit passDraws(int n) : starts(n / 2 + 1), pairV(n / 2 + 1), pairW(n / 2 + 1) {
        for (std::vector<int>& o : order)
            o.resize(n > 0 ? n : 1);
    }
    std::vector<int> order[4];     ///< the permutations of s1, s2, s3 and s4
    std::vector<int> starts;       ///< the probe start of each pair, in s3
    std::vector<int> pairV, pairW; ///< the pairs, in the order of the s1 walk
    int pairs = 0;
};

/// Makes the draws of one pass, in the order of the construction: the
/// permutations of s1, s2, s3 and s4, then the n/2 probe starts, one per
/// pair in the order of the pairs.
class passDrawer {
public:
    explicit passDrawer(int n) : n_(n) {}

    void draw(passDraws& pd) {
        for (std::vector<int>& o : pd.order)
            maker_.rndGen(o.data(), n_);
        randomNumbers.drawBelow(pd.starts.data(), n_ / 2, n_);
    }

private:
    int n_;
    randomSeries maker_; // only its rndGen is used
};

/// The pairs of one pass from its draws: the walk of s1 from first to end,
/// each unmatched v meeting the first unmatched vertex of s3 at or after its
/// start, cyclically. Draws nothing, and none of it depends on G.
class passPairer {
public:
    explicit passPairer(int n) : n_(n), probe_(n) {}

    void pair(passDraws& pd) {
        const int* order1 = pd.order[0].data();
        const int* order3 = pd.order[2].data();
        probe_.newPass(order3);
        int pairs = 0;
        for (int vi = 0; vi < n_; vi++) {
            int v = order1[vi];
            int p = probe_.position(v);
            if (!probe_.isFree(p))
                continue;
            probe_.take(p);
            int q = probe_.firstFree(pd.starts[pairs]);
            probe_.take(q);
            pd.pairV[pairs] = v;
            pd.pairW[pairs] = order3[q];
            pairs++;
        }
        pd.pairs = pairs;
    }

private:
    int n_;
    partnerProbe probe_;
};

/// The passes 0 .. passes-1 drawn ahead of their joins on a thread of its
/// own, into a ring of slots, while the calling thread joins them into G in
/// their order. Nothing else draws while the passes run and the drawing
/// thread makes the passes one after the other, so the stream gives every
/// pass the values it would give on one thread. The ring lets the drawing
/// run several passes ahead: a pass's draws cost about the same each time
/// while its join grows costlier as G fills, and with one pass of slack the
/// two sides would wait for each other at every pass. The pairing of a pass
/// is done by whichever side comes to it first: the drawing thread right
/// after the draws, unless the joins are already waiting for that pass, so
/// that the side which would otherwise wait takes the work. Without a
/// second worker, or when its thread cannot be started, each pass is drawn
/// and paired by the calling thread when it is taken.
class drawAhead {
public:
    /// idle, when given, is called while one side waits for the other: by
    /// the drawing thread while the ring is full, by the joins while the pass
    /// they want is not drawn yet, a short piece of work at a time, until it
    /// returns false. The two sides may call it at once; it must not touch
    /// what the joins use.
    drawAhead(int n, int passes, std::function<bool()> idle = nullptr)
        : passes_(passes), drawer_(n), drawerPairs_(n), takerPairs_(n), idle_(idle),
          takerIdle_(std::move(idle)) {
        const bool ahead = passes > 1 && workerCount() > 1;
        const int slots = ahead ? std::min(passes, kSlots) : 1;
        for (int k = 0; k < slots; k++)
            slots_.emplace_back(n);
        if (ahead) {
            try {
                thread_ = std::thread([this] { drawAll(); });
            } catch (const std::system_error&) {
            }
        }
    }
    drawAhead(const drawAhead&) = delete;
    drawAhead& operator=(const drawAhead&) = delete;
    ~drawAhead() {
        if (!thread_.joinable())
            return;
        stop_ = true;
        wake();
        thread_.join();
    }

    /// The draws and pairs of pass p, the passes taken in order; waits
    /// until they are made. Throws what the drawing thread threw before
    /// making them.
    const passDraws& take(int p) {
        slot& s = slots_[static_cast<size_t>(p) % slots_.size()];
        if (!thread_.joinable()) {
            drawer_.draw(s.draws);
            takerPairs_.pair(s.draws);
            return s.draws;
        }
        wanted_ = p;
        while (takerIdle_ && !(drawn_ > p || failed_))
            if (!takerIdle_())
                takerIdle_ = nullptr;
        waitUntil([&] { return drawn_ > p || failed_; });
        if (drawn_ <= p) {
            std::lock_guard<std::mutex> hold(lock_);
            std::rethrow_exception(failure_);
        }
        if (!s.claimed.exchange(true))
            takerPairs_.pair(s.draws);
        else
            waitUntil([&] { return s.paired.load(); });
        return s.draws;
    }
    /// Pass p is joined: its slot may take a later pass. The slot of the
    /// last pass taken stays as it is.
    void release(int p) {
        released_ = p + 1;
        wake();
    }

private:
    static constexpr int kSlots = 8;
    struct slot {
        explicit slot(int n) : draws(n) {}
        passDraws draws;
        std::atomic<bool> claimed{false}; // someone pairs this pass
        std::atomic<bool> paired{false};  // its pairs are made
    };

    void drawAll() {
        const int slots = static_cast<int>(slots_.size());
        try {
            for (int p = 0; p < passes_; p++) {
                auto slotFree = [&] { return stop_ || p - released_ < slots; };
                // Work at hand instead of a wait; what it writes comes
                // before the passes drawn after it, which the joins wait for.
                while (idle_ && !slotFree())
                    if (!idle_())
                        idle_ = nullptr;
                waitUntil(slotFree);
                if (stop_)
                    return;
                slot& s = slots_[static_cast<size_t>(p % slots)];
                s.claimed = false;
                s.paired = false;
                drawer_.draw(s.draws);
                drawn_ = p + 1;
                wake();
                if (wanted_ != p && !s.claimed.exchange(true)) {
                    drawerPairs_.pair(s.draws);
                    s.paired = true;
                    wake();
                }
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                failure_ = std::current_exception();
            }
            failed_ = true;
            wake();
        }
    }
    // A short spin first: the other side is mostly a few microseconds from
    // its next step, less than a sleep and a wake-up take.
    template <class condition> void waitUntil(condition ready) {
        for (int spin = 0; spin < 4000; spin++) {
            if (ready())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        std::unique_lock<std::mutex> hold(lock_);
        sleepers_++;
        changed_.wait(hold, ready);
        sleepers_--;
    }
    // A sleeper counts itself under the lock before it looks at the state
    // that wakes it, and that state is changed before sleepers_ is read here:
    // either the sleeper sees the change, or it is counted and notified.
    void wake() {
        if (sleepers_ == 0)
            return;
        std::lock_guard<std::mutex> hold(lock_);
        changed_.notify_all();
    }

    const int passes_;
    passDrawer drawer_;
    passPairer drawerPairs_, takerPairs_; // each side pairs with its own scratch
    std::function<bool()> idle_;          // used by the drawing thread only
    std::function<bool()> takerIdle_;     // used by the joins only
    std::deque<slot> slots_;
    std::thread thread_;
    std::atomic<int> drawn_{0};    // passes whose draws are made
    std::atomic<int> released_{0}; // passes joined
    std::atomic<int> wanted_{-1};  // the pass the joins wait for or work on
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int> sleepers_{0};
    std::mutex lock_;
    std::condition_variable changed_;
    std::exception_ptr failure_;
};

} // namespace

// Longer than most: the join of a pass works on the bit copy of G, the
// switch index, the degrees and the cursors that the series keep at the end,
// all of them local here, and as a lambda it reaches them without a class
// that would only hand them over.
long generateRandomRegularGraphs(valueMatrix& G, valueMatrix& H, long n, double density) {
    G = newValueMatrix(n);
    H = newValueMatrix(n);
    // Written once, from bits, at the end: 16-bit cells where the values of
    // the extension's first step fit them too.
    if (n <= kNarrowOrder) {
        narrowValueMatrix(G, n);
        narrowValueMatrix(H, n);
    }
    int nv = n > 0 ? static_cast<int>(n) : 0;
    // The product in extended precision: 1000 * 0.3 truncates to 299.
    long double dd = static_cast<long double>(n) * static_cast<long double>(density);
    if (n % 2 == 1) {
        std::cout << "I require an even degree for regular graphs. One should change the code "
                     "if one really neads an odd maxVt"
                  << std::endl;
        endRun(exitFailure);
    }
    // A degree of n or more would need a pass n-1 on a complete graph, where
    // no edge switch exists; refuse it before drawing anything.
    if (n > 0 && !(dd < static_cast<long double>(n))) {
        std::cout << "I cannot generate a regular graph of degree " << n << " or more on " << n
                  << " vertices (density " << density << "): the density must be below 1."
                  << std::endl;
        endRun(exitFailure);
    }
    int* deg = new int[nv > 0 ? nv : 1]();
    int d = 0;
    if (n > 0)
        d = dd <= -2147483648.0L ? -2147483647 - 1 : static_cast<int>(dd);

    s5.reGen(nv);
    const int* pi = s5.elems;
    const int prefetchAhead = 8;
    // G's adjacency with one bit per cell. The construction reads G at random
    // cells several times per edge; this copy is 32 times smaller than G, so
    // those reads mostly hit the cache instead of memory. Its pages are huge
    // where the system allows: with small ones nearly every such read would
    // also miss the address translation cache.
    bitMatrix adj(nv);
    adviseHugePages(adj.bits, adj.words * static_cast<size_t>(adj.n) * sizeof(uint64_t));
    switchIndex index(nv);
    // Every change of G goes through here. The bit copy is the graph while it
    // is built (small enough to stay in cache); G and H are written from it
    // once at the end, row by row, which gives the same cells as writing each
    // change through. A write into a row read lately goes in at once, one
    // into a row far from the reads of late waits in the queue.
    writeQueue queue(nv);
    auto put = [&](int a, int b, bool on) {
        queue.now(adj, a, b, on);
        index.changed(a, b, on);
    };
    auto putLater = [&](int a, int b, bool on) {
        queue.later(adj, a, b, on);
        index.changed(a, b, on);
    };
    long edges = 0;
    int cursor2 = -1, cursor4 = -1; // where the last pass left s2 and s4
    // Joins the pairs of one pass into G, in their order.
    auto join = [&](const passDraws& pd) {
        const int* order2 = pd.order[1].data();
        index.newPass(pd.order[3].data());
        cursor2 = cursor4 = -1;
        int lastX = -1, lastY = -1; // of the last switch in this pass
        const int pairs = pd.pairs;
        for (int k = 0; k < pairs; k++) {
            // Two stages: the cells of a pair's test first; when the pair
            // comes nearer and its cell shows a switch ahead, all of w's
            // row, which the switch tests at the places of its candidates
            // for y, scattered over the row.
            if (k + 2 * prefetchAhead < pairs) {
                int pv = pd.pairV[k + 2 * prefetchAhead], pw = pd.pairW[k + 2 * prefetchAhead];
                adj.prefetch(pv, pw);
                adj.prefetch(pw, pv);
            }
            if (k + prefetchAhead < pairs) {
                int pv = pd.pairV[k + prefetchAhead], pw = pd.pairW[k + prefetchAhead];
                if (adj.has(pv, pw))
                    adj.prefetchRow(pw);
                // A switch mostly takes the x of the last one again, and a y
                // near the last one: the cells it would write.
                if (lastX >= 0) {
                    adj.prefetch(pv, lastX);
                    adj.prefetch(lastY, pw);
                }
            }
            int v = pd.pairV[k], w = pd.pairW[k];
            queue.settle(adj, v);
            if (!adj.has(v, w)) {
                put(v, w, true);
                put(w, v, true);
            } else {
                // v and w are adjacent already: replace an edge {x, y} with
                // x outside v's neighbourhood and y outside w's by {v, x}
                // and {w, y}, which gives v and w their edge of this pass.
                // x is the first such vertex of s2 that has such a y, and y
                // the first of s4. G is symmetric, so the test of x reads
                // x's row, not v's: the candidates for x are the first few
                // vertices of s2 for every switch of a pass, and their rows
                // stay in cache, while v changes from one pair to the next.
                int x = -1, y = -1;
                const int* order = index.order();
                queue.settle(adj, w);
                for (int xi = 0; xi < nv && y < 0; xi++) {
                    x = order2[xi];
                    queue.settle(adj, x);
                    if (adj.has(x, v) || x == v)
                        continue;
                    for (int word = index.firstWord(adj, x); word < index.words() && y < 0; word++)
                        for (uint64_t b = index.word(adj, x, word); b != 0; b &= b - 1) {
                            int p = word * 64 + __builtin_ctzll(b);
                            if (!adj.has(w, order[p]) && order[p] != w) {
                                y = order[p];
                                cursor4 = p;
                                break;
                            }
                        }
                    cursor2 = xi;
                }
                assert(y >= 0);
                lastX = x;
                lastY = y;
                putLater(v, x, true);
                put(w, y, true);
                put(x, y, false);
                put(x, v, true);
                putLater(y, w, true);
                putLater(y, x, false);
            }
            edges++;
        }
        queue.drain(adj);
    };
    // Which vertex meets which in a pass depends on the pass's draws only, not
    // on G, and joining draws nothing: the draws are made ahead, in the order
    // the passes would make them one after the other.
    if (d > 0)
        for (randomSeries* series : {&s1, &s2, &s3, &s4})
            sizeSeries(*series, nv);
    // While one side of the construction waits for the other, it touches the
    // pages of G and H, zero already, so that the system clears them then
    // rather than when the bits are written out below, with both workers
    // waiting on it. Each call claims the next piece, whichever side makes it.
    const size_t bytes = static_cast<size_t>(nv) * static_cast<size_t>(nv) *
                         (narrowOf(G) != nullptr ? sizeof(uint16_t) : sizeof(unsigned int));
    const size_t pageBytes = 4096, pieceBytes = 512 * pageBytes;
    const size_t pieces = (2 * bytes + pieceBytes - 1) / pieceBytes;
    std::atomic<size_t> nextPiece{0};
    auto touchPages = [&]() {
        const size_t k = nextPiece.fetch_add(1);
        if (k >= pieces)
            return false;
        const size_t end = std::min(2 * bytes, (k + 1) * pieceBytes);
        for (size_t touched = k * pieceBytes; touched < end; touched += pageBytes) {
            char* block = reinterpret_cast<char*>(touched < bytes ? G[0] : H[0]);
            block[touched < bytes ? touched : touched - bytes] = 0;
        }
        return k + 1 < pieces;
    };
    drawAhead ahead(nv, d > 0 ? d : 0, touchPages);
    const passDraws* last = nullptr;
    for (int pass = 0; pass < d; pass++) {
        last = &ahead.take(pass);
        join(*last);
        if (pass + 1 < d)
            ahead.release(pass);
    }
    if (d > 0) {
        // The series hold the last pass's permutations, and their cursors
        // stand where its walks left them.
        randomSeries* series[4] = {&s1, &s2, &s3, &s4};
        for (int k = 0; k < 4; k++)
            std::copy(last->order[k].begin(), last->order[k].begin() + nv, series[k]->elems);
        s1.cursor = nv;
        s3.cursor = -1;
        s2.cursor = cursor2;
        s4.cursor = cursor4;
    }
    // G from the bits, and H[pi(i)][pi(j)] = G[i][j]: each task owns whole
    // rows of both.
    auto writeRows = [&](auto rowsG, auto rowsH) {
        runTasks(bandCount(nv), [&](long t) {
            for (int i = bandStart(t, nv); i < bandStart(t + 1, nv); i++) {
                auto* g = rowsG[i];
                auto* h = rowsH[pi[i]];
                const uint64_t* bits = adj.row(i);
                for (int j = 0; j < nv; j++) {
                    const auto cell = static_cast<std::remove_reference_t<decltype(*g)>>(
                        (bits[j >> 6] >> (j & 63)) & 1);
                    g[j] = cell;
                    h[pi[j]] = cell;
                }
            }
        });
    };
    if (narrowRows narrowG = narrowOf(G))
        writeRows(narrowG, narrowOf(H));
    else
        writeRows(G, H);
    // Every pair gives v and w one edge each and a switch leaves the degrees
    // of x and y as they were, so a vertex's degree is the number of pairs
    // it was in: counted from its row once, not at every pair.
    for (int i = 0; i < nv; i++) {
        const uint64_t* bits = adj.row(i);
        int count = 0;
        for (size_t k = 0; k < adj.words; k++)
            count += __builtin_popcountll(bits[k]);
        deg[i] = count;
    }
    for (int i = 0; i < nv; i++)
        if (deg[i] != d)
            std::cout << "Warning: could not generate totally regular graph: non regular "
                         "vertices on "
                      << i << "deg=" << deg[i] << std::endl;
    delete[] deg;
    return edges;
}

long generateRandomGraphs(valueMatrix& G, valueMatrix& H, long n, double density) {
    double t = density * 10000;
    G = newValueMatrix(n);
    H = newValueMatrix(n);
    s1.reGen(static_cast<int>(n));
    const int* pi = s1.elems;
    long count = 0;
    // The values of a row are drawn before its edges are written, in the same
    // order: rand()'s lock would otherwise wait for the scattered stores.
    std::vector<int> r(n > 0 ? n : 1);
    for (long i = 0; i < n; i++) {
        for (long j = 0; j < i; j++)
            r[j] = randomInt(10000);
        for (long j = 0; j < i; j++)
            if (t > r[j])
                addEdge(G, H, pi, i, j, count);
    }
    return count;
}

int checkPaley(long n) {
    if (n % 4 != 1) {
        std::cout << "ERROR: " << n << " does not have the form 4k+1" << std::endl;
        return 0;
    }
    for (long b = 2; b <= n / b; b++)
        if (n % b == 0) {
            std::cout << "WARNING: please give me a prime number to construct Peley graph"
                      << std::endl;
            return 0;
        }
    return 1;
}

long generatePaleyGraphs(valueMatrix& G, valueMatrix& H, long n) {
    std::cout << "Checking n=p=1 MOD 4 property for " << n << ", " << std::flush;
    if (!checkPaley(n)) {
        std::cout << "Suggestions for |V|: 5, 13, etc. Now I need to exit to avoid more errors."
                  << std::endl;
        endRun(exitOk);
    }
    G = newValueMatrix(n);
    H = newValueMatrix(n);
    int* residue = new int[n]();
    for (long i = 1; i <= n / 2; i++) {
        unsigned long long sq =
            static_cast<unsigned long long>(i) * static_cast<unsigned long long>(i);
        residue[sq % static_cast<unsigned long long>(n)] = 1;
    }
    s1.reGen(static_cast<int>(n));
    const int* pi = s1.elems;
    long count = 0;
    for (long i = 0; i < n; i++)
        for (long j = 1; j < n; j++)
            if (residue[j] == 1)
                addEdge(G, H, pi, i, (i + j) % n, count);
    delete[] residue;
    densityWarning(count, n, "Paley graph");
    return count;
}

int isTwoPow(long n) {
    return n >= 1 && (n & (n - 1)) == 0 ? 1 : 0;
}

long generateCube(valueMatrix& G, valueMatrix& H, long n) {
    std::cout << "Checking n=2^p property for n=" << n << ", " << std::flush;
    if (!isTwoPow(n)) {
        std::cout << "Suggestions for |V|: 2, 4, 8, 16, 1024 etc. Now I need to exit to avoid "
                     "more errors."
                  << std::endl;
        endRun(exitOk);
    }
    G = newValueMatrix(n);
    H = newValueMatrix(n);
    s1.reGen(static_cast<int>(n));
    const int* pi = s1.elems;
    long count = 0;
    for (long i = 0; i < n; i++)
        for (long b = 1; b < n; b <<= 1)
            addEdge(G, H, pi, i, i ^ b, count);
    densityWarning(count, n, "n-cube graph");
    return count;
}

long generateCircular(valueMatrix& G, valueMatrix& H, long n) {
    // Five distinct offsets in 1..n/2-1 exist only from 12 vertices on; the
    // offset draws below would never end otherwise.
    if (n < 12) {
        std::cout << "I need at least 12 vertices for a circulant graph with five distinct "
                     "offsets, not "
                  << n << ". Now I need to exit to avoid more errors." << std::endl;
        endRun(exitFailure);
    }
    G = newValueMatrix(n);
    H = newValueMatrix(n);
    s1.reGen(static_cast<int>(n));
    const int* pi = s1.elems;
    long r[5];
    for (int t = 0; t < 5; t++) {
        long o;
        bool again;
        do {
            o = randomInt(static_cast<int>(n / 2));
            again = o == 0;
            for (int u = 0; u < t; u++)
                if (r[u] == o)
                    again = true;
        } while (again);
        r[t] = o;
    }
    long count = 0;
    for (long i = 0; i < n; i++)
        for (int t = 0; t < 5; t++)
            addEdge(G, H, pi, i, (i + r[t]) % n, count);
    densityWarning(count, n, "circulant graph");
    return count;
}
