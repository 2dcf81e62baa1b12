// The native call interface over the core. Every call names itself to the
// core (so that the core's messages carry the request's name), collects a
// variadic parameter list into counted arrays, calls the core function of the
// same stem and clears the name again. An allocation failure inside the core
// surfaces here as std::bad_alloc (after the core's hook reported it); it
// never crosses the C boundary: the call then returns its neutral result.
#include "interfaces/render/include/tsy.h"

#include <cstdarg>
#include <new>

#include "common/enums.h"
#include "core/state/tsycore.h"
#include "interfaces/render/collect.h"
#include "interfaces/render/programs.h"

namespace {

// Names the call for its whole duration; the name is cleared, not restored.
class Named {
 public:
  // The name goes to the core before the wrapped call starts. The macros pass string literals
  // here, which live as long as the program, so the pointer stays valid even if the core keeps it
  // rather than the text.
  explicit Named(char const* name) { tsycoreErrorFuncName(name); }
  // Runs when the macro's block is left, on the normal path and after a caught std::bad_alloc
  // alike, because the object is declared outside the try block. As the slot is set to null, a
  // named call made while another is still running leaves the outer one nameless: with tsyColor
  // called inside tsySurface, messages after tsyColor returns no longer carry "tsySurface".
  ~Named() { tsycoreErrorFuncName(nullptr); }
  // A copy would clear the name in its own destructor while the original call was still running,
  // so copying is ruled out.
  Named(Named const&) = delete;
  Named& operator=(Named const&) = delete;
};

}  // namespace

// A named call without a list.
#define TSY_NAMED(NAME, CALL)        \
  do {                               \
    Named named_(NAME);              \
    try {                            \
      CALL;                          \
    } catch (std::bad_alloc const&) { \
    }                                \
  } while (0)

// A named variadic call: P_ holds the collected list inside CALL.
#define TSY_LISTED(NAME, LAST, CALL)           \
  do {                                         \
    Named named_(NAME);                        \
    va_list ap_;                               \
    va_start(ap_, LAST);                       \
    try {                                      \
      CollectedParameters P_(ap_);             \
      CALL;                                    \
    } catch (std::bad_alloc const&) {          \
    }                                          \
    va_end(ap_);                               \
  } while (0)

// Supplies three arguments at once, in the same order in which the V calls take n, tokens and
// values, so both forms can share one core function. P_ is declared inside the try block of
// TSY_LISTED, so this works only within that macro's CALL. P_ is destroyed as the block ends, so
// the arrays it provides serve the one core call and must not be kept by code added here.
#define TSY_LIST P_.count(), P_.tokens(), P_.values()

// An unnamed call.
#define TSY_PLAIN(CALL)               \
  do {                                \
    try {                             \
      CALL;                           \
    } catch (std::bad_alloc const&) { \
    }                                 \
  } while (0)

