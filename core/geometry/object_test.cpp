// Retained objects and procedurals rendered through the core: instances at
// the state of their call, the one-type rule, handles, and procedural
// callbacks (detail, the state they run on, refused requests, free once).
#include "core/geometry/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/enums.h"
#include "common/error.h"
#include "common/token.h"
#include "core/render/imageoutput.h"
#include "core/state/core_fixture_test.h"
#include "core/state/state.h"
#include "core/state/tsycore.h"

namespace {

constexpr int kSize = 32;

// An image output that keeps the quantised red, green, blue and alpha of
// every pixel (in a store that outlives it: the state deletes it at world
// end).
struct Pixels {
  std::vector<ImageCell> cells = std::vector<ImageCell>(kSize * kSize * 4, 0);
  ImageCell at(int x, int y, int c) const { return cells[(y * kSize + x) * 4 + c]; }
};

class PixelRecorder : public ImageOutput {
 public:
  explicit PixelRecorder(Pixels* store) : fStore(store) {
    fWidth = kSize;
    fHeight = kSize;
  }
  void writeSpan(TsyLong x0, TsyLong x1, TsyLong y, ImageCell const* cells) override {
    for (TsyLong x = x0; x <= x1; ++x)
      for (int c = 0; c < 4; ++c) fStore->cells[(y * kSize + x) * 4 + c] = cells[(x - x0) * 4 + c];
  }
  Pixels* fStore;
};

double const kRed[3] = {1, 0, 0};
double const kGreen[3] = {0, 1, 0};
double const kBlue[3] = {0, 0, 1};

// The pixel a little off an object-space point (by 0.08, well inside the
// disks of radius 0.2 the tests place there, away from the centre where
// the wedges of a diced disk meet), seen by the orthographic camera over
// the screen window [-1, 1]^2 at 32 x 32 pixels.
int px(double x) { return static_cast<int>((x + 0.08 + 1) * kSize / 2); }
int py(double y) { return static_cast<int>((1 - y + 0.08) * kSize / 2); }

// A curved bilinear patch (u fastest): corners of a saddle.
double const kBilinear[4][3] = {{-0.3, -0.3, 0}, {0.3, -0.3, 0.2}, {-0.3, 0.3, 0.2}, {0.3, 0.3, 0}};

// A bicubic Bezier patch over [-0.3, 0.3]^2 with a raised middle.
double const kBicubic[16][3] = {
    {-0.3, -0.3, 0}, {-0.1, -0.3, 0},   {0.1, -0.3, 0},   {0.3, -0.3, 0},
    {-0.3, -0.1, 0}, {-0.1, -0.1, 0.3}, {0.1, -0.1, 0.3}, {0.3, -0.1, 0},
    {-0.3, 0.1, 0},  {-0.1, 0.1, 0.3},  {0.1, 0.1, 0.3},  {0.3, 0.1, 0},
    {-0.3, 0.3, 0},  {-0.1, 0.3, 0},    {0.1, 0.3, 0},    {0.3, 0.3, 0}};

// A square ring: the outline, then its hole wound the other way, then one
// more point below the outline (for a mesh's triangle).
double const kFrame[9][3] = {{-0.3, -0.3, 0},  {0.3, -0.3, 0},  {0.3, 0.3, 0},
                             {-0.3, 0.3, 0},   {-0.1, -0.1, 0}, {-0.1, 0.1, 0},
                             {0.1, 0.1, 0},    {0.1, -0.1, 0},  {0, -0.5, 0}};

// 7 x 4 control points (u fastest) over [-0.45, 0.45] x [-0.3, 0.3], a
// ridge along v: two bicubic Bezier patches side by side, or four NURBS
// spans.
struct Mesh {
  double p[28][3];
  Mesh() {
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 7; ++i) {
        double* q = p[j * 7 + i];
        q[0] = -0.45 + 0.15 * i;
        q[1] = -0.3 + 0.2 * j;
        q[2] = (i == 2 || i == 4) ? 0.3 : 0;
      }
  }
};
Mesh const kMeshPoints;
double const (*const kMesh)[3] = kMeshPoints.p;

