// mapsphere: makes a spherical environment map from a TIFF picture.
#include "tools/maptool/maptool.h"

int main(int argc, char** argv) { return runMapTool(MapTool::Sphere, argc, argv); }
