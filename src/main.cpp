#include "main.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iomanip>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "batch.h"
#include "bitMatrix.h"
#include "colours.h"
#include "estrat.h"
#include "exact.h"
#include "formats/graphFiles.h"
#include "individual.h"
#include "myThreads.h"
#include "progress.h"

#ifndef GRAFEQ_VERSION
#define GRAFEQ_VERSION "unknown"
#endif

time_t allTimeStart = 0;
int allTimeStartMs = 0;

namespace {
clockFunction nowFunction = time;

time_t now() {
    return nowFunction(nullptr);
}

// Where the usage text points for the binary pair format.
const char* const kBinaryFormatPointer = "described under \"Input formats\" in README.md";

// What a build without the library says in its usage text and help.
const char* const kExactNotBuiltIn =
    "exact decision: not built in (install libnauty2-dev and build grafeq again)";

// Switch values live in buffers of this size, terminating zero included.
const size_t kValueBufferSize = 1000;
} // namespace

void setClock(clockFunction fn) {
    nowFunction = fn ? fn : time;
}

void printUssage() {
    std::cout << "Usage: grafeq VERT_NO [Options]       = generates a regular graph (VERT_NO "
                 "vertices) and a copy and tests the isomorphism \n";
    std::cout << "       grafeq FILEG1 FILEG2 [Options] = tests the graphs from FILEG1 and FILEG2 "
                 "(see file formats bellow)\n";
    std::cout << "       grafeq Tarvola FILE.col [Options] = tests the DIMACS graph of FILE.col "
                 "against a random relabelling of itself (benchmark)\n\n";
    std::cout << "Graph input file formats: The format is determined from the file extension, as "
                 "follows:\n";
    std::cout << "       1) .col      -  graphs in the standard DIMACS format, ASCII\n";
    std::cout
        << "       2) .A00/.B00 -  the format of [Merrow et. al.] database (same for A01, B01, "
           "A02, etc.)-"
        << kBinaryFormatPointer << "\n";
    std::cout
        << "       3) .mat      -  the adjacency matrix format: line 1: |V|, line 2: Mat[2,1], "
           "line 3: Mat[3,1] Mat [3,2], etc \n";
    std::cout << "\nOptions:\n";
    std::cout << "       -Sfilename Saves the solution in the file 'filename'" << std::endl;
    std::cout
        << "       -Gfile.XYZ Saves the first graph (i.e. regular graph randomly generated) in "
           "'file.XYZ', using format \"XYZ\", see above "
        << std::endl;
    std::cout << "       -Hfile.XYZ Saves the second graph in the 'file.XYZ', using 'XYZ' format "
                 "(only .mat and .col for saving)"
              << std::endl;
    std::cout
        << "       -d density Specifies the density of the generated regular graph (e.g. 0.4, "
           "0.1 or 0.5 - the default value)"
        << std::endl;
    std::cout << "       -s rndSeed Specifies the seed for the random number generator (for "
                 "srand()) - useful only for regular graph generation"
              << std::endl;
    std::cout << "       -t type    Specifies the type of the generated graph: 0 random regular "
                 "(the default), 1 uniform random, 2 Paley, 3 hypercube, 4 circulant\n";
    std::cout << "       -force     Force mode: the extension runs (longer) until filling 100% of "
                 "its matrix elements\n";
    std::cout << "       -T seconds Bounds the run to this many seconds (9999 - the default "
                 "value)\n";
    std::cout << "       -gfile.XYZ and -hfile.XYZ are the same as -G and -H\n";
    std::cout
        << "       -F format  Reads both input files in this format whatever their names: col, "
           "bin, mat, g6, s6, edges, mtx or metis (a file name - is the standard input)\n";
    std::cout << "       -e mode    Exact check by nauty/Traces where the search gives no sure "
                 "answer: auto (the default, file mode only), off, on (both modes) or only (the "
                 "exact check alone)"
              << std::endl;
    if (!exactAvailable())
        std::cout << "       " << kExactNotBuiltIn << "\n";
    std::cout << std::endl;
    std::cout << "Examples: " << std::endl;
    std::cout
        << "         /grafeq 1000  = generates a regular graph and a copy (1000 vertices) and "
           "tests the isomorphism."
        << std::endl;
    std::cout << "         /grafeq iso_b03_m200.A00 iso_b03_m200.B00  = tests the isomorphism "
                 "between two graphs \n";
    std::cout << "                          from [Vesk, Merrow, et. al.] database - "
              << kBinaryFormatPointer << std::endl;
    std::cout << "         /grafeq g1.col g2.col -Sresult.txt  = test the two Dimacs-format graphs "
                 "and saves the solution in 'result.txt'\n";
    std::cout << "         /grafeq reg3000G1.mat reg3000G2.mat = test two graphs (in adjacency "
                 "matrix format) \n";
    std::cout << "\n'grafeq --help' tells every switch, the verdicts and the exit statuses.\n";
}

int refuseCommandLine(const std::string& problem) {
    std::cout << problem << "\n";
    printUssage();
    return exitFailure;
}

