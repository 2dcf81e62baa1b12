/* Compiles the public header as C: a C client can include it. */
#include "tsy.h"

TsyLong tsyHeaderCheck(void) { return (TsyLong)TSY_SAMPLES_RGBA + TSY_POINT; }
