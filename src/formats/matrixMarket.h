#pragma once
// Matrix Market files (.mtx), the format of the SuiteSparse collection and
// of scipy's mmwrite: the banner "%%MatrixMarket matrix FORMAT FIELD
// SYMMETRY", comment lines beginning with '%', the size line, then the
// entries. FORMAT is coordinate (one entry "i j [value]" a line, from 1) or
// array (every value, column by column; a nonzero value is an edge); FIELD
// is pattern, integer or real (the values of a coordinate entry are
// ignored: an entry is an edge); SYMMETRY is symmetric (each edge given
// once) or general (a general matrix must be symmetric). Diagonal entries
// are loops.

#include <cstdio>
#include <string>

#include "common.h"
#include "graphDest.h"
#include "graphRead.h"
#include "graphRows.h"

/// Reads the Matrix Market file into dest; `name` names the file in the
/// message of a fault (a banner or size line it cannot take, rows and
/// columns that differ, an entry outside the matrix or beyond the count, a
/// general pattern that is not symmetric), which leaves nothing made.
/// O(nnz log nnz) time and O(nnz) memory besides the graph.
graphRead readMatrixMarket(FILE* f, const std::string& name, graphDest& dest);

/// Writer of -G/-H names ending in .mtx: a symmetric coordinate pattern,
/// each edge once as "i j" with i >= j, from 1; loops on the diagonal.
int saveGraphMatrixMarket(const char* name, const graphRows& g);
