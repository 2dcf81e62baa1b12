/*
 * Checks sample placement, hit insertion, compositing and filtering against hand-worked values and
 * against each other. The fixture owns an Option and points gOption at it, so a test changes a
 * setting simply by writing to the member. Two tests feed the same random hits to a pair of
 * samples, one through insert and one through a shortcut, and demand the same outcome. Random
 * seeds are fixed there, so a failing trial can be repeated.
 */
#include "core/render/sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/enums.h"
#include "common/filter.h"
#include "common/platform.h"
#include "common/token.h"
#include "core/state/option.h"

namespace {

class RenderSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    option.init();
    gOption = &option;
  }
  // The option dies with the fixture, so the global must not keep pointing at it.
  void TearDown() override { gOption = nullptr; }

  static SampleHit hit(double key, Color c, Color o, uint16_t matte = 0) {
    return SampleHit(key, c, o, matte);
  }
  static std::vector<double> keys(Sample const& s) {
    std::vector<double> k;
    for (SampleHit const* h = s.fHits; h; h = h->fNext) k.push_back(h->fKey);
    return k;
  }

  Option option;
};

// Front-to-back compositing of premultiplied colours, worked out by hand.
TEST_F(RenderSampleTest, CompositesFrontToBack) {
  struct Case {
    char const* name;
    double limit;
    std::vector<SampleHit> hits;  // in insertion order
    Color colour;
    double alpha, depth;
  };
  Color const red(1, 0, 0), green(0, 1, 0), white(1.0), half(0.5);
  // In the second case red gives 0.5 and leaves a transmittance of 0.5, so green adds 0.5 * 0.5 =
  // 0.25; the transmittance ends at 0.25 and alpha at 0.75. In the last case alpha is (0.9 + 0.9 +
  // 0.6) / 3 = 0.8, and the depth stays 1.0 because 0.6 is not strictly above the limit.
  Case const cases[] = {
      {"no hits", 0, {}, Color(0.0), 0, 1.0},
      {"half red over half green", 0,
       {hit(0.2, red * 0.5, half), hit(0.4, green * 0.5, half)}, Color(0.5, 0.25, 0), 0.75, 0.2},
      {"given back to front", 0,
       {hit(0.4, green * 0.5, half), hit(0.2, red * 0.5, half)}, Color(0.5, 0.25, 0), 0.75, 0.2},
      {"half white over opaque white is white", 0,
       {hit(0.1, white * 0.5, half), hit(0.3, white, white)}, white, 1.0, 0.1},
      {"matte in front hides everything", 0,
       {hit(0.1, red, white, 1), hit(0.5, green, white)}, Color(0.0), 0, 1.0},
      {"opacity limit skips a thin front hit", 0.6,
       {hit(0.2, red * 0.5, half), hit(0.4, green, white)}, Color(0.5, 0.5, 0), 1.0, 0.4},
      {"limit 0: first hit sets depth", 0,
       {hit(0.2, red * 0.5, half), hit(0.4, green, white)}, Color(0.5, 0.5, 0), 1.0, 0.2},
      {"limit needs every channel above it", 0.6,
       {hit(0.2, red, Color(0.9, 0.9, 0.6))}, red, 0.8, 1.0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    option.fOpacityLimit = c.limit;
    Sample s;
    for (SampleHit const& h : c.hits) s.insert(h);
    Color colour;
    // Starting values that no case expects, so an output left unwritten would show.
    double alpha = -1, depth = -1;
    s.composite(&colour, &alpha, &depth);
    EXPECT_NEAR(colour.r, c.colour.r, 1e-12);
    EXPECT_NEAR(colour.g, c.colour.g, 1e-12);
    EXPECT_NEAR(colour.b, c.colour.b, 1e-12);
    EXPECT_NEAR(alpha, c.alpha, 1e-12);
    EXPECT_NEAR(depth, c.depth, 1e-12);
  }
}

TEST_F(RenderSampleTest, InsertKeepsDepthOrderTiesAndOpaqueRules) {
  Color const c(0.1), thin(0.5), solid(1.0);
  Sample s;
  EXPECT_EQ(s.insert(hit(0.5, c, thin)), 1);
  // Equal to the first: goes behind it. Identify hits by their colour.
  EXPECT_EQ(s.insert(hit(0.5, Color(0.2), thin)), 1);
  ASSERT_EQ(keys(s), (std::vector<double>{0.5, 0.5}));
  // An equal key is not strictly in front, so the first hit keeps its place at the head.
  EXPECT_EQ(s.fHits->fColour.r, 0.1);
  EXPECT_EQ(s.fHits->fNext->fColour.r, 0.2);
  // Further down, a new hit goes in front of hits with its key.
  EXPECT_EQ(s.insert(hit(0.5, Color(0.3), thin)), 1);
  // The walk passes only hits strictly in front of the new one, so it stops at the head and links
  // there: the colours now run 0.1, 0.3, 0.2.
  EXPECT_EQ(s.fHits->fNext->fColour.r, 0.3);
  EXPECT_EQ(s.insert(hit(0.2, c, thin)), 1);
  EXPECT_EQ(s.insert(hit(0.9, c, thin)), 1);
  EXPECT_EQ(keys(s), (std::vector<double>{0.2, 0.5, 0.5, 0.5, 0.9}));
  // An opaque hit frees everything behind it ...
  EXPECT_EQ(s.insert(hit(0.3, c, solid)), 1);
  // The walk stopped at 0.2, so the three hits at 0.5 and the one at 0.9 were freed.
  EXPECT_EQ(keys(s), (std::vector<double>{0.2, 0.3}));
  // ... and nothing is stored behind it ...
  EXPECT_EQ(s.insert(hit(0.35, c, thin)), 0);
  EXPECT_EQ(keys(s), (std::vector<double>{0.2, 0.3}));
  // ... but a hit of the same key goes in front of it.
  EXPECT_EQ(s.insert(hit(0.3, Color(0.4), thin)), 1);
  EXPECT_EQ(keys(s), (std::vector<double>{0.2, 0.3, 0.3}));
  // The walk ended at the thin hit at 0.2, so the opaque test never looked at the opaque hit of
  // equal key.
  EXPECT_EQ(s.fHits->fNext->fColour.r, 0.4);
  EXPECT_EQ(s.fHits->fNext->fNext->fOpaque, 1);
  // Opacity just below the opaque bound is not opaque.
  EXPECT_EQ(SampleHit(0, c, Color(1.0, 1.0, 0.99999999), 0).fOpaque, 0);
  EXPECT_EQ(SampleHit(0, c, Color(1.0), 0).fOpaque, 1);
}

// The inline insertion from values keeps the list that the general
// insertion keeps, whatever the sequence: random keys with many ties,
// opaque, translucent and matte hits, in depth order and under the paint
// hider (keys are serials there).
TEST_F(RenderSampleTest, InsertFromValuesKeepsTheListOfInsert) {
  // The third value sits exactly on the opaque bound and so counts as translucent, which catches a
  // comparison that is not strict in either path.
  std::vector<double> const opacities = {1.0, 0.3, 0.9999999999, 1.0, 0.7};
  for (int paint = 0; paint < 2; ++paint) {
    option.fHider = paint ? kHiderPaint : kHiderZbuffer;
    randomSeed(31 + paint);
    for (int trial = 0; trial < 300; ++trial) {
      Sample general, inlined;
      int const count = 1 + randomNext() % 9;
      for (int k = 0; k < count; ++k) {
        // Only six key values for up to nine hits, so ties are frequent. Multiples of 0.125 are
        // exact in binary, which keeps those ties exact.
        double const key = (randomNext() % 6) * (paint ? 1.0 : 0.125);
        double const o = opacities[randomNext() % opacities.size()];
        uint16_t const matte = randomNext() % 7 == 0 ? 1 : 0;
        // The colour carries the hit's number within the trial, so two hits of equal key stored in
        // the wrong order are told apart below.
        Color const colour(0.01 * k, 0.02 * trial, 0.5);
        Color const opacity(o, o, o);
        SampleHit const h(key, colour, opacity, matte);
        short const want = general.insert(h);
        short const got = inlined.insertHit(key, colour, opacity, opaqueOpacity(opacity), matte,
                                            paint != 0);
        ASSERT_EQ(got, want) << "trial " << trial << " hit " << k;
        // Compared after each hit because insertHit sets this key itself, while insert derives it
        // from the front node.
        ASSERT_EQ(inlined.fOpaqueKey, general.fOpaqueKey) << "trial " << trial;
      }
      SampleHit const* a = general.fHits;
      SampleHit const* b = inlined.fHits;
      for (; a && b; a = a->fNext, b = b->fNext) {
        ASSERT_EQ(a->fKey, b->fKey) << "trial " << trial;
        ASSERT_EQ(a->fColour, b->fColour) << "trial " << trial;
        ASSERT_EQ(a->fOpacity, b->fOpacity) << "trial " << trial;
        ASSERT_EQ(a->fOpaque, b->fOpaque) << "trial " << trial;
        ASSERT_EQ(a->fMatte, b->fMatte) << "trial " << trial;
      }
      // The loop above stops at the end of the shorter list, so both must have ended for the
      // lengths to agree.
      ASSERT_TRUE(a == nullptr && b == nullptr) << "lists differ in length, trial " << trial;
    }
  }
}

TEST_F(RenderSampleTest, PaintHiderOrdersBySerial) {
  option.fHider = kHiderPaint;
  SampleHit const early(3, Color(1, 0, 0), Color(1.0), 0);
  SampleHit const late(7, Color(0, 1, 0), Color(1.0), 0);
  EXPECT_EQ(late.inFront(early), 1);
  EXPECT_EQ(early.inFront(late), 0);
  Sample s;
  // The later serial goes in front, and being opaque it frees the earlier hit, so no red is left
  // to composite.
  s.insert(early);
  s.insert(late);
  Color colour;
  double alpha, depth;
  s.composite(&colour, &alpha, &depth);
  EXPECT_EQ(colour.g, 1.0);
  EXPECT_EQ(colour.r, 0.0);
  option.fHider = kHiderZbuffer;
  // The same two records swap order once the hider changes: 3 is now a smaller depth than 7.
  EXPECT_EQ(early.inFront(late), 1);
}

// The depth-only insertion must give the depth that the full list gives.
TEST_F(RenderSampleTest, DepthOnlyMatchesFullList) {
  // With 0 any hit sets the depth, 0.4 lets opacity 0.7 pass but not 0.3, and 0.8 leaves only the
  // opaque hits.
  double const limits[] = {0, 0.4, 0.8};
  randomSeed(11);
  for (double limit : limits) {
    option.fOpacityLimit = limit;
    for (int trial = 0; trial < 400; ++trial) {
      Sample full, lean;
      int const n = 1 + randomNext() % 6;
      // The offset added to each key is at most 5e-7, far below the 0.001 step of the random part,
      // so it separates equal draws without reordering others.
      for (int k = 0; k < n; ++k) {
        // Distinct keys: the order of equal keys depends on the thin hits
        // around them, which the depth-only list does not keep.
        double const key = (randomNext() % 1000) / 1000.0 + k * 1e-7;
        int const kind = randomNext() % 4;
        double const o = kind == 0 ? 1.0 : (kind == 1 ? 0.3 : 0.7);
        SampleHit const h(key, Color(o * 0.5), Color(o), randomNext() % 9 == 0);
        full.insert(h);
        lean.insertDepthOnly(h);
      }
      Color c1, c2;
      double a1, a2, d1, d2;
      full.composite(&c1, &a1, &d1);
      lean.composite(&c2, &a2, &d2);
      // Exact equality is right here: composite copies the depth from a hit's key, or leaves it at
      // 1.0 for both lists.
      ASSERT_EQ(d1, d2) << "limit " << limit << " trial " << trial;
      ASSERT_TRUE(lean.fHits == nullptr || lean.fHits->fNext == nullptr);
    }
  }
}

TEST_F(RenderSampleTest, PlaceCyclesTimeStrataAndLens) {
  struct Case {
    TsyLong count;
    int strata;
  };
  // Strata are the count less one, held within 1 to 7: 1 gives 0, raised to 1, and 64 gives 63,
  // cut to 7.
  Case const cases[] = {{4, 3}, {1, 1}, {2, 1}, {6, 5}, {8, 7}, {64, 7}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.count);
    option.fSampleCount = c.count;
    option.fLensRadius = 0;
    // The counter outlives samples and tests, so it is reset to make the k-th placement land on
    // stratum k mod strata.
    gTimeStratum = 0;
    Sample s;
    for (int k = 1; k <= 20; ++k) {
      s.place(1.5, 2.5);
      int const stratum = k % c.strata;
      EXPECT_EQ(gTimeStratum, stratum);
      // With 3 strata, stratum 2 must give a time between 2/3 and 1.
      EXPECT_GE(s.time(), static_cast<double>(stratum) / c.strata);
      EXPECT_LE(s.time(), static_cast<double>(stratum + 1) / c.strata);
      EXPECT_EQ(s.fLensX, 0.0);
      EXPECT_EQ(s.fLensY, 0.0);
    }
    EXPECT_EQ(s.fX, 1.5);
    EXPECT_EQ(s.fY, 2.5);
  }
  // With a lens the offset lies in the ellipse of the scale, in the angular
  // sector of the stratum.
  option.fSampleCount = 4;
  option.fLensRadius = 0.1;
  option.fDofScale[0] = 3;
  option.fDofScale[1] = 2;
  gTimeStratum = 0;
  Sample s;
  for (int k = 0; k < 50; ++k) {
    s.place(0, 0);
    // Dividing by the scale maps the ellipse back to the unit disc, where radius and angle can be
    // checked directly.
    double const ex = s.fLensX / 3, ey = s.fLensY / 2;
    EXPECT_LE(ex * ex + ey * ey, 1 + 1e-12);
    double angle = std::atan2(ey, ex);
    // atan2 answers in -pi to pi, while the sectors are counted from 0 to 2pi.
    if (angle < 0) angle += 6.283185307179586;
    // Very near the centre, rounding could turn the angle out of its sector.
    if (ex * ex + ey * ey > 1e-12) {
      // A count of 4 gives 3 sectors. The counter still holds the stratum used for this sample,
      // since place advances it before drawing the lens position.
      EXPECT_GE(angle, gTimeStratum * 6.283185307179586 / 3 - 1e-9);
      EXPECT_LE(angle, (gTimeStratum + 1) * 6.283185307179586 / 3 + 1e-9);
    }
  }
}

