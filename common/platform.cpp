#include "common/platform.h"

namespace {
uint32_t gRandomState = 1;
}

int randomNext() {
  gRandomState = gRandomState * 214013u + 2531011u;
  return static_cast<int>((gRandomState >> 16) & 0x7FFFu);
}

void randomSeed(uint32_t seed) { gRandomState = seed; }
