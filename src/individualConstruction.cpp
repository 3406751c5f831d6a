// The forbidden matrix and the greedy construction of the first mapping.
#include "individual.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "colours.h"
#include "exact.h"
#include "globals.h"
#include "myThreads.h"
#include "progress.h"

namespace {

/// Largest 32-bit signed int: the score of a colour another vertex holds, and
/// the "nothing found yet" mark of minScore.
const int heldScore = 2147483647;
/// Largest bound ever passed to score.
const int maxBound = 2147483646;
/// Score of a free colour that the forbidden matrix bars.
const int forbiddenScore = 10000;

} // namespace

// Bit (v, c) of forb set when coefG[v] != coefH[c], or when one of v and c
// has a loop and the other has none (an isomorphism maps loops onto loops;
// for loop-free graphs this adds nothing), or when v and c have different
// vertex colours; else clear. Reads the coefficients of the final values
// (left by expandEdgeValues), the adjacency copies' diagonals and the run's
// colours. Cost: nrVtx x nrCol compares.
void indiv::buildForbidden() {
    needPhase("buildForbidden", phaseBit(extended));
    assert(forb->n == nrCol && nrCol == nrVtx);
    const int n = nrVtx;
    // H's diagonal as a row of bits: a vertex of G with a loop is barred
    // from the colours without one, and one without from those with.
    const size_t used = (static_cast<size_t>(nrCol) + 63) / 64;
    std::vector<uint64_t> loopH(used > 0 ? used : 1, 0);
    for (int c = 0; c < nrCol; c++)
        if (adjH.has(c, c))
            loopH[static_cast<size_t>(c) >> 6] |= uint64_t(1) << (c & 63);
    const uint64_t lastWord = nrCol % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (nrCol % 64)) - 1;
    // Each row written once, a word of 64 colours at a time, on the workers.
    runTasks(bandCount(n), [&](long t) {
        for (int v = bandStart(t, n); v < bandStart(t + 1, n); v++) {
            uint64_t* row = forb->row(v);
            unequalBits(coefH, coefG[v], nrCol, row);
            const uint64_t loopG = adjG.has(v, v) ? ~uint64_t(0) : 0;
            for (size_t w = 0; w < used; w++)
                row[w] |= (loopH[w] ^ loopG) & (w + 1 == used ? lastWord : ~uint64_t(0));
        }
    });
    barColours(*forb, n);
}

