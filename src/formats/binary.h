#pragma once
// Binary graph files of the pair database (.A00, .B17, ...): little-endian
// signed 16-bit words, the order, then per vertex its count and its
// neighbours from 0.

#include <cstdio>
#include <ostream>

#include "common.h"
#include "graphDest.h"

/// The reader behind read_graph, with the same results, messages and
/// matrix. A reader that ends by an exception (a refused allocation) frees
/// the matrix it made and leaves M null.
int readBinary(FILE* f, valueMatrix& M, std::ostream& out);
/// The same reader into a destination: the matrix, or an edge list.
int readBinary(FILE* f, graphDest& dest, std::ostream& out);
/// A binary file holds at least the order and one count word per vertex; a
/// shorter regular file (a text file named .A00, a file cut early) gets its
/// message and false. The stream is not moved.
bool binaryHoldsItsOrder(FILE* f, const char* name, std::ostream& out);
/// One little-endian signed 16-bit word; a byte past the end counts as 0xFF.
short read_word(FILE* f);
