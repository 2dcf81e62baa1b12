/*
 * Exercises the token table and the String class through their public functions, using a table of
 * expected predefined tokens and a recorder for reported errors. The fixture frees and restarts
 * the process-wide table before a test body runs, so the first new name in a test gets id 59.
 * Errors go through the installed handler into one shared list, which the tests read to check the
 * code, severity and message of a refusal. The name hash is checked apart from the fixture, since
 * it needs neither the table nor the recorder.
 */
#include "common/token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/enums.h"
#include "common/error.h"

namespace {

// Holds its own copy of the message, so a report can be read after the handler call that delivered
// it has returned.
struct Reported {
  TsyLong code;
  TsyLong severity;
  std::string message;
};
// Shared by the handler and the test bodies. SetUp empties it, and a test that provokes errors in
// two stages clears it in between so that its indices start again at 0.
std::vector<Reported> gReported;

// A null message is stored as an empty string, because a std::string cannot be built from a null
// pointer.
void recordError(TsyLong code, TsyLong severity, char const* message) {
  gReported.push_back({code, severity, message ? message : ""});
}

// Every test starts from a fresh table with the predefined tokens and
// records the errors reported instead of printing them.
class TokenTest : public ::testing::Test {
 protected:
  // The free must come before the init: initQuark does nothing on a started table, so names left
  // by earlier code would otherwise keep their ids.
  void SetUp() override {
    freeQuark();
    initQuark();
    gReported.clear();
    setErrorHandler(0xB0F, recordError);
  }
  void TearDown() override {
    setErrorHandler(0xB01, kActionIgnore);
    setErrorHandler(0xB06, kActionPrint);
    setErrorHandler(0xB08, kActionAbort);
    freeQuark();
  }
};

// One expected row, with class and type in the order declare takes them.
struct PredefinedCase {
  unsigned id;
  char const* name;
  int cls;
  int type;
};

// The fixed numbering that the other layers pass as literals.
const PredefinedCase kPredefinedCases[] = {
    {1, "point", 0xD03, 0xE06},         {2, "pointw", 0xD03, 0xE07},
    {3, "height", 0xD03, 0xE03},        {4, "normal", 0xD02, 0xE06},
    {5, "plane", 0xD01, 0xE06},         {6, "color", 0xD02, 0xE08},
    {7, "opacity", 0xD02, 0xE08},       {8, "s", 0xD02, 0xE03},
    {9, "t", 0xD02, 0xE03},             {10, "st", 0xD02, 0xE05},
    {11, "constant", 0xD00, 0xE00},     {12, "diffuse", 0xD00, 0xE00},
    {13, "metal", 0xD00, 0xE00},        {14, "reflectmetal", 0xD00, 0xE00},
    {15, "plastic", 0xD00, 0xE00},      {16, "textureplastic", 0xD00, 0xE00},
    {17, "ka", 0xD01, 0xE03},           {18, "kd", 0xD01, 0xE03},
    {19, "ks", 0xD01, 0xE03},           {20, "roughness", 0xD01, 0xE03},
    {21, "kr", 0xD01, 0xE03},           {22, "texturename", 0xD01, 0xE04},
    {23, "specularcolor", 0xD01, 0xE08}, {24, "ambient", 0xD00, 0xE00},
    {25, "omni", 0xD00, 0xE00},         {26, "distant", 0xD00, 0xE00},
    {27, "spot", 0xD00, 0xE00},         {28, "intensity", 0xD01, 0xE03},
    {29, "lightcolor", 0xD01, 0xE08},   {30, "from", 0xD01, 0xE06},
    {31, "to", 0xD01, 0xE06},           {32, "coneangle", 0xD01, 0xE03},
    {33, "conedeltaangle", 0xD01, 0xE03}, {34, "beamdistribution", 0xD01, 0xE03},
    {35, "depthcue", 0xD00, 0xE00},     {36, "fog", 0xD00, 0xE00},
    {37, "hither", 0xD01, 0xE03},       {38, "yon", 0xD01, 0xE03},
    {39, "background", 0xD01, 0xE08},   {40, "distance", 0xD01, 0xE03},
    {41, "bumpy", 0xD00, 0xE00},        {42, "amplitude", 0xD01, 0xE03},
    {43, "raster", 0xD00, 0xE00},       {44, "image", 0xD00, 0xE00},
    {45, "eye", 0xD00, 0xE00},          {46, "world", 0xD00, 0xE00},
    {47, "model", 0xD00, 0xE00},        {48, "shader", 0xD00, 0xE00},
    {49, "current", 0xD00, 0xE00},      {50, "swrap", 0xD01, 0xE01},
    {51, "twrap", 0xD01, 0xE01},        {52, "channels", 0xD01, 0xE04},
    {53, "texdepth", 0xD01, 0xE02},     {54, "pattern", 0xD01, 0xE01},
    {55, "filter", 0xD01, 0xE01},       {56, "swidth", 0xD01, 0xE03},
    {57, "twidth", 0xD01, 0xE03},       {58, "fov", 0xD01, 0xE03},
};

TEST_F(TokenTest, PredefinedTokensHaveTheirFixedNumbers) {
  for (PredefinedCase const& c : kPredefinedCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find(c.name), c.id);
    ASSERT_NE(getString(c.id), nullptr);
    EXPECT_STREQ(getString(c.id), c.name);
    EXPECT_EQ(getClass(c.id), c.cls);
    EXPECT_EQ(getType(c.id), c.type);
  }
  // 59 is one past the last predefined id and 0 stands for no token. Their class 0xD00 and type
  // 0xE00 are also those of real tokens such as "constant", so only the null name tells an unused
  // id apart.
  EXPECT_EQ(getString(59), nullptr);
  EXPECT_EQ(getString(0), nullptr);
  EXPECT_EQ(getClass(0), 0xD00);
  EXPECT_EQ(getType(59), 0xE00);
  EXPECT_EQ(find("undeclared"), 0u);
  EXPECT_EQ(find(nullptr), 0u);
  EXPECT_EQ(declare(nullptr, 0xD01, 0xE03), 0u);
  EXPECT_TRUE(gReported.empty());
}