// A value longer than its buffer is refused like a missing one: the usage
// text and status 1. The buffer is made once the value is known good.
int analyzeSwitch(int argc, char* argv[], int index, char*& out) {
    const char* arg = argv[index];
    const std::string name(arg, 2);
    const char* value;
    int used;
    if (strlen(arg) != 2) {
        value = arg + 2;
        used = 0;
    } else if (index < argc - 1) {
        value = argv[index + 1];
        if (value[0] == '-')
            endRun(refuseCommandLine("The switch " + name + " needs a value; '" + value +
                                     "' begins with '-' and is taken for a switch (glue such a "
                                     "value to the switch: " +
                                     name + value + ")."));
        used = 1;
    } else {
        std::string hint;
        if (name == "-h")
            hint = " (-h saves the second graph; --help prints the help)";
        else if (name == "-f")
            hint = " (-force)";
        endRun(refuseCommandLine("The switch " + name + " needs a value" + hint + "."));
    }
    if (strlen(value) >= kValueBufferSize)
        endRun(refuseCommandLine("The value of " + name + " is longer than " +
                                 std::to_string(kValueBufferSize - 1) + " characters."));
    out = new char[kValueBufferSize];
    strcpy(out, value);
    return used;
}

int timeMs() {
    // Wraps modulo 2^32, without overflow: only differences of two readings
    // are used.
    uint32_t ms = static_cast<uint32_t>(static_cast<uint64_t>(monotonicMs()));
    return static_cast<int>(ms);
}

namespace {
int msSinceStart() {
    return static_cast<int>(static_cast<uint32_t>(timeMs()) -
                            static_cast<uint32_t>(allTimeStartMs));
}

// Whole seconds of the same monotonic reading, so that both fields agree.
long secondsSinceStart() {
    return static_cast<long>(static_cast<uint32_t>(msSinceStart()) / 1000u);
}

void startTimer() {
    allTimeStartMs = timeMs();
    allTimeStart = now();
}
} // namespace

namespace {
// Tiles are taken in groups of 8 x 8, a group reading 512 rows of each
// matrix a cache line each (8 words, 512 columns): each line read serves
// 8 tiles, and the lines of the next group are asked for while one counts.
const long kGroupBlocks = 8;

// True when bit (i, j) of G equals bit (col[j], col[i]) of H for all i, j < n,
// the diagonal included, for a bijection col whose inverse is holder. For
// the 64 columns j of one word of G's rows, those 64 rows col[j] of H, a word
// of each, transposed give the word of each i as the mapping orders H's
// column col[i]: for a symmetric G or H, the word of G's row i under the
// mapping. No bit is gathered on its own. The bits past n are clear on both
// sides.
bool mappedTilesAgree(const bitMatrix& G, const bitMatrix& H, const int* col,
                      const std::vector<int>& holder, int n) {
    const long blocks = bandCount(n), groups = (blocks + kGroupBlocks - 1) / kGroupBlocks;
    auto rowG = [&](int a) { return G.row(holder[static_cast<size_t>(a)]); };
    std::vector<char> same(static_cast<size_t>(groups), 1);
    runTasks(groups, [&](long JJ) {
        const long J0 = JJ * kGroupBlocks, J1 = std::min(blocks, J0 + kGroupBlocks);
        const int j0 = bandStart(J0, n), j1 = bandStart(J1, n);
        uint64_t t[64];
        for (long R0 = 0; R0 < blocks; R0 += kGroupBlocks) {
            const long R1 = std::min(blocks, R0 + kGroupBlocks);
            // The next group's lines (a row's 8 words may straddle two), 8
            // rows of each matrix a tile.
            const int next0 = bandStart(R1, n), next1 = bandStart(R1 + kGroupBlocks, n);
            const long lastNext = std::min(blocks, R1 + kGroupBlocks) - 1;
            int askedG = next0, askedH = j0;
            for (long R = R0; R < R1; R++) {
                const int a0 = bandStart(R, n), rows = bandStart(R + 1, n) - a0;
                for (long J = J0; J < J1; J++) {
                    for (int e = 0; e < 8 && askedG < next1; e++, askedG++) {
                        __builtin_prefetch(&rowG(askedG)[J0]);
                        __builtin_prefetch(&rowG(askedG)[J1 - 1]);
                    }
                    for (int e = 0; e < 8 && askedH < j1 && next0 < next1; e++, askedH++) {
                        __builtin_prefetch(&H.row(col[askedH])[R1]);
                        __builtin_prefetch(&H.row(col[askedH])[lastNext]);
                    }
                    const int c0 = bandStart(J, n), cols = bandStart(J + 1, n) - c0;
                    for (int k = 0; k < 64; k++)
                        t[k] = k < cols ? H.row(col[c0 + k])[R] : 0;
                    transposeBits64(t);
                    uint64_t differ = 0;
                    for (int a = 0; a < rows; a++)
                        differ |= rowG(a0 + a)[J] ^ t[a];
                    if (differ != 0) {
                        same[static_cast<size_t>(JJ)] = 0;
                        return;
                    }
                }
            }
        }
    });
    return std::all_of(same.begin(), same.end(), [](char b) { return b != 0; });
}
} // namespace