// A convex pentagon.
double const kPentagon[5][3] = {
    {0, -0.3, 0}, {0.3, -0.1, 0.1}, {0.2, 0.3, 0}, {-0.2, 0.3, -0.1}, {-0.3, -0.1, 0}};

// Calls a request with a "point" parameter list of the given positions.
template <class Request>
void points(double const (*p)[3], Request request) {
  unsigned int tokens[1] = {kTokPoint};
  void* values[1] = {const_cast<double*>(&p[0][0])};
  request(tokens, values);
}

void patch(int type, double const (*p)[3]) {
  points(p, [type](unsigned* t, void** v) { tsycorePatch(type, 1, t, v); });
}

class ObjectTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Progress reports are not what these tests look at.
    setErrorHandler(kSeverityInfo, kActionIgnore);
    tsycoreHider(kHiderZbuffer);
    tsycoreRasterViewport(kSize, kSize);
    tsycoreOutputSamples(kSamplesRGBA);
    tsycoreColorJitter(0);
    tsycoreSampleJitter(0);
    tsycoreViewOrthographic();
  }
  // Starts the world block with the camera 5 units in front of the origin,
  // the constant surface, and a recorder in place of the image file.
  void beginWorld() {
    tsycoreSceneBegin();
    delete gImageOutput;
    gImageOutput = new PixelRecorder(&pixels);
    tsycoreTranslate(0, 0, 5);
    tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
  }
  void expectColor(int x, int y, int r, int g, int b) {
    EXPECT_EQ(pixels.at(x, y, 0), static_cast<ImageCell>(r)) << x << "," << y;
    EXPECT_EQ(pixels.at(x, y, 1), static_cast<ImageCell>(g)) << x << "," << y;
    EXPECT_EQ(pixels.at(x, y, 2), static_cast<ImageCell>(b)) << x << "," << y;
  }
  int count(long code, long severity, std::string const& text) {
    int n = 0;
    for (Report const& r : reports()) n += r.code == code && r.severity == severity && r.message == text;
    return n;
  }
  Pixels pixels;
};

TEST_F(ObjectTest, EachInstanceRendersWithTheStateOfItsCall) {
  beginWorld();
  void* disk = tsycoreObjectBegin();
  ASSERT_NE(disk, nullptr);
  tsycoreDisk(0, 0.2, 360, 0, nullptr, nullptr);
  tsycoreObjectEnd();
  tsycoreAttributePush();
  tsycoreColor(kRed);
  tsycoreTranslate(-0.5, -0.5, 0);
  tsycoreObjectCall(disk);
  tsycoreAttributePop();
  tsycoreAttributePush();
  tsycoreColor(kGreen);
  tsycoreTranslate(0.5, 0.5, 0);
  tsycoreObjectCall(disk);
  tsycoreAttributePop();
  tsycoreSceneEnd();
  EXPECT_TRUE(reports().empty());
  expectColor(px(-0.5), py(-0.5), 255, 0, 0);
  expectColor(px(0.5), py(0.5), 0, 255, 0);
  expectColor(px(-0.5), py(0.5), 0, 0, 0);
  expectColor(px(0.5), py(-0.5), 0, 0, 0);
  expectColor(px(0), py(0), 0, 0, 0);
}

