#pragma once
// Small helpers shared by the unit tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "globals.h"

/// Whole-output regex for EXPECT_RUN_END: every character taken literally.
inline std::string exactly(const std::string& s) {
    std::string r = "^";
    for (char c : s) {
        if (std::string(".[]{}()\\*+?|^$").find(c) != std::string::npos)
            r += '\\';
        r += c;
    }
    return r + "$";
}

/// Every test starts from the program's initial state.
class grafeqTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGlobals();
        seedRandom(0);
    }
};

/// Builds an n x n 0/1 value matrix from an edge list (0-based).
inline valueMatrix matrixFromEdges(int n, const std::vector<std::pair<int, int>>& e) {
    valueMatrix m = newValueMatrix(n);
    for (auto [a, b] : e) {
        m[a][b] = 1;
        m[b][a] = 1;
    }
    return m;
}

/// H = G relabelled: H[p[i]][p[j]] = G[i][j].
inline valueMatrix relabel(valueMatrix g, int n, const std::vector<int>& p) {
    valueMatrix h = newValueMatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            h[p[i]][p[j]] = g[i][j];
    return h;
}

/// Frees, when it ends, the matrices a test hands it: those it builds for a
/// record or a generator, which the caller owns.
class matrixKeeper {
public:
    matrixKeeper() = default;
    matrixKeeper(const matrixKeeper&) = delete;
    matrixKeeper& operator=(const matrixKeeper&) = delete;
    ~matrixKeeper() {
        for (valueMatrix m : values)
            freeValueMatrix(m);
        for (byteMatrix m : bytes)
            freeByteMatrix(m);
    }
    /// Keeps m (once, however often it is handed in); returns it.
    valueMatrix keep(valueMatrix m) { return keepIn(values, m); }
    byteMatrix keep(byteMatrix m) { return keepIn(bytes, m); }
    /// A new n x n bit matrix, all clear, kept until the keeper ends.
    bitMatrix* newBits(int n) {
        bits.push_back(std::make_unique<bitMatrix>(n));
        return bits.back().get();
    }

private:
    template <class M> static M keepIn(std::vector<M>& list, M m) {
        if (std::find(list.begin(), list.end(), m) == list.end())
            list.push_back(m);
        return m;
    }
    std::vector<valueMatrix> values;
    std::vector<byteMatrix> bytes;
    std::vector<std::unique_ptr<bitMatrix>> bits;
};

/// Captures what a piece of code writes to std::cout.
class coutCapture {
public:
    coutCapture() : old(std::cout.rdbuf(buf.rdbuf())) {}
    ~coutCapture() { std::cout.rdbuf(old); }
    std::string str() const { return buf.str(); }

private:
    std::ostringstream buf;
    std::streambuf* old;
};

/// Inside EXPECT_EXIT: sends std::cout to stderr, where the death-test regex looks.
inline void coutToStderr() {
    std::cout.rdbuf(std::cerr.rdbuf());
}

/// How a piece of code run in this process ended: by ending the run
/// (runEnd, with its status) or by returning, and what it printed.
struct runOutcome {
    bool ended = false;
    int status = -1;
    std::string out;
};

/// Runs body with std::cout captured; a runEnd it throws is caught here.
template <class F> runOutcome runCatchingEnd(F&& body) {
    runOutcome r;
    coutCapture capture;
    try {
        body();
    } catch (const runEnd& end) {
        r.ended = true;
        r.status = end.status;
    }
    r.out = capture.str();
    return r;
}

/// The in-process form of EXPECT_EXIT for an orderly end of the run: the
/// statement must end the run (endRun) with this status, and what it printed
/// on std::cout must contain a match of the regex (the death tests' kind of
/// regex, so that ^ and $ anchor at the whole output).
#define EXPECT_RUN_END(statement, code, regex)                                                     \
    do {                                                                                           \
        runOutcome outcome_ = runCatchingEnd([&] { statement; });                                  \
        EXPECT_TRUE(outcome_.ended) << #statement " did not end the run";                          \
        EXPECT_EQ(outcome_.status, code) << #statement;                                            \
        EXPECT_TRUE(                                                                               \
            ::testing::internal::RE::PartialMatch(outcome_.out, ::testing::internal::RE(regex)))   \
            << #statement " printed:\n"                                                            \
            << outcome_.out;                                                                       \
    } while (0)
