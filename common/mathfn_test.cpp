#include "common/mathfn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/enums.h"
#include "common/error.h"
#include "common/platform.h"

namespace {

struct Reported {
  TsyLong code;
  std::string message;
};
std::vector<Reported> gReported;

void recordError(TsyLong code, TsyLong, char const* message) {
  gReported.push_back({code, message ? message : ""});
}

class MathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReported.clear();
    setErrorHandler(0xB0F, recordError);
  }
  void TearDown() override {
    setErrorHandler(0xB01, kActionIgnore);
    setErrorHandler(0xB06, kActionPrint);
    setErrorHandler(0xB08, kActionAbort);
  }
};

// The run-time library's generator, written out here as the test's own oracle.
struct Lcg {
  uint32_t state;
  explicit Lcg(uint32_t seed) : state(seed) {}
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

// The noise tables rebuilt from their description: gradients by rejection
// from seed 1, then a permutation exchanging every second index downward.
struct NoiseOracle {
  double g[256][3];
  int perm[256];
  Lcg rng{1};
  NoiseOracle() {
    for (int i = 0; i < 256; ++i) {
      double v[3];
      do {
        for (double& c : v) c = (rng.next() % 512 - 256) / 256.0;
      } while (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 1);
      double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (int c = 0; c < 3; ++c) g[i][c] = v[c] / len;
    }
    for (int i = 0; i < 256; ++i) perm[i] = i;
    for (int i = 255; i >= 1; i -= 2) {
      int j = rng.next() % 256;
      std::swap(perm[i], perm[j]);
    }
  }
  static double s(double f) { return f * f * (3 - 2 * f); }
  // Truncation toward zero, low 8 bits; below -10000 the fraction is negative.
  static void cell(double c, int& i, double& f) {
    double t = c + 10000;
    i = static_cast<int>(std::trunc(t)) & 255;
    f = std::fmod(t, 1.0);
  }
  double noise1(double x) const {
    int i;
    double f;
    cell(x, i, f);
    double a = g[i][0] * f, b = g[(i + 1) % 256][0] * (f - 1);
    return 0.5 + 0.75 * (a + s(f) * (b - a));
  }
  double noise2(double x, double y) const {
    int ix, iy;
    double fx, fy;
    cell(x, ix, fx);
    cell(y, iy, fy);
    auto corner = [&](int dx, int dy) {
      int k = perm[(ix + dx) % 256] + (iy + dy) % 256;
      return g[k % 256][0] * (fx - dx) + g[k % 256][1] * (fy - dy);
    };
    double bottom = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * s(fx);
    double top = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * s(fx);
    return 0.5 + 0.75 * (bottom + (top - bottom) * s(fy));
  }
  double noise3(double x, double y, double z) const {
    int ix, iy, iz;
    double fx, fy, fz;
    cell(x, ix, fx);
    cell(y, iy, fy);
    cell(z, iz, fz);
    auto corner = [&](int dx, int dy, int dz) {
      int k = perm[(perm[(ix + dx) % 256] + (iy + dy) % 256) % 256] + (iz + dz) % 256;
      k %= 256;
      return g[k][0] * (fx - dx) + g[k][1] * (fy - dy) + g[k][2] * (fz - dz);
    };
    double layer[2];
    for (int dz = 0; dz < 2; ++dz) {
      double b = corner(0, 0, dz) + (corner(1, 0, dz) - corner(0, 0, dz)) * s(fx);
      double t = corner(0, 1, dz) + (corner(1, 1, dz) - corner(0, 1, dz)) * s(fx);
      layer[dz] = b + (t - b) * s(fy);
    }
    return 0.5 + 0.75 * (layer[0] + (layer[1] - layer[0]) * s(fz));
  }
};

// The first noise call must reseed the sequence with 1 whatever state it
// was in, build the tables from it, and leave it continuing there. Returns
// the number of mismatches against the oracle.
int checkFirstNoiseCall() {
  randomSeed(987654);
  randomNext();
  double first = noise(0.3);
  NoiseOracle oracle;
  int bad = 0;
  for (int k = 0; k < 5; ++k)
    if (randomNext() != oracle.rng.next()) ++bad;
  if (bad) std::fprintf(stderr, "sequence after the tables differs\n");
  struct P {
    double x, y, z;
  } const points[] = {{0.3, 0.0, 0.0}, {1.7, -2.25, 3.5}, {-12.6, 40.1, 0.9},
                      {255.5, 256.5, 511.75}, {-10003.5, 7.125, -0.5}, {-9993.5, 0.25, 3}};
  for (P const& p : points) {
    if (std::fabs(noise(p.x) - oracle.noise1(p.x)) > 1e-12) ++bad;
    if (std::fabs(noise(p.x, p.y) - oracle.noise2(p.x, p.y)) > 1e-12) ++bad;
    if (std::fabs(noise(Point(p.x, p.y, p.z)) - oracle.noise3(p.x, p.y, p.z)) > 1e-12) ++bad;
  }
  if (first != oracle.noise1(0.3)) ++bad;
  if (bad) std::fprintf(stderr, "%d mismatches against the oracle\n", bad);
  return bad;
}

// The tables are built once per process, so the check runs in a process of
// its own.
TEST(NoiseDeathTest, FirstCallBuildsFixedTablesFromSeedOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(checkFirstNoiseCall()), ::testing::ExitedWithCode(0), "");
}

