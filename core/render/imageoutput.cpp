/*
 * Holds the process's current image device pointer and its image failure count.
 */
#include "core/render/imageoutput.h"

ImageOutput* gImageOutput = nullptr;

namespace {
TsyLong gImagesFailed = 0;
}

void noteImageFailed() { ++gImagesFailed; }
TsyLong imagesFailed() { return gImagesFailed; }
