#pragma once
// Where a graph reader puts the graph it reads: the n x n 0/1 value matrix
// that the search needs, or an edge list that the exact step alone needs,
// in O(n + m) memory. The reader parses, warns and ends the same way for
// both; which one is filled is decided once the order is known, so that the
// memory guard, whose decision needs only the order, can choose it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common.h"
#include "exact.h"

/// When a reader fills the edge list instead of the matrix.
enum class edgeListUse {
    never,       ///< the matrix; the memory guard may refuse its order
    always,      ///< the edge list: nothing of n x n is made
    whenTooLarge ///< the matrix, unless the memory guard would refuse its order
};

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
        listing_ = false;
        colours_.clear();
        if (list_ != nullptr)
            *list_ = exactGraph();
    }
    /// The order n > 0 is known: makes M with n x n zero cells, or starts
    /// the list of order n. Throws what newValueMatrix throws; for a list,
    /// the exact step's refusal (checkNeedFits) of a pair whose order alone
    /// needs more than the memory, before anything is read for it.
    void open(long n) {
        listing_ = list_ != nullptr && (use_ == edgeListUse::always ||
                                        (use_ == edgeListUse::whenTooLarge && !pairFitsMemory(n)));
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
    }
    /// True once open chose the list.
    bool listing() const { return listing_; }
    /// The matrix, once open made it; else null.
    valueMatrix matrix() const { return M_; }
    /// The list, or null when there is none to fill.
    exactGraph* list() const { return list_; }

    /// One edge {i, j} of the list, a loop when i == j; in any order, an edge
    /// given twice counts once.
    void edge(long i, long j) {
        if (i == j) {
            list_->loops.push_back(static_cast<int>(i));
        } else {
            list_->from.push_back(static_cast<int>(i));
            list_->to.push_back(static_cast<int>(j));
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
        if (listing_)
            exactNormalise(*list_);
    }
    /// Frees the matrix or empties the list, so that nothing read is kept;
    /// open may follow again.
    void drop() {
        freeValueMatrix(M_);
        M_ = nullptr;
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
    valueMatrix& M_;
    exactGraph* list_ = nullptr;
    edgeListUse use_ = edgeListUse::never;
    bool listing_ = false;
    std::vector<unsigned int> colours_;
};
