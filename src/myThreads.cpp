// Walk-count pass of the edge-value extension.
#include "individual.h"
