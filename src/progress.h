#pragma once
// The run's clocks and budget, and the status line a person sees on a
// terminal while a run goes on.
//
// The monotonic clock measures the timing report and the budget (-T); the
// budget counts from startRunClock(), at the beginning of the run, so that
// reading the files counts too. The status line is drawn on standard error,
// and only when standard error is a terminal: standard output never changes.

#include <string>
#include <vector>

#include "verdict.h"

/// Milliseconds on a monotonic clock, from an arbitrary fixed point.
long long monotonicMs();
/// The monotonic clock the timing report and the budget read; tests may
/// replace it.
typedef long long (*msClockFunction)();
/// Replaces the monotonic clock (null restores the system's).
void setMonotonicClock(msClockFunction fn);

/// The budget of a run when -T is not given, in seconds.
constexpr double defaultTimeBudget = 9999.0;
/// Sets the budget of the run (-T), in seconds (> 0).
void setTimeBudget(double seconds);
/// The budget of the run, in seconds.
double timeBudget();
/// Marks the beginning of the run: the budget and the status line's elapsed
/// time count from here.
void startRunClock();
/// Seconds since startRunClock().
double secondsElapsed();
/// Seconds of the budget that are left (0 or less when it is used up). The
/// exact decision gets this much time.
double secondsLeft();
/// True once the budget is used up. Reads the clock: call it between units of
/// work, not in the innermost loops.
bool budgetReached();
/// True once the budget is used up, as budgetReached; the first time it is
/// found so in a run, the piece "[Time budget of T s reached]" goes to
/// standard output, so that a reader can tell a phase the budget cut short
/// from one that ended on its own. Every phase looks at it between units of
/// work (see README.md, "-T"), and a phase that finds it true hands on the
/// mapping it has.
bool budgetStop();
/// Asks the phases to stop as at the budget's end, from any thread, but
/// without the budget's piece: budgetReached and budgetStop are true until
/// searchWithdrawStop. The exact step that runs beside the search stops it
/// so once it has a sure answer; searchStopRequested tells whether it did.
void searchRequestStop();
void searchWithdrawStop();
bool searchStopRequested();

/// Starts the status line when standard error is a terminal (otherwise does
/// nothing). It is redrawn a few times a second by a thread of its own from
/// what progressPhase and progressFitness last set, and erased by
/// progressEnd, which grafeqMain calls on every way out of a run.
void progressStart();
/// Names the phase the run is in ("reading", "extension", "construction",
/// "local search", "annealing", "exact check"); a string literal, or a
/// string that lives to the end of the run. Cheap; may be called from the
/// main thread at any time, whether or not the line is shown.
void progressPhase(const char* phase);
/// The phases named since the run began, each with the seconds from its
/// start to the next one's (the last: to now), in the order they ran.
std::vector<phaseTime> progressPhaseTimes();
/// Sets v's phases from the phase log and its total from the run's clock
/// (startRunClock): the one source of the times of every record of a run,
/// the verdict decidePair gives and the one the batch modes read back.
void stampRunTimes(runVerdict& v);
/// While quiet, progressStart draws nothing: the batch modes show a line of
/// their own for the whole batch.
void progressQuiet(bool quiet);
/// The current fitness of the mapping (the number of misplaced edges, each
/// counted from both ends); the line shows it and the best seen so far.
void progressFitness(double current);
/// Erases the status line and stops its thread; the next output starts at
/// the beginning of a clean line. Safe to call more than once.
void progressEnd();
/// The text of the status line as it would be drawn now (without the
/// carriage return and the erasure).
std::string progressText();
/// Back to the state of program start: default budget, no phase (and none
/// logged), no fitness.
void resetProgress();