// The diagonal is compared too: a loop must be mapped onto a loop. For
// loop-free graphs that adds nothing. In a run with vertex colours, each
// vertex must be mapped onto one of its colour. col must be a bijection.
// Rows are compared in bands on the workers, each row without a branch per
// cell: the adjacency copies, or, for matrices the search never used (the
// exact step decided first), the 0/1 value matrices. Copies of which one is
// symmetric are compared by transposed tiles of 64 x 64 bits instead, with
// no bit gathered on its own. A pair held as edge lists is checked on its
// lists.
int testSolution() {
    const int* col = pop->col;
    const int n = maxVtx;
    if (colourMismatches(col, n) != 0)
        return 0;
    if (heldForm == pairForm::edgeLists)
        return exactMappingIsIsomorphism(*edgesList, *targetList, std::vector<int>(col, col + n))
                   ? 1
                   : 0;
    const std::vector<int> holder = holderOf(col, n);
    if (holder.empty() && n > 0)
        return 0;
    const bool copies = pop->adjG.bits != nullptr;
    // Bit (i, j) of G against bit (col[j], col[i]) of H: for a symmetric G or
    // H, bit (col[i], col[j]).
    if (copies && (symmetricBits(pop->adjG) || symmetricBits(pop->adjH)))
        return mappedTilesAgree(pop->adjG, pop->adjH, col, holder, n) ? 1 : 0;
    const long bands = bandCount(n);
    std::vector<char> same(static_cast<size_t>(bands), 1);
    auto rowsAgree = [&](const auto& g, const auto& h) {
        unsigned differ = 0;
        for (int j = 0; j < n; j++)
            differ |= static_cast<unsigned>(h[col[j]] ^ g[j]);
        return differ == 0;
    };
    const narrowRows narrowG = narrowOf(edges), narrowH = narrowOf(target);
    auto valueRowsAgree = [&](int i) {
        return narrowG != nullptr ? rowsAgree(narrowG[i], narrowH[col[i]])
                                  : rowsAgree(edges[i], target[col[i]]);
    };
    runTasks(bands, [&](long t) {
        // The copies word by word, against H's row as the mapping orders it.
        std::vector<uint64_t> mapped(copies ? (static_cast<size_t>(n) + 63) / 64 : 0);
        auto bitRowsAgree = [&](const uint64_t* g, const uint64_t* h) {
            permutedRow(h, col, n, mapped.data());
            uint64_t differ = 0;
            for (size_t w = 0; w < mapped.size(); w++)
                differ |= g[w] ^ mapped[w];
            return differ == 0;
        };
        for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++) {
            const bool agree =
                copies ? bitRowsAgree(pop->adjG.row(i), pop->adjH.row(col[i])) : valueRowsAgree(i);
            if (!agree) {
                same[static_cast<size_t>(t)] = 0;
                return;
            }
        }
    });
    return std::all_of(same.begin(), same.end(), [](char b) { return b != 0; }) ? 1 : 0;
}

void failedMappingCheck() {
    std::cout << "\nThe mapping found fails its check against the input graphs: a fault of "
                 "grafeq, and no verdict is given.\n";
    endRun(exitFailure);
}

void requireCheckedMapping() {
    if (testSolution() == 0)
        failedMappingCheck();
}

void printTimesLogStat() {
    std::cout << ", All (without generating G and H) finished in " << std::setw(6)
              << secondsSinceStart() << " seconds";
    if (secondsSinceStart() <= 999)
        std::cout << "," << msSinceStart() << ", ms";
    if (secondsSinceStart() > 1) {
        long double lnT = logl(static_cast<long double>(secondsSinceStart()));
        std::cout << ",log10= " << lnT / static_cast<long double>(logf(10.0f));
        if (maxVtx * 0.001 >= 2) {
            lnT = logl(static_cast<long double>(secondsSinceStart()));
            std::cout << ",LogT/Log(N/1000)="
                      << lnT / static_cast<long double>(log(static_cast<double>(maxVtx * 0.001)));
        }
    }
    std::cout << std::endl;
}

namespace {
// Which of -e's values makes a run of this mode use the exact step.
void setExactActive(bool generationMode) {
    exactActive = exactAvailable() && (exactMode == exactOn || exactMode == exactOnly ||
                                       (exactMode == exactAuto && !generationMode));
}

bool generationRun = false;
// True once a driver of this run has started (preInit).
bool driverStarted = false;
// True once the run holds its pair, read or generated: from then on -G and
// -H are written however the run ends (saveAskedGraphs).
bool pairHeld = false;
} // namespace

runVerdict runOnThisInput(const char* file1, const char* file2) {
    generationRun = false;
    setExactActive(false);
    preInit();
    driverStarted = true;
    progressPhase("reading");
    // A file that cannot be used ends the reading (endRun, status 2 or 5)
    // with nothing held; a pair read whole is held, whatever its sizes.
    runVerdict sizes = loadGraphs(file1, file2);
    pairHeld = true;
    if (sizes.early)
        return sizes;
    startTimer();
    std::cout << ", maxVtx=" << maxVtx << ", maxEdg=" << maxEdg << std::flush;
    runVerdict v = decidePair(sizes);
    printTimesLogStat();
    return v;
}

runVerdict genGraphsAndRun() {
    generationRun = true;
    setExactActive(true);
    preInit();
    driverStarted = true;
    progressPhase("generation");
    genGraphs(maxVtxGeneratedGraph, densityFromInput, genGraphType);
    pairHeld = true;
    std::cout << "Generated graph with maxVtx=";
    startTimer();
    std::cout << std::setw(6) << maxVtx << ", maxEdg=" << std::setw(10) << maxEdg
              << " =>timer started:" << std::flush;
    if (exactActive && exactMode == exactOnly)
        edgeListsFromMatrices();
    runVerdict sizes;
    countEdges(sizes);
    runVerdict v = decidePair(sizes);
    printTimesLogStat();
    return v;
}

