/*
 * Runs a RequestReader over short texts in memory and checks what it reads, which messages it
 * prints and where it resumes after an error. A case's text goes through run, which parses it with
 * a TestReader; the handler of the case is called in the dispatch of each "req" and copies its
 * results into locals of the test. Messages reach gLines through the printer that the fixture
 * installs, and "stop" requests record the token behind them. The expectations on both are
 * compared once parseAll has returned. HandleTable is tested directly, without a reader.
 */
#include "readers/framework/reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/enums.h"

namespace {

// A token table of its own: the names the cases use, numbered from 1.
class TableTyping : public TokenTyping<unsigned> {
 public:
  struct Entry {
    char const* name;
    int cls, type;
  };
  bool find(char const* name, unsigned& token) override {
    // Tokens are table positions plus one, which leaves 0 free for the value that readQuark gives
    // for "null". An unknown name leaves token untouched.
    for (unsigned i = 0; i < sizeof kEntries / sizeof kEntries[0]; ++i)
      if (std::strcmp(kEntries[i].name, name) == 0) {
        token = i + 1;
        return true;
      }
    return false;
  }
  TokenInfo info(unsigned token) override {
    // The token must be one that find gave out; 0, the quark of "null", has no entry here.
    Entry const& e = kEntries[token - 1];
    return {e.cls, e.type, 1, e.name};
  }
  static unsigned id(char const* name) {
    unsigned t = 0;
    // A temporary will do because the table is static. For a name that is not in the table the
    // result is 0.
    TableTyping().find(name, t);
    return t;
  }

 private:
  // The order matters: WordsQuarksAndStrings expects "point" to be token 1. Some entries differ in
  // class or type alone, such as "vcol" and "cnone", so that the rules for each can be tried
  // apart.
  static constexpr Entry kEntries[] = {
      {"point", kClassVertex, kTypePoint}, {"pointw", kClassVertex, kTypePointw},
      {"height", kClassVertex, kTypeFloat}, {"swrap", kClassConst, kTypeEnum},
      {"texturename", kClassConst, kTypeString}, {"cnone", kClassNone, kTypeColor},
      {"vcol", kClassVary, kTypeColor}, {"pnone", kClassNone, kTypePair},
      {"fnone", kClassNone, kTypeFloat}, {"vfloat", kClassVary, kTypeFloat},
      {"tnone", kClassNone, kTypeNone}, {"snone", kClassNone, kTypeString},
      {"st", kClassVary, kTypePair},
  };
};

// Global because capture is a plain function with no object to write to. Messages pile up until
// someone clears them, so SetUp and each pass of the case loops start with an empty list.
std::vector<std::string> gLines;
void capture(char const* text) { gLines.push_back(text); }

// A reader with two requests: "req", whose handler the test supplies, and
// "stop", which records that it was reached (to see where recovery resumed).
class TestReader : public RequestReader {
 public:
  TestReader(ByteInput& in, std::function<void(TestReader&)> handler)
      : RequestReader(in, "test"), fHandler(std::move(handler)) {
    // The indices 0 and 1 are the ones handleRequest tells apart.
    addRequest("req", 0);
    addRequest("stop", 1);
    addEnum("no", 0xd00);
    // With "no" entered twice, the newer entry sits at the head of its bucket and readEnum must
    // give 0xe00.
    addEnum("no", 0xe00);
    addEnum("black", 0xf02);
  }
  using RequestReader::readFloatArray;
  using RequestReader::readIntArray;
  using RequestReader::readPointArray;
  using RequestReader::readEnum;
  using RequestReader::readString;
  // Supplies the reader's own typing, so that a handler passes only the list.
  bool readParamList(ParameterList<unsigned>& list) {
    return RequestReader::readParamList(list, fTyping);
  }
  bool checkParams(ParameterList<unsigned> const& list, TsyLong uniform, TsyLong varying,
                   TsyLong vertex, std::initializer_list<unsigned> required = {}) {
    return RequestReader::checkParams(list, fTyping, uniform, varying, vertex, required);
  }
  bool readQuark(unsigned& token) { return RequestReader::readQuark(token, fTyping); }

