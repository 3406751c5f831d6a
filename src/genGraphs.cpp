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
    assert(nr==nr_);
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
    assert(j==notUsedElems);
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
    assert(nr>0);
    cursor = 0;
    return elems[0];
}

int randomSeries::next() {
    if (cursor >= nr)
        return -1;
    cursor++;
    return cursor < nr ? elems[cursor] : -1;
}

int randomSeries::endReached() { return cursor >= nr ? 1 : 0; }
