#include "progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>
#include <vector>

namespace {

long long systemMonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

msClockFunction msClock = systemMonotonicMs;
double budgetSeconds = defaultTimeBudget;
long long runStartMs = 0;
bool budgetPieceShown = false;

// Written by the main thread, read by the drawing thread.
std::atomic<const char*> phase{nullptr};
std::atomic<double> currentFit{-1.0};
std::atomic<double> bestSeen{-1.0};

// The drawing thread. Never destroyed: it is joined by progressEnd, which
// also runs at exit, so that no joinable thread is left to a destructor.
std::thread* drawer = nullptr;
std::mutex drawLock;
std::condition_variable wake;
bool stopDrawing = false;

// The phases of the run so far, each with the reading of the system's clock
// at its start (not the replaceable one: the log reads no clock of the run's
// budget); main thread only.
std::vector<std::pair<const char*, long long>> phaseStarts;
// Set by the batch modes, which draw a line of their own.
bool statusLineQuiet = false;

// Redraws per second at most.
const int kRefreshMs = 250;

/// Columns of the terminal on standard error (80 when unknown).
size_t terminalWidth() {
    struct winsize ws;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

void writeAll(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t w = write(STDERR_FILENO, s.data() + done, s.size() - done);
        if (w <= 0)
            return;
        done += static_cast<size_t>(w);
    }
}

// "\r" and "erase to the end of the line".
const char* const kErase = "\r\033[K";

// When standard output is the same terminal, the progress line of standard
// output grows on the row of the cursor, so the status line goes on the row
// below it, and the cursor is put back where standard output left it. To
// know that column, standard output goes through sharedTerminalBuf, which
// writes every piece at once under drawLock, so that the two streams never
// interleave inside an escape sequence.
class sharedTerminalBuf : public std::streambuf {
public:
    explicit sharedTerminalBuf(std::streambuf* to) : inner(to) {}
    std::streambuf* inner;
    size_t column = 0; ///< characters since the last newline; under drawLock

protected:
    int overflow(int c) override {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        char ch = static_cast<char>(c);
        put(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        put(s, n);
        return n;
    }
    int sync() override {
        std::lock_guard<std::mutex> lock(drawLock);
        return inner->pubsync();
    }

private:
    void put(const char* s, std::streamsize n) {
        std::lock_guard<std::mutex> lock(drawLock);
        inner->sputn(s, n);
        inner->pubsync();
        for (std::streamsize i = 0; i < n; i++)
            column = s[i] == '\n' ? 0 : column + 1;
    }
};

sharedTerminalBuf* sharedOut = nullptr;

// The stop signals, while the line is shown: their handler erases it and
// then ends the process by the signal, with the action that was there
// before. It may use only plain memory and async-signal-safe calls.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kNrStopSignals = sizeof kStopSignals / sizeof kStopSignals[0];
struct sigaction actionBefore[kNrStopSignals];
bool handlerSet[kNrStopSignals];
// What erases the line: on a terminal of its own, the row of the line; on
// one shared with standard output, what is right of the cursor and the row
// below, where the cursor then stays, on a clean row under the output.
const char* volatile eraseOnStop = "\r\033[K";

void eraseAndStop(int sig) {
    const char* erase = eraseOnStop;
    size_t left = strlen(erase);
    while (left > 0) {
        ssize_t w = write(STDERR_FILENO, erase, left);
        if (w <= 0)
            break;
        erase += w;
        left -= static_cast<size_t>(w);
    }
    for (int i = 0; i < kNrStopSignals; i++)
        if (kStopSignals[i] == sig)
            sigaction(sig, &actionBefore[i], nullptr);
    raise(sig); // delivered with the action before once this handler returns
}

void catchStopSignals() {
    eraseOnStop = sharedOut ? "\033[K\n\033[K" : "\r\033[K";
    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_handler = eraseAndStop;
    sigemptyset(&act.sa_mask);
    for (int sig : kStopSignals)
        sigaddset(&act.sa_mask, sig);
    for (int i = 0; i < kNrStopSignals; i++) {
        sigaction(kStopSignals[i], nullptr, &actionBefore[i]);
        // A signal the process ignores stays ignored.
        handlerSet[i] = actionBefore[i].sa_handler != SIG_IGN;
        if (handlerSet[i])
            sigaction(kStopSignals[i], &act, nullptr);
    }
}

void releaseStopSignals() {
    for (int i = 0; i < kNrStopSignals; i++)
        if (handlerSet[i]) {
            sigaction(kStopSignals[i], &actionBefore[i], nullptr);
            handlerSet[i] = false;
        }
}

/// True when standard output and standard error are the same terminal.
bool outputSharesTheTerminal() {
    struct stat out, err;
    return isatty(STDOUT_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

// Back to the cursor's column on the row above (the row of standard output).
std::string backToOutput(size_t width) {
    size_t col = sharedOut->column % width;
    return "\033[A\r" + (col > 0 ? "\033[" + std::to_string(col) + "C" : std::string());
}

// Called with drawLock held. text empty: erase only.
void draw(const std::string& text, size_t width) {
    if (!sharedOut) {
        writeAll(kErase + text);
        return;
    }
    // What was left right of the cursor (a status line that standard output
    // wrapped onto), then the row below.
    writeAll("\033[K\n\033[K" + text + backToOutput(width));
}

// One drawing of the status line; drawLock held.
void drawOnce() {
    std::string text = progressText();
    // One row only: a line that wraps could not be erased.
    size_t width = terminalWidth();
    if (text.size() >= width)
        text.resize(width > 1 ? width - 1 : 0);
    // Standard output that just filled a row leaves the cursor in a state
    // no movement can restore: wait for its next character.
    if (!sharedOut || sharedOut->column == 0 || sharedOut->column % width != 0)
        draw(text, width);
}

sigset_t stopSignalSet() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : kStopSignals)
        sigaddset(&stops, sig);
    return stops;
}

void drawLoop() {
    // The stop signals go to another thread, so that their erasure never
    // lands inside a drawing of this one.
    sigset_t stops = stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::unique_lock<std::mutex> lock(drawLock);
    for (;;) {
        wake.wait_for(lock, std::chrono::milliseconds(kRefreshMs), [] { return stopDrawing; });
        if (stopDrawing)
            break;
        drawOnce();
    }
}

} // namespace

long long monotonicMs() {
    return msClock();
}

void setMonotonicClock(msClockFunction fn) {
    msClock = fn ? fn : systemMonotonicMs;
}

void setTimeBudget(double seconds) {
    budgetSeconds = seconds;
}

double timeBudget() {
    return budgetSeconds;
}

void startRunClock() {
    budgetPieceShown = false;
    runStartMs = monotonicMs();
}

double secondsElapsed() {
    return static_cast<double>(monotonicMs() - runStartMs) / 1000.0;
}

double secondsLeft() {
    return budgetSeconds - secondsElapsed();
}

namespace {
// Raised from the thread of the exact step that runs beside the search.
std::atomic<bool> searchStopAsked{false};
} // namespace

void searchRequestStop() {
    searchStopAsked.store(true);
}

void searchWithdrawStop() {
    searchStopAsked.store(false);
}

bool searchStopRequested() {
    return searchStopAsked.load();
}

bool budgetReached() {
    return searchStopAsked.load() || secondsLeft() <= 0.0;
}

bool budgetStop() {
    if (searchStopAsked.load())
        return true;
    if (!budgetReached())
        return false;
    if (!budgetPieceShown) {
        budgetPieceShown = true;
        std::cout << "[Time budget of " << budgetSeconds << " s reached]" << std::flush;
    }
    return true;
}

std::string progressText() {
    char buf[200];
    const char* p = phase.load();
    int len = snprintf(buf, sizeof buf, "grafeq: %s, %.1f s", p ? p : "starting", secondsElapsed());
    std::string text(buf, len > 0 ? static_cast<size_t>(len) : 0);
    double cur = currentFit.load();
    if (cur >= 0) {
        snprintf(buf, sizeof buf, ", fitness %.0f (best %.0f)", cur, bestSeen.load());
        text += buf;
    }
    return text;
}

void progressStart() {
    if (drawer || statusLineQuiet || !isatty(STDERR_FILENO))
        return;
    stopDrawing = false;
    if (outputSharesTheTerminal()) {
        std::cout.flush();
        sharedOut = new sharedTerminalBuf(std::cout.rdbuf());
        std::cout.rdbuf(sharedOut);
    }
    catchStopSignals();
    // The first drawing is made here, so that even a run that ends at once
    // has shown its line; the stop signals wait for it, as they wait for the
    // drawing thread's.
    {
        sigset_t stops = stopSignalSet(), before;
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        {
            std::lock_guard<std::mutex> lock(drawLock);
            drawOnce();
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    drawer = new std::thread(drawLoop);
}

void progressPhase(const char* name) {
    phase.store(name);
    phaseStarts.emplace_back(name, systemMonotonicMs());
}

std::vector<phaseTime> progressPhaseTimes() {
    std::vector<phaseTime> times;
    const long long now = systemMonotonicMs();
    for (size_t k = 0; k < phaseStarts.size(); k++) {
        long long end = k + 1 < phaseStarts.size() ? phaseStarts[k + 1].second : now;
        times.push_back(
            {phaseStarts[k].first, static_cast<double>(end - phaseStarts[k].second) / 1000.0});
    }
    return times;
}

void stampRunTimes(runVerdict& v) {
    v.phases = progressPhaseTimes();
    v.totalSeconds = secondsElapsed();
}

void progressQuiet(bool quiet) {
    statusLineQuiet = quiet;
}

void progressFitness(double current) {
    currentFit.store(current);
    double best = bestSeen.load();
    if (best < 0 || current < best)
        bestSeen.store(current);
}

void progressEnd() {
    if (!drawer)
        return;
    {
        std::lock_guard<std::mutex> lock(drawLock);
        stopDrawing = true;
    }
    wake.notify_all();
    drawer->join();
    delete drawer;
    drawer = nullptr;
    std::lock_guard<std::mutex> lock(drawLock);
    draw("", terminalWidth());
    releaseStopSignals();
    if (sharedOut) {
        std::cout.rdbuf(sharedOut->inner);
        delete sharedOut;
        sharedOut = nullptr;
    }
}

void resetProgress() {
    budgetSeconds = defaultTimeBudget;
    budgetPieceShown = false;
    runStartMs = monotonicMs();
    phase.store(nullptr);
    phaseStarts.clear();
    currentFit.store(-1.0);
    bestSeen.store(-1.0);
}
