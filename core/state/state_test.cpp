/*
 * Drives the graphics state through the flat tsycore calls and checks the reports, nesting mode,
 * transforms and snapshots that result. One table of modes is crossed with one table of requests
 * to cover the nesting check; the tests after it follow single rules for motion blocks, close
 * transforms, shared snapshots, the camera matrix, reset and lifecycle. Because reports accumulate
 * across requests, a test clears them just before the request it wants to judge. The last test
 * stands outside the fixture, so it begins and ends the core itself.
 */
#include "core/state/state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/matrix.h"
#include "core/render/imageoutput.h"
#include "core/render/scene.h"
#include "core/state/attrib.h"
#include "core/state/core_fixture_test.h"
#include "core/state/option.h"

namespace {

using StateTest = CoreTest;

// Ways into each nesting mode from a fresh state.
struct ModeEntry {
  char const* name;
  std::function<void()> enter;
};

// The order matters: entry m is judged by letter m of each allowed string, so a mode added or
// moved here needs the same change in all rows of kRequests.
const ModeEntry kModes[] = {
    {"begun", [] {}},
    {"frame", [] { tsycoreFrameBegin(); }},
    {"world", [] { tsycoreSceneBegin(); }},
    {"attribute", [] { tsycoreSceneBegin(); tsycoreAttributePush(); }},
    {"matrix", [] { tsycoreSceneBegin(); tsycoreMatrixPush(); }},
    {"solid", [] { tsycoreSceneBegin(); gState->solidBegin(); }},
    {"object", [] { tsycoreObjectBegin(); }},
    {"motion", [] { tsycoreSceneBegin(); tsycoreMotionBegin(); }},
};

struct RequestRow {
  char const* name;
  std::function<void()> call;
  long code;             // reported when refused
  char const* allowed;   // one letter per mode of kModes: Y allowed, n refused
};

const double kRed[3] = {1, 0, 0};

// The strings follow from the nesting masks, read from bit 1 upward. Mask 3 is begun plus frame,
// so an option row is "YYnnnnnn"; mask 191 is 255 - 64, everything but object; mask 252 is 255 -
// 3, everything but begun and frame. An end or pop is accepted only in the mode it closes.
const RequestRow kRequests[] = {
    {"option", [] { tsycoreRasterViewport(32, 32); }, 6, "YYnnnnnn"},
    {"attribute", [] { tsycoreColor(kRed); }, 7, "YYYYYYnY"},
    {"transform", [] { tsycoreTranslate(1, 0, 0); }, 7, "YYYYYYnY"},
    {"primitive", [] { tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr); }, 8, "nnYYYYYY"},
    {"frame begin", [] { tsycoreFrameBegin(); }, 9, "Ynnnnnnn"},
    {"world begin", [] { tsycoreSceneBegin(); }, 9, "YYnnnnnn"},
    {"attribute push", [] { tsycoreAttributePush(); }, 9, "YYYYYYnn"},
    {"transform push", [] { tsycoreMatrixPush(); }, 9, "YYYYYYnn"},
    {"motion begin", [] { tsycoreMotionBegin(); }, 9, "YYYYYYnn"},
    {"solid begin", [] { gState->solidBegin(); }, 9, "nnYYYYnn"},
    {"mark space", [] { tsycoreMarkSpace(tsycoreQuark("myspace")); }, 9, "YYYYYYnn"},
    {"frame end", [] { tsycoreFrameEnd(); }, 5, "nYnnnnnn"},
    {"world end", [] { tsycoreSceneEnd(); }, 5, "nnYnnnnn"},
    {"attribute pop", [] { tsycoreAttributePop(); }, 5, "nnnYnnnn"},
    {"transform pop", [] { tsycoreMatrixPop(); }, 5, "nnnnYnnn"},
    {"solid end", [] { gState->solidEnd(); }, 5, "nnnnnYnn"},
    {"object end", [] { tsycoreObjectEnd(); }, 5, "nnnnnnYn"},
    {"motion end", [] { tsycoreMotionEnd(); }, 5, "nnnnnnnY"},
};

// Separates a refusal from other reports: a request that passes the check may still complain with
// some other code, and that must not count as refused.
bool isNestingCode(long code) { return code >= 4 && code <= 9; }