namespace {
// Writes the graphs -G and -H ask for, once, from what the run holds
// (pairRows): the edge lists, the adjacency copies of the search, or, before
// the search has made them, the 0/1 matrices as read. A pair whose orders differ is held in
// no form the writers take: one line says so. Returns status, or 2 when a
// file could not be written.
int saveAskedGraphs(int status) {
    if (!pairHeld || (!saveFirstG && !saveSecG))
        return status;
    pairHeld = false;
    if (maxVtx <= 0) {
        std::cout << "The graphs are not saved (-G, -H): their numbers of vertices differ."
                  << std::endl;
        return status;
    }
    if (saveFirstG) {
        std::cout << "Saving the first graph as '" << saveFirstG << "...";
        if (saveGraph(saveFirstG, pairRows(0)))
            std::cout << "Done.\n";
        else
            status = exitFileError;
    }
    if (saveSecG) {
        std::cout << "Saving the second graph as '" << saveSecG << "...";
        if (saveGraph(saveSecG, pairRows(1)))
            std::cout << "Done. \n          (Attention: I always assume the saved graphs have "
                         "identical numbers of edges and vertices)\n";
        else
            status = exitFileError;
    }
    return status;
}

// The line that says why -G and -H are not written, when a run that holds
// its pair fails on the way: memory may be short, and the state of the run
// is not one to write from.
void sayGraphsNotSaved(const char* why) {
    if (pairHeld && (saveFirstG || saveSecG))
        std::cout << "The graphs are not saved (-G, -H): " << why << "." << std::endl;
    pairHeld = false;
}

// Prints the verdict of v and saves what was asked for. Returns the exit
// status: v's, or 2 when a file asked for could not be written.
int finalStage(const runVerdict& v) {
    if (v.early) {
        printEarlyVerdict(v);
        return saveAskedGraphs(v.status);
    }
    int status = v.status;
    if (v.kind == verdictKind::notIsomorphic && v.sure) {
        std::cout << "\nFINAL RESULT: The graphs are surely NOT isomorphic (exact check).\n\n";
    } else if (v.kind == verdictKind::undecided) {
        std::cout << "\nFINAL RESULT: Not decided: the exact check reached its time limit.\n\n";
    } else if (v.kind == verdictKind::notIsomorphic) {
        std::cout << "\nFINAL RESULT: The graph are probably NOT isomorphic.\n\n";
        if (force == 0)
            std::cout << "NOTE: if you add the '-force' switch to the same command, a more exact "
                         "return might be given.\n";
        if (exactMode == exactOff && exactAvailable())
            std::cout << "NOTE: with '" << (generationRun ? "-e on" : "-e auto")
                      << "' an exact check (nauty/Traces) decides such pairs surely.\n";
        // Here, or at the budget, a build with the library would have run
        // the exact decision on the file pair.
        if (!generationRun && exactMode != exactOff && !exactAvailable())
            std::cout << "NOTE: this build of grafeq lacks the exact decision (nauty/Traces), "
                         "which decides such pairs surely: install libnauty2-dev and build "
                         "grafeq again.\n";
    } else {
        requireCheckedMapping();
        std::cout << "\nFINAL RESULT: The graphs ARE surely isomorphic.\n\n";
        if (saveIsomFile) {
            std::cout << "Saving solution to the '" << saveIsomFile << "' file...";
            if (saveSolution(saveIsomFile, v.mapping.data(), maxVtx))
                std::cout << "Done.\n";
            else
                status = exitFileError;
        }
    }
    return saveAskedGraphs(status);
}

} // namespace

