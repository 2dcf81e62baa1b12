#include "core/render/imageoutput.h"

ImageOutput* gImageOutput = nullptr;
