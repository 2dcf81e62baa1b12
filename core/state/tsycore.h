// The core's flat call interface: one free function per request of the
// native interface. Each is a thin forwarder to the graphics state (gState),
// the current option level (gOption), the current attribute level (gAttrib),
// the current transform, the scene (gScene) or a function of `common`.
// The caller owns every array and string it passes; the core copies what it
// keeps. Light and object handles are opaque pointers owned by the core.
#ifndef TSY_CORE_STATE_TSYCORE_H
#define TSY_CORE_STATE_TSYCORE_H

#include "common/platform.h"

// A pixel filter: weight at offset (x, y) from the pixel centre, for the
// full filter widths xwidth and ywidth.
typedef double (*TsyFilterFunc)(double x, double y, double xwidth, double ywidth);
// A client's error handler and message printer.
typedef void (*TsyErrorHandlerFunc)(TsyLong code, TsyLong severity, char const* message);
typedef void (*TsyErrorPrinterFunc)(char const* message);
// A procedural primitive's callbacks.
typedef void (*TsySubdivideFunc)(void* data, double detail);
typedef void (*TsyFreeFunc)(void* data);

// Lifecycle and render loop (no nesting check).
void tsycoreBegin();
// Leaves gState null, so no other request can count on it afterwards. A later tsycoreBegin starts
// from the defaults again; options such as the viewport do not carry over from one run to the
// next.
void tsycoreEnd();
void tsycoreReset();
void tsycoreRenderInit();
short tsycoreRenderBucket();
TsyLong tsycoreProgress();
// How many images of this process could not be written (not created, a
// strip or the file's end not written, a scene that never ended).
TsyLong tsycoreImagesFailed();

// Tokens (no nesting check).
unsigned int tsycoreQuark(char const* name);
// The codes are the TSY_CLASS_ and TSY_TYPE_ values of tsy.h: 0xD01 with 0xE03 declares a constant
// float. tsycoreGetClass and tsycoreGetType give the same two codes back for the returned id,
// while a plain name entered by tsycoreQuark has class 0xD00.
unsigned int tsycoreVariable(char const* name, int tokenClass, int tokenType);
unsigned int tsycoreFind(char const* name);
char* tsycoreGetString(unsigned int token);
int tsycoreGetClass(unsigned int token);
int tsycoreGetType(unsigned int token);

// Blocks.
void tsycoreFrameBegin();
void tsycoreFrameEnd();
void tsycoreSceneBegin();
void tsycoreSceneEnd();
void tsycoreAttributePush();
void tsycoreAttributePop();
void tsycoreMatrixPush();
void tsycoreMatrixPop();
// The returned handle is what tsycoreObjectCall takes later. While the block is open the core is
// in object mode, which nesting checks refuse for many requests; the map-making calls still run in
// it.
void* tsycoreObjectBegin();
void tsycoreObjectEnd();
void tsycoreMotionBegin();
void tsycoreMotionEnd();

