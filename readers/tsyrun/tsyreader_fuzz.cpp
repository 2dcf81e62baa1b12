// Fuzz target: arbitrary bytes through the TSY reader into the real core.
// Built only by tools/fuzz.sh (clang, libFuzzer with AddressSanitizer and
// UndefinedBehaviorSanitizer).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/enums.h"
#include "core/state/option.h"
#include "interfaces/render/include/tsy.h"
#include "readers/tsyrun/tsyreader.h"

namespace {

void quiet(char const*) {}

bool contains(uint8_t const* data, size_t size, char const* word) {
  size_t n = std::strlen(word);
  for (size_t i = 0; i + n <= size; ++i)
    if (std::memcmp(data + i, word, n) == 0) return true;
  return false;
}

// Frames too large to render in a fuzzing run are read but not rendered.
void limitRendering() {
  if (!gOption) return;
  long long pixels = static_cast<long long>(gOption->fXRes) * gOption->fYRes;
  if (gOption->fXRes < 1 || gOption->fYRes < 1 || pixels > 48 * 48 ||
      gOption->fXSamples * gOption->fYSamples > 16)
    gOption->fHider = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static bool begun = [] {
    tsyBegin();
    tsyErrorHandler(TSY_SEVERITY_ALL, TSY_ACTION_IGNORE);
    return true;
  }();
  (void)begun;
  // Requests that write files under names from the input are left out, so
  // that a run cannot write outside its folder.
  if (contains(data, size, "tsyMake") || contains(data, size, "tsyOutput")) return 0;
  ByteInput input(data, size);
  TsyReader reader(input, "fuzz");
  reader.setPrinter(quiet);
  tsyErrorHandler(TSY_SEVERITY_ALL, TSY_ACTION_IGNORE);
  do limitRendering();
  while (reader.parseOne());
  return 0;
}
