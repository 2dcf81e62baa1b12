#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/enums.h"
#include "readers/framework/lexer.h"
#include "readers/framework/lextest.h"

namespace {

using Strings = std::vector<std::string>;

Strings gMessages;
void record(int code, int severity, char const* text) {
  char head[32];
  std::snprintf(head, sizeof head, "%d/%d ", code, severity);
  gMessages.push_back(head + std::string(text));
}

// The tokens of a RIB input as "kind:value"; messages in gMessages.
Strings lexRib(std::string const& bytes, long* lines = nullptr) {
  gMessages.clear();
  ByteInput in(bytes.data(), bytes.size());
  Lexer lexer(in, "test", kRibDialect);
  lexer.setErrorHandler(record);
  Strings out = describeTokens(lexer);
  if (lines) *lines = lexer.currentLine();
  return out;
}

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(BinaryRib, Encodings) {
  struct Case {
    std::string input;
    Strings tokens;
  } const cases[] = {
      {B({0x81, 0x01, 0x00}), {"int:256", "end"}},
      {B({0x84, 0x80}), {"real:0.5", "end"}},  // one byte, all fraction
      {B({0x85, 0x01, 0x80}), {"real:1.5", "end"}},
      {B({0x83, 0xff, 0xff, 0xff, 0xff}), {"int:-1", "end"}},
      {B({0x82, 0xff, 0xff, 0xff}), {"int:16777215", "end"}},  // three bytes: never negative
      {B({0x93}) + "abc", {"str:abc", "end"}},
      {B({0xa0, 0x03}) + "abc", {"str:abc", "end"}},
      {B({0x90}), {"str:", "end"}},
      {B({0xa4, 0x3f, 0x80, 0, 0}), {"real:1", "end"}},
      {B({0xa4, 0xc0, 0x20, 0, 0}), {"real:-2.5", "end"}},
      {B({0xa5, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0}), {"real:1", "end"}},
      {B({0xc8, 0x02, 0x3f, 0x80, 0, 0, 0x40, 0, 0, 0}), {"[", "real:1", "real:2", "]", "end"}},
      {B({0xc8, 0x00}), {"[", "]", "end"}},
      // Definitions in either encoding, used later.
      {B({0xcc, 0x05, 0x96}) + "Sphere" + B({0xa6, 0x05}), {"kw:Sphere", "end"}},
      {B({0xcd, 0x07}) + "\"a\\tb\"" + B({0xcf, 0x07}), {"str:a\tb", "end"}},
      {B({0xce, 0x01, 0x00, 0x91}) + "x" + B({0xd0, 0x01, 0x00}), {"str:x", "end"}},
      // A later definition replaces the earlier.
      {B({0xcd, 0x00, 0x91}) + "a" + B({0xcd, 0x00, 0x91}) + "b" + B({0xcf, 0x00}),
       {"str:b", "end"}},
      // Binary tokens need no delimiter; text and binary mix in order. A
      // byte of 128 or more ends a keyword and a number.
      {"Translate 1" + B({0x80, 0x02}) + "3", {"kw:Translate", "int:1", "int:2", "int:3", "end"}},
      {"Sphere" + B({0x80, 0x01}) + "\"s\"[" + B({0xa4, 0x3f, 0x80, 0, 0}) + "]",
       {"kw:Sphere", "int:1", "str:s", "[", "real:1", "]", "end"}},
      {"1.5" + B({0x80, 0x01}), {"real:1.5", "int:1", "end"}},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(lexRib(c.input), c.tokens) << c.tokens[0];
    EXPECT_EQ(gMessages, Strings{}) << c.tokens[0];
  }
}

TEST(BinaryRib, UndefinedCodesStringsAndBytes) {
  struct Case {
    std::string input;
    Strings tokens;
    Strings messages;  // "code/severity text"
  } const cases[] = {
      // A code beyond the table: reported here, and the reader skips on.
      {B({0xa6, 0x09}) + "x", {"undef:", "kw:x", "end"},
       {"8/2 at line 1 '': request code 9 not defined"}},
      // Within the table but never defined: an empty keyword, no message here.
      {B({0xcc, 0x05, 0x91}) + "S" + B({0xa6, 0x01}), {"kw:", "end"}, {}},
      {B({0xcf, 0x03}), {"str:", "end"}, {"9/2 at line 1 '': string 3 not defined"}},
      // Bytes that start no token end the input, with a message.
      {"a " + B({0xef, 0xbb, 0xbf}) + "version 3.03", {"kw:a", "end"},
       {"10/2 at line 1 'a': byte 0xef cannot start a token"}},
      {B({0xa7}) + "b", {"end"}, {"10/2 at line 1 '': byte 0xa7 cannot start a token"}},
      {B({0xc7}), {"end"}, {"10/2 at line 1 '': byte 0xc7 cannot start a token"}},
      {B({0xd1}), {"end"}, {"10/2 at line 1 '': byte 0xd1 cannot start a token"}},
      // The input ending inside a token: what was read, and a message.
      {B({0x93}) + "a", {"str:a", "end"}, {"14/2 at line 1 'a': input ends inside a binary token"}},
      {B({0xa4, 0x3f, 0x80}), {"real:1", "end"},
       {"14/2 at line 1 '': input ends inside a binary token"}},
      {B({0xa4}), {"real:0", "end"}, {"14/2 at line 1 '': input ends inside a binary token"}},
      {B({0xa5}), {"real:0", "end"}, {"14/2 at line 1 '': input ends inside a binary token"}},
      {B({0xc8, 0x03, 0x3f, 0x80, 0, 0, 0x40}), {"[", "real:1", "]", "end"},
       {"14/2 at line 1 '': input ends inside a binary token"}},
      {B({0x81, 0x01}), {"int:1", "end"}, {"14/2 at line 1 '': input ends inside a binary token"}},
      // A definition whose text is another binary token.
      {B({0xcd, 0x00, 0x80, 0x07}), {"int:7", "end"},
       {"14/2 at line 1 '': definition without a string"}},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(lexRib(c.input), c.tokens) << c.tokens[0];
    EXPECT_EQ(gMessages, c.messages) << c.tokens[0];
  }
}

TEST(BinaryRib, LineFeedsInsideTokensAreDataAndDefinitionsAreWhole) {
  long lines = 0;
  EXPECT_EQ(lexRib(B({0x92, 0x0a, 0x0a}) + "x", &lines), (Strings{"str:\n\n", "kw:x", "end"}));
  EXPECT_EQ(lines, 1);

  // A definition of 70,000 bytes is kept whole (a 16-bit length would cut it).
  std::string text(70000, 'q');
  std::string input = B({0xcd, 0x00, 0xa2, 0x01, 0x11, 0x70}) + text + B({0xcf, 0x00});
  ByteInput in(input.data(), input.size());
  Lexer lexer(in, "test", kRibDialect);
  ASSERT_EQ(lexer.nextToken(), kLexString);
  EXPECT_EQ(lexer.textLength(), 70001u);
  EXPECT_EQ(lexer.nextToken(), kLexEnd);
}

TEST(BinaryRib, TsyKeepsHighBytesInKeywords) {
  std::string input = "ab" + B({0x81, 0x01}) + "c";
  ByteInput in(input.data(), input.size());
  Lexer lexer(in, "test");
  ASSERT_EQ(lexer.nextToken(), kLexKeyword);
  EXPECT_EQ(std::string(lexer.tokenText()), input);
}

}  // namespace