// Options.
void tsycoreRasterViewport(TsyLong xres, TsyLong yres);
void tsycoreRasterOrigin(TsyLong x, TsyLong y);
void tsycoreRasterAspect(double aspect);
void tsycoreImageWindow(double left, double right, double bottom, double top);
void tsycoreImageAspect(double aspect);
void tsycoreImageCrop(double xmin, double xmax, double ymin, double ymax);
void tsycoreViewOrthographic();
void tsycoreViewPerspective(double fov);
void tsycoreViewIdentity();
void tsycoreClip(double nearDistance, double farDistance);
void tsycoreDepthOfField(double aperture, double focaldistance);
void tsycoreSampleAdaptive(double threshold);
void tsycoreSampleUniform(double xsamples, double ysamples);
void tsycoreSampleJitter(double jitter);
void tsycoreFilter(int filter);
void tsycoreCustomFilter(TsyFilterFunc filter);
void tsycoreFilterWidth(double xwidth, double ywidth);
void tsycoreColorGain(double gain);
void tsycoreColorGamma(double gamma);
void tsycoreColorQuantize(TsyLong one, TsyLong min, TsyLong max);
void tsycoreColorJitter(double amplitude);
void tsycoreDepthQuantize(TsyLong one, TsyLong min, TsyLong max);
void tsycoreDepthJitter(double amplitude);
void tsycoreOutputDisplay(char const* name);
// The one format code is 0x201, TIFF. Which channels go into the file is chosen separately, by
// tsycoreOutputSamples.
void tsycoreOutputFile(int format, char const* name);
void tsycoreOutputSamples(int samples);
void tsycoreOutputResolution(double xres, double yres, int unit);
void tsycoreOutputCompression(int compression);
void tsycoreHider(int hider);
void tsycoreColorSpace(TsyLong n, double const* nRGB, double const* RGBn);
void tsycoreTune(TsyLong gridsize, TsyLong bucketwidth, TsyLong bucketheight);
void tsycoreMapMemory(TsyLong kilobytes);
void tsycoreOpacityLimit(double limit);
void tsycoreDisplaceLimit(TsyLong pixels);
void tsycoreSplitLimit(TsyLong splits);
void tsycoreShadowBias(double min, double max);
void tsycoreMapPath(char const* path);
// The number of colour samples of gOption, without any check.
TsyLong tsycoreColorSamples();

// Attributes.
void tsycoreColor(double const* color);
void tsycoreOpacity(double const* opacity);
void tsycoreTextureCoordinates(double s1, double t1, double s2, double t2, double s3, double t3,
                               double s4, double t4);
// tokens and values are parallel arrays of n entries: values[i] points to the data of tokens[i].
// With n 0 both may be null, and the light is made with no parameters given. The result is the
// handle that tsycoreLightSwitch expects.
void* tsycoreLightSource(unsigned int shader, TsyLong n, unsigned int const* tokens,
                         void* const* values);
void tsycoreLightSwitch(void const* light, short on);
void tsycoreSurface(unsigned int shader, TsyLong n, unsigned int const* tokens, void* const* values);
void tsycoreAtmosphere(unsigned int shader, TsyLong n, unsigned int const* tokens,
                       void* const* values);
void tsycoreDisplacement(unsigned int shader, TsyLong n, unsigned int const* tokens,
                         void* const* values);
void tsycoreShadingRate(double rate);
void tsycoreShadingModel(int interpolation);
void tsycoreMatteObject(short on);
void tsycoreBound(double const* bound);
void tsycoreFlatness(double pixels);
void tsycoreOrientation(int orientation);
void tsycoreBackface(short on);
void tsycoreBasis(int target, int basis);
void tsycoreCustomBasis(int target, double const (*basis)[4], TsyLong step);
void tsycoreDiceBinary(short on);
void tsycoreBoundDisplacement(double distance);
void tsycoreObjectName(char const* name);
void tsycoreGroupName(char const* name);

// Transforms: inside a motion block they change the shutter-close transform.
void tsycoreLoadIdentity();
void tsycoreLoadMatrix(double const (*m)[4]);
// Puts m in front of the current matrix, so the newest transform acts on a point first. After a
// translation by (1, 0, 0) and then a 90 degree turn about z, a scale by 2 takes (1, 0, 0) to (2,
// 0, 0), then to (0, 2, 0), then to (1, 2, 0).
void tsycoreMultMatrix(double const (*m)[4]);
void tsycorePerspective(double fov);
void tsycoreTranslate(double dx, double dy, double dz);
// The angle is in degrees and (dx, dy, dz) is the axis: 90 about (0, 0, 1) turns (1, 0, 0) into
// (0, 1, 0).
void tsycoreRotate(double angle, double dx, double dy, double dz);
void tsycoreScale(double sx, double sy, double sz);
void tsycoreSkew(double angle, double dx1, double dy1, double dz1, double dx2, double dy2,
                 double dz2);

// Coordinate systems.
void tsycoreMarkSpace(unsigned int space);
double (*tsycoreProjectPoints(unsigned int from, unsigned int to, TsyLong n,
                              double (*points)[3]))[3];

