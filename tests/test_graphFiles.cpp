#include "testUtil.h"