TEST_F(StateTest, NestingTable) {
  for (RequestRow const& r : kRequests) {
    for (size_t m = 0; m < sizeof kModes / sizeof kModes[0]; ++m) {
      SCOPED_TRACE(std::string(r.name) + " in " + kModes[m].name);
      // Each pair starts from a reset because an accepted request can itself change the mode; an
      // allowed frame begin, for instance, leaves a frame open.
      tsycoreReset();
      tsycoreHider(0);
      kModes[m].enter();
      // A last report of code 2 is tolerated while entering the mode. Any other code stops the
      // test, as the request might then be judged in the wrong mode.
      ASSERT_TRUE(reports().empty() || reports().back().code == 2);
      clear();
      r.call();
      bool refused = false;
      for (Report const& rep : reports()) {
        if (isNestingCode(rep.code)) {
          refused = true;
          EXPECT_EQ(rep.code, r.code);
          EXPECT_EQ(rep.severity, 0xB04);
          EXPECT_EQ(rep.message, "");   // refusals carry no text
        }
      }
      // Checks both directions: a missing refusal fails an 'n' cell and an unexpected one fails a
      // 'Y' cell.
      EXPECT_EQ(refused, r.allowed[m] == 'n');
      clear();
    }
  }
}

TEST_F(StateTest, RefusedPopLeavesTheBlockOpen) {
  tsycoreSceneBegin();
  tsycoreAttributePush();
  tsycoreMatrixPush();
  clear();
  // The matrix block is innermost, so the attribute pop does not match it and must change nothing.
  // Only after the matrix pop does the attribute mode come back to the top.
  tsycoreAttributePop();
  EXPECT_EQ(only().code, 5);
  EXPECT_EQ(gState->mode(), ModeMatrix);
  tsycoreMatrixPop();
  EXPECT_EQ(gState->mode(), ModeAttribute);
}

TEST_F(StateTest, WithoutBeginEveryRequestReportsCode4) {
  tsycoreEnd();
  clear();
  tsycoreRasterViewport(1, 1);
  tsycoreColor(kRed);
  tsycoreTranslate(1, 0, 0);
  tsycoreFrameBegin();
  tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr);
  EXPECT_EQ(tsycoreObjectBegin(), nullptr);
  // A name declared now would take token 1 from "point" at the next begin.
  EXPECT_EQ(tsycoreQuark("early"), 0u);
  EXPECT_EQ(tsycoreVariable("early", 0xD01, 0xE03), 0u);
  // Five void requests, the object begin and the two declarations make eight, so each reported
  // exactly once.
  ASSERT_EQ(reports().size(), 8u);
  for (Report const& r : reports()) EXPECT_EQ(r.code, 4);
  tsycoreBegin();
  EXPECT_EQ(tsycoreFind("point"), 1u);
  EXPECT_EQ(tsycoreFind("early"), 0u);
}

TEST_F(StateTest, MotionBlockTakesTwoRequestsIntoTheCloseTransform) {
  Matrix open = gTransform->fMatrix;
  tsycoreMotionBegin();
  tsycoreTranslate(1, 0, 0);
  tsycoreTranslate(2, 0, 0);
  EXPECT_TRUE(reports().empty());
  // The block has used up its two requests, so this one is dropped although transforms are
  // otherwise allowed here. Its code is 7, that of the transform check.
  tsycoreTranslate(4, 0, 0);
  Report r = only();
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.message, "Only two commands accepted in motion block.  Ignoring the rest.");
  tsycoreMotionEnd();
  ASSERT_NE(gTransformClose, nullptr);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(gTransform->fMatrix.m[i][j], open.m[i][j]);
  Point p = Point(0, 0, 0) * gTransformClose->fMatrix;
  // Both accepted translations add up in the close transform, 1 + 2 = 3; the refused 4 would have
  // made it 7. The open transform must not have moved at all.
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 0);
}

TEST_F(StateTest, ThirdPrimitiveOfAMotionBlockIsRefusedWithCode8) {
  tsycoreSceneBegin();
  tsycoreMotionBegin();
  tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr);
  tsycoreSphere(2, -2, 2, 360, 0, nullptr, nullptr);
  clear();
  // Primitives share the limit of two with transforms, but the report carries the code of the
  // primitive check.
  tsycoreSphere(3, -3, 3, 360, 0, nullptr, nullptr);
  Report r = only();
  EXPECT_EQ(r.code, 8);
  EXPECT_EQ(r.message, "Only two commands accepted in motion block.  Ignoring the rest.");
  tsycoreMotionEnd();
  tsycoreSceneEnd();
}

