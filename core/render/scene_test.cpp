// Tests of the scene: the bucket grid, filing and culling of primitives,
// the render loop (extreme displacement, row flushing, progress, resuming
// a client-driven loop) and whole frames read back from the TIFF file.
#include "core/render/scene.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/enums.h"
#include "common/error.h"
#include "common/token.h"
#include "core/geometry/primitive.h"
#include "core/render/bucket.h"
#include "core/render/imageoutput.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "core/state/state.h"
#include "core/state/tsycore.h"

namespace {

struct Message {
    TsyLong code;
    TsyLong severity;
    std::string text;
};
std::vector<Message>* gMessages = nullptr;

void capture(TsyLong code, TsyLong severity, char const* message) {
    if (gMessages) gMessages->push_back(Message{code, severity, message ? message : ""});
}

// Counts what the loop did with the test primitives.
struct Probe {
    int dices = 0;
    int deletes = 0;
};

// A flat rectangle at depth z whose camera-space bound is given directly
// (already grown by any displacement bound); always diceable as one
// micropolygon.
class TestPrim : public Primitive {
public:
    TestPrim(Boundw b, Probe* probe) : fB(b), fProbe(probe) {}
    ~TestPrim() override { ++fProbe->deletes; }
    Boundw bound() const override { return fB; }
    short diceable(double) override {
        setDiceSize(1, 1);
        return 1;
    }
    Grid* dice() override {
        ++fProbe->dices;
        return Primitive::dice();
    }
    Pointw evalP(double u, double v) const override {
        return Pointw(lerp(u, fB.xmin, fB.xmax), lerp(v, fB.ymin, fB.ymax), fB.zmin, 1);
    }
    Pointw evalDu(double, double) const override { return Pointw(fB.xmax - fB.xmin, 0, 0, 1); }
    Pointw evalDv(double, double) const override { return Pointw(0, fB.ymax - fB.ymin, 0, 1); }

private:
    static double lerp(double t, double a, double b) { return a + (b - a) * t; }
    Boundw fB;
    Probe* fProbe;
};

typedef std::vector<std::pair<TsyLong, TsyLong>> Flushes;

// An image output that records which rows it is told are finished (in a
// log that outlives it: the graphics state deletes it at world end).
class RowRecorder : public ImageOutput {
public:
    RowRecorder(TsyLong w, TsyLong h, Flushes* log) : fLog(log) {
        fWidth = w;
        fHeight = h;
    }
    void flushRows(TsyLong first, TsyLong last) override { fLog->push_back({first, last}); }
    Flushes* fLog;
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        gMessages = &fMessages;
        tsycoreBegin();
        tsycoreCustomErrorHandler(0xb0f, capture);
        // One file per test: ctest runs the tests in parallel processes.
        fFile = testing::TempDir() + "scene_test_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + ".tif";
        tsycoreOutputFile(kOutputTiff, fFile.c_str());
    }
    void TearDown() override {
        tsycoreEnd();
        setErrorHandler(kSeverityInfo, kActionIgnore);
        setErrorHandler(kSeverityWarning | kSeverityError, kActionPrint);
        setErrorHandler(kSeveritySevere, kActionAbort);
        gMessages = nullptr;
        std::remove(fFile.c_str());
    }
    // Starts the world block and puts a row recorder in place of the file.
    Flushes const& beginWorld() {
        tsycoreSceneBegin();
        TsyLong w = gImageOutput->width(), h = gImageOutput->height();
        delete gImageOutput;
        fFlushes.clear();
        gImageOutput = new RowRecorder(w, h, &fFlushes);
        return fFlushes;
    }
    int count(TsyLong code, TsyLong severity, std::string const& text) const {
        int n = 0;
        for (Message const& m : fMessages)
            if (m.code == code && m.severity == severity && m.text == text) ++n;
        return n;
    }
    std::vector<std::string> infos() const {
        std::vector<std::string> out;
        for (Message const& m : fMessages)
            if (m.severity == kSeverityInfo) out.push_back(m.text);
        return out;
    }
    // Every primitive waiting anywhere in the grid.
    std::vector<Primitive*> waiting() const {
        std::vector<Primitive*> all;
        for (TsyLong r = 0; r < gScene->rows(); ++r)
            for (TsyLong c = 0; c < gScene->columns(); ++c)
                if (Bucket* b = gScene->bucket(r, c))
                    all.insert(all.end(), b->fPrimitives.begin(), b->fPrimitives.end());
        return all;
    }
    // Every row 0 .. h-1 reported finished exactly once, in order.
    static void expectRowsOnce(Flushes const& r, TsyLong h) {
        TsyLong next = 0;
        for (auto const& f : r) {
            EXPECT_EQ(f.first, next);
            EXPECT_LE(f.first, f.second);
            next = f.second + 1;
        }
        EXPECT_EQ(next, h);
    }

    std::vector<Message> fMessages;
    std::string fFile;
    Flushes fFlushes;
};

// The default camera maps camera x -4/3 .. 4/3 and y 1 .. -1 onto the
// 640 x 480 raster: raster x = (x + 4/3) * 240, raster y = (1 - y) * 240.
Boundw cameraBox(double x0, double x1, double y0, double y1, double z0 = 1, double z1 = 2) {
    return Boundw(x0, x1, y0, y1, z0, z1, 1, 1);
}

TEST_F(SceneTest, BucketGridCoversTheCropWindow) {
    struct Case {
        double crop[4];
        TsyLong bw, bh;
        TsyLong columns, rows;
        TsyLong firstX0, lastX0, lastX1, lastY0, lastY1;
    } cases[] = {
        {{0, 1, 0, 1}, 16, 16, 40, 30, 0, 624, 639, 464, 479},
        {{0.5, 1, 0, 1}, 16, 16, 20, 30, 320, 624, 639, 464, 479},
        {{0, 1, 0, 1}, 100, 64, 7, 8, 0, 600, 639, 448, 479},
        {{0.25, 0.75, 0.5, 0.6}, 16, 16, 20, 3, 160, 464, 479, 272, 287},
    };
    for (Case const& c : cases) {
        tsycoreReset();
        tsycoreOutputFile(kOutputTiff, fFile.c_str());
        tsycoreImageCrop(c.crop[0], c.crop[1], c.crop[2], c.crop[3]);
        tsycoreTune(256, c.bw, c.bh);
        beginWorld();
        ASSERT_TRUE(gScene->hasGrid());
        EXPECT_EQ(gScene->columns(), c.columns);
        EXPECT_EQ(gScene->rows(), c.rows);
        EXPECT_EQ(gScene->bucket(0, 0)->fX0, c.firstX0);
        Bucket* last = gScene->bucket(c.rows - 1, c.columns - 1);
        EXPECT_EQ(last->fX0, c.lastX0);
        EXPECT_EQ(last->fX1, c.lastX1);
        EXPECT_EQ(last->fY0, c.lastY0);
        EXPECT_EQ(last->fY1, c.lastY1);
        // The window reaches half the filter width (2) past the pixel centres.
        EXPECT_DOUBLE_EQ(gScene->window()[0], c.firstX0 + 0.5 - 1);
        EXPECT_DOUBLE_EQ(gScene->window()[1], c.lastX1 + 0.5 + 1);
        tsycoreSceneEnd();
    }
}

TEST_F(SceneTest, InsertCullsOrFilesInTheFirstBucket) {
    tsycoreClip(0.5, 10);
    beginWorld();
    struct Case {
        Boundw b;
        bool culled;
    } cases[] = {
        {cameraBox(-0.1, 0.1, -0.1, 0.1, 0.1, 0.4), true},    // in front of near
        {cameraBox(-0.1, 0.1, -0.1, 0.1, 11, 12), true},      // behind far
        {cameraBox(2, 3, -0.1, 0.1), true},                   // right of the window
        {cameraBox(-0.1, 0.1, 1.2, 1.5), true},               // above the window
        {cameraBox(0.1, -0.1, -0.1, 0.1), true},              // empty in x
        {cameraBox(-0.1, 0.1, -0.1, 0.1), false},
    };
    Probe probe;
    for (Case const& c : cases) {
        int before = probe.deletes;
        gScene->insert(new TestPrim(c.b, &probe));
        EXPECT_EQ(probe.deletes - before, c.culled ? 1 : 0);
    }
    // The visible one: raster x 296 .. 344, y 216 .. 264, window from -0.5.
    ASSERT_EQ(gScene->bucket(13, 18)->fPrimitives.size(), 1u);
    Primitive* p = gScene->bucket(13, 18)->fPrimitives.back();
    EXPECT_EQ(p->fLastColumn, 21);
    EXPECT_EQ(p->fLastRow, 16);
    EXPECT_TRUE(p->fFlags & kFlagHomogenizable);
    EXPECT_EQ(waiting().size(), 1u);
    tsycoreSceneEnd();
    EXPECT_EQ(probe.dices, 1);
    EXPECT_EQ(probe.deletes, 6);
}