TEST_F(MathTest, NoiseIsOneHalfAtIntegerPoints) {
  const double coords[] = {0, 1, -1, 2, 37, 255, 256, -9999, 123456};
  for (double c : coords) {
    EXPECT_EQ(noise(c), 0.5) << c;
    EXPECT_EQ(noise(c, c + 3), 0.5) << c;
    EXPECT_EQ(noise(Point(c, -c, 7)), 0.5) << c;
    EXPECT_EQ(noisec(c).r, 0.5);
    EXPECT_EQ(noisep(Point(c)).x, 0.5);
  }
  // Between lattice points it varies, and the three components differ.
  Color c = noisec(Point(0.3, 0.6, 0.9));
  EXPECT_NE(c.r, c.g);
  EXPECT_NE(c.g, c.b);
  EXPECT_EQ(c.g, noise(Point(0.3 + 123.456, 0.6 + 123.456, 0.9 + 123.456)));
  EXPECT_EQ(noisep(2.5, 1.5).z, noise(2.5 + 456.789, 1.5 + 456.789));
  EXPECT_TRUE(gReported.empty());
}

TEST_F(MathTest, CatmullRomSpline) {
  const double v[4] = {0, 1, 2, 3};
  EXPECT_DOUBLE_EQ(spline(0.5, 4, v), 1.5);
  EXPECT_EQ(spline(0, 4, v), 1);
  EXPECT_EQ(spline(-2, 4, v), 1);
  EXPECT_EQ(spline(1, 4, v), 2);
  // Through 0 1 0 0 0 the curve is the cubic kernel 1.5|x|^3 - 2.5|x|^2 + 1
  // on [0, 1] and -0.5|x|^3 + 2.5|x|^2 - 4|x| + 2 on [1, 2], x = 2t.
  const double k[5] = {0, 1, 0, 0, 0};
  for (double t : {0.05, 0.25, 0.4, 0.5, 0.6, 0.8, 0.95}) {
    double x = 2 * t;
    double want = x < 1 ? 1.5 * x * x * x - 2.5 * x * x + 1 : -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    EXPECT_NEAR(spline(t, 5, k), want, 1e-14) << t;
  }
  // The point and colour forms follow the scalar form on each component.
  const Point p[4] = {Point(0, 10, -1), Point(1, 20, -2), Point(2, 40, -4), Point(3, 80, -8)};
  const double py[4] = {10, 20, 40, 80};
  EXPECT_EQ(spline(0.3, 4, p).y, spline(0.3, 4, py));
  const Color c[4] = {Color(0.0), Color(1.0), Color(2.0), Color(3.0)};
  EXPECT_EQ(spline(0.5, 4, c), Color(1.5));
  EXPECT_TRUE(gReported.empty());

  const double three[3] = {9, 8, 7};
  EXPECT_EQ(spline(0.5, 3, three), 9);
  ASSERT_EQ(gReported.size(), 1u);
  EXPECT_EQ(gReported[0].code, 16);
  EXPECT_EQ(gReported[0].message, "Catmull-Rom splines require at least 4 control points");
  EXPECT_EQ(spline(0.5, 2, static_cast<double const*>(nullptr)), 0);
  EXPECT_EQ(spline(0.5, 3, p), p[0]);
}

TEST_F(MathTest, InterpolationAndSmoothstep) {
  EXPECT_EQ(lerp(0.25, 4.0, 8.0), 5);
  EXPECT_EQ(lerp(0.5, Point(0, 2, 4), Point(2, 2, 0)), Point(1, 2, 2));
  // bilerp: a, b along u at v = 0; c, d at v = 1.
  EXPECT_EQ(bilerp(1, 0, 1.0, 2.0, 3.0, 4.0), 2);
  EXPECT_EQ(bilerp(0, 1, 1.0, 2.0, 3.0, 4.0), 3);
  EXPECT_EQ(bilerp(0.5, 0.5, 1.0, 2.0, 3.0, 4.0), 2.5);
  EXPECT_EQ(bilerp(0.5, 0.5, Pointw(0, 0, 0, 1), Pointw(2, 0, 0, 1), Pointw(0, 2, 0, 3),
                   Pointw(2, 2, 0, 3)).w, 2);
  EXPECT_EQ(barylerp(0.25, 0.5, 1.0, 5.0, 9.0), 1 + 0.25 * 4 + 0.5 * 8);
  EXPECT_EQ(barylerp(1, 0, Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)), Color(0, 1, 0));
  EXPECT_EQ(trilerp(1, 1, 1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 7.0), 7);
  EXPECT_EQ(trilerp(0.5, 0.5, 0.5, 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0), 3.5);

  EXPECT_EQ(smoothstep(0, 1, 0.5), 0.5);
  EXPECT_EQ(smoothstep(1, 0, 0.5), smoothstep(0, 1, 0.5));
  EXPECT_EQ(smoothstep(0, 1, 1), 1);
  EXPECT_EQ(smoothstep(0, 1, -0.1), 0);
  EXPECT_EQ(smoothstep(2, 4, 2.5), 0.25 * 0.25 * 2.5);
}