TEST_F(StateTest, CloseTransformOutlivesTheBlockUntilItsLevelPops) {
  tsycoreSceneBegin();
  tsycoreAttributePush();
  tsycoreMotionBegin();
  tsycoreTranslate(0, 1, 0);
  tsycoreMotionEnd();
  ASSERT_NE(gTransformClose, nullptr);
  // Outside the block transforms change only the open transform.
  tsycoreTranslate(5, 0, 0);
  EXPECT_EQ((Point(0, 0, 0) * gTransformClose->fMatrix).x, 0);
  EXPECT_EQ((Point(0, 0, 0) * gTransform->fMatrix).x, 5);
  // Pushes carry it along; popping back to its own level keeps it.
  tsycoreMatrixPush();
  EXPECT_NE(gTransformClose, nullptr);
  tsycoreMatrixPop();
  ASSERT_NE(gTransformClose, nullptr);
  EXPECT_EQ((Point(0, 0, 0) * gTransformClose->fMatrix).y, 1);
  EXPECT_NE(sharedTransformClose(), nullptr);
  // The close transform was made inside this attribute level, so it goes with the level, and the
  // shared snapshot function must return null rather than an older copy.
  tsycoreAttributePop();
  EXPECT_EQ(gTransformClose, nullptr);
  EXPECT_EQ(sharedTransformClose(), nullptr);
  tsycoreSceneEnd();
}

TEST_F(StateTest, SnapshotsAreSharedUntilAChangeOrAPop) {
  tsycoreSceneBegin();
  // Each snapshot is held, as a primitive holds it, so that a released one
  // cannot come back at the same address.
  Attrib* a1 = sharedAttrib();
  Transform* t1 = sharedTransform();
  ref(a1);
  ref(t1);
  EXPECT_EQ(sharedAttrib(), a1);
  EXPECT_EQ(sharedTransform(), t1);
  tsycoreColor(kRed);
  Attrib* a2 = sharedAttrib();
  ref(a2);
  EXPECT_NE(a2, a1);
  // The default color has green 1 and kRed has green 0. The held snapshot keeps the old value,
  // which shows that a color change does not write into a copy already handed out.
  EXPECT_EQ(a1->fColor.g, 1);
  EXPECT_EQ(a2->fColor.g, 0);
  // Attributes and transforms are marked dirty separately, so a color change must not cost a new
  // transform snapshot.
  EXPECT_EQ(sharedTransform(), t1);
  tsycoreTranslate(0, 0, 1);
  Transform* t2 = sharedTransform();
  EXPECT_NE(t2, t1);
  EXPECT_EQ(sharedAttrib(), a2);
  // A pop restores an unchanged set, yet the next snapshot is taken afresh.
  tsycoreAttributePush();
  Attrib* inner = sharedAttrib();
  ref(inner);
  tsycoreAttributePop();
  Attrib* after = sharedAttrib();
  EXPECT_NE(after, inner);
  EXPECT_EQ(after->fColor.g, 0);
  for (Attrib* a : {a1, a2, inner}) unref(a);
  unref(t1);
  tsycoreSceneEnd();
}

TEST_F(StateTest, SnapshotHandednessFollowsTheDeterminant) {
  tsycoreScale(1, -1, 1);
  // One mirrored axis makes the determinant -1; the second mirroring below brings it to -1 * -1 =
  // 1 and the handedness back.
  EXPECT_EQ(sharedTransform()->fHandedness, 0x601);
  tsycoreScale(1, -1, 1);
  EXPECT_EQ(sharedTransform()->fHandedness, 0x600);
}

