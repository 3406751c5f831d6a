// Speed of the graph file readers, in bytes of file per second, on the files
// grafeq saves for a random regular pair of density 0.5 (DIMACS and matrix)
// and on the same graph as a binary file listing each neighbour both ways.
// The files are made once in ${GRAFEQ_BENCH_DIR:-/tmp/grafeq-bench-readers}
// and read from the page cache. Pin the run to one core for per-core figures:
//   taskset -c 0 build/bench/bench_readers
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "formats/graphFiles.h"
#include "genGraphs.h"
#include "globals.h"

namespace {

std::string benchDir() {
    const char* d = getenv("GRAFEQ_BENCH_DIR");
    std::string dir = d != nullptr && *d != '\0' ? d : "/tmp/grafeq-bench-readers";
    mkdir(dir.c_str(), 0755);
    return dir;
}

bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && st.st_size > 0;
}

/// Binary pair-database file of A: every vertex lists all its neighbours.
void saveBinary(const std::string& name, int n, byteMatrix A) {
    FILE* f = fopen(name.c_str(), "wb");
    auto word = [f](int v) {
        fputc(v & 0xFF, f);
        fputc((v >> 8) & 0xFF, f);
    };
    word(n);
    for (int i = 0; i < n; i++) {
        int k = 0;
        for (int j = 0; j < n; j++)
            k += A[i][j] == 1;
        word(k);
        for (int j = 0; j < n; j++)
            if (A[i][j] == 1)
                word(j);
    }
    fclose(f);
}

/// The three files of a random regular graph on n vertices; made when
/// missing.
std::string graphFiles(int n) {
    std::string base = benchDir() + "/g" + std::to_string(n);
    if (exists(base + ".col") && exists(base + ".mat") && exists(base + ".A00"))
        return base;
    // The generator's series keep the length of their first use.
    for (randomSeries* s : {&s1, &s2, &s3, &s4, &s5}) {
        delete[] s->elems;
        *s = randomSeries();
    }
    seedRandom(7);
    valueMatrix G = nullptr, H = nullptr;
    long m = generateRandomRegularGraphs(G, H, n, 0.5);
    byteMatrix A = newByteMatrix(n, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            A[i][j] = G[i][j] != 0 ? 1 : 0;
    std::ostringstream quiet;
    std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
    saveGraphDimacs((base + ".col").c_str(), n, static_cast<int>(m), A);
    saveGraphMat((base + ".mat").c_str(), n, static_cast<int>(m), A);
    std::cout.rdbuf(old);
    saveBinary(base + ".A00", n, A);
    freeByteMatrix(A);
    freeValueMatrix(G);
    freeValueMatrix(H);
    return base;
}

template <int (*reader)(FILE*, valueMatrix&)>
void benchReader(benchmark::State& state, const char* extension) {
    const int n = static_cast<int>(state.range(0));
    const std::string name = graphFiles(n) + extension;
    struct stat st;
    stat(name.c_str(), &st);
    for (auto _ : state) {
        FILE* f = fopen(name.c_str(), "rb");
        valueMatrix M = nullptr;
        int order = reader(f, M);
        fclose(f);
        if (order != n)
            state.SkipWithError("wrong order read");
        benchmark::DoNotOptimize(M[n - 1][n - 1]);
        state.PauseTiming();
        freeValueMatrix(M);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(st.st_size));
}

void dimacs(benchmark::State& state) {
    benchReader<read_graphDimacs>(state, ".col");
}
void matrix(benchmark::State& state) {
    benchReader<read_graphMatrixAllowingSpaces>(state, ".mat");
}
void binary(benchmark::State& state) {
    benchReader<read_graph>(state, ".A00");
}

/// Both files of a pair, as file mode loads them (the same graph twice).
void dimacsPair(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string name = graphFiles(n) + ".col";
    struct stat st;
    stat(name.c_str(), &st);
    for (auto _ : state) {
        valueMatrix G = nullptr, H = nullptr;
        if (loadGraph(name.c_str(), name.c_str(), G, H) != n)
            state.SkipWithError("wrong order read");
        state.PauseTiming();
        freeValueMatrix(G);
        freeValueMatrix(H);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 *
                            static_cast<int64_t>(st.st_size));
}

} // namespace

BENCHMARK(dimacs)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(matrix)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(binary)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(dimacsPair)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