// Every primitive class, instanced twice, gives the pixels of the same
// primitive requested directly at both places (samples on a fixed lattice).
TEST_F(ObjectTest, InstancesOfEveryClassMatchThePrimitiveGivenDirectly) {
  double const p1[3] = {0.1, 0, -0.2}, p2[3] = {0.25, 0.1, 0.2};
  std::vector<std::pair<char const*, std::function<void()>>> const shapes = {
      {"sphere", [] { tsycoreSphere(0.3, -0.3, 0.3, 360, 0, nullptr, nullptr); }},
      // Two members of one definition are two primitives: no seam joins them.
      {"two spheres", [] {
         tsycoreSphere(0.25, -0.25, 0.25, 360, 0, nullptr, nullptr);
         tsycoreSphere(0.6, -0.6, 0.6, 200, 0, nullptr, nullptr);
       }},
      {"cone", [] { tsycoreCone(0.3, 0.4, 0.4, 300, 0, nullptr, nullptr); }},
      {"cylinder", [] { tsycoreCylinder(0.3, -0.2, 0.2, 360, 0, nullptr, nullptr); }},
      {"hyperboloid", [&] { tsycoreHyperboloid(p1, p2, 360, 0, nullptr, nullptr); }},
      {"paraboloid", [] { tsycoreParaboloid(0.3, 0.1, 0.4, 360, 0, nullptr, nullptr); }},
      {"disk", [] { tsycoreDisk(0.1, 0.3, 270, 0, nullptr, nullptr); }},
      {"torus", [] { tsycoreTorus(0.2, 0.08, 0, 360, 360, 0, nullptr, nullptr); }},
      {"bilinear patch", [] { patch(kPatchBilinear, kBilinear); }},
      {"bicubic patch", [] { patch(kPatchBicubic, kBicubic); }},
      {"polygon", [] { points(kPentagon, [](unsigned* t, void** v) { tsycorePolygon(5, 1, t, v); }); }},
      {"general polygon", [] {
         TsyLong const loops[2] = {4, 4};
         points(kFrame, [&](unsigned* t, void** v) { tsycoreGeneralPolygon(2, loops, 1, t, v); });
       }},
      {"general polygon mesh", [] {
         TsyLong const nloops[2] = {2, 1};
         TsyLong const counts[3] = {4, 4, 3};
         TsyLong const indices[11] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 8, 1};
         points(kFrame, [&](unsigned* t, void** v) {
           tsycoreGeneralPolygonMesh(2, nloops, counts, indices, 1, t, v);
         });
       }},
      {"patch mesh", [] {
         points(kMesh, [](unsigned* t, void** v) {
           tsycorePatchMesh(kPatchBicubic, 7, kPatchNoWrap, 4, kPatchNoWrap, 1, t, v);
         });
       }},
      {"nurb", [] {
         double const knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
         points(kBicubic, [&](unsigned* t, void** v) {
           tsycoreNurb(4, knots, 0, 1, 4, knots, 0, 1, 1, t, v);
         });
       }},
      {"nurb mesh", [] {
         double const uknots[11] = {0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1};
         double const vknots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
         points(kMesh, [&](unsigned* t, void** v) {
           tsycoreNurbMesh(7, 4, uknots, 0, 1, 4, 4, vknots, 0, 1, 1, t, v);
         });
       }},
      {"polygon mesh", [] {
         TsyLong const counts[2] = {3, 4};
         TsyLong const indices[7] = {0, 1, 2, 0, 2, 3, 4};
         points(kPentagon, [&](unsigned* t, void** v) {
           tsycorePolygonMesh(2, counts, indices, 1, t, v);
         });
       }},
  };
  for (auto const& shape : shapes) {
    // Tilted so that the depth and both places show in the image.
    auto place = [](double x, double const* colour) {
      tsycoreAttributePush();
      tsycoreColor(colour);
      tsycoreTranslate(x, 0.3 * x, 0);
      tsycoreRotate(40, 1, 0.5, 0);
    };
    Pixels direct;
    for (int instanced = 0; instanced < 2; ++instanced) {
      pixels = Pixels();
      beginWorld();
      void* handle = nullptr;
      if (instanced) {
        handle = tsycoreObjectBegin();
        shape.second();
        tsycoreObjectEnd();
      }
      double const xs[2] = {-0.5, 0.45};
      double const* colours[2] = {kRed, kBlue};
      for (int k = 0; k < 2; ++k) {
        place(xs[k], colours[k]);
        if (instanced)
          tsycoreObjectCall(handle);
        else
          shape.second();
        tsycoreAttributePop();
      }
      tsycoreSceneEnd();
      if (!instanced) direct = pixels;
    }
    EXPECT_TRUE(reports().empty()) << shape.first;
    int covered = 0;
    for (size_t i = 0; i < pixels.cells.size(); i += 4) covered += direct.cells[i + 3] > 0;
    EXPECT_GT(covered, 20) << shape.first;
    int differ = 0, worst = 0;
    for (size_t i = 0; i < pixels.cells.size(); ++i) {
      int d = std::abs(static_cast<int>(pixels.cells[i]) - static_cast<int>(direct.cells[i]));
      differ += d > 0;
      worst = std::max(worst, d);
    }
    // The dicing test draws from the one random sequence, and an instance's
    // members reach it in another order than primitives given directly, so
    // a grid may be diced at another rate and a silhouette sample flip.
    // Everything else is the same to the bit.
    EXPECT_LE(worst, 32) << shape.first;
    EXPECT_LE(differ, covered / 5) << shape.first;
  }
}

