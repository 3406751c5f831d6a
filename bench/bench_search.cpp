// Cost of the swap move evaluation and of one annealing attempt, the hot path
// of the search on hard pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "globals.h"
#include "individual.h"

namespace {

// A pair as the search sees it after the extension of a dense graph: every
// pair of G carries a value (1..4, so most pairs are nonzero and many agree by
// chance), H is G relabelled, and the mapping is a random bijection.
std::unique_ptr<indiv> makePair(int n) {
    std::mt19937 gen(42);
    std::uniform_int_distribution<unsigned int> val(0, 4);
    valueMatrix g = newValueMatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            g[i][j] = g[j][i] = val(gen);
    std::vector<int> p(n), q(n);
    for (int i = 0; i < n; i++)
        p[i] = q[i] = i;
    std::shuffle(p.begin(), p.end(), gen);
    std::shuffle(q.begin(), q.end(), gen);
    valueMatrix h = newValueMatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            h[p[i]][p[j]] = g[i][j];
    auto rec = std::make_unique<indiv>();
    rec->init(n, n, 0, g, h, new bitMatrix(n));
    for (int v = 0; v < n; v++) {
        rec->col[v] = q[v];
        rec->vtxOfCol[q[v]] = v;
    }
    rec->calcF();
    return rec;
}

void BM_valueMove(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto rec = makePair(n);
    std::mt19937 gen(1);
    std::uniform_int_distribution<int> vtx(0, n - 1);
    const int pairs = 4096;
    std::vector<int> us(pairs), vs(pairs);
    for (int i = 0; i < pairs; i++) {
        us[i] = vtx(gen);
        vs[i] = vtx(gen);
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rec->valueMove(us[i], vs[i]));
        i = (i + 1) & (pairs - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_valueMove)->Arg(100)->Arg(1000);

// One attempt as the annealing run makes it: two vertex draws, the move
// evaluation, the acceptance draw and test, and the exchange when accepted.
// The temperature is held at the given value (in hundredths) by keeping the
// attempt counter off the cooling points.
void BM_tryMoveSA(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto rec = makePair(n);
    seedRandom(0);
    tempe = state.range(1) / 100.0;
    rec->saMoves = 0;
    for (auto _ : state) {
        int a = randomInt(n);
        int b = randomInt(n);
        benchmark::DoNotOptimize(rec->tryMoveSA(b, a));
        if (rec->saMoves == 99998)
            rec->saMoves = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
// Hot (most moves pass), middling, and cold (nearly every worsening move is
// refused, the end of every run).
BENCHMARK(BM_tryMoveSA)->ArgsProduct({{100, 1000}, {100000, 100, 20}});

} // namespace