extern "C" {

// Lifecycle, tokens and the client-driven render loop.
void tsyBegin(void) { TSY_NAMED("tsyBegin", tsycoreBegin()); }
// The name is set before the core begins and cleared after it has ended, so tsycoreErrorFuncName
// has to work outside the begin and end pair: tsyBegin calls it before tsycoreBegin, and here the
// destructor calls it after tsycoreEnd has returned.
void tsyEnd(void) { TSY_NAMED("tsyEnd", tsycoreEnd()); }
// Goes through TSY_PLAIN, which neither sets nor clears the name. Called in the middle of a named
// call, it leaves that call's name in place.
void tsyReset(void) { TSY_PLAIN(tsycoreReset()); }
unsigned int tsyQuark(char const* name) {
  // The result is declared outside the macro because the macro is a statement, not an expression.
  // If the core throws, the assignment never takes place and the starting value is what the caller
  // gets; the other calls that return something follow the same pattern.
  unsigned int r = 0;
  TSY_NAMED("tsyQuark", r = tsycoreQuark(name));
  return r;
}
unsigned int tsyVariable(char const* name, int tokenClass, int tokenType) {
  unsigned int r = 0;
  TSY_NAMED("tsyVariable", r = tsycoreVariable(name, tokenClass, tokenType));
  return r;
}
// Unlike tsyQuark and tsyVariable, the lookup runs without a name of its own. A message raised in
// it would carry whatever name is current, and a surrounding named call keeps its name.
unsigned int tsyFind(char const* name) {
  unsigned int r = 0;
  TSY_PLAIN(r = tsycoreFind(name));
  return r;
}
// Hands out the core's own pointer; no copy is made at this level. Null is returned if an
// allocation failed.
char* tsyGetString(unsigned int token) {
  char* r = nullptr;
  TSY_PLAIN(r = tsycoreGetString(token));
  return r;
}
int tsyGetClass(unsigned int token) {
  // The neutral result is the enumerator for no class rather than a literal 0, so a failed call
  // gives an answer from the same set of values as a successful one. tsyGetType does the same with
  // kTypeNone.
  int r = kClassNone;
  TSY_PLAIN(r = tsycoreGetClass(token));
  return r;
}
int tsyGetType(unsigned int token) {
  int r = kTypeNone;
  TSY_PLAIN(r = tsycoreGetType(token));
  return r;
}
// Names itself "tsySceneEnd", as tsyRenderBucket and tsySceneEnd itself do. A message from a
// client-driven render therefore reads the same as one from a render run by tsySceneEnd, and the
// name alone does not tell which of the three calls was made.
void tsyRenderInit(void) { TSY_NAMED("tsySceneEnd", tsycoreRenderInit()); }
// A caller looping on this result gets 0 after an allocation failure, whatever the core would have
// answered, so the loop condition has to cope with that value.
short tsyRenderBucket(void) {
  short r = 0;
  TSY_NAMED("tsySceneEnd", r = tsycoreRenderBucket());
  return r;
}
// Unnamed, so asking for progress while a named call is active, for instance from a callback, does
// not wipe that call's name.
TsyLong tsyProgress(void) {
  TsyLong r = 0;
  TSY_PLAIN(r = tsycoreProgress());
  return r;
}
// Declared in programs.h for the project's own programs, hence the extra include above. The count
// covers the whole process, so a program compares two readings: 2 before a scene and 3 after it
// mean that one image failed in between.
TsyLong tsyImagesFailed(void) {
  TsyLong r = 0;
  TSY_PLAIN(r = tsycoreImagesFailed());
  return r;
}

// Blocks.
void tsyFrameBegin(void) { TSY_NAMED("tsyFrameBegin", tsycoreFrameBegin()); }
void tsyFrameEnd(void) { TSY_NAMED("tsyFrameEnd", tsycoreFrameEnd()); }
void tsySceneBegin(void) { TSY_NAMED("tsySceneBegin", tsycoreSceneBegin()); }
void tsySceneEnd(void) { TSY_NAMED("tsySceneEnd", tsycoreSceneEnd()); }
void tsyAttributePush(void) { TSY_NAMED("tsyAttributePush", tsycoreAttributePush()); }
void tsyAttributePop(void) { TSY_NAMED("tsyAttributePop", tsycoreAttributePop()); }
void tsyMatrixPush(void) { TSY_NAMED("tsyMatrixPush", tsycoreMatrixPush()); }
void tsyMatrixPop(void) { TSY_NAMED("tsyMatrixPop", tsycoreMatrixPop()); }
// The handle is opaque at this level: it is returned as the core made it and later passed back
// through tsyObjectCall without being looked at. An allocation failure yields null, which a client
// should test before using the handle.
void* tsyObjectBegin(void) {
  void* r = nullptr;
  TSY_NAMED("tsyObjectBegin", r = tsycoreObjectBegin());
  return r;
}
void tsyObjectEnd(void) { TSY_NAMED("tsyObjectEnd", tsycoreObjectEnd()); }
void tsyObjectCall(void const* object) { TSY_NAMED("tsyObjectCall", tsycoreObjectCall(object)); }
void tsyMotionBegin(void) { TSY_NAMED("tsyMotionBegin", tsycoreMotionBegin()); }
void tsyMotionEnd(void) { TSY_NAMED("tsyMotionEnd", tsycoreMotionEnd()); }

// Camera, image and output options.
void tsyRasterViewport(TsyLong xres, TsyLong yres) {
  // No range is checked at this level, here or in the other option calls. A zero or negative size
  // reaches the core exactly as the client gave it, and judging it is left to the core.
  TSY_NAMED("tsyRasterViewport", tsycoreRasterViewport(xres, yres));
}
void tsyRasterOrigin(TsyLong x, TsyLong y) {
  TSY_NAMED("tsyRasterOrigin", tsycoreRasterOrigin(x, y));
}
void tsyRasterAspect(double aspect) { TSY_NAMED("tsyRasterAspect", tsycoreRasterAspect(aspect)); }
void tsyImageWindow(double left, double right, double bottom, double top) {
  // The order is left, right, bottom, top: both horizontal limits come first, as in tsyImageCrop
  // with xmin, xmax, ymin, ymax. All four are doubles, so the compiler cannot catch a swapped pair
  // when this line is edited.
  TSY_NAMED("tsyImageWindow", tsycoreImageWindow(left, right, bottom, top));
}
void tsyImageAspect(double aspect) { TSY_NAMED("tsyImageAspect", tsycoreImageAspect(aspect)); }
void tsyImageCrop(double xmin, double xmax, double ymin, double ymax) {
  TSY_NAMED("tsyImageCrop", tsycoreImageCrop(xmin, xmax, ymin, ymax));
}
void tsyViewOrthographic(void) { TSY_NAMED("tsyViewOrthographic", tsycoreViewOrthographic()); }
void tsyViewIdentity(void) { TSY_NAMED("tsyViewIdentity", tsycoreViewIdentity()); }
void tsyViewPerspective(double fov) {
  TSY_NAMED("tsyViewPerspective", tsycoreViewPerspective(fov));
}
void tsyClip(double nearDistance, double farDistance) {
  TSY_NAMED("tsyClip", tsycoreClip(nearDistance, farDistance));
}
void tsyDepthOfField(double aperture, double focaldistance) {
  TSY_NAMED("tsyDepthOfField", tsycoreDepthOfField(aperture, focaldistance));
}
void tsySampleAdaptive(double threshold) {
  TSY_NAMED("tsySampleAdaptive", tsycoreSampleAdaptive(threshold));
}
void tsySampleUniform(double xsamples, double ysamples) {
  TSY_NAMED("tsySampleUniform", tsycoreSampleUniform(xsamples, ysamples));
}
void tsySampleJitter(double jitter) { TSY_NAMED("tsySampleJitter", tsycoreSampleJitter(jitter)); }
void tsyFilter(int filter) { TSY_NAMED("tsyFilter", tsycoreFilter(filter)); }
// Takes a client function where tsyFilter takes a number. The two end in different core functions,
// so how one replaces the other is settled in the core and not here.
void tsyCustomFilter(TsyFilterFunc filter) {
  TSY_NAMED("tsyCustomFilter", tsycoreCustomFilter(filter));
}
void tsyFilterWidth(double xwidth, double ywidth) {
  TSY_NAMED("tsyFilterWidth", tsycoreFilterWidth(xwidth, ywidth));
}
void tsyColorGain(double gain) { TSY_NAMED("tsyColorGain", tsycoreColorGain(gain)); }
void tsyColorGamma(double gamma) { TSY_NAMED("tsyColorGamma", tsycoreColorGamma(gamma)); }
// Shares its argument order with tsyDepthQuantize: one first, then the limits, as in
// tsyColorQuantize(255, 0, 255). Three integers of one type give no compile-time protection
// against a mix-up.
void tsyColorQuantize(TsyLong one, TsyLong min, TsyLong max) {
  TSY_NAMED("tsyColorQuantize", tsycoreColorQuantize(one, min, max));
}
void tsyDepthQuantize(TsyLong one, TsyLong min, TsyLong max) {
  TSY_NAMED("tsyDepthQuantize", tsycoreDepthQuantize(one, min, max));
}
void tsyColorJitter(double amplitude) {
  TSY_NAMED("tsyColorJitter", tsycoreColorJitter(amplitude));
}
void tsyDepthJitter(double amplitude) {
  TSY_NAMED("tsyDepthJitter", tsycoreDepthJitter(amplitude));
}
void tsyOutputDisplay(char const* name) {
  TSY_NAMED("tsyOutputDisplay", tsycoreOutputDisplay(name));
}
// The format crosses the C boundary as a plain int, as the filter, hider, unit and compression do.
// A number outside the known values therefore compiles and travels on to the core unchanged.
void tsyOutputFile(int format, char const* name) {
  TSY_NAMED("tsyOutputFile", tsycoreOutputFile(format, name));
}
void tsyOutputSamples(int samples) {
  TSY_NAMED("tsyOutputSamples", tsycoreOutputSamples(samples));
}
void tsyOutputResolution(double xres, double yres, int unit) {
  TSY_NAMED("tsyOutputResolution", tsycoreOutputResolution(xres, yres, unit));
}
void tsyOutputCompression(int compression) {
  TSY_NAMED("tsyOutputCompression", tsycoreOutputCompression(compression));
}
void tsyHider(int hider) { TSY_NAMED("tsyHider", tsycoreHider(hider)); }
// Both tables come as bare pointers with n as the only size information, so the caller answers for
// their being long enough for that n. Nothing is read from them at this level.
void tsyColorSpace(TsyLong n, double const* nRGB, double const* RGBn) {
  TSY_NAMED("tsyColorSpace", tsycoreColorSpace(n, nRGB, RGBn));
}
void tsyTune(TsyLong gridsize, TsyLong bucketwidth, TsyLong bucketheight) {
  TSY_NAMED("tsyTune", tsycoreTune(gridsize, bucketwidth, bucketheight));
}
void tsyMapMemory(TsyLong kilobytes) { TSY_NAMED("tsyMapMemory", tsycoreMapMemory(kilobytes)); }
void tsyOpacityLimit(double limit) { TSY_NAMED("tsyOpacityLimit", tsycoreOpacityLimit(limit)); }
void tsyDisplaceLimit(TsyLong pixels) {
  TSY_NAMED("tsyDisplaceLimit", tsycoreDisplaceLimit(pixels));
}
void tsySplitLimit(TsyLong splits) { TSY_NAMED("tsySplitLimit", tsycoreSplitLimit(splits)); }
void tsyShadowBias(double min, double max) {
  TSY_NAMED("tsyShadowBias", tsycoreShadowBias(min, max));
}
void tsyMapPath(char const* path) { TSY_NAMED("tsyMapPath", tsycoreMapPath(path)); }

// Attributes and shaders.
void tsyColor(double const* color) { TSY_NAMED("tsyColor", tsycoreColor(color)); }
void tsyOpacity(double const* opacity) { TSY_NAMED("tsyOpacity", tsycoreOpacity(opacity)); }
void tsyTextureCoordinates(double s1, double t1, double s2, double t2, double s3, double t3,
                           double s4, double t4) {
  TSY_NAMED("tsyTextureCoordinates", tsycoreTextureCoordinates(s1, t1, s2, t2, s3, t3, s4, t4));
}
// The assignment sits inside the listed call, so r stays null both when collecting the list runs
// out of memory and when the core does. The handle is what tsyLightSwitch later takes.
void* tsyLightSource(unsigned int shader, ...) {
  void* r = nullptr;
  TSY_LISTED("tsyLightSource", shader, r = tsycoreLightSource(shader, TSY_LIST));
  return r;
}
// Reaches the same core function as tsyLightSource, but with the caller's arrays passed straight
// through and nothing collected. The name differs, so a message shows which of the two forms the
// client used. The same holds for the other pairs with and without V.
void* tsyLightSourceV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                      void* const* values) {
  void* r = nullptr;
  TSY_NAMED("tsyLightSourceV", r = tsycoreLightSource(shader, n, tokens, values));
  return r;
}
// The switch is a short and is handed on as given, not reduced to 0 or 1: a client passing 2 has 2
// forwarded. tsyMatteObject, tsyBackface and tsyDiceBinary treat their flags alike.
void tsyLightSwitch(void const* light, short on) {
  TSY_NAMED("tsyLightSwitch", tsycoreLightSwitch(light, on));
}
void tsySurface(unsigned int shader, ...) {
  // The second macro argument must be the last named parameter, because va_start begins reading
  // right after it. If a parameter is ever added before the ellipsis, this argument has to change
  // with it.
  TSY_LISTED("tsySurface", shader, tsycoreSurface(shader, TSY_LIST));
}
void tsySurfaceV(unsigned int shader, TsyLong n, unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsySurfaceV", tsycoreSurface(shader, n, tokens, values));
}
void tsyAtmosphere(unsigned int shader, ...) {
  TSY_LISTED("tsyAtmosphere", shader, tsycoreAtmosphere(shader, TSY_LIST));
}
void tsyAtmosphereV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                    void* const* values) {
  TSY_NAMED("tsyAtmosphereV", tsycoreAtmosphere(shader, n, tokens, values));
}
void tsyDisplacement(unsigned int shader, ...) {
  TSY_LISTED("tsyDisplacement", shader, tsycoreDisplacement(shader, TSY_LIST));
}
void tsyDisplacementV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                      void* const* values) {
  TSY_NAMED("tsyDisplacementV", tsycoreDisplacement(shader, n, tokens, values));
}
void tsyShadingRate(double rate) { TSY_NAMED("tsyShadingRate", tsycoreShadingRate(rate)); }
void tsyShadingModel(int interpolation) {
  TSY_NAMED("tsyShadingModel", tsycoreShadingModel(interpolation));
}
void tsyMatteObject(short on) { TSY_NAMED("tsyMatteObject", tsycoreMatteObject(on)); }
void tsyBound(double const* bound) { TSY_NAMED("tsyBound", tsycoreBound(bound)); }
void tsyFlatness(double pixels) { TSY_NAMED("tsyFlatness", tsycoreFlatness(pixels)); }
void tsyOrientation(int orientation) {
  TSY_NAMED("tsyOrientation", tsycoreOrientation(orientation));
}
void tsyBackface(short on) { TSY_NAMED("tsyBackface", tsycoreBackface(on)); }
void tsyBasis(int target, int basis) { TSY_NAMED("tsyBasis", tsycoreBasis(target, basis)); }
// Besides the matrix, this form takes a step, which tsyBasis has no place for. The pointer type
// fixes four columns for each row but not the number of rows, so a matrix that is too short is not
// noticed by the compiler.
void tsyCustomBasis(int target, double const (*basis)[4], TsyLong step) {
  TSY_NAMED("tsyCustomBasis", tsycoreCustomBasis(target, basis, step));
}
void tsyDiceBinary(short on) { TSY_NAMED("tsyDiceBinary", tsycoreDiceBinary(on)); }
void tsyBoundDisplacement(double distance) {
  TSY_NAMED("tsyBoundDisplacement", tsycoreBoundDisplacement(distance));
}
void tsyObjectName(char const* name) { TSY_NAMED("tsyObjectName", tsycoreObjectName(name)); }
void tsyGroupName(char const* name) { TSY_NAMED("tsyGroupName", tsycoreGroupName(name)); }

