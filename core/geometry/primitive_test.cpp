#include "core/geometry/primitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/error.h"
#include "common/platform.h"
#include "core/geometry/geometry_test_env.h"

namespace {

// A sheet over [0, 1]^2: P = (lu u, ly u^2 + lv v, z). Its raster extent
// along u is exactly lu when ly is 0; ly bends it in raster y.
class Sheet : public Primitive {
 public:
  Sheet(double lu, double lv, double ly = 0, double z = 1) : fLu(lu), fLv(lv), fLy(ly), fZ(z) {}
  Pointw evalP(double u, double v) const override {
    return Pointw(fLu * u, fLy * u * u + fLv * v, fZ, 1);
  }
  Pointw evalDu(double u, double) const override { return Pointw(fLu, 2 * fLy * u, 0, 1); }
  Pointw evalDv(double, double) const override { return Pointw(0, fLv, 0, 1); }
  double fLu, fLv, fLy, fZ;
};

// A primitive that stays at one point but whose derivatives give it the
// raster extents lu and lv: the edge lengths that diceable measures are
// exactly lu and lv, free of rounding.
class Span : public Primitive {
 public:
  Span(double lu, double lv) : fLu(lu), fLv(lv) {}
  Pointw evalP(double, double) const override { return Pointw(0, 0, 1, 1); }
  Pointw evalDu(double, double) const override { return Pointw(fLu, 0, 0, 1); }
  Pointw evalDv(double, double) const override { return Pointw(0, fLv, 0, 1); }
  double fLu, fLv;
};

// A rational sheet: P = (u, v, 0, 2) / w, so the point is (u / 2, v / 2, 0).
class RationalSheet : public Primitive {
 public:
  short isRational() const override { return 1; }
  Pointw evalP(double u, double v) const override { return Pointw(u, v, 0, 2); }
  Pointw evalDu(double, double) const override { return Pointw(1, 0, 0, 0); }
  Pointw evalDv(double, double) const override { return Pointw(0, 1, 0, 0); }
};

using PrimitiveTest = GeometryTest;

TEST_F(PrimitiveTest, DiceableChecksTheRasterEdgeAndChoosesTheGridSize) {
  struct Case {
    double lu, lv;
    short binary;
    short answer;
    uint16_t nu, nv;  // worked out from the extents and the shading rate 0.5
  };
  Case const cases[] = {
      {8, 1, 0, 1, 16, 2},      // exactly the longest edge (0.5 x 16) passes
      {8.001, 1, 0, 0, 0, 0},   // slightly longer is split
      {1, 8.001, 0, 0, 0, 0},
      {2.5, 0.5, 0, 1, 5, 1},   // 5 times the root shading rate
      {2.5, 0.5, 1, 1, 8, 1},   // ... rounded up to a power of two
      {0, 0, 0, 1, 1, 1},       // no extent: still a grid side of 1
      {0, 0, 1, 1, 1, 1},
  };
  for (Case const& c : cases) {
    attrib().fDiceBinary = c.binary;
    Span span(c.lu, c.lv);
    EXPECT_EQ(span.diceable(-1), c.answer) << c.lu << " x " << c.lv;
    if (c.answer) {
      EXPECT_EQ(gDiceU, c.nu);
      EXPECT_EQ(gDiceV, c.nv);
    }
  }
}

TEST_F(PrimitiveTest, DiceableNamesTheDirectionThatIsTooLong) {
  // The longest edge is 0.5 x 16 = 8; a refused piece splits along the
  // direction whose extent is more than twice the other's, else along both.
  struct Case {
    double lu, lv;
    uint8_t direction;
  };
  Case const cases[] = {
      {40, 1, kSplitU}, {1, 40, kSplitV}, {40, 30, kSplitBoth},
      {20, 10, kSplitBoth},  // exactly twice: both
      {20.5, 10, kSplitU},   {10, 20.5, kSplitV},
  };
  for (Case const& c : cases) {
    Span span(c.lu, c.lv);
    EXPECT_EQ(span.diceable(-1), 0);
    EXPECT_EQ(span.fSplitDirection, c.direction) << c.lu << " x " << c.lv;
  }
}

// A point at depth 1 whose tangent steps go to P + du and P + dv.
class Steps : public Primitive {
 public:
  Steps(Point du, Point dv) : fDu(du), fDv(dv) {}
  Pointw evalP(double, double) const override { return Pointw(0, 0, 1, 1); }
  Pointw evalDu(double, double) const override { return Pointw(fDu.x, fDu.y, fDu.z, 1); }
  Pointw evalDv(double, double) const override { return Pointw(fDv.x, fDv.y, fDv.z, 1); }
  Point fDu, fDv;
};

TEST_F(PrimitiveTest, ASkewedPieceIsDicedAtTheEdgeRateAlongItsLongerDirectionOnly) {
  // Raster = camera x, y; shading rate 1, grid edges up to 16. The u step
  // runs along x; the v step (a, h) makes the sine h / |v| with it. Below
  // a sine of 1/8 the shorter direction's micropolygons may be stretched
  // until they are 1/8 of the shading rate across: ceil(8 h) of them (at
  // most a stretch of 8 x 16), and such a piece may be up to 8 grid edges
  // long when its grid holds at most 16 x 16 micropolygons.
  struct Case {
    char const* name;
    double lu, a, h;
    short answer;
    uint16_t nu, nv;
    uint8_t direction;
  } const cases[] = {
      {"square steps: unchanged", 12, 0, 8, 1, 12, 8, kSplitBoth},
      {"sine 0.18: unchanged", 12, 8, 1.5, 1, 12, 9, kSplitBoth},
      {"sine 1/40: ceil(8 x 0.2) across", 12, 8, 0.2, 1, 12, 2, kSplitBoth},
      {"far thinner: one row", 12, 8, 0.001, 1, 12, 1, kSplitBoth},
      {"v the longer: u stretched", 8, 11.9, 0.001, 1, 1, 12, kSplitBoth},
      {"40 long, one row", 40, 30, 0.01, 1, 40, 1, kSplitBoth},
      {"60 x ceil(8 x 1.9): too many", 60, 50, 1.9, 0, 0, 0, kSplitBoth},
      {"over 8 grid edges", 130, 1, 0.001, 0, 0, 0, kSplitU},
      {"long and not skewed", 20, 0, 1, 0, 0, 0, kSplitU},
  };
  attrib().fRootShadingRate = 1;
  for (Case const& c : cases) {
    Steps steps(Point(c.lu, 0, 0), Point(c.a, c.h, 0));
    EXPECT_EQ(steps.diceable(-1), c.answer) << c.name;
    if (c.answer) {
      EXPECT_EQ(gDiceU, c.nu) << c.name;
      EXPECT_EQ(gDiceV, c.nv) << c.name;
    } else {
      EXPECT_EQ(steps.fSplitDirection, c.direction) << c.name;
    }
  }
  // Nearly parallel steps across the raster's diagonal, (9, 12) and (6,
  // 8.01): stretched micropolygons would have bounds far larger than
  // themselves. A step 0.6 of its length across the nearer axis is too
  // far off it: the edge rate, 15 x ceil(10.008).
  Steps diagonal(Point(9, 12, 0), Point(6, 8.01, 0));
  EXPECT_EQ(diagonal.diceable(-1), 1);
  EXPECT_EQ(gDiceU, 15);
  EXPECT_EQ(gDiceV, 11);
}

TEST(StepSkew, SineStretchAndUnevenLengths) {
  StepSkew skew;
  EXPECT_TRUE(skew.skewed());  // nothing seen yet
  skew.add(10, 0, 10, 0.5, 10, std::hypot(10, 0.5));  // sine 0.5 / |(10, 0.5)|
  EXPECT_TRUE(skew.skewed());
  EXPECT_NEAR(skew.stretch(64), std::hypot(10, 0.5) / 4, 1e-12);  // 1 / (8 x sine)
  EXPECT_EQ(skew.stretch(1.2), 1.2);  // at most the limit
  skew.add(10, 0, 0, 0, 10, 0);  // a step of no length counts as square
  EXPECT_FALSE(skew.skewed());
  EXPECT_EQ(skew.stretch(64), 1);
  // Uneven: areas within a factor of two, unless skewed; then the squares
  // of the longer direction's lengths.
  StepSkew thin;
  thin.add(10, 0, 5, 0.01, 10, 5);
  thin.addLengths(10, 5);
  thin.addLengths(7.5, 5);  // 2 x 7.5^2 = 112.5 > 100: even
  EXPECT_FALSE(thin.uneven(50, 75));
  thin.addLengths(7, 5);  // 2 x 49 < 100: uneven
  EXPECT_TRUE(thin.uneven(50, 75));
  EXPECT_TRUE(skew.uneven(10, 21));
  EXPECT_FALSE(skew.uneven(10, 20));
}

TEST_F(PrimitiveTest, ATangentStepBehindTheEyeIsTooLong) {
  // Raster = camera x / z, y / z. A step to depth -1 lands 0.001 from P's
  // image (x = 0.001 / -1): tiny, yet meaningless; it counts as too long.
  Matrix& m = gCameraToRaster;
  m.m[2][3] = 1;
  m.m[3][3] = 0;
  struct Case {
    Point du, dv;
    short answer;
    uint8_t direction;
  };
  Case const cases[] = {
      {Point(0.001, 0, -2), Point(0, 0.001, 0), 0, kSplitU},
      {Point(0.001, 0, 0), Point(0, 0.001, -2), 0, kSplitV},
      {Point(0.001, 0, -2), Point(0, 0.001, -2), 0, kSplitBoth},
      {Point(0.001, 0, -0.5), Point(0, 0.001, -0.5), 1, kSplitBoth},  // depth 0.5: fine
  };
  for (Case const& c : cases) {
    Steps steps(c.du, c.dv);
    EXPECT_EQ(steps.diceable(-1), c.answer) << c.du.z << " " << c.dv.z;
    if (!c.answer) {
      EXPECT_EQ(steps.fSplitDirection, c.direction);
    }
  }
}

TEST_F(PrimitiveTest, ATangentStepFarNearerOrFartherIsMeasuredByItsHalves) {
  // Raster = camera x / z, y / z; P at depth 1, shading rate 0.5, longest
  // edge 8. A step whose end is more than twice as near or as far as P is
  // halved until it is not, and its raster length doubled as often.
  Matrix& m = gCameraToRaster;
  m.m[2][3] = 1;
  m.m[3][3] = 0;
  struct Case {
    Point du;
    uint16_t nu;  // ceil(length / 0.5)
  };
  Case const cases[] = {
      // To depth 0.1 (10 long as it is): half to depth 0.55, 2 x 0.5 / 0.55.
      {Point(1, 0, -0.9), 4},
      // To depth 0.6: within a factor of two, 1 / 0.6 as it is.
      {Point(1, 0, -0.4), 4},
      // To depth 4 (0.25 long as it is): halves to 2.5, then to 1.75,
      // 4 x 0.25 / 1.75 = 0.571.
      {Point(1, 0, 3), 2},
      // To depth 2: 0.5 as it is.
      {Point(1, 0, 1), 1},
  };
  for (Case const& c : cases) {
    Steps steps(c.du, Point(0, 0.001, 0));
    ASSERT_EQ(steps.diceable(-1), 1) << c.du.z;
    EXPECT_EQ(gDiceU, c.nu) << c.du.z;
    EXPECT_EQ(gDiceV, 1);
  }
}

TEST_F(PrimitiveTest, HugeExtentsClampTheGridSideWithoutWrapping) {
  struct Case {
    short binary;
    uint16_t side;  // the largest side of 16 bits (a power of two with dice-binary)
  };
  Case const cases[] = {{0, 65535}, {1, 32768}};
  for (Case const& c : cases) {
    attrib().fDiceBinary = c.binary;
    option.fRootGridSize = 1e39;
    Sheet sheet(1e9, 1e9);  // 2e9 micropolygons across
    ASSERT_EQ(sheet.diceable(1e39), 1);
    EXPECT_EQ(gDiceU, c.side);
    EXPECT_EQ(gDiceV, c.side);
    // At 1e38 the chords no longer pass the flatness test: refused, no wrap.
    Sheet huge(1e38, 1e38);
    EXPECT_EQ(huge.diceable(1e39), 0);
  }
}

TEST_F(PrimitiveTest, DiceableRefusesVeryUnevenAreas) {
  // P = (l u (1 + 3 v), m v): micropolygon areas differ by a factor near 4.
  class Fan : public Primitive {
   public:
    Fan(double l, double m) : fL(l), fM(m) {}
    Pointw evalP(double u, double v) const override {
      return Pointw(fL * u * (1 + 3 * v), fM * v, 1, 1);
    }
    Pointw evalDu(double, double v) const override { return Pointw(fL * (1 + 3 * v), 0, 0, 1); }
    Pointw evalDv(double u, double) const override { return Pointw(3 * fL * u, fM, 0, 1); }
    double fL, fM;
  };
  Fan large(1.5, 3);   // a grid of more than 16 micropolygons: split
  EXPECT_EQ(large.diceable(-1), 0);
  Fan small(0.25, 0.5);  // at most 16: diced despite the uneven areas
  EXPECT_EQ(small.diceable(-1), 1);
  EXPECT_LE(gDiceU * gDiceV, 16);
}

TEST_F(PrimitiveTest, FlatnessRefinementRaisesTheGridSize) {
  // y = 32 u^2: a chord across 1/n of u sags 32 / (4 n^2) raster units, so
  // a flatness of 0.05 needs n >= 12.65: 13, or 16 with dice-binary. The
  // shading rate is large so that the edge test alone would choose fewer.
  struct Case {
    short binary;
    double rootGridSize;
    short answer;
    uint16_t nu;
  };
  Case const cases[] = {{0, 16, 1, 13}, {1, 16, 1, 16}, {0, 12, 0, 0}, {1, 15, 0, 0}};
  for (Case const& c : cases) {
    Attrib& a = attrib();
    a.fRootShadingRate = 16;
    a.fFlatness = 0.05;
    a.fDiceBinary = c.binary;
    option.fRootGridSize = c.rootGridSize;
    Sheet sheet(2, 2, 32);
    EXPECT_EQ(sheet.diceable(-1), c.answer) << c.binary << " " << c.rootGridSize;
    if (c.answer) {
      EXPECT_EQ(gDiceU, c.nu);
      EXPECT_EQ(gDiceV, 1);  // straight along v
    }
  }
}

TEST_F(PrimitiveTest, DiceableDrawsTwoNumbersPerSampleAndStopsEarly) {
  struct Case {
    double lu;
    int draws;  // 2 per sample: one failing sample, or 16 + 16 samples
  };
  Case const cases[] = {{100, 2}, {4, 64}};
  for (Case const& c : cases) {
    Sheet sheet(c.lu, 1);
    randomSeed(4321);
    sheet.diceable(-1);
    int const next = randomNext();
    randomSeed(4321);
    for (int k = 0; k < c.draws; ++k) randomNext();
    EXPECT_EQ(next, randomNext()) << c.lu;
  }
}

TEST_F(PrimitiveTest, APieceSkewedOnlyAtFirstDrawsWhatAnyRefusedPieceDraws) {
  // Steps (20, 0) and (9, h): h = 0.01 (skewed) where v < 1/4, h = 10 (a
  // sine of 0.74) beyond. The first sample passes the edge limit of 16
  // while skewed; the piece goes on without jitter and is refused at the
  // first sample of the second row: two numbers drawn, as when it is
  // refused at once, and split along u, the direction named then. The
  // same steps skewed everywhere are diced: 20 x 1, the 32 numbers of the
  // flatness test drawn after the first sample's two.
  class Bend : public Primitive {
   public:
    explicit Bend(double far) : fFar(far) {}
    Pointw evalP(double, double) const override { return Pointw(0, 0, 1, 1); }
    Pointw evalDu(double, double) const override { return Pointw(20, 0, 0, 1); }
    Pointw evalDv(double, double v) const override {
      return Pointw(9, v < 0.25 ? 0.01 : fFar, 0, 1);
    }
    double fFar;
  };
  attrib().fRootShadingRate = 1;
  struct Case {
    double far;
    short answer;
    int draws;
  } const cases[] = {{10, 0, 2}, {0.01, 1, 34}};
  for (Case const& c : cases) {
    Bend bend(c.far);
    randomSeed(4321);
    EXPECT_EQ(bend.diceable(-1), c.answer) << c.far;
    int const next = randomNext();
    randomSeed(4321);
    for (int k = 0; k < c.draws; ++k) randomNext();
    EXPECT_EQ(next, randomNext()) << c.far;
    if (c.answer) {
      EXPECT_EQ(gDiceU, 20);
      EXPECT_EQ(gDiceV, 1);
    } else {
      EXPECT_EQ(bend.fSplitDirection, kSplitU);
    }
  }
}

TEST_F(PrimitiveTest, DiceEvaluatesTheGridInCameraSpace) {
  transform().translate(1, 2, 3);
  transform().scale(2, 1, 1);  // applied first: x doubles, then the shift
  Sheet sheet(4, 2, 0, 5);
  sheet.setDiceSize(4, 2);
  Grid* g = sheet.dice();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->fNu, 4);
  EXPECT_EQ(g->fNv, 2);
  EXPECT_EQ(g->fMoving, 0);
  EXPECT_EQ(g->fTriangular, 0);
  EXPECT_EQ(g->fSerial, sheet.fContext->fSerial);
  for (int j = 0; j <= 2; ++j) {
    for (int i = 0; i <= 4; ++i) {
      GridVertex const& v = g->fRows[j][i];
      EXPECT_DOUBLE_EQ(v.P.x, 2 * i + 1.0);  // u = i / 4, x = 2 (4 u), moved by 1
      EXPECT_DOUBLE_EQ(v.P.y, j + 2.0);
      EXPECT_DOUBLE_EQ(v.P.z, 8);
      EXPECT_EQ(v.dPdu, Point(8, 0, 0));  // vectors: scaled, not translated
      EXPECT_EQ(v.dPdv, Point(0, 2, 0));
      EXPECT_EQ(v.Ci, Color(0.0));
    }
  }
  delete g;
}

