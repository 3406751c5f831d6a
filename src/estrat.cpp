#include "estrat.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>

valueMatrix edges = nullptr;
valueMatrix target = nullptr;
byteMatrix forbidden = nullptr;
indiv* pop = nullptr;
int maxVtx = 0;
int maxCol = 0;
int maxEdg = 0;
double bestFit = 0.0;
int bestResult = 0;
time_t tStart = 0, tEnd = 0;

int force = 0;
int genGraphType = 0;
int maxVtxGeneratedGraph = 1000;
double densityFromInput = 0.5;
int randomSeed = 0;
char* densityFromInputStr = nullptr;
char* randomSeedStr = nullptr;
char* genGraphTypeStr = nullptr;
char* saveIsomFile = nullptr;
char* saveFirstG = nullptr;
char* saveSecG = nullptr;

void resetGlobals() {
    edges = target = nullptr;
    forbidden = nullptr;
    pop = nullptr;
    maxVtx = maxCol = maxEdg = 0;
    bestFit = 0.0;
    bestResult = 0;
    tStart = tEnd = 0;
    force = 0;
    genGraphType = 0;
    maxVtxGeneratedGraph = 1000;
    densityFromInput = 0.5;
    randomSeed = 0;
    densityFromInputStr = randomSeedStr = genGraphTypeStr = nullptr;
    saveIsomFile = saveFirstG = saveSecG = nullptr;
    coefFreq = nullptr;
    orderedVtxGlobal = nullptr;
    inConfl = nullptr;
    tempe = 1.0;
    allTimeStart = 0;
    allTimeStartMs = 0;
    for (randomSeries* s : {&s1, &s2, &s3, &s4, &s5})
        *s = randomSeries();
}
