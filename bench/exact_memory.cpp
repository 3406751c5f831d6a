// The library's own peak while it labels one graph, by method, order and
// edge count: each labelling runs in a child, which reports the growth of
// its resident set over what it shared with this process at the fork.
// Sparse nauty takes far longer than Traces on graphs with many vertices of
// degree 0 or 1, and is left out there.
//
//   exact_memory [SEED]      one Markdown row per graph and method
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "exactNauty.h"

namespace {

struct lists {
    int n = 0;
    std::vector<size_t> start;
    std::vector<int> deg, adj, lab, ptn;
};

/// A random simple graph with n vertices and m edges, as the library's lists.
lists randomGraph(int n, long long m, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::set<std::pair<int, int>> edges;
    std::uniform_int_distribution<int> pick(0, n - 1);
    while (static_cast<long long>(edges.size()) < m) {
        int a = pick(rng), b = pick(rng);
        if (a != b)
            edges.insert(std::minmax(a, b));
    }
    lists l;
    l.n = n;
    l.deg.assign(static_cast<size_t>(n), 0);
    for (auto [a, b] : edges) {
        l.deg[static_cast<size_t>(a)]++;
        l.deg[static_cast<size_t>(b)]++;
    }
    l.start.assign(static_cast<size_t>(n), 0);
    size_t total = 0;
    for (int v = 0; v < n; v++) {
        l.start[static_cast<size_t>(v)] = total;
        total += static_cast<size_t>(l.deg[static_cast<size_t>(v)]);
    }
    l.adj.assign(total, 0);
    std::vector<size_t> fill(l.start);
    for (auto [a, b] : edges) {
        l.adj[fill[static_cast<size_t>(a)]++] = b;
        l.adj[fill[static_cast<size_t>(b)]++] = a;
    }
    for (int v = 0; v < n; v++)
        l.lab.push_back(v);
    l.ptn.assign(static_cast<size_t>(n), 1);
    l.ptn[static_cast<size_t>(n) - 1] = 0;
    return l;
}

/// A labelling that takes longer is left out of the table.
const unsigned kSecondsEach = 10;

long residentKiB() {
    FILE* f = fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (f != nullptr && fgets(line, sizeof line, f) != nullptr)
        if (strncmp(line, "VmRSS:", 6) == 0)
            kib = atol(line + 6);
    if (f != nullptr)
        fclose(f);
    return kib;
}

/// The library's peak in bytes while labelling l with method, or -1.
long long libraryPeak(lists& l, int method) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // Memory freed here and reused by the library in the child would not
    // show as growth: it is given back to the system first.
    malloc_trim(0);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(kSecondsEach);
        long before = residentKiB();
        int st = exactNautyLabel(method, l.n, l.start.data(), l.deg.data(), l.adj.data(),
                                 l.adj.size(), l.lab.data(), l.ptn.data());
        rusage u;
        getrusage(RUSAGE_SELF, &u);
        long long grown = st == exactNautyDone ? (u.ru_maxrss - before) * 1024LL : -1;
        if (write(fds[1], &grown, sizeof grown) != sizeof grown)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long long grown = -1;
    if (read(fds[0], &grown, sizeof grown) != sizeof grown)
        grown = -1;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return grown;
}

} // namespace

int main(int argc, char** argv) {
    unsigned seed = argc > 1 ? static_cast<unsigned>(atoi(argv[1])) : 1;
    struct {
        int n;
        double perVertex; // edges per vertex
    } rows[] = {{100000, 0},  {100000, 1},  {100000, 3},  {100000, 5},  {1000000, 0},
                {1000000, 1}, {1000000, 3}, {1000000, 5}, {2000000, 0}, {2000000, 3}};
    printf(
        "| n | m | method | library peak, MB | bytes per vertex | bytes per vertex and edge |\n");
    printf("|---|---|---|---|---|---|\n");
    for (const auto& row : rows) {
        long long m = static_cast<long long>(row.perVertex * row.n);
        lists l = randomGraph(row.n, m, seed);
        for (int method : {exactNautyTraces, exactNautySparse}) {
            long long peak = libraryPeak(l, method);
            if (peak < 0) {
                printf("| %d | %lld | %s | no labelling within %u s | | |\n", row.n, m,
                       method == exactNautyTraces ? "Traces" : "sparse nauty", kSecondsEach);
                continue;
            }
            printf("| %d | %lld | %s | %.1f | %.0f | %.1f |\n", row.n, m,
                   method == exactNautyTraces ? "Traces" : "sparse nauty", peak / 1e6,
                   static_cast<double>(peak) / row.n,
                   static_cast<double>(peak) / (row.n + 2.0 * static_cast<double>(m)));
            fflush(stdout);
        }
    }
    return 0;
}