TEST_F(TokenTest, RedeclarationKeepsFirstClassAndType) {
  EXPECT_EQ(declare("point", 0xD01, 0xE03), 1u);
  EXPECT_EQ(getType(1), 0xE06);
  EXPECT_EQ(getClass(1), 0xD03);
  unsigned id = declare("mine", 0xD02, 0xE08);
  EXPECT_EQ(id, 59u);
  // The repeated declaration must not use up an id, which is why the next new name below gets 60
  // and not 61.
  EXPECT_EQ(declare("mine", 0xD01, 0xE02), 59u);
  EXPECT_EQ(getClass(id), 0xD02);
  EXPECT_EQ(getType(id), 0xE08);
  // initQuark does nothing once the table is started.
  initQuark();
  EXPECT_EQ(declare("another", 0xD00, 0xE00), 60u);
  EXPECT_TRUE(gReported.empty());
}

TEST_F(TokenTest, IndexGrowsAtEightyPercentAndKeepsEveryName) {
  EXPECT_EQ(quarkIndexSlots(), 512u);
  std::vector<std::string> names;
  for (int k = 0; k < 500; ++k) names.push_back("name" + std::to_string(k));
  for (int k = 0; k < 500; ++k) {
    // The remainders vary class and type from one name to the next, so an entry mixed up with its
    // neighbour shows in the second loop.
    unsigned id = declare(names[k].c_str(), 0xD00 + k % 4, 0xE00 + k % 9);
    // At id 409 the sum is 409 + 102 = 511, which still fits; at 410 it is 410 + 102 = 512, and
    // the index doubles.
    ASSERT_EQ(id, 59u + k);
    // id 410 is the first for which id + id/4 exceeds 511.
    EXPECT_EQ(quarkIndexSlots(), id < 410 ? 512u : 1024u) << "at id " << id;
  }
  // Looks the names up again after the growth, since ids 59 to 409 were entered in the smaller
  // index and must be found in the larger one.
  for (int k = 0; k < 500; ++k) {
    EXPECT_EQ(find(names[k].c_str()), 59u + k);
    EXPECT_EQ(getClass(59 + k), 0xD00 + k % 4);
    EXPECT_EQ(getType(59 + k), 0xE00 + k % 9);
  }
  for (PredefinedCase const& c : kPredefinedCases) EXPECT_EQ(find(c.name), c.id);
}

