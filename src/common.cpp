#include "common.h"

#include <cstring>

valueMatrix newValueMatrix(long n) {
    if (n < 0)
        n = 0;
    size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
    // At least one row pointer, so that row 0 always holds the block to free.
    valueMatrix m = new unsigned int*[n > 0 ? n : 1];
    unsigned int* block = new unsigned int[cells > 0 ? cells : 1]();
    for (long i = 0; i < (n > 0 ? n : 1); i++)
        m[i] = block + static_cast<size_t>(i) * static_cast<size_t>(n);
    return m;
}

void freeValueMatrix(valueMatrix m) {
    if (!m)
        return;
    delete[] m[0];
    delete[] m;
}

byteMatrix newByteMatrix(long rows, long cols) {
    if (rows < 0)
        rows = 0;
    if (cols < 0)
        cols = 0;
    size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    byteMatrix m = new char*[rows > 0 ? rows : 1];
    char* block = new char[cells > 0 ? cells : 1]();
    for (long i = 0; i < (rows > 0 ? rows : 1); i++)
        m[i] = block + static_cast<size_t>(i) * static_cast<size_t>(cols);
    return m;
}

void freeByteMatrix(byteMatrix m) {
    if (!m)
        return;
    delete[] m[0];
    delete[] m;
}

void switchInts(int& a, int& b) {
    int t = a;
    a = b;
    b = t;
}

int min(int a, int b) {
    return a < b ? a : b;
}
