#pragma once
// The outcome of deciding one pair, in the terms every report needs: the text
// verdict of a single run, the JSON object of --json, and the batch modes. The
// deciding code fills one of these; the reports only print it.

#include <string>
#include <vector>

/// What was decided about the pair.
enum class verdictKind { isomorphic, notIsomorphic, undecided, error };

/// One timed phase of a run (reading, extension, construction, search, exact).
struct phaseTime {
    std::string name; ///< short phase name, as the JSON report prints it
    double seconds;   ///< wall-clock seconds spent in it
};

/// The verdict of one pair and what a report says about it.
struct runVerdict {
    verdictKind kind = verdictKind::undecided;
    bool sure = false;             ///< true unless the verdict is "probably NOT" or undecided
    std::string decidedBy;         ///< "search", "order", "edge count", "loop count",
                                   ///< "forbidden matrix", "row multisets",
                                   ///< "colour multisets", "Traces", "nauty", ...
    std::string reason;            ///< the reason in words
    int status = 0;                ///< the exit status a run of this pair alone has
    int n = 0;                     ///< order of the pair; 0 when the orders differ
    int nG = 0, nH = 0;            ///< orders of G and of H as read (0: not read)
    long long edgesG = 0;          ///< edges of G
    long long edgesH = 0;          ///< edges of H
    std::vector<phaseTime> phases; ///< in the order they ran
    double totalSeconds = 0;
    std::vector<int> mapping; ///< G's vertex i goes to mapping[i]; empty unless isomorphic
    /// Loops of G and of H.
    long long loopsG = 0, loopsH = 0;
    /// True for a verdict reached at the pair's setup, from its sizes, before
    /// any solving: nothing is verified or saved after it.
    bool early = false;
    /// Why the steps ran in the order they did; empty when the order is the
    /// fixed one of the mode.
    std::string order;
};
