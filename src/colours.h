#pragma once
// Vertex colours: a pair is isomorphic only under a mapping that gives every
// vertex of G a vertex of H of the same colour. The colours come from the
// DIMACS "n V C" lines of the files or from --colours files; a vertex
// without one has colour 0. A run without colours leaves both lists empty,
// and then nothing here changes what the search does.
//
// Where they act: the pair's setup (the multiset check, colourMultisetsDiffer),
// the coefficients and hence the first vertex to colour (foldColours), the
// forbidden matrix (barColours), the adjacency fitness and the check of a
// mapping (colourMismatches), the exact step's initial partition
// (exactGraph::colours), and the DIMACS writer (graphRows::colours).

#include <cstdio>
#include <string>
#include <vector>

class bitMatrix;

/// The colour of each vertex of G (maxVtx entries), or empty when the run
/// has no colours. Written by setupColours; cleared by resetGlobals.
extern std::vector<unsigned int> coloursG;
extern std::vector<unsigned int> coloursH; ///< H's, the same way
/// The files of --colours, G's first and H's second; null when not given.
/// Written by the command line; freed by resetGlobals.
extern char* coloursFileG;
extern char* coloursFileH;

/// True when the run has colours.
inline bool runHasColours() {
    return !coloursG.empty();
}

/// A colours file read: one colour per vertex, or the problem in words.
struct coloursRead {
    std::vector<unsigned int> colours;
    std::string error; ///< empty when the file was good
};

/// Reads a --colours file for a graph of n vertices: one colour a line,
/// vertex 1 first, each a whole number from 0 to 4294967295, blanks around
/// it allowed; blank lines and lines beginning with '#' or '%' are skipped;
/// LF, CR LF or CR line ends. Exactly n colours. The error names the file
/// (as name) and the line. Cost: O(size of the file).
coloursRead readColoursFile(FILE* f, const std::string& name, int n);

/// The pair's colours once both graphs of order n are read: fromFileG and
/// fromFileH are what the graph files gave (the DIMACS "n V C" lines;
/// empty for none), replaced by the --colours files where given. When
/// either graph has colours, both lists get n entries (0 where none is
/// given); else both stay empty. A --colours file that cannot be read ends
/// the run with status 2; colour multisets that differ print their lines
/// and the verdict and end it with status 1.
void setupColours(const std::vector<unsigned int>& fromFileG,
                  const std::vector<unsigned int>& fromFileH, int n);

/// True when g and h (colour lists of the same length) are not the same
/// multiset; then, when it is not null, *why tells the first colour whose
/// counts differ. Cost: O(n log n).
bool colourMultisetsDiffer(const std::vector<unsigned int>& g, const std::vector<unsigned int>& h,
                           std::string* why = nullptr);

/// Adds a mix of each vertex's colour to its coefficient (modulo 2^32), so
/// that the classes of equal coefficients are split by colour too: the
/// heterogeneity test and the order of the construction then see them. No
/// change without colours. Cost: O(n).
void foldColours(unsigned int* coefG, unsigned int* coefH, int n);

/// Bars in forb (n rows of n colours, a bit each) every pair of a vertex of
/// G and a vertex of H of different colours; no change without colours.
/// Cost: n^2 compares, a word of bits at a time, on the workers.
void barColours(bitMatrix& forb, int n);

/// The vertices v of G whose colour differs from that of col[v] in H; 0
/// without colours. col must be a complete mapping. Cost: O(n).
long long colourMismatches(const int* col, int n);
