/*
 * Checks the string rules of the dialogs on literal inputs, so no display is needed. Filter texts
 * are parsed and compared entry by entry, default extensions run through a table of cases, and the
 * overwrite question is compared whole.
 */
#include "tools/ui/filedialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FileFilter, NamedEntriesWithTheirPatterns) {
  std::vector<FileFilter> const f =
      parseFilter("Tessaly Files (*.tsy)|*.tsy|All Files (*.*)|*.*||");
  // Stops the test here on a wrong size, since the lines below index into the list.
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].name, "Tessaly Files (*.tsy)");
  EXPECT_EQ(f[0].patterns, std::vector<std::string>{"*.tsy"});
  EXPECT_EQ(f[1].name, "All Files (*.*)");
  EXPECT_EQ(f[1].patterns, std::vector<std::string>{"*"});  // also names without a dot

  // The space before *.TIF is trimmed but its case is kept.
  std::vector<FileFilter> const g = parseFilter("Pictures|*.tif;*.tiff; *.TIF||ignored|*.x");
  ASSERT_EQ(g.size(), 1u);  // the list ends at the empty name
  EXPECT_EQ(g[0].patterns, (std::vector<std::string>{"*.tif", "*.tiff", "*.TIF"}));

  EXPECT_TRUE(parseFilter("").empty());
  EXPECT_TRUE(parseFilter("Only a name").empty());
  // The name is followed by an empty pattern field, so no pattern is left and the entry is
  // dropped.
  EXPECT_TRUE(parseFilter("Nothing||").empty());
  EXPECT_EQ(parseFilter("A|*.a|B").size(), 1u);  // a name without patterns is dropped
}

TEST(FileDialogRules, DefaultExtensionOnlyWhenTheNameHasNone) {
  struct Case {
    char const* name;
    char const* ext;
    char const* result;
  };
  Case const cases[] = {
      {"/home/u/out", ".tsy", "/home/u/out.tsy"},
      {"/home/u/out.tsy", ".tsy", "/home/u/out.tsy"},
      {"/home/u/out.rib", ".tsy", "/home/u/out.rib"},
      {"/home/u.d/out", ".tsy", "/home/u.d/out.tsy"},  // only the last component counts
      {"/home/u/out.", ".tsy", "/home/u/out."},
      {"out", "tsy", "out.tsy"},
      {"/home/u/out", "", "/home/u/out"},
  };
  // The name is printed on failure to tell which row broke.
  for (Case const& c : cases) EXPECT_EQ(withDefaultExtension(c.name, c.ext), c.result) << c.name;
}

TEST(FileDialogRules, OverwriteQuestionNamesTheFileToBeWritten) {
  EXPECT_EQ(overwriteQuestion("/tmp/out.tsy"),
            "/tmp/out.tsy already exists.\nDo you want to replace it?");
}

}  // namespace
