#include "interfaces/ri2tsy/binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "interfaces/stream/capture_test.h"
#include "interfaces/stream/include/tsystream.h"

namespace {

using namespace ri2tsy;

struct Report {
  RtInt code, severity;
  std::string message;
};
std::vector<Report> gReports;
void recordReport(RtInt code, RtInt severity, char* message) {
  gReports.push_back({code, severity, message ? message : "(null)"});
}

// The binding begun and ended around each test, its output captured and
// its messages recorded.
class Binding : public testing::Test {
 protected:
  void SetUp() override {
    RiBegin(RI_NULL);
    RiErrorHandler(recordReport);
    gReports.clear();
  }
  void TearDown() override {
    RiErrorHandler(RiErrorPrint);
    RiEnd();
  }
  CapturedOutput fOut;
};

TEST_F(Binding, TokenPointersAndNamesFindTheSameToken) {
  ASSERT_NE(RI_P, nullptr);
  EXPECT_EQ(static_cast<unsigned char>(RI_P[0]), 0xFF);
  Token* p = find(RI_P);
  EXPECT_EQ(reinterpret_cast<char*>(p), RI_P);
  char name[] = "P";
  EXPECT_EQ(find(name), p);
  EXPECT_EQ(p->fId, 1);
  EXPECT_EQ(p->fType, kBindPoint);
  EXPECT_EQ(p->fClass, kBindVertex);
  EXPECT_EQ(find(RI_ST)->fCount, 2);
  EXPECT_EQ(find(static_cast<char*>(nullptr)), nullptr);
  // A short text that starts with 0xFF is a name, not a Token: it is
  // looked up without reading past its end.
  std::unique_ptr<char[]> text(new char[3]{'\xff', 'x', 0});
  EXPECT_EQ(find(text.get()), nullptr);
  char unknown[] = "no_such_token";
  EXPECT_EQ(find(unknown), nullptr);
}

TEST_F(Binding, AKeptTokenOutlivesALaterBegin) {
  Token* kept = find(RI_KD);
  RiEnd();
  RiBegin(RI_NULL);
  EXPECT_STREQ(kept->fName.text(), "Kd");
  EXPECT_EQ(find(reinterpret_cast<char*>(kept)), kept);
  EXPECT_NE(find(RI_KD), kept);
  char name[] = "Kd";
  EXPECT_EQ(find(name), find(RI_KD));
}

TEST_F(Binding, TokenIdsForStream) {
  struct Case {
    char const* name;
    unsigned id;
  } const cases[] = {
      {"rgba", 0x303}, {"bicubic", 0x701}, {"P", 1}, {"Cs", 6}, {"plastic", 15},
      // Ids of the binding's own name no core token.
      {"framebuffer", 0}, {"fov", 0}, {"black", 0}, {"shadinggroup", 0},
      {nullptr, 0},
  };
  for (Case const& c : cases) EXPECT_EQ(tokenId(c.name), c.id) << (c.name ? c.name : "null");
  EXPECT_EQ(fOut.text(), "");
}

TEST_F(Binding, AnUnknownNameBecomesACoreToken) {
  unsigned id = tokenId("tt_wood");
  EXPECT_EQ(fOut.text(), "tsyQuark \"tt_wood\"\n");
  EXPECT_EQ(id, tsyFind("tt_wood"));
  Token* t = lookup("tt_wood");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->fId, id);
  EXPECT_EQ(t->fType, kBindString);
  EXPECT_EQ(t->fClass, kBindUniform);
  // A name the core holds with a type: the Token copies it, so that values
  // are read the same way on both sides.
  struct Case {
    char const* name;
    int32_t type, cls, count;
  } const held[] = {
      {"swrap", kBindInteger, kBindUniform, 1},
      {"swidth", kBindFloat, kBindUniform, 1},
      {"pointw", kBindFloat, kBindVertex, 4},
      {"normal", kBindPoint, kBindVarying, 1},
  };
  for (Case const& c : held) {
    EXPECT_NE(tokenId(c.name), 0u);
    Token* h = lookup(c.name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->fType, c.type) << c.name;
    EXPECT_EQ(h->fClass, c.cls) << c.name;
    EXPECT_EQ(h->fCount, c.count) << c.name;
  }
  EXPECT_TRUE(gReports.empty());
}

