/*
 * Checks the tsy calls from the caller's side: error messages must name the call that failed,
 * token queries must agree with one another, and variadic token and value pairs must be gathered
 * in order. The first two groups use the InterfaceTest fixture and read what was reported from
 * gMessages; the last reaches CollectedParameters through a small variadic helper. The error cases
 * depend on no world block being open, since the refusal itself produces the message under test.
 */
#include "interfaces/render/include/tsy.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "interfaces/render/collect.h"
#include "interfaces/render/interface_test.h"

namespace {

using RenderTest = InterfaceTest;

TEST_F(RenderTest, MessagesCarryTheCallsOwnName) {
  double const pts[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  unsigned const tokens[1] = {TSY_POINT};
  void* const values[1] = {const_cast<double*>(pts)};
  double const p1[3] = {1, 0, 0}, p2[3] = {1, 1, 1};
  // Primitives outside a world block are refused by the nesting check,
  // whose message is the current call's name alone.
  struct Case {
    char const* name;
    std::function<void()> call;
  } const cases[] = {
      {"tsySphere", [] { tsySphere(1, -1, 1, 360, 0); }},
      {"tsySphereV", [] { tsySphereV(1, -1, 1, 360, 0, nullptr, nullptr); }},
      {"tsyPolygon", [&] { tsyPolygon(3, TSY_POINT, pts, 0); }},
      {"tsyPolygonV", [&] { tsyPolygonV(3, 1, tokens, values); }},
      {"tsyHyperboloid", [&] { tsyHyperboloid(p1, p2, 360, 0); }},
      {"tsyTorusV", [] { tsyTorusV(1, 0.25, 0, 360, 360, 0, nullptr, nullptr); }},
      {"tsyFrameEnd", [] { tsyFrameEnd(); }},
  };
  for (Case const& c : cases) {
    // Without this, the size check below would count the messages of earlier cases too.
    gMessages.clear();
    c.call();
    ASSERT_EQ(gMessages.size(), 1u) << c.name;
    // Comparing just the prefix leaves the wording after the name free.
    EXPECT_EQ(gMessages[0].text.substr(0, std::string(c.name).size()), c.name);
    // The name is cleared after the call, not left behind for the next one.
    EXPECT_EQ(getErrorFuncName(), nullptr) << c.name;
  }
}

TEST_F(RenderTest, TokenQueriesPassThrough) {
  unsigned t = tsyVariable("rendertest_colour", TSY_CLASS_VARY, TSY_TYPE_COLOR);
  EXPECT_NE(t, 0u);
  EXPECT_EQ(tsyFind("rendertest_colour"), t);
  EXPECT_STREQ(tsyGetString(t), "rendertest_colour");
  EXPECT_EQ(tsyGetClass(t), TSY_CLASS_VARY);
  EXPECT_EQ(tsyGetType(t), TSY_TYPE_COLOR);
  EXPECT_EQ(tsyFind("point"), static_cast<unsigned>(TSY_POINT));
  EXPECT_EQ(tsyFind("fov"), static_cast<unsigned>(TSY_FOV));
  // Zero is the answer for an unknown name, and asking reports no message, as the next check
  // confirms.
  EXPECT_EQ(tsyFind("rendertest_unknown"), 0u);
  EXPECT_TRUE(gMessages.empty());
}

// Collects the variadic pairs after count into the vectors.
void collect(std::vector<unsigned>* tokens, std::vector<void*>* values, bool* nullArrays, ...) {
  va_list args;
  va_start(args, nullArrays);
  // The constructor reads the list, so p has to be built before va_end closes it.
  CollectedParameters p(args);
  va_end(args);
  *nullArrays = p.tokens() == nullptr && p.values() == nullptr;
  // With no pairs the pointers are null and the count is 0; null plus 0 is a valid empty range, so
  // the vectors end up empty.
  tokens->assign(p.tokens(), p.tokens() + p.count());
  values->assign(p.values(), p.values() + p.count());
}

TEST(CollectedParameters, PairsUpToTheTerminatingZero) {
  std::vector<unsigned> tokens;
  std::vector<void*> values;
  bool nullArrays = false;
  collect(&tokens, &values, &nullArrays, 0u);
  EXPECT_TRUE(tokens.empty());
  EXPECT_TRUE(nullArrays);

  int a, b, c;
  collect(&tokens, &values, &nullArrays, 1u, &a, 6u, &b, 9u, &c, 0u);
  EXPECT_FALSE(nullArrays);
  EXPECT_EQ(tokens, (std::vector<unsigned>{1, 6, 9}));
  EXPECT_EQ(values, (std::vector<void*>{&a, &b, &c}));

  // More pairs than the inline room.
  int v[20];
  // Token i + 1 goes with &v[i], so a pair lost or shifted when the storage changes shows in the
  // loop: tokens[16] must be 17 beside &v[16].
  collect(&tokens, &values, &nullArrays, 1u, &v[0], 2u, &v[1], 3u, &v[2], 4u, &v[3], 5u, &v[4],
          6u, &v[5], 7u, &v[6], 8u, &v[7], 9u, &v[8], 10u, &v[9], 11u, &v[10], 12u, &v[11], 13u,
          &v[12], 14u, &v[13], 15u, &v[14], 16u, &v[15], 17u, &v[16], 18u, &v[17], 19u, &v[18],
          20u, &v[19], 0u);
  ASSERT_EQ(tokens.size(), 20u);
  for (unsigned i = 0; i < 20; ++i) {
    EXPECT_EQ(tokens[i], i + 1);
    EXPECT_EQ(values[i], &v[i]);
  }
}

}  // namespace
