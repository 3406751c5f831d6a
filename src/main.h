#pragma once
// Command-line front end: the switches, the usage text, the two run drivers,
// the verification of a mapping found, the timing report and the verdict.

#include <ctime>
#include <vector>

#include "globals.h"

/// The whole program: switch scan, mode choice, one run, verdict and saving.
/// Returns the exit status.
int grafeqMain(int argc, char* argv[]);
/// The switch scan and the mode checks: fills the settings and the positional
/// arguments. Returns -1 when a run should follow, else the status to exit
/// with (the usage text has been printed). May end the process (a switch
/// without its value).
int scanCommandLine(int argc, char* argv[], std::vector<char*>& positional);
/// Stores in out a new 1000-byte buffer with the switch's value; returns the
/// number of extra arguments used (0 glued, 1 separate). Exits on no value.
int analyzeSwitch(int argc, char* argv[], int index, char*& out);
/// Prints the usage text.
void printUssage();
/// Calendar seconds times 1000, in wrapping 32-bit arithmetic.
int timeMs();
/// 1 when pop->col is an isomorphism between the adjacency copies.
int testSolution();
/// Ends the progress line with the timings of the timed part.
void printTimesLogStat();
/// File mode run.
void runOnThisInput(const char* file1, const char* file2);
/// Generation mode run.
void genGraphsAndRun();

/// The calendar clock the timing report reads; tests may replace it.
typedef time_t (*clockFunction)(time_t*);
/// Replaces the clock (null restores the standard library's time).
void setClock(clockFunction fn);
