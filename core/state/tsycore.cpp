// The core's flat call interface: thin forwarders to the graphics state,
// the current option and attribute levels, the current transform, the scene
// and the foundation library.
#include "core/state/tsycore.h"

#include <new>

#include "common/enums.h"
#include "common/error.h"
#include "common/map.h"
#include "common/matrix.h"
#include "common/token.h"
#include "core/geometry/object.h"
#include "core/render/imageoutput.h"
#include "core/render/scene.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "core/state/state.h"
#include "shaders/registry.h"

namespace {

// The current option level, or null (reported as "core not begun").
Option* option() {
  // Callers act only on a non-null result, so without a core a request reports code 4 once and its
  // arguments are dropped. Only the existence of the level is tested here, not the nesting mode.
  if (!gOption) error(4, kSeverityError, nullptr);
  return gOption;
}

// The attribute counterpart of option(): null means the error has been reported and the caller
// just returns.
Attrib* attrib() {
  if (!gAttrib) error(4, kSeverityError, nullptr);
  return gAttrib;
}

// Reports before returning null, so a block call needs no error of its own when the core was not
// begun.
State* state() {
  if (!gState) error(4, kSeverityError, nullptr);
  return gState;
}

// The transform a transform request changes, after its nesting check: the
// shutter-close transform inside a motion block, else the current one.
Transform* transformTarget() {
  // Must come first: verifyNesting also handles a null gState, which makes the use of gState below
  // valid. It counts the request inside a motion block, so call this function once per request; a
  // second call would use up both places of the block.
  if (!verifyNesting(kMaskAttrib, 7)) return nullptr;
  // Both tests are needed. A close transform outlives its motion block until its level pops, and
  // after the block transforms must again change the open one. Without inMotion they would keep
  // going into the close transform.
  if (gState->inMotion() && gTransformClose) return gTransformClose;
  return gTransform;
}

// The scene for a geometric request (inside an object definition the scene
// adds the primitive to the definition).
Scene* primitiveScene() {
  // Tests only that the core was begun. The nesting mode is not looked at here, so a primitive
  // outside a world gets past this point and is refused further down with code 8.
  if (!gState || !gScene) {
    error(4, kSeverityError, nullptr);
    return nullptr;
  }
  return gScene;
}

// The requests that end, restart or drive the render may not run while a
// procedural's subdivide callback runs inside it.
bool outsideCallback() {
  // Reports code 9 itself, so callers need only stop. They test their state or scene pointer first
  // where a call without a core should not add this report.
  if (!inSubdivideCallback()) return true;
  error(9, kSeverityError, "not allowed inside a procedural's subdivide callback");
  return false;
}

}  // namespace

// ---- Lifecycle and render loop ----

void tsycoreBegin() {
  // The token table is started before gState is set, and names are accepted only once gState is
  // set, so the predefined tokens take the first numbers. State and scene are each created only
  // when absent, so a second begin leaves open blocks and settings as they are.
  initQuark();
  if (!gState) gState = new State();
  if (!gScene) gScene = new Scene();
}

void tsycoreEnd() {
  // The render that called the callback is still using the state and scene further up the stack,
  // so nothing may be torn down from inside it.
  if (!outsideCallback()) return;
  unregisterShaders();
  // Drops the references the globals hold. Snapshots kept by others have their own counts and are
  // released by their holders.
  releaseShared();
  if (gScene) {
    // The object under definition belongs to the state's object lists.
    gScene->setObject(nullptr);
    // The scene goes before the state because the state owns the object definitions that the scene
    // may have been pointing at until the line above.
    delete gScene;
    gScene = nullptr;
  }
  // Deleting null is harmless in C++, so an end without a begin gets through here. Clearing the
  // pointer makes later requests report code 4 instead of reaching the deleted state.
  delete gState;
  gState = nullptr;
  // Comes after the state and scene are gone. From here on new names are refused until
  // tsycoreBegin has filled the table again.
  freeQuark();
}

void tsycoreReset() {
  // Without a state this does nothing and reports nothing, unlike the block requests, which report
  // code 4. The pointer is tested first so that outsideCallback is not even asked in that case.
  if (gState && outsideCallback()) gState->init();
}

void tsycoreRenderInit() {
  // Silent without a scene; inside a subdivide callback it is refused, since it would restart the
  // render that is running the callback.
  if (gScene && outsideCallback()) gScene->renderInit();
}

