// Test environment of the geometry tests: a live option level, attribute set
// and transform in place of the graphics state, so that primitives take
// their snapshots from them, and a collector in place of the scene for the
// pieces that splits make.
#ifndef TSY_CORE_GEOMETRY_GEOMETRY_TEST_ENV_H
#define TSY_CORE_GEOMETRY_GEOMETRY_TEST_ENV_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/matrix.h"
#include "common/token.h"
#include "core/geometry/primitive.h"
#include "core/state/attrib.h"
#include "core/state/core_fixture_test.h"
#include "core/state/option.h"
#include "core/state/state.h"

class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    option.init();
    gOption = &option;
    gAttrib = new Attrib();
    gTransform = new Transform();
    gTransform->markDirty();
    gTransformClose = nullptr;
    savedToRaster = gCameraToRaster;
    gCameraToRaster = Matrix();
    setPieceSink(&GeometryTest::collect, this);
  }
  void TearDown() override {
    setPieceSink(nullptr, nullptr);
    pieces.clear();
    releaseShared();
    delete gAttrib;
    delete gTransform;
    delete gTransformClose;
    gAttrib = nullptr;
    gTransform = nullptr;
    gTransformClose = nullptr;
    gOption = nullptr;
    gCameraToRaster = savedToRaster;
  }

  // Attributes for the primitives made after the call.
  Attrib& attrib() {
    gAttrib->markDirty();
    return *gAttrib;
  }
  // The transform (object to camera) for the primitives made after the call.
  Matrix& transform() {
    gTransform->markDirty();
    return gTransform->fMatrix;
  }
  // A shutter-close transform for the primitives made after the call.
  Matrix& closeTransform() {
    if (!gTransformClose) gTransformClose = new Transform();
    gTransformClose->markDirty();
    return gTransformClose->fMatrix;
  }

  static void collect(Primitive* piece, void* data) {
    static_cast<GeometryTest*>(data)->pieces.emplace_back(piece);
  }

  Option option;
  Matrix savedToRaster;
  std::vector<std::unique_ptr<Primitive>> pieces;  // what splits handed on
};

// The same, with every reported message recorded (reports()) in place of
// printing.
class GeometryMessagesTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    setErrorHandler(0xB0F, recordReport);
    reports().clear();
  }
  void TearDown() override {
    setErrorHandler(0xB01, kActionIgnore);
    setErrorHandler(0xB06, kActionPrint);
    setErrorHandler(0xB08, kActionAbort);
    reports().clear();
    GeometryTest::TearDown();
  }
};

#endif
