// Fuzz target: arbitrary bytes as a map file, opened and looked up in every
// way (texture, colour, environment, bump, shadow). Built only by
// tools/fuzz.sh (clang, libFuzzer with AddressSanitizer and
// UndefinedBehaviorSanitizer).
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/enums.h"
#include "common/error.h"
#include "common/map.h"
#include "common/point.h"
#include "common/token.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static bool begun = [] {
    initQuark();
    setErrorHandler(kSeverityInfo | kSeverityWarning | kSeverityError | kSeveritySevere,
                    kActionIgnore);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)begun;
  // The file lands in the working folder (tools/fuzz.sh runs in its own).
  char const* name = "map_fuzz_input.tif";
  FILE* f = std::fopen(name, "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Map::forget(name);

  // Footprints from a point to wider than the map, inside and outside it.
  double const corners[][8] = {
      {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
      {0.1, 0.2, 0.3, 0.2, 0.1, 0.4, 0.3, 0.4},
      {-0.7, -2, 3, -2, -0.7, 1.5, 3, 1.5},
      {0.999, 0.001, 1.0, 0.001, 0.999, 0.002, 1.0, 0.002},
      {-1e300, 1e300, 1e300, 1e300, -1e300, -1e300, 1e300, -1e300},
  };
  for (auto const& c : corners) {
    texture(name, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    texturec(name, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    bump(name, Point(0, 0, 1), Point(1, 0, 0), Point(0, 1, 0), c[0], c[1], c[2], c[3], c[4],
         c[5], c[6], c[7]);
  }
  Point const directions[][4] = {
      {Point(0, 0, 1), Point(0.01, 0, 1), Point(0, 0.01, 1), Point(0.01, 0.01, 1)},
      {Point(1, 0.2, 0.1), Point(1, 0.3, 0.1), Point(1, 0.2, 0.2), Point(1, 0.3, 0.2)},
      {Point(0, -1, 0), Point(0.5, -1, 0), Point(0, -1, 0.5), Point(-1, 0, 0)},
  };
  for (auto const& d : directions) {
    environment(name, d[0], d[1], d[2], d[3]);
    shadow(name, d[0], d[1], d[2], d[3]);
    shadow(name, 10 * d[0], 10 * d[1], 10 * d[2], 10 * d[3]);
  }
  Map::forget(name);
  return 0;
}
