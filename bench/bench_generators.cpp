// Generation time of the pair generators in generation mode's usual sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "genGraphs.h"
#include "globals.h"

namespace {

// Each run starts like a fresh process: empty series, seed 0.
void freshState() {
    for (randomSeries* s : {&s1, &s2, &s3, &s4, &s5}) {
        delete[] s->elems;
        *s = randomSeries();
    }
    seedRandom(0);
}

template <long (*gen)(valueMatrix&, valueMatrix&, long, double)>
void benchGenerator(benchmark::State& state) {
    long n = state.range(0);
    long edges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshState();
        state.ResumeTiming();
        valueMatrix G = nullptr, H = nullptr;
        edges = gen(G, H, n, 0.5);
        benchmark::DoNotOptimize(G[0]);
        state.PauseTiming();
        freeValueMatrix(G);
        freeValueMatrix(H);
        state.ResumeTiming();
    }
    state.counters["edges"] = static_cast<double>(edges);
}

void randomRegular(benchmark::State& state) {
    benchGenerator<generateRandomRegularGraphs>(state);
}
void uniformRandom(benchmark::State& state) {
    benchGenerator<generateRandomGraphs>(state);
}

// One series of the size of a run's graphs, drawn anew as every pass does.
void seriesReGen(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    freshState();
    randomSeries s;
    for (auto _ : state) {
        s.reGen(n);
        benchmark::DoNotOptimize(s.elems[0]);
    }
    delete[] s.elems;
}

} // namespace

BENCHMARK(randomRegular)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(uniformRandom)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(seriesReGen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
