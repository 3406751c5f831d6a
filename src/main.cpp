#include "main.h"

#include <cassert>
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
#include <new>
#include <vector>

#include "estrat.h"
#include "graphFiles.h"
#include "myThreads.h"

time_t allTimeStart = 0;
int allTimeStartMs = 0;

namespace {
clockFunction nowFunction = time;

time_t now() {
    return nowFunction(nullptr);
}

// Where the usage text points for the binary pair format.
const char* const kBinaryFormatPointer = "described under \"Input formats\" in README.md";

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
                 "(see file formats bellow)\n\n";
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
}

// A value longer than its buffer is refused like a missing one: the usage
// text and status 1.
int analyzeSwitch(int argc, char* argv[], int index, char*& out) {
    out = new char[kValueBufferSize];
    out[0] = '\0';
    const char* arg = argv[index];
    const char* value;
    int used;
    if (strlen(arg) != 2) {
        value = arg + 2;
        used = 0;
    } else if (index < argc - 1) {
        value = argv[index + 1];
        if (value[0] == '-') {
            printUssage();
            exit(exitFailure);
        }
        used = 1;
    } else {
        printUssage();
        exit(exitFailure);
    }
    if (strlen(value) >= kValueBufferSize) {
        printUssage();
        exit(exitFailure);
    }
    strcpy(out, value);
    return used;
}

int timeMs() {
    // Wraps modulo 2^32 like the 32-bit product it stands for, without overflow.
    uint32_t ms = static_cast<uint32_t>(static_cast<uint64_t>(now()) * 1000u);
    return static_cast<int>(ms);
}

namespace {
int msSinceStart() {
    return static_cast<int>(static_cast<uint32_t>(timeMs()) -
                            static_cast<uint32_t>(allTimeStartMs));
}

long secondsSinceStart() {
    return static_cast<long>(now() - allTimeStart);
}

void startTimer() {
    allTimeStartMs = timeMs();
    allTimeStart = now();
}
} // namespace

// The diagonal is compared too: a loop must be mapped onto a loop. For
// loop-free graphs that adds nothing.
int testSolution() {
    const int* col = pop->col;
    for (int i = 0; i < maxVtx; i++) {
        const char* g = pop->adjG[i];
        const char* h = pop->adjH[col[i]];
        for (int j = 0; j < maxVtx; j++)
            if (h[col[j]] != g[j])
                return 0;
    }
    return 1;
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
// Steps 5 to 7 shared by both drivers: solve, verify, report.
void solveAndReport() {
    bestResult = go();
    if (bestResult == 0) {
        if (countLoops() == 0) {
            assert(testSolution());
        } else if (!testSolution()) {
            // The search does not see loops; a mapping that does not carry
            // loops onto loops is not an isomorphism.
            bestResult = 1;
        }
    }
    if (bestResult != 0)
        std::cout << ",non-isomorphic graphs";
    else
        std::cout << ",Isomorphism verified (use '-S ' to save it)";
    printTimesLogStat();
}
} // namespace

void runOnThisInput(const char* file1, const char* file2) {
    preInit();
    loadGraphs(file1, file2);
    startTimer();
    std::cout << ", maxVtx=" << maxVtx << ", maxEdg=" << maxEdg << std::flush;
    solveAndReport();
}

void genGraphsAndRun() {
    preInit();
    genGraphs(maxVtxGeneratedGraph, densityFromInput, genGraphType);
    std::cout << "Generated graph with maxVtx=";
    startTimer();
    std::cout << std::setw(6) << maxVtx << ", maxEdg=" << std::setw(10) << maxEdg
              << " =>timer started:" << std::flush;
    solveAndReport();
}

