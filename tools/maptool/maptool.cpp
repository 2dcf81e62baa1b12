/*
 * Carries a map-making command from its arguments to an exit status. A command-line mistake
 * returns before tsyBegin, so nothing has to be ended on that path. Otherwise the tool selects a
 * single request, and the status is taken from makeFailed after tsyEnd.
 */
#include "tools/maptool/maptool.h"

#include <cstdio>
#include <string>

#include "interfaces/render/include/tsy.h"
#include "tools/maptool/failurewatch.h"

namespace {

// Differs from the 1 of a failed request, so a caller can tell a mistyped command from a map that
// could not be made.
int const kUsageStatus = 255;

// The usage lines leave through a buffer of their own so they come out together.
int printUsage(MapTool tool) {
  // Static because stderr goes on using the buffer after this function returns.
  static char buffer[BUFSIZ];
  // Has to come before any output to stderr: setvbuf is only valid ahead of other operations on
  // the stream.
  std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
  std::string const text = mapUsage(tool);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  return kUsageStatus;
}

}  // namespace

int runMapTool(MapTool tool, int argc, char const* const* argv) {
  MapOptions o;
  if (!readMapOptions(tool, argc, argv, o)) return printUsage(tool);
  tsyBegin();
  watchMakeFailures();
  char const* const* f = o.files;
  switch (tool) {
    case MapTool::Texture:
      // Option values are handed over by address, so o has to outlive the call.
      tsyMakeTexture(f[0], f[1], TSY_PATTERN, &o.pattern, TSY_SWRAP, &o.swrap, TSY_TWRAP, &o.twrap,
                     0);
      break;
    case MapTool::Sphere:
      tsyMakeSphereEnv(f[0], f[1], TSY_PATTERN, &o.pattern, TSY_SWRAP, &o.swrap, TSY_TWRAP,
                       &o.twrap, 0);
      break;
    case MapTool::Cube:
      // f[0] to f[5] are the six pictures and f[6] is the map. Only this request passes a field of
      // view, which matches the reader refusing -f for the other tools.
      tsyMakeCubeEnv(f[0], f[1], f[2], f[3], f[4], f[5], f[6], TSY_FOV, &o.fov, TSY_PATTERN,
                     &o.pattern, TSY_SWRAP, &o.swrap, TSY_TWRAP, &o.twrap, 0);
      break;
  }
  tsyEnd();
  return makeFailed() ? 1 : 0;
}