TEST_F(PrimitiveTest, DiceUnderACloseTransformMakesAMovingGrid) {
  closeTransform().translate(0, 0, 10);
  Sheet sheet(1, 1);
  sheet.setDiceSize(1, 1);
  Grid* g = sheet.dice();
  EXPECT_EQ(g->fMoving, 1);
  EXPECT_EQ(g->fRows[1][1].P, Point(1, 1, 1));
  EXPECT_EQ(g->fRows[1][1].PClose, Point(1, 1, 11));
  delete g;
}

// A rational sheet whose w grows with u: (u, v, 0, 1 + u).
class RationalRamp : public Primitive {
 public:
  short isRational() const override { return 1; }
  Pointw evalP(double u, double v) const override { return Pointw(u, v, 0, 1 + u); }
  Pointw evalDu(double, double) const override { return Pointw(1, 0, 0, 1); }
  Pointw evalDv(double, double) const override { return Pointw(0, 1, 0, 0); }
};

TEST_F(PrimitiveTest, RationalDerivativesFollowTheQuotientRule) {
  RationalSheet sheet;
  sheet.setDiceSize(2, 2);
  Grid* g = sheet.dice();
  GridVertex const& v = g->fRows[1][2];  // u = 1, v = 0.5
  EXPECT_EQ(v.P, Point(0.5, 0.25, 0));
  // w = 2 everywhere: the derivatives of (u / 2, v / 2).
  EXPECT_EQ(v.dPdu, Point(0.5, 0, 0));
  EXPECT_EQ(v.dPdv, Point(0, 0.5, 0));
  delete g;
  // The projected point is (u / (1 + u), v / (1 + u)): at u = 1, v = 0.5
  // its u derivative is (1 / (1 + u)^2, -v / (1 + u)^2) = (0.25, -0.125)
  // and its v derivative (0, 1 / (1 + u)) = (0, 0.5). (A difference of
  // homogeneous sums would give (1/6, -1/12).)
  RationalRamp ramp;
  ramp.setDiceSize(2, 2);
  g = ramp.dice();
  GridVertex const& r = g->fRows[1][2];
  EXPECT_EQ(r.P, Point(0.5, 0.25, 0));
  EXPECT_DOUBLE_EQ(r.dPdu.x, 0.25);
  EXPECT_DOUBLE_EQ(r.dPdu.y, -0.125);
  EXPECT_EQ(r.dPdu.z, 0);
  EXPECT_EQ(r.dPdv, Point(0, 0.5, 0));
  delete g;
}