TEST_F(RenderSampleTest, FilterSamplesWeighsAroundTheCentre) {
  option.fFilter = tsyBoxFilter;
  // A width of 1 reaches 0.5 either side of the centre, so x = 0.9 gets no weight.
  option.fFilterWidth[0] = option.fFilterWidth[1] = 1;
  PixelSampleNode nodes[3];
  nodes[0].fSample = {0.2, 0.1, Color(1, 0, 0), 1.0, 0.2};
  nodes[1].fSample = {-0.2, 0.3, Color(0, 1, 0), 0.5, 0.4};
  nodes[2].fSample = {0.9, 0.0, Color(0, 0, 1), 1.0, 0.9};  // outside the box
  nodes[0].fNext = &nodes[1];
  nodes[1].fNext = &nodes[2];
  nodes[2].fNext = nullptr;
  Color c;
  double a, d;
  double const w = filterSamples(nodes, 0, 0, &c, &a, &d);
  // Two samples of weight 1 count and the third does not, so the mean weight is 2 / 2. Alpha is
  // (1.0 + 0.5) / 2 = 0.75 and depth (0.2 + 0.4) / 2 = 0.3.
  EXPECT_NEAR(w, 1.0, 1e-12);
  EXPECT_NEAR(c.r, 0.5, 1e-12);
  EXPECT_NEAR(c.g, 0.5, 1e-12);
  EXPECT_NEAR(c.b, 0.0, 1e-12);
  EXPECT_NEAR(a, 0.75, 1e-12);
  EXPECT_NEAR(d, 0.3, 1e-12);
  // Only zero-weight samples: colour 0, alpha 0, depth 1.
  EXPECT_EQ(filterSamples(&nodes[2], 0, 0, &c, &a, &d), 0.0);
  EXPECT_EQ(c, Color(0.0));
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(d, 1.0);
}

}  // namespace
