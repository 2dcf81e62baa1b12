// Tests of the shading driver: the inputs it hands to the shaders, the
// neighbour rule for derivatives, displacement, flat and smooth shading.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "common/arglist.h"
#include "common/enums.h"
#include "common/token.h"
#include "core/render/grid.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "shaders/shader.h"

namespace {

// What a surface saw at one evaluation.
struct Seen {
    // RecordSurface::evaluate fills this struct by position, so a member added or moved here has
    // to be added or moved there too. Two neighbours of the same type that trade places still
    // compile and only show up as wrong values.
    Point P, N, Ng, E, I, dNdu;
    double u, v, s, t, dsdu, dtdu, dsdv, dtdv;
    Color Cs, Os;
};

// A surface that records its inputs and returns Ci = (u, v, s), Oi = 1.
class RecordSurface : public Surface {
public:
    // The log is borrowed: it belongs to the fixture and has to outlive every evaluation of this
    // surface.
    explicit RecordSurface(std::vector<Seen>* log) : Surface(nullptr), fLog(log) {}
    void evaluate() override {
        fLog->push_back(Seen{P, N, Ng, E, I, dNdu, u, v, s, t, dsdu, dtdu, dsdv, dtdv, Cs, Os});
        // Colour made from the parameters tells which evaluation a vertex got its result from: a
        // vertex with Ci.r = 0.5 was shaded at u = 0.5.
        Ci = Color(u, v, s);
        Oi = Color(1, 1, 1);
    }
    std::vector<Seen>* fLog;
};

// Moves every point by a fixed vector.
class OffsetDisplacement : public Displacement {
public:
    explicit OffsetDisplacement(Point d) : Displacement(nullptr), fD(d) {}
    // Only P moves. The derivatives and the normal are left alone, so whatever the tests find in
    // them afterwards comes from the driver.
    void evaluate() override { P = P + fD; }
    Point fD;
};

// Halves the colour behind it.
class HalfVolume : public Volume {
public:
    HalfVolume() : Volume(nullptr) {}
    // Oi is not touched, which lets a test tell the atmosphere's effect on colour from its effect
    // on opacity.
    void evaluate() override { Ci = Ci * 0.5; }
};

// Gives each test its own options, attributes and recording surface, and builds plane grids whose
// exact derivatives are known. A test adjusts fAttrib or fOption first, then calls plane() and
// shade(), reads fLog and the grid's vertices, and deletes the grid itself.
class ShadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        initQuark();  // the parameter lists read their tokens' classes and types
        // The global pointer is put back in TearDown, because fOption is a member and dies with
        // the fixture.
        fSavedOption = gOption;
        fOption.init();
        fOption.fPerspective = 1;
        gOption = &fOption;
        fAttrib = new Attrib();
        // This is the reference that TearDown gives up with unref.
        ref(fAttrib);
        // Corner k has its s at 1 for k = 1 and 3 and its t at 1 for k = 2 and 3: the corners run
        // (0,0), (1,0), (0,1), (1,1). Interpolated over the grid this gives s = u and t = v.
        for (int k = 0; k < 4; ++k) {
            fAttrib->fTextureS[k] = (k == 1 || k == 3) ? 1 : 0;
            fAttrib->fTextureT[k] = (k >= 2) ? 1 : 0;
        }
        fAttrib->fColor = Color(1, 1, 1);
        fAttrib->fOpacity = Color(1, 1, 1);
        fAttrib->fShadingModel = kShadingGouraud;
        fSurface = new RecordSurface(&fLog);
        // The attribute gets a plain pointer with no ref call, so the count for that pointer is
        // set by hand. The fog and displacement shaders below do the same.
        fSurface->fRefCount = 1;
        fAttrib->fSurface = fSurface;
    }
    void TearDown() override {
        unref(fAttrib);
        gOption = fSavedOption;
    }
    // A grid over the plane P(i, j) = (2 i / nu + 1, 3 j / nv + 1, 5), so
    // that dP/du = (2, 0, 0) and dP/dv = (0, 3, 0). With `poison`, vertices
    // outside the rows of a triangular grid hold NaN.
    Grid* plane(uint16_t nu, uint16_t nv, bool triangular = false, bool flip = false,
                ArgList const& args = ArgList(), bool moving = false) {
        GridVertex** rows = newGridVertices(nu, nv);
        // NaN survives arithmetic, so a derivative that touches even one poisoned vertex becomes
        // NaN and is caught by an isfinite check.
        double nan = std::nan("");
        for (int j = 0; j <= nv; ++j)
            for (int i = 0; i <= nu; ++i) {
                GridVertex& x = rows[j][i];
                // The factors are doubles, so the division keeps its fraction: i = 1 with nu = 2
                // gives x = 2, not a truncated step.
                x.P = Point(2.0 * i / nu + 1, 3.0 * j / nv + 1, 5);
                // The second position lies one unit deeper, so the two can be told apart after a
                // displacement: 5 and 6 become 6 and 7.
                x.PClose = x.P + Point(0, 0, 1);
                // Derivatives are per unit of u and v, not per vertex step: x runs from 1 to 3
                // while u runs from 0 to 1, whatever nu is.
                x.dPdu = Point(2, 0, 0);
                x.dPdv = Point(0, 3, 0);
            }
        // The grid has to exist before the poisoning, since rowVertices tells where each row ends.
        // The local rows pointer still reaches the vertices afterwards.
        Grid* g = new Grid(nu, nv, rows, fAttrib, nullptr, 0, flip, triangular, moving, args);
        if (triangular)
            for (int j = 0; j <= nv; ++j)
                for (int i = g->rowVertices(j); i <= nu; ++i)
                    rows[j][i].P = rows[j][i].dPdu = rows[j][i].dPdv = Point(nan, nan, nan);
        return g;
    }

    Option* fSavedOption = nullptr;
    Option fOption;
    Attrib* fAttrib = nullptr;
    RecordSurface* fSurface = nullptr;
    std::vector<Seen> fLog;
};