  std::vector<std::string> stops;  // the token after each "stop"

 protected:
  void handleRequest(int index) override {
    if (index == 0) {
      fHandler(*this);
    } else {
      // The token is looked at but not consumed, so the next dispatch starts from it: "stop
      // unknown" records "unknown", which is then reported as an undefined request.
      stops.push_back(token() == kLexKeyword || token() == kLexString ? lexer().tokenText()
                      : token() == kLexEnd                            ? "end"
                                                                      : "other");
    }
  }

 private:
  std::function<void(TestReader&)> fHandler;
  TableTyping fTyping;
};

class ReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    gLines.clear();
    // The printer is global; without saving it here and restoring it in TearDown, capture would
    // stay installed for later tests.
    fSaved = gPrinter;
    gPrinter = capture;
  }
  void TearDown() override { gPrinter = fSaved; }

  // Parses text; the handler runs for each "req".
  std::vector<std::string> run(std::string const& text, std::function<void(TestReader&)> h) {
    // Declared before the reader and so destroyed after it, since the reader uses the input
    // without owning it.
    ByteInput in(text.data(), text.size());
    TestReader reader(in, std::move(h));
    reader.parseAll();
    return reader.stops;
  }

  ReaderPrinter fSaved;
};

using Lines = std::vector<std::string>;

// An error is placed at the lexer's latest text, which a bracket does not replace: "[1 2 3 4 5]"
// is one short of 6 and is reported at '5', and "[]" at 'req'. Without the brackets flag, brackets
// are optional, as "[2.5]" shows. A result of 0 need not be a failure: "[]" with n 0 gives 0 and
// no message.
TEST_F(ReaderTest, FloatArrays) {
  struct Case {
    char const* input;  // after "req"
    TsyLong n;
    bool brackets;
    uint32_t read;
    Lines messages;
  } const cases[] = {
      {"1 2 3 4 5 6 stop", 6, false, 6, {}},
      {"[1 2 3 4 5] stop", 6, false, 0,
       {"TSY error: incorrect parameter value at line 1 '5': Expected 6 floats"}},
      {"1 stop", -1, false, 1, {}},
      {"[] stop", 0, true, 0, {}},
      {"[] stop", -1, true, 0,
       {"TSY error: incorrect parameter value at line 1 'req': Expected at least one float"}},
      {"[1 2 \"s\"] stop", -1, false, 0,
       {"TSY error: invalid array value at line 1 's': Array has both numbers and strings"}},
      {"1 2 stop", 2, true, 0,
       {"TSY error: general syntactic error at line 1 '1': Expected character '['"}},
      {"[1 2 x] stop", -1, false, 0,
       {"TSY error: general syntactic error at line 1 'x': Expected character ']'"}},
      {"[2.5] stop", 1, false, 1, {}},
  };
  for (Case const& c : cases) {
    gLines.clear();
    // No case expects 99, so a handler that never ran cannot pass for an empty read.
    uint32_t read = 99;
    std::vector<double> values;
    Lines stops = run(std::string("req ") + c.input, [&](TestReader& r) {
      GrowArray<double> a;
      read = r.readFloatArray(a, c.n, c.brackets);
      // The array dies with the handler, so its elements are copied out here.
      values.assign(a.data(), a.data() + a.size());
    });
    EXPECT_EQ(read, c.read) << c.input;
    EXPECT_EQ(gLines, c.messages) << c.input;
    // Success or failure, the next request read is "stop" (not "x" or "s").
    EXPECT_EQ(stops, Lines{"end"}) << c.input;
    if (read == 6) {
      EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    }
  }
}

