#pragma once
// The greedy construction of the first mapping as its definition reads it,
// colour by colour and coloured vertex by coloured vertex: the reference that
// the tests and the benchmarks hold indiv::loadColoring to. It shares no code
// with the program's construction. Cost: O(n^2) scores of O(n) each in the
// worst case, O(n^3) in all.

#include <vector>

#include "individual.h"

/// What the reference construction left.
struct greedyResult {
    bool complete = false; ///< false: the first vertex had no admissible colour
    std::vector<int> col;  ///< the colour of each vertex of G
    int lastColored = -1;  ///< the vertex coloured last
    int minScore = 0;      ///< the best score of the last position
    int withoutZero = 0;   ///< positions whose best score was not 0
};

/// Builds the first mapping on rec as loadColoring does: reads rec's values,
/// forb, col and vtxOfCol (all -1 on entry), the globals orderedVtxGlobal,
/// coefFreq and force; writes rec's col, vtxOfCol, lastColored and minScore.
/// Prints nothing and never ends the run: a first vertex without an
/// admissible colour, or a later one without a free colour, gives an
/// incomplete result.
greedyResult referenceGreedyColouring(indiv& rec);
