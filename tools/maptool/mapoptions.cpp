#include "tools/maptool/mapoptions.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct Word {
  char const* text;
  TsyLong code;
};

Word const kPatterns[] = {
    {"single", TSY_PATTERN_SINGLE}, {"diagonal", TSY_PATTERN_DIAGONAL}, {"all", TSY_PATTERN_ALL}};
Word const kWraps[] = {
    {"black", TSY_MAPWRAP_BLACK}, {"clamp", TSY_MAPWRAP_CLAMP}, {"tile", TSY_MAPWRAP_TILE}};

template <size_t N>
bool lookUp(Word const (&words)[N], char const* value, TsyLong& code) {
  for (Word const& w : words) {
    if (std::strcmp(w.text, value) == 0) {
      code = w.code;
      return true;
    }
  }
  return false;
}

// A field of view is usable only as a whole, finite, positive number: a map
// made with fov 0 (what a word like "ninety" would convert to) can never be
// opened by the lookups.
bool readFov(char const* value, double& fov) {
  if (*value == '\0' || std::isspace(static_cast<unsigned char>(*value))) return false;
  char* end = nullptr;
  double v = std::strtod(value, &end);
  if (*end != '\0' || !std::isfinite(v) || !(v > 0)) return false;
  fov = v;
  return true;
}

}  // namespace

int mapFileCount(MapTool tool) { return tool == MapTool::Cube ? 7 : 2; }

bool readMapOptions(MapTool tool, int argc, char const* const* argv, MapOptions& options) {
  int const names = mapFileCount(tool);
  // Counting the program name, options are read while more than the program
  // name and the file names remain.
  int remaining = argc;
  int i = 1;
  while (remaining > names + 1) {
    char const* flag = argv[i];
    char const* value = argv[i + 1];
    i += 2;
    remaining -= 2;
    if (flag[0] != '-') return false;
    bool ok = false;
    switch (flag[1]) {
      case 'p': ok = lookUp(kPatterns, value, options.pattern); break;
      case 's': ok = lookUp(kWraps, value, options.swrap); break;
      case 't': ok = lookUp(kWraps, value, options.twrap); break;
      case 'f': ok = tool == MapTool::Cube && readFov(value, options.fov); break;
      default: break;
    }
    if (!ok) return false;
  }
  if (remaining < names + 1) return false;
  for (int k = 0; k < names; ++k) options.files[k] = argv[i + k];
  return true;
}

std::string mapUsage(MapTool tool) {
  std::string text;
  switch (tool) {
    case MapTool::Texture: text = "usage: maptex [options] file.tif file.tex\n"; break;
    case MapTool::Sphere: text = "usage: mapsphere [options] file.tif file.tex\n"; break;
    case MapTool::Cube:
      text = "usage: mapcube [options] px.tif nx.tif py.tif ny.tif pz.tif nz.tif file.env\n";
      break;
  }
  text += "where options are:\n";
  if (tool == MapTool::Cube) text += " -f fov\tperspective field of view\n";
  text +=
      " -p pattern\tsingle, diagonal (default), or all\n"
      " -s swrap\tblack (default), clamp, or tile\n"
      " -t twrap\tblack (default), clamp, or tile\n";
  return text;
}