TEST_F(PrimitiveTest, FlipComparesHandednessWithOrientation) {
  struct Case {
    double sx;  // a negative scale makes the transform right-handed
    uint16_t orientation;
    uint16_t flip;
  };
  Case const cases[] = {
      {1, kOrientLH, 0}, {-1, kOrientLH, 1}, {1, kOrientRH, 1}, {-1, kOrientRH, 0}};
  for (Case const& c : cases) {
    transform() = Matrix();
    transform().scale(c.sx, 1, 1);
    attrib().fOrientation = c.orientation;
    Sheet sheet(1, 1);
    sheet.setDiceSize(1, 1);
    Grid* g = sheet.dice();
    EXPECT_EQ(g->fFlip, c.flip) << c.sx << " " << c.orientation;
    delete g;
  }
}

TEST_F(PrimitiveTest, ARequeuedPrimitiveKeepsItsOwnGridSize) {
  Span first(8, 1);
  ASSERT_EQ(first.diceable(-1), 1);  // 16 x 2
  Span second(2.5, 0.5);
  ASSERT_EQ(second.diceable(-1), 1);  // 5 x 1, left in the globals
  Grid* g = first.dice();
  EXPECT_EQ(g->fNu, 5);  // diced right after another test: the globals
  delete g;
  first.fFlags |= kFlagRequeued;  // diced again in a later bucket
  g = first.dice();
  EXPECT_EQ(g->fNu, 16);
  EXPECT_EQ(g->fNv, 2);
  delete g;
}