TEST_F(MathTest, RandomValuesDrawInOrder) {
  // From seed 1 the generator gives 41, 18467, 6334, 26500, ...
  randomSeed(1);
  Color c = randomc();
  EXPECT_EQ(c, Color(18467, 41, 6334) * (1.0 / 32767));
  Point p = randomp();
  EXPECT_EQ(p.y, 26500 * (1.0 / 32767));
}

TEST_F(MathTest, QuantizeRoundsHalfAwayFromZeroAndClamps) {
  struct Case {
    double value;
    TsyLong one, min, max;
    TsyLong want;
  } const cases[] = {
      {0.5, 255, 0, 255, 128}, {-0.5, 1, -10, 10, -1}, {0.4, 1, -10, 10, 0},
      {2.0, 255, 0, 255, 255}, {-3.0, 1, 0, 255, 0},   {0.0, 255, 0, 255, 0},
      {1e300, 65535, 0, 65535, 65535}, {-1e300, 1, -5, 5, -5},
      // Halves on both sides, just below a half, and the far ranges where
      // the rounded value is too large for any integer.
      {2.5, 1, -10, 10, 3}, {-2.5, 1, -10, 10, -3}, {1.4999999, 1, -10, 10, 1},
      {-1.4999999, 1, -10, 10, -1}, {5e18, 1, -5, 5, 5}, {-5e18, 1, -5, 5, -5},
      {3e9, 1, 0, 2147483647, 2147483647}, {-3e9, 1, -2147483647, 0, -2147483647},
      {HUGE_VAL, 1, -5, 5, 5}, {-HUGE_VAL, 1, -5, 5, -5}, {std::nan(""), 1, -5, 5, -5},
  };
  for (Case const& k : cases) {
    randomSeed(5);
    Lcg oracle(5);
    EXPECT_EQ(quantize(k.value, k.one, k.min, k.max, 0), k.want) << k.value;
    oracle.next();  // a draw is taken even without dither
    EXPECT_EQ(randomNext(), oracle.next());
  }
  // Dither adds dither * (2 r / 32767 - 1); from seed 1, r = 41 gives about
  // -0.9975 times the dither.
  randomSeed(1);
  EXPECT_EQ(quantize(0.5, 10, 0, 100, 1.0), 4);  // 5 - 0.9975 -> 4.0025 -> 4
  randomSeed(1);
  EXPECT_EQ(quantize(0.5, 10, 0, 100, 0.4), 5);  // 5 - 0.399 -> 5
}

TEST_F(MathTest, LightingVectors) {
  Point N(0, 0, 1);
  EXPECT_EQ(faceforward(N, Point(0, 0, -1), N), N);
  EXPECT_EQ(faceforward(N, Point(0, 0, 1), N), Point(0, 0, -1));
  EXPECT_EQ(faceforward(N, Point(1, 0, 0), N), Point(0, 0, 0));
  EXPECT_EQ(reflect(Point(1, 0, -1), N), Point(1, 0, 1));
  EXPECT_EQ(depth(Point(1, 2, 3)), 3);

  // Straight through at normal incidence; nothing beyond the critical angle.
  Point I(0, 0, -1);
  Point T = refract(I, N, 1 / 1.5);
  EXPECT_NEAR(T.x, 0, 1e-15);
  EXPECT_NEAR(T.z, -1, 1e-15);
  Point grazing = normalize(Point(1, 0, -0.1));
  EXPECT_EQ(refract(grazing, N, 1.5), Point(0, 0, 0));

  // Normal incidence into glass reflects ((n - 1)/(n + 1))^2 = 4 percent.
  double Kr, Kt;
  Point R, Tr;
  fresnel(I, N, 1 / 1.5, Kr, Kt, R, Tr);
  EXPECT_NEAR(Kr, 0.04, 1e-12);
  EXPECT_NEAR(Kt, 0.96, 1e-12);
  EXPECT_EQ(R, Point(0, 0, 1));
  fresnel(grazing, N, 1.5, Kr, Kt, R, Tr);
  EXPECT_EQ(Kr, 1);
  EXPECT_EQ(Kt, 0);
  EXPECT_EQ(Tr, Point(0, 0, 0));
  EXPECT_EQ(R, reflect(grazing, N));
  // Oblique incidence: Kr lies between the normal value and 1 and Kt = 1 - Kr.
  fresnel(normalize(Point(1, 0, -1)), N, 1 / 1.5, Kr, Kt, R, Tr);
  EXPECT_GT(Kr, 0.04);
  EXPECT_LT(Kr, 1);
  EXPECT_DOUBLE_EQ(Kr + Kt, 1);
}

}  // namespace
