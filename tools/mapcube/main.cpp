// mapcube: makes a cube-face environment map from six TIFF pictures.
#include "tools/maptool/maptool.h"

int main(int argc, char** argv) { return runMapTool(MapTool::Cube, argc, argv); }