TEST_F(SceneTest, BoundAtTheEyePlaneReachesTheLastBucket) {
    beginWorld();
    Probe probe;
    gScene->insert(new TestPrim(Boundw(-0.1, 0.1, -0.1, 0.1, 1, 2, 0, 1), &probe));
    std::vector<Primitive*> all = waiting();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->fLastColumn, 39);
    EXPECT_EQ(all[0]->fLastRow, 29);
    EXPECT_FALSE(all[0]->fFlags & kFlagHomogenizable);
    tsycoreSceneEnd();
}

// Under perspective 90 at 640 x 480 a camera point (x, y, z) lands at raster
// x = 240 (x / z + 4/3), y = 240 (1 - y / z), in homogeneous form
// (240 (x + 4/3 z), 240 (z - y), ., z): w is the camera depth, negative
// behind the eye.
TEST_F(SceneTest, APieceSpanningDepthsIsFiledWhereItsImageBegins) {
    // x 0.5 .. 1, y -1 .. -0.5. From depth 1 to 3 the image's least raster
    // x is 240 (0.5 / 3 + 4/3) = 360 and its least y 240 (1 + 0.5 / 3) =
    // 280: bucket column floor((360 - 0.5) / 16) = 22, row floor((280 -
    // 0.5) / 16) = 17, where the quotients of the homogeneous box, 240 (0.5
    // + 4/3) / 3 and 240 (1 + 0.5) / 3, would file it in column 9, row 7.
    // From depth 2 to 2.5 (far side less than 1.5 times the near) the
    // quotients, 304 and 240, file it: column 18, row 14.
    tsycoreViewPerspective(90);
    beginWorld();
    struct Case {
        double z0, z1;
        TsyLong row, column;
    } const cases[] = {{1, 3, 17, 22}, {2, 2.5, 14, 18}};
    Probe probe;
    for (Case const& c : cases) {
        gScene->insert(new TestPrim(cameraBox(0.5, 1, -1, -0.5, c.z0, c.z1), &probe));
        ASSERT_EQ(waiting().size(), 1u) << c.z0;
        Bucket* b = gScene->bucket(c.row, c.column);
        ASSERT_EQ(b->fPrimitives.size(), 1u) << c.z0;
        delete b->fPrimitives.front();
        b->fPrimitives.clear();
    }
    tsycoreSceneEnd();
}

TEST_F(SceneTest, WindowTestHoldsForBoundsBehindTheEye) {
    tsycoreViewPerspective(90);
    beginWorld();
    struct Case {
        Boundw b;
        bool culled;
    } cases[] = {
        // Reaches from z = 1 to 2000 behind the eye; raster x at most 200
        // (x = -0.5, z = 1), so x below -0.5 w nowhere holds at w = 1: seen
        // at z = 1, x / z = -0.5. Multiplying the window's left edge -0.5
        // by the least w (-2000) would have culled it.
        {Boundw(-1, -0.5, -0.5, 0, -2000, 1, 1, 1), false},
        // The same, mirrored below the view: seen at y / z = 0.5 ... 0.
        {Boundw(-0.5, 0, 0.5, 1, -2000, 1, 1, 1), false},
        // Wholly behind the eye, on the axis.
        {Boundw(-0.1, 0.1, -0.1, 0.1, -3, -2, 1, 1), true},
        // In front, wholly left of the window: x / z below -4/3 everywhere.
        {Boundw(-9, -8, -0.1, 0.1, 2, 3, 1, 1), true},
    };
    Probe probe;
    for (Case const& c : cases) {
        int before = probe.deletes;
        gScene->insert(new TestPrim(c.b, &probe));
        EXPECT_EQ(probe.deletes - before, c.culled ? 1 : 0) << c.b.xmin << " " << c.b.zmin;
    }
    tsycoreSceneEnd();
}

TEST_F(SceneTest, SidePlanesCullPiecesThatReachTheEyePlaneOutsideTheView) {
    tsycoreViewPerspective(90);
    beginWorld();
    struct Case {
        Boundw b;
        bool culled, nearEye;
    } cases[] = {
        // Right of the right side plane (x <= 4/3 z) wherever it is in
        // front: at z = 1, x = 3 > 4/3. The raster bound alone keeps it.
        {Boundw(3, 4, -0.1, 0.1, -1, 1, 1, 1), true, false},
        // Below the lower plane (y >= -z): y = -2 at z = 1.
        {Boundw(-0.1, 0.1, -3, -2, -1, 1, 1, 1), true, false},
        // Around the line of sight: kept, 2 wide at distance 0 from the eye.
        {Boundw(-0.5, 0.5, -0.1, 0.1, -1, 1, 1, 1), false, true},
        // Kept but small for its distance: at most 0.9 wide, 1 to the side
        // of the eye (x = 1 is inside x <= 4/3 z at z = 0.8).
        {Boundw(1, 1.5, -0.1, 0.1, -0.1, 0.8, 1, 1), false, false},
    };
    Probe probe;
    for (Case const& c : cases) {
        int before = probe.deletes;
        gScene->insert(new TestPrim(c.b, &probe));
        EXPECT_EQ(probe.deletes - before, c.culled ? 1 : 0) << c.b.xmin << " " << c.b.ymin;
        if (c.culled) continue;
        std::vector<Primitive*> all = waiting();
        ASSERT_FALSE(all.empty());
        Primitive* p = all.front();
        EXPECT_EQ((p->fFlags & kFlagNearEye) != 0, c.nearEye) << c.b.xmin;
        EXPECT_FALSE(p->fFlags & kFlagHomogenizable);
        delete p;
        for (TsyLong r = 0; r < gScene->rows(); ++r)
            for (TsyLong col = 0; col < gScene->columns(); ++col)
                if (Bucket* b = gScene->bucket(r, col)) b->fPrimitives.clear();
    }

    // An independent check: every point of a box that the side-plane test
    // culls, sampled on a lattice, is behind the eye or outside the window.
    double const* w = gScene->window();
    randomSeed(77);
    int culled = 0;
    for (int k = 0; k < 2000; ++k) {
        double x0 = randomUnit() * 8 - 4, y0 = randomUnit() * 8 - 4, z0 = randomUnit() * 4 - 2;
        Boundw b(x0, x0 + randomUnit() * 3, y0, y0 + randomUnit() * 3, z0, z0 + randomUnit() * 3,
                 1, 1);
        if (!outsideSidePlane(b, gCameraToRaster, w)) continue;
        ++culled;
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j)
                for (int l = 0; l <= 8; ++l) {
                    Pointw p(b.xmin + (b.xmax - b.xmin) * i / 8, b.ymin + (b.ymax - b.ymin) * j / 8,
                             b.zmin + (b.zmax - b.zmin) * l / 8, 1);
                    Pointw r = p * gCameraToRaster;
                    if (r.w <= 0) continue;
                    double rx = r.x / r.w, ry = r.y / r.w;
                    ASSERT_FALSE(rx >= w[0] && rx <= w[1] && ry >= w[2] && ry <= w[3])
                        << k << ": " << p.x << " " << p.y << " " << p.z;
                }
    }
    EXPECT_GT(culled, 200);  // the check saw many culled boxes
    tsycoreSceneEnd();
}

// A camera-space line from a to b (u runs along it), bounded by parts.
class SegmentPrim : public TestPrim {
public:
    SegmentPrim(Point a, Point b, Probe* probe) : TestPrim(box(a, b), probe), fFrom(a), fTo(b) {}
    bool boundPart(double ua, double ub, double, double, Boundw& part) const override {
        part = box(fFrom + (fTo - fFrom) * ua, fFrom + (fTo - fFrom) * ub);
        return true;
    }
    static Boundw box(Point a, Point b) {
        return Boundw(std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y),
                      std::max(a.y, b.y), std::min(a.z, b.z), std::max(a.z, b.z), 1, 1);
    }
    Point fFrom, fTo;
};

