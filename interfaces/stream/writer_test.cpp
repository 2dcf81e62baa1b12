/*
 * Checks the text that each value writer adds to the shared line buffer, without any request being
 * written out. The helper starts a line, runs one writer and reads the buffer back, so a case is a
 * call paired with its exact text. Plain values are compared with literals and reals with the C
 * library's formatting, while the enumeration words are counted over a range of codes. Parameter
 * tests also need a running core, because a value's form depends on the class and type declared
 * for its token.
 */
#include "interfaces/stream/writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/enums.h"
#include "core/state/tsycore.h"

namespace {

using namespace tsystream;

// The text a writer adds after the keyword "k".
std::string written(std::function<void()> const& write) {
  // The keyword is one character long, so substr(1) removes just that and keeps the blank each
  // writer puts first. As end is not called, the text is still in the buffer when it is read.
  begin("k");
  write();
  return std::string(lineText()).substr(1);
}

TEST(StreamValues, FormsOfEachWriter) {
  // Static arrays can be used by the lambdas below without a capture.
  static double const reals[] = {0.5, 90.0, -2};
  static TsyLong const ints[] = {3, -4};
  static char* strings[] = {const_cast<char*>("a"), nullptr};
  struct Case {
    std::function<void()> write;
    char const* text;
  } const cases[] = {
      {[] { writeFloat(0.5); }, " 0.5"},
      {[] { writeFloat(90.0); }, " 90"},
      {[] { writeFloat(1.0 / 3.0); }, " 0.333333"},
      {[] { writeFloat(28.647889756541161); }, " 28.6479"},
      {[] { writeFloat(1e38); }, " 1e+38"},
      {[] { writeFloat(1.5e-7); }, " 1.5e-07"},
      {[] { writeFloat(-0.0); }, " -0"},
      {[] { writeInt(-12); }, " -12"},
      {[] { writeFloats(reals, 3); }, " [0.5 90 -2]"},
      {[] { writeFloats(reals, 0); }, " []"},
      {[] { writeInts(ints, 2); }, " [3 -4]"},
      {[] { writeString("plastic"); }, " \"plastic\""},
      {[] { writeString(nullptr); }, " \"null\""},
      // Escaped so that the reader gives the text back unchanged.
      {[] { writeString("C:\\tex\\new.tex"); }, " \"C:\\\\tex\\\\new.tex\""},
      {[] { writeString("a\"b"); }, " \"a\\\"b\""},
      {[] { writeString("two\nlines\r"); }, " \"two\\nlines\\r\""},
      {[] { writeString("tab\tstays"); }, " \"tab\tstays\""},
      {[] { writeStrings(strings, 2); }, " [\"a\" \"null\"]"},
      {[] { writePoint(reals); }, " [0.5 90 -2]"},
      {[] { writePoints(reals, 1); }, " [0.5 90 -2]"},
      {[] { writeEnum(0xb0d); }, " \"null\""},
      {[] { writeEnum(0); }, " \"null\""},
      {[] { writeEnum(0x903); }, " \"null\""},
      {[] { writeEnum(0xd00); }, " \"no\""},
      {[] { writeEnum(0xe00); }, " \"no\""},
      {[] { writeEnum(0x101); }, " \"catmullrom\""},
      {[] { writeEnum(0xb0f); }, " \"iwes\""},
      {[] { writeEnum(0x1204); }, " \"pixarlog\""},
      {[] { writeEnum(0x1205); }, " \"null\""},
      {[] { writeEnum(-1); }, " \"null\""},
  };
  for (Case const& c : cases) EXPECT_EQ(written(c.write), c.text);
}

// Reals read as the C library's %g writes them, over values of every
// magnitude and of up to seventeen digits.
TEST(StreamValues, RealsAsPrintfWritesThem) {
  std::vector<double> values = {0,      -0.0,    1,       -1,      100000,  999999,  1e6,
                                1e6 + 1, 1234567, 2.5e6,   0.0001,  0.00001, 123456.5,
                                12345.5, 0.1,     1e-300,  1e300,   5e-324,  -1e38,   1e15,
                                0.1 + 0.2, 2.0 / 3.0, 999999.5, 9999995, 0.000123456789,
                                1e-5,   1e-4,    9.999995, 9.9999951, 0.99999949999,
                                1.0000005, 1.2345650, 1e-17,  1.5e-17, 9.99999e20,
                                1e21,   123456789012.0, 1e5 + 0.5, 0.5,   -2.5e-5};
  // A fixed seed repeats the same values on every run, so a failure can be reproduced. The
  // arithmetic is unsigned because it relies on wrapping.
  unsigned state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    // The upper 24 bits over 2^24 give a mantissa from 0 up to but not including 1, and the scale
    // below runs from 2^-60 to 2^60.
    double mantissa = (state >> 8) / double(1 << 24);
    int exponent = static_cast<int>(state % 41) - 20;
    double x = std::ldexp(mantissa, exponent * 3) * ((state & 1) ? -1 : 1);
    values.push_back(x);
    // Short decimals too: n / 10^k.
    values.push_back(static_cast<int>(state % 200001 - 100000) / std::pow(10.0, state % 7));
    // Values near a tie of the seventh digit.
    values.push_back((static_cast<int>(state % 1000000) + 0.5) * std::pow(10.0, static_cast<int>(state % 13) - 9));
  }
  for (double x : values) {
    char expected[64];
    // The format starts with a blank to match the writer's. snprintf follows LC_NUMERIC, so this
    // comparison needs a locale with a decimal point.
    std::snprintf(expected, sizeof expected, " %g", x);
    ASSERT_EQ(written([x] { writeFloat(x); }), expected) << x;
  }
}