// Transforms and coordinate systems.
void tsyLoadIdentity(void) { TSY_NAMED("tsyLoadIdentity", tsycoreLoadIdentity()); }
// In C before C23 a plain double (*)[4] does not convert implicitly to this pointer to const rows,
// so C clients with a non-const matrix need a cast. C++ clients do not.
void tsyLoadMatrix(double const (*matrix)[4]) {
  TSY_NAMED("tsyLoadMatrix", tsycoreLoadMatrix(matrix));
}
void tsyMultMatrix(double const (*matrix)[4]) {
  TSY_NAMED("tsyMultMatrix", tsycoreMultMatrix(matrix));
}
void tsyPerspective(double fov) { TSY_NAMED("tsyPerspective", tsycorePerspective(fov)); }
void tsyTranslate(double dx, double dy, double dz) {
  TSY_NAMED("tsyTranslate", tsycoreTranslate(dx, dy, dz));
}
void tsyRotate(double angle, double dx, double dy, double dz) {
  TSY_NAMED("tsyRotate", tsycoreRotate(angle, dx, dy, dz));
}
void tsyScale(double sx, double sy, double sz) { TSY_NAMED("tsyScale", tsycoreScale(sx, sy, sz)); }
void tsySkew(double angle, double dx1, double dy1, double dz1, double dx2, double dy2,
             double dz2) {
  TSY_NAMED("tsySkew", tsycoreSkew(angle, dx1, dy1, dz1, dx2, dy2, dz2));
}
void tsyMarkSpace(unsigned int space) { TSY_NAMED("tsyMarkSpace", tsycoreMarkSpace(space)); }
// Read from the inside out, this is a function returning a pointer to rows of three doubles, the
// same shape as its points argument: n = 2 means two rows, or six doubles. The points are not
// const, so the signature lets the core write into them. Null comes back after an allocation
// failure.
double (*tsyProjectPoints(unsigned int from, unsigned int to, TsyLong n, double (*points)[3]))[3] {
  double(*r)[3] = nullptr;
  TSY_NAMED("tsyProjectPoints", r = tsycoreProjectPoints(from, to, n, points));
  return r;
}

