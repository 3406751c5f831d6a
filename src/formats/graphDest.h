#pragma once
// Where a graph reader puts the graph it reads: the n x n 0/1 value matrix
// that the search needs, or an edge list that the exact step alone needs,
// in O(n + m) memory. The reader parses, warns and ends the same way for
// both; which one is filled is decided once the order is known, so that the
// memory guard, whose decision needs only the order, can choose it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bitMatrix.h"
#include "common.h"
#include "exact.h"

/// When a reader fills the edge list instead of the matrix.
enum class edgeListUse {
    never,        ///< the matrix; the memory guard may refuse its order
    always,       ///< the edge list: nothing of n x n is made
    whenTooLarge, ///< the matrix, unless the memory guard would refuse its order
    /// The edge list while the graph is sparse: once it holds more than
    /// kListedShare of the vertex pairs, the edges go into the matrix instead
    /// (when the memory guard allows it), and the reading ends with the
    /// matrix. A dense graph so costs little more than its matrix.
    whileSparse
};

/// Under edgeListUse::whileSparse, the share of all vertex pairs above which
/// a graph is held as its matrix.
constexpr double kListedShare = 0.25;

class graphDest {
public:
    /// The matrix M, as every reader filled it before edge lists.
    explicit graphDest(valueMatrix& M) : M_(M) {}
    /// M, or list as use says.
    graphDest(valueMatrix& M, exactGraph& list, edgeListUse use) : M_(M), list_(&list), use_(use) {}
    graphDest(const graphDest&) = delete;
    graphDest& operator=(const graphDest&) = delete;

    /// Before a reading: nothing made yet (M is set to null, not freed).
    void start() {
        M_ = nullptr;
        filledSum_ = -1;
        bits_.reset();
        listing_ = false;
        colours_.clear();
        if (list_ != nullptr)
            *list_ = exactGraph();
    }
    /// The order n > 0 is known: makes M with n x n zero cells, or starts
    /// the list of order n. Throws what newValueMatrix throws; for a list,
    /// the exact step's refusal (checkNeedFits) of a pair whose order alone
    /// needs more than the memory, before anything is read for it.
    /// `edgesAhead`, when not negative, is the number of edges the reader
    /// will hand over, as a header declares it or as counted: under
    /// whileSparse, a number that would turn the list into the matrix makes
    /// the matrix at once, and the edges go straight into it. A header that
    /// lies costs memory or time, not the graph read.
    void open(long n, long long edgesAhead = -1) {
        const size_t denseFrom = use_ == edgeListUse::whileSparse && pairFitsMemory(n)
                                     ? static_cast<size_t>(kListedShare * static_cast<double>(n) *
                                                           static_cast<double>(n - 1) / 2)
                                     : SIZE_MAX;
        const bool denseAhead =
            edgesAhead >= 0 && denseFrom != SIZE_MAX && static_cast<size_t>(edgesAhead) > denseFrom;
        listing_ = list_ != nullptr && (use_ == edgeListUse::always ||
                                        (use_ == edgeListUse::whileSparse && !denseAhead) ||
                                        (use_ == edgeListUse::whenTooLarge && !pairFitsMemory(n)));
        filledSum_ = -1;
        if (!listing_) {
            M_ = newValueMatrix(n);
            return;
        }
        exactGraph bare;
        bare.n = static_cast<int>(n);
        listing_ = false;
        checkNeedFits(n, exactMemoryNeed(bare, bare));
        listing_ = true;
        *list_ = bare;
        denseFrom_ = denseFrom;
    }
    /// Lets the matrix hold its cells in 16 bits (narrowValueMatrix) when a
    /// reader fills it from bits at once (fill) and the order allows it: for
    /// the run's own pair, whose every reader of the values takes either
    /// width. Callers that read the matrix as 32-bit rows leave it off.
    void allowNarrow() { narrow_ = true; }
    /// Fills the matrix open made, every cell still 0, from the bits of b
    /// (fillSymmetric), narrow first where allowNarrow and the order let it,
    /// and keeps the sum of its cells and of its diagonal (filledSums).
    void fill(const bitMatrix& b) {
        if (narrow_ && b.n <= kNarrowOrder)
            narrowValueMatrix(M_, b.n);
        filledSum_ = fillSymmetric(b, M_);
        filledLoops_ = 0;
        for (int i = 0; i < b.n; i++)
            filledLoops_ += b.has(i, i) ? 1 : 0;
    }
    /// True, with the sum of the matrix's cells (an edge counted twice, a
    /// loop once) in sum and its loops in loops, when fill wrote the matrix,
    /// which is 0/1 and symmetric then: the sums as fill left them, for a
    /// caller that has not written the matrix since. False for a matrix
    /// written cell by cell, for a list, and after start, drop or keepList.
    bool filledSums(long long& sum, long long& loops) const {
        if (filledSum_ < 0 || M_ == nullptr || listing_)
            return false;
        sum = filledSum_;
        loops = filledLoops_;
        return true;
    }
    /// True once open chose the list: the reader hands the edges to edge()
    /// one by one. Under whileSparse, false again after finish() when the
    /// edges went into the matrix.
    bool listing() const { return listing_; }
    /// The matrix, once open made it; else null.
    valueMatrix matrix() const { return M_; }
    /// The list, or null when there is none to fill.
    exactGraph* list() const { return list_; }