TEST_F(SceneTest, PiecesSpanningDepthsAreCulledWhenEveryPartIsOutsideTheView) {
    // Perspective 90 on 640 x 480: visible where |x| <= 4/3 z (and a
    // filter margin). A line along x = 3 z from depth 1 to 4 is wholly
    // outside, but its box reaches x = 3 at z = 4, inside the view: only
    // its parts show it outside.
    tsycoreViewPerspective(90);
    beginWorld();
    struct Case {
        Point a, b;
        bool culled;
    } cases[] = {
        {Point(3, 0, 1), Point(12, 0, 4), true},
        {Point(-3, 0.1, 1), Point(-12, 0.4, 4), true},   // the left side
        {Point(0.5, 0, 1), Point(2, 0, 4), false},       // along the line of sight
        {Point(1, 0, 1), Point(12, 0, 4), false},        // enters the view at its near end
    };
    double const* w = gScene->window();
    Probe probe;
    for (Case const& c : cases) {
        int before = probe.deletes;
        gScene->insert(new SegmentPrim(c.a, c.b, &probe));
        EXPECT_EQ(probe.deletes - before, c.culled ? 1 : 0) << c.a.x << " " << c.b.x;
        // Independently: a culled line has no point inside the window.
        bool seen = false;
        for (int k = 0; k <= 100; ++k) {
            Pointw p(c.a.x + (c.b.x - c.a.x) * k / 100, c.a.y + (c.b.y - c.a.y) * k / 100,
                     c.a.z + (c.b.z - c.a.z) * k / 100, 1);
            Pointw r = p * gCameraToRaster;
            double rx = r.x / r.w, ry = r.y / r.w;
            seen = seen || (rx >= w[0] && rx <= w[1] && ry >= w[2] && ry <= w[3]);
        }
        if (c.culled) {
            EXPECT_FALSE(seen) << c.a.x;
        }
        for (Primitive* p : waiting()) delete p;
        for (TsyLong r = 0; r < gScene->rows(); ++r)
            for (TsyLong col = 0; col < gScene->columns(); ++col)
                if (Bucket* b = gScene->bucket(r, col)) b->fPrimitives.clear();
    }
    tsycoreSceneEnd();
}

// Inputs that once split without end: each ends at once, with at most the
// one message of its primitive.
TEST_F(SceneTest, EveryPrimitiveEndsAfterBoundedSplitting) {
    double const zero[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    // A square of side 2 on z = 0, as a polygon, a bilinear patch and a
    // bicubic patch with a raised middle.
    double const square[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    double const corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    double bicubic[16][3];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            bicubic[j * 4 + i][0] = -1 + 2 * i / 3.0;
            bicubic[j * 4 + i][1] = -1 + 2 * j / 3.0;
            bicubic[j * 4 + i][2] = (i == 1 || i == 2) && (j == 1 || j == 2) ? 1 : 0;
        }
    auto withPoints = [](double const* p, auto request) {
        unsigned tokens[1] = {kTokPoint};
        void* values[1] = {const_cast<double*>(p)};
        request(tokens, values);
    };
    std::vector<std::pair<char const*, std::function<void()>>> const shapes = {
        {"sphere", [] { tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr); }},
        {"disk", [] { tsycoreDisk(0, 1, 360, 0, nullptr, nullptr); }},
        {"polygon", [&] {
             withPoints(&square[0][0], [](unsigned* t, void** v) { tsycorePolygon(4, 1, t, v); });
         }},
        {"bilinear patch", [&] {
             withPoints(&corners[0][0],
                        [](unsigned* t, void** v) { tsycorePatch(kPatchBilinear, 1, t, v); });
         }},
        {"bicubic patch", [&] {
             withPoints(&bicubic[0][0],
                        [](unsigned* t, void** v) { tsycorePatch(kPatchBicubic, 1, t, v); });
         }},
    };
    // Under the zero matrix a surface is a point at the eye: the quadrics
    // and the curved patch cannot be split away from the eye plane and are
    // dropped with the message once; the flat polygon and bilinear patch
    // are seen edge-on and split into nothing.
    struct Case {
        char const* what;
        std::set<std::string> dropped;  // shapes that report the drop
    } cases[] = {{"perspective 360", {}},
                 {"zero matrix", {"sphere", "disk", "bicubic patch"}},
                 {"size 1e20", {}}};
    for (Case const& c : cases)
        for (auto const& shape : shapes) {
            tsycoreReset();
            fMessages.clear();
            tsycoreOutputFile(kOutputTiff, fFile.c_str());
            tsycoreRasterViewport(64, 48);
            tsycoreViewPerspective(40);
            tsycoreSceneBegin();
            tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
            std::string what = c.what;
            if (what == "perspective 360") {
                tsycorePerspective(360);
                tsycoreTranslate(0, 0, 5);
            } else if (what == "zero matrix") {
                tsycoreLoadMatrix(zero);
            } else {
                tsycoreTranslate(0, -1, 5);
                tsycoreRotate(-90, 1, 0, 0);
                tsycoreScale(1e20, 1e20, 1e20);
            }
            shape.second();
            tsycoreSceneEnd();
            int errors = 0;
            for (Message const& m : fMessages)
                if (m.severity != kSeverityInfo) ++errors;
            int const messages = c.dropped.count(shape.first) ? 1 : 0;
            EXPECT_EQ(errors, messages) << c.what << ", " << shape.first;
            if (messages) {
                EXPECT_EQ(count(0, kSeverityError, "object <unnamed> will not split at eye plane"), 1)
                    << c.what << ", " << shape.first;
            }
        }
}

TEST_F(SceneTest, AGridGoesToTheBucketsItsVerticesReach) {
    // The surface is the camera square x -0.9 .. -0.8333, y 0.7917 ..
    // 0.8333 (raster x 100 .. 120, y 40 .. 50) inside a bound as loose as
    // the top-left quarter of the frame. Bucket column c samples raster x
    // from 16 c - 0.5 to 16 c + 16.5 (its pixels and the filter's reach),
    // so columns 6 and 7 see the grid; rows 2 and 3 likewise.
    class Loose : public TestPrim {
    public:
        Loose(Probe* probe) : TestPrim(cameraBox(-4.0 / 3, 0, 0, 1), probe) {}
        Pointw evalP(double u, double v) const override {
            return Pointw(-0.9 + u * (0.9 - 2.5 / 3), 1 - (40 + 10 * v) / 240, 1, 1);
        }
    };
    beginWorld();
    Probe probe;
    gScene->insert(new Loose(&probe));
    ASSERT_EQ(gScene->bucket(0, 0)->fPrimitives.size(), 1u);
    EXPECT_EQ(gScene->renderBucket(), 1);
    EXPECT_EQ(probe.dices, 1);
    for (TsyLong r = 0; r < gScene->rows(); ++r)
        for (TsyLong c = 0; c < gScene->columns(); ++c) {
            Bucket* b = gScene->bucket(r, c);
            if (!b) continue;
            bool const reached = r >= 2 && r <= 3 && c >= 6 && c <= 7;
            EXPECT_EQ(b->fGrids.size(), reached ? 1u : 0u) << r << "," << c;
        }
    tsycoreSceneEnd();
}

TEST_F(SceneTest, InsertWithoutGridReportsOnlyWithAHider) {
    Probe probe;
    tsycoreHider(kHiderNone);
    beginWorld();
    EXPECT_FALSE(gScene->hasGrid());
    gScene->insert(new TestPrim(cameraBox(-0.1, 0.1, -0.1, 0.1), &probe));
    EXPECT_EQ(probe.deletes, 1);
    EXPECT_TRUE(fMessages.empty());
    tsycoreSceneEnd();
    // With a hider but no grid (outside the world block) it is error 8.
    tsycoreHider(kHiderZbuffer);
    gScene->insert(new TestPrim(cameraBox(-0.1, 0.1, -0.1, 0.1), &probe));
    EXPECT_EQ(probe.deletes, 2);
    EXPECT_EQ(count(8, kSeverityError, ""), 1);
}

// Displacement bound 0.5 camera units = 120 pixels, over the limit of 10:
// the bound x -0.6 .. 0.6, y -0.6 .. 0.6 is raster 176 .. 464 by 96 .. 384,
// columns 10 .. 29 and rows 5 .. 24.
TEST_F(SceneTest, ExtremeDisplacementDicesInEveryBucketAndDeletesOnce) {
    tsycoreDisplaceLimit(10);
    beginWorld();
    tsycoreBoundDisplacement(0.5);
    Probe probe;
    gScene->insert(new TestPrim(cameraBox(-0.6, 0.6, -0.6, 0.6), &probe));
    gScene->insert(new TestPrim(cameraBox(-0.6, 0.6, -0.6, 0.6), &probe));
    std::vector<Primitive*> all = waiting();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0]->fFlags & kFlagExtremeDisplacement);
    tsycoreSceneEnd();
    EXPECT_EQ(probe.dices, 2 * 20 * 20);
    EXPECT_EQ(probe.deletes, 2);
    EXPECT_EQ(count(0, kSeverityWarning, "extreme displacement encountered"), 1);
}

TEST_F(SceneTest, ModestDisplacementIsDicedOnce) {
    tsycoreDisplaceLimit(200);
    beginWorld();
    tsycoreBoundDisplacement(0.5);
    Probe probe;
    gScene->insert(new TestPrim(cameraBox(-0.6, 0.6, -0.6, 0.6), &probe));
    tsycoreSceneEnd();
    EXPECT_EQ(probe.dices, 1);
    EXPECT_EQ(probe.deletes, 1);
    EXPECT_EQ(count(0, kSeverityWarning, "extreme displacement encountered"), 0);
}