TEST_F(StateTest, ManyHoldersKeepTheSnapshotAlive) {
  // More than 65535, so the counts checked below hold only if they are wider than 16 bits.
  const int holders = 100000;
  Attrib* a = sharedAttrib();
  Transform* t = sharedTransform();
  const uint32_t base = t->fRefCount;   // the global and the default surface
  for (int i = 0; i < holders; ++i) {
    ref(a);
    ref(t);
  }
  EXPECT_EQ(a->fRefs, holders + 1u);
  EXPECT_EQ(t->fRefCount, holders + base);
  EXPECT_EQ(sharedAttrib(), a);
  for (int i = 0; i < holders; ++i) {
    // unref gets copies of the pointers, so a and t remain usable whatever it does to its
    // argument.
    Attrib* ai = a;
    Transform* ti = t;
    unref(ai);
    unref(ti);
  }
  EXPECT_EQ(sharedAttrib(), a);
  // Dropping the holders must leave the reference of the global, or the snapshot would have been
  // deleted while still shared.
  EXPECT_EQ(a->fRefs, 1u);
  EXPECT_EQ(t->fRefCount, base);
}

TEST_F(StateTest, WorldBeginRecordsTheCameraTransform) {
  tsycoreTranslate(0, 0, 5);
  tsycoreSceneBegin();
  EXPECT_EQ((Point(0, 0, 0) * gWorldToCamera).z, 5);
  // Loading the identity inside the world gives the world-to-camera matrix.
  tsycoreTranslate(1, 2, 3);
  static const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // The loaded matrix is multiplied by the world-to-camera matrix, so the identity wipes out the
  // translation by (1, 2, 3) but keeps the camera's 5 in z.
  tsycoreLoadMatrix(identity);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(gTransform->fMatrix.m[i][j], gWorldToCamera.m[i][j]);
  tsycoreSceneEnd();
  EXPECT_EQ((Point(0, 0, 0) * gWorldToCamera).z, 0);
  EXPECT_EQ(gImageOutput, nullptr);
}

TEST_F(StateTest, ProjectPointsInsideAnObjectIsRefused) {
  tsycoreObjectBegin();
  clear();
  double pts[1][3] = {{1, 2, 3}};
  EXPECT_EQ(tsycoreProjectPoints(46, 45, 1, pts), nullptr);
  EXPECT_EQ(only().code, 9);
  tsycoreObjectEnd();
  clear();
  // On success the caller's own array comes back, so null is unambiguous as the sign of a refusal.
  EXPECT_EQ(tsycoreProjectPoints(46, 45, 1, pts), pts);
}

TEST_F(StateTest, ResetLeavesEveryBlock) {
  tsycoreFrameBegin();
  tsycoreSceneBegin();
  tsycoreAttributePush();
  tsycoreLightSource(25, 0, nullptr, nullptr);
  tsycoreReset();
  EXPECT_EQ(gState->mode(), ModeBegun);
  // The lights are deleted with the level that owns them, so a pointer left in the attribute list
  // would dangle.
  EXPECT_TRUE(gAttrib->fLights.head() == nullptr);
  clear();
  // Accepted only in begun or frame mode, so silence here confirms that the world and attribute
  // blocks are gone.
  tsycoreRasterViewport(8, 8);
  EXPECT_TRUE(reports().empty());
}

TEST(CoreLifecycle, BeginTwiceKeepsTheStateAndEndStartsAfresh) {
  tsycoreBegin();
  State* s = gState;
  Scene* scene = gScene;
  tsycoreRasterViewport(64, 32);
  tsycoreFrameBegin();
  void* light = tsycoreLightSource(25, 0, nullptr, nullptr);
  EXPECT_NE(light, nullptr);
  // A second begin while a frame is open must neither replace the objects nor close the block.
  tsycoreBegin();
  EXPECT_EQ(gState, s);
  EXPECT_EQ(gScene, scene);
  EXPECT_EQ(gState->mode(), ModeFrame);
  tsycoreEnd();
  EXPECT_EQ(gState, nullptr);
  EXPECT_EQ(gScene, nullptr);
  EXPECT_EQ(gOption, nullptr);
  EXPECT_EQ(gAttrib, nullptr);
  EXPECT_EQ(gTransform, nullptr);
  EXPECT_EQ(gSharedAttrib, nullptr);
  tsycoreBegin();
  EXPECT_EQ(gState->mode(), ModeBegun);
  // The width was set to 64 before the end, so 0 shows that the option level is new.
  EXPECT_EQ(gOption->fXRes, 0);
  EXPECT_EQ(tsycoreFind("fov"), 58u);
  tsycoreEnd();
}

}  // namespace
