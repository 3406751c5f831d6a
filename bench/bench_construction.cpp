// Cost of the greedy construction of the first mapping in its worst case:
// two random regular graphs of density 0.5 that are not isomorphic, each with
// two isolated vertices, so that the first vertex finds its colour and almost
// no position after it finds a colour of score 0. The first mapping then
// leaves nearly every pair in conflict (the "conflicts" counter). Beside it,
// the default job's pair (a random regular graph and a relabelled copy),
// whose positions mostly find a colour of score 0. Each runs with the
// table of agreements as the program starts it, and with the scores counted
// over the coloured vertices throughout (the construction without a table).
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "genGraphs.h"
#include "globals.h"
#include "individual.h"

namespace {

// A random regular graph on n - 2 vertices drawn from seed, and two isolated
// vertices at the end.
valueMatrix regularWithTwoIsolated(int n, unsigned seed) {
    seedRandom(seed);
    valueMatrix g = nullptr, relabelled = nullptr;
    generateRandomRegularGraphs(g, relabelled, n - 2, 0.5);
    freeValueMatrix(relabelled);
    valueMatrix m = newValueMatrix(n);
    for (int i = 0; i < n - 2; i++)
        for (int j = 0; j < n - 2; j++)
            m[i][j] = g[i][j];
    freeValueMatrix(g);
    return m;
}

// The pair, extended and with its forbidden matrix, ready for loadColoring.
struct constructionPair {
    valueMatrix g = nullptr, h = nullptr;
    bitMatrix forb;
    indiv rec;
    constructionPair(int n, bool worst) : forb(n) {
        if (worst) {
            g = regularWithTwoIsolated(n, 1);
            h = regularWithTwoIsolated(n, 2);
        } else {
            seedRandom(3);
            generateRandomRegularGraphs(g, h, n, 0.5);
        }
        std::ostringstream quiet;
        std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
        rec.init(n, n, 0, g, h, &forb);
        rec.expandEdgeValues();
        rec.buildForbidden();
        std::cout.rdbuf(out);
    }
    ~constructionPair() {
        freeValueMatrix(g);
        freeValueMatrix(h);
    }
    void uncolour() {
        for (int v = 0; v < rec.nrVtx; v++)
            rec.col[v] = rec.vtxOfCol[v] = -1;
        rec.phase = indiv::extended;
    }
};

void construct(benchmark::State& state, bool worst, double tableFactor, double tableReads) {
    const int n = static_cast<int>(state.range(0));
    // The coefficient order of an earlier pair has that pair's size.
    resetGlobals();
    auto pair = std::make_unique<constructionPair>(n, worst);
    setConstructionTable(tableFactor, tableReads);
    for (auto _ : state) {
        state.PauseTiming();
        pair->uncolour();
        state.ResumeTiming();
        pair->rec.loadColoring();
    }
    setConstructionTable(kTableAfter, kTableAfterReads);
    pair->rec.buildEdgeListDeleteFirst();
    state.counters["conflicts"] = pair->rec.calcF();
}

// The worst case as the program runs it.
void BM_construction(benchmark::State& state) {
    construct(state, true, kTableAfter, kTableAfterReads);
}
BENCHMARK(BM_construction)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

// Every score counted over the coloured vertices, the table never used.
void BM_constructionByScores(benchmark::State& state) {
    construct(state, true, -1.0, 0);
}
BENCHMARK(BM_constructionByScores)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The default job's pair.
void BM_constructionRelabelled(benchmark::State& state) {
    construct(state, false, kTableAfter, kTableAfterReads);
}
BENCHMARK(BM_constructionRelabelled)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_constructionRelabelledByScores(benchmark::State& state) {
    construct(state, false, -1.0, 0);
}
BENCHMARK(BM_constructionRelabelledByScores)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