// Primitives.
void tsycorePolygon(TsyLong nvertices, TsyLong n, unsigned int const* tokens, void* const* values);
void tsycoreGeneralPolygon(TsyLong nloops, TsyLong const* nvertices, TsyLong n,
                           unsigned int const* tokens, void* const* values);
// nvertices holds npolys counts, and vertices holds the point indices of the polygons end to end,
// so its length is the sum of the counts. Two triangles that share an edge give nvertices {3, 3}
// and six indices such as {0, 1, 2, 2, 1, 3}, over four points.
void tsycorePolygonMesh(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices,
                        TsyLong n, unsigned int const* tokens, void* const* values);
// One level deeper than tsycorePolygonMesh: nloops has npolys entries, nvertices has one entry per
// loop (the sum of nloops), and vertices has the sum of nvertices. A single square with a
// triangular hole is nloops {2}, nvertices {4, 3} and seven indices.
void tsycoreGeneralPolygonMesh(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                               TsyLong const* vertices, TsyLong n, unsigned int const* tokens,
                               void* const* values);
void tsycorePatch(int type, TsyLong n, unsigned int const* tokens, void* const* values);
void tsycorePatchMesh(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                      unsigned int const* tokens, void* const* values);
void tsycoreNurb(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
                 double const* vknot, double vmin, double vmax, TsyLong n,
                 unsigned int const* tokens, void* const* values);
void tsycoreNurbMesh(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                     TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                     TsyLong n, unsigned int const* tokens, void* const* values);
void tsycoreSphere(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                   unsigned int const* tokens, void* const* values);
void tsycoreCone(double radius, double height, double cutheight, double thetamax, TsyLong n,
                 unsigned int const* tokens, void* const* values);
void tsycoreCylinder(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                     unsigned int const* tokens, void* const* values);
void tsycoreHyperboloid(double const* point1, double const* point2, double thetamax, TsyLong n,
                        unsigned int const* tokens, void* const* values);
void tsycoreParaboloid(double rmax, double zmin, double zmax, double thetamax, TsyLong n,
                       unsigned int const* tokens, void* const* values);
void tsycoreDisk(double innerradius, double outerradius, double thetamax, TsyLong n,
                 unsigned int const* tokens, void* const* values);
void tsycoreTorus(double majorradius, double minorradius, double phimin, double phimax,
                  double thetamax, TsyLong n, unsigned int const* tokens, void* const* values);
// data is an untyped pointer here; each callback has a void pointer parameter for it, so the
// client's own functions are what give it a type.
void tsycoreProcedural(void* data, double const* bound, TsySubdivideFunc subdivide,
                       TsyFreeFunc free);
// The nesting check comes before the handle is looked up: outside a scene even a wrong handle is
// reported as code 8, and inside one as code 13, "unknown object handle".
void tsycoreObjectCall(void const* object);

// Map making (no nesting check).
void tsycoreMakeTexture(char const* picture, char const* name, TsyLong n,
                        unsigned int const* tokens, void* const* values);
void tsycoreMakeBump(char const* picture, char const* name, TsyLong n, unsigned int const* tokens,
                     void* const* values);
void tsycoreMakeSphereEnv(char const* picture, char const* name, TsyLong n,
                          unsigned int const* tokens, void* const* values);
// The faces go in pairs by axis, positive side first, and the map's own name follows the six
// pictures. Each face has its own images in the map: six 2 by 2 pictures give 12 directories, two
// per face.
void tsycoreMakeCubeEnv(char const* px, char const* nx, char const* py, char const* ny,
                        char const* pz, char const* nz, char const* name, TsyLong n,
                        unsigned int const* tokens, void* const* values);
// picture has to be a depth image written by this renderer. Another picture is reported as an
// error and no file is left under name.
void tsycoreMakeShadow(char const* picture, char const* name, TsyLong n,
                       unsigned int const* tokens, void* const* values);

// Error handling (no nesting check).
void tsycoreErrorFuncName(char const* name);
void tsycoreErrorHandler(int severities, int action);
void tsycoreCustomErrorHandler(int severities, TsyErrorHandlerFunc handler);
void tsycoreErrorPrinter(TsyErrorPrinterFunc printer);
TsyLong tsycoreLastError();

#endif
