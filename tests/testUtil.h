#pragma once
// Small helpers shared by the unit tests.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "globals.h"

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
