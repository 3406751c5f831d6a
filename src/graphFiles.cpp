#include "graphFiles.h"