TEST_F(ReaderTest, IntegerAndPointArrays) {
  uint32_t ints = 0, points = 0;
  std::vector<TsyLong> iv;
  std::vector<double> pv;
  run("req [3 -4 5] [0 0 1 2 2 3]", [&](TestReader& r) {
    GrowArray<TsyLong> a;
    GrowArray<double> p;
    ints = r.readIntArray(a, -1, true);
    iv.assign(a.data(), a.data() + a.size());
    // Both n and the result count points, not numbers: 2 points take six doubles, and p.size() is
    // then 6.
    points = r.readPointArray(p, 2, true);
    pv.assign(p.data(), p.data() + p.size());
  });
  EXPECT_EQ(ints, 3u);
  EXPECT_EQ(iv, (std::vector<TsyLong>{3, -4, 5}));
  EXPECT_EQ(points, 2u);
  EXPECT_EQ(pv, (std::vector<double>{0, 0, 1, 2, 2, 3}));
  EXPECT_TRUE(gLines.empty());

  // A real among integers ends the integers early; the count check reports it.
  gLines.clear();
  run("req [1 2.5] stop", [&](TestReader& r) {
    GrowArray<TsyLong> a;
    ints = r.readIntArray(a, 2, true);
  });
  // The 1 that was read before the failure is not counted; a failed read gives 0.
  EXPECT_EQ(ints, 0u);
  EXPECT_EQ(gLines, Lines{"TSY error: incorrect parameter value at line 1 '2.5': Expected 2 ints"});

  gLines.clear();
  // With n negative, points are read as long as numbers follow. After 1 2 3 and 4 5 6, the 7 opens
  // a third point, whose second component meets "]".
  run("req [1 2 3 4 5 6 7] stop", [&](TestReader& r) {
    GrowArray<double> p;
    points = r.readPointArray(p, -1, true);
  });
  // Two whole points and a stray number: the component reader fails.
  EXPECT_EQ(points, 0u);
  EXPECT_EQ(gLines, Lines{"TSY error: general syntactic error at line 1 '7': Expected float"});
}

// Counts are elements, not numbers: at three numbers a colour, seven give 7 / 3 = 2 and the last
// is left out. The class alone does not decide whether brackets are needed: "cnone" and "fnone"
// share one, yet the bare 1 2 3 is refused for the colour and the bare 6 is taken for the float.
TEST_F(ReaderTest, ParameterLists) {
  struct Case {
    char const* input;  // after "req"
    bool ok;
    std::vector<uint32_t> counts;
    Lines messages;
  } const cases[] = {
      {"\"vcol\" [1 2 3 4 5 6 7] stop", true, {2}, {}},
      {"\"vcol\" [1 2] stop", false, {}, {}},
      // Without brackets a pair or colour reads one number, never a whole
      // element: reported, not dropped in silence.
      {"\"vcol\" 1 0 0 stop", false, {},
       {"TSY error: incorrect parameter value at line 1 '0': Expected 3 floats"}},
      {"\"st\" 0.5 0.25 stop", false, {},
       {"TSY error: incorrect parameter value at line 1 '0.25': Expected 2 floats"}},
      {"\"cnone\" 1 2 3 stop", false, {},
       {"TSY error: parameter list type mismatch at line 1 '1': Type of value did not agree with "
        "declared type of quark"}},
      {"\"cnone\" [1 2 3] \"pnone\" [4 5] \"fnone\" 6 stop", true, {1, 1, 1}, {}},
      {"\"vfloat\" 1 stop", true, {1}, {}},
      {"\"swrap\" \"black\" \"snone\" \"null\" stop", true, {1, 1}, {}},
      {"\"swrap\" \"grey\" stop", false, {},
       {"TSY error: incorrect parameter value at line 1 'grey': Undefined enumerator 'grey'"}},
      {"\"tnone\" 1 stop", false, {},
       {"TSY error: parameter list type mismatch at line 1 '1': quark 'tnone' doesn't take value"}},
      {"\"nosuch\" 1 stop", false, {},
       {"TSY error: incorrect parameter value at line 1 '1': Undefined quark 'nosuch'"}},
  };
  for (Case const& c : cases) {
    gLines.clear();
    bool ok = false;
    std::vector<uint32_t> counts;
    Lines stops = run(std::string("req ") + c.input, [&](TestReader& r) {
      ParameterList<unsigned> list;
      ok = r.readParamList(list);
      // Testing ok keeps the entries read before a failure out of the comparison, so failing cases
      // expect no counts.
      for (TsyLong i = 0; ok && i < list.size(); ++i) counts.push_back(list.count(i));
    });
    EXPECT_EQ(ok, c.ok) << c.input;
    EXPECT_EQ(counts, c.counts) << c.input;
    EXPECT_EQ(gLines, c.messages) << c.input;
    // One "end" means that "stop" ran once with nothing behind it: recovery did not skip past it.
    EXPECT_EQ(stops, Lines{"end"}) << c.input;
  }
}

