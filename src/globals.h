#pragma once
// The globals of the problem, the settings and the search, declared once here,
// defined in the file that owns them, and grouped by who writes them. Two more
// live with the code they serve: the random stream randomNumbers (common.h)
// and the exact step's time limit exactTimeLimit (exact.h); the run's clocks
// and status line, the worker count and the pending temporary file of a save
// are private to their files. resetGlobals() gives the globals here and the
// time limit back their values of program start, and resets the clocks and
// the status line, so that tests can run in any order in one process; the
// program itself makes exactly one run per process.

#include <ctime>

#include "bitMatrix.h"
#include "common.h"
#include "randomSeries.h"

class indiv;
struct exactGraph;

// Problem state, set at pair setup (estrat).
extern valueMatrix edges;   ///< G's matrix: 0/1 adjacency, then G's values
extern valueMatrix target;  ///< H's matrix, the same way
extern bitMatrix forbidden; ///< vertex-to-colour pairs that are barred, a bit each
extern indiv* pop;          ///< the single candidate mapping
extern int maxVtx;          ///< order of G and H; 0 when the orders differ
extern int maxCol;          ///< number of colours, always maxVtx
extern int maxEdg;          ///< number of edges of G (equal to H's)
/// How the run holds its pair: the value matrices edges and target (with
/// pop's adjacency copies once prepare ran), or the edge lists edgesList and
/// targetList, in O(n + m) memory.
enum class pairForm { matrices, edgeLists };
/// The form of the pair of this run. Set only where the pair is read or
/// generated, or turned from one form into the other (estrat).
extern pairForm heldForm;
/// G as an edge list, when heldForm is edgeLists: -e only, a pair whose
/// matrices the memory guard refuses, or a file pair under -e auto until
/// its shape asks for the matrices. Null otherwise.
extern exactGraph* edgesList;
extern exactGraph* targetList; ///< H, the same way
// Changed by the solve phases (estrat) and the drivers (main).
extern double bestFit;      ///< best real fitness found
extern int bestResult;      ///< result of the solve phase: 0 = isomorphism
extern time_t tStart, tEnd; ///< start and end of the phase being timed
extern int exactSurelyNot;  ///< 1 when the exact step or its cheap check told G and H apart
extern int exactTried;      ///< 1 once the exact step has run in this run

// Settings, filled by the command line (main).
extern int force;                ///< 1 after -f: force mode
extern int genGraphType;         ///< generator type of generation mode
extern int maxVtxGeneratedGraph; ///< vertex count of generation mode
extern double densityFromInput;  ///< density for generator types 0 and 1
extern int randomSeed;           ///< seed given to srand
extern char* densityFromInputStr;
extern char* randomSeedStr;
extern char* genGraphTypeStr;
extern char* saveIsomFile; ///< -S: where the mapping is saved, null = not saved
extern char* saveFirstG;   ///< -G: where G is saved
extern char* saveSecG;     ///< -H: where H is saved
extern int inputFormat;    ///< -F: format code of both input files, 0 = by extension
/// Values of -e: when the exact step runs.
enum exactSwitch { exactAuto, exactOff, exactOn, exactOnly };
extern int exactMode;   ///< -e, an exactSwitch
extern int exactActive; ///< 1 when this run uses the exact step (set by the driver)

// Mapping search (individualCoefficients, individualSearch).
extern int* coefFreq;         ///< per vertex of G: how many vertices share its coefficient
extern int* orderedVtxGlobal; ///< G's vertices by ascending coefFreq (stable)
extern int* inConfl;          ///< conflict count per vertex, only during stage two of a pass
extern double tempe;          ///< current annealing temperature

// Random series of the pair generators and the benchmark relabelling
// (genGraphs).
extern randomSeries s1, s2, s3, s4, s5;

// Run timing (main).
extern time_t allTimeStart; ///< calendar second the timed part began
extern int allTimeStartMs;  ///< timeMs() at that moment

/// Gives every global above, and the five random series, its initial value.
void resetGlobals();
