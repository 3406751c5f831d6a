#include "main.h"

#include <iostream>

time_t allTimeStart = 0;
int allTimeStartMs = 0;

void printUssage() {
    std::cout << "Usage: grafeq VERT_NO [Options]       = generates a regular graph (VERT_NO "
                 "vertices) and a copy and tests the isomorphism \n";
}

int grafeqMain(int, char*[]) {
    printUssage();
    return exitFailure;
}