TEST_F(ShadeTest, DefaultTextureCoordinatesFollowTheParameters) {
    Grid* g = plane(4, 2);
    g->shade();
    // 15 is (4 + 1) * (2 + 1): smooth shading evaluates the surface once at each vertex.
    ASSERT_EQ(fLog.size(), 15u);
    for (Seen const& s : fLog) {
        EXPECT_DOUBLE_EQ(s.s, s.u);
        EXPECT_DOUBLE_EQ(s.t, s.v);
        EXPECT_DOUBLE_EQ(s.dsdu, 1);
        EXPECT_DOUBLE_EQ(s.dtdv, 1);
        EXPECT_DOUBLE_EQ(s.dsdv, 0);
        EXPECT_DOUBLE_EQ(s.dtdu, 0);
    }
    // Row order: vertex (i, j) is evaluation j * 5 + i at u = i / 4, v = j / 2.
    EXPECT_DOUBLE_EQ(fLog[7].u, 0.5);
    EXPECT_DOUBLE_EQ(fLog[7].v, 0.5);
    // Smooth results land in the vertices.
    EXPECT_DOUBLE_EQ(g->fRows[1][2].Ci.r, 0.5);
    EXPECT_DOUBLE_EQ(g->fRows[1][2].Oi.g, 1);
    delete g;
}

TEST_F(ShadeTest, TriangularGridTakesItsFourthTextureCornerFromTheOtherThree) {
    fAttrib->fTextureS[3] = 7;  // ignored for a triangle: 0 + 1 - 0 = 1 instead
    Grid* g = plane(4, 4, true);
    g->shade();
    // The sum is 19 of the 25 vertices in a full 5 by 5 array. Rows after the first reach one
    // vertex past the diagonal, hence 5, 5, 4, 3, 2 and not 5, 4, 3, 2, 1.
    ASSERT_EQ(fLog.size(), 5u + 5 + 4 + 3 + 2);
    for (Seen const& s : fLog) EXPECT_NEAR(s.s, s.u, 1e-12);
    delete g;
}

