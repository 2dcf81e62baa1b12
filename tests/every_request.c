/* A client of the bytestream writer that makes every request tsyrun reads;
 * its output is read back by tsyrun in the end-to-end tests. Written in C,
 * so that the two headers are checked as C too. */
#include <stdio.h>

#include "tsystream.h"

/* Opens the blocks in nesting order, frame, scene, attributes and matrix, and closes them in
   reverse, with the map requests after the frame. Values are chosen to be plain and valid, not to
   make a meaningful picture. The exit status is 0 whatever the requests do, so problems show only
   in the output. */
int main(void) {
  double const rgb[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double const red[3] = {1, 0.2, 0.2}, half[3] = {0.5, 0.5, 0.5};
  double const bound[6] = {-1, 1, -1, 1, -1, 1};
  double const identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  /* Four points of three doubles, in order round the square. The polygons, the bilinear patch and
     the 2 by 2 nurbs all read this array. */
  double const square[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  /* Sixteen points, 4 by 4 with x varying fastest, as the bicubic patch mesh needs: 16 * 3 = 48
     numbers. */
  double const grid[48] = {-1.5, -1.5, 0, -0.5, -1.5, 0, 0.5, -1.5, 0, 1.5, -1.5, 0,
                           -1.5, -0.5, 0, -0.5, -0.5, 0, 0.5, -0.5, 0, 1.5, -0.5, 0,
                           -1.5, 0.5,  0, -0.5, 0.5,  0, 0.5, 0.5,  0, 1.5, 0.5,  0,
                           -1.5, 1.5,  0, -0.5, 1.5,  0, 0.5, 1.5,  0, 1.5, 1.5,  0};
  /* A nurb needs control points plus order knots in each direction: 2 + 2 = 4. */
  double const knots[4] = {0, 0, 1, 1};
  double const p1[3] = {1, 0, -0.5}, p2[3] = {1, 0, 0.5};
  double const from[3] = {0, 0, -1}, to[3] = {0, 0, 0};
  double const kd = 0.8, intensity = 1, width = 2;
  TsyLong const four[2] = {4, 4}, one[1] = {1};
  TsyLong const indices[8] = {0, 1, 2, 3, 0, 1, 2, 3};
  TsyLong const clamp = TSY_MAPWRAP_CLAMP;
  void* light;
  void* object;
  unsigned shadow;
  char const* none = "none";

  tsyBegin();
  tsyErrorHandler(TSY_SEVERITY_WARNING, TSY_ACTION_PRINT);
  /* Made known here so that tsyFind() can look the name up when the space is marked further down. */
  tsyQuark("every_space");
  /* The returned token serves as a parameter name in the tsySurface() call, so the declaration has
     to come first. */
  shadow = tsyVariable("every_shadowname", TSY_CLASS_CONST, TSY_TYPE_STRING);
  /* The line break inside the text makes the writer handle a comment of more than one line. */
  tsyComment("every request of the bytestream\nand a second comment line");
  tsyFrameBegin();
  tsyRasterViewport(32, 24);
  tsyRasterOrigin(0, 0);
  tsyRasterAspect(1);
  /* The window is 8/3 wide and 2 high, the same 4:3 shape as the 32 by 24 raster with square
     pixels. */
  tsyImageWindow(-4.0 / 3.0, 4.0 / 3.0, -1, 1);
  tsyImageAspect(4.0 / 3.0);
  tsyImageCrop(0, 1, 0, 1);
  /* All three view requests are made in a row so that each gets into the stream. */
  tsyViewOrthographic();
  tsyViewIdentity();
  tsyViewPerspective(60);
  tsyClip(0.1, 100);
  tsyDepthOfField(0, 1);
  tsySampleAdaptive(0);
  tsySampleUniform(2, 2);
  tsySampleJitter(0.5);
  tsyFilter(TSY_FILTER_BOX);
  tsyFilterWidth(1, 1);
  tsyColorGain(1);
  tsyColorGamma(1);
  tsyColorQuantize(255, 0, 255);
  tsyColorJitter(0.5);
  tsyDepthQuantize(0, 0, 0);
  tsyDepthJitter(0);
  tsyOutputDisplay("every");
  tsyOutputFile(TSY_FORMAT_TIFF, "every.tif");
  tsyOutputSamples(TSY_SAMPLES_RGBA);
  tsyOutputResolution(72, 72, TSY_UNIT_INCH);
  tsyOutputCompression(TSY_COMPRESS_LZW);
  tsyHider(TSY_HIDER_ZBUFFER);
  tsyColorSpace(3, rgb, rgb);
  tsyTune(256, 16, 16);
  tsyMapMemory(1024);
  tsyOpacityLimit(0.996);
  tsyDisplaceLimit(8);
  tsySplitLimit(16);
  tsyShadowBias(0.003, 0.004);
  tsyMapPath(".");
  tsyTranslate(0, 0, 5);
  tsySceneBegin();
  /* Parameters are token and address pairs, and the closing 0 ends the list. The returned handle
     is what tsyLightSwitch() takes next. */
  light = tsyLightSource(TSY_DISTANT, TSY_INTENSITY, &intensity, TSY_FROM, from, TSY_TO, to, 0);
  tsyLightSwitch(light, 1);
  tsyAttributePush();
  tsyColor(red);
  tsyOpacity(half);
  tsyTextureCoordinates(0, 0, 1, 0, 0, 1, 1, 1);
  /* The string parameter is passed as the address of the char pointer, in the same way as the
     address of a double. */
  tsySurface(TSY_PLASTIC, TSY_KD, &kd, shadow, &none, 0);
  tsyAtmosphere(TSY_FOG, 0);
  /* The V form takes a count and two arrays instead of a list ended by 0. With a count of 0 both
     arrays may be null. */
  tsyAtmosphereV(TSY_DEPTHCUE, 0, 0, 0);
  tsyDisplacement(TSY_BUMPY, 0);
  tsyShadingRate(4);
  tsyShadingModel(TSY_SHADING_FLAT);
  tsyMatteObject(0);
  tsyBound(bound);
  tsyFlatness(0.5);
  tsyOrientation(TSY_ORIENT_LH);
  tsyBackface(0);
  tsyDiceBinary(0);
  tsyBoundDisplacement(0);
  tsyObjectName("every object");
  tsyGroupName("every group");
  tsyMatrixPush();
  tsyLoadIdentity();
  tsyLoadMatrix(identity);
  tsyMultMatrix(identity);
  tsyPerspective(90);
  /* Starts again from the identity, so the perspective matrix does not mix with the transforms
     that follow. */
  tsyLoadIdentity();
  tsyTranslate(0, 0, 5);
  tsyRotate(30, 0, 1, 0);
  tsyScale(0.5, 0.5, 0.5);
  tsySkew(0, 1, 0, 0, 0, 1, 0);
  tsyMarkSpace(tsyFind("every_space"));
  tsyMatrixPop();
  tsyPolygon(4, TSY_POINT, square, 0);
  tsyGeneralPolygon(1, four, TSY_POINT, square, 0);
  /* One polygon of four[0] = 4 vertices, picked from the square by indices 0 to 3. */
  tsyPolygonMesh(1, four, indices, TSY_POINT, square, 0);
  /* The general form adds a loop count per polygon: one[0] = 1 loop, which has four[0] = 4
     vertices. */
  tsyGeneralPolygonMesh(1, one, four, indices, TSY_POINT, square, 0);
  tsyBasis(TSY_BASIS_UV, TSY_BASIS_BEZIER);
  tsyCustomBasis(TSY_BASIS_V, identity, 4);
  tsyPatch(TSY_PATCH_BILINEAR, TSY_POINT, square, 0);
  tsyPatchMesh(TSY_PATCH_BICUBIC, 4, TSY_WRAP_NONPERIODIC, 4, TSY_WRAP_NONPERIODIC, TSY_POINT,
               grid, 0);
  tsyNurb(2, knots, 0, 1, 2, knots, 0, 1, TSY_POINT, square, 0);
  tsyNurbMesh(2, 2, knots, 0, 1, 2, 2, knots, 0, 1, TSY_POINT, square, 0);
  tsyAttributePop();
  tsySphere(1, -1, 1, 360, 0);
  tsyCone(1, 1, 1, 360, 0);
  tsyCylinder(1, -1, 1, 360, 0);
  tsyHyperboloid(p1, p2, 360, 0);
  tsyParaboloid(1, 0, 1, 360, 0);
  tsyDisk(0, 1, 360, 0);
  tsyTorus(1, 0.25, 0, 360, 360, 0);
  /* An empty definition is enough to get a handle, and it is closed before tsyObjectCall() uses
     it. */
  object = tsyObjectBegin();
  tsyObjectEnd();
  tsyObjectCall(object);
  /* The block holds the same sphere twice, one per motion sample, so the shape is in a motion
     block but does not move. */
  tsyMotionBegin();
  tsySphere(1, -1, 1, 360, 0);
  tsySphere(1, -1, 1, 360, 0);
  tsyMotionEnd();
  tsySceneEnd();
  tsyFrameEnd();
  tsyMakeTexture("every.tif", "every.tx", TSY_SWRAP, &clamp, TSY_SWIDTH, &width, 0);
  tsyMakeBump("every.tif", "every.bump", 0);
  tsyMakeSphereEnv("every.tif", "every.env", 0);
  /* Six face pictures come first, then the name of the map to write. The field of view borrows the
     variable width, since only an address of a double is needed. */
  tsyMakeCubeEnv("every.tif", "every.tif", "every.tif", "every.tif", "every.tif", "every.tif",
                 "every.cube", TSY_FOV, &width, 0);
  tsyMakeShadow("every.tif", "every.shad", 0);
  tsyEnd();
  return 0;
}