std::string gLastMessage;
TsyLong gLastCode = -1;
void recordError(TsyLong code, TsyLong, char const* message) {
  gLastCode = code;
  gLastMessage = message ? message : "";
}

TEST_F(PrimitiveTest, EyeSplitsEndAtTheLimitAndSaturate) {
  setErrorHandler(kSeverityError, recordError);
  struct Case {
    TsyLong limit;
    uint8_t flags;
    char const* name;
    int allowed;  // answers of 1 before the first 0 (-1: never refused)
    char const* message;
  };
  Case const cases[] = {
      {2, 0, nullptr, 2, "object <unnamed> will not split at eye plane"},
      {0, 0, "ball", 0, "object ball will not split at eye plane"},
      {1000, 0, nullptr, 254, "object <unnamed> will not split at eye plane"},
      {255, 0, nullptr, 254, "object <unnamed> will not split at eye plane"},
      {0, kFlagHomogenizable, nullptr, -1, ""},
  };
  for (Case const& c : cases) {
    option.fSplitLimit = c.limit;
    attrib().fObjectName = String(c.name);
    gLastMessage.clear();
    Sheet sheet(1, 1);
    sheet.fFlags = c.flags;
    int ones = 0;
    while (ones < 400 && sheet.eyeSplit()) ++ones;
    if (c.allowed < 0) {
      EXPECT_EQ(ones, 400);
      EXPECT_EQ(sheet.fEyeSplits, 0);
    } else {
      EXPECT_EQ(ones, c.allowed) << c.limit;
      EXPECT_EQ(gLastCode, 0);
    }
    EXPECT_EQ(gLastMessage, c.message);
  }
  setErrorHandler(kSeverityError, kActionPrint);
}