TEST_F(ShadeTest, NormalsAndEyeFollowFlipAndProjection) {
    struct Case {
        bool flip;
        bool perspective;
        // The cross product (2, 0, 0) x (0, 3, 0) is (0, 0, 6). It is expected at this length, not
        // normalised, and flip changes its sign.
        double nz;
    } cases[] = {{false, true, 6}, {true, true, -6}, {false, false, 6}};
    for (Case const& c : cases) {
        fLog.clear();
        fOption.fPerspective = c.perspective ? 1 : 0;
        Grid* g = plane(2, 2, false, c.flip);
        g->shade();
        ASSERT_EQ(fLog.size(), 9u);
        Seen const& s = fLog[4];  // vertex (1, 1) at P = (2, 2.5, 5)
        EXPECT_EQ(s.Ng, Point(0, 0, c.nz));
        EXPECT_EQ(s.N, Point(0, 0, c.nz));
        EXPECT_EQ(g->fRows[1][1].N, Point(0, 0, c.nz));
        if (c.perspective) {
            EXPECT_EQ(s.E, Point(0, 0, 0));
            EXPECT_EQ(s.I, Point(2, 2.5, 5));
        } else {
            EXPECT_EQ(s.E, Point(2, 2.5, 0));
            EXPECT_EQ(s.I, Point(0, 0, 5));
        }
        delete g;
    }
}

TEST_F(ShadeTest, GivenNormalsAreInterpolatedAndNeverFlipped) {
    // Four corner normals of three numbers each: (0, 0, 1) for the two corners at v = 0 and (0, 1,
    // 0) for the two at v = 1.
    double normals[12] = {0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0};
    ArgList args;
    args.add(kTokNormal, normals, 4, 1, 1);
    Grid* g = plane(2, 2, false, true, args);
    g->shade();
    ASSERT_EQ(fLog.size(), 9u);
    // v = 0.5: halfway between (0, 0, 1) and (0, 1, 0).
    EXPECT_EQ(fLog[4].N, Point(0, 0.5, 0.5));
    // The grid is flipped, and the geometric normal shows it while the given N above keeps its
    // direction.
    EXPECT_EQ(fLog[4].Ng, Point(0, 0, -6));
    EXPECT_EQ(g->fRows[2][0].N, Point(0, 1, 0));
    delete g;
}

TEST_F(ShadeTest, VaryingColourIsInterpolatedIntoCs) {
    // The corners are black, red, green and yellow, so that red grows with u and green with v.
    double colours[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    ArgList args;
    args.add(kTokColor, colours, 4, 1, 1);
    Grid* g = plane(2, 2, false, false, args);
    g->shade();
    ASSERT_EQ(fLog.size(), 9u);
    for (Seen const& s : fLog) {
        EXPECT_DOUBLE_EQ(s.Cs.r, s.u);
        EXPECT_DOUBLE_EQ(s.Cs.g, s.v);
        EXPECT_DOUBLE_EQ(s.Os.r, 1);  // opacity from the attributes
    }
    delete g;
}

TEST_F(ShadeTest, FlatShadingEvaluatesOncePerMicropolygon) {
    fAttrib->fShadingModel = kShadingFlat;
    Grid* g = plane(2, 2);
    g->shade();
    // A 2 by 2 grid has four micropolygons against nine vertices.
    ASSERT_EQ(fLog.size(), 4u);
    // Micropolygon (1, 0): centre u = 0.75, v = 0.25, P the mean of its corners.
    EXPECT_DOUBLE_EQ(fLog[1].u, 0.75);
    EXPECT_DOUBLE_EQ(fLog[1].v, 0.25);
    EXPECT_EQ(fLog[1].P, Point(2.5, 1.75, 5));
    // The surface returns Oi = 1, so black opacity marks a vertex that took no result. Four of the
    // nine vertices hold one; the last row and the last column make up the other five.
    int black = 0;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i)
            if (g->fRows[j][i].Oi == Color(0, 0, 0)) ++black;
    EXPECT_EQ(black, 5);
    // The result of micropolygon (1, 0) is kept in its first vertex, row 0 column 1, and carries
    // the u of its centre.
    EXPECT_DOUBLE_EQ(g->fRows[0][1].Ci.r, 0.75);
    delete g;
}