namespace {

// The first uncoloured vertex u with towardsLast(u) != 0, else the first
// uncoloured vertex; one must be uncoloured.
template <class valueTowardsLast>
int firstUncolouredTowards(const int* col, int n, valueTowardsLast towardsLast) {
    int aPossibility = -1;
    for (int v = 0; v < n; v++) {
        if (col[v] != -1)
            continue;
        if (towardsLast(v) != 0)
            return v;
        if (aPossibility == -1)
            aPossibility = v;
    }
    // clang-format off
    assert(aPossibility!=-1);
    // clang-format on
    return aPossibility;
}

// The rows of G's and H's values as r holds them, of one cell type.
template <class cell> const cell* const* rowsOfG(const indiv& r);
template <class cell> const cell* const* rowsOfH(const indiv& r);
template <> const unsigned int* const* rowsOfG<unsigned int>(const indiv& r) {
    return r.valG;
}
template <> const unsigned int* const* rowsOfH<unsigned int>(const indiv& r) {
    return r.valH;
}
template <> const uint16_t* const* rowsOfG<uint16_t>(const indiv& r) {
    return r.narrowG;
}
template <> const uint16_t* const* rowsOfH<uint16_t>(const indiv& r) {
    return r.narrowH;
}

// What a score reads for one vertex v: the coloured vertices u with a nonzero
// value towards v, each as G's value of the pair and u's colour. The score of
// a free, allowed colour c is then the number of them whose colour's value
// towards c in H differs. The list is gathered once per vertex and read for
// every colour tried.
//
// A score is the smaller of the full count and bound + 1, whatever order the
// vertices are visited in. So with symmetric matrices the values are read
// along rows (v's row of G, c's row of H), which walks memory in order; G's
// column v and the columns of H are read otherwise, as the definition says.
template <class cell> class colouredTowards {
public:
    // Room for the vector gathers' whole blocks past the last entry.
    colouredTowards(const indiv& r_, bool symmetric_)
        : r(r_), G(rowsOfG<cell>(r_)), H(rowsOfH<cell>(r_)), symmetric(symmetric_),
          value(static_cast<size_t>(r.nrVtx) + 16), colour(static_cast<size_t>(r.nrVtx) + 16) {}

    // The coloured vertices other than v, in ascending vertex order.
    void gatherByVertex(int v) {
        len = 0;
        for (int u = 0; u < r.nrVtx; u++)
            if (r.col[u] != -1 && u != v)
                add(valueTowards(u, v), r.col[u]);
    }
    // The holders of the colours held, in ascending colour order (v itself
    // is uncoloured).
    void gatherByColour(int v, const std::vector<int>& heldColours) {
        len = 0;
        if (symmetric) {
            // A long list reads most lines of v's row in no order: the whole
            // row is asked for first, in order, so that the reads find it.
            const cell* row = G[v];
            if (16 * heldColours.size() >= static_cast<size_t>(r.nrVtx))
                for (int u = 0; u < r.nrVtx; u += 16)
                    __builtin_prefetch(row + u);
            len = gatherNonzero(row, r.vtxOfCol, heldColours.data(), heldColours.size(),
                                value.data(), colour.data());
            return;
        }
        for (int cu : heldColours)
            add(valueTowards(r.vtxOfCol[cu], v), cu);
    }
    size_t size() const { return len; }
    /// The entries of the lists read by the scores so far.
    long long comparisons() const { return compared; }

    // 2147483647 when c is held, 10000 when forb bars it, else the count,
    // cut off past bound.
    int score(int v, int c, int bound) const {
        if (r.vtxOfCol[c] != -1)
            return heldScore;
        if (r.forb->has(v, c))
            return forbiddenScore;
        if (symmetric) {
            const cell* rowC = H[c];
            return countPast(bound, [&](size_t k) { return value[k] != rowC[colour[k]]; });
        }
        return countPast(bound, [&](size_t k) { return value[k] != H[colour[k]][c]; });
    }
    // True when colour c agrees with every vertex of the list: a score of
    // 0, found without counting the entries read.
    bool agreesWithAll(int c) const {
        for (size_t k = 0; k < len; k++)
            if (value[k] != (symmetric ? H[c][colour[k]] : H[colour[k]][c]))
                return false;
        return true;
    }
    // Entry k of the list: G's value towards v and the colour of the vertex.
    unsigned int valueAt(size_t k) const { return value[k]; }
    int colourAt(size_t k) const { return colour[k]; }

private:
    unsigned int valueTowards(int u, int v) const { return symmetric ? G[v][u] : G[u][v]; }
    void add(unsigned int g, int cu) {
        if (g == 0)
            return;
        value[len] = g;
        colour[len++] = cu;
    }
    // The number of k for which differs(k), or bound + 1 once it passes bound.
    // The count is tested against the bound once per block of 16, which gives
    // the same result with fewer branches.
    template <class differsAt> int countPast(int bound, differsAt differs) const {
        int count = 0;
        size_t i = 0;
        for (; i + 16 <= len && count <= bound; i += 16)
            for (size_t k = i; k < i + 16; k++)
                count += differs(k);
        for (; i < len && count <= bound; i++)
            count += differs(i);
        compared += static_cast<long long>(i);
        return count > bound ? bound + 1 : count;
    }

    const indiv& r;
    const cell* const* G;
    const cell* const* H;
    const bool symmetric;
    std::vector<unsigned int> value; ///< G's value of each u towards v, nonzero
    std::vector<int> colour;         ///< u's colour
    size_t len = 0;                  ///< entries of value and colour in use
    mutable long long compared = 0;
};

} // namespace

