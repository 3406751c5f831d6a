#include "exact.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include "common.h"
#include "myThreads.h"

#ifdef GRAFEQ_HAVE_NAUTY
#include "exactNauty.h"
#endif

double exactTimeLimit = 600.0;

namespace {

typedef std::chrono::steady_clock steadyClock;

/// The edges of g as sorted pairs (smaller end first), each once.
std::vector<std::pair<int, int>> sortedEdges(const exactGraph& g) {
    std::vector<std::pair<int, int>> e(g.from.size());
    for (size_t k = 0; k < e.size(); k++)
        e[k] = std::minmax(g.from[k], g.to[k]);
    std::sort(e.begin(), e.end());
    e.erase(std::unique(e.begin(), e.end()), e.end());
    return e;
}

std::vector<int> sortedLoops(const exactGraph& g) {
    std::vector<int> l = g.loops;
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
    return l;
}

/// The number of vertex pairs a simple graph on n vertices can join.
long double pairCount(int n) {
    return static_cast<long double>(n) * (n - 1) / 2.0L;
}

/// More than half of all vertex pairs are edges: the complement is smaller.
bool handsComplement(int n, size_t edgeCount) {
    return static_cast<long double>(edgeCount) > pairCount(n) / 2.0L;
}

#ifdef GRAFEQ_HAVE_NAUTY

long long msBetween(steadyClock::time_point a, steadyClock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

/// A graph in the library's adjacency-list form with its colour partition.
struct labelInput {
    int n = 0;
    std::vector<size_t> start;
    std::vector<int> deg;
    std::vector<int> adj;
    std::vector<int> lab; ///< looped vertices first, then the others
    std::vector<int> ptn;
};

/// Builds the lists of g (or of its complement) from its distinct edges, and
/// the partition: the looped vertices in one cell, the rest in another, in
/// ascending order, so that G and H get the same cells in the same order.
labelInput buildInput(const exactGraph& g, const std::vector<std::pair<int, int>>& edges,
                      const std::vector<int>& loops, bool complement) {
    labelInput in;
    const int n = g.n;
    in.n = n;
    in.start.assign(static_cast<size_t>(n), 0);
    in.deg.assign(static_cast<size_t>(n), 0);
    for (const auto& e : edges) {
        in.deg[static_cast<size_t>(e.first)]++;
        in.deg[static_cast<size_t>(e.second)]++;
    }
    if (complement)
        for (int v = 0; v < n; v++)
            in.deg[static_cast<size_t>(v)] = n - 1 - in.deg[static_cast<size_t>(v)];
    size_t total = 0;
    for (int v = 0; v < n; v++) {
        in.start[static_cast<size_t>(v)] = total;
        total += static_cast<size_t>(in.deg[static_cast<size_t>(v)]);
    }
    in.adj.assign(total, 0);
    if (!complement) {
        std::vector<size_t> fill(in.start);
        for (const auto& e : edges) {
            in.adj[fill[static_cast<size_t>(e.first)]++] = e.second;
            in.adj[fill[static_cast<size_t>(e.second)]++] = e.first;
        }
    } else {
        // The edges sorted by their smaller end give, vertex by vertex, the
        // neighbours above it; those below come from the vertices before.
        std::vector<std::vector<int>> below(static_cast<size_t>(n));
        std::vector<char> mark(static_cast<size_t>(n), 0);
        size_t k = 0;
        for (int v = 0; v < n; v++) {
            size_t first = k;
            while (k < edges.size() && edges[k].first == v)
                mark[static_cast<size_t>(edges[k++].second)] = 1;
            for (int u : below[static_cast<size_t>(v)])
                mark[static_cast<size_t>(u)] = 1;
            size_t at = in.start[static_cast<size_t>(v)];
            for (int u = 0; u < n; u++)
                if (u != v && !mark[static_cast<size_t>(u)])
                    in.adj[at++] = u;
            for (size_t t = first; t < k; t++) {
                mark[static_cast<size_t>(edges[t].second)] = 0;
                below[static_cast<size_t>(edges[t].second)].push_back(v);
            }
            for (int u : below[static_cast<size_t>(v)])
                mark[static_cast<size_t>(u)] = 0;
            std::vector<int>().swap(below[static_cast<size_t>(v)]);
        }
    }
    std::vector<char> looped(static_cast<size_t>(n), 0);
    for (int v : loops)
        looped[static_cast<size_t>(v)] = 1;
    in.lab.reserve(static_cast<size_t>(n));
    for (int v = 0; v < n; v++)
        if (looped[static_cast<size_t>(v)])
            in.lab.push_back(v);
    size_t cell = in.lab.size();
    for (int v = 0; v < n; v++)
        if (!looped[static_cast<size_t>(v)])
            in.lab.push_back(v);
    in.ptn.assign(static_cast<size_t>(n), 1);
    if (cell > 0)
        in.ptn[cell - 1] = 0;
    in.ptn[static_cast<size_t>(n) - 1] = 0;
    return in;
}

const char* methodName(int method) {
    return method == exactNautyTraces ? "Traces" : "sparse nauty";
}

/// Asks the library to stop the labellings under way when a slice ends,
/// unless finish() comes first.
class sliceTimer {
public:
    explicit sliceTimer(double seconds)
        : thread([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!wake.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return done; }))
                  exactNautyInterrupt();
          }) {}
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

