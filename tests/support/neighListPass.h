#pragma once
// The plain walk-count pass of the edge-value extension, through neighbour
// lists where the pass is sparse: the reference that the tests and the
// benchmarks hold the extension's kernels to. The program itself runs the
// kernels of myThreads.h.

#include "individual.h"

/// One walk-count pass over a record's vertex count: next = (adjacency of
/// the m pairs from/to) x cur, sparse (neighbour lists of cur's nonzero
/// entries) or dense as the record's maxEdg decides. Both ways give the same
/// next.
class neighListPass {
public:
    /// One node of a singly linked neighbour list.
    struct neighList {
        int vtx;         ///< column index of a nonzero entry
        neighList* next; ///< next node of the same row, or null
    };

    /// A pass over rec's nrVtx, steered by rec.maxEdg as it stands at each
    /// call; rec must outlive the pass.
    explicit neighListPass(const indiv& rec_) : rec(rec_) {}
    neighListPass(const neighListPass&) = delete;
    neighListPass& operator=(const neighListPass&) = delete;
    ~neighListPass();

    neighList** neighFirst = nullptr; ///< first node of each row's list (inside one pass)
    neighList** neighLast = nullptr;  ///< last node of each row's list
    int useNeighLists = 0;            ///< 1 when the latest pass walked neighbour lists

    /// Writes useNeighLists (10 x maxEdg <= n(n-1)/2: lists), clears next and
    /// adds the walks; the lists exist only inside the call. Cost: n^2 plus
    /// 2m row additions (n cells each when dense, the source row's nonzero
    /// cells when sparse).
    void nextEdges(int* from, int* to, int m, unsigned int** cur, unsigned int** next);
    /// The additions of one pass over the index range 0 .. 2m-1: for pair
    /// t < m, row to[t] of cur is added into row from[t] of next, and for
    /// t >= m the same pair the other way round. With useNeighLists only the
    /// columns of the source row's list are touched. Sums wrap modulo 2^32;
    /// next must be zero on entry.
    void nextEdgesParallel(int* from, int* to, int m, unsigned int** cur, unsigned int** next);
    /// Allocates neighFirst and neighLast with nrVtx null entries.
    void initList();
    /// Appends column j at the tail of row i's list. O(1).
    void addToNeighList(int i, int j);
    /// Frees node and every node behind it; null is ignored. A loop, so that
    /// rows of millions of nodes cannot exhaust the stack.
    void deleteThisNode(neighList* node);
    /// Frees every row's list, then neighFirst and neighLast (pointers cleared).
    void deleteList();

private:
    const indiv& rec;
};
