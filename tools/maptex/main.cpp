// maptex: makes a texture map from a TIFF picture.
#include "tools/maptool/maptool.h"

int main(int argc, char** argv) { return runMapTool(MapTool::Texture, argc, argv); }