// Primitives.
void tsyPolygon(TsyLong nvertices, ...) {
  // The vertex count is an ordinary argument and not part of the list. A call with 4 vertices and
  // a list of one token and its value reaches the core as nvertices 4, count 1 and the two arrays,
  // just as tsyPolygonV(4, 1, tokens, values) would.
  TSY_LISTED("tsyPolygon", nvertices, tsycorePolygon(nvertices, TSY_LIST));
}
void tsyPolygonV(TsyLong nvertices, TsyLong n, unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyPolygonV", tsycorePolygon(nvertices, n, tokens, values));
}
void tsyGeneralPolygon(TsyLong nloops, TsyLong const* nvertices, ...) {
  // The list starts after nvertices, not after nloops, since va_start needs the parameter directly
  // before the ellipsis. The mesh calls name vertices for the same reason.
  TSY_LISTED("tsyGeneralPolygon", nvertices, tsycoreGeneralPolygon(nloops, nvertices, TSY_LIST));
}
void tsyGeneralPolygonV(TsyLong nloops, TsyLong const* nvertices, TsyLong n,
                        unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyGeneralPolygonV", tsycoreGeneralPolygon(nloops, nvertices, n, tokens, values));
}
void tsyPolygonMesh(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices, ...) {
  TSY_LISTED("tsyPolygonMesh", vertices,
             tsycorePolygonMesh(npolys, nvertices, vertices, TSY_LIST));
}
void tsyPolygonMeshV(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices,
                     TsyLong n, unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyPolygonMeshV", tsycorePolygonMesh(npolys, nvertices, vertices, n, tokens, values));
}
void tsyGeneralPolygonMesh(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                           TsyLong const* vertices, ...) {
  TSY_LISTED("tsyGeneralPolygonMesh", vertices,
             tsycoreGeneralPolygonMesh(npolys, nloops, nvertices, vertices, TSY_LIST));
}
void tsyGeneralPolygonMeshV(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                            TsyLong const* vertices, TsyLong n, unsigned int const* tokens,
                            void* const* values) {
  // Two integer counts are in play: npolys at the front belongs to the geometry, while n just
  // before the tokens is the length of the parameter list.
  TSY_NAMED("tsyGeneralPolygonMeshV",
            tsycoreGeneralPolygonMesh(npolys, nloops, nvertices, vertices, n, tokens, values));
}
void tsyPatch(int type, ...) { TSY_LISTED("tsyPatch", type, tsycorePatch(type, TSY_LIST)); }
void tsyPatchV(int type, TsyLong n, unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyPatchV", tsycorePatch(type, n, tokens, values));
}
void tsyPatchMesh(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, ...) {
  TSY_LISTED("tsyPatchMesh", vwrap, tsycorePatchMesh(type, nu, uwrap, nv, vwrap, TSY_LIST));
}
void tsyPatchMeshV(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                   unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyPatchMeshV", tsycorePatchMesh(type, nu, uwrap, nv, vwrap, n, tokens, values));
}
void tsyNurb(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
             double const* vknot, double vmin, double vmax, ...) {
  // The last named parameter is a double, which va_start accepts. A float there would be undefined
  // behaviour, since default argument promotion turns float into double; short has the same
  // problem. Keep this in mind when changing the signature of any variadic call.
  TSY_LISTED("tsyNurb", vmax,
             tsycoreNurb(uorder, uknot, umin, umax, vorder, vknot, vmin, vmax, TSY_LIST));
}
// The knot arrays arrive without lengths, so only the caller can see to it that they match the
// given orders. The parameter list keeps its fixed place at the end: n, tokens, values.
void tsyNurbV(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
              double const* vknot, double vmin, double vmax, TsyLong n,
              unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyNurbV", tsycoreNurb(uorder, uknot, umin, umax, vorder, vknot, vmin, vmax, n,
                                    tokens, values));
}
void tsyNurbMesh(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                 TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax, ...) {
  TSY_LISTED("tsyNurbMesh", vmax,
             tsycoreNurbMesh(nu, uorder, uknot, umin, umax, nv, vorder, vknot, vmin, vmax,
                             TSY_LIST));
}
// Adds nu and nv to the arguments of tsyNurbV, each placed directly before the order for its
// direction. Counts and orders are all TsyLong, so a swapped pair would still compile.
void tsyNurbMeshV(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                  TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                  TsyLong n, unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyNurbMeshV", tsycoreNurbMesh(nu, uorder, uknot, umin, umax, nv, vorder, vknot,
                                            vmin, vmax, n, tokens, values));
}
void tsySphere(double radius, double zmin, double zmax, double thetamax, ...) {
  // Arguments after thetamax have no types in the prototype, so the compiler neither converts nor
  // checks them. Through tsySphereV every argument is checked against a declared type.
  TSY_LISTED("tsySphere", thetamax, tsycoreSphere(radius, zmin, zmax, thetamax, TSY_LIST));
}
void tsySphereV(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsySphereV", tsycoreSphere(radius, zmin, zmax, thetamax, n, tokens, values));
}
void tsyCone(double radius, double height, double cutheight, double thetamax, ...) {
  TSY_LISTED("tsyCone", thetamax, tsycoreCone(radius, height, cutheight, thetamax, TSY_LIST));
}
void tsyConeV(double radius, double height, double cutheight, double thetamax, TsyLong n,
              unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyConeV", tsycoreCone(radius, height, cutheight, thetamax, n, tokens, values));
}
void tsyCylinder(double radius, double zmin, double zmax, double thetamax, ...) {
  TSY_LISTED("tsyCylinder", thetamax, tsycoreCylinder(radius, zmin, zmax, thetamax, TSY_LIST));
}
void tsyCylinderV(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                  unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyCylinderV", tsycoreCylinder(radius, zmin, zmax, thetamax, n, tokens, values));
}
void tsyHyperboloid(double const* point1, double const* point2, double thetamax, ...) {
  // The two points are passed as pointers and not dereferenced at this level, so their contents
  // matter only once the core reads them.
  TSY_LISTED("tsyHyperboloid", thetamax, tsycoreHyperboloid(point1, point2, thetamax, TSY_LIST));
}
void tsyHyperboloidV(double const* point1, double const* point2, double thetamax, TsyLong n,
                     unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyHyperboloidV", tsycoreHyperboloid(point1, point2, thetamax, n, tokens, values));
}
void tsyParaboloid(double rmax, double zmin, double zmax, double thetamax, ...) {
  TSY_LISTED("tsyParaboloid", thetamax, tsycoreParaboloid(rmax, zmin, zmax, thetamax, TSY_LIST));
}
void tsyParaboloidV(double rmax, double zmin, double zmax, double thetamax, TsyLong n,
                    unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyParaboloidV", tsycoreParaboloid(rmax, zmin, zmax, thetamax, n, tokens, values));
}
void tsyDisk(double innerradius, double outerradius, double thetamax, ...) {
  TSY_LISTED("tsyDisk", thetamax, tsycoreDisk(innerradius, outerradius, thetamax, TSY_LIST));
}
void tsyDiskV(double innerradius, double outerradius, double thetamax, TsyLong n,
              unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyDiskV", tsycoreDisk(innerradius, outerradius, thetamax, n, tokens, values));
}
void tsyTorus(double majorradius, double minorradius, double phimin, double phimax,
              double thetamax, ...) {
  // Five doubles precede the list, and the order is radii, then both phi limits, then thetamax. It
  // must match the core's parameter order by position, as a mistake among equal types goes
  // unnoticed.
  TSY_LISTED("tsyTorus", thetamax,
             tsycoreTorus(majorradius, minorradius, phimin, phimax, thetamax, TSY_LIST));
}
void tsyTorusV(double majorradius, double minorradius, double phimin, double phimax,
               double thetamax, TsyLong n, unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyTorusV", tsycoreTorus(majorradius, minorradius, phimin, phimax, thetamax, n,
                                      tokens, values));
}
// Forwards the data pointer together with both callbacks and calls neither itself. In particular
// free is not called from here, not even after an allocation failure, so releasing the data is a
// matter between the core and the client. Inside this function the parameter hides the C library's
// free.
void tsyProcedural(void* data, double const* bound, TsySubdivideFunc subdivide,
                   TsyFreeFunc free) {
  TSY_NAMED("tsyProcedural", tsycoreProcedural(data, bound, subdivide, free));
}