TEST_F(SceneTest, RequeuedPrimitiveIsOwnedOnceWhenTheGridIsFreedEarly) {
    tsycoreDisplaceLimit(10);
    beginWorld();
    tsycoreBoundDisplacement(0.5);
    Probe probe;
    gScene->insert(new TestPrim(cameraBox(-0.6, 0.6, -0.6, 0.6), &probe));
    tsycoreRenderInit();
    // Up to and including bucket (5, 10), where it is diced and queued again.
    for (int i = 0; i < 5 * 40 + 11; ++i) ASSERT_EQ(tsycoreRenderBucket(), 1);
    EXPECT_EQ(probe.dices, 1);
    EXPECT_EQ(probe.deletes, 0);
    EXPECT_EQ(waiting().size(), 20u * 20 - 1);
    tsycoreReset();  // frees the grid with the primitive in 399 buckets
    EXPECT_EQ(probe.deletes, 1);
}

TEST_F(SceneTest, RowsAreFlushedOnceAboveInsideAndBelowTheCrop) {
    struct Case {
        TsyLong yres;
        double ymin, ymax;
        std::pair<TsyLong, TsyLong> first, last;
    } cases[] = {
        {480, 0, 1, {0, 15}, {464, 479}},
        {480, 0.5, 1, {0, 239}, {464, 479}},
        {480, 0, 463.0 / 480, {0, 15}, {464, 479}},  // crop ends at 462
        {481, 0, 480.0 / 481, {0, 15}, {480, 480}},  // one single row below
        {480, 0.5, 0.5, {0, 239}, {256, 479}},       // an empty crop window
    };
    for (Case const& c : cases) {
        tsycoreReset();
        tsycoreOutputFile(kOutputTiff, fFile.c_str());
        tsycoreRasterViewport(640, c.yres);
        tsycoreImageCrop(0, 1, c.ymin, c.ymax);
        Flushes const& r = beginWorld();
        gScene->render();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.front(), c.first) << c.yres << " " << c.ymin << " " << c.ymax;
        EXPECT_EQ(r.back(), c.last) << c.yres << " " << c.ymin << " " << c.ymax;
        expectRowsOnce(r, c.yres);
        EXPECT_FALSE(gScene->hasGrid());
        tsycoreSceneEnd();
    }
}

TEST_F(SceneTest, ProgressReportsEveryFurtherTenth) {
    struct Case {
        TsyLong bw, bh;
        std::vector<std::string> expected;
    } cases[] = {
        {320, 240, {"50% complete", "70% complete", "100% complete"}},
        {16, 16, {"10% complete", "20% complete", "30% complete", "40% complete",
                  "50% complete", "60% complete", "70% complete", "80% complete",
                  "90% complete", "100% complete"}},
        {64, 480, {"20% complete", "30% complete", "40% complete", "50% complete",
                   "60% complete", "70% complete", "80% complete", "90% complete",
                   "100% complete"}},
        {640, 480, {}},
    };
    for (Case const& c : cases) {
        tsycoreReset();
        tsycoreOutputFile(kOutputTiff, fFile.c_str());
        tsycoreTune(256, c.bw, c.bh);
        fMessages.clear();
        tsycoreSceneBegin();
        tsycoreSceneEnd();
        EXPECT_EQ(infos(), c.expected) << c.bw << "x" << c.bh;
    }
}

TEST_F(SceneTest, ProgressCountsTheBucketAboutToBeRendered) {
    tsycoreTune(256, 320, 240);
    beginWorld();
    EXPECT_EQ(tsycoreProgress(), 25);
    tsycoreRenderInit();
    EXPECT_EQ(tsycoreRenderBucket(), 1);
    EXPECT_EQ(tsycoreProgress(), 50);
    tsycoreSceneEnd();
    EXPECT_EQ(tsycoreProgress(), 0);
}

TEST_F(SceneTest, ClientDrivenLoopResumesAtTheCurrentBucket) {
    Flushes const& r = beginWorld();
    tsycoreRenderInit();
    for (int i = 0; i < 45; ++i) ASSERT_EQ(tsycoreRenderBucket(), 1);
    EXPECT_EQ(gScene->row(), 1);
    EXPECT_EQ(gScene->column(), 5);
    tsycoreRenderInit();  // a second start must not go back to freed buckets
    EXPECT_EQ(gScene->row(), 1);
    EXPECT_EQ(gScene->column(), 5);
    tsycoreSceneEnd();  // renders the rest
    expectRowsOnce(r, 480);
    EXPECT_FALSE(gScene->hasGrid());
}