TEST_F(ShadeTest, AtmosphereChangesTheSurfaceResult) {
    HalfVolume* fog = new HalfVolume();
    fog->fRefCount = 1;
    fAttrib->fAtmosphere = fog;
    Grid* g = plane(2, 2);
    g->shade();
    EXPECT_DOUBLE_EQ(g->fRows[1][1].Ci.r, 0.25);  // u = 0.5, halved
    EXPECT_DOUBLE_EQ(g->fRows[1][1].Oi.r, 1);
    delete g;
}

TEST_F(ShadeTest, DisplacementRebuildsDerivativesFromThePositions) {
    OffsetDisplacement* d = new OffsetDisplacement(Point(0, 0, 1));
    d->fRefCount = 1;
    fAttrib->fDisplacement = d;
    // The grid is built as moving, so the displacement is expected in PClose as well as in P.
    Grid* g = plane(4, 3, false, false, ArgList(), true);
    // Derivatives from dice that the rule must replace.
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 4; ++i) g->fRows[j][i].dPdu = g->fRows[j][i].dPdv = Point(9, 9, 9);
    g->shade();
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 4; ++i) {
            GridVertex const& x = g->fRows[j][i];
            EXPECT_DOUBLE_EQ(x.P.z, 6);
            EXPECT_DOUBLE_EQ(x.PClose.z, 7);
            // The plane is linear, so differences of positions give the true slope up to rounding:
            // a step of 0.5 in x over 0.25 in u is 2.
            EXPECT_NEAR(x.dPdu.x, 2, 1e-12);
            EXPECT_NEAR(x.dPdu.y, 0, 1e-12);
            EXPECT_NEAR(x.dPdv.y, 3, 1e-12);
            // The planted derivatives are parallel and their cross product is zero, so 6 can only
            // come from rebuilt ones.
            EXPECT_NEAR(x.N.z, 6, 1e-12);
        }
    delete g;
}

TEST_F(ShadeTest, TriangularGridsNeverReadPastTheEndOfARow) {
    OffsetDisplacement* d = new OffsetDisplacement(Point(0, 0, 1));
    d->fRefCount = 1;
    fAttrib->fDisplacement = d;
    struct Size {
        // Sizes with nu and nv unequal make the rows shrink unevenly, which moves the row ends
        // that a neighbour lookup has to respect.
        uint16_t nu, nv;
    } sizes[] = {{4, 4}, {4, 2}, {2, 5}, {6, 3}};
    for (Size const& sz : sizes) {
        fLog.clear();
        Grid* g = plane(sz.nu, sz.nv, true);
        g->shade();
        for (int j = 0; j <= sz.nv; ++j)
            for (int i = 0; i < g->rowVertices(j); ++i) {
                GridVertex const& x = g->fRows[j][i];
                EXPECT_TRUE(std::isfinite(x.dPdu.x) && std::isfinite(x.dPdv.y) &&
                            std::isfinite(x.N.z))
                    << sz.nu << "x" << sz.nv << " vertex " << i << "," << j;
            }
        // The change of the normal along u also needs neighbours, so it is checked for NaN at each
        // evaluation.
        for (Seen const& s : fLog) EXPECT_TRUE(std::isfinite(s.dNdu.z));
        // The first row is whole: its interior derivative is exact.
        EXPECT_NEAR(g->fRows[0][1].dPdu.x, 2, 1e-12);
        delete g;
    }
}

}  // namespace