/// The first slice of each method, and the factor by which the slices grow
/// from one round to the next. Most pairs are decided by Traces in the first
/// slice; the second method gets its turn before Traces gets a longer one.
const double kFirstSlice = 1.0;
const double kSliceGrowth = 4.0;

/// Labels both graphs of in, Traces and sparse nauty taking turns in growing
/// slices, until one method has labelled both or the deadline passes. A
/// labelling once finished is kept in lab[method][graph], so that a later
/// slice labels only what is still missing; ran tells which methods had a
/// turn. Returns the method that labelled both, or -1 at the deadline.
int labelInSlices(labelInput (&in)[2], int n, steadyClock::time_point deadline,
                  std::vector<int> (&lab)[2][2], bool (&ran)[2]) {
    for (double slice = kFirstSlice;; slice *= kSliceGrowth) {
        for (int method : {exactNautyTraces, exactNautySparse}) {
            double left = std::chrono::duration<double>(deadline - steadyClock::now()).count();
            if (left <= 0)
                break;
            ran[method] = true;
            exactNautyClearInterrupt();
            sliceTimer timer(std::min(slice, left));
            int status[2] = {exactNautyDone, exactNautyDone};
            runTasks(2, [&](long t) {
                if (!lab[method][t].empty())
                    return;
                labelInput& x = in[t];
                std::vector<int> l(x.lab), p(x.ptn);
                status[t] = exactNautyLabel(method, n, x.start.data(), x.deg.data(), x.adj.data(),
                                            x.adj.size(), l.data(), p.data());
                if (status[t] == exactNautyDone)
                    lab[method][t] = std::move(l);
            });
            timer.finish();
            exactNautyClearInterrupt();
            if (status[0] == exactNautyFailed || status[1] == exactNautyFailed)
                throw std::bad_alloc();
            if (!lab[method][0].empty() && !lab[method][1].empty())
                return method;
        }
        if (steadyClock::now() >= deadline)
            return -1;
    }
}

#endif

} // namespace

namespace {
template <class cell> exactGraph graphFromRows(const cell* const* rows, int n) {
    exactGraph g;
    g.n = n;
    for (int i = 0; i < n; i++) {
        const cell* r = rows[i];
        if (r[i] != 0)
            g.loops.push_back(i);
        for (int j = 0; j < i; j++)
            if (r[j] != 0) {
                g.from.push_back(i);
                g.to.push_back(j);
            }
    }
    return g;
}
} // namespace

exactGraph exactGraphFromRows(const char* const* rows, int n) {
    return graphFromRows(rows, n);
}

