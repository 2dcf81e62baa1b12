#include "common/platform.h"

// Constant-initialised, so no library reads it before it is set.
uint32_t gRandomState = 1;