// Returns 0 without a scene and also when refused inside a callback, so a loop that runs while the
// result is nonzero ends in both cases.
short tsycoreRenderBucket() { return gScene && outsideCallback() ? gScene->renderBucket() : 0; }

// Not barred inside a callback, unlike the calls that drive the render.
TsyLong tsycoreProgress() { return gScene ? gScene->progress() : 0; }

TsyLong tsycoreImagesFailed() { return imagesFailed(); }

// ---- Tokens ----

// Names are declared only into a started token table: one declared before
// tsycoreBegin or after tsycoreEnd would take the number of a predefined
// token when the table starts again.
unsigned int tsycoreQuark(char const* name) {
  // The 0 returned on refusal is also what tsycoreFind gives for a name that was not declared, so
  // 0 can serve callers as "no token".
  if (!gState) {
    error(4, kSeverityError, nullptr);
    return 0;
  }
  return declare(name, kClassNone, kTypeNone);
}

unsigned int tsycoreVariable(char const* name, int tokenClass, int tokenType) {
  // The same gate as in tsycoreQuark, needed because this call declares into the same table and
  // could displace the same predefined numbers.
  if (!gState) {
    error(4, kSeverityError, nullptr);
    return 0;
  }
  return declare(name, tokenClass, tokenType);
}

// Lookups add nothing to the table, so they pass straight on without a test for the state.
unsigned int tsycoreFind(char const* name) { return find(name); }
char* tsycoreGetString(unsigned int token) { return getString(token); }
int tsycoreGetClass(unsigned int token) { return getClass(token); }
int tsycoreGetType(unsigned int token) { return getType(token); }

// ---- Blocks ----

void tsycoreFrameBegin() {
  // The 1 or 0 that State returns is dropped here and in the other void block calls, so the caller
  // learns of a refused block only through the error report.
  if (State* s = state()) s->frameBegin();
}
void tsycoreFrameEnd() {
  if (State* s = state()) s->frameEnd();
}
void tsycoreSceneBegin() {
  if (State* s = state()) s->sceneBegin();
}
void tsycoreSceneEnd() {
  State* s = state();
  // Barred inside a callback because closing the world belongs to the render that is still
  // running. The state is tested first, so a call without a core reports code 4 alone.
  if (s && outsideCallback()) s->sceneEnd();
}
void tsycoreAttributePush() {
  if (State* s = state()) s->attributePush();
}
void tsycoreAttributePop() {
  if (State* s = state()) s->attributePop();
}
void tsycoreMatrixPush() {
  if (State* s = state()) s->matrixPush();
}
void tsycoreMatrixPop() {
  if (State* s = state()) s->matrixPop();
}
void* tsycoreObjectBegin() {
  State* s = state();
  // Null means no core or a refused block. A caller may pass it on to tsycoreObjectCall, which
  // rejects it as an unknown handle.
  return s ? s->objectBegin() : nullptr;
}
void tsycoreObjectEnd() {
  if (State* s = state()) s->objectEnd();
}
void tsycoreMotionBegin() {
  if (State* s = state()) s->motionBegin();
}
void tsycoreMotionEnd() {
  if (State* s = state()) s->motionEnd();
}

// ---- Options ----