exactGraph exactGraphFromValues(const unsigned int* const* rows, int n) {
    return graphFromRows(rows, n);
}

namespace {
// Sorts edge keys (larger end << 32 | smaller end, both below n) in O(m + n):
// counted by the smaller end, then, stably, by the larger. A dense pair read
// as edge lists has millions of edges, where a comparison sort would cost
// more than reading the file.
void sortEdgeKeys(std::vector<uint64_t>& keys, int n) {
    if (n <= 0 || keys.size() < 2) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    for (uint64_t key : keys)
        if ((key >> 32) >= static_cast<uint64_t>(n)) {
            std::sort(keys.begin(), keys.end());
            return;
        }
    std::vector<uint64_t> other(keys.size());
    std::vector<size_t> start(static_cast<size_t>(n) + 1);
    for (int pass = 0; pass < 2; pass++) {
        const int shift = pass == 0 ? 0 : 32;
        auto end = [shift](uint64_t key) {
            return static_cast<size_t>((key >> shift) & 0xFFFFFFFFu);
        };
        std::fill(start.begin(), start.end(), 0);
        for (uint64_t key : keys)
            start[end(key) + 1]++;
        for (size_t v = 0; v < static_cast<size_t>(n); v++)
            start[v + 1] += start[v];
        for (uint64_t key : keys)
            other[start[end(key)]++] = key;
        keys.swap(other);
    }
}
} // namespace

void exactNormalise(exactGraph& g) {
    // One 64-bit key per edge, larger end in the high half: sorting the keys
    // orders the edges by the larger end and then the smaller.
    std::vector<uint64_t> keys(g.from.size());
    for (size_t k = 0; k < keys.size(); k++) {
        const uint64_t a = static_cast<uint32_t>(g.from[k]), b = static_cast<uint32_t>(g.to[k]);
        keys[k] = a > b ? (a << 32) | b : (b << 32) | a;
    }
    std::vector<int>().swap(g.from);
    std::vector<int>().swap(g.to);
    sortEdgeKeys(keys, g.n);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    g.from.resize(keys.size());
    g.to.resize(keys.size());
    for (size_t k = 0; k < keys.size(); k++) {
        g.from[k] = static_cast<int>(keys[k] >> 32);
        g.to[k] = static_cast<int>(keys[k] & 0xFFFFFFFFu);
    }
    std::sort(g.loops.begin(), g.loops.end());
    g.loops.erase(std::unique(g.loops.begin(), g.loops.end()), g.loops.end());
    g.loops.shrink_to_fit();
}

bool exactAvailable() {
#ifdef GRAFEQ_HAVE_NAUTY
    return true;
#else
    return false;
#endif
}

std::string exactLibraryVersion() {
#ifdef GRAFEQ_HAVE_NAUTY
    std::string v = exactNautyVersion();
    return "nauty " + v.substr(0, v.find(' '));
#else
    return "";
#endif
}

long double exactMemoryNeed(const exactGraph& g, const exactGraph& h) {
    long double need = 64.0L * 1024 * 1024;
    for (const exactGraph* x : {&g, &h}) {
        long double m = static_cast<long double>(x->from.size());
        long double handed = handsComplement(x->n, x->from.size()) ? pairCount(x->n) - m : m;
        need += 16.0L * handed + 8.0L * m + 64.0L * x->n;
    }
    return need;
}