TEST_F(TokenTest, FreeAndRestartGivesTheSameNumbers) {
  declare("extra", 0xD01, 0xE03);
  freeQuark();
  EXPECT_EQ(quarkIndexSlots(), 1u);
  EXPECT_EQ(find("point"), 0u);
  EXPECT_EQ(getString(1), nullptr);
  initQuark();
  EXPECT_EQ(find("point"), 1u);
  EXPECT_EQ(find("fov"), 58u);
  EXPECT_EQ(find("extra"), 0u);
  EXPECT_TRUE(gReported.empty());
}

TEST_F(TokenTest, PredefinedMismatchIsReported) {
  freeQuark();
  declare("early", 0xD00, 0xE00);  // takes id 1 before the predefined tokens
  initQuark();
  // With id 1 taken, the predefined names shift up by one, so "fov" gets 59 instead of 58. The
  // shift is reported once, not per token.
  EXPECT_EQ(find("fov"), 59u);
  ASSERT_EQ(gReported.size(), 1u);
  EXPECT_EQ(gReported[0].code, 3);
  EXPECT_EQ(gReported[0].severity, 0xB04);
  EXPECT_EQ(gReported[0].message, "predefined quark mismatch");
}

TEST_F(TokenTest, FullTableRefusesWithoutWrapping) {
  char name[16];
  unsigned last = 0;
  // k is both the id expected next and part of the name. The loop stops at the first id that
  // differs, so one failed assertion replaces thousands.
  for (unsigned k = 59; k <= kTokenMaxCount; ++k) {
    std::snprintf(name, sizeof name, "n%u", k);
    last = declare(name, 0xD01, 0xE03);
    if (last != k) break;
  }
  ASSERT_EQ(last, 65535u);
  EXPECT_TRUE(gReported.empty());
  EXPECT_EQ(declare("one too many", 0xD01, 0xE03), 0u);
  ASSERT_EQ(gReported.size(), 1u);
  EXPECT_EQ(gReported[0].code, 11);
  EXPECT_EQ(gReported[0].severity, 0xB04);
  EXPECT_EQ(gReported[0].message, "token table is full");
  // Nothing was overwritten: the first and the last ids keep their names.
  EXPECT_EQ(find("point"), 1u);
  EXPECT_EQ(find("n65535"), 65535u);
  EXPECT_EQ(find("one too many"), 0u);
  // A known name still yields its id when the table is full, because it needs no new entry.
  EXPECT_EQ(declare("n65535", 0xD00, 0xE00), 65535u);
}

// For "ab", 0x61 shifted left by four is 0x610, plus 0x62 gives 0x672. For the byte 0xff, taken as
// -1, h is 0xFFFFFFFF; folding the top four bits into bits 4-7 gives 0xFFFFFF0F, and clearing them
// leaves 0x0FFFFF0F.
TEST(NameHash, MatchesWorkedValues) {
  struct Case {
    char const* text;
    uint32_t hash;
  } const cases[] = {
      {"", 0x0},
      {"a", 0x61},
      {"ab", 0x672},
      {"\xff", 0x0FFFFF0Fu},  // a signed byte, and the fold of the top bits
      {"fov", 0x6d66},
      {"textureplastic", 0x0bd36593u},
      {"beamdistribution", 0x0c2a905eu},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(hashName(c.text), c.hash) << c.text;
    EXPECT_EQ(String(c.text).hash(), c.hash) << c.text;
  }
}

