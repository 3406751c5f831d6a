#pragma once
// Random permutations drawn from the program's random stream, for the pair
// generators and the benchmark relabelling. The series themselves (s1 to s5)
// are globals, declared in globals.h.

/// A random permutation of 0..nr-1 with a cursor for walking through it.
class randomSeries {
public:
    int* elems; ///< the permutation; null until the first reGen
    int nr;     ///< the length, fixed by the first reGen
    int cursor; ///< index of the element last returned; -1 after reGen

    randomSeries();
    /// Draws a new permutation of 0..n-1 (n must equal the first length).
    void reGen(int n);
    /// Fills dst with a random permutation of 0..m-1: direct draws, then a
    /// recursive permutation of the values no draw hit. Consumes one draw
    /// per element of every level.
    void rndGen(int* dst, int m);
    /// Moves the cursor to the first element and returns it; asserts that
    /// the series has been drawn. Draws nothing.
    int first();
    /// Moves the cursor on and returns the element there, or -1 once past
    /// the end (where the cursor stays). Draws nothing.
    int next();
    /// 1 once the cursor has passed the last element, else 0.
    int endReached();
};