void tsycoreRasterViewport(TsyLong xres, TsyLong yres) {
  // The option requests below share this shape: they reach the current option level or, without
  // one, report code 4 and change nothing.
  if (Option* o = option()) o->rasterViewport(xres, yres);
}
void tsycoreRasterOrigin(TsyLong x, TsyLong y) {
  if (Option* o = option()) o->rasterOrigin(x, y);
}
void tsycoreRasterAspect(double aspect) {
  if (Option* o = option()) o->rasterAspect(aspect);
}
void tsycoreImageWindow(double left, double right, double bottom, double top) {
  if (Option* o = option()) o->imageWindow(left, right, bottom, top);
}
void tsycoreImageAspect(double aspect) {
  if (Option* o = option()) o->imageAspect(aspect);
}
void tsycoreImageCrop(double xmin, double xmax, double ymin, double ymax) {
  if (Option* o = option()) o->imageCrop(xmin, xmax, ymin, ymax);
}
void tsycoreViewOrthographic() {
  if (Option* o = option()) o->viewOrthographic();
}
void tsycoreViewPerspective(double fov) {
  if (Option* o = option()) o->viewPerspective(fov);
}
void tsycoreViewIdentity() {
  if (Option* o = option()) o->viewIdentity();
}
void tsycoreClip(double nearDistance, double farDistance) {
  if (Option* o = option()) o->clip(nearDistance, farDistance);
}
void tsycoreDepthOfField(double aperture, double focaldistance) {
  if (Option* o = option()) o->depthOfField(aperture, focaldistance);
}
void tsycoreSampleAdaptive(double threshold) {
  if (Option* o = option()) o->sampleAdaptive(threshold);
}
void tsycoreSampleUniform(double xsamples, double ysamples) {
  if (Option* o = option()) o->sampleUniform(xsamples, ysamples);
}
void tsycoreSampleJitter(double jitter) {
  if (Option* o = option()) o->sampleJitter(jitter);
}
void tsycoreFilter(int filter) {
  if (Option* o = option()) o->filter(filter);
}
void tsycoreCustomFilter(TsyFilterFunc filter) {
  if (Option* o = option()) o->customFilter(filter);
}
void tsycoreFilterWidth(double xwidth, double ywidth) {
  if (Option* o = option()) o->filterWidth(xwidth, ywidth);
}
void tsycoreColorGain(double gain) {
  if (Option* o = option()) o->colorGain(gain);
}
void tsycoreColorGamma(double gamma) {
  if (Option* o = option()) o->colorGamma(gamma);
}
void tsycoreColorQuantize(TsyLong one, TsyLong min, TsyLong max) {
  if (Option* o = option()) o->colorQuantize(one, min, max);
}
void tsycoreColorJitter(double amplitude) {
  if (Option* o = option()) o->colorJitter(amplitude);
}
void tsycoreDepthQuantize(TsyLong one, TsyLong min, TsyLong max) {
  if (Option* o = option()) o->depthQuantize(one, min, max);
}
void tsycoreDepthJitter(double amplitude) {
  if (Option* o = option()) o->depthJitter(amplitude);
}
void tsycoreOutputDisplay(char const* name) {
  if (Option* o = option()) o->outputDisplay(name);
}
void tsycoreOutputFile(int format, char const* name) {
  if (Option* o = option()) o->outputFile(format, name);
}
void tsycoreOutputSamples(int samples) {
  if (Option* o = option()) o->outputSamples(samples);
}
void tsycoreOutputResolution(double xres, double yres, int unit) {
  if (Option* o = option()) o->outputResolution(xres, yres, unit);
}
void tsycoreOutputCompression(int compression) {
  if (Option* o = option()) o->outputCompression(compression);
}
void tsycoreHider(int hider) {
  if (Option* o = option()) o->hider(hider);
}
void tsycoreColorSpace(TsyLong n, double const* nRGB, double const* RGBn) {
  if (Option* o = option()) o->colorSpace(n, nRGB, RGBn);
}
void tsycoreTune(TsyLong gridsize, TsyLong bucketwidth, TsyLong bucketheight) {
  if (Option* o = option()) o->tune(gridsize, bucketwidth, bucketheight);
}
void tsycoreMapMemory(TsyLong kilobytes) {
  if (Option* o = option()) o->mapMemory(kilobytes);
}
void tsycoreOpacityLimit(double limit) {
  if (Option* o = option()) o->opacityLimit(limit);
}
void tsycoreDisplaceLimit(TsyLong pixels) {
  if (Option* o = option()) o->displaceLimit(pixels);
}
void tsycoreSplitLimit(TsyLong splits) {
  if (Option* o = option()) o->splitLimit(splits);
}
void tsycoreShadowBias(double min, double max) {
  if (Option* o = option()) o->shadowBias(min, max);
}
void tsycoreMapPath(char const* path) {
  if (Option* o = option()) o->mapPath(path);
}
// A query rather than a request, so it reports nothing without a core and falls back to the count
// kept by Color.
TsyLong tsycoreColorSamples() { return gOption ? gOption->fColorSamples : Color::colorSamples(); }

// ---- Attributes ----

