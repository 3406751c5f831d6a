#include "genGraphs.h"

#include <cassert>
#include <cstdlib>
#include <iostream>

randomSeries s1, s2, s3, s4, s5;

int randomInt(int n) {
    long long r = rand();
    if (n >= 0)
        return static_cast<int>((static_cast<long long>(n) * r) >> 31);
    // Truncation toward zero, as the product of n and r/2^31 gives it.
    return static_cast<int>(static_cast<long double>(n) * (static_cast<double>(r) / 2147483648.0));
}

randomSeries::randomSeries() : elems(nullptr), nr(0), cursor(-1) {}

void randomSeries::reGen(int nr_) {
    if (elems == nullptr) {
        nr = nr_;
        elems = new int[nr > 0 ? nr : 1];
    }
    // clang-format off
    assert(nr==nr_);
    // clang-format on
    cursor = -1;
    rndGen(elems, nr);
}

void randomSeries::rndGen(int* dst, int m) {
    if (m <= 0)
        return;
    int* count = new int[m]();
    int notUsedElems = m;
    for (int i = 0; i < m; i++) {
        int v = randomInt(m);
        count[v]++;
        if (count[v] == 1) {
            dst[i] = v;
            notUsedElems--;
        } else {
            dst[i] = -1;
        }
    }
    if (notUsedElems == 0) {
        delete[] count;
        return;
    }
    int* freeValues = new int[notUsedElems];
    int j = 0;
    for (int v = 0; v < m; v++)
        if (count[v] == 0 && j < notUsedElems)
            freeValues[j++] = v;
    // clang-format off
    assert(j==notUsedElems);
    // clang-format on
    int* sub = new int[notUsedElems];
    rndGen(sub, notUsedElems);
    int k = 0;
    for (int i = 0; i < m; i++)
        if (dst[i] == -1)
            dst[i] = freeValues[sub[k++]];
    delete[] count;
    delete[] freeValues;
    delete[] sub;
}

int randomSeries::first() {
    // clang-format off
    assert(nr>0);
    // clang-format on
    cursor = 0;
    return elems[0];
}

int randomSeries::next() {
    if (cursor >= nr)
        return -1;
    cursor++;
    return cursor < nr ? elems[cursor] : -1;
}

