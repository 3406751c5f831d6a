#pragma once
// METIS graph files (.graph, .metis), as METIS, KaHIP and the partitioning
// benchmarks use them: the header "n m [fmt [ncon]]", then one line per
// vertex listing its neighbours, from 1; a vertex without neighbours has an
// empty line. Lines beginning with '%' are comments. fmt's three digits say
// whether each line begins with the vertex's size and its ncon weights and
// whether each neighbour is followed by the edge's weight (1, 10, 11, 100,
// ...); sizes and weights are read past.

#include <cstdio>
#include <string>

#include "common.h"
#include "graphDest.h"
#include "graphRead.h"
#include "graphRows.h"

/// Reads the METIS file into dest; `name` names the file in the message of a
/// fault (a header it cannot take, a neighbour outside 1 .. n, a neighbour
/// not listed back, a line count or an edge count that disagrees with the
/// header), which leaves nothing made. A loop, which METIS itself refuses,
/// is kept as in DIMACS files and counts as one edge. O(m log m) time and
/// O(n + m) memory besides the graph.
graphRead readMetis(FILE* f, const std::string& name, graphDest& dest);

/// Writer of -G/-H names ending in .graph or .metis: the header "n m", then
/// each vertex's neighbours in ascending order, from 1; a loop is listed
/// once, among them.
int saveGraphMetis(const char* name, const graphRows& g);
