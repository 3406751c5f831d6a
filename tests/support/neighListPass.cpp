/*
 * Computes one walk-count pass by adding rows of cur into rows of next. nextEdges chooses between
 * lists and dense rows, clears next, builds the lists from cur and hands over to
 * nextEdgesParallel. The lists hold only column indices, so cur must stay unchanged until the
 * additions end.
 */
#include "neighListPass.h"

#include <iostream>

neighListPass::~neighListPass() {
    // Frees lists left by a direct call of initList; nextEdges frees its own.
    if (neighFirst != nullptr)
        deleteList();
}

void neighListPass::nextEdges(int* from, int* to, int m, unsigned int** cur, unsigned int** next) {
    const int n = rec.nrVtx;
    // Exact: 10 x maxEdg <= P, in 64 bits.
    const long long pairs = static_cast<long long>(n) * (n - 1) / 2;
    // With n = 5 there are 10 pairs, so maxEdg 1 gives lists and 2 gives dense rows.
    useNeighLists = 10LL * rec.maxEdg <= pairs ? 1 : 0;
    if (useNeighLists)
        initList();
    for (int i = 0; i < n; i++) {
        const unsigned int* c = cur[i];
        unsigned int* nx = next[i];
        for (int j = 0; j < n; j++) {
            // Cleared before c[j] is tested, so cur and next must not share rows.
            nx[j] = 0;
            if (c[j] != 0 && useNeighLists)
                addToNeighList(i, j);
        }
    }
    nextEdgesParallel(from, to, m, cur, next);
    if (useNeighLists)
        deleteList();
}

void neighListPass::nextEdgesParallel(int* from, int* to, int m, unsigned int** cur,
                                      unsigned int** next) {
    const int n = rec.nrVtx;
    // Nothing is printed inside the pass, so one flush before the first
    // addition has the same effect as a flush before every one.
    if (m > 0)
        std::cout << std::flush;
    // With m = 3, t = 4 is pair 1 reversed: row from[1] is added into row to[1].
    for (long long t = 0; t < 2LL * m; t++) {
        int a, b;
        if (t < m) {
            a = from[t];
            b = to[t];
        } else {
            a = to[t - m];
            b = from[t - m];
        }
        const unsigned int* src = cur[b];
        unsigned int* dst = next[a];
        if (useNeighLists) {
            for (const neighList* node = neighFirst[b]; node != nullptr; node = node->next)
                dst[node->vtx] += src[node->vtx];
        } else {
            for (int k = 0; k < n; k++)
                dst[k] += src[k];
        }
    }
}

void neighListPass::initList() {
    const int n = rec.nrVtx;
    // The parentheses null every entry, which addToNeighList reads as an empty row.
    neighFirst = new neighList*[n > 0 ? n : 1]();
    neighLast = new neighList*[n > 0 ? n : 1]();
}

void neighListPass::addToNeighList(int i, int j) {
    neighList* node = new neighList{j, nullptr};
    if (neighFirst[i] == nullptr) {
        neighFirst[i] = node;
    } else {
        neighLast[i]->next = node;
    }
    neighLast[i] = node;
}

void neighListPass::deleteThisNode(neighList* node) {
    while (node != nullptr) {
        neighList* following = node->next;
        delete node;
        node = following;
    }
}

void neighListPass::deleteList() {
    // Relies on nrVtx being the same as when initList ran.
    for (int i = 0; i < rec.nrVtx; i++)
        deleteThisNode(neighFirst[i]);
    delete[] neighFirst;
    delete[] neighLast;
    neighFirst = neighLast = nullptr;
}