namespace {
// Verdict and saving, after a run that ended normally. Returns the exit
// status: 0, or 2 when a file asked for could not be written.
int finalStage() {
    int status = exitOk;
    if (bestResult != 0) {
        std::cout << "\nFINAL RESULT: The graph are probably NOT isomorphic.\n\n";
        if (force == 0)
            std::cout << "NOTE: if you add the '-force' switch to the same command, a more exact "
                         "return might be given.\n";
    } else {
        assert(testSolution());
        std::cout << "\nFINAL RESULT: The graphs ARE surely isomorphic.\n\n";
        if (saveIsomFile) {
            std::cout << "Saving solution to the '" << saveIsomFile << "' file...";
            if (saveSolution(saveIsomFile, pop->col, maxVtx))
                std::cout << "Done.\n";
            else
                status = exitFileError;
        }
    }
    if (saveFirstG) {
        std::cout << "Saving the first graph as '" << saveFirstG << "...";
        if (saveGraph(saveFirstG, maxVtx, maxEdg, pop->adjG))
            std::cout << "Done.\n";
        else
            status = exitFileError;
    }
    if (saveSecG) {
        std::cout << "Saving the second graph as '" << saveSecG << "...";
        if (saveGraph(saveSecG, maxVtx, maxEdg, pop->adjH))
            std::cout << "Done. \n          (Attention: I always assume the saved graphs have "
                         "identical numbers of edges and vertices)\n";
        else
            status = exitFileError;
    }
    return status;
}

// Generation mode needs a positive whole number of vertices.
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
} // namespace

int scanCommandLine(int argc, char* argv[], std::vector<char*>& positional) {
    // Positional arguments are those that are neither switches nor the
    // separate value of the switch before them, wherever they stand.
    positional.clear();
    for (int index = 1; index < argc; index++) {
        char* arg = argv[index];
        if (arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        int used = 0;
        switch (arg[1]) {
        case 'S':
            used = analyzeSwitch(argc, argv, index, saveIsomFile);
            break;
        case 'G':
        case 'g':
            used = analyzeSwitch(argc, argv, index, saveFirstG);
            break;
        case 'H':
        case 'h':
            used = analyzeSwitch(argc, argv, index, saveSecG);
            break;
        case 'd':
            used = analyzeSwitch(argc, argv, index, densityFromInputStr);
            sscanf(densityFromInputStr, "%lf", &densityFromInput);
            break;
        case 's':
            used = analyzeSwitch(argc, argv, index, randomSeedStr);
            sscanf(randomSeedStr, "%d", &randomSeed);
            break;
        case 't':
            used = analyzeSwitch(argc, argv, index, genGraphTypeStr);
            sscanf(genGraphTypeStr, "%d", &genGraphType);
            break;
        case 'f': {
            char* value = nullptr;
            used = analyzeSwitch(argc, argv, index, value);
            force = 1;
            if (strcmp(value, "orce") != 0)
                std::cout << "Warning: I interpret '" << arg << "' as '-force'" << std::endl;
            std::cout << "OK. Entering force mode, the extension procedure runs (longer) until "
                         "filling 100% of its matrix elements."
                      << std::endl;
            break;
        }
        default:
            printUssage();
            return exitFailure;
        }
        index += used; // a separate value is not positional
    }

    if (positional.empty()) {
        printUssage();
        return exitFailure;
    }
    if (positional.size() == 1 && !parseVertexCount(positional[0], maxVtxGeneratedGraph)) {
        printUssage();
        return exitFailure;
    }
    return -1;
}

int grafeqMain(int argc, char* argv[]) {
    std::vector<char*> positional;
    int status = scanCommandLine(argc, argv, positional);
    if (status >= 0)
        return status;
    if (!checkWorkerEnvironment())
        return exitFailure;

    try {
        seedRandom(static_cast<unsigned int>(randomSeed));
        if (positional.size() == 1)
            genGraphsAndRun();
        else
            runOnThisInput(positional[0], positional[1]);
    } catch (std::bad_alloc& e) {
        std::cout << "Out of memory! I need to exit. Exception message: " << e.what() << std::endl;
        return exitFailure;
    } catch (std::exception& e) {
        std::cout << "Exception " << e.what() << std::endl;
        return exitFailure;
    }
    return finalStage();
}
