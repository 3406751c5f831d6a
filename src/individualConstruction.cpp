// The forbidden matrix and the greedy construction of the first mapping.
#include "individual.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iostream>
#include <vector>

#include "globals.h"
#include "myThreads.h"

namespace {

/// Largest 32-bit signed int: the score of a colour another vertex holds, and
/// the "nothing found yet" mark of minScore.
const int heldScore = 2147483647;
/// Largest bound ever passed to score.
const int maxBound = 2147483646;
/// Score of a free colour that the forbidden matrix bars.
const int forbiddenScore = 10000;

} // namespace

// forb[v][c] = 1 when coefG[v] != coefH[c], or when one of v and c has a loop
// and the other has none (an isomorphism maps loops onto loops; for loop-free
// graphs this adds nothing); else 0. Reads the coefficients of the final
// values (left by expandEdgeValues) and the adjacency copies' diagonals.
// Cost: nrVtx x nrCol.
void indiv::buildForbidden() {
    needPhase("buildForbidden", phaseBit(extended));
    const int n = nrVtx;
    std::vector<char> loopH(static_cast<size_t>(nrCol > 0 ? nrCol : 1));
    for (int c = 0; c < nrCol; c++)
        loopH[static_cast<size_t>(c)] = adjH[c][c];
    // Each row written once, on the workers, without a branch per cell.
    runTasks(bandCount(n), [&](long t) {
        for (int v = bandStart(t, n); v < bandStart(t + 1, n); v++) {
            const unsigned int cg = coefG[v];
            const char loopG = adjG[v][v];
            char* row = forb[v];
            for (int c = 0; c < nrCol; c++)
                row[c] =
                    static_cast<char>((coefH[c] != cg) | (loopH[static_cast<size_t>(c)] != loopG));
        }
    });
}

// Cost of giving colour c to the uncoloured vertex v: 2147483647 when c is
// held, 10000 when it is barred, otherwise the number of coloured u with a
// nonzero value towards v whose value differs from that of (col[u], c) in H.
// Counting stops once it exceeds bound, returning bound + 1. Reads col,
// vtxOfCol, forb, valG, valH; writes nothing. Cost: O(nrVtx).
int indiv::score(int v, int c, int bound) {
    if (col[v] != -1)
        std::cout << "Warning: vertex already colored in score() generating start coloring "
                  << std::endl;
    if (vtxOfCol[c] != -1)
        return heldScore;
    if (forb[v][c] != 0)
        return forbiddenScore;
    int count = 0;
    for (int u = 0; u < nrVtx; u++) {
        if (col[u] == -1 || u == v)
            continue;
        unsigned int g = valG[u][v];
        if (g == 0)
            continue;
        if (g != valH[col[u]][c])
            count++;
        if (count > bound)
            break;
    }
    return count;
}

// col[v] = c, vtxOfCol[c] = v, lastColored = v. An earlier colour of v keeps
// its vtxOfCol entry.
void indiv::assignCol(int v, int c) {
    col[v] = c;
    vtxOfCol[c] = v;
    lastColored = v;
}

// The first uncoloured vertex with a nonzero value towards lastColored, or
// else the first uncoloured vertex. Some vertex must be uncoloured.
int indiv::chooseNextToColor() {
    int aPossibility = -1;
    for (int v = 0; v < nrVtx; v++) {
        if (col[v] != -1)
            continue;
        if (valG[v][lastColored] != 0)
            return v;
        if (aPossibility == -1)
            aPossibility = v;
    }
    // clang-format off
    assert(aPossibility!=-1);
    // clang-format on
    return aPossibility;
}

