// The whole of a map-making program: reads the command line, makes the map by
// one native request between tsyBegin and tsyEnd, and gives the exit status:
// 0 when the map was made, 1 when the request reported an error, 255 (after
// the usage text) for a command-line mistake.
#ifndef TOOLS_MAPTOOL_MAPTOOL_H
#define TOOLS_MAPTOOL_MAPTOOL_H

#include "tools/maptool/mapoptions.h"

int runMapTool(MapTool tool, int argc, char const* const* argv);

#endif