TEST_F(PrimitiveTest, EyeSplitsGoAlongTheLongerCameraDirection) {
  option.fSplitLimit = 3;
  struct Case {
    double lu, lv;
    uint8_t flags;
    uint8_t direction;
    uint8_t counted;  // eye splits counted after three answers of 1
  };
  Case const cases[] = {
      {10, 1, 0, kSplitU, 3},
      {1, 10, 0, kSplitV, 3},
      {1, 10, kFlagNearEye, kSplitV, 0},  // larger than its distance: free
  };
  for (Case const& c : cases) {
    Sheet sheet(c.lu, c.lv);
    sheet.fFlags = c.flags;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sheet.eyeSplit(), 1);
    EXPECT_EQ(sheet.fSplitDirection, c.direction) << c.lu << " x " << c.lv;
    EXPECT_EQ(sheet.fEyeSplits, c.counted);
  }
}

TEST_F(PrimitiveTest, ADroppedPrimitiveIsReportedOncePerRequest) {
  setErrorHandler(kSeverityError, recordError);
  struct Case {
    bool eye;  // dropped at the eye-split limit, else at the split depth
    char const* message;
  };
  Case const cases[] = {{true, "object <unnamed> will not split at eye plane"},
                        {false, "object <unnamed> will not split small enough to dice"}};
  for (Case const& c : cases) {
    option.fSplitLimit = 0;
    Sheet parent(1, 1);
    Sheet* piece = new Sheet(parent);  // a piece shares the request's context
    gLastMessage.clear();
    int messages = 0;
    for (Sheet* p : {&parent, piece}) {
      if (c.eye) {
        EXPECT_EQ(p->eyeSplit(), 0);
      } else {
        int splits = 0;
        while (p->countSplit()) ++splits;
        EXPECT_EQ(splits, kSplitDepthLimit);
      }
      if (!gLastMessage.empty()) ++messages;
      EXPECT_EQ(gLastMessage, p == piece ? "" : c.message);
      gLastMessage.clear();
    }
    EXPECT_EQ(messages, 1);
    delete piece;
  }
  setErrorHandler(kSeverityError, kActionPrint);
}