namespace {
template <class cell> int scoreOver(const indiv& r, int v, int c, int bound) {
    colouredTowards<cell> towards(r, false);
    towards.gatherByVertex(v);
    return towards.score(v, c, bound);
}
} // namespace

int indiv::score(int v, int c, int bound) {
    if (col[v] != -1)
        std::cout << "Warning: vertex already colored in score() generating start coloring "
                  << std::endl;
    return narrowG != nullptr ? scoreOver<uint16_t>(*this, v, c, bound)
                              : scoreOver<unsigned int>(*this, v, c, bound);
}

void indiv::assignCol(int v, int c) {
    col[v] = c;
    vtxOfCol[c] = v;
    lastColored = v;
}

int indiv::chooseNextToColor() {
    return overValues([&](auto g, auto) {
        return firstUncolouredTowards(col, nrVtx,
                                      [&](int v) -> unsigned int { return g[v][lastColored]; });
    });
}

namespace {

// How much the scores counted over the lists may cost, in entries read per
// cell of an n x n matrix and in entries read in all, before the
// construction keeps an agreementTable; a negative factor: never.
double tableAfter = kTableAfter;
double tableAfterReads = kTableAfterReads;

// For each uncoloured vertex v and free colour c, the agreements: the
// coloured u whose value towards v in G is nonzero and equal to the value of
// u's colour towards c in H; and for each v, the coloured u with a nonzero
// value towards it. A score is the second minus the first, read without a
// walk over the coloured vertices.
//
// Scores counted over the list of v cost O(n) per free colour at every
// position that finds no colour of score 0: O(n^3) for the construction
// when most positions find none (graphs that are not isomorphic, or a
// mapping gone wrong early). The table costs instead, when u is coloured,
// O(n) plus one increment per pair (v, c) that u agrees on, and each
// position's passes over the colours O(n). Where values seldom repeat
// within a row, u agrees on about one colour per uncoloured vertex: O(n^2)
// in all. Values that repeat make more pairs agree: the common-neighbour
// counts a dense pair's extension stops at spread over some sqrt(n) values,
// about n^2.5 in all; a handful of distinct values, up to the uncoloured
// vertices times the free colours per vertex coloured, which is about what
// the scores over the lists cost there too.
template <class cell> class agreementTable {
public:
    /// A count is at most n - 1.
    typedef uint16_t count;
    static bool fits(int n) { return n <= 65535; }

    /// All counts 0. Throws std::bad_alloc when there is no memory for them.
    explicit agreementTable(const indiv& r_)
        : r(r_), G(rowsOfG<cell>(r_)), H(rowsOfH<cell>(r_)), n(r_.nrVtx), agree(newCounts(n)),
          towards(static_cast<size_t>(n), 0), vertexGroup(static_cast<size_t>(n)),
          colourGroup(static_cast<size_t>(n)), list(static_cast<size_t>(n)) {
        size_t slots = 16;
        shift = 28;
        while (slots < 2 * static_cast<size_t>(n)) {
            slots *= 2;
            shift--;
        }
        slotValue.assign(slots, 0);
        slotGroup.assign(slots, -1);
    }

    /// Takes in the vertex u just coloured: one more agreement for each pair
    /// (v, c) of an uncoloured v and a free c on which u's values agree.
    void add(int u) {
        const long long pairs = groupByValue(G[u], H[r.col[u]]);
        // Each band of rows has its own counts, so the bands can run on the
        // workers with the same counts as in one thread. Starting the
        // workers costs about as much as some 10^5 increments (each a miss
        // of the caches, the table being far larger).
        if (pairs < 100000) {
            addRows(0, n);
            return;
        }
        runTasks(bandCount(n), [&](long t) { addRows(bandStart(t, n), bandStart(t + 1, n)); });
    }

    /// The score of colour c for the uncoloured vertex v as
    /// colouredTowards::score gives it, uncut: a cut score is never the best
    /// so far, and an uncut one is the same whenever it can be.
    int score(int v, int c) const {
        if (r.vtxOfCol[c] != -1)
            return heldScore;
        if (r.forb->has(v, c))
            return forbiddenScore;
        return towards[static_cast<size_t>(v)] -
               agree
                   .get()[static_cast<size_t>(v) * static_cast<size_t>(n) + static_cast<size_t>(c)];
    }

private:
    // The increments of the vertex grouped last on rows v0 to v1 - 1, row by
    // row as the rows of the table lie in memory.
    void addRows(int v0, int v1) {
        for (int v = v0; v < v1; v++) {
            const int k = vertexGroup[static_cast<size_t>(v)];
            if (k < 0)
                continue;
            towards[static_cast<size_t>(v)]++;
            count* row = agree.get() + static_cast<size_t>(v) * static_cast<size_t>(n);
            const int* end = list.data() + start[static_cast<size_t>(k) + 1];
            for (const int* c = list.data() + start[static_cast<size_t>(k)]; c != end; c++)
                row[*c]++;
        }
    }

    struct freeCounts {
        void operator()(count* p) const { std::free(p); }
    };

    // Fresh zero pages: the counts of a table made late are written only
    // where the vertices coloured so far agree.
    static count* newCounts(int n) {
        const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
        void* p = std::calloc(cells > 0 ? cells : 1, sizeof(count));
        if (p == nullptr)
            throw std::bad_alloc();
        // The increments land all over the table: with large pages they do
        // not also miss the address translation.
        adviseHugePages(p, cells * sizeof(count));
        return static_cast<count*>(p);
    }

    // Groups the uncoloured vertices by their nonzero value in gRow
    // (vertexGroup, -1 for none) and lists the free colours with each
    // group's value in hRow, ascending: those of group k from start[k] to
    // start[k + 1] in list. Returns the number of pairs of a vertex and a
    // colour of the same group.
    long long groupByValue(const cell* gRow, const cell* hRow) {
        groups = 0;
        for (int v = 0; v < n; v++)
            vertexGroup[static_cast<size_t>(v)] =
                r.col[v] != -1 || gRow[v] == 0 ? -1 : groupOf(gRow[v], true);
        long long pairs = 0;
        start.assign(static_cast<size_t>(groups) + 1, 0);
        groupVertices.assign(static_cast<size_t>(groups), 0);
        for (int v = 0; v < n; v++)
            if (vertexGroup[static_cast<size_t>(v)] >= 0)
                groupVertices[static_cast<size_t>(vertexGroup[static_cast<size_t>(v)])]++;
        for (int c = 0; c < n; c++) {
            const int k =
                groups == 0 || r.vtxOfCol[c] != -1 || hRow[c] == 0 ? -1 : groupOf(hRow[c], false);
            colourGroup[static_cast<size_t>(c)] = k;
            if (k >= 0) {
                start[static_cast<size_t>(k) + 1]++;
                pairs += groupVertices[static_cast<size_t>(k)];
            }
        }
        for (int k = 0; k < groups; k++)
            start[static_cast<size_t>(k) + 1] += start[static_cast<size_t>(k)];
        next.assign(start.begin(), start.end() - 1);
        for (int c = 0; c < n; c++) {
            const int k = colourGroup[static_cast<size_t>(c)];
            if (k >= 0)
                list[static_cast<size_t>(next[static_cast<size_t>(k)]++)] = c;
        }
        for (size_t s : usedSlots) {
            slotValue[s] = 0;
            slotGroup[s] = -1;
        }
        usedSlots.clear();
        return pairs;
    }

    // The group of a nonzero value; a new one when create is set and the
    // value has none yet, else -1 for a value without a group.
    int groupOf(unsigned int value, bool create) {
        // The high bits of the product depend on every bit of the value.
        const size_t mask = slotValue.size() - 1;
        size_t s = static_cast<uint32_t>(value * 0x9E3779B1u) >> shift;
        while (slotValue[s] != 0 && slotValue[s] != value)
            s = (s + 1) & mask;
        if (slotValue[s] == value)
            return slotGroup[s];
        if (!create)
            return -1;
        slotValue[s] = value;
        slotGroup[s] = groups++;
        usedSlots.push_back(s);
        return slotGroup[s];
    }

    const indiv& r;
    const cell* const* G;
    const cell* const* H;
    const int n;
    std::unique_ptr<count, freeCounts> agree; ///< agree[v n + c]
    std::vector<int> towards;                 ///< per v
    std::vector<int> vertexGroup, colourGroup, list, start, next;
    std::vector<long long> groupVertices;
    int groups = 0;
    std::vector<unsigned int> slotValue; ///< the open hash of one row's values; 0: empty
    std::vector<int> slotGroup;
    std::vector<size_t> usedSlots;
    int shift; ///< 32 - log2 of the number of slots
};

// One greedy construction: the row fingerprints that make the multiset tests
// cheap, the colours held so far (ascending, so that the lists of the
// vertices read each row of H from left to right) and the list of the vertex
// being coloured.
template <class cell> class greedyConstruction {
public:
    explicit greedyConstruction(indiv& r_)
        : r(r_), G(rowsOfG<cell>(r_)), H(rowsOfH<cell>(r_)), n(r_.nrVtx),
          printG(r_.rowPrints(false)), printH(r_.rowPrints(true)),
          symmetric(symmetricCells(G, n) && symmetricCells(H, n)), towards(r_, symmetric),
          held((static_cast<size_t>(n) + 63) / 64, 0), skip(held.size()) {
        heldColours.reserve(static_cast<size_t>(n));
    }

    // Position 0: the rarest vertex takes the first allowed colour with its
    // own row multiset; without one the graphs cannot be isomorphic.
    void colourFirst() {
        const int first = orderedVtxGlobal[0];
        const uint64_t* barred = r.forb->row(first);
        int firstCol = -1;
        for (int c = nextClear(barred, n, 0); c < n && firstCol == -1;
             c = nextClear(barred, n, c + 1))
            if (sameRows(first, c))
                firstCol = c;
        if (firstCol == -1) {
            std::cout << std::endl;
            std::cout << "A line in the forbidding matrix F if full of 1's" << std::endl;
            std::cout << "The graphs are surely NOT ISOMORPHIC." << std::endl;
            endRunSurelyNot("forbidden matrix", "a vertex of G has no admissible vertex of H");
        }
        r.assignCol(first, firstCol);
        hold(firstCol);
    }

    // The vertex of position j: the order's, or, once the frequencies grow,
    // the one chooseNextToColor picks (along the last coloured vertex's row
    // when the matrices are symmetric).
    int vertexAt(int j) const {
        if (coefFreq[orderedVtxGlobal[j]] <= coefFreq[orderedVtxGlobal[0]])
            return orderedVtxGlobal[j];
        if (!symmetric)
            return r.chooseNextToColor();
        const cell* lastRow = G[r.lastColored];
        return firstUncolouredTowards(r.col, n, [&](int u) { return lastRow[u]; });
    }

    // Colours v at position j: the colour of the best score, replaced at
    // position 1 (everywhere with force) by a free allowed colour with v's
    // row multiset when the best has another.
    void colourAt(int j, int v) {
        startTableWhenDue();
        int best;
        if (table) {
            best = passes(v, [&](int c, int) { return table->score(v, c); });
        } else {
            towards.gatherByColour(v, heldColours);
            best = bestByScores(v);
        }
        if ((j == 1 || force) && !sameRows(v, best)) {
            const uint64_t* barred = r.forb->row(v);
            for (int c = nextClear(barred, n, 0); c < n; c = nextClear(barred, n, c + 1))
                if (r.vtxOfCol[c] == -1 && sameRows(v, c)) {
                    // A score of 0 here is no count: the colour may conflict.
                    r.minScore = 0;
                    best = c;
                    agreed = agreed && (table ? table->score(v, c) == 0 : towards.agreesWithAll(c));
                    break;
                }
        }
        agreed = agreed && r.minScore == 0;
        if (r.minScore == heldScore) {
            std::cout << "Trying to assign to vertex " << v << " the color " << r.col[v]
                      << "becaus any choice produces more conflicts than " << maxBound << std::endl;
            std::cout << "I could not assign all vertices a color, cannot generate initial "
                         "permutation. I preffer to exit!"
                      << std::endl;
            endRun(exitFailure);
        }
        r.assignCol(v, best);
        hold(best);
        if (table)
            table->add(v);
    }

    /// True while every position has found a colour that agrees with all
    /// the vertices coloured before it, on symmetric values: then each pair
    /// has been compared once, when its later vertex was coloured, and the
    /// mapping has no value conflict.
    bool noConflict() const { return symmetric && agreed; }

private:
    void hold(int c) {
        heldColours.insert(std::lower_bound(heldColours.begin(), heldColours.end(), c), c);
        held[static_cast<size_t>(c) >> 6] |= uint64_t(1) << (c & 63);
    }

    bool sameRows(int v, int c) const {
        return printG[static_cast<size_t>(v)] == printH[static_cast<size_t>(c)] &&
               r.identicalValVectors(G[v], H[c]);
    }

    // The colour of the lowest score for v, left in minScore: preferred
    // colours first (their value towards the last colour is the one G has),
    // then the others; ties go to the later colour, and a score of 0 ends
    // both passes. scoreOf(c, bound) is the score of colour c, which may be
    // cut off past bound.
    template <class scoreFunction> int passes(int v, scoreFunction scoreOf) {
        r.minScore = heldScore;
        int best = -1;
        const unsigned int g = G[r.lastColored][v];
        const cell* lastRowH = H[r.col[r.lastColored]];
        for (int pass = 0; pass < 2 && r.minScore > 0; pass++)
            for (int c = 0; c < n && r.minScore > 0; c++) {
                if ((lastRowH[c] == g) != (pass == 0))
                    continue;
                int s = scoreOf(c, min(maxBound, r.minScore));
                if (s <= r.minScore) {
                    r.minScore = s;
                    best = c;
                }
            }
        return best;
    }

    // The passes with the scores counted over the list of v.
    int bestByScores(int v) {
        const unsigned int g = G[r.lastColored][v];
        const cell* lastRowH = H[r.col[r.lastColored]];
        // When some preferred colour scores 0, the passes end at the first
        // one, whatever they scored before it. Such a colour agrees with
        // every vertex of the list, so the first few of them, read along
        // their rows of H, leave few candidates to score in full; only when
        // none scores 0 do the passes run.
        //
        // The colours left to score are those clear in skip: neither barred
        // nor held, with G's value towards the last colour, and agreeing
        // with the first few vertices of the list, each a row of H compared
        // with one value, 64 colours a word.
        const size_t probes = std::min<size_t>(towards.size(), 3);
        const uint64_t* barred = r.forb->row(v);
        for (size_t w = 0; w < skip.size(); w++)
            skip[w] = barred[w] | held[w];
        addUnequalBits(lastRowH, g, n, skip.data());
        for (size_t k = 0; k < probes; k++)
            addUnequalBits(H[towards.colourAt(k)], towards.valueAt(k), n, skip.data());
        for (int c = nextClear(skip.data(), n, 0); c < n; c = nextClear(skip.data(), n, c + 1))
            if (towards.score(v, c, 0) == 0) {
                r.minScore = 0;
                return c;
            }
        return passes(v, [&](int c, int bound) { return towards.score(v, c, bound); });
    }

    // Once the scores over the lists have read tableAfter x n^2 +
    // tableAfterReads entries, the
    // scores come from an agreementTable of the vertices coloured so far. A
    // pair whose positions mostly find a colour of score 0 never gets there
    // and keeps the table's n^2 counts out of memory. The table only makes
    // the scores faster: without memory for it, or for more vertices than
    // its counts hold, the scores go on over the lists.
    void startTableWhenDue() {
        if (table || noTable || tableAfter < 0 ||
            static_cast<double>(towards.comparisons()) <
                tableAfter * static_cast<double>(n) * static_cast<double>(n) + tableAfterReads)
            return;
        noTable = true;
        if (!agreementTable<cell>::fits(n))
            return;
        try {
            table.reset(new agreementTable<cell>(r));
        } catch (const std::bad_alloc&) {
            return;
        }
        for (int cu : heldColours)
            table->add(r.vtxOfCol[cu]);
    }

    indiv& r;
    const cell* const* G;
    const cell* const* H;
    const int n;
    // The row fingerprints, which make the multiset tests cheap: equal
    // multisets give equal fingerprints, so only equal ones need the full
    // comparison.
    const std::vector<uint64_t>&printG, &printH;
    const bool symmetric;
    colouredTowards<cell> towards;
    std::vector<int> heldColours;
    std::vector<uint64_t> held; ///< bit c set: colour c is held
    std::vector<uint64_t> skip; ///< the colours bestByScores passes over
    std::unique_ptr<agreementTable<cell>> table;
    bool noTable = false; ///< the table was made, or could not be
    bool agreed = true;   ///< every score taken so far was a count of 0
};

// The positions after the first of loadColoring.
template <class construction> void colourGreedily(indiv& r, construction&& greedy) {
    const int nrVtx = r.nrVtx;
    greedy.colourFirst();
    for (int j = 1; j < nrVtx; j++) {
        if (budgetStop()) {
            // A whole mapping for the phases after this one, which the
            // budget leaves only their passes over the matrices.
            int c = 0;
            for (int v = 0; v < nrVtx; v++) {
                if (r.col[v] != -1)
                    continue;
                while (r.vtxOfCol[c] != -1)
                    c++;
                r.assignCol(v, c);
            }
            return;
        }
        greedy.colourAt(j, greedy.vertexAt(j));
    }
    if (greedy.noConflict())
        r.agreedCol.assign(r.col, r.col + nrVtx);
}

} // namespace

// The results are those of score, chooseNextToColor and identicalValVectors
// (which the tests pin), computed faster: rows are compared as multisets only
// when their fingerprints agree, the coloured vertices a score counts are
// gathered once per position, not once per colour, and once the scores have
// cost about n^2 the counts are kept up to date as vertices are coloured.
void setConstructionTable(double factor, double reads) {
    tableAfter = factor;
    tableAfterReads = reads;
}

const std::vector<uint64_t>& indiv::rowPrints(bool ofH) {
    std::vector<uint64_t>& prints = ofH ? printsH : printsG;
    if (prints.empty() && nrVtx > 0)
        prints = valueRowFingerprints(ofH ? valH : valG, nrVtx);
    return prints;
}

void indiv::loadColoring() {
    needPhase("loadColoring", phaseBit(initialised) | phaseBit(extended));
    phase = coloured;
    agreedCol.clear();
    // A pair without vertices has nothing to colour: the empty mapping is
    // already the bijection.
    if (nrVtx == 0)
        return;
    if (narrowG != nullptr)
        colourGreedily(*this, greedyConstruction<uint16_t>(*this));
    else
        colourGreedily(*this, greedyConstruction<unsigned int>(*this));
}
