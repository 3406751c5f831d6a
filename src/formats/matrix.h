#pragma once
// Lower-triangle matrix files (.mat): the order, then row i of the cells
// below the diagonal, 0 or 1, for i = 1 .. n - 1.

#include <climits>
#include <cstdio>
#include <ostream>

#include "common.h"
#include "graphDest.h"
#include "graphRows.h"

/// Result of read_graphMatrixAllowingSpaces for a file that does not begin
/// with a number.
constexpr int orderNotANumber = INT_MIN;

/// The reader behind read_graphMatrixAllowingSpaces, with the same results,
/// messages and matrix. A reader that ends by an exception (a refused
/// allocation) frees the matrix it made and leaves M null.
int readMatrix(FILE* f, valueMatrix& M, std::ostream& out);
/// The same reader into a destination: the matrix, or an edge list.
int readMatrix(FILE* f, graphDest& dest, std::ostream& out);

/// Writer of -G/-H names ending in .mat: 1 when the file was written, 0 when
/// not (the message is printed). The matrix format cannot hold loops: when A
/// has some, a saved file is followed by "N loops are not saved ..." on the
/// caller's save line.
int saveGraphMat(const char* name, int n, int m, byteMatrix A);
int saveGraphMat(const char* name, const graphRows& g);