TEST_F(PrimitiveTest, PiecesShareTheContextAndCarryTheEyeSplits) {
  option.fSplitLimit = 10;
  Sheet* parent = new Sheet(1, 1);
  parent->eyeSplit();
  parent->eyeSplit();
  PrimitiveContext* context = parent->fContext;
  EXPECT_EQ(context->fCount, 1u);
  EXPECT_NE(context->fAttrib, nullptr);
  EXPECT_NE(context->fTransform, nullptr);
  EXPECT_EQ(context->fTransformClose, nullptr);
  Primitive* piece = new Primitive(*parent);
  EXPECT_EQ(piece->fContext, context);
  EXPECT_EQ(context->fCount, 2u);
  EXPECT_EQ(piece->fEyeSplits, 2);
  EXPECT_EQ(piece->fFlags, 0);
  delete parent;
  EXPECT_EQ(context->fCount, 1u);
  // Instancing gives the copy a context of its own with the given serial.
  Primitive* copy = new Primitive(*piece);
  copy->rebindContext(99);
  EXPECT_NE(copy->fContext, piece->fContext);
  EXPECT_EQ(copy->fContext->fSerial, 99u);
  EXPECT_NE(piece->fContext->fSerial, 99u);
  delete piece;
  delete copy;
}

TEST_F(PrimitiveTest, SerialsAdvanceAndSnapshotsAreShared) {
  gSerial = 5;
  Sheet a(1, 1), b(1, 1);
  EXPECT_EQ(a.fContext->fSerial, 5u);
  EXPECT_EQ(b.fContext->fSerial, 6u);
  EXPECT_EQ(gSerial, 7u);
  EXPECT_EQ(a.fContext->fAttrib, b.fContext->fAttrib);  // unchanged state: one snapshot
  attrib().fFlatness = 2;
  Sheet c(1, 1);
  EXPECT_NE(c.fContext->fAttrib, a.fContext->fAttrib);
  EXPECT_EQ(c.fContext->fAttrib->fFlatness, 2);
  EXPECT_EQ(a.fContext->fAttrib->fFlatness, 0.5);
}