// A standard parameter handed to stream under a core token must carry the
// layout the core gives that token, or the writer would read its values
// otherwise than the caller laid them out.
TEST_F(Binding, StandardParametersAgreeWithTheCoresTokens) {
  int checked = 0;
  for (int k = 0; k < kStandardCount; ++k) {
    Token const* t = standard(static_cast<StandardToken>(k));
    if (t->fType == kBindNoType) continue;
    unsigned const id = tokenId(reinterpret_cast<char const*>(t));
    if (id == 0) continue;  // the binding's own
    int const cls = t->fClass == kBindVertex    ? TSY_CLASS_VERTEX
                    : t->fClass == kBindVarying ? TSY_CLASS_VARY
                                                : TSY_CLASS_CONST;
    int type = 0;
    switch (t->fType) {
      case kBindFloat:
        type = t->fCount == 2 ? TSY_TYPE_PAIR : t->fCount == 4 ? TSY_TYPE_POINTW : TSY_TYPE_FLOAT;
        break;
      case kBindInteger: type = TSY_TYPE_INTEGER; break;
      case kBindString: type = TSY_TYPE_STRING; break;
      case kBindPoint: type = TSY_TYPE_POINT; break;
      case kBindColor: type = TSY_TYPE_COLOR; break;
    }
    EXPECT_EQ(tsyGetClass(id), cls) << t->fName.text();
    EXPECT_EQ(tsyGetType(id), type) << t->fName.text();
    ++checked;
  }
  EXPECT_EQ(checked, 29);
}

TEST(BindingWords, ScanWordStaysInItsBuffer) {
  char out[5] = {'#', '#', '#', '#', '#'};
  char const* text = "  uniform";
  EXPECT_FALSE(scanWord(text, out, 4));
  text = " \tab cd";
  EXPECT_TRUE(scanWord(text, out, 4));
  EXPECT_STREQ(out, "ab");
  EXPECT_STREQ(text, " cd");
  EXPECT_EQ(out[4], '#');
  text = "  [3]";
  EXPECT_FALSE(scanWord(text, out, 4));
}

TEST_F(Binding, DeclaredClassesFollowTheGrammar) {
  struct Case {
    char const* declaration;
    int32_t type, cls;
  } const cases[] = {
      {"uniform float", kBindFloat, kBindUniform}, {"float", kBindFloat, kBindUniform},
      {"varying color", kBindColor, kBindVarying}, {"  varying   point  ", kBindPoint, kBindVarying},
      {"varying string", kBindString, kBindUniform}, {"integer", kBindInteger, kBindUniform},
  };
  int i = 0;
  for (Case const& c : cases) {
    std::string name = "dc_" + std::to_string(i++);
    Token* t = parseDeclaration(name.c_str(), 900, c.declaration);
    ASSERT_NE(t, nullptr) << c.declaration;
    EXPECT_EQ(t->fType, c.type) << c.declaration;
    EXPECT_EQ(t->fClass, c.cls) << c.declaration;
    EXPECT_EQ(t->fCount, 1);
  }
  EXPECT_EQ(parseDeclaration("dc_bad", 900, "vertex point"), nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].code, 47);
  EXPECT_EQ(gReports[0].severity, 2);
  EXPECT_EQ(gReports[0].message, "bad declaration \"vertex point\"");
}

TEST_F(Binding, MessagesCarryTheRequestNameAndAreCut) {
  setRequestName("RiSphere");
  riError(42, 2, "%s", std::string(200, 'x').c_str());
  setRequestName(nullptr);
  riError(41, 2, "plain");
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0].message, "RiSphere: " + std::string(113, 'x'));
  EXPECT_EQ(gReports[1].message, "plain");
}

TEST_F(Binding, TheCoresMessagesReachTheClientsHandlerWithTheStandardsSeverity) {
  RtBasis m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  RiBasis(m, 0, m, 2);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].code, 11);
  EXPECT_EQ(gReports[0].severity, RIE_ERROR);
  EXPECT_EQ(gReports[0].message, "tsyCustomBasis: basis step 0 out of range");
}

TEST_F(Binding, CountsFollowTheWritersCore) {
  RtFloat two[6] = {1, 0, 0, 0, 1, 0};
  RiColorSamples(2, two, two);
  BindingCounts c = bindingCounts();
  EXPECT_EQ(c.colorSamples, 2);
  RiWorldBegin();
  // Options are refused inside the world block: the count stays.
  RtFloat three[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  RiColorSamples(3, three, three);
  RiAttributeBegin();
  RiBasis(RiBSplineBasis, 1, RiHermiteBasis, 2);
  c = bindingCounts();
  EXPECT_EQ(c.colorSamples, 2);
  EXPECT_EQ(c.uStep, 1);
  EXPECT_EQ(c.vStep, 2);
  RiAttributeEnd();
  c = bindingCounts();
  EXPECT_EQ(c.uStep, 3);
  EXPECT_EQ(c.vStep, 3);
  RiWorldEnd();
}

#if !defined(__SANITIZE_ADDRESS__)
// A failed allocation inside a named request is reported once and fails
// instead of being retried. (The address sanitizer's allocator reports such
// requests itself, so this runs in the plain build only.)
TEST_F(Binding, FreeStoreExhaustedReportsAndThrows) {
  setRequestName("RiPolygon");
  volatile size_t huge = size_t(1) << 62;
  EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
  setRequestName(nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].code, 1);
  EXPECT_EQ(gReports[0].severity, 3);
  EXPECT_EQ(gReports[0].message, "RiPolygon: free store exhausted");
  EXPECT_EQ(std::get_new_handler(), nullptr);
}
#endif

}  // namespace