// Maps.
void tsyMakeTexture(char const* picture, char const* name, ...) {
  // The picture comes first and the name of the map second, in this and the other map calls. Both
  // are character pointers, so exchanging them would compile.
  TSY_LISTED("tsyMakeTexture", name, tsycoreMakeTexture(picture, name, TSY_LIST));
}
void tsyMakeTextureV(char const* picture, char const* name, TsyLong n, unsigned int const* tokens,
                     void* const* values) {
  TSY_NAMED("tsyMakeTextureV", tsycoreMakeTexture(picture, name, n, tokens, values));
}
void tsyMakeBump(char const* picture, char const* name, ...) {
  TSY_LISTED("tsyMakeBump", name, tsycoreMakeBump(picture, name, TSY_LIST));
}
void tsyMakeBumpV(char const* picture, char const* name, TsyLong n, unsigned int const* tokens,
                  void* const* values) {
  TSY_NAMED("tsyMakeBumpV", tsycoreMakeBump(picture, name, n, tokens, values));
}
void tsyMakeSphereEnv(char const* picture, char const* name, ...) {
  TSY_LISTED("tsyMakeSphereEnv", name, tsycoreMakeSphereEnv(picture, name, TSY_LIST));
}
void tsyMakeSphereEnvV(char const* picture, char const* name, TsyLong n,
                       unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyMakeSphereEnvV", tsycoreMakeSphereEnv(picture, name, n, tokens, values));
}
void tsyMakeCubeEnv(char const* px, char const* nx, char const* py, char const* ny,
                    char const* pz, char const* nz, char const* name, ...) {
  // Seven pointers of one type must stay in this order: the positive and then the negative side
  // for x, y and z, followed by the name. Only position tells the core which face a picture
  // belongs to.
  TSY_LISTED("tsyMakeCubeEnv", name, tsycoreMakeCubeEnv(px, nx, py, ny, pz, nz, name, TSY_LIST));
}
void tsyMakeCubeEnvV(char const* px, char const* nx, char const* py, char const* ny,
                     char const* pz, char const* nz, char const* name, TsyLong n,
                     unsigned int const* tokens, void* const* values) {
  TSY_NAMED("tsyMakeCubeEnvV",
            tsycoreMakeCubeEnv(px, nx, py, ny, pz, nz, name, n, tokens, values));
}
void tsyMakeShadow(char const* picture, char const* name, ...) {
  TSY_LISTED("tsyMakeShadow", name, tsycoreMakeShadow(picture, name, TSY_LIST));
}
void tsyMakeShadowV(char const* picture, char const* name, TsyLong n, unsigned int const* tokens,
                    void* const* values) {
  TSY_NAMED("tsyMakeShadowV", tsycoreMakeShadow(picture, name, n, tokens, values));
}

// Errors and comments.
void tsyErrorHandler(int severities, int action) {
  TSY_NAMED("tsyErrorHandler", tsycoreErrorHandler(severities, action));
}
// The test fixture shows the intended order: it installs its recorder after tsyBegin and goes back
// to printing through tsyErrorHandler before tsyEnd. Messages raised while the interface begins or
// ends are thus not among those it records.
void tsyCustomErrorHandler(int severities, TsyErrorHandlerFunc handler) {
  TSY_NAMED("tsyCustomErrorHandler", tsycoreCustomErrorHandler(severities, handler));
}
void tsyErrorPrinter(TsyErrorPrinterFunc printer) {
  TSY_NAMED("tsyErrorPrinter", tsycoreErrorPrinter(printer));
}
// Named, unlike the query tsyFind, so it clears the current name when it returns. A handler that
// asks for the last error during another call leaves the rest of that call without a name.
TsyLong tsyLastError(void) {
  TsyLong r = 0;
  TSY_NAMED("tsyLastError", r = tsycoreLastError());
  return r;
}
// Accepts any arguments and has no effect: the list is never opened and the core is not called.
// The cast to void only keeps the compiler from warning about the unused parameter.
void tsyComment(char const* format, ...) { (void)format; }

}  // extern "C"