TEST_F(PrimitiveTest, TextureCoordinatesFillWhatIsMissing) {
  double const s[4] = {0.1, 0.2, 0.3, 0.4};
  double const st[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  struct Case {
    bool s, t, st;
    bool addsSt, addsS, addsT;
  };
  Case const cases[] = {
      {false, false, false, true, false, false},
      {true, false, false, false, false, true},
      {false, true, false, false, true, false},
      {true, true, false, false, false, false},
      {false, false, true, false, false, false},
  };
  for (Case const& c : cases) {
    Attrib& a = attrib();
    double const ts[4] = {5, 6, 7, 8}, tt[4] = {-1, -2, -3, -4};
    std::memcpy(a.fTextureS, ts, sizeof ts);
    std::memcpy(a.fTextureT, tt, sizeof tt);
    Sheet sheet(1, 1);
    if (c.s) sheet.fArgs.add(kTokS, s, 4, 1, 1);
    if (c.t) sheet.fArgs.add(kTokT, s, 4, 1, 1);
    if (c.st) sheet.fArgs.add(kTokSt, st, 4, 1, 1);
    int const before = [&] {
      int n = 0;
      for (ArgListIterator it(sheet.fArgs); it; ++it) ++n;
      return n;
    }();
    sheet.addTextureCoordinates();
    int after = 0;
    for (ArgListIterator it(sheet.fArgs); it; ++it) ++after;
    EXPECT_EQ(after - before, int(c.addsSt) + int(c.addsS) + int(c.addsT));
    if (c.addsSt) {
      ArgAssoc const* e = sheet.fArgs.find(kTokSt);
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(e->fCount, 4u);
      double const* v = static_cast<double const*>(e->fValues);
      double const expected[8] = {5, -1, 6, -2, 7, -3, 8, -4};
      for (int k = 0; k < 8; ++k) EXPECT_EQ(v[k], expected[k]);
    }
    if (c.addsT) {
      double const* v = static_cast<double const*>(sheet.fArgs.find(kTokT)->fValues);
      EXPECT_EQ(v[3], -4);
    }
    if (c.addsS) {
      double const* v = static_cast<double const*>(sheet.fArgs.find(kTokS)->fValues);
      EXPECT_EQ(v[2], 7);
    }
  }
}

TEST_F(PrimitiveTest, BaseOperationsAreNeutral) {
  Primitive p;
  EXPECT_EQ(p.type(), 0);
  EXPECT_EQ(p.bound().set, 0);
  EXPECT_EQ(p.isRational(), 0);
  EXPECT_EQ(p.isMoving(), 0);
  Pointw const w = p.evalP(0.5, 0.5);
  EXPECT_EQ(w.w, 1);
  p.split();
  EXPECT_TRUE(pieces.empty());
}

}  // namespace
