#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

long long systemMonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

msClockFunction msClock = systemMonotonicMs;
double budgetSeconds = defaultTimeBudget;
long long runStartMs = 0;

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
bool atExitRegistered = false;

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

void drawLoop() {
    std::unique_lock<std::mutex> lock(drawLock);
    while (!stopDrawing) {
        std::string text = progressText();
        // One line only: a line that wraps could not be erased by "\r".
        size_t width = terminalWidth();
        if (text.size() >= width)
            text.resize(width > 1 ? width - 1 : 0);
        writeAll(kErase + text);
        wake.wait_for(lock, std::chrono::milliseconds(kRefreshMs), [] { return stopDrawing; });
    }
}

void endAtExit() {
    progressEnd();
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
    runStartMs = monotonicMs();
}

double secondsElapsed() {
    return static_cast<double>(monotonicMs() - runStartMs) / 1000.0;
}

double secondsLeft() {
    return budgetSeconds - secondsElapsed();
}

bool budgetReached() {
    return secondsLeft() <= 0.0;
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
    if (drawer || !isatty(STDERR_FILENO))
        return;
    if (!atExitRegistered) {
        atexit(endAtExit);
        atExitRegistered = true;
    }
    stopDrawing = false;
    drawer = new std::thread(drawLoop);
}

void progressPhase(const char* name) {
    phase.store(name);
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
    writeAll(kErase);
}

void resetProgress() {
    budgetSeconds = defaultTimeBudget;
    runStartMs = monotonicMs();
    phase.store(nullptr);
    currentFit.store(-1.0);
    bestSeen.store(-1.0);
}