bool exactMappingIsIsomorphism(const exactGraph& g, const exactGraph& h,
                               const std::vector<int>& mapping) {
    const int n = g.n;
    if (h.n != n || static_cast<int>(mapping.size()) != n)
        return false;
    std::vector<char> hit(static_cast<size_t>(n), 0);
    for (int c : mapping) {
        if (c < 0 || c >= n || hit[static_cast<size_t>(c)])
            return false;
        hit[static_cast<size_t>(c)] = 1;
    }
    // The mapping is a bijection, so G's edges mapped as listed, then sorted
    // and made unique, are the image of G's edge set: G's list is sorted
    // once, as its image, instead of once before mapping and once after.
    std::vector<std::pair<int, int>> mapped(g.from.size());
    for (size_t k = 0; k < mapped.size(); k++)
        mapped[k] = std::minmax(mapping[static_cast<size_t>(g.from[k])],
                                mapping[static_cast<size_t>(g.to[k])]);
    std::sort(mapped.begin(), mapped.end());
    mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
    if (mapped != sortedEdges(h))
        return false;
    std::vector<int> loops(g.loops.size());
    for (size_t k = 0; k < loops.size(); k++)
        loops[k] = mapping[static_cast<size_t>(g.loops[k])];
    std::sort(loops.begin(), loops.end());
    loops.erase(std::unique(loops.begin(), loops.end()), loops.end());
    return loops == sortedLoops(h);
}