namespace {

// An order-independent fingerprint of a row's multiset of values: equal
// multisets give equal fingerprints, so a difference proves the rows differ
// and only equal fingerprints need the full comparison.
uint64_t rowFingerprint(const unsigned int* row, int n) {
    uint64_t sum = 0;
    for (int j = 0; j < n; j++) {
        uint64_t x = row[j] + 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        sum += x ^ (x >> 31);
    }
    return sum;
}

std::vector<uint64_t> rowFingerprints(unsigned int** m, int n) {
    std::vector<uint64_t> f(static_cast<size_t>(n));
    const int rowsPerTask = 32;
    runTasks((n + rowsPerTask - 1) / rowsPerTask, [&](long t) {
        int i1 = std::min(n, static_cast<int>(t + 1) * rowsPerTask);
        for (int i = static_cast<int>(t) * rowsPerTask; i < i1; i++)
            f[static_cast<size_t>(i)] = rowFingerprint(m[i], n);
    });
    return f;
}

bool isSymmetric(unsigned int** m, int n) {
    // Band t compares its rows' cells left of the diagonal with the columns
    // above it, tile by tile.
    const int tile = 64;
    const long bands = bandCount(n);
    std::vector<char> mirrored(static_cast<size_t>(bands), 1);
    runTasks(bands, [&](long t) {
        const int i0 = bandStart(t, n), i1 = bandStart(t + 1, n);
        bool same = true;
        for (int j0 = 0; j0 < i1 && same; j0 += tile)
            for (int i = i0; i < i1; i++) {
                const unsigned int* row = m[i];
                const int j1 = std::min(i, j0 + tile);
                unsigned int differ = 0;
                for (int j = j0; j < j1; j++)
                    differ |= row[j] ^ m[j][i];
                same = same && differ == 0;
            }
        mirrored[static_cast<size_t>(t)] = same;
    });
    return std::all_of(mirrored.begin(), mirrored.end(), [](char b) { return b != 0; });
}

} // namespace

