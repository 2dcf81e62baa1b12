// Helpers shared by the shader tests: transforms, parameter lists and a
// surface element set up as the core sets it before shading.
#ifndef TSY_SHADERS_TEST_UTIL_H
#define TSY_SHADERS_TEST_UTIL_H

#include <cmath>
#include <vector>

#include "common/arglist.h"
#include "common/enums.h"
#include "common/matrix.h"
#include "common/token.h"
#include "shaders/shader.h"

namespace testutil {

constexpr double kPi = 3.14159265358979323846;

inline double radians(double degrees) { return degrees * kPi / 180.0; }

// A transform owned by the test (one reference held); release with unref.
inline Transform* makeTransform(Matrix const& m = Matrix()) {
  Transform* t = new Transform;
  t->fMatrix = m;
  ref(t);
  return t;
}

// A parameter list of uniform values: tokens[i] with the value at values[i].
inline ArgList uniformArgs(std::vector<unsigned> tokens, std::vector<void*> values) {
  return ArgList(static_cast<TsyLong>(tokens.size()), tokens.data(), values.data(), 4, 1, 4);
}

// A point at depth 5 in front of an eye at the origin, with the normal
// facing the eye, a unit element and the incident direction `in` (eye to P).
inline void placeElement(Surface& sf, Point const& in = Point(0, 0, 1)) {
  sf.E = Point(0, 0, 0);
  sf.P = Point(0, 0, 5);
  sf.I = in;
  sf.N = sf.Ng = Point(0, 0, -1);
  sf.dPdu = Point(1, 0, 0);
  sf.dPdv = Point(0, 1, 0);
  sf.dNdu = sf.dNdv = Point(0, 0, 0);
  sf.u = sf.v = 0.5;
  sf.du = sf.dv = 0.1;
  sf.s = sf.t = 0.5;
  sf.dsdu = sf.dtdv = 1;
  sf.dtdu = sf.dsdv = 0;
  sf.Cs = Color(1, 1, 1);
  sf.Os = Color(1, 1, 1);
}

inline void shade(Surface& sf) {
  sf.defaultOutputs();
  sf.evaluate();
}

}  // namespace testutil

#define EXPECT_COLOR_NEAR(actual, expected, tol)      \
  do {                                                \
    Color const a_ = (actual), e_ = (expected);       \
    EXPECT_NEAR(a_.r, e_.r, tol);                     \
    EXPECT_NEAR(a_.g, e_.g, tol);                     \
    EXPECT_NEAR(a_.b, e_.b, tol);                     \
  } while (0)

#define EXPECT_POINT_NEAR(actual, expected, tol)      \
  do {                                                \
    Point const a_ = (actual), e_ = (expected);       \
    EXPECT_NEAR(a_.x, e_.x, tol);                     \
    EXPECT_NEAR(a_.y, e_.y, tol);                     \
    EXPECT_NEAR(a_.z, e_.z, tol);                     \
  } while (0)

#endif