// Motion pairing and request checks.
TEST_F(SceneTest, MotionBlocksPairPrimitivesOfTheSameKind) {
    beginWorld();
    tsycoreTranslate(0, 0, 5);
    auto sphere = [] { tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr); };
    auto cone = [] { tsycoreCone(1, 1, 1, 360, 0, nullptr, nullptr); };
    auto cylinder = [] { tsycoreCylinder(1, -1, 1, 360, 0, nullptr, nullptr); };
    auto bilinear = [] {
        static double corners[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        unsigned tokens[1] = {kTokPoint};
        void* values[1] = {corners};
        tsycorePatch(kPatchBilinear, 1, tokens, values);
    };
    auto nurb = [] {
        static double corners[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        static double knots[4] = {0, 0, 1, 1};
        unsigned tokens[1] = {kTokPoint};
        void* values[1] = {corners};
        tsycoreNurb(2, knots, 0, 1, 2, knots, 0, 1, 1, tokens, values);
    };
    auto bicubic = [] {
        static double z[16] = {0};
        unsigned tokens[1] = {kTokHeight};
        void* values[1] = {z};
        tsycorePatch(kPatchBicubic, 1, tokens, values);
    };
    struct Case {
        void (*first)();
        void (*second)();
        bool paired;
    } cases[] = {
        {sphere, sphere, true},
        {cylinder, cylinder, true},
        {sphere, cone, false},
        {sphere, cylinder, false},
        {bilinear, bilinear, true},
        {bilinear, sphere, false},
        {bicubic, bicubic, true},
        {bilinear, bicubic, false},
        {bicubic, bilinear, false},
        {nurb, nurb, true},
        {nurb, bicubic, false},
        {bilinear, nurb, false},
    };
    for (Case const& c : cases) {
        fMessages.clear();
        size_t before = waiting().size();
        tsycoreMotionBegin();
        c.first();
        EXPECT_EQ(waiting().size(), before);  // held, not filed yet
        c.second();
        tsycoreMotionEnd();
        std::vector<Primitive*> now = waiting();
        if (c.paired) {
            ASSERT_EQ(now.size(), before + 1);
            EXPECT_TRUE(std::any_of(now.begin(), now.end(),
                                    [](Primitive* p) { return p->isMoving() == 1; }));
            EXPECT_TRUE(fMessages.empty());
        } else {
            EXPECT_EQ(now.size(), before);
            EXPECT_EQ(count(12, kSeverityError, "blurred primitives must be of the same type"),
                      1);
        }
        EXPECT_EQ(gScene->blurred(), nullptr);
    }
    // A third primitive request in one block is refused by the nesting check.
    fMessages.clear();
    tsycoreMotionBegin();
    sphere();
    sphere();
    sphere();
    tsycoreMotionEnd();
    EXPECT_EQ(count(8, kSeverityError,
                    "Only two commands accepted in motion block.  Ignoring the rest."),
              1);
    // A block with one request leaves it held for the next block.
    fMessages.clear();
    tsycoreMotionBegin();
    sphere();
    tsycoreMotionEnd();
    EXPECT_NE(gScene->blurred(), nullptr);
    tsycoreMotionBegin();
    cone();
    tsycoreMotionEnd();
    EXPECT_EQ(count(12, kSeverityError, "blurred primitives must be of the same type"), 1);
    EXPECT_EQ(gScene->blurred(), nullptr);
    // A hold left at the end of the world is dropped with the grid.
    tsycoreMotionBegin();
    sphere();
    tsycoreMotionEnd();
    tsycoreReset();  // drops the waiting primitives without rendering them
    EXPECT_EQ(gScene->blurred(), nullptr);
}

TEST_F(SceneTest, RequestsCheckTheirArguments) {
    beginWorld();
    double p1[3] = {1, 0, -1}, p2[3] = {1, 0, 1};
    struct Case {
        void (*call)(double*, double*);
        TsyLong code;
        char const* text;
        int filed;
    } cases[] = {
        {[](double*, double*) { tsycoreParaboloid(1, 0, 0, 360, 0, nullptr, nullptr); }, 11,
         "zmax may not equal 0", 0},
        {[](double*, double*) { tsycoreParaboloid(1, -1, 1, 360, 0, nullptr, nullptr); }, 11,
         "paraboloid may not cross z plane, use two", 0},
        {[](double*, double*) { tsycoreParaboloid(1, 0, 1, 360, 0, nullptr, nullptr); }, -1,
         nullptr, 1},
        {[](double*, double*) { tsycorePatch(0x702, 0, nullptr, nullptr); }, 11,
         "type must be bilinear or bicubic", 0},
        {[](double*, double*) { tsycorePatch(kPatchBilinear, 0, nullptr, nullptr); }, 14,
         "required argument missing", 0},
        {[](double*, double*) {
             static double z[4] = {0, 0, 0, 0};
             unsigned tokens[1] = {kTokHeight};
             void* values[1] = {z};
             tsycorePatch(kPatchBilinear, 1, tokens, values);
         },
         -1, nullptr, 1},
        {[](double*, double*) {
             tsycorePatchMesh(0x702, 2, kPatchNoWrap, 2, kPatchNoWrap, 0, nullptr, nullptr);
         },
         11, "unknown patch type 1794", 0},
        {[](double*, double*) {
             static double knots[2] = {0, 1};
             tsycoreNurbMesh(2, 0, knots, 0, 1, 2, 0, knots, 0, 1, 0, nullptr, nullptr);
         },
         11, "order may not be less than 1", 0},
        {[](double*, double*) {
             static double p[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
             static double knots[4] = {0, 0, 1, 1};
             unsigned tokens[1] = {kTokPoint};
             void* values[1] = {p};
             tsycoreNurbMesh(2, 2, knots, 0, 1, 2, 2, knots, 0, 1, 1, tokens, values);
         },
         -1, nullptr, 1},
        {[](double*, double*) {
             static double z[6] = {0, 0, 0, 0, 0, 0};
             unsigned tokens[1] = {kTokHeight};
             void* values[1] = {z};
             tsycorePatchMesh(kPatchBilinear, 3, kPatchNoWrap, 2, kPatchNoWrap, 1, tokens, values);
         },
         -1, nullptr, 1},
        {[](double*, double*) { tsycorePolygon(3, 0, nullptr, nullptr); }, 14,
         "required argument missing", 0},
        {[](double* a, double* b) { tsycoreHyperboloid(a, b, 360, 0, nullptr, nullptr); }, -1,
         nullptr, 1},
        {[](double*, double*) { tsycoreTorus(1, 0.25, 0, 360, 360, 0, nullptr, nullptr); }, -1,
         nullptr, 1},
        {[](double*, double*) { tsycoreDisk(0, 1, 360, 0, nullptr, nullptr); }, -1, nullptr, 1},
    };
    tsycoreTranslate(0, 0, 5);
    for (Case const& c : cases) {
        fMessages.clear();
        size_t before = waiting().size();
        c.call(p1, p2);
        EXPECT_EQ(static_cast<int>(waiting().size() - before), c.filed);
        if (c.text) {
            ASSERT_EQ(fMessages.size(), 1u);
            EXPECT_EQ(fMessages[0].code, c.code);
            EXPECT_EQ(fMessages[0].severity, kSeverityError);
            EXPECT_EQ(fMessages[0].text, c.text);
        } else {
            EXPECT_TRUE(fMessages.empty());
        }
    }
    tsycoreReset();  // drops the waiting primitives without rendering them
    // Outside the world block a primitive request is refused with code 8.
    fMessages.clear();
    tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr);
    EXPECT_EQ(count(8, kSeverityError, ""), 1);
}

// Whole frames through the flat functions, read back from the file.
struct Image {
    uint32_t width = 0, height = 0;
    uint16_t channels = 0, bits = 0, format = 0, compression = 0, predictor = 0;
    std::string description;
    std::vector<uint8_t> data;  // rows of raw samples
    uint8_t at(uint32_t x, uint32_t y, int c) const {
        return data[(static_cast<size_t>(y) * width + x) * channels + c];
    }
    float floatAt(uint32_t x, uint32_t y) const {
        float f;
        std::memcpy(&f, &data[(static_cast<size_t>(y) * width + x) * 4], 4);
        return f;
    }
};

bool readTiff(std::string const& file, Image& im) {
    TIFF* t = TIFFOpen(file.c_str(), "r");
    if (!t) return false;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &im.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &im.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &im.channels);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &im.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &im.format);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &im.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &im.predictor);
    char* text = nullptr;
    if (TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &text) && text) im.description = text;
    size_t row = static_cast<size_t>(TIFFScanlineSize(t));
    im.data.assign(row * im.height, 0);
    bool ok = true;
    for (uint32_t y = 0; ok && y < im.height; ++y) ok = TIFFReadScanline(t, &im.data[row * y], y) > 0;
    TIFFClose(t);
    return ok;
}

TEST_F(SceneTest, DefaultImageIsRgbEightBitLzwWithPredictor) {
    tsycoreSceneBegin();
    tsycoreSceneEnd();
    Image im;
    ASSERT_TRUE(readTiff(fFile, im));
    EXPECT_EQ(im.width, 640u);
    EXPECT_EQ(im.height, 480u);
    EXPECT_EQ(im.channels, 3);
    EXPECT_EQ(im.bits, 8);
    EXPECT_EQ(im.compression, COMPRESSION_LZW);
    EXPECT_EQ(im.predictor, 2);
    EXPECT_TRUE(im.description.empty());
    // Nothing but the dither of an empty frame (at most one step).
    EXPECT_LE(*std::max_element(im.data.begin(), im.data.end()), 1);
}

TEST_F(SceneTest, DepthImageOfAPlaneHoldsItsDepth) {
    // Clipping 1 .. 11: a plane at camera depth 5 stores (5 - 1) / 10.
    tsycoreOutputSamples(kSamplesZ);
    tsycoreRasterViewport(160, 120);
    tsycoreViewPerspective(90);
    tsycoreClip(1, 11);
    tsycoreTranslate(-20, 0, 5);
    tsycoreSceneBegin();
    // Fills the frame (camera x -6.7 .. 6.7, y -5 .. 5 at that depth) with
    // the flat outer part of a large disk.
    tsycoreDisk(0, 40, 360, 0, nullptr, nullptr);
    tsycoreSceneEnd();
    Image im;
    ASSERT_TRUE(readTiff(fFile, im));
    ASSERT_EQ(im.channels, 1);
    ASSERT_EQ(im.bits, 32);
    EXPECT_EQ(im.format, SAMPLEFORMAT_IEEEFP);
    EXPECT_EQ(im.description.compare(0, 7, "shadow "), 0);
    ASSERT_EQ(im.width, 160u);
    for (uint32_t y = 0; y < im.height; ++y)
        for (uint32_t x = 0; x < im.width; ++x)
            ASSERT_NEAR(im.floatAt(x, y), 0.4, 1e-6) << x << "," << y;
}

TEST_F(SceneTest, PaintHiderDrawsTheLaterPrimitiveInFront) {
    struct Case {
        int hider;
        uint8_t red, green;
    } cases[] = {{kHiderZbuffer, 0, 255}, {kHiderPaint, 255, 0}};
    for (Case const& c : cases) {
        tsycoreReset();
        tsycoreOutputFile(kOutputTiff, fFile.c_str());
        tsycoreHider(c.hider);
        tsycoreColorJitter(0);
        tsycoreRasterViewport(160, 120);
        tsycoreViewPerspective(90);
        tsycoreSceneBegin();
        tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
        // Large disks, so that their edges in the frame are nearly straight:
        // the near one covers the left half, the far one the whole frame.
        double green[3] = {0, 1, 0}, red[3] = {1, 0, 0};
        tsycoreColor(green);  // near, given first
        tsycoreMatrixPush();
        tsycoreTranslate(-40, 0, 3);
        tsycoreDisk(0, 40, 360, 0, nullptr, nullptr);
        tsycoreMatrixPop();
        tsycoreColor(red);  // far, given last
        tsycoreTranslate(-20, 0, 5);
        tsycoreDisk(0, 40, 360, 0, nullptr, nullptr);
        tsycoreSceneEnd();
        Image im;
        ASSERT_TRUE(readTiff(fFile, im));
        EXPECT_EQ(im.at(40, 60, 0), c.red);
        EXPECT_EQ(im.at(40, 60, 1), c.green);
        EXPECT_EQ(im.at(120, 60, 0), 255);  // only the far disk reaches here
        EXPECT_EQ(im.at(120, 60, 1), 0);
    }
}