// The values are inspected after the whole list has been read. By then the reader has used its
// scratch text again for "null", so "map.tex" survives only if the list holds its own copy.
TEST_F(ReaderTest, ParameterValuesAreCopied) {
  std::vector<double> colour;
  // Starts non-null, so that the null expected below must come from the list.
  char const* nullText = "unset";
  std::string text;
  TsyLong code = 0;
  run("req \"vcol\" [0.5 0.25 1] \"snone\" \"map.tex\" \"swrap\" \"black\" \"texturename\" \"null\"",
      [&](TestReader& r) {
        ParameterList<unsigned> list;
        // A failed ASSERT returns from the lambda only; the expectations after run are still
        // evaluated, on the initial values.
        ASSERT_TRUE(r.readParamList(list));
        ASSERT_EQ(list.size(), 4);
        double const* c = static_cast<double const*>(list.values()[0]);
        colour.assign(c, c + 3);
        // The block of a string begins with a pointer to its text, hence the extra level. The text
        // is copied because the list frees it when the handler ends.
        text = *static_cast<char* const*>(list.values()[1]);
        // An enum value is stored as a TsyLong, not as the int that readEnum yields.
        code = *static_cast<TsyLong const*>(list.values()[2]);
        nullText = *static_cast<char* const*>(list.values()[3]);
      });
  EXPECT_EQ(colour, (std::vector<double>{0.5, 0.25, 1}));
  EXPECT_EQ(text, "map.tex");
  EXPECT_EQ(code, 0xf02);
  EXPECT_EQ(nullText, nullptr);
}

TEST_F(ReaderTest, CheckParams) {
  unsigned const point = TableTyping::id("point"), pointw = TableTyping::id("pointw"),
                 height = TableTyping::id("height");
  // Entry counts are compared in elements: the 12 numbers of "point" are 4 points and match a
  // vertex count of 4, while the 9 of "vcol" are 3 colours against a varying count of 4. Required
  // tokens are checked before any count, and the first entry that does not match ends the check,
  // so "fnone" behind "swrap" is not looked at.
  struct Case {
    char const* input;
    std::vector<unsigned> required;
    bool ok;
    Lines messages;
  } const cases[] = {
      {"\"point\" [0 0 0 1 1 1 2 2 2 3 3 3]", {point, pointw}, true, {}},
      {"\"vfloat\" [1 2 3 4]", {point, pointw}, false,
       {"TSY error: incorrect parameter value at line 1 '4': 'point', or 'pointw' argument is "
        "required"}},
      {"\"point\" [0 0 0 1 1 1 2 2 2 3 3 3] \"pointw\" [0 0 0 1 1 1 1 1 2 2 2 1 3 3 3 1]",
       {point, pointw, height}, false,
       {"TSY error: incorrect parameter value at line 1 '1': More than one of 'point', 'pointw', "
        "or 'height' was specified"}},
      {"", {point}, false,
       {"TSY error: incorrect parameter value at line 1 'req': 'point' argument is required"}},
      {"\"vcol\" [1 2 3 4 5 6 7 8 9]", {}, false,
       {"TSY error: invalid color value at line 1 '9': 4 items expected for parameter "
        "'vcol'"}},
      {"\"vfloat\" [1 2 3]", {}, false,
       {"TSY error: invalid array value at line 1 '3': 4 items expected for parameter "
        "'vfloat'"}},
      {"\"swrap\" \"black\" \"fnone\" 2", {}, false,
       {"TSY error: invalid array value at line 1 '2': 2 items expected for parameter "
        "'swrap'"}},
  };
  for (Case const& c : cases) {
    gLines.clear();
    bool ok = false;
    // The list ends at "[", which keeps the text of the last number.
    run(std::string("req ") + c.input + " [", [&](TestReader& r) {
      ParameterList<unsigned> list;
      ASSERT_TRUE(r.readParamList(list));
      // The required tokens are an initializer_list, which cannot be built from a vector whose
      // length is known only at run time, hence one call for each length. The counts differ
      // between the calls; the 2 and 4 of this one appear in the expected messages.
      if (c.required.empty()) {
        ok = r.checkParams(list, 2, 4, 12);
      } else if (c.required.size() == 1) {
        ok = r.checkParams(list, 2, 4, 4, {c.required[0]});
      } else if (c.required.size() == 2) {
        ok = r.checkParams(list, 1, 4, 4, {c.required[0], c.required[1]});
      } else {
        ok = r.checkParams(list, 1, 4, 4, {c.required[0], c.required[1], c.required[2]});
      }
    });
    EXPECT_EQ(ok, c.ok) << c.input;
    // The recovery messages for the trailing "[" come after the check's.
    ASSERT_GE(gLines.size(), c.messages.size()) << c.input;
    // The size check above must come first, or the end of this range could lie past the end of
    // gLines.
    EXPECT_EQ(Lines(gLines.begin(), gLines.begin() + c.messages.size()), c.messages) << c.input;
  }
}

