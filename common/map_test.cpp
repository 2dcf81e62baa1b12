#include "common/map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.h"
#include "common/point.h"

namespace {

std::vector<std::string> gMessages;

void collect(TsyLong, TsyLong, char const* message) { gMessages.push_back(message ? message : ""); }

class MapLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gMessages.clear();
    setErrorHandler(kSeverityError, collect);
  }
  void TearDown() override { setErrorHandler(kSeverityError, kActionPrint); }

  // How many collected messages equal text.
  static int count(std::string const& text) {
    int n = 0;
    for (auto const& m : gMessages) n += (m == text);
    return n;
  }
};

TEST_F(MapLookupTest, MissingMapIsReportedOncePerName) {
  Point d(0, 0, 1);
  for (int i = 0; i < 3; ++i) {
    texture("lookup-missing-a.tx", 0, 0, 1, 0, 0, 1, 1, 1);
    texturec("lookup-missing-a.tx", 0, 0, 1, 0, 0, 1, 1, 1);
    shadow("lookup-missing-b.sm", d, d, d, d);
  }
  EXPECT_EQ(count("lookup-missing-a.tx: map file not found"), 1);
  EXPECT_EQ(count("lookup-missing-b.sm: map file not found"), 1);
  EXPECT_EQ(gMessages.size(), 2u);
}

TEST_F(MapLookupTest, EmptyOrNullNameIsQuiet) {
  Point d(1, 0, 0);
  texture("", 0, 0, 0, 0, 0, 0, 0, 0);
  texturec(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
  environment("", d, d, d, d);
  bump(nullptr, d, d, d, 0, 0, 0, 0, 0, 0, 0, 0);
  shadow("", d, d, d, d);
  EXPECT_TRUE(gMessages.empty());
  EXPECT_EQ(Map::find(""), nullptr);
}

TEST_F(MapLookupTest, MissingMapGivesTheMissingValueOfEachKind) {
  Point n(0, 0, 1), du(1, 0, 0), dv(0, 1, 0);
  char const* name = "lookup-missing-values.tx";
  for (int i = 0; i < 2; ++i) {  // first (reported) and later (quiet) lookups
    EXPECT_EQ(texture(name, 0.2, 0.2, 0.3, 0.2, 0.2, 0.3, 0.3, 0.3), 0.0);
    EXPECT_EQ(texturec(name, 0.2, 0.2, 0.3, 0.2, 0.2, 0.3, 0.3, 0.3), Color(1, 1, 1));
    EXPECT_EQ(environment(name, n, n, n, n), Color(0, 0, 0));
    EXPECT_EQ(bump(name, n, du, dv, 0, 0, 1, 0, 0, 1, 1, 1), Point(0, 0, 0));
    EXPECT_EQ(shadow(name, n, n, n, n), 0.0);
  }
  EXPECT_EQ(count(std::string(name) + ": map file not found"), 1);
}

TEST_F(MapLookupTest, ResizeCacheSetsTheLineCount) {
  struct Case {
    TsyLong kilobytes;
    TsyLong lines;
  };
  Case const cases[] = {{64, 8}, {1023, 127}, {7, 0}, {0, 0}, {-16, 0}, {1024, 128}};
  for (Case const& c : cases) {
    Map::resizeCache(c.kilobytes);
    EXPECT_EQ(Map::fNCacheLines, c.lines) << c.kilobytes;
    if (c.lines == 0) {
      EXPECT_EQ(Map::fCache, nullptr) << c.kilobytes;
    } else {
      ASSERT_NE(Map::fCache, nullptr) << c.kilobytes;
      for (TsyLong i = 0; i < c.lines; ++i) EXPECT_EQ(Map::fCache[i].data, nullptr);
    }
  }
  // Lookups run without a cache as well.
  Map::resizeCache(0);
  EXPECT_EQ(texturec("", 0, 0, 0, 0, 0, 0, 0, 0), Color(1, 1, 1));
  Map::resizeCache(1024);
}

TEST_F(MapLookupTest, SettingsStartAtTheirDefaults) {
  EXPECT_EQ(Map::fNCacheLines, 128);
  EXPECT_NE(Map::fCache, nullptr);
  EXPECT_STREQ(Map::fMapPath, ".:$(TSYROOT)/textures");
  EXPECT_EQ(Map::fBias0, 0.003);
  EXPECT_EQ(Map::fBias1, 0.004);
  Map::shadowBias(0.01, 0.02);
  EXPECT_EQ(Map::fBias0, 0.01);
  EXPECT_EQ(Map::fBias1, 0.02);
  Map::shadowBias(0.003, 0.004);
  char path[] = "maps:more";
  Map::mapPath(path);
  path[0] = 'X';  // the map code keeps a copy
  EXPECT_STREQ(Map::fMapPath, "maps:more");
  Map::mapPath(".:$(TSYROOT)/textures");
}

}  // namespace
