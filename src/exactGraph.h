#pragma once
// The project's general edge list: a graph as the exact step takes it, as
// the readers fill it for a pair too large for the matrices, and as the
// writers read it.

#include <cstdint>
#include <vector>

/// One graph as the exact step takes it: its order, each edge between two
/// different vertices (in either direction, in any order; an edge given
/// twice counts once) and its looped vertices. Filled from adjacency rows,
/// or directly by a reader, so that a pair needs no n x n matrix.
struct exactGraph {
    int n = 0;
    std::vector<int> from, to; ///< the two ends of each edge, u != v
    std::vector<int> loops;    ///< the vertices with a loop
    /// The colour of each vertex (n entries), or empty when all have colour
    /// 0: a mapping must keep them.
    std::vector<unsigned int> colours;
};

/// The graph of n 0/1 adjacency rows; the diagonal gives the loops. O(n^2).
/// The edges come as exactNormalise leaves them.
exactGraph exactGraphFromRows(const char* const* rows, int n);
/// The same from the rows of a 0/1 value matrix (a generated pair): a
/// nonzero cell is an edge.
exactGraph exactGraphFromValues(const unsigned int* const* rows, int n);
class bitMatrix;
/// The same from a bit matrix (the search's adjacency copies).
exactGraph exactGraphFromBits(const bitMatrix& b);

/// Sorts edge keys (one end << 32 | the other end) ascending: in O(m + n)
/// when both halves of every key are below n, else by comparison.
void sortEdgeKeys(std::vector<uint64_t>& keys, int n);

/// Puts g in the form exactGraphFromRows gives: each edge once, its larger
/// end in from, ordered by the larger end and then the smaller; each loop
/// once, ascending. The readers leave their edge lists so, whatever order
/// and repeats the file had. O(m log m).
void exactNormalise(exactGraph& g);
