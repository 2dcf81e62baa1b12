// The command line of the three map-making programs: options read two
// arguments at a time before the file names, and the usage text printed for
// any mistake. Reading is pure so that every command-line case is testable
// without running a program.
#ifndef TOOLS_MAPTOOL_MAPOPTIONS_H
#define TOOLS_MAPTOOL_MAPOPTIONS_H

#include <string>

#include "interfaces/render/include/tsy.h"

enum class MapTool { Texture, Sphere, Cube };

struct MapOptions {
  TsyLong pattern = TSY_PATTERN_DIAGONAL;
  TsyLong swrap = TSY_MAPWRAP_BLACK;
  TsyLong twrap = TSY_MAPWRAP_BLACK;
  double fov = 90.0;  // cube maps only
  // The pictures in command-line order (one, or six for a cube map), then the map.
  char const* files[7] = {};
};

// The number of file names the tool takes: pictures and the map.
int mapFileCount(MapTool tool);

// Reads argv[1..argc-1] into options. False for any command-line error:
// a flag without '-', an unknown letter, a value that matches no word, a
// field of view that is not wholly a positive finite number, or too few names.
bool readMapOptions(MapTool tool, int argc, char const* const* argv, MapOptions& options);

// The usage lines, each ending in a line feed.
std::string mapUsage(MapTool tool);

#endif