// Derives from the token fixture for its error recorder, which the length test needs.
class StringTest : public TokenTest {};

TEST_F(StringTest, NullWordConvertsToNullPointer) {
  // Only the exact lower-case word converts to null; "Null" and the empty string below keep their
  // text.
  EXPECT_EQ(static_cast<char*>(String("null")), nullptr);
  String nul("Null");
  EXPECT_STREQ(static_cast<char*>(nul), "Null");
  String empty;
  EXPECT_STREQ(static_cast<char*>(empty), "");
  EXPECT_TRUE(!empty);
  EXPECT_TRUE(!String(nullptr));
  EXPECT_FALSE(!String("x"));
}

TEST_F(StringTest, ConcatenationIndexingAndCopies) {
  String ab("ab"), cd("cd");
  String sum = ab + cd;
  EXPECT_EQ(sum.length(), 4);
  EXPECT_STREQ(sum.text(), "abcd");
  EXPECT_EQ(ab[2], '\0');
  EXPECT_EQ(ab[0], 'a');
  // A byte beyond the terminating NUL is a spare byte, not the string's.
  ab[100] = 'z';
  EXPECT_STREQ(ab.text(), "ab");
  // The spare byte reads as NUL again although 'z' was just written to it, so a stray write does
  // not show up in a later out-of-range read.
  EXPECT_EQ(ab[101], '\0');

  // Source and destination are the same object here, so the old text must still be readable while
  // the joined text is built.
  ab += ab;
  EXPECT_STREQ(ab.text(), "abab");
  EXPECT_EQ(ab.length(), 4);

  String copy(cd);
  copy[0] = 'x';
  EXPECT_STREQ(cd.text(), "cd");
  String assigned;
  assigned = cd;
  String& alias = assigned;  // self-assignment, through an alias
  assigned = alias;
  EXPECT_TRUE(assigned == cd);
  EXPECT_FALSE(assigned == copy);
  // A prefix is not equal to the longer text.
  EXPECT_FALSE(String("ab") == String("abc"));
  EXPECT_TRUE(cd == "cd");
  EXPECT_FALSE(cd == "c");
  EXPECT_TRUE(String() == static_cast<char const*>(nullptr));
}

TEST_F(StringTest, TextsBeyondTheLengthFieldAreRefused) {
  std::string limit(65535, 'q');
  String full(limit.c_str());
  EXPECT_EQ(full.length(), 65535);
  EXPECT_TRUE(gReported.empty());

  // 65536 is the first length that 16 bits cannot hold; cut to 16 bits it would become 0.
  std::string over(65536, 'q');
  String refused(over.c_str());
  EXPECT_EQ(refused.length(), 0);
  EXPECT_STREQ(refused.text(), "");
  ASSERT_EQ(gReported.size(), 1u);
  EXPECT_EQ(gReported[0].code, 11);
  EXPECT_EQ(gReported[0].severity, 0xB04);
  EXPECT_EQ(gReported[0].message, "text of 65536 bytes is longer than 65535");

  // Appending past the limit leaves the string as it was; a sum is empty.
  gReported.clear();
  full += String("x");
  EXPECT_EQ(full.length(), 65535);
  EXPECT_EQ(full[65534], 'q');
  // The message counts the whole sum, 65535 + 2 = 65537, not just the appended part.
  String sum = full + String("xy");
  EXPECT_EQ(sum.length(), 0);
  ASSERT_EQ(gReported.size(), 2u);
  EXPECT_EQ(gReported[0].message, "text of 65536 bytes is longer than 65535");
  EXPECT_EQ(gReported[1].message, "text of 65537 bytes is longer than 65535");
}

}  // namespace