int randomSeries::endReached() {
    return cursor >= nr ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Pair generators. Each builds G and a copy H relabelled by a permutation pi,
// keeping H[pi(i)][pi(j)] == G[i][j] after every write.

namespace {

const char* const densityTail = " has density mote than 50%. \nSuch graphs should be solved by "
                                "testing the complementary graph! However, I do not perform "
                                "this change.\n";

/// Adds the edge {i, k} to G and its image to H; counts it only when it is new.
inline void addEdge(valueMatrix G, valueMatrix H, const int* pi, long i, long k, long& count) {
    if (G[i][k] == 0)
        count++;
    G[i][k] = 1;
    G[k][i] = 1;
    H[pi[i]][pi[k]] = 1;
    H[pi[k]][pi[i]] = 1;
}

/// Prints the dense-graph warning when more than half of all pairs are edges.
void densityWarning(long edges, long n, const char* name) {
    // 4*edges > n*(n-1), in 64-bit unsigned: n*n cells had to be allocated.
    unsigned long long e = static_cast<unsigned long long>(edges);
    unsigned long long un = static_cast<unsigned long long>(n > 0 ? n : 0);
    if (un > 0 && 4 * e > un * (un - 1))
        std::cout << "\n\nATTENTION: the " << name << densityTail << std::endl;
}

} // namespace

long generateRandomRegularGraphs(valueMatrix& G, valueMatrix& H, long n, double density) {
    G = newValueMatrix(n);
    H = newValueMatrix(n);
    int nv = n > 0 ? static_cast<int>(n) : 0;
    int* deg = new int[nv > 0 ? nv : 1]();
    // The product in extended precision: 1000 * 0.3 truncates to 299.
    long double dd = static_cast<long double>(n) * static_cast<long double>(density);
    if (n % 2 == 1) {
        std::cout << "I require an even degree for regular graphs. One should change the code "
                     "if one really neads an odd maxVt"
                  << std::endl;
        exit(exitFailure);
    }
    // A degree of n or more would need a pass n-1 on a complete graph, where
    // no edge switch exists; refuse it before drawing anything.
    if (n > 0 && !(dd < static_cast<long double>(n))) {
        std::cout << "I cannot generate a regular graph of degree " << n << " or more on " << n
                  << " vertices (density " << density << "): the density must be below 1."
                  << std::endl;
        exit(exitFailure);
    }
    int d = dd <= -2147483648.0L ? -2147483647 - 1 : static_cast<int>(dd);

    s5.reGen(nv);
    const int* pi = s5.elems;
    int* matched = new int[nv > 0 ? nv : 1];
    long edges = 0;
    for (int pass = 0; pass < d; pass++) {
        s1.reGen(nv);
        s2.reGen(nv);
        s3.reGen(nv);
        s4.reGen(nv);
        for (int i = 0; i < nv; i++)
            matched[i] = 0;
        for (int v = s1.first(); !s1.endReached(); v = s1.next()) {
            if (matched[v])
                continue;
            matched[v] = 1;
            int j = randomInt(nv);
            while (matched[s3.elems[j]])
                j = (j + 1) % nv;
            int w = s3.elems[j];
            if (G[v][w] == 0) {
                G[v][w] = G[w][v] = 1;
                H[pi[v]][pi[w]] = H[pi[w]][pi[v]] = 1;
            } else {
                // v and w are adjacent already: replace an edge {x, y} with
                // x outside v's neighbourhood and y outside w's by {v, x}
                // and {w, y}, which gives v and w their edge of this pass.
                int found = 0;
                for (int x = s2.first(); !s2.endReached() && !found; x = s2.next()) {
                    if (G[v][x] != 0 || x == v)
                        continue;
                    for (int y = s4.first(); !s4.endReached(); y = s4.next()) {
                        if (G[w][y] == 0 && y != w && G[x][y] != 0) {
                            G[v][x] = 1;
                            G[w][y] = 1;
                            G[x][y] = 0;
                            G[x][v] = 1;
                            G[y][w] = 1;
                            G[y][x] = 0;
                            H[pi[v]][pi[x]] = 1;
                            H[pi[w]][pi[y]] = 1;
                            H[pi[x]][pi[y]] = 0;
                            H[pi[x]][pi[v]] = 1;
                            H[pi[y]][pi[w]] = 1;
                            H[pi[y]][pi[x]] = 0;
                            found = 1;
                            break;
                        }
                    }
                }
                assert(found);
            }
            deg[v]++;
            deg[w]++;
            edges++;
            matched[w] = 1;
        }
    }
    delete[] matched;
    for (int i = 0; i < nv; i++)
        if (deg[i] != d)
            std::cout << "Warning: could not generate totally regular graph: non regular "
                         "vertices on "
                      << i << "deg=" << deg[i] << std::endl;
    delete[] deg;
    return edges;
}

long generateRandomGraphs(valueMatrix& G, valueMatrix& H, long n, double density) {
    double t = density * 10000;
    G = newValueMatrix(n);
    H = newValueMatrix(n);
    s1.reGen(static_cast<int>(n));
    const int* pi = s1.elems;
    long count = 0;
    for (long i = 0; i < n; i++)
        for (long j = 0; j < i; j++) {
            int r = randomInt(10000);
            if (t > r)
                addEdge(G, H, pi, i, j, count);
        }
    return count;
}

int checkPaley(long n) {
    if (n % 4 != 1) {
        std::cout << "ERROR: " << n << " does not have the form 4k+1" << std::endl;
        return 0;
    }
    for (long b = 2; b <= n / b; b++)
        if (n % b == 0) {
            std::cout << "WARNING: please give me a prime number to construct Peley graph"
                      << std::endl;
            return 0;
        }
    return 1;
}

long generatePaleyGraphs(valueMatrix& G, valueMatrix& H, long n) {
    std::cout << "Checking n=p=1 MOD 4 property for " << n << ", " << std::flush;
    if (!checkPaley(n)) {
        std::cout << "Suggestions for |V|: 5, 13, etc. Now I need to exit to avoid more errors."
                  << std::endl;
        exit(exitOk);
    }
    G = newValueMatrix(n);
    H = newValueMatrix(n);
    int* residue = new int[n]();
    for (long i = 1; i <= n / 2; i++) {
        unsigned long long sq =
            static_cast<unsigned long long>(i) * static_cast<unsigned long long>(i);
        residue[sq % static_cast<unsigned long long>(n)] = 1;
    }
    s1.reGen(static_cast<int>(n));
    const int* pi = s1.elems;
    long count = 0;
    for (long i = 0; i < n; i++)
        for (long j = 1; j < n; j++)
            if (residue[j] == 1)
                addEdge(G, H, pi, i, (i + j) % n, count);
    delete[] residue;
    densityWarning(count, n, "Paley graph");
    return count;
}

int isTwoPow(long n) {
    return n >= 1 && (n & (n - 1)) == 0 ? 1 : 0;
}

long generateCube(valueMatrix& G, valueMatrix& H, long n) {
    std::cout << "Checking n=2^p property for n=" << n << ", " << std::flush;
    if (!isTwoPow(n)) {
        std::cout << "Suggestions for |V|: 2, 4, 8, 16, 1024 etc. Now I need to exit to avoid "
                     "more errors."
                  << std::endl;
        exit(exitOk);
    }
    G = newValueMatrix(n);
    H = newValueMatrix(n);
    s1.reGen(static_cast<int>(n));
    const int* pi = s1.elems;
    long count = 0;
    for (long i = 0; i < n; i++)
        for (long b = 1; b < n; b <<= 1)
            addEdge(G, H, pi, i, i ^ b, count);
    densityWarning(count, n, "n-cube graph");
    return count;
}

long generateCircular(valueMatrix& G, valueMatrix& H, long n) {
    // Five distinct offsets in 1..n/2-1 exist only from 12 vertices on; the
    // offset draws below would never end otherwise.
    if (n < 12) {
        std::cout << "I need at least 12 vertices for a circulant graph with five distinct "
                     "offsets, not "
                  << n << ". Now I need to exit to avoid more errors." << std::endl;
        exit(exitFailure);
    }
    G = newValueMatrix(n);
    H = newValueMatrix(n);
    s1.reGen(static_cast<int>(n));
    const int* pi = s1.elems;
    long r[5];
    for (int t = 0; t < 5; t++) {
        long o;
        bool again;
        do {
            o = randomInt(static_cast<int>(n / 2));
            again = o == 0;
            for (int u = 0; u < t; u++)
                if (r[u] == o)
                    again = true;
        } while (again);
        r[t] = o;
    }
    long count = 0;
    for (long i = 0; i < n; i++)
        for (int t = 0; t < 5; t++)
            addEdge(G, H, pi, i, (i + r[t]) % n, count);
    densityWarning(count, n, "circulant graph");
    return count;
}
