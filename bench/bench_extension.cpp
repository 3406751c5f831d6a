// One walk-count pass of the edge-value extension: the plain row additions
// of the reference pass, the bit-row kernel of the first step, and the row-addition
// kernel of later steps, on a random graph of density 0.5.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "globals.h"
#include "individual.h"
#include "myThreads.h"
#include "support/neighListPass.h"

namespace {

struct pair01 {
    int n = 0;
    valueMatrix a = nullptr;
    std::vector<int> from, to;
    bitMatrix bits;
};

void makeGraph(pair01& p, int n) {
    std::mt19937 gen(7);
    p.n = n;
    p.a = newValueMatrix(n);
    p.bits.reset(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            if (gen() & 1) {
                p.a[i][j] = p.a[j][i] = 1;
                p.from.push_back(i);
                p.to.push_back(j);
                p.bits.row(i)[j >> 6] |= uint64_t(1) << (j & 63);
                p.bits.row(j)[i >> 6] |= uint64_t(1) << (i & 63);
            }
}

void BM_plainPass(benchmark::State& state) {
    pair01 p;
    makeGraph(p, static_cast<int>(state.range(0)));
    indiv rec;
    rec.nrVtx = p.n;
    rec.maxEdg = static_cast<int>(p.from.size());
    valueMatrix next = newValueMatrix(p.n);
    neighListPass pass(rec);
    for (auto _ : state)
        pass.nextEdges(p.from.data(), p.to.data(), rec.maxEdg, p.a, next);
    freeValueMatrix(next);
    freeValueMatrix(p.a);
}

// Arguments: n, workers, the widest way the bit count may take (a
// bitKernel: 0 portable, 1 popcnt, 2 AVX2, 3 AVX-512; the processor's widest
// up to it), and the width of the cells (32 or 16 bits, as a dense pair's
// first step has them). The counter is the rate of 64-bit words ANDed and
// counted.
void BM_firstStepFromBits(benchmark::State& state) {
    pair01 p;
    makeGraph(p, static_cast<int>(state.range(0)));
    setWorkerCount(static_cast<int>(state.range(1)));
    limitKernels(static_cast<bitKernel>(state.range(2)));
    valueMatrix val = newValueMatrix(p.n);
    const bool narrow = state.range(3) == 16;
    if (narrow)
        narrowValueMatrix(val, p.n);
    auto pass = [&] {
        return narrow ? addWalksFromBits(p.bits, p.bits, true, 2u, narrowOf(val), true)
                      : addWalksFromBits(p.bits, p.bits, true, 2u, val, nullptr, true);
    };
    // One pass before the timing, so that the first iteration does not also
    // take the first touch of the values' pages.
    benchmark::DoNotOptimize(pass());
    for (auto _ : state)
        benchmark::DoNotOptimize(pass());
    const double cells = static_cast<double>(p.n) * (p.n + 1) / 2;
    state.counters["words"] = benchmark::Counter(cells * static_cast<double>(p.bits.words) *
                                                     static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
    usePortableKernels(false);
    setWorkerCount(0);
    freeValueMatrix(val);
    freeValueMatrix(p.a);
}

void BM_laterStepRowAdditions(benchmark::State& state) {
    pair01 p;
    makeGraph(p, static_cast<int>(state.range(0)));
    setWorkerCount(static_cast<int>(state.range(1)));
    valueMatrix next = newValueMatrix(p.n);
    for (auto _ : state)
        multiplyByAdjacency(p.bits, p.a, next);
    setWorkerCount(0);
    freeValueMatrix(next);
    freeValueMatrix(p.a);
}

} // namespace

BENCHMARK(BM_plainPass)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_firstStepFromBits)
    ->Args({1000, 1, 3, 32})
    ->Args({1000, 1, 0, 32})
    ->Args({2000, 1, 3, 32})
    ->Args({4000, 1, 3, 32})
    ->Args({4000, 1, 3, 16})
    ->Args({4000, 1, 2, 32})
    ->Args({4000, 1, 2, 16})
    ->Args({4000, 1, 0, 32})
    ->Args({4000, 2, 3, 16})
    ->Args({8000, 1, 3, 32})
    ->Args({8000, 1, 3, 16})
    ->Args({8000, 1, 2, 32})
    ->Args({8000, 1, 2, 16})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_laterStepRowAdditions)
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Args({2000, 2})
    ->Unit(benchmark::kMillisecond);