// Two members of one definition share the instance's context but are two
// surfaces: pieces of a disk and of a ring around it, split at the same
// parameters, are no neighbours, and nothing is drawn in the gap between
// them. Grids of four micropolygons make both split many times.
TEST_F(ObjectTest, MembersOfOneDefinitionAreNotStitchedTogether) {
  double const kWhite[3] = {1, 1, 1};
  tsycoreTune(4, 16, 16);
  beginWorld();
  tsycoreColor(kWhite);
  void* handle = tsycoreObjectBegin();
  tsycoreDisk(0, 0.3, 360, 0, nullptr, nullptr);
  tsycoreDisk(0.6, 0.9, 360, 0, nullptr, nullptr);
  tsycoreObjectEnd();
  tsycoreObjectCall(handle);
  tsycoreSceneEnd();
  EXPECT_TRUE(reports().empty());
  // Pixel centres at radius r and angle a (the screen window is [-1, 1]).
  auto alpha = [&](double r, double a) {
    int x = static_cast<int>((r * std::cos(a) + 1) * kSize / 2);
    int y = static_cast<int>((1 - r * std::sin(a)) * kSize / 2);
    return static_cast<int>(pixels.at(x, y, 3));
  };
  for (int k = 0; k < 16; ++k) {
    double const a = (k + 0.5) * 3.14159265358979 / 8;
    EXPECT_EQ(alpha(0.15, a), 255) << k;
    EXPECT_EQ(alpha(0.45, a), 0) << k;
    EXPECT_EQ(alpha(0.75, a), 255) << k;
  }
}

TEST_F(ObjectTest, MembersOfAnotherTypeAreRefused) {
  beginWorld();
  void* handle = tsycoreObjectBegin();
  tsycoreSphere(0.2, -0.2, 0.2, 360, 0, nullptr, nullptr);
  tsycoreCone(0.8, 0.5, 0, 360, 0, nullptr, nullptr);
  tsycoreObjectEnd();
  tsycoreObjectCall(handle);
  tsycoreSceneEnd();
  EXPECT_EQ(count(12, kSeverityError, "all object primitives must be of the same type"), 1);
  EXPECT_EQ(reports().size(), 1u);
  expectColor(px(0), py(0), 255, 255, 255);
  expectColor(px(0.5), py(0), 0, 0, 0);  // inside the cone, outside the sphere
}

