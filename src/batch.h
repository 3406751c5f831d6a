#pragma once
// The modes for scripts and collections: --json (one JSON object per pair on
// standard output, the text a person reads on standard error), --pairs (many
// pairs in one process), --against (one graph against a collection),
// --classes (the isomorphism classes of a collection) and --part (a share of
// any of them). Every pair is decided by a whole run of its own, as a
// separate process would make it; the classes use cheap invariants and the
// canonical labellings of the exact step first.

#include <string>
#include <vector>

#include "verdict.h"

/// True when the command line asks for one of the modes above.
bool batchRequested(int argc, char* argv[]);

/// Runs the mode the command line asks for; returns the exit status: 0 when
/// every pair or graph was run, whatever the verdicts; 1 for a bad command
/// line, 2 when the list or the collection cannot be read.
int batchMain(int argc, char* argv[]);

/// Decides one pair exactly as `grafeq SWITCHES... g h` would on its own:
/// every global back to its value of program start, the switches read again,
/// the run made; the text the run printed is left in text. Reads the
/// program's globals after the run to fill the record. Cost: one run.
runVerdict decidePair(const std::vector<std::string>& switches, const std::string& g,
                      const std::string& h, std::string& text);

/// The JSON Lines object of one pair, without the line end. Holds the
/// mapping when withMapping and the pair is isomorphic.
std::string verdictJson(const runVerdict& v, const std::string& g, const std::string& h,
                        bool withMapping);

/// One graph's place in the classes of a collection.
struct classEntry {
    long index = 0;        ///< position in the collection, from 1
    long cls = 0;          ///< index of the first member of its class; 0 after an error
    std::string name;      ///< the graph as named ("FILE:K" in a graph6 file)
    int n = 0;             ///< order
    long long edges = 0;   ///< edges, loops not counted
    std::string hash;      ///< SHA-256 of the canonical form (hex), empty when none was made
    std::string decidedBy; ///< "canonical form", "search" or "invariants"
    std::string error;     ///< why the graph could not be read; empty when it was
};

/// The canonical form of g as the classes hash it: 32-bit words, least
/// significant byte first: the order, then for each edge the pair u v
/// (u < v) and for each loop the pair u u of the canonically relabelled
/// graph, the pairs in ascending order. Empty when the exact step is not
/// built in. method names the labelling used. Cost: the labelling, plus
/// O(n^2) for a graph with more than half of all pairs as edges (labelled
/// through its complement).
/// colour, when given, is a value per vertex that every relabelling keeps
/// (an invariant); the labelling then starts from its cells.
std::string canonicalForm(const struct exactGraph& g, std::string& method,
                          const std::vector<long long>* colour = nullptr);
/// SHA-256 of a text, in lower-case hex.
std::string sha256Hex(const std::string& text);