exactResult exactDecide(const exactGraph& g, const exactGraph& h, double limitSeconds) {
    exactResult r;
#ifndef GRAFEQ_HAVE_NAUTY
    (void)g;
    (void)h;
    (void)limitSeconds;
    return r;
#else
    steadyClock::time_point begin = steadyClock::now();
    checkNeedFits(g.n, exactMemoryNeed(g, h));
    std::vector<std::pair<int, int>> edgesG = sortedEdges(g), edgesH = sortedEdges(h);
    std::vector<int> loopsG = sortedLoops(g), loopsH = sortedLoops(h);
    const int n = g.n;
    if (h.n != n || edgesG.size() != edgesH.size() || loopsG.size() != loopsH.size()) {
        r.verdict = exactVerdict::notIsomorphic;
        r.method = methodName(exactNautyTraces);
        r.ms = msBetween(begin, steadyClock::now());
        return r;
    }
    if (n <= 1) {
        r.verdict = exactVerdict::isomorphic;
        r.method = methodName(exactNautyTraces);
        r.mapping.assign(static_cast<size_t>(n), 0);
        r.ms = msBetween(begin, steadyClock::now());
        return r;
    }
    // Complementing keeps the loops apart (they are a colour, not edges), and
    // both graphs have the same number of edges, so both are complemented or
    // neither is.
    bool complement = handsComplement(n, edgesG.size());
    labelInput in[2] = {buildInput(g, edgesG, loopsG, complement),
                        buildInput(h, edgesH, loopsH, complement)};
    std::vector<std::pair<int, int>>().swap(edgesG);
    std::vector<std::pair<int, int>>().swap(edgesH);

    std::vector<int> lab[2][2];
    steadyClock::time_point deadline =
        begin + std::chrono::duration_cast<steadyClock::duration>(
                    std::chrono::duration<double>(limitSeconds > 0 ? limitSeconds : 0));
    bool ran[2] = {false, false};
    const int decidedBy = labelInSlices(in, n, deadline, lab, ran);
    if (decidedBy < 0) {
        r.verdict = exactVerdict::limitReached;
        r.method = methodName(exactNautyTraces);
        if (ran[exactNautySparse])
            r.method += std::string(" and ") + methodName(exactNautySparse);
        r.ms = msBetween(begin, steadyClock::now());
        return r;
    }
    // Equal canonical forms mean that the vertex at each canonical position
    // in G goes to the vertex at the same position in H; when that is no
    // isomorphism, the canonical forms differ.
    const std::vector<int>& labG = lab[decidedBy][0];
    const std::vector<int>& labH = lab[decidedBy][1];
    std::vector<int> mapping(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        mapping[static_cast<size_t>(labG[static_cast<size_t>(i)])] = labH[static_cast<size_t>(i)];
    r.method = methodName(decidedBy);
    if (exactMappingIsIsomorphism(g, h, mapping)) {
        r.verdict = exactVerdict::isomorphic;
        r.mapping = std::move(mapping);
    } else {
        r.verdict = exactVerdict::notIsomorphic;
    }
    r.ms = msBetween(begin, steadyClock::now());
    return r;
#endif
}

namespace {

/// A 64-bit mix of one value (the finaliser of splitmix64).
uint64_t mixValue(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

/// The fingerprint of a row: the sum of its mixed values, so the same for
/// every order of the same values.
uint64_t rowFingerprint(const unsigned int* row, int n) {
    uint64_t f = 0;
    for (int j = 0; j < n; j++)
        f += mixValue(row[j]);
    return f;
}

} // namespace

bool valueRowsDiffer(const unsigned int* const* g, const unsigned int* const* h, int n,
                     bool sortedRows) {
    if (n <= 0)
        return false;
    std::vector<uint64_t> fg(static_cast<size_t>(n)), fh(static_cast<size_t>(n));
    runTasks(bandCount(n), [&](long t) {
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
            fg[static_cast<size_t>(i)] = rowFingerprint(g[i], n);
            fh[static_cast<size_t>(i)] = rowFingerprint(h[i], n);
        }
    });
    std::vector<int> og(static_cast<size_t>(n)), oh(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        og[static_cast<size_t>(i)] = oh[static_cast<size_t>(i)] = i;
    auto byPrint = [](const std::vector<uint64_t>& f) {
        return [&f](int a, int b) {
            return f[static_cast<size_t>(a)] != f[static_cast<size_t>(b)]
                       ? f[static_cast<size_t>(a)] < f[static_cast<size_t>(b)]
                       : a < b;
        };
    };
    std::sort(og.begin(), og.end(), byPrint(fg));
    std::sort(oh.begin(), oh.end(), byPrint(fh));
    for (int k = 0; k < n; k++)
        if (fg[static_cast<size_t>(og[static_cast<size_t>(k)])] !=
            fh[static_cast<size_t>(oh[static_cast<size_t>(k)])])
            return true;
    if (!sortedRows)
        return false;

    // Where fingerprints tie, the sorted rows themselves: a class of rows with
    // one fingerprint, k in each graph, differs surely when all k rows of one
    // graph are the same multiset and a row of the other is not. (A class
    // whose rows differ among themselves in both graphs is left undecided:
    // telling it apart would need all its sorted rows at once.)
    std::vector<std::pair<int, int>> classes;
    for (int a = 0; a < n;) {
        int b = a + 1;
        while (b < n && fg[static_cast<size_t>(og[static_cast<size_t>(b)])] ==
                            fg[static_cast<size_t>(og[static_cast<size_t>(a)])])
            b++;
        classes.emplace_back(a, b);
        a = b;
    }
    std::vector<char> differs(classes.size(), 0);
    runTasks(static_cast<long>(classes.size()), [&](long c) {
        int a = classes[static_cast<size_t>(c)].first, b = classes[static_cast<size_t>(c)].second;
        std::vector<unsigned int> rep(static_cast<size_t>(n)), row(static_cast<size_t>(n));
        auto sortedRow = [n](const unsigned int* src, std::vector<unsigned int>& dst) {
            std::copy(src, src + n, dst.begin());
            std::sort(dst.begin(), dst.end());
        };
        for (int side = 0; side < 2; side++) {
            const unsigned int* const* same = side == 0 ? g : h;
            const unsigned int* const* other = side == 0 ? h : g;
            const std::vector<int>& os = side == 0 ? og : oh;
            const std::vector<int>& oo = side == 0 ? oh : og;
            sortedRow(same[os[static_cast<size_t>(a)]], rep);
            bool uniform = true;
            for (int k = a + 1; k < b && uniform; k++) {
                sortedRow(same[os[static_cast<size_t>(k)]], row);
                uniform = row == rep;
            }
            if (!uniform)
                continue;
            for (int k = a; k < b; k++) {
                sortedRow(other[oo[static_cast<size_t>(k)]], row);
                if (row != rep) {
                    differs[static_cast<size_t>(c)] = 1;
                    return;
                }
            }
            return;
        }
    });
    return std::find(differs.begin(), differs.end(), 1) != differs.end();
}
