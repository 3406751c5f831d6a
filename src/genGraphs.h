#pragma once
// Test-pair generation: the random primitives (randomInt in common.h, the
// series in randomSeries.h) and the generators of isomorphic pairs.

#include "common.h"
#include "randomSeries.h"

/// Random d-regular graph G (d = n*density truncated) and H = G relabelled by
/// the permutation of s5. Allocates both matrices. Returns the number of edges.
long generateRandomRegularGraphs(valueMatrix& G, valueMatrix& H, long n, double density);
/// Uniform random graph: each pair is an edge when randomInt(10000) < density*10000.
long generateRandomGraphs(valueMatrix& G, valueMatrix& H, long n, double density);
/// Paley graph of prime order n = 4k+1.
long generatePaleyGraphs(valueMatrix& G, valueMatrix& H, long n);
/// Hypercube on n = 2^k vertices.
long generateCube(valueMatrix& G, valueMatrix& H, long n);
/// 10-regular circulant graph with five random offsets (n >= 12).
long generateCircular(valueMatrix& G, valueMatrix& H, long n);
/// 1 when n = 4k+1 is prime, else 0 (printing why).
int checkPaley(long n);
/// 1 when n is a power of two.
int isTwoPow(long n);