    /// One edge {i, j} of the list, a loop when i == j; in any order, an edge
    /// given twice counts once.
    void edge(long i, long j) {
        if (bits_) {
            bits_->set(i, j);
            return;
        }
        if (i == j) {
            list_->loops.push_back(static_cast<int>(i));
        } else {
            list_->from.push_back(static_cast<int>(i));
            list_->to.push_back(static_cast<int>(j));
            if (list_->from.size() > denseFrom_)
                toMatrix();
        }
    }
    /// The edges {i, j} of every bit j set in the first words 64-bit words
    /// of row, which are left zero for the next row.
    void edgesOfRow(long i, uint64_t* row, size_t words) {
        for (size_t w = 0; w < words; w++)
            for (uint64_t bits = row[w]; bits != 0; bits &= bits - 1)
                edge(i, static_cast<long>(64 * w + static_cast<size_t>(__builtin_ctzll(bits))));
        for (size_t w = 0; w < words; w++)
            row[w] = 0;
    }
    /// The reading is complete: the list is put in order, each edge once
    /// (exactNormalise).
    void finish() {
        if (bits_) {
            fill(*bits_);
            bits_.reset();
            listing_ = false;
        } else if (listing_) {
            exactNormalise(*list_);
        }
    }
    /// After finish: the list, which the caller has filled, is the graph
    /// read (the matrix, made by whileSparse, is already freed and null).
    void keepList() {
        M_ = nullptr;
        filledSum_ = -1;
        listing_ = true;
    }
    /// Frees the matrix or empties the list, so that nothing read is kept;
    /// open may follow again.
    void drop() {
        freeValueMatrix(M_);
        M_ = nullptr;
        filledSum_ = -1;
        bits_.reset();
        if (listing_)
            *list_ = exactGraph();
        listing_ = false;
        colours_.clear();
    }
    /// The vertex colours the file gave (DIMACS "n V C" lines), one per
    /// vertex, or empty when it gave none. Set by the reader when it has
    /// read the whole graph.
    std::vector<unsigned int>& colours() { return colours_; }

private:
    // The matrix is made (the memory guard may refuse it), and the edges
    // listed so far and those to come are gathered in bits, as a reader
    // filling the matrix gathers them, and written into it by finish.
    void toMatrix() {
        const int n = list_->n;
        M_ = newValueMatrix(n);
        bits_.reset(new bitMatrix(n));
        for (size_t k = 0; k < list_->from.size(); k++)
            bits_->set(list_->from[k], list_->to[k]);
        for (int v : list_->loops)
            bits_->set(v, v);
        *list_ = exactGraph();
        list_->n = n;
    }

    valueMatrix& M_;
    exactGraph* list_ = nullptr;
    edgeListUse use_ = edgeListUse::never;
    bool listing_ = false;
    bool narrow_ = false;
    size_t denseFrom_ = SIZE_MAX;     ///< listed edges above which toMatrix runs
    long long filledSum_ = -1;        ///< the sum fill wrote; -1 when fill made no matrix
    long long filledLoops_ = 0;       ///< the diagonal cells fill set
    std::unique_ptr<bitMatrix> bits_; ///< the edges after toMatrix, until finish
    std::vector<unsigned int> colours_;
};
