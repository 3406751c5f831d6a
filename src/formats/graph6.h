#pragma once
// graph6 and sparse6, the text encodings of undirected graphs that nauty's
// tools and most published graph collections use: one graph per line, every
// byte of a line in 63..126 apart from an optional header and the line end.
// graph6 holds the upper triangle of the adjacency matrix and no loops;
// sparse6 (a line beginning with ':') lists the edges and may hold loops.

#include <cstdio>
#include <ostream>
#include <string>

#include "common.h"
#include "graphDest.h"
#include "graphRows.h"

/// What read_graph6 found in a file.
struct graph6Read {
    int n = 0;         ///< order of the graph read; 0 when error is set
    long graphs = 0;   ///< graphs (lines that are not blank) in the whole file
    long line = 0;     ///< line number, from 1, of the graph read or of the fault
    std::string error; ///< empty when a graph was read, else the whole message
};

/// Reads graph number `which` (from 1) of an open graph6 or sparse6 file and
/// counts the graphs of the whole file; each line is decoded by its own
/// first byte, after an optional ">>graph6<<" or ">>sparse6<<" header, as
/// nauty's tools do. Blank lines (nothing but a header, blanks or a carriage
/// return) are not graphs. `name` names the file in the messages. Never
/// prints and never ends the run: a file that yields no graph (a fault in
/// the line asked for, no such line) leaves M null and describes the fault,
/// naming the file and the line, in `error`. An order beyond the int range is
/// such a fault; a line is checked whole before anything is allocated for
/// it, and then newValueMatrix refuses an order beyond the memory guard
/// (std::bad_alloc). On success M is an n x n 0/1 symmetric matrix, loops of
/// sparse6 on its diagonal, repeated edges stored once. Reads the whole file:
/// O(file size) time, plus O(n^2) for the graph.
graph6Read read_graph6(FILE* f, const char* name, long which, valueMatrix& M);
/// The same into a destination: the matrix, or an edge list. whichShown,
/// when given, is `which` as the user wrote it, quoted in the message of a
/// graph that is not in the file (a number too large for a long is held
/// capped in `which`).
graph6Read read_graph6(FILE* f, const char* name, long which, graphDest& dest,
                       const char* whichShown = nullptr);

/// Decodes one line of a graph6 or sparse6 file into dest, as read_graph6
/// decodes the line it picks: returns the order, or 0 with the fault in error
/// (without the file and line). A blank line (see read_graph6) is no graph:
/// graph6LineIsBlank tells it first. O(line length), plus what dest makes.
int decodeGraph6Line(const std::string& line, graphDest& dest, std::string& error);
bool graph6LineIsBlank(const std::string& line);

/// The graph6 line of the n x n 0/1 matrix A (its upper triangle; the
/// diagonal is not written), with its newline.
void writeGraph6(std::ostream& out, int n, const char* const* A);
/// The sparse6 line of A, loops included, with its newline.
void writeSparse6(std::ostream& out, int n, const char* const* A);
/// The same lines for a graph given by its rows.
void writeGraph6(std::ostream& out, const graphRows& g);
void writeSparse6(std::ostream& out, const graphRows& g);

/// Writers of -G/-H names ending in .g6 and .s6, in the shape of the other
/// writers of graphFiles: 1 when the file was written, 0 when not (the
/// message is printed). graph6 cannot hold loops: the graph6 writer saves the
/// graph without them and says how many were left out.
int saveGraphGraph6(const char* name, int n, int m, byteMatrix A);
int saveGraphSparse6(const char* name, int n, int m, byteMatrix A);
int saveGraphGraph6(const char* name, const graphRows& g);
int saveGraphSparse6(const char* name, const graphRows& g);