// Greedy construction of the first bijection col / vtxOfCol (both all -1 on
// entry). Reads orderedVtxGlobal, coefFreq, force, forb and the values;
// writes col, vtxOfCol, lastColored and minScore. Prints nothing on success;
// ends the run with status 1 when the first vertex has no admissible
// colour, or (guard) when no colour is left for a later vertex.
//
// The results are those of score, chooseNextToColor and identicalValVectors
// (which the tests pin), computed faster: rows are compared as multisets only
// when their fingerprints agree, and, for symmetric value matrices, a colour's
// score walks the coloured vertices that have a nonzero value towards the
// vertex in ascending order of their colours, reading rows instead of columns.
// A score is the smaller of the full count and bound + 1, whatever order the
// vertices are visited in.
// Cost: O(n^2) for the fingerprints plus, per position, O(n) and one short
// walk per colour tried.
void indiv::loadColoring() {
    needPhase("loadColoring", phaseBit(initialised) | phaseBit(extended));
    phase = coloured;
    const int n = nrVtx;
    // A pair without vertices has nothing to colour: the empty mapping is
    // already the bijection.
    if (n == 0)
        return;
    const std::vector<uint64_t> printG = rowFingerprints(valG, n);
    const std::vector<uint64_t> printH = rowFingerprints(valH, n);
    auto sameRows = [&](int v, int c) {
        return printG[static_cast<size_t>(v)] == printH[static_cast<size_t>(c)] &&
               identicalValVectors(valG[v], valH[c]);
    };
    const bool symmetric = isSymmetric(valG, n) && isSymmetric(valH, n);

    const int first = orderedVtxGlobal[0];
    int firstCol = -1;
    for (int c = 0; c < n; c++)
        if (forb[first][c] == 0 && sameRows(first, c)) {
            firstCol = c;
            break;
        }
    if (firstCol == -1) {
        std::cout << std::endl;
        std::cout << "A line in the forbidding matrix F if full of 1's" << std::endl;
        std::cout << "The graphs are surely NOT ISOMORPHIC." << std::endl;
        endRun(exitFailure);
    }
    assignCol(first, firstCol);

    // The colours held so far, ascending: walking them in this order reads
    // each row of H from left to right.
    std::vector<int> heldColours;
    heldColours.reserve(static_cast<size_t>(n));
    heldColours.push_back(firstCol);
    // Per position: the coloured u with a nonzero value towards v, that value
    // and u's colour.
    std::vector<unsigned int> towardsV;
    std::vector<int> colourOfU;
    towardsV.reserve(static_cast<size_t>(n));
    colourOfU.reserve(static_cast<size_t>(n));

    for (int j = 1; j < n; j++) {
        int v = orderedVtxGlobal[j];
        if (coefFreq[orderedVtxGlobal[j]] > coefFreq[orderedVtxGlobal[0]]) {
            if (symmetric) {
                // chooseNextToColor, reading the last coloured vertex's row.
                const unsigned int* lastRow = valG[lastColored];
                int pick = -1, aPossibility = -1;
                for (int u = 0; u < n && pick == -1; u++)
                    if (col[u] == -1) {
                        if (lastRow[u] != 0)
                            pick = u;
                        else if (aPossibility == -1)
                            aPossibility = u;
                    }
                if (pick == -1) {
                    // clang-format off
                    assert(aPossibility!=-1);
                    // clang-format on
                    pick = aPossibility;
                }
                v = pick;
            } else {
                v = chooseNextToColor();
            }
        }
        towardsV.clear();
        colourOfU.clear();
        if (symmetric) {
            const unsigned int* rowV = valG[v];
            for (int cu : heldColours) {
                unsigned int value = rowV[vtxOfCol[cu]];
                if (value != 0) {
                    towardsV.push_back(value);
                    colourOfU.push_back(cu);
                }
            }
        }
        const size_t walk = towardsV.size();
        auto scoreOf = [&](int c, int bound) {
            if (!symmetric)
                return score(v, c, bound);
            if (vtxOfCol[c] != -1)
                return heldScore;
            if (forb[v][c] != 0)
                return forbiddenScore;
            // The count is tested against the bound once per block of
            // vertices; the result, the smaller of the count and bound + 1,
            // is the same.
            const unsigned int* rowC = valH[c];
            const unsigned int* gv = towardsV.data();
            const int* cu = colourOfU.data();
            int count = 0;
            size_t i = 0;
            for (; i + 16 <= walk && count <= bound; i += 16)
                for (size_t k = i; k < i + 16; k++)
                    count += gv[k] != rowC[cu[k]];
            for (; i < walk && count <= bound; i++)
                count += gv[i] != rowC[cu[i]];
            return count > bound ? bound + 1 : count;
        };

        minScore = heldScore;
        int best = -1;
        const int last = lastColored;
        const unsigned int g = valG[last][v];
        const unsigned int* lastRowH = valH[col[last]];
        // When some preferred colour scores 0, the passes below end at the
        // first one, whatever they scored before it. Such a colour agrees
        // with every coloured vertex that has a nonzero value towards v, so
        // the first few of those, read along their rows of H, leave few
        // candidates to walk in full; only when none scores 0 do the passes
        // run.
        if (symmetric) {
            const size_t probes = std::min<size_t>(walk, 3);
            for (int c = 0; c < n; c++) {
                if (lastRowH[c] != g || vtxOfCol[c] != -1 || forb[v][c] != 0)
                    continue;
                bool agrees = true;
                for (size_t k = 0; k < probes && agrees; k++)
                    agrees = valH[colourOfU[k]][c] == towardsV[k];
                if (agrees && scoreOf(c, 0) == 0) {
                    minScore = 0;
                    best = c;
                    break;
                }
            }
        }
        // Preferred colours first (their pair with the last colour has the
        // value G has), then the others; ties go to the later colour, and a
        // score of 0 ends both passes.
        for (int pass = 0; pass < 2 && minScore > 0; pass++)
            for (int c = 0; c < n && minScore > 0; c++) {
                if ((lastRowH[c] == g) != (pass == 0))
                    continue;
                int s = scoreOf(c, min(maxBound, minScore));
                if (s <= minScore) {
                    minScore = s;
                    best = c;
                }
            }
        if ((j == 1 || force) && !sameRows(v, best)) {
            for (int c = 0; c < n; c++)
                if (vtxOfCol[c] == -1 && forb[v][c] == 0 && sameRows(v, c)) {
                    minScore = 0;
                    best = c;
                    break;
                }
        }
        if (minScore == heldScore) {
            std::cout << "Trying to assign to vertex " << v << " the color " << col[v]
                      << "becaus any choice produces more conflicts than " << maxBound << std::endl;
            std::cout << "I could not assign all vertices a color, cannot generate initial "
                         "permutation. I preffer to exit!"
                      << std::endl;
            endRun(exitFailure);
        }
        assignCol(v, best);
        heldColours.insert(std::lower_bound(heldColours.begin(), heldColours.end(), best), best);
    }
}
