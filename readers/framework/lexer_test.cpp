#include "readers/framework/lexer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/enums.h"
#include "readers/framework/lextest.h"

namespace {

std::vector<std::string> gLines;
void capture(char const* text) { gLines.push_back(text); }

// Runs the lexer over text; each token as "kind:text" (the value for
// numbers), the messages printed through printError in gLines.
struct Lexed {
  std::vector<std::string> tokens;
  long lastLine;
};

Lexed lex(std::string const& text) {
  gLines.clear();
  ReaderPrinter saved = gPrinter;
  gPrinter = capture;
  ByteInput in(text.data(), text.size());
  Lexer lexer(in, "test");
  Lexed out;
  out.tokens = describeTokens(lexer);
  out.lastLine = lexer.currentLine();
  gPrinter = saved;
  return out;
}

using Tokens = std::vector<std::string>;

TEST(Lexer, TokensAndNumberGrammar) {
  struct Case {
    char const* input;
    Tokens tokens;
    int warnings;  // "Interpreting invalid number as keyword"
  } const cases[] = {
      {"tsySphere 1 -1 1 360", {"kw:tsySphere", "int:1", "int:-1", "int:1", "int:360", "end"}, 0},
      {"5 -0 +12", {"int:5", "int:0", "int:12", "end"}, 0},
      {"1.5 .5 -.25 1e5 1E+05 2.5e-3",
       {"real:1.5", "real:0.5", "real:-0.25", "real:100000", "real:100000", "real:0.0025", "end"},
       0},
      {"1. . + 1e 1.e5 12abc 1.x",
       {"kw:1.", "kw:.", "kw:+", "kw:1e", "kw:1.e5", "kw:12abc", "kw:1.x", "end"}, 7},
      {"1.5e", {"kw:1.5e", "end"}, 1},
      {"7[", {"int:7", "[", "end"}, 0},
      {"[1 2]x\"s\"#c\n3", {"[", "int:1", "int:2", "]", "kw:x", "str:s", "int:3", "end"}, 0},
      // A delimiter that ends an invalid number is not part of the keyword.
      {"1. 5", {"kw:1.", "int:5", "end"}, 1},
      {"\xc3\xa9t\x01", {"kw:\xc3\xa9t\x01", "end"}, 0},
  };
  for (Case const& c : cases) {
    Lexed got = lex(c.input);
    EXPECT_EQ(got.tokens, c.tokens) << c.input;
    EXPECT_EQ(static_cast<int>(gLines.size()), c.warnings) << c.input;
    for (std::string const& line : gLines)
      EXPECT_NE(line.find("TSY warning: general syntactic error at line 1 '"), std::string::npos);
  }
}

TEST(Lexer, RealsAreTheCorrectlyRoundedValuesOfTheirText) {
  // Short and long mantissas, small and large exponents, signs and zeros:
  // every value is the one strtod gives for the same text, bit for bit.
  std::vector<std::string> texts = {
      "0.1", "-0.0", "0.70711", "1e22", "1e23", "9007199254740993.0", "123456789012345678.5",
      "4.9e-324", "1.7976931348623157e308", "0.000000000000000000000000001", "-2.5e-3",
      "3.14159265358979323846", "1e-22", "12345.6789e-5", "0.30000000000000004", "8e+0004",
  };
  uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  for (int k = 0; k < 20000; ++k) {
    std::string t = (next() % 2) ? "-" : "";
    int const whole = next() % 8, frac = 1 + next() % 12;
    for (int i = 0; i < whole; ++i) t += static_cast<char>('0' + next() % 10);
    t += '.';
    for (int i = 0; i < frac; ++i) t += static_cast<char>('0' + next() % 10);
    if (next() % 3 == 0) t += "e" + std::to_string(static_cast<int>(next() % 60) - 30);
    texts.push_back(t);
  }
  for (std::string const& t : texts) {
    ByteInput in(t.data(), t.size());
    Lexer lexer(in, "test");
    ASSERT_EQ(lexer.nextToken(), kLexReal) << t;
    double const want = std::strtod(t.c_str(), nullptr);
    double const got = lexer.floatValue();
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << ": " << got << " " << want;
  }
}

TEST(Lexer, IntegersOutsideThirtyTwoBitsAreFlagged) {
  struct Case {
    char const* input;
    bool outOfRange;
    double value;
  } const cases[] = {
      {"2147483647", false, 2147483647.0},
      {"-2147483648", false, -2147483648.0},
      {"2147483648", true, 2147483648.0},
      {"-99999999999999999999", true, -1e20},
  };
  for (Case const& c : cases) {
    std::string text = c.input;
    ByteInput in(text.data(), text.size());
    Lexer lexer(in, "test");
    ASSERT_EQ(lexer.nextToken(), kLexInteger) << c.input;
    EXPECT_EQ(lexer.intOutOfRange(), c.outOfRange) << c.input;
    EXPECT_DOUBLE_EQ(lexer.floatValue(), c.value) << c.input;
  }
}

TEST(Lexer, StringEscapesAndBreaks) {
  struct Case {
    char const* input;
    std::string text;  // the text buffer without its final NUL
    long lines;        // the current line after the input
    std::vector<std::string> messages;
  } const cases[] = {
      {"\"a\\tb\\101\"", "a\tbA", 1, {}},
      {"\"\\n\\r\\b\\f\\\\\\\"\\q\"", "\n\r\b\f\\\"q", 1, {}},
      {"\"\\0\\7777\"", std::string("\0\3777", 3), 1, {}},
      {"\"ab\\\ncd\"", "abcd", 2, {}},
      {"\"ab\ncd\"", std::string("ab\0cd", 5), 2,
       {"TSY warning: general syntactic error at line 1 'ab': String runs past end of line"}},
      {"\"ab\r\ncd\"", std::string("ab\0cd", 5), 2,
       {"TSY warning: general syntactic error at line 1 'ab': String runs past end of line"}},
      {"\"abc", "abc", 1, {"TSY error: general syntactic error at line 1 'abc': Unterminated string"}},
  };
  for (Case const& c : cases) {
    gLines.clear();
    ReaderPrinter saved = gPrinter;
    gPrinter = capture;
    std::string text = c.input;
    ByteInput in(text.data(), text.size());
    Lexer lexer(in, "test");
    ASSERT_EQ(lexer.nextToken(), kLexString) << c.input;
    // The whole buffer without its final NUL: a raw line break leaves a NUL
    // inside it, where the string's value as text ends.
    EXPECT_EQ(std::string(lexer.tokenText(), lexer.textLength() - 1), c.text) << c.input;
    EXPECT_EQ(lexer.nextToken(), kLexEnd);
    EXPECT_EQ(lexer.currentLine(), c.lines) << c.input;
    gPrinter = saved;
    EXPECT_EQ(gLines, c.messages) << c.input;
  }
}

TEST(Lexer, LinesAndCommentsAtTheEnd) {
  // A comment to the end of the file still counts its line.
  EXPECT_EQ(lex("a\n# comment").lastLine, 3);
  EXPECT_EQ(lex("a\r\nb\r\n").lastLine, 3);
}

// Messages through the error handler, with the token line and quoting rules.
struct Reported {
  int code, severity;
  std::string text;
};
std::vector<Reported> gReported;
void record(int code, int severity, char const* text) {
  gReported.push_back({code, severity, text ? text : "(null)"});
}

TEST(Lexer, MessageForm) {
  struct Case {
    char const* input;
    int tokens;  // tokens read before the report
    char const* expected;
  } const cases[] = {
      // The token line is where the scan began: before the line break.
      {"a\nb", 2, "at line 1 'b': detail 7"},
      {"a\n\nb c", 3, "at line 3 'c': detail 7"},
      // 28 characters are quoted, 29 are not.
      {"abcdefghijklmnopqrstuvwxyz12", 1, "at line 1 'abcdefghijklmnopqrstuvwxyz12': detail 7"},
      {"abcdefghijklmnopqrstuvwxyz123", 1, "at line 1: detail 7"},
      // A bracket keeps the text of the token before it; before any, ''.
      {"\"s\" [", 2, "at line 1 's': detail 7"},
      {"[", 1, "at line 1 '': detail 7"},
  };
  for (Case const& c : cases) {
    gReported.clear();
    std::string text = c.input;
    ByteInput in(text.data(), text.size());
    Lexer lexer(in, "test");
    lexer.setErrorHandler(record);
    for (int i = 0; i < c.tokens; ++i) lexer.nextToken();
    reportError(lexer, 16, kSeverityError, "detail %d", 7);
    ASSERT_EQ(gReported.size(), 1u) << c.input;
    EXPECT_EQ(gReported[0].text, c.expected) << c.input;
    EXPECT_EQ(gReported[0].code, 16);
  }
  // Without a format there is no detail.
  gReported.clear();
  std::string text = "x";
  ByteInput in(text.data(), text.size());
  Lexer lexer(in, "test");
  lexer.setErrorHandler(record);
  lexer.nextToken();
  reportError(lexer, 17, kSeverityError, nullptr);
  ASSERT_EQ(gReported.size(), 1u);
  EXPECT_EQ(gReported[0].text, "at line 1 'x'");
}

TEST(Lexer, PrintErrorPrefixesAndCodeTexts) {
  struct Case {
    int code, severity;
    char const* text;
    char const* line;
  } const cases[] = {
      {16, kSeverityWarning, "at line 2", "TSY warning: general syntactic error at line 2"},
      {17, kSeverityError, "at line 3 'x'", "TSY error: undefined TSY request at line 3 'x'"},
      {1, kSeveritySevere, "t", "severe TSY error: insufficient memory to construct array t"},
      {5, kSeverityInfo, "t", "TSY info: invalid color value t"},
      {99, 0, "t", "TSY error:  t"},
      {2, kSeverityError, nullptr, "TSY error: incorrect parameter value"},
  };
  for (Case const& c : cases) {
    gLines.clear();
    ReaderPrinter saved = gPrinter;
    gPrinter = capture;
    printError(c.code, c.severity, c.text);
    gPrinter = saved;
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0], c.line);
  }
  gLines.clear();
  ReaderPrinter saved = gPrinter;
  gPrinter = capture;
  ignoreError(16, kSeverityError, "t");
  gPrinter = saved;
  EXPECT_TRUE(gLines.empty());
}

