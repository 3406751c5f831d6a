#include "individual.h"