// The set merges equal words, so 76 codes with 75 words means that exactly one word serves two
// codes: "no", for 0xd00 and 0xe00.
TEST(StreamValues, SeventySixCodesSeventyFiveWords) {
  int codes = 0;
  std::set<std::string> words;
  for (int code = 0; code < 0x1400; ++code) {
    if (char const* w = enumWord(code)) {
      ++codes;
      words.insert(w);
    }
  }
  EXPECT_EQ(codes, 76);
  EXPECT_EQ(words.size(), 75u);
}

TEST(StreamValues, RealsIgnoreADecimalCommaLocale) {
  char const* found = nullptr;
  for (char const* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
    if ((found = std::setlocale(LC_NUMERIC, name))) break;
  // A failed setlocale leaves the locale as it was, so skipping here has nothing to restore.
  if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
  std::string text = written([] { writeFloat(0.5); });
  // Restored before the check, since the locale is process-wide and a decimal comma would change
  // what snprintf gives in other tests.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text, " 0.5");
}

class StreamParameters : public testing::Test {
 protected:
  void SetUp() override { tsycoreBegin(); }
  void TearDown() override { tsycoreEnd(); }
};

TEST_F(StreamParameters, ValueFormFollowsTheCoresClassAndType) {
  static double const half = 0.5, ninety = 90, pair[2] = {0, 1};
  static double const colours[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The value is passed as an untyped pointer, so integers and enumeration codes must be stored as
  // TsyLong and reals as double.
  static TsyLong const seven = 7, clamp = 0xf01;
  // A single real is bracketed when declared constant and bare when declared without a class; a
  // pair has brackets even without one.
  unsigned const constReal = tsycoreVariable("sp_constreal", kClassConst, kTypeFloat);
  unsigned const bareReal = tsycoreVariable("sp_real", kClassNone, kTypeFloat);
  unsigned const barePair = tsycoreVariable("sp_pair", kClassNone, kTypePair);
  unsigned const bareInt = tsycoreVariable("sp_int", kClassNone, kTypeInteger);
  unsigned const quarkOnly = tsycoreQuark("sp_quark");
  struct Case {
    unsigned token;
    void const* value;
    char const* text;
  } const cases[] = {
      {constReal, &half, " \"sp_constreal\" [0.5]"},
      {bareReal, &ninety, " \"sp_real\" 90"},
      {barePair, pair, " \"sp_pair\" [0 1]"},
      {bareInt, &seven, " \"sp_int\" 7"},
      // "color" is varying: three vertices of three samples.
      {6, colours, " \"color\" [1 2 3 4 5 6 7 8 9]"},
      // An enumeration parameter of any class is one word.
      {50, &clamp, " \"swrap\" \"clamp\""},
      // No type: not even the name.
      {quarkOnly, &half, ""},
      {0, &half, ""},
      {60000, &half, ""},
  };
  for (Case const& c : cases)
    EXPECT_EQ(written([&] { writeParameter(c.token, c.value, 1, 3, 3); }), c.text) << c.text;
}

}  // namespace