TEST(Lexer, RibDialectNumbersSeveritiesAndNamesItsCodes) {
  // What the handler receives, and what printError makes of it.
  struct Case {
    int code, severity;
    int number;  // the severity the handler receives
    char const* line;
  } const cases[] = {
      {16, kSeverityInfo, 0, "RIB info: general syntactic error at line 1 'x'"},
      {16, kSeverityWarning, 1, "RIB warning: general syntactic error at line 1 'x'"},
      {17, kSeverityError, 2, "RIB error: undefined RIB request at line 1 'x'"},
      {8, kSeveritySevere, 3, "severe RIB error: invalid encoded RIB request code at line 1 'x'"},
  };
  for (Case const& c : cases) {
    std::string text = "x";
    ByteInput in(text.data(), text.size());
    Lexer lexer(in, "test", kRibDialect);
    lexer.nextToken();
    gReported.clear();
    lexer.setErrorHandler(record);
    reportError(lexer, c.code, c.severity, nullptr);
    ASSERT_EQ(gReported.size(), 1u);
    EXPECT_EQ(gReported[0].severity, c.number) << c.line;
    gLines.clear();
    ReaderPrinter saved = gPrinter;
    gPrinter = capture;
    lexer.setErrorHandler(printError);
    reportError(lexer, c.code, c.severity, nullptr);
    // Outside a report, printing speaks TSY again.
    printError(17, kSeverityError, nullptr);
    gPrinter = saved;
    EXPECT_EQ(gLines, (std::vector<std::string>{c.line, "TSY error: undefined TSY request"}));
  }
}

