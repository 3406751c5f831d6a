#pragma once
// Graph files: the input formats and their readers, the loading of a pair
// (its two files read at the same time), the benchmark keyword, and the
// writers of graphs and of the solution file. Each format's reader and
// writer are in a file of their own beside this one.

#include <climits>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <ostream>

#include "atomicSave.h"
#include "binary.h"
#include "common.h"
#include "dimacs.h"
#include "graph6.h"
#include "graphDest.h"
#include "graphRows.h"
#include "matrix.h"

/// Format codes of graph files.
enum graphFormat {
    formatUnknown = 0,
    formatBinary = 1,  ///< binary pair database (.A00, .B17, ...)
    formatDimacs = 2,  ///< DIMACS (.col, .dimacs)
    formatMatrix = 3,  ///< lower-triangle matrix (.mat)
    formatGraph6 = 4,  ///< graph6 (.g6)
    formatSparse6 = 5, ///< sparse6 (.s6), read by the same reader as graph6
    formatEdges = 6,   ///< edge list (.edges, .edgelist, .el)
    formatMtx = 7,     ///< Matrix Market (.mtx)
    formatMetis = 8,   ///< METIS (.graph, .metis)
};

/// Format code of a file name, from its extension: .A00, .B17, ... (any
/// three characters beginning with A, B, a or b), .col, .dimacs, .mat, .g6,
/// .s6, .edges, .edgelist, .el, .mtx, .graph, .metis, each in lower or upper
/// case. Prints a diagnostic for names it does not recognise.
int graphFileFormat(const char* name);
/// Format code of a word of -F: col, bin, mat, g6, s6, edges, mtx, metis; 0
/// for any other.
int graphFormatByName(const char* word);
/// True for the names of standard input as a graph file: "-", and "-:K"
/// (its K-th graph).
bool isStandardInputName(const char* name);
/// Reads G from name1 and H from name2 (or, when name1 is the keyword
/// "Tarvola", both from the DIMACS file name2, H relabelled at random).
/// A name "-" is standard input; "FILE:K" is the K-th graph of a graph6 or
/// sparse6 file when no file has the whole name. Each file's format is
/// inputFormat when set, else its own extension (standard input takes the
/// other file's), so that the two files may differ in format. Allocates both
/// matrices. Returns the common order, or 0 when they differ. Ends the run
/// (status 2) when a file cannot be opened or yields no graph; status 5 when
/// no format is recognised.
int loadGraph(const char* name1, const char* name2, valueMatrix& G, valueMatrix& H);
/// The same into two destinations: the matrices, or edge lists (each
/// destination decides by the order its file declares). orders, when given,
/// receives the order of each graph read, G's then H's, which may differ.
int loadGraph(const char* name1, const char* name2, graphDest& G, graphDest& H,
              int* orders = nullptr);
/// Benchmark mode: G and a randomly relabelled H from one DIMACS file.
int loadBenchmarGraph(const char* name, valueMatrix& G, valueMatrix& H);
int loadBenchmarGraph(const char* name, graphDest& G, graphDest& H);

/// Readers of one open file; each returns the order read. M is allocated only
/// for a positive order and is null otherwise. A negative result is an order
/// that cannot be a graph's (a negative binary word, a text order outside the
/// int range: -1), or orderNotANumber; DIMACS gives 0 when it finds no
/// problem line.
int read_graph(FILE* f, valueMatrix& M);
int read_graphDimacs(FILE* f, valueMatrix& M);
int read_graphMatrixAllowingSpaces(FILE* f, valueMatrix& M);
/// Relabels M in place by the permutation drawn into s5.
void permuteMatrix(valueMatrix M, int n);
/// Relabels an edge list by the permutation drawn into s5, with the same
/// draws as permuteMatrix: vertex i becomes vertex pi(i). The list is left
/// in the order of exactNormalise.
void permuteEdgeList(exactGraph& g, int n);

/// Writers. Each returns 1 when the file was written, 0 when it could not be
/// (the message is printed here; the caller decides what follows).
int saveSolution(const char* name, const int* col, int n);
/// The format saveGraph writes name in (a code of graphFileFormat), or 0 when
/// it cannot write that format; then prints what saveGraph prints on refusing
/// it. Touches no file: the names are checked with it before a run.
int graphSaveFormat(const char* name);
int saveGraph(const char* name, int n, int m, byteMatrix A);
/// The same writers for a graph given by its rows (a byte matrix or an edge
/// list): the same files byte for byte, and the same messages.
int saveGraph(const char* name, const graphRows& g);