TEST_F(SceneTest, ConstantSphereCoversItsDisc) {
    // fov 90 at distance 5: the silhouette radius is 240 / sqrt(24) = 49.0 px
    // around the centre (320, 240).
    tsycoreOutputSamples(kSamplesRGBA);
    tsycoreColorJitter(0);  // no dither: empty pixels are exactly 0
    tsycoreViewPerspective(90);
    tsycoreTranslate(0, 0, 5);
    tsycoreSceneBegin();
    double colour[3] = {1, 0.5, 0.25};
    tsycoreColor(colour);
    tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
    tsycoreRotate(90, 1, 0, 0);  // poles up and down, away from the line of sight
    tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr);
    tsycoreSceneEnd();
    Image im;
    ASSERT_TRUE(readTiff(fFile, im));
    ASSERT_EQ(im.width, 640u);
    ASSERT_EQ(im.height, 480u);
    ASSERT_EQ(im.channels, 4);
    double const radius = 240 / std::sqrt(24.0);
    int partial = 0;
    for (uint32_t y = 150; y < 330; ++y)
        for (uint32_t x = 230; x < 410; ++x) {
            double r = std::hypot(x + 0.5 - 320, y + 0.5 - 240);
            int alpha = im.at(x, y, 3);
            if (r < radius - 2) {
                ASSERT_EQ(alpha, 255) << x << "," << y;
                EXPECT_EQ(im.at(x, y, 0), 255);
                EXPECT_NEAR(im.at(x, y, 1), 128, 1);
                EXPECT_NEAR(im.at(x, y, 2), 64, 1);
            } else if (r > radius + 2) {
                ASSERT_EQ(alpha, 0) << x << "," << y;
                EXPECT_EQ(im.at(x, y, 0), 0);
            } else if (alpha > 0 && alpha < 255) {
                ++partial;
            }
        }
    // The edge is filtered: most pixels around the silhouette are partial.
    EXPECT_GT(partial, 200);
    EXPECT_EQ(im.at(0, 0, 3), 0);
    EXPECT_EQ(im.at(639, 479, 3), 0);
}

// A flat Bezier square of side 2, x from x0 to x0 + 2 and y from -1 to 1.
void bezierSquare(double x0) {
    double p[48];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double* q = p + 3 * (4 * j + i);
            q[0] = x0 + i * 2.0 / 3;
            q[1] = -1 + j * 2.0 / 3;
            q[2] = 0;
        }
    unsigned tokens[1] = {kTokPoint};
    void* values[1] = {p};
    tsycorePatch(kPatchBicubic, 1, tokens, values);
}

TEST_F(SceneTest, PatchCloseToTheEyeRenders) {
    // A flat bicubic square 0.05 in front of the eye, 0.04 on a side, fov
    // 90: it covers the pixels within 0.4 x 240 = 96 of the centre. Its
    // bound keeps the depth 0.05 (a range of no extent is not widened), so
    // it is diced without splits at the eye plane and nothing is reported.
    tsycoreOutputSamples(kSamplesRGBA);
    tsycoreColorJitter(0);
    tsycoreViewPerspective(90);
    tsycoreSceneBegin();
    tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
    tsycoreTranslate(0, 0, 0.05);
    tsycoreScale(0.02, 0.02, 1);
    bezierSquare(-1);
    tsycoreSceneEnd();
    Image im;
    ASSERT_TRUE(readTiff(fFile, im));
    EXPECT_EQ(im.at(320, 240, 3), 255);
    EXPECT_EQ(im.at(320 + 90, 240 - 90, 3), 255);
    EXPECT_EQ(im.at(320 + 102, 240, 3), 0);
    EXPECT_EQ(im.at(20, 20, 3), 0);
    for (Message const& m : fMessages)
        if (m.severity != kSeverityInfo) ADD_FAILURE() << m.code << " " << m.text;
}

TEST_F(SceneTest, MovingBicubicPatchBlurs) {
    // fov 90 at distance 5: one unit is 48 pixels around the centre (320,
    // 240). The square moves from x in [-1, 1] at shutter open to [0, 2] at
    // close: x in [0, 1] (pixels 320 to 368) is covered all the time, x near
    // -0.5 and 1.5 (pixels 296 and 392) about half of it, and a square
    // standing still at its open place leaves pixel 392 empty.
    for (bool moving : {true, false}) {
        if (!moving) {
            tsycoreEnd();
            tsycoreBegin();
            tsycoreCustomErrorHandler(0xb0f, capture);
            tsycoreOutputFile(kOutputTiff, fFile.c_str());
        }
        tsycoreOutputSamples(kSamplesRGBA);
        tsycoreColorJitter(0);
        tsycoreViewPerspective(90);
        tsycoreTranslate(0, 0, 5);
        tsycoreSceneBegin();
        tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
        if (moving) {
            tsycoreMotionBegin();
            bezierSquare(-1);
            bezierSquare(0);
            tsycoreMotionEnd();
        } else {
            bezierSquare(-1);
        }
        tsycoreSceneEnd();
        Image im;
        ASSERT_TRUE(readTiff(fFile, im));
        if (moving) {
            EXPECT_EQ(im.at(344, 240, 3), 255);
            EXPECT_GT(im.at(392, 240, 3), 64);
            EXPECT_LT(im.at(392, 240, 3), 192);
            EXPECT_GT(im.at(296, 240, 3), 64);
            EXPECT_LT(im.at(296, 240, 3), 192);
            EXPECT_EQ(im.at(430, 240, 3), 0);
            EXPECT_EQ(im.at(260, 240, 3), 0);
        } else {
            EXPECT_EQ(im.at(296, 240, 3), 255);
            EXPECT_EQ(im.at(392, 240, 3), 0);
        }
        for (Message const& m : fMessages)
            if (m.severity != kSeverityInfo) ADD_FAILURE() << m.code << " " << m.text;
    }
}

TEST_F(SceneTest, GroundPlaneForegroundIsCompleteWhateverItsSize) {
    // A diffuse plane of colour 0.5 lying 1 below the eye and reaching 5
    // in front of it to the horizon, lit straight down by a distant light
    // of intensity 1: N.L = 1 wherever it is seen, so every pixel below the
    // horizon (raster row 60 of 120, the plane's far edge lies within a
    // pixel of it) is 0.5 x 255 = 127.5, give or take the dither. The same
    // plane as a disk, a polygon, a bilinear patch and a bicubic patch.
    enum Form { kDisk, kPolygon, kBilinear, kBicubic };
    for (Form form : {kDisk, kPolygon, kBilinear, kBicubic}) {
        for (double radius : {1e4, 1e6}) {
            SCOPED_TRACE(testing::Message() << "form " << form << " radius " << radius);
            tsycoreReset();
            tsycoreOutputFile(kOutputTiff, fFile.c_str());
            tsycoreRasterViewport(160, 120);
            tsycoreViewPerspective(40);
            tsycoreSceneBegin();
            double from[3] = {0, 1, 0}, to[3] = {0, 0, 0};
            unsigned tokens[2] = {kTokFrom, kTokTo};
            void* values[2] = {from, to};
            tsycoreLightSource(kTokDistant, 2, tokens, values);
            double grey[3] = {0.5, 0.5, 0.5};
            tsycoreColor(grey);
            tsycoreSurface(kTokDiffuse, 0, nullptr, nullptr);
            tsycoreTranslate(0, -1, 5);
            double const r = radius;
            // The plane y = 0 from -r to r in x and z.
            double quad[12] = {-r, 0, -r, r, 0, -r, r, 0, r, -r, 0, r};
            double patch[12] = {-r, 0, -r, r, 0, -r, -r, 0, r, r, 0, r};
            double bezier[48];
            for (int k = 0; k < 16; ++k) {
                bezier[3 * k] = -r + 2 * r * (k % 4) / 3;
                bezier[3 * k + 1] = 0;
                bezier[3 * k + 2] = -r + 2 * r * (k / 4) / 3;
            }
            unsigned point[1] = {kTokPoint};
            void* quadValues[1] = {quad};
            void* patchValues[1] = {patch};
            void* bezierValues[1] = {bezier};
            switch (form) {
                case kDisk:
                    tsycoreRotate(-90, 1, 0, 0);
                    tsycoreDisk(0, radius, 360, 0, nullptr, nullptr);
                    break;
                case kPolygon:
                    tsycorePolygon(4, 1, point, quadValues);
                    break;
                case kBilinear:
                    tsycorePatch(kPatchBilinear, 1, point, patchValues);
                    break;
                case kBicubic:
                    tsycorePatch(kPatchBicubic, 1, point, bezierValues);
                    break;
            }
            tsycoreSceneEnd();
            Image im;
            ASSERT_TRUE(readTiff(fFile, im));
            ASSERT_EQ(im.height, 120u);
            for (uint32_t y = 62; y < 120; ++y)
                for (uint32_t x = 0; x < 160; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(im.at(x, y, c), 127.5, 1) << x << "," << y;
            for (uint32_t x = 0; x < 160; ++x) EXPECT_LE(im.at(x, 57, 0), 1) << x;  // sky
        }
    }
}

// A world block still open when the core is reset or ended never renders:
// it says so, naming the image, and neither makes the file nor touches one
// already there.
TEST_F(SceneTest, SceneNotEndedWritesNoImage) {
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "end");
        if (std::FILE* f = std::fopen(fFile.c_str(), "wb")) {
            std::fputs("earlier", f);
            std::fclose(f);
        }
        fMessages.clear();
        TsyLong const failed = tsycoreImagesFailed();
        tsycoreSceneBegin();
        tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
        tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr);
        if (reset) {
            tsycoreReset();
        } else {
            tsycoreEnd();
            tsycoreBegin();
        }
        EXPECT_EQ(count(5, kSeverityError, "scene not ended, image " + fFile + " not written"), 1);
        EXPECT_EQ(fMessages.size(), 1u);
        EXPECT_EQ(tsycoreImagesFailed(), failed + 1);
        std::string text;
        if (std::FILE* f = std::fopen(fFile.c_str(), "rb")) {
            char buffer[16] = {0};
            text.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, f));
            std::fclose(f);
        }
        EXPECT_EQ(text, "earlier");
        tsycoreOutputFile(kOutputTiff, fFile.c_str());
    }
    // A world that ends renders and counts nothing.
    TsyLong const failed = tsycoreImagesFailed();
    tsycoreSceneBegin();
    tsycoreSceneEnd();
    tsycoreReset();
    EXPECT_EQ(tsycoreImagesFailed(), failed);
    Image im;
    EXPECT_TRUE(readTiff(fFile, im));
}

