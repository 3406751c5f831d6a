#pragma once
// Edge lists (.edges, .edgelist, .el): one edge a line, as two whole-number
// vertex ids separated by blanks; further columns (weights, attributes) are
// ignored. Lines beginning with '#' or '%' are comments; blank lines are
// allowed. This is what SNAP's collections and networkx's write_edgelist
// give.
//
// The vertices are the distinct ids in ascending order: 0-based, 1-based
// and gapped files read alike. Isolated vertices cannot be seen in an edge
// list, so a comment may declare the order: "# order N" (grafeq's writer
// puts it first) or SNAP's "# Nodes: N ...". With a declared order N, ids
// that all lie in 0 .. N-1 are the vertices themselves; otherwise the
// distinct ids in ascending order are the first vertices and the rest are
// isolated. A file naming more distinct ids than N is refused.

#include <cstdio>
#include <string>

#include "common.h"
#include "graphDest.h"
#include "graphRead.h"
#include "graphRows.h"

/// Reads the edge list of an open file into dest; `name` names the file in
/// the message of a fault, which leaves nothing made. Loops are kept, an
/// edge given twice counts once, as in DIMACS files. O(m log m) time and
/// O(m) memory besides the graph; the memory guard refuses a matrix as for
/// the other readers (std::bad_alloc).
graphRead readEdgeList(FILE* f, const std::string& name, graphDest& dest);

/// Writer of -G/-H names ending in .edges, .edgelist or .el: "# order N",
/// then each edge once as "i j" with i <= j, vertices from 0, loops as
/// "i i". 1 when the file was written, 0 when not (the message is printed).
int saveGraphEdgeList(const char* name, const graphRows& g);
