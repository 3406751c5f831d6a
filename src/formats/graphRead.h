#pragma once
// What a reader found in a file: the graph's order, or the one message that
// says why the file holds no graph.

#include <string>

struct graphRead {
    int n = 0;         ///< order of the graph read; 0 when error is set
    long line = 0;     ///< line number, from 1, of the fault (0: the file as a whole)
    std::string error; ///< empty when a graph was read, else the whole message
    bool ok() const { return error.empty(); }
};

/// The result of a fault in file `name` at `line` (0: no line is named):
/// "ERROR: name, line L: what", or "ERROR: name what" for the whole file.
inline graphRead readFault(const std::string& name, long line, const std::string& what) {
    graphRead r;
    r.line = line;
    r.error = line > 0 ? "ERROR: " + name + ", line " + std::to_string(line) + ": " + what
                       : "ERROR: " + name + " " + what;
    return r;
}