namespace {
// What a switch's value must be.
enum class valueKind {
    text,    // any text (a file name)
    density, // a real number from 0 to 1
    whole,   // a whole number in the int range
    seconds, // a real number of seconds, more than 0
    format,  // the name of an input format
    exact,   // a mode of the exact step
    force    // the rest of "-force"
};

struct switchRule {
    char letter;
    valueKind kind;
    char** value; // where the value's text is kept
    int* whole;   // the number, for valueKind::whole; the code, for format
    double* real; // the number, for valueKind::density and seconds
};

char* timeBudgetStr = nullptr;
double timeBudgetFromInput = defaultTimeBudget;

// The largest budget -T takes, in seconds (about 31 years).
const double kMaxTimeBudget = 1e9;

const switchRule kSwitches[] = {
    {'S', valueKind::text, &saveIsomFile, nullptr, nullptr},
    {'G', valueKind::text, &saveFirstG, nullptr, nullptr},
    {'g', valueKind::text, &saveFirstG, nullptr, nullptr},
    {'H', valueKind::text, &saveSecG, nullptr, nullptr},
    {'h', valueKind::text, &saveSecG, nullptr, nullptr},
    {'d', valueKind::density, &densityFromInputStr, nullptr, &densityFromInput},
    {'s', valueKind::whole, &randomSeedStr, &randomSeed, nullptr},
    {'t', valueKind::whole, &genGraphTypeStr, &genGraphType, nullptr},
    {'T', valueKind::seconds, &timeBudgetStr, nullptr, &timeBudgetFromInput},
    {'F', valueKind::format, nullptr, &inputFormat, nullptr},
    {'e', valueKind::exact, nullptr, &exactMode, nullptr},
    {'f', valueKind::force, nullptr, nullptr, nullptr},
};

const switchRule* findSwitch(char letter) {
    for (const switchRule& r : kSwitches)
        if (r.letter == letter)
            return &r;
    return nullptr;
}

// The whole text must be the number: "0.3x" is not a density.
bool parseReal(const char* text, double& v) {
    if (text[0] == '\0' || isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    v = strtod(text, &end);
    return *end == '\0' && std::isfinite(v);
}

// Empty when the value suits the rule (and is stored), else the problem.
bool parseExactMode(const char* text, int& mode) {
    const char* names[] = {"auto", "off", "on", "only"};
    const int modes[] = {exactAuto, exactOff, exactOn, exactOnly};
    for (int k = 0; k < 4; k++)
        if (strcmp(text, names[k]) == 0) {
            mode = modes[k];
            return true;
        }
    return false;
}

std::string convertValue(const switchRule& r, const char* value) {
    const std::string name = std::string("-") + r.letter;
    const std::string quoted = std::string(": '") + value + "'";
    switch (r.kind) {
    case valueKind::text:
    case valueKind::force:
        return "";
    case valueKind::whole: {
        char* end = nullptr;
        errno = 0;
        long long v = strtoll(value, &end, 10);
        if (value[0] == '\0' || isspace(static_cast<unsigned char>(value[0])) || *end != '\0')
            return "The value of " + name + " is not a whole number" + quoted + ".";
        if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
            return "The value of " + name + " is out of range" + quoted + " (from " +
                   std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX) + ").";
        *r.whole = static_cast<int>(v);
        return "";
    }
    case valueKind::density: {
        double v;
        if (!parseReal(value, v))
            return "The value of " + name + " is not a number" + quoted + ".";
        if (v < 0 || v > 1)
            return "The value of " + name + " is out of range" + quoted + " (from 0 to 1).";
        *r.real = v;
        return "";
    }
    case valueKind::seconds: {
        double v;
        if (!parseReal(value, v))
            return "The value of " + name + " is not a number of seconds" + quoted + ".";
        if (v <= 0 || v > kMaxTimeBudget)
            return "The value of " + name + " is out of range" + quoted +
                   " (more than 0 and at most 1000000000 seconds).";
        *r.real = v;
        return "";
    }
    case valueKind::format: {
        int code = graphFormatByName(value);
        if (code == 0)
            return "The value of " + name + " is not an input format" + quoted +
                   " (col, bin, mat, g6, s6, edges, mtx or metis).";
        *r.whole = code;
        return "";
    }
    case valueKind::exact:
        if (!parseExactMode(value, *r.whole))
            return "The value of " + name + " is not a mode of the exact check" + quoted +
                   " (auto, off, on or only).";
        return "";
    }
    return "";
}

// One text, kept whole, though long: it reads as the help it prints.
void printHelp() {
    std::cout << "grafeq " GRAFEQ_VERSION " - tests whether two undirected graphs are isomorphic\n";
    if (!exactAvailable())
        std::cout << kExactNotBuiltIn << "\n";
    std::cout
        << "\n"
           "Usage:\n"
           "  grafeq VERT_NO [switches]        generate a graph of VERT_NO vertices and a\n"
           "                                   randomly relabelled copy, and test them\n"
           "  grafeq FILEG1 FILEG2 [switches]  test the graphs of FILEG1 and FILEG2\n"
           "  grafeq Tarvola FILE.col [switches]\n"
           "                                   benchmark: the DIMACS file FILE.col against "
           "a\n"
           "                                   randomly relabelled copy of itself\n"
           "  grafeq --help | --version\n"
           "\n"
           "Switches (a value is glued to its switch or is the next argument: -Sout.txt\n"
           "and -S out.txt are the same; a value that begins with '-' must be glued):\n"
           "  -S FILE      save the mapping found, when the graphs are isomorphic\n"
           "  -G FILE, -g FILE\n"
           "               save the first graph, in the format of FILE's extension\n"
           "               (.col, .mat, .g6, .s6, .edges, .mtx, .graph), whatever\n"
           "               the verdict\n"
           "  -H FILE, -h FILE\n"
           "               save the second graph, the same way\n"
           "  -d DENSITY   density of a generated graph, from 0 to 1 (default 0.5)\n"
           "  -s SEED      seed of the random generator, a whole number (default 0)\n"
           "  -t TYPE      generator type (default 0): 0 random regular, 1 uniform random,\n"
           "               2 Paley, 3 hypercube, 4 circulant\n"
           "  -force       force mode: a longer extension, sometimes decisive (also -f orce)\n"
           "  -T SECONDS   time budget of the run (default 9999): every phase stops there,\n"
           "               with the mapping it has, and the exact decision gets what is left\n"
           "  -F FORMAT    format of both input files, whatever their names: col, bin,\n"
           "               mat, g6, s6, edges, mtx or metis; with it a file name - is\n"
           "               standard input\n"
           "  -e MODE      exact decision through nauty/Traces, when built in: auto (the\n"
           "               default in file mode), off, on, or only (the exact decision\n"
           "               alone, the files read as edge lists in O(n + m) memory);\n"
           "               under auto and on, a file pair too large for the matrices\n"
           "               is decided the same way\n"
           "  --colours FILE\n"
           "               given twice: the vertex colours of the first graph, then of the\n"
           "               second; one colour a line (0 to 4294967295), vertex by vertex;\n"
           "               '#' and '%' lines are comments; replaces a DIMACS file's colours\n"
           "  --json       standard output becomes JSON Lines, one object per pair (the\n"
           "               text goes to standard error); status 0 once every pair ran\n"
           "  --pairs LIST decide the pairs of LIST (- is standard input), two graph\n"
           "               names a line, in one process\n"
           "  --against G COLLECTION\n"
           "               G against every graph of COLLECTION (a graph6/sparse6 file\n"
           "               or a list of file names)\n"
           "  --classes COLLECTION\n"
           "               the isomorphism classes of COLLECTION, printed as shortg -v\n"
           "               prints them (with --json: an object per graph)\n"
           "  --part RES/MOD\n"
           "               only the lines or graphs K (from 1) with K-1 = RES mod MOD\n"
           "\n"
           "Input formats (each file's from its extension, or both from -F):\n"
           "  .col .dimacs  DIMACS text: 'p edge N M', then 'e U V' lines; 'n V C' gives\n"
           "                vertex V the colour C\n"
           "                  p edge 3 2 / e 1 2 / e 2 3\n"
           "  .A00 .B00 ... binary pair database (an extension that begins with A or B)\n"
           "  .mat          lower-triangle adjacency matrix, text\n"
           "                  3 / 1 / 0 1\n"
           "  .g6 .s6       graph6 and sparse6, one graph a line; FILE:K picks the K-th\n"
           "                  Bg   (graph6 of the path 0-1-2)\n"
           "  .edges .edgelist .el\n"
           "                edge list: 'U V' lines, further columns ignored, '#' or '%'\n"
           "                comments; the sorted distinct ids are the vertices, and\n"
           "                '# order N' declares N vertices\n"
           "                  # order 3 / 0 1 / 1 2\n"
           "  .mtx          Matrix Market, coordinate or array, symmetric or general\n"
           "                  %%MatrixMarket matrix coordinate pattern symmetric /\n"
           "                  3 3 2 / 2 1 / 3 2\n"
           "  .graph .metis METIS: 'n m [fmt [ncon]]', then each vertex's neighbours\n"
           "                  3 2 / 2 / 1 3 / 2\n"
           "  (the lines of an example are separated by ' / ')\n"
           "\n"
           "Verdicts:\n"
           "  \"The graphs ARE surely isomorphic.\"  a mapping was found and checked edge "
           "by\n"
           "      edge; -S saves it\n"
           "  \"The graph are surely NOT isomorphic.\"  an invariant tells the graphs apart\n"
           "      (different numbers of vertices, edges or loops, or no admissible vertex)\n"
           "  \"surely NOT isomorphic (colour multisets)\"  G and H have different numbers\n"
           "      of vertices of some colour (a vertex without a colour has colour 0); a\n"
           "      coloured pair is isomorphic only under a mapping that keeps the colours\n"
           "  \"surely NOT isomorphic (exact check)\"  the exact decision proved that no\n"
           "      mapping exists\n"
           "  \"The graph are probably NOT isomorphic.\"  the search ended without a "
           "mapping;\n"
           "      not a proof: hard pairs can be isomorphic and still end here\n"
           "\n"
           "Exit status:\n"
           "  0  the run completed, whatever the verdict; also --help and --version\n"
           "  1  bad command line; two outputs naming the same file; a sure NOT "
           "isomorphic\n"
           "     from different numbers of edges, loops or colours or from the\n"
           "     construction; a generator that cannot make the graph; out of memory\n"
           "  2  a graph file or a colours file cannot be read; an output file or\n"
           "     standard output cannot be written\n"
           "  5  a file name without a known extension\n"
           "\n"
           "Environment:\n"
           "  GRAFEQ_MEMORY_LIMIT  bytes a run may use (default: the physical memory); a\n"
           "                       pair whose estimate exceeds it is refused at once (a\n"
           "                       pair held as edge lists: the exact decision's estimate)\n"
           "  GRAFEQ_THREADS       number of worker threads, a whole number from 1 to 1024\n"
           "                       (default: the CPUs the process may run on)\n"
           "\n"
           "When standard error is a terminal, a status line there shows the phase, the\n"
           "elapsed time and the fitness; it is erased before the verdict.\n"
           "\n"
           "Examples:\n"
           "  grafeq 1000\n"
           "  grafeq g1.col g2.col -S map.txt\n"
           "  grafeq sr16622.g6:1 sr16622.g6:2 -T 60\n"
           "  grafeq -F g6 - sr16622.g6:2 < sr16622.g6\n"
           "\n"
           "See grafeq(1) and README.md for the details.\n";
}

void printVersion() {
    std::cout << "grafeq " GRAFEQ_VERSION "\n";
    if (exactAvailable())
        std::cout << "exact decision: built in, " << exactLibraryVersion() << "\n";
    else
        std::cout << "exact decision: not built in\n";
}

// Generation mode needs a whole number of vertices from 1 on; the text may
// go on after the number.
bool parseVertexCount(const char* text, int& n) {
    if (!isdigit(static_cast<unsigned char>(text[0])))
        return false;
    errno = 0;
    long long v = strtoll(text, nullptr, 10);
    if (errno != 0 || v <= 0 || v > INT_MAX)
        return false;
    n = static_cast<int>(v);
    return true;
}

// The file a save to name writes, as a path: its directory resolved, and
// a symbolic link in the last place followed to its target, whether that
// exists or not (a save through a link replaces the file it names), link
// after link up to a bound the system's own is well within.
std::string outputTarget(const char* name) {
    std::string path(name);
    for (int hops = 0;; hops++) {
        size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        char* real = realpath(dir.c_str(), nullptr);
        if (real) {
            dir = real;
            free(real);
        }
        path = dir;
        path += "/";
        path += base;
        struct stat st;
        if (hops == 40 || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> link(PATH_MAX + 1);
        ssize_t len = readlink(path.c_str(), link.data(), PATH_MAX);
        if (len <= 0)
            return path;
        std::string to(link.data(), static_cast<size_t>(len));
        if (to[0] != '/')
            to.insert(0, dir + "/");
        path = to;
    }
}

// The same file, for two output names: the same inode when both exist,
// else the same target (outputTarget), so that a link to a file not made
// yet is the file's own name.
bool sameOutputFile(const char* a, const char* b) {
    struct stat sa, sb;
    bool hasA = stat(a, &sa) == 0, hasB = stat(b, &sb) == 0;
    if (hasA && hasB)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (hasA != hasB)
        return false;
    return outputTarget(a) == outputTarget(b);
}

} // namespace

namespace {
// "--colours FILE" or "--colours=FILE" at argv[index]: the first names G's
// colours, the second H's. Moves index past a separate value. Returns -1
// when taken, else the status of the refusal (printed).
int takeColoursSwitch(int argc, char* argv[], int& index) {
    const char* arg = argv[index];
    const char* value = nullptr;
    if (arg[9] == '=') {
        value = arg + 10;
    } else if (index < argc - 1 && argv[index + 1][0] != '-') {
        value = argv[++index];
    }
    if (value == nullptr || value[0] == '\0')
        return refuseCommandLine("The switch --colours needs a file (a value that begins with "
                                 "'-' is glued to it: --colours=FILE).");
    if (coloursFileH != nullptr)
        return refuseCommandLine("--colours is given twice at most: the colours of the first "
                                 "graph, then those of the second.");
    if (strlen(value) >= kValueBufferSize)
        return refuseCommandLine("The value of --colours is longer than " +
                                 std::to_string(kValueBufferSize - 1) + " characters.");
    char*& slot = coloursFileG == nullptr ? coloursFileG : coloursFileH;
    slot = new char[kValueBufferSize];
    strcpy(slot, value);
    return -1;
}
} // namespace

int scanCommandLine(int argc, char* argv[], std::vector<char*>& positional) {
    // Positional arguments are those that are neither switches nor the
    // separate value of the switch before them, wherever they stand.
    positional.clear();
    for (int index = 1; index < argc; index++) {
        char* arg = argv[index];
        if (arg[0] != '-' || isStandardInputName(arg)) {
            positional.push_back(arg);
            continue;
        }
        if (strcmp(arg, "--help") == 0) {
            printHelp();
            return exitOk;
        }
        if (strcmp(arg, "--version") == 0) {
            printVersion();
            return exitOk;
        }
        if (strncmp(arg, "--colours", 9) == 0 && (arg[9] == '\0' || arg[9] == '=')) {
            int problem = takeColoursSwitch(argc, argv, index);
            if (problem >= 0)
                return problem;
            continue;
        }
        const switchRule* rule = arg[1] == '-' ? nullptr : findSwitch(arg[1]);
        if (!rule)
            return refuseCommandLine(std::string("Unknown switch '") + arg + "'.");
        char* value = nullptr;
        int used = analyzeSwitch(argc, argv, index, value);
        // A setting keeps its value's buffer, and frees the one it held when
        // the switch is given again; a switch that keeps no text frees it here.
        std::unique_ptr<char[]> unkept;
        if (rule->value) {
            delete[] * rule->value;
            *rule->value = value;
        } else {
            unkept.reset(value);
        }
        std::string problem = convertValue(*rule, value);
        if (!problem.empty())
            return refuseCommandLine(problem);
        if (rule->kind == valueKind::seconds)
            setTimeBudget(timeBudgetFromInput);
        if (rule->kind == valueKind::exact && (exactMode == exactOn || exactMode == exactOnly) &&
            !exactAvailable()) {
            std::cout << "'-e " << value
                      << "' needs the exact check (nauty and Traces), which this build of "
                         "grafeq does not include."
                      << std::endl;
            return exitFailure;
        }
        if (rule->kind == valueKind::force) {
            force = 1;
            if (strcmp(value, "orce") != 0)
                std::cout << "Warning: I interpret '" << arg << "' as '-force'" << std::endl;
            std::cout << "OK. Entering force mode, the extension procedure runs (longer) until "
                         "filling 100% of its matrix elements."
                      << std::endl;
        }
        index += used; // a separate value is not positional
    }

    if (positional.empty())
        return refuseCommandLine(
            "No graphs given: a number of vertices or two graph files are needed.");
    if (positional.size() > 2)
        return refuseCommandLine(std::string("Too many graphs given: '") + positional[2] +
                                 "' would be a third; a number of vertices or two graph files "
                                 "are needed.");
    if (positional.size() == 1 && !parseVertexCount(positional[0], maxVtxGeneratedGraph))
        return refuseCommandLine(std::string("Not a number of vertices from 1 to ") +
                                 std::to_string(INT_MAX) + ": '" + positional[0] + "'.");
    if (coloursFileG != nullptr && positional.size() == 1)
        return refuseCommandLine("--colours needs two graph files: generated graphs have no "
                                 "colours.");
    if (coloursFileG != nullptr && strcmp(positional[0], "Tarvola") == 0)
        return refuseCommandLine("--colours does not go with the benchmark keyword: its "
                                 "DIMACS file gives the colours, as 'n V C' lines.");
    if (coloursFileG != nullptr && coloursFileH == nullptr)
        return refuseCommandLine("--colours must be given twice: the colours of the first graph, "
                                 "then those of the second.");
    // Standard input can be read once: it stands for one of the two files.
    if (positional.size() >= 2 && isStandardInputName(positional[0]) &&
        isStandardInputName(positional[1]))
        return refuseCommandLine(
            "Standard input ('-') can stand for one of the two graph files only.");
    return -1;
}

namespace {
// The record of the last run; kind error until the run gives a verdict.
runVerdict lastVerdict;

// The record of a run that ended before its verdict, with status: from the
// pair's sizes where it was read that far (driverStarted: a driver has set
// up this run's pair state, so that they are not an earlier run's).
runVerdict endedRecord(int status) {
    runVerdict v = driverStarted ? pairSizes() : runVerdict();
    v.kind = verdictKind::error;
    v.sure = v.early = false;
    v.decidedBy.clear();
    v.reason.clear();
    v.status = status;
    return v;
}

// The run of grafeqMain; a run that ends early throws runEnd out of it.
int runOnce(int argc, char* argv[]) {
    startRunClock();
    pairHeld = false;
    driverStarted = false;
    lastVerdict = endedRecord(exitFailure);
    std::vector<char*> positional;
    int status = scanCommandLine(argc, argv, positional);
    if (status >= 0)
        return status;
    status = checkOutputNames();
    if (status >= 0)
        return status;
    if (!checkWorkerEnvironment())
        return exitFailure;

    progressStart();
    try {
        seedRandom(static_cast<unsigned int>(randomSeed));
        runVerdict v = positional.size() == 1 ? genGraphsAndRun()
                                              : runOnThisInput(positional[0], positional[1]);
        // The status line goes before the verdict; saving allocates too
        // (buffers, the temporary file's name).
        progressEnd();
        lastVerdict = v;
        lastVerdict.status = finalStage(v);
        return lastVerdict.status;
    } catch (std::bad_alloc& e) {
        progressEnd();
        std::cout << "Out of memory! I need to exit. Exception message: " << e.what() << std::endl;
        sayGraphsNotSaved("the run ran out of memory");
        lastVerdict = endedRecord(exitFailure);
        return exitFailure;
    } catch (std::exception& e) {
        progressEnd();
        std::cout << "Exception " << e.what() << std::endl;
        sayGraphsNotSaved("the run failed");
        lastVerdict = endedRecord(exitFailure);
        return exitFailure;
    }
}
} // namespace

int checkOutputNames() {
    struct output {
        const char* sw;
        const char* name;
    };
    const output outputs[] = {{"-S", saveIsomFile}, {"-G", saveFirstG}, {"-H", saveSecG}};
    for (size_t i = 0; i < 3; i++)
        for (size_t j = i + 1; j < 3; j++)
            if (outputs[i].name && outputs[j].name &&
                sameOutputFile(outputs[i].name, outputs[j].name)) {
                std::cout << "The outputs of " << outputs[i].sw << " and " << outputs[j].sw
                          << " name the same file: '" << outputs[j].name
                          << "'; each output needs a file of its own." << std::endl;
                return exitFailure;
            }
    bool writable = true;
    for (const char* name : {saveFirstG, saveSecG})
        if (name && !graphSaveFormat(name))
            writable = false;
    return writable ? -1 : exitFileError;
}

namespace {
// The status of a run whose standard output may have failed: a write or
// flush that failed (a closed pipe, a full device) is told on standard
// error, and the run ends with status 2, as for any output that cannot be
// written, instead of a status its verdict never reached the reader with.
int checkStandardOutput(int status) {
    std::cout.flush();
    if (!std::cout.fail())
        return status;
    std::cerr << "grafeq: standard output cannot be written; what the run printed is lost"
              << std::endl;
    std::cout.clear();
    return exitFileError;
}

// The run, with its early ends caught.
int runAndCatch(int argc, char* argv[]) {
    try {
        return runOnce(argc, argv);
    } catch (const runEnd& end) {
        // The status line goes before the process ends, as after a verdict.
        progressEnd();
        // A run that ends on a sure verdict of its own checks (the counts of
        // edges or loops, a row of the forbidden matrix) still writes the
        // graphs asked for.
        int status = saveAskedGraphs(end.status);
        std::cout.flush();
        lastVerdict = endedRecord(status);
        if (end.decidedBy != nullptr) {
            lastVerdict.kind = verdictKind::notIsomorphic;
            lastVerdict.sure = true;
            lastVerdict.decidedBy = end.decidedBy;
            lastVerdict.reason = end.reason;
        }
        return status;
    }
}
} // namespace

const runVerdict& lastRunVerdict() {
    return lastVerdict;
}

int grafeqMain(int argc, char* argv[]) {
    if (batchRequested(argc, argv))
        return checkStandardOutput(batchMain(argc, argv));
    return checkStandardOutput(runAndCatch(argc, argv));
}