void tsycoreColor(double const* color) {
  // Changes only the current attribute level, so the matching attribute pop brings back the
  // earlier color. Snapshots that primitives already hold keep the color they were taken with.
  if (Attrib* a = attrib()) a->color(color);
}
void tsycoreOpacity(double const* opacity) {
  if (Attrib* a = attrib()) a->opacity(opacity);
}
void tsycoreTextureCoordinates(double s1, double t1, double s2, double t2, double s3, double t3,
                               double s4, double t4) {
  if (Attrib* a = attrib()) a->textureCoordinates(s1, t1, s2, t2, s3, t3, s4, t4);
}
void* tsycoreLightSource(unsigned int shader, TsyLong n, unsigned int const* tokens,
                         void* const* values) {
  Attrib* a = attrib();
  // The returned handle is what tsycoreLightSwitch expects; null is returned when there is no
  // attribute level to create the light through.
  return a ? a->lightSource(shader, n, tokens, values) : nullptr;
}
void tsycoreLightSwitch(void const* light, short on) {
  if (Attrib* a = attrib()) a->lightSwitch(light, on);
}
void tsycoreSurface(unsigned int shader, TsyLong n, unsigned int const* tokens,
                    void* const* values) {
  if (Attrib* a = attrib()) a->surface(shader, n, tokens, values);
}
void tsycoreAtmosphere(unsigned int shader, TsyLong n, unsigned int const* tokens,
                       void* const* values) {
  if (Attrib* a = attrib()) a->atmosphere(shader, n, tokens, values);
}
void tsycoreDisplacement(unsigned int shader, TsyLong n, unsigned int const* tokens,
                         void* const* values) {
  if (Attrib* a = attrib()) a->displacement(shader, n, tokens, values);
}
void tsycoreShadingRate(double rate) {
  if (Attrib* a = attrib()) a->shadingRate(rate);
}
void tsycoreShadingModel(int interpolation) {
  if (Attrib* a = attrib()) a->shadingModel(interpolation);
}
void tsycoreMatteObject(short on) {
  if (Attrib* a = attrib()) a->matteObject(on);
}
void tsycoreBound(double const* bound) {
  if (Attrib* a = attrib()) a->bound(bound);
}
void tsycoreFlatness(double pixels) {
  if (Attrib* a = attrib()) a->flatness(pixels);
}
void tsycoreOrientation(int orientation) {
  if (Attrib* a = attrib()) a->orientation(orientation);
}
void tsycoreBackface(short on) {
  if (Attrib* a = attrib()) a->backface(on);
}
void tsycoreBasis(int target, int basis) {
  if (Attrib* a = attrib()) a->basis(target, basis);
}
void tsycoreCustomBasis(int target, double const (*basis)[4], TsyLong step) {
  if (Attrib* a = attrib()) a->customBasis(target, basis, step);
}
void tsycoreDiceBinary(short on) {
  if (Attrib* a = attrib()) a->diceBinary(on);
}
void tsycoreBoundDisplacement(double distance) {
  if (Attrib* a = attrib()) a->boundDisplacement(distance);
}
void tsycoreObjectName(char const* name) {
  if (Attrib* a = attrib()) a->objectName(name);
}
void tsycoreGroupName(char const* name) {
  if (Attrib* a = attrib()) a->groupName(name);
}

// ---- Transforms ----

void tsycoreLoadIdentity() {
  if (Transform* t = transformTarget()) {
    // Replaces the whole matrix, the camera part included. With a camera moved by 5 in z, the
    // origin lands at z = 0 after this call but at z = 5 after tsycoreLoadMatrix with an identity.
    t->fMatrix = gIdentity();
    // fMatrix is written directly, so the transform must be told. Without the mark sharedTransform
    // would go on returning the old snapshot and later primitives would miss the change. The same
    // holds for the other transform requests.
    t->markDirty();
  }
}

void tsycoreLoadMatrix(double const (*m)[4]) {
  Transform* t = transformTarget();
  if (!t) return;
  // Tested after the nesting check, so a misplaced call reports the nesting error and not the
  // missing matrix. Inside a motion block a call with a null matrix has already taken one of the
  // two places.
  if (!m) {
    error(11, kSeverityError, "matrix missing");
    return;
  }
  // Points multiply from the left, so the given matrix is applied first and the world-to-camera
  // matrix after it. The matrix is thus read as relative to the world, and earlier transforms of
  // the block are discarded.
  t->fMatrix = Matrix(m) * gWorldToCamera;
  t->markDirty();
}

void tsycoreMultMatrix(double const (*m)[4]) {
  Transform* t = transformTarget();
  if (!t) return;
  if (!m) {
    error(11, kSeverityError, "matrix missing");
    return;
  }
  // The new matrix goes on the left, so it acts on a point before the transforms already there.
  // With a current shift of 5 in x and a new scale of 2, x = 1 becomes 2 and then 7; the other
  // order would give 12.
  t->fMatrix = Matrix(m) * t->fMatrix;
  t->markDirty();
}

void tsycorePerspective(double fov) {
  if (Transform* t = transformTarget()) {
    t->fMatrix.perspective(fov);
    t->markDirty();
  }
}

