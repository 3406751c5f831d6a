#pragma once
// A graph as the writers take it: for each row, the columns whose cell is 1
// in ascending order, the diagonal (a loop) included. From a 0/1 byte matrix,
// a bit matrix (the adjacency copies of a run) or an edge list (a pair held
// as edge lists), so that all give the same files byte for byte.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "bitMatrix.h"
#include "exactGraph.h"

class graphRows {
public:
    /// The n x n 0/1 matrix A (not copied; it must outlive this object).
    graphRows(int n, const char* const* A) : n_(n), A_(A) {}
    /// The bit matrix B (not copied; it must outlive this object).
    explicit graphRows(const bitMatrix& B) : n_(B.n), B_(&B) {}
    /// The edge list g, each edge once (as exactNormalise leaves it): its
    /// rows are built here, in O(n + m) memory and O(m log m) time.
    explicit graphRows(const exactGraph& g) : n_(g.n) {
        const size_t n = static_cast<size_t>(g.n);
        start_.assign(n + 1, 0);
        for (size_t k = 0; k < g.from.size(); k++) {
            start_[static_cast<size_t>(g.from[k]) + 1]++;
            start_[static_cast<size_t>(g.to[k]) + 1]++;
        }
        for (int v : g.loops)
            start_[static_cast<size_t>(v) + 1]++;
        for (size_t v = 0; v < n; v++)
            start_[v + 1] += start_[v];
        adj_.resize(start_[n]);
        std::vector<size_t> fill(start_.begin(), start_.end() - 1);
        for (size_t k = 0; k < g.from.size(); k++) {
            adj_[fill[static_cast<size_t>(g.from[k])]++] = g.to[k];
            adj_[fill[static_cast<size_t>(g.to[k])]++] = g.from[k];
        }
        for (int v : g.loops)
            adj_[fill[static_cast<size_t>(v)]++] = v;
        for (size_t v = 0; v < n; v++)
            std::sort(adj_.begin() + static_cast<long>(start_[v]),
                      adj_.begin() + static_cast<long>(start_[v + 1]));
        loops_ = static_cast<long>(g.loops.size());
    }

    int order() const { return n_; }

    /// The vertex colours saved with the graph by the formats that hold
    /// them (DIMACS), one per vertex, or null for none. Not copied: they
    /// must outlive this object.
    void setColours(const std::vector<unsigned int>* colours) { colours_ = colours; }
    const std::vector<unsigned int>* colours() const { return colours_; }

    /// Calls f(j) for every column j < end of row i whose cell is 1, in
    /// ascending order.
    template <class F> void forOnes(int i, int end, F f) const {
        if (B_ != nullptr) {
            const uint64_t* r = B_->row(i);
            for (int w = 0; 64 * w < end; w++) {
                uint64_t word = r[w];
                if (64 * w + 64 > end)
                    word &= (uint64_t(1) << (end & 63)) - 1;
                for (; word != 0; word &= word - 1)
                    f(64 * w + __builtin_ctzll(word));
            }
            return;
        }
        if (A_ != nullptr) {
            const char* r = A_[i];
            for (int j = 0; j < end; j++)
                if (r[j] == 1)
                    f(j);
            return;
        }
        const size_t stop = start_[static_cast<size_t>(i) + 1];
        for (size_t k = start_[static_cast<size_t>(i)]; k < stop && adj_[k] < end; k++)
            f(adj_[k]);
    }

    /// The number of cells equal to 1: each edge twice, each loop once.
    long long ones() const {
        if (B_ != nullptr) {
            long long count = 0;
            for (size_t k = 0; k < B_->words * static_cast<size_t>(n_); k++)
                count += __builtin_popcountll(B_->bits[k]);
            return count;
        }
        if (A_ == nullptr)
            return static_cast<long long>(adj_.size());
        long long count = 0;
        for (int i = 0; i < n_; i++)
            forOnes(i, n_, [&count](int) { count++; });
        return count;
    }

    /// The number of loops (diagonal cells equal to 1).
    long loops() const {
        if (B_ != nullptr) {
            long count = 0;
            for (int i = 0; i < n_; i++)
                count += B_->has(i, i) ? 1 : 0;
            return count;
        }
        if (A_ == nullptr)
            return loops_;
        long count = 0;
        for (int i = 0; i < n_; i++)
            count += A_[i][i] == 1;
        return count;
    }

private:
    int n_;
    const char* const* A_ = nullptr;
    const bitMatrix* B_ = nullptr;
    std::vector<size_t> start_; ///< row v is adj_[start_[v] .. start_[v + 1])
    std::vector<int> adj_;
    long loops_ = 0;
    const std::vector<unsigned int>* colours_ = nullptr;
};