TEST_F(ObjectTest, NullAndStaleHandlesAreRefused) {
  tsycoreFrameBegin();
  tsycoreSceneBegin();
  tsycoreAttributePush();
  void* inner = tsycoreObjectBegin();
  tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr);
  tsycoreObjectEnd();
  tsycoreAttributePop();
  tsycoreObjectCall(inner);  // still live: the world level owns it
  EXPECT_TRUE(reports().empty());
  tsycoreObjectCall(nullptr);
  tsycoreSceneEnd();
  tsycoreFrameEnd();
  tsycoreFrameBegin();
  tsycoreSceneBegin();
  tsycoreObjectCall(inner);  // deleted with the world level it was made in
  tsycoreSceneEnd();
  tsycoreFrameEnd();
  ASSERT_EQ(reports().size(), 2u);
  for (Report const& r : reports()) {
    EXPECT_EQ(r.code, 13);
    EXPECT_EQ(r.severity, kSeverityError);
    EXPECT_EQ(r.message, "unknown object handle");
  }
}

TEST_F(ObjectTest, DefinitionsOutsideTheWorldLiveUntilTheirLevelEnds) {
  tsycoreFrameBegin();
  void* handle = tsycoreObjectBegin();
  tsycoreDisk(0, 0.3, 360, 0, nullptr, nullptr);
  tsycoreObjectEnd();
  beginWorld();
  tsycoreColor(kGreen);
  tsycoreObjectCall(handle);
  tsycoreSceneEnd();
  EXPECT_TRUE(reports().empty());
  expectColor(px(0), py(0), 0, 255, 0);
  tsycoreFrameEnd();
}

// ---------------------------------------------------------------------------
// Procedurals

// What the callbacks saw and were asked to do.
struct Client {
  std::function<void(double)> subdivide;
  int subdivides = 0;
  int frees = 0;
  double detail = 0;
};

void subdivideClient(void* data, double detail) {
  Client* c = static_cast<Client*>(data);
  ++c->subdivides;
  c->detail = detail;
  if (c->subdivide) c->subdivide(detail);
}
void freeClient(void* data) { ++static_cast<Client*>(data)->frees; }

TEST_F(ObjectTest, DetailIsTheRasterAreaOfTheBound) {
  Client client;
  beginWorld();
  // 0.5 x 0.5 units at 16 pixels a unit: 8 x 8 pixels.
  double const bound[6] = {0, 0.5, -0.5, 0, -0.1, 0.1};
  tsycoreProcedural(&client, bound, subdivideClient, freeClient);
  tsycoreSceneEnd();
  EXPECT_EQ(client.subdivides, 1);
  EXPECT_EQ(client.frees, 1);
  EXPECT_DOUBLE_EQ(client.detail, 64);

  Client across;
  tsycoreViewPerspective(90);
  tsycoreSceneBegin();
  double const deep[6] = {-1, 1, -1, 1, -1, 1};  // the camera sits inside it
  tsycoreProcedural(&across, deep, subdivideClient, freeClient);
  tsycoreSceneEnd();
  EXPECT_EQ(across.subdivides, 1);
  EXPECT_EQ(across.detail, 1e38);
}

TEST_F(ObjectTest, TheCallbackRunsOnTheProceduralsOwnState) {
  Client client;
  client.subdivide = [](double) {
    // Recolouring here must not reach the sphere made before the
    // procedural, which shares its snapshot.
    tsycoreColor(kBlue);
    tsycoreTranslate(0.5, 0, 0);
    tsycoreDisk(0, 0.2, 360, 0, nullptr, nullptr);
    // A block starts from the procedural's state, not the world's end.
    tsycoreAttributePush();
    tsycoreTranslate(-1, 0.5, 0);
    tsycoreDisk(0, 0.2, 360, 0, nullptr, nullptr);
    tsycoreAttributePop();
  };
  beginWorld();
  tsycoreColor(kRed);
  tsycoreDisk(0, 0.2, 360, 0, nullptr, nullptr);
  double const bound[6] = {-1, 1, -1, 1, -1, 1};
  tsycoreProcedural(&client, bound, subdivideClient, freeClient);
  tsycoreColor(kGreen);
  tsycoreTranslate(0, -0.5, 0);
  tsycoreDisk(0, 0.2, 360, 0, nullptr, nullptr);
  tsycoreSceneEnd();
  EXPECT_TRUE(reports().empty());
  expectColor(px(0), py(0), 255, 0, 0);       // made before: red
  expectColor(px(0), py(-0.5), 0, 255, 0);    // made after: green
  expectColor(px(0.5), py(0), 0, 0, 255);     // the callback's disk
  expectColor(px(-0.5), py(0.5), 0, 0, 255);  // its block: blue, moved from (0.5, 0)
}