void tsycoreTranslate(double dx, double dy, double dz) {
  if (Transform* t = transformTarget()) {
    // Inside a motion block this moves the close transform alone, so the shift becomes the
    // difference between the two ends of the motion.
    t->fMatrix.translate(dx, dy, dz);
    t->markDirty();
  }
}

void tsycoreRotate(double angle, double dx, double dy, double dz) {
  if (Transform* t = transformTarget()) {
    t->fMatrix.rotate(angle, dx, dy, dz);
    t->markDirty();
  }
}

void tsycoreScale(double sx, double sy, double sz) {
  if (Transform* t = transformTarget()) {
    t->fMatrix.scale(sx, sy, sz);
    t->markDirty();
  }
}

void tsycoreSkew(double angle, double dx1, double dy1, double dz1, double dx2, double dy2,
                 double dz2) {
  if (Transform* t = transformTarget()) {
    t->fMatrix.skew(angle, dx1, dy1, dz1, dx2, dy2, dz2);
    t->markDirty();
  }
}

// ---- Coordinate systems ----

void tsycoreMarkSpace(unsigned int space) {
  // Mask 63 leaves out object (64) and motion (128), so a space cannot be marked inside either
  // block.
  if (verifyNesting(kMaskBlockBegin, 9)) markSpace(space);
}

double (*tsycoreProjectPoints(unsigned int from, unsigned int to, TsyLong n,
                              double (*points)[3]))[3] {
  if (!verifyNesting(kMaskBlockBegin, 9)) return nullptr;
  // A null array is an error only when points are asked for; with n = 0 the call goes on. Null is
  // thus returned both for a refused mode and for a missing array, and the error code tells them
  // apart: 9 or 11.
  if (!points && n > 0) {
    error(11, kSeverityError, "points missing");
    return nullptr;
  }
  return projectPoints(from, to, n, points);
}

// ---- Primitives ----

void tsycorePolygon(TsyLong nvertices, TsyLong n, unsigned int const* tokens,
                    void* const* values) {
  // The primitive requests below hand over their arguments unchanged; n, tokens and values
  // together form the parameter list. Without a core primitiveScene has already reported, so the
  // call just ends.
  if (Scene* s = primitiveScene()) s->polygon(nvertices, n, tokens, values);
}
void tsycoreGeneralPolygon(TsyLong nloops, TsyLong const* nvertices, TsyLong n,
                           unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene()) s->generalPolygon(nloops, nvertices, n, tokens, values);
}
void tsycorePolygonMesh(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices,
                        TsyLong n, unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene()) s->polygonMesh(npolys, nvertices, vertices, n, tokens, values);
}
void tsycoreGeneralPolygonMesh(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                               TsyLong const* vertices, TsyLong n, unsigned int const* tokens,
                               void* const* values) {
  if (Scene* s = primitiveScene())
    s->generalPolygonMesh(npolys, nloops, nvertices, vertices, n, tokens, values);
}
void tsycorePatch(int type, TsyLong n, unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene()) s->patch(type, n, tokens, values);
}
void tsycorePatchMesh(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                      unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene()) s->patchMesh(type, nu, uwrap, nv, vwrap, n, tokens, values);
}
void tsycoreNurb(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
                 double const* vknot, double vmin, double vmax, TsyLong n,
                 unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene())
    s->nurb(uorder, uknot, umin, umax, vorder, vknot, vmin, vmax, n, tokens, values);
}
void tsycoreNurbMesh(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                     TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                     TsyLong n, unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene())
    s->nurbMesh(nu, uorder, uknot, umin, umax, nv, vorder, vknot, vmin, vmax, n, tokens, values);
}
void tsycoreSphere(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                   unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene()) s->sphere(radius, zmin, zmax, thetamax, n, tokens, values);
}
void tsycoreCone(double radius, double height, double cutheight, double thetamax, TsyLong n,
                 unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene()) s->cone(radius, height, cutheight, thetamax, n, tokens, values);
}
void tsycoreCylinder(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                     unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene()) s->cylinder(radius, zmin, zmax, thetamax, n, tokens, values);
}
void tsycoreHyperboloid(double const* point1, double const* point2, double thetamax, TsyLong n,
                        unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene()) s->hyperboloid(point1, point2, thetamax, n, tokens, values);
}
void tsycoreParaboloid(double rmax, double zmin, double zmax, double thetamax, TsyLong n,
                       unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene()) s->paraboloid(rmax, zmin, zmax, thetamax, n, tokens, values);
}
void tsycoreDisk(double innerradius, double outerradius, double thetamax, TsyLong n,
                 unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene()) s->disk(innerradius, outerradius, thetamax, n, tokens, values);
}
void tsycoreTorus(double majorradius, double minorradius, double phimin, double phimax,
                  double thetamax, TsyLong n, unsigned int const* tokens, void* const* values) {
  if (Scene* s = primitiveScene())
    s->torus(majorradius, minorradius, phimin, phimax, thetamax, n, tokens, values);
}
void tsycoreProcedural(void* data, double const* bound, TsySubdivideFunc subdivide,
                       TsyFreeFunc free) {
  // On this early return neither subdivide nor free is called, so data stays with the caller.
  if (!gScene || !gState) {
    error(4, kSeverityError, nullptr);
    return;
  }
  gScene->procedural(data, bound, subdivide, free);
}
void tsycoreObjectCall(void const* object) {
  if (!gScene || !gState) {
    error(4, kSeverityError, nullptr);
    return;
  }
  // A null handle (a refused tsyObjectBegin), a handle of a definition
  // deleted with its level, or any other pointer, must not be instanced.
  if (!gState->isLiveObject(object)) {
    // The nesting check goes first so that only one error appears. In begun mode 1 & 60 is 0 and
    // code 8 is reported; in a world 4 & 60 is 4, the mode is fine, and the handle itself is
    // blamed with code 13. Either way nothing is instanced.
    if (gState->verify(kMaskInstance, 8)) error(13, kSeverityError, "unknown object handle");
    return;
  }
  gScene->objectInstance(object);
}