TEST(Lexer, PendingRealsReplayThenCloseBracket) {
  std::string text = "x";
  ByteInput in(text.data(), text.size());
  Lexer lexer(in, "test");
  lexer.pendingReals().push(1.5);
  lexer.pendingReals().push(-2);
  lexer.startPending();
  ASSERT_EQ(lexer.nextToken(), kLexReal);
  EXPECT_EQ(lexer.floatValue(), 1.5);
  ASSERT_EQ(lexer.nextToken(), kLexReal);
  EXPECT_EQ(lexer.floatValue(), -2);
  EXPECT_EQ(lexer.nextToken(), kLexClose);
  EXPECT_EQ(lexer.nextToken(), kLexKeyword);
}

TEST(ByteInput, FileReadsAcrossBlocksAndPutsBack) {
  // Named by process: other builds may run this test at the same time.
  std::string path = testing::TempDir() + "/byteinput_" + std::to_string(getpid()) + ".txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string data(200000, 'a');
  for (size_t i = 0; i < data.size(); i += 7) data[i] = static_cast<char>('0' + i % 10);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  f = std::fopen(path.c_str(), "rb");
  ByteInput in(f);
  std::string back;
  for (int c; (c = in.get()) != ByteInput::kEnd;) {
    back.push_back(static_cast<char>(c));
    // Put every byte back once and read it again (across block ends too).
    in.unget();
    EXPECT_EQ(in.get(), c);
  }
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(back, data);
}

}  // namespace