TEST_F(ObjectTest, RequestsThatWouldRestartTheRenderAreRefusedInTheCallback) {
  Client client;
  client.subdivide = [](double) {
    tsycoreSceneEnd();
    tsycoreReset();
    tsycoreEnd();
    tsycoreRenderInit();
    tsycoreRenderBucket();
  };
  beginWorld();
  double const bound[6] = {-1, 1, -1, 1, -1, 1};
  tsycoreProcedural(&client, bound, subdivideClient, freeClient);
  tsycoreSceneEnd();
  EXPECT_EQ(count(9, kSeverityError, "not allowed inside a procedural's subdivide callback"), 5);
  EXPECT_EQ(reports().size(), 5u);
  EXPECT_EQ(gState->mode(), ModeBegun);
}

TEST_F(ObjectTest, OpenBlocksAreClosedAndMessagesCarryNoFunctionName) {
  Client client;
  client.subdivide = [](double) {
    tsycoreAttributePush();
    tsycoreMatrixPush();
    tsycoreObjectBegin();
    tsycoreFrameEnd();  // refused: a block of the callback is open
  };
  beginWorld();
  double const bound[6] = {-1, 1, -1, 1, -1, 1};
  tsycoreProcedural(&client, bound, subdivideClient, freeClient);
  tsycoreErrorFuncName("tsySceneEnd");
  tsycoreSceneEnd();
  tsycoreErrorFuncName(nullptr);
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[0].code, 5);
  EXPECT_EQ(reports()[0].message, "");
  EXPECT_EQ(reports()[1].code, 5);
  EXPECT_EQ(reports()[1].severity, kSeverityWarning);
  EXPECT_EQ(reports()[1].message, "tsySceneEnd: procedural left 3 open blocks, closing them");
  EXPECT_EQ(gState->mode(), ModeBegun);
  tsycoreRasterViewport(8, 8);  // the state accepts options again
  EXPECT_EQ(reports().size(), 2u);
}

TEST_F(ObjectTest, FreeRunsOncePerClientData) {
  double const visible[6] = {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5};
  double const outside[6] = {10, 11, 10, 11, -0.5, 0.5};
  struct Case {
    char const* name;
    int calls;
    double const* bound;
    int subdivides;
  };
  Case const cases[] = {
      {"called twice", 2, visible, 2},
      {"never called", 0, visible, 0},
      {"culled", 1, outside, 0},
  };
  for (Case const& c : cases) {
    Client client;
    beginWorld();
    void* handle = tsycoreObjectBegin();
    tsycoreProcedural(&client, c.bound, subdivideClient, freeClient);
    tsycoreObjectEnd();
    for (int k = 0; k < c.calls; ++k) tsycoreObjectCall(handle);
    tsycoreSceneEnd();
    EXPECT_EQ(client.subdivides, c.subdivides) << c.name;
    EXPECT_EQ(client.frees, 1) << c.name;
  }
  // A procedural still waiting in a bucket when the frame is reset.
  Client waiting;
  beginWorld();
  tsycoreProcedural(&waiting, visible, subdivideClient, freeClient);
  tsycoreReset();
  EXPECT_EQ(waiting.subdivides, 0);
  EXPECT_EQ(waiting.frees, 1);
}

}  // namespace