// Frames a constant flat surface over the whole 160 x 120 image (10 x 8
// buckets of 16) in colour (c, c, c).
void flatFrame(double c) {
    tsycoreColorJitter(0);
    tsycoreRasterViewport(160, 120);
    tsycoreViewPerspective(90);
    tsycoreTranslate(-20, 0, 5);
    tsycoreSceneBegin();
    tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
    double colour[3] = {c, c, c};
    tsycoreColor(colour);
    tsycoreDisk(0, 40, 360, 0, nullptr, nullptr);
    tsycoreSceneEnd();
}

// Whatever the filter, a flat surface of one colour filters to that colour
// in every pixel: each bucket samples the pieces that reach into its filter
// margin, not only those that start inside it (64 = 0.25 of 255).
TEST_F(SceneTest, WideFiltersLeaveNoSeamsBetweenBuckets) {
    struct Case {
        int filter;
        double width;
    } const cases[] = {{kFilterBox, 1},        {kFilterGaussian, 2}, {kFilterGaussian, 3},
                       {kFilterCatmullRom, 4}, {kFilterSinc, 4},     {kFilterTriangle, 5}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.filter) + " " + std::to_string(c.width));
        tsycoreReset();
        tsycoreOutputFile(kOutputTiff, fFile.c_str());
        tsycoreFilter(c.filter);
        tsycoreFilterWidth(c.width, c.width);
        flatFrame(0.25);
        Image im;
        ASSERT_TRUE(readTiff(fFile, im));
        ASSERT_EQ(im.width, 160u);
        int wrong = 0;
        for (uint32_t y = 0; y < im.height; ++y)
            for (uint32_t x = 0; x < im.width; ++x) wrong += im.at(x, y, 0) != 64;
        EXPECT_EQ(wrong, 0);
    }
}

// Half-opaque white over black is 0.5, or 128, everywhere: a sample on an
// edge between two micropolygons of one grid is composited once, not twice.
// The square is flat with straight edges, so that its pieces meet exactly.
TEST_F(SceneTest, TranslucentSurfaceCompositesEachSampleOnce) {
    tsycoreColorJitter(0);
    tsycoreRasterViewport(160, 120);
    tsycoreViewPerspective(90);
    tsycoreSceneBegin();
    tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
    double white[3] = {1, 1, 1}, half[3] = {0.5, 0.5, 0.5};
    tsycoreColor(white);
    tsycoreOpacity(half);
    // Camera x -5 .. 5, y -5 .. 5 at depth 5 covers the 120 rows and
    // columns 20 .. 139 (raster x = 80 + 12 x).
    double corners[12] = {-5, -5, 5, 5, -5, 5, -5, 5, 5, 5, 5, 5};
    unsigned tokens[1] = {kTokPoint};
    void* values[1] = {corners};
    tsycorePatch(kPatchBilinear, 1, tokens, values);
    tsycoreSceneEnd();
    Image im;
    ASSERT_TRUE(readTiff(fFile, im));
    ASSERT_EQ(im.width, 160u);
    int lo = 255, hi = 0;
    for (uint32_t y = 2; y < 118; ++y)
        for (uint32_t x = 22; x < 138; ++x) {
            lo = std::min<int>(lo, im.at(x, y, 1));
            hi = std::max<int>(hi, im.at(x, y, 1));
        }
    EXPECT_GE(lo, 127);
    EXPECT_LE(hi, 129);
}

// A spindle torus (ring 0.5, tube 1) swept over 90 degrees, seen from
// above: the part of the tube beyond the axis (radius below 0 out to -0.5)
// lands in the opposite quadrant as a quarter disc of radius 0.5. Through
// the screen window [-1, 0] x [-1, 0] it covers pi / 16 of the image.
TEST_F(SceneTest, SpindleTorusBeyondTheAxisIsRendered) {
    tsycoreOutputSamples(kSamplesRGBA);
    tsycoreColorJitter(0);
    tsycoreRasterViewport(64, 64);
    tsycoreImageWindow(-1, 0, -1, 0);
    tsycoreViewOrthographic();
    tsycoreTranslate(0, 0, 5);
    tsycoreSceneBegin();
    tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
    tsycoreTorus(0.5, 1, 0, 360, 90, 0, nullptr, nullptr);
    tsycoreSceneEnd();
    Image im;
    ASSERT_TRUE(readTiff(fFile, im));
    ASSERT_EQ(im.width, 64u);
    ASSERT_EQ(im.channels, 4);
    double covered = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) covered += im.at(x, y, 3) / 255.0;
    EXPECT_NEAR(covered / (64 * 64), std::acos(-1.0) / 16, 0.005);
}

// Pieces diced at different rates meet without a crack: an opaque constant
// surface covers every pixel inside its outline in full.
TEST_F(SceneTest, ConstantSurfacesAreCoveredAtEveryInteriorPixel) {
    struct Case {
        char const* what;
        TsyLong width, height;
        double cx, cy, radius;  // interior: within radius of (cx, cy) ...
        uint32_t firstRow;      // ... or, with radius 0, every row from here
    } cases[] = {
        // Orthographic: 0.9 units span 0.9 x 128 = 115.2 pixels.
        {"disk", 256, 256, 128, 128, 113, 0},
        // At distance 3 the silhouette subtends asin(1/3): a radius of
        // tan(asin(1/3)) / tan(20 degrees) x 128 = 124.3 pixels.
        {"sphere", 256, 256, 128, 128, 121, 0},
        // The horizon of the plane 1 below the eye is row 120.
        {"ground", 320, 240, 0, 0, 0, 125},
        // The same plane, 10^4 wide, as a bilinear patch and a polygon:
        // its far pieces are skewed and diced in long thin rows.
        {"bilinear ground", 320, 240, 0, 0, 0, 122},
        {"polygon ground", 320, 240, 0, 0, 0, 122},
    };
    for (Case const& c : cases) {
        tsycoreReset();
        tsycoreOutputFile(kOutputTiff, fFile.c_str());
        tsycoreOutputSamples(kSamplesRGBA);
        tsycoreColorJitter(0);
        tsycoreRasterViewport(c.width, c.height);
        std::string what = c.what;
        if (what == "disk")
            tsycoreViewOrthographic();
        else
            tsycoreViewPerspective(40);
        tsycoreSceneBegin();
        tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
        if (what == "disk") {
            tsycoreTranslate(0, 0, 5);
            tsycoreDisk(0, 0.9, 360, 0, nullptr, nullptr);
        } else if (what == "sphere") {
            tsycoreTranslate(0, 0, 3);
            tsycoreRotate(30, 1, 0, 0);
            tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr);
        } else if (what == "ground") {
            tsycoreTranslate(0, -1, 5);
            tsycoreRotate(-90, 1, 0, 0);
            tsycoreDisk(0, 1000, 360, 0, nullptr, nullptr);
        } else {
            tsycoreTranslate(0, -1, 5);
            double const r = 1e4;  // the plane y = 0 from -r to r in x and z
            double patch[12] = {-r, 0, -r, r, 0, -r, -r, 0, r, r, 0, r};
            double quad[12] = {-r, 0, -r, r, 0, -r, r, 0, r, -r, 0, r};
            unsigned point[1] = {kTokPoint};
            void* values[1] = {what == "polygon ground" ? quad : patch};
            if (what == "polygon ground")
                tsycorePolygon(4, 1, point, values);
            else
                tsycorePatch(kPatchBilinear, 1, point, values);
        }
        tsycoreSceneEnd();
        Image im;
        ASSERT_TRUE(readTiff(fFile, im));
        ASSERT_EQ(im.channels, 4);
        int inside = 0;
        for (uint32_t y = 0; y < im.height; ++y)
            for (uint32_t x = 0; x < im.width; ++x) {
                bool const interior = c.radius > 0
                                          ? std::hypot(x + 0.5 - c.cx, y + 0.5 - c.cy) < c.radius
                                          : y >= c.firstRow;
                if (!interior) continue;
                ++inside;
                ASSERT_EQ(im.at(x, y, 3), 255) << c.what << ": " << x << "," << y;
            }
        EXPECT_GT(inside, 30000) << c.what;
    }
}

