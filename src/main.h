#pragma once
// Command-line front end: the switches, the usage text, the two run drivers,
// the verification of a mapping found, the timing report and the verdict.

#include <ctime>
#include <string>
#include <vector>

#include "globals.h"
#include "verdict.h"

/// The whole program: switch scan, mode choice, one run, verdict and saving.
/// Returns the exit status; a run that ends early (runEnd, from endRun
/// anywhere inside) ends the status line and returns its status here.
int grafeqMain(int argc, char* argv[]);
/// The record of the last run of grafeqMain (not of a batch): its verdict
/// and its exit status; for a run that ended before a verdict, kind error
/// (a sure negative of its own checks, such as the colour multisets, is
/// notIsomorphic and sure), with the pair's sizes where it was read that
/// far and no reason (the run's last line holds it).
const runVerdict& lastRunVerdict();
/// The switch scan and the mode checks: fills the settings and the positional
/// arguments. Returns -1 when a run should follow, 0 after --help or
/// --version (printed), else 1 after a refusal (its line and the usage text
/// printed). Ends the run with status 1 (endRun) on a switch without its value.
int scanCommandLine(int argc, char* argv[], std::vector<char*>& positional);
/// Prints the line naming the problem of a command line, then the usage text;
/// returns exitFailure.
int refuseCommandLine(const std::string& problem);
/// Checks the -S/-G/-H names before a run: two that name the same file are
/// refused with status 1, a graph name whose format cannot be written with
/// the message the save would print and status 2. Returns -1 when all is well.
int checkOutputNames();
/// Stores in out a new 1000-byte buffer with the switch's value; returns the
/// number of extra arguments used (0 glued, 1 separate). Ends the run
/// (endRun, status 1) on no value or one too long, with nothing allocated.
int analyzeSwitch(int argc, char* argv[], int index, char*& out);
/// Prints the usage text.
void printUssage();
/// Milliseconds of the monotonic clock (monotonicMs), in wrapping 32-bit
/// arithmetic: only differences of two readings mean something.
int timeMs();
/// 1 when pop->col is an isomorphism between the adjacency copies.
int testSolution();
/// Ends the run with status 1 (endRun) after a line saying that a mapping
/// failed its check: no verdict rests on a mapping that is not an isomorphism.
[[noreturn]] void failedMappingCheck();
/// The check behind every "ARE surely isomorphic", in every build type
/// (NDEBUG too): returns when testSolution holds, else failedMappingCheck.
void requireCheckedMapping();
/// Ends the progress line with the timings of the timed part.
void printTimesLogStat();
/// File mode run: reads the pair and decides it (decidePair), printing the
/// run's line; returns the verdict, which the caller prints. Input errors
/// still end the run (endRun).
runVerdict runOnThisInput(const char* file1, const char* file2);
/// Generation mode run, the same way.
runVerdict genGraphsAndRun();

/// The calendar clock allTimeStart is read from; tests may replace it.
typedef time_t (*clockFunction)(time_t*);
/// Replaces the clock (null restores the standard library's time).
void setClock(clockFunction fn);
