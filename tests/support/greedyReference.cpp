/*
 * Colours G's vertices one position at a time, with assign keeping col and its inverse vtxOfCol in
 * step. Each position takes a vertex from orderedVtxGlobal or nextVertex, and score counts a
 * colour's disagreements with the vertices already coloured. sameMultiset filters the first
 * vertex's colours and can overrule the scores later. An early return leaves the record partly
 * coloured.
 */
#include "support/greedyReference.h"

#include <algorithm>
#include <vector>

#include "globals.h"

namespace {

const int held = 2147483647;
const int barred = 10000;

// The cost of colour c for the uncoloured vertex v, cut off past bound.
int score(const indiv& r, int v, int c, int bound) {
    // Tested before forb, so a taken colour rates worse than a forbidden one, which can still win
    // when every free colour is forbidden.
    if (r.vtxOfCol[c] != -1)
        return held;
    if (r.forb->has(v, c))
        return barred;
    int count = 0;
    for (int u = 0; u < r.nrVtx; u++) {
        if (r.col[u] == -1 || u == v)
            continue;
        unsigned int g = r.valG[u][v];
        if (g == 0)
            continue;
        if (g != r.valH[r.col[u]][c])
            count++;
        // One past bound is enough to lose: with bound 3, the fourth mismatch returns 4, while a
        // count of 3 still ties.
        if (count > bound)
            break;
    }
    return count;
}

bool sameMultiset(const unsigned int* a, const unsigned int* b, int n) {
    std::vector<unsigned int> x(a, a + n), y(b, b + n);
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

int nextVertex(const indiv& r) {
    int first = -1;
    for (int v = 0; v < r.nrVtx; v++) {
        if (r.col[v] != -1)
            continue;
        if (r.valG[v][r.lastColored] != 0)
            return v;
        if (first == -1)
            first = v;
    }
    return first;
}

void assign(indiv& r, int v, int c) {
    r.col[v] = c;
    r.vtxOfCol[c] = v;
    r.lastColored = v;
}

} // namespace

greedyResult referenceGreedyColouring(indiv& r) {
    greedyResult out;
    const int n = r.nrVtx;
    if (n == 0) {
        out.complete = true;
        return out;
    }
    const int first = orderedVtxGlobal[0];
    int firstColour = -1;
    for (int c = 0; c < n && firstColour == -1; c++)
        if (!r.forb->has(first, c) && sameMultiset(r.valG[first], r.valH[c], n))
            firstColour = c;
    if (firstColour == -1)
        return out;
    assign(r, first, firstColour);
    for (int j = 1; j < n; j++) {
        int v = orderedVtxGlobal[j];
        if (coefFreq[orderedVtxGlobal[j]] > coefFreq[orderedVtxGlobal[0]])
            v = nextVertex(r);
        r.minScore = held;
        int best = -1;
        const int last = r.lastColored;
        const unsigned int g = r.valG[last][v];
        for (int pass = 0; pass < 2; pass++)
            for (int c = 0; c < n && r.minScore > 0; c++) {
                // Pass 0 tries the colours that agree with the last coloured vertex, pass 1 the
                // rest; a zero score ends both.
                if ((r.valH[r.col[last]][c] == g) != (pass == 0))
                    continue;
                int s = score(r, v, c, std::min(held - 1, r.minScore));
                // On a tie the later colour wins: scores 2, 1, 1 pick the third.
                if (s <= r.minScore) {
                    r.minScore = s;
                    best = c;
                }
            }
        // The replacement is the lowest free, allowed colour with an equal row; it is not scored,
        // so withoutZero does not count it.
        if ((j == 1 || force) && !sameMultiset(r.valG[v], r.valH[best], n))
            for (int c = 0; c < n; c++)
                if (r.vtxOfCol[c] == -1 && !r.forb->has(v, c) &&
                    sameMultiset(r.valG[v], r.valH[c], n)) {
                    r.minScore = 0;
                    best = c;
                    break;
                }
        if (r.minScore == held)
            return out;
        out.withoutZero += r.minScore != 0;
        assign(r, v, best);
    }
    out.complete = true;
    out.col.assign(r.col, r.col + n);
    out.lastColored = r.lastColored;
    out.minScore = r.minScore;
    return out;
}
