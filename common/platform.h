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

// The state of the sequence (constant-initialised to 1 in platform.cpp).
// Only the functions below touch it; it is visible so that they inline
// into the sampling loops.
extern uint32_t gRandomState;

// Next value in [0, kRandMax].
inline int randomNext() {
  gRandomState = gRandomState * 214013u + 2531011u;
  return static_cast<int>((gRandomState >> 16) & 0x7FFFu);
}
// A run of draws from the sequence for a tight loop: the state is read
// when the run starts and written back by finish() (or the destructor), so
// the loop keeps it in a register instead of going through memory at every
// draw. Nothing else may draw from the sequence while a run is open (and
// the run draws nothing after finish()); the
// values are exactly those of randomNext in the same order.
class RandomRun {
 public:
  RandomRun() : fState(gRandomState), fOpen(true) {}
  ~RandomRun() { finish(); }
  RandomRun(RandomRun const&) = delete;
  RandomRun& operator=(RandomRun const&) = delete;

  int next() {
    fState = fState * kA + kC;
    return static_cast<int>((fState >> 16) & 0x7FFFu);
  }
  // Three consecutive values. Each state is computed straight from the
  // current one (the multiplier and increment composed two and three
  // times), so the three do not wait on one another.
  void next3(int& first, int& second, int& third) {
    uint32_t const s = fState;
    uint32_t const s1 = s * kA + kC;
    uint32_t const s2 = s * kA2 + kC2;
    uint32_t const s3 = s * kA3 + kC3;
    fState = s3;
    first = static_cast<int>((s1 >> 16) & 0x7FFFu);
    second = static_cast<int>((s2 >> 16) & 0x7FFFu);
    third = static_cast<int>((s3 >> 16) & 0x7FFFu);
  }
  // Writes the state back once; later calls do nothing.
  void finish() {
    if (fOpen) gRandomState = fState;
    fOpen = false;
  }

 private:
  static constexpr uint32_t kA = 214013u, kC = 2531011u;
  static constexpr uint32_t kA2 = kA * kA, kC2 = kA * kC + kC;
  static constexpr uint32_t kA3 = kA2 * kA, kC3 = kA * kC2 + kC;
  uint32_t fState;
  bool fOpen;
};

// Sets the state of the sequence.
inline void randomSeed(uint32_t seed) { gRandomState = seed; }
// Next value scaled to [0, 1].
inline double randomUnit() { return randomNext() * (1.0 / kRandMax); }

#endif
