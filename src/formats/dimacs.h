#pragma once
// DIMACS graph files (.col, .dimacs): a problem line "p edge N M" and one
// line "e U V" per edge, vertices from 1 (or from 0, when a line names 0);
// "n V C" lines give vertex V the colour C (graphDest::colours).

#include <climits>
#include <cstdio>
#include <ostream>

#include "common.h"
#include "graphDest.h"
#include "graphRows.h"

/// A reader's result for a file that ends the run, its message written: a
/// DIMACS edge line before any problem line, a binary file too short for the
/// order it declares, a graph6 or sparse6 file without the graph asked for.
constexpr int readerEndsRun = INT_MIN + 1;

/// The reader behind read_graphDimacs, with the same results, messages and
/// matrix; it returns readerEndsRun instead of ending the run. A reader that
/// ends by an exception (a refused allocation) frees the matrix it made and
/// leaves M null.
int readDimacs(FILE* f, valueMatrix& M, std::ostream& out);
/// The same reader into a destination: the matrix, or an edge list left in
/// the order of exactNormalise. Results and messages do not depend on which
/// one is filled. A reader that ends by an exception drops what it made.
int readDimacs(FILE* f, graphDest& dest, std::ostream& out);

/// Writer of -G/-H names ending in .col or .dimacs: 1 when the file was
/// written, 0 when not (the message is printed).
int saveGraphDimacs(const char* name, int n, int m, byteMatrix A);
int saveGraphDimacs(const char* name, const graphRows& g);
