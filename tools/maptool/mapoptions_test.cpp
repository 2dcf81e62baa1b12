/*
 * Feeds readMapOptions a table of command lines for the three tools and checks the answer row by
 * row. The loop puts a program name before the arguments of each row, so the counts are those a
 * real program would get. A row that expects failure is finished once the return value matches; an
 * accepted row also has its options, field of view and file names compared.
 */
#include "tools/maptool/mapoptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  MapTool tool;
  std::vector<char const*> args;  // after the program name
  bool ok;
  // Compared only when ok is true, so the failing rows fill these and fov with 0.
  TsyLong pattern, swrap, twrap;
  double fov;
};

// The same values MapOptions starts with: a row that expects them for an option it does not give
// checks that the default is left alone.
TsyLong const D = TSY_PATTERN_DIAGONAL, B = TSY_MAPWRAP_BLACK;

TEST(MapOptions, ReadsOptionsBeforeTheFileNames) {
  // Two failures come from counting. "-p all p.tif" makes argc 4, more than 2 names + 1, so one
  // pair is read and 2 remain, fewer than the 3 needed. "p.tif p.tex extra" also makes 4, so p.tif
  // is taken for a flag and fails for lack of '-'.
  Case const cases[] = {
      {MapTool::Texture, {"p.tif", "p.tex"}, true, D, B, B, 90},
      {MapTool::Texture, {"-p", "all", "-s", "tile", "-t", "clamp", "p.tif", "p.tex"}, true,
       TSY_PATTERN_ALL, TSY_MAPWRAP_TILE, TSY_MAPWRAP_CLAMP, 90},
      // Only the flag's second character counts; a later option wins.
      {MapTool::Sphere, {"-pattern", "single", "-p", "all", "p.tif", "p.tex"}, true,
       TSY_PATTERN_ALL, B, B, 90},
      {MapTool::Cube, {"-f", "45", "a", "b", "c", "d", "e", "f", "m"}, true, D, B, B, 45.0},
      {MapTool::Cube, {"-f", "1.5e2", "-s", "clamp", "a", "b", "c", "d", "e", "f", "m"}, true, D,
       TSY_MAPWRAP_CLAMP, B, 150.0},
      // Mistakes: no '-', unknown letter, unknown or miscased word, too few names.
      {MapTool::Texture, {"p", "all", "p.tif", "p.tex"}, false, 0, 0, 0, 0},
      {MapTool::Texture, {"-p", "sideways", "p.tif", "p.tex"}, false, 0, 0, 0, 0},
      {MapTool::Texture, {"-p", "All", "p.tif", "p.tex"}, false, 0, 0, 0, 0},
      {MapTool::Texture, {"-q", "all", "p.tif", "p.tex"}, false, 0, 0, 0, 0},
      {MapTool::Texture, {"-", "all", "p.tif", "p.tex"}, false, 0, 0, 0, 0},
      {MapTool::Texture, {"-s", "blackish", "p.tif", "p.tex"}, false, 0, 0, 0, 0},
      {MapTool::Texture, {"-p", "all", "p.tif"}, false, 0, 0, 0, 0},
      {MapTool::Texture, {"p.tif"}, false, 0, 0, 0, 0},
      {MapTool::Texture, {}, false, 0, 0, 0, 0},
      {MapTool::Texture, {"p.tif", "p.tex", "extra"}, false, 0, 0, 0, 0},
      // The field of view belongs to cube maps only.
      {MapTool::Texture, {"-f", "45", "p.tif", "p.tex"}, false, 0, 0, 0, 0},
      {MapTool::Cube, {"a", "b", "c", "d", "e", "f"}, false, 0, 0, 0, 0},
      // A field of view that is not wholly a positive number makes an unusable map.
      {MapTool::Cube, {"-f", "ninety", "a", "b", "c", "d", "e", "f", "m"}, false, 0, 0, 0, 0},
      {MapTool::Cube, {"-f", "45deg", "a", "b", "c", "d", "e", "f", "m"}, false, 0, 0, 0, 0},
      {MapTool::Cube, {"-f", "", "a", "b", "c", "d", "e", "f", "m"}, false, 0, 0, 0, 0},
      {MapTool::Cube, {"-f", " 45", "a", "b", "c", "d", "e", "f", "m"}, false, 0, 0, 0, 0},
      {MapTool::Cube, {"-f", "0", "a", "b", "c", "d", "e", "f", "m"}, false, 0, 0, 0, 0},
      {MapTool::Cube, {"-f", "-30", "a", "b", "c", "d", "e", "f", "m"}, false, 0, 0, 0, 0},
      {MapTool::Cube, {"-f", "nan", "a", "b", "c", "d", "e", "f", "m"}, false, 0, 0, 0, 0},
      {MapTool::Cube, {"-f", "1e999", "a", "b", "c", "d", "e", "f", "m"}, false, 0, 0, 0, 0},
  };
  for (Case const& c : cases) {
    // The program name has to be there: reading starts at index 1 and the count of what remains
    // includes it.
    std::vector<char const*> argv{"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string shown;
    // The quotes make an empty value or one with a leading space, such as ' 45', visible in a
    // failure message.
    for (char const* a : argv) shown += std::string(" '") + a + "'";
    SCOPED_TRACE(shown);
    // New for each row, so that options set by one row cannot pass for the defaults of the next.
    MapOptions o;
    // A wrong return value ends the whole test here, since the options of that row would mean
    // nothing.
    ASSERT_EQ(readMapOptions(c.tool, static_cast<int>(argv.size()), argv.data(), o), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(o.pattern, c.pattern);
    EXPECT_EQ(o.swrap, c.swrap);
    EXPECT_EQ(o.twrap, c.twrap);
    // Exact comparison works because 90, 45 and 150 are all held exactly by a double.
    EXPECT_EQ(o.fov, c.fov);
    int const n = mapFileCount(c.tool);
    // The names are the last n arguments. For "-f 45" and seven names argv holds 10 entries, so
    // files[0] must be argv[10 - 7], which is "a".
    for (int k = 0; k < n; ++k) EXPECT_STREQ(o.files[k], argv[argv.size() - n + k]);
  }
}

}  // namespace