TEST_F(ReaderTest, DispatchAndRecovery) {
  int calls = 0;
  // The 1 is no keyword, so recovery skips to the first "stop", which records "unknown". That word
  // is reported in turn and the 2 skipped, the second "stop" records "req", the handler runs once,
  // and the last "stop" sees the end.
  Lines stops = run("1 stop unknown 2 stop req stop", [&](TestReader&) { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stops, (Lines{"unknown", "req", "end"}));
  EXPECT_EQ(gLines, (Lines{"TSY error: general syntactic error at line 1 '1': Expected Keyword",
                           "TSY error: undefined TSY request at line 1 'unknown'"}));
}

TEST_F(ReaderTest, WordsQuarksAndStrings) {
  int code = -1;
  // Neither quark is expected to be 99, so the 0 for "null" must have been stored by readQuark.
  unsigned quark = 99, nullQuark = 99;
  std::string s;
  // Each reader leaves the token after its value as the current one, so the calls must follow the
  // order of the input.
  run("req \"no\" \"point\" \"null\" [\"x y\"] stop", [&](TestReader& r) {
    ASSERT_TRUE(r.readEnum(code));
    ASSERT_TRUE(r.readQuark(quark));
    ASSERT_TRUE(r.readQuark(nullQuark));
    ASSERT_TRUE(r.readString(s));
  });
  EXPECT_EQ(code, 0xe00);  // the later entry of "no"
  EXPECT_EQ(quark, 1u);
  EXPECT_EQ(nullQuark, 0u);
  EXPECT_EQ(s, "x y");
  EXPECT_TRUE(gLines.empty());

  // The handler runs twice: first on a string that the typing does not know, then on a number,
  // which is no name at all and gets another message. Recovery at the first "stop" is what lets
  // the second "req" be reached.
  run("req \"nosuch\" stop req 5 stop", [&](TestReader& r) { r.readQuark(quark); });
  EXPECT_EQ(gLines,
            (Lines{"TSY error: incorrect parameter value at line 1 'nosuch': Undefined quark 'nosuch'",
                   "TSY error: general syntactic error at line 1 '5': Expected Quark"}));
}

TEST(HandleTable, FoundWithNullIsNotNotFound) {
  HandleTable t;
  int a = 0, b = 0;
  t.add(5, &a);
  t.add(7, nullptr);
  t.add(5 + 65536, &b);  // the same low 16 bits: hides the older entry
  // Starts as the older entry's handle, so a find that stored nothing would fail the comparison
  // with &b. It still holds &b when 7 is looked up, so the null must have been written too.
  void* h = &a;
  EXPECT_TRUE(t.find(5, h));
  EXPECT_EQ(h, &b);
  EXPECT_TRUE(t.find(7, h));
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(t.find(6, h));
  EXPECT_FALSE(t.find(5 + 111, h));  // same bucket, other number
}

}  // namespace