// The same for the pieces of patches, patch meshes and NURBS, made to
// split and dice at many rates (grids of at most 16 or 4 micropolygons
// of up to 4 x 4 pixels). A sheet over object x, y in [-3, 3] whose
// inner control points are pushed about (up to 0.9 units), so that its
// parameter lines curve, lies tilted by 60 degrees at depth 3: its
// border stays the straight square (the border points are the evenly
// spaced lattice), whose far edge (y = -3) lies at depth 3 + 3 sin 60 =
// 5.598 and height -1.5, row 64 (1 + 1.5 / (5.598 tan 20)) = 111.1, and
// reaches x = 3 / (5.598 tan 20) = 1.47 screen widths: the sheet covers
// every row above 111, whatever the folds inside. A torus of B-spline
// patches, periodic both ways (eight points around ring 1 and tube 0.4,
// scaled by 0.7), seen from above: its point at (u, v) lies at distance
// c(u) (1 + 0.4 s(v)) from the axis, where c of the unit ring's points
// stays within 0.9013 .. 0.9024 and s of the tube's cosines reaches
// -0.9024 and 0.9024 at knots, so that every direction is covered from
// 0.577 to 1.227 (times 0.7). The ground plane of a patch mesh 10^4
// wide: every row below the horizon (row 120) and its filter margin.
TEST_F(SceneTest, PatchesAndNurbsAreCoveredAtEveryInteriorPixel) {
    double const pi = std::acos(-1.0);
    // n x n points over [-s, s]^2 in the plane z = 0 (u along x), the inner
    // ones pushed by up to `push` across it.
    auto sheet = [](int n, double s, double push) {
        std::vector<double> p;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                double const a = -1 + 2.0 * i / (n - 1), b = -1 + 2.0 * j / (n - 1);
                bool const inner = i > 0 && i < n - 1 && j > 0 && j < n - 1;
                p.push_back(s * a + (inner ? push * std::sin(3.1 * b) : 0));
                p.push_back(s * b + (inner ? push * std::sin(2.3 * a + 1) : 0));
                p.push_back(0);
            }
        return p;
    };
    struct Case {
        char const* what;
        TsyLong grid;
        double rate;
    } cases[] = {
        {"bilinear", 4, 16}, {"bicubic", 4, 16}, {"patch mesh", 16, 16},
        {"nurbs", 16, 16},   {"torus", 4, 16},    {"ground", 256, 1},
    };
    unsigned tokens[1] = {kTokPoint};
    for (Case const& c : cases) {
        std::string const what = c.what;
        bool const ground = what == "ground", torus = what == "torus";
        TsyLong const width = ground ? 320 : 128, height = ground ? 240 : 128;
        tsycoreReset();
        fMessages.clear();
        tsycoreOutputFile(kOutputTiff, fFile.c_str());
        tsycoreOutputSamples(kSamplesRGBA);
        tsycoreColorJitter(0);
        tsycoreRasterViewport(width, height);
        tsycoreTune(c.grid, 16, 16);
        tsycoreShadingRate(c.rate);
        if (torus)
            tsycoreViewOrthographic();
        else
            tsycoreViewPerspective(40);
        tsycoreSceneBegin();
        tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
        std::vector<double> points;
        if (ground) {
            tsycoreTranslate(0, -1, 5);
            tsycoreRotate(-90, 1, 0, 0);
            points = sheet(10, 1e4, 0);
            void* values[1] = {points.data()};
            tsycorePatchMesh(kPatchBicubic, 10, kPatchNoWrap, 10, kPatchNoWrap, 1, tokens, values);
        } else if (torus) {
            tsycoreTranslate(0, 0, 5);
            tsycoreScale(0.7, 0.7, 0.7);
            // The tube's seam (v = 0) at the top, facing the eye.
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    double const t = 2 * pi * j / 8 + pi / 2, p = 2 * pi * i / 8;
                    double const r = 1 + 0.4 * std::cos(t);
                    points.insert(points.end(), {r * std::cos(p), r * std::sin(p), 0.4 * std::sin(t)});
                }
            tsycoreBasis(kBasisUV, kBasisBSpline);
            void* values[1] = {points.data()};
            tsycorePatchMesh(kPatchBicubic, 8, kPatchWrap, 8, kPatchWrap, 1, tokens, values);
        } else {
            tsycoreTranslate(0, 0, 3);
            tsycoreRotate(-60, 1, 0, 0);
            if (what == "bilinear") {
                points = sheet(2, 3, 0);
                void* values[1] = {points.data()};
                tsycorePatch(kPatchBilinear, 1, tokens, values);
            } else if (what == "bicubic") {
                points = sheet(4, 3, 0.9);
                void* values[1] = {points.data()};
                tsycorePatch(kPatchBicubic, 1, tokens, values);
            } else if (what == "patch mesh") {
                points = sheet(10, 3, 0.9);  // 3 x 3 Bezier patches
                void* values[1] = {points.data()};
                tsycorePatchMesh(kPatchBicubic, 10, kPatchNoWrap, 10, kPatchNoWrap, 1, tokens,
                                 values);
            } else {
                points = sheet(7, 3, 0.9);
                double const knots[11] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
                void* values[1] = {points.data()};
                tsycoreNurbMesh(7, 4, knots, 0, 4, 7, 4, knots, 0, 4, 1, tokens, values);
            }
        }
        tsycoreSceneEnd();
        for (Message const& m : fMessages)
            if (m.severity != kSeverityInfo) ADD_FAILURE() << what << ": " << m.text;
        fMessages.clear();
        Image im;
        ASSERT_TRUE(readTiff(fFile, im));
        ASSERT_EQ(im.channels, 4);
        ASSERT_EQ(im.width, static_cast<uint32_t>(width));
        int inside = 0, open = 0;
        for (uint32_t y = 0; y < im.height; ++y)
            for (uint32_t x = 0; x < im.width; ++x) {
                bool interior = y < 108;
                if (ground) interior = y >= 125;
                if (torus) {
                    double const r = std::hypot(x + 0.5 - 64, y + 0.5 - 64) / 64 / 0.7;
                    interior = r > 0.6 && r < 1.2;
                }
                if (!interior) continue;
                ++inside;
                if (im.at(x, y, 3) != 255 && open++ == 0)
                    ADD_FAILURE() << what << ": " << x << "," << y << " at " << int(im.at(x, y, 3));
            }
        EXPECT_EQ(open, 0) << what;
        EXPECT_GT(inside, 6000) << what;
    }
}

TEST_F(SceneTest, CropLeavesPixelsOutsideTheWindowZero) {
    tsycoreOutputSamples(kSamplesRGBA);
    tsycoreImageCrop(0.25, 0.75, 0.5, 1);
    tsycoreViewPerspective(90);
    tsycoreTranslate(-20, 0, 5);
    tsycoreSceneBegin();
    tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
    tsycoreDisk(0, 40, 360, 0, nullptr, nullptr);  // fills the frame
    tsycoreSceneEnd();
    Image im;
    ASSERT_TRUE(readTiff(fFile, im));
    ASSERT_EQ(im.width, 640u);
    ASSERT_EQ(im.height, 480u);
    // Crop pixels: x 160 .. 479, y 240 .. 479.
    for (uint32_t y = 0; y < 480; y += 7)
        for (uint32_t x = 0; x < 640; x += 7) {
            bool inside = x >= 160 && x <= 479 && y >= 240;
            EXPECT_EQ(im.at(x, y, 3), inside ? 255 : 0) << x << "," << y;
            EXPECT_EQ(im.at(x, y, 0), inside ? 255 : 0) << x << "," << y;
        }
}

}  // namespace