// ---- Map making ----
// Each request makes a map object named after the output file, has it make
// the file, and deletes it.

namespace {

template <class M, class... Args>
void makeMap(char const* name, Args... args) {
  // The nothrow form returns null when memory runs out, which is what the test below relies on;
  // plain new would throw instead. The name goes to the constructor and all other arguments to
  // make, so M must offer both with matching parameters.
  M* map = new (std::nothrow) M(name);
  if (!map) {
    error(1, kSeveritySevere, "free store exhausted");
    return;
  }
  map->make(args...);
  // The map object lives only for this one call, so nothing of it remains for a later lookup to
  // share.
  delete map;
}

}  // namespace

void tsycoreMakeTexture(char const* picture, char const* name, TsyLong n,
                        unsigned int const* tokens, void* const* values) {
  // The order changes here: callers give the picture first, but makeMap wants the output name
  // first and passes the picture on to make.
  makeMap<TextureMap>(name, picture, n, tokens, values);
}
void tsycoreMakeBump(char const* picture, char const* name, TsyLong n, unsigned int const* tokens,
                     void* const* values) {
  // Uses the same map class and arguments as tsycoreMakeTexture, so a change to how TextureMap
  // makes its file affects both requests.
  makeMap<TextureMap>(name, picture, n, tokens, values);
}
void tsycoreMakeSphereEnv(char const* picture, char const* name, TsyLong n,
                          unsigned int const* tokens, void* const* values) {
  makeMap<SphereEnvMap>(name, picture, n, tokens, values);
}
void tsycoreMakeCubeEnv(char const* px, char const* nx, char const* py, char const* ny,
                        char const* pz, char const* nz, char const* name, TsyLong n,
                        unsigned int const* tokens, void* const* values) {
  // The six faces are passed by position, positive before negative for x, y and z. They share one
  // type, so a swapped pair would compile without complaint.
  makeMap<CubeEnvMap>(name, px, nx, py, ny, pz, nz, n, tokens, values);
}
void tsycoreMakeShadow(char const* picture, char const* name, TsyLong n,
                       unsigned int const* tokens, void* const* values) {
  makeMap<ShadowMap>(name, picture, n, tokens, values);
}

// ---- Error handling ----

void tsycoreErrorFuncName(char const* name) { setErrorFuncName(name); }
// Picks the setErrorHandler overload that takes an action code; the custom form below picks the
// one that takes a function. Neither tests for a state, so handlers can be set before
// tsycoreBegin.
void tsycoreErrorHandler(int severities, int action) { setErrorHandler(severities, action); }
void tsycoreCustomErrorHandler(int severities, TsyErrorHandlerFunc handler) {
  setErrorHandler(severities, handler);
}
void tsycoreErrorPrinter(TsyErrorPrinterFunc printer) { setErrorPrinter(printer); }
TsyLong tsycoreLastError() { return getErrorLast(); }
