// Platform layer: the fixed-width integer of the interfaces and the one
// process-wide random sequence that every part of the renderer draws from.
#ifndef TSY_COMMON_PLATFORM_H
#define TSY_COMMON_PLATFORM_H

#include <cstdint>

// The integer of the scene interface: counts, array sizes, integer
// parameter values and handles' numbers are 32 bits on every platform.
typedef int32_t TsyLong;

// The renderer's single random sequence. It is the classic linear
// congruential generator: state = state * 214013 + 2531011 (mod 2^32),
// result (state >> 16) & 0x7FFF, state 1 at start. Jitter, dither, noise
// tables, sampled bounds and shadow jitter all draw from it, scaled by
// 1 / kRandMax, so images are identical from run to run and machine to machine.
constexpr int kRandMax = 0x7FFF;

// Next value in [0, kRandMax].
int randomNext();
// Sets the state of the sequence.
void randomSeed(uint32_t seed);
// Next value scaled to [0, 1].
inline double randomUnit() { return randomNext() * (1.0 / kRandMax); }

#endif
