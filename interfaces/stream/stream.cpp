// The native interface as a TSY bytestream writer. Each call that describes
// a scene becomes one line on standard output; the calls that keep the
// core's token table, blocks, camera, transforms, named spaces and bases in
// step with what was written are passed to the core as well (named as the
// request, as the rendering interface does), so that the writer asks the
// core for token names, classes and types, the colour-sample count and the
// patch steps exactly as the reader's core will answer them. The core never
// renders: every world block starts with the hider set to none.
//
// Entry points call the internal helpers below, never one another through
// their exported names, so that a program that loads the rendering library
// as well still binds each call of this library to this library.
#include "interfaces/stream/include/tsystream.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <new>

#include "common/enums.h"
#include "core/state/attrib.h"
#include "core/state/tsycore.h"
#include "interfaces/stream/writer.h"

using namespace tsystream;

namespace {

// Light and object handles: numbers from 0, never reset.
int32_t gLightCount = 0;
// Objects are counted apart from lights, so light 0 and object 0 can both exist; the request a
// number stands in tells which is meant.
int32_t gObjectCount = 0;

// Names the core call for its duration; the name is cleared, not restored.
class Named {
 public:
  // Lives just for the scope of one core call. When that call throws, unwinding still runs the
  // destructor, so no stale name is left for the next core call.
  explicit Named(char const* name) { tsycoreErrorFuncName(name); }
  // Because the name is cleared, a Named inside the scope of another would leave the outer one
  // nameless from here on; keep the scopes apart.
  ~Named() { tsycoreErrorFuncName(nullptr); }
  Named(Named const&) = delete;
  Named& operator=(Named const&) = delete;
};

// A parameter list: the variadic pairs of a call, or a V form's arrays.
class Params {
 public:
  // Holds a pointer to the caller's va_list and copies no values, so the object must not outlive
  // the va_start and va_end pair around it.
  explicit Params(va_list* pairs) : fPairs(pairs), fCount(0), fTokens(nullptr), fValues(nullptr) {}
  Params(long n, unsigned const* tokens, void* const* values)
      : fPairs(nullptr), fCount(n), fTokens(tokens), fValues(values) {}
  // The three counts say how many values a parameter has, depending on its class: uniform, varying
  // or vertex. The variadic pairs can be walked only once, so call this once for each request,
  // after the fixed arguments are written.
  void write(long uniform, long varying, long vertex) const {
    if (fPairs)
      writeParameterList(*fPairs, uniform, varying, vertex);
    else
      writeParameterArrays(fCount, fTokens, fValues, uniform, varying, vertex);
  }

 private:
  // Also tells the two forms apart: null means the arrays below are in use, anything else means
  // the variadic pairs are.
  va_list* fPairs;
  long fCount;
  unsigned const* fTokens;
  void* const* fValues;
};

// Undoes handleOf: the pointer is a number in disguise and is never dereferenced.
long handleNumber(void const* handle) {
  return static_cast<long>(reinterpret_cast<intptr_t>(handle));
}
// Number 0 becomes the null pointer on the usual platforms, so the first light and the first
// object have a null handle that is valid all the same.
void* handleOf(int32_t number) { return reinterpret_cast<void*>(static_cast<intptr_t>(number)); }

// Any nonzero value becomes 1, so a caller's -1 or 2 is written the same way as 1.
int flag(short on) { return on != 0 ? 1 : 0; }

// The requests' shared bodies.

void bare(char const* keyword) {
  // A request without arguments ends with false; the helpers that write arguments end with true.
  begin(keyword);
  end(false);
}

// Shared by point and area lights, which draw their numbers from the same counter. The number is
// written between the shader name and the parameters and is also what the caller gets back, so a
// later tsyLightSwitch names the light by the number the stream already holds.
void* light(char const* keyword, unsigned shader, Params const& p) {
  int32_t h = gLightCount++;
  begin(keyword);
  // The stream carries the shader's name and not the token, which is a number from this process's
  // own token table.
  writeString(tsycoreGetString(shader));
  writeInt(h);
  p.write(1, 1, 1);
  end(true);
  return handleOf(h);
}

// Same layout as a light but without a handle. Each parameter has one value per class, since a
// shader request has no vertices to vary over.
void shader(char const* keyword, unsigned shader, Params const& p) {
  begin(keyword);
  writeString(tsycoreGetString(shader));
  p.write(1, 1, 1);
  end(true);
}

// One polygon has one uniform value and one varying and one vertex value per corner: with
// nvertices 3, a vertex parameter brings 3 values.
void polygon(TsyLong nvertices, Params const& p) {
  begin("tsyPolygon");
  writeInt(nvertices);
  p.write(1, nvertices, nvertices);
  end(true);
}

// Adds up an array of counts to get the length of the array that follows it in a call. With n zero
// or negative the result is 0 and the array is not touched.
long sum(TsyLong const* a, long n) {
  long s = 0;
  for (long i = 0; i < n; ++i) s += a[i];
  return s;
}

// The largest index of n (0 when none is larger), plus 1.
long vertexCount(TsyLong const* indices, long n) {
  long m = 0;
  for (long i = 0; i < n; ++i)
    if (indices[i] > m) m = indices[i];
  return m + 1;
}

// The loops together form one polygon, so there is one uniform value, while corners are counted
// over all loops: loops of 4 and 3 corners give 7 varying and 7 vertex values.
void generalPolygon(TsyLong nloops, TsyLong const* nvertices, Params const& p) {
  long s = sum(nvertices, nloops);
  begin("tsyGeneralPolygon");
  writeInt(nloops);
  writeInts(nvertices, nloops);
  p.write(1, s, s);
  end(true);
}

void polygonMesh(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices,
                 Params const& p) {
  // The corner total is needed first, as it is the length of the index array. Two quads that share
  // an edge, with indices 0 1 4 3 and 1 2 5 4, give s = 8 and m = 6: 2 uniform values and 6
  // varying and vertex values, shared corners counted once.
  long s = sum(nvertices, npolys);
  long m = vertexCount(vertices, s);
  begin("tsyPolygonMesh");
  writeInt(npolys);
  writeInts(nvertices, npolys);
  writeInts(vertices, s);
  p.write(npolys, m, m);
  end(true);
}

void generalPolygonMesh(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                        TsyLong const* vertices, Params const& p) {
  // Each sum is the length of the next array, so the order is fixed. With nloops 2 1 there are l =
  // 3 loops; with nvertices 4 4 3 there are s = 11 indices; the largest of those gives m.
  long l = sum(nloops, npolys);
  long s = sum(nvertices, l);
  long m = vertexCount(vertices, s);
  begin("tsyGeneralPolygonMesh");
  writeInt(npolys);
  writeInts(nloops, npolys);
  writeInts(nvertices, l);
  writeInts(vertices, s);
  p.write(npolys, m, m);
  end(true);
}

void patch(int type, Params const& p) {
  begin("tsyPatch");
  writeEnum(type);
  // Varying values sit at the 4 corners whatever the type. Vertex values go with the control
  // points, 16 for a bicubic patch and 4 otherwise.
  p.write(1, 4, type == kPatchBicubic ? 16 : 4);
  end(true);
}

// The patches of one direction of a mesh; step is the core's current one.
long patchesAlong(int type, long n, bool periodic, long step) {
  // Keeps the divisions below from dividing by zero or a negative step.
  if (step < 1) step = 1;
  // An open row spends 4 points on its first patch and step points on each further one: n = 7 with
  // step 3 gives (7 - 4) / 3 + 1 = 2. A periodic row reuses its first points at the end, so n = 6
  // with step 3 gives 2 as well.
  if (type == kPatchBicubic) return periodic ? n / step : (n - 4) / step + 1;
  // Without a bicubic basis the step plays no part: 5 points span 4 patches, or 5 when the last
  // point joins the first.
  return periodic ? n : n - 1;
}

// Reads the steps from the core's current attributes, which tsyBasis, tsyCustomBasis and the
// attribute blocks keep up to date. While there is no attribute state, 3 is used for both
// directions.
void currentSteps(TsyLong& ustep, TsyLong& vstep) {
  ustep = gAttrib ? gAttrib->fUStep : 3;
  vstep = gAttrib ? gAttrib->fVStep : 3;
}

// Value counts depend on the basis in force now, so a change of basis must reach the core before
// the mesh that uses it is written.
void patchMesh(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, Params const& p) {
  TsyLong ustep, vstep;
  currentSteps(ustep, vstep);
  // Any wrap code other than kPatchWrap is counted as open.
  bool const uperiodic = uwrap == kPatchWrap, vperiodic = vwrap == kPatchWrap;
  long const pu = patchesAlong(type, nu, uperiodic, ustep);
  long const pv = patchesAlong(type, nv, vperiodic, vstep);
  begin("tsyPatchMesh");
  writeEnum(type);
  writeInt(nu);
  writeEnum(uwrap);
  writeInt(nv);
  writeEnum(vwrap);
  // Varying values sit at patch corners, one more than the patches in an open direction and as
  // many as the patches in a periodic one. A bicubic 7 by 7 open mesh with step 3 has 2 by 2
  // patches: 4 uniform, 9 varying and 49 vertex values. With u periodic and nu = 6 it is 4, 2 * 3
  // = 6 and 42.
  p.write(pu * pv, (pu + (uperiodic ? 0 : 1)) * (pv + (vperiodic ? 0 : 1)),
          static_cast<long>(nu) * nv);
  end(true);
}

void nurb(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
          double const* vknot, double vmin, double vmax, Params const& p) {
  // A single patch has as many control points in each direction as its order, so the knot count,
  // points plus order, is twice the order: order 4 means 8 knots.
  begin("tsyNurb");
  writeInt(uorder);
  writeFloats(uknot, 2L * uorder);
  writeFloat(umin);
  writeFloat(umax);
  writeInt(vorder);
  writeFloats(vknot, 2L * vorder);
  writeFloat(vmin);
  writeFloat(vmax);
  // Order 4 in both directions gives 16 control points. Varying values are counted like vertex
  // values here, not by corners as in patch.
  long const n = static_cast<long>(uorder) * vorder;
  p.write(1, n, n);
  end(true);
}

void nurbMesh(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
              TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
              Params const& p) {
  // Unlike tsyNurb, the control point count of each direction is written ahead of its order. The
  // knot arrays are sized from the two: nu = 7 with order 4 reads 11 knots from uknot.
  begin("tsyNurbMesh");
  writeInt(nu);
  writeInt(uorder);
  writeFloats(uknot, static_cast<long>(nu) + uorder);
  writeFloat(umin);
  writeFloat(umax);
  writeInt(nv);
  writeInt(vorder);
  writeFloats(vknot, static_cast<long>(nv) + vorder);
  writeFloat(vmin);
  writeFloat(vmax);
  // The whole mesh takes one uniform value, however many segments it has. Varying and vertex
  // values both follow the control points.
  long const n = static_cast<long>(nu) * nv;
  p.write(1, n, n);
  end(true);
}

// A quadric: its reals, then the list with counts 1, 4, 4.
void quadric(char const* keyword, double const* reals, int count, Params const& p) {
  // The reals are written one by one and in the order of the call, with no array around them. All
  // quadrics share the parameter counts, so only the number of reals differs.
  begin(keyword);
  for (int i = 0; i < count; ++i) writeFloat(reals[i]);
  p.write(1, 4, 4);
  end(true);
}

void hyperboloid(double const* point1, double const* point2, double thetamax, Params const& p) {
  // Flattens the two points, three doubles each, and the sweep angle into the seven reals of the
  // request.
  double const r[7] = {point1[0], point1[1], point1[2], point2[0], point2[1], point2[2], thetamax};
  quadric("tsyHyperboloid", r, 7, p);
}

// The file names come first, in the order of the call, then parameters with one value each.
void map(char const* keyword, char const* const* names, int count, Params const& p) {
  begin(keyword);
  for (int i = 0; i < count; ++i) writeString(names[i]);
  p.write(1, 1, 1);
  end(true);
}

// For requests made of plain reals only. A caller with one value passes the address of its
// argument and a count of 1.
void reals(char const* keyword, double const* r, int count) {
  begin(keyword);
  for (int i = 0; i < count; ++i) writeFloat(r[i]);
  end(true);
}

// Writes the first count numbers, from 1 to 3. Callers fill the places they do not need with 0,
// which never reaches the stream: tsyRasterViewport passes 0 as c with a count of 2, and two
// numbers are written.
void ints(char const* keyword, long a, long b, long c, int count) {
  begin(keyword);
  writeInt(a);
  if (count > 1) writeInt(b);
  if (count > 2) writeInt(c);
  end(true);
}

// For requests whose one argument is an enum code, handed to writeEnum and not written as a plain
// integer.
void word(char const* keyword, int code) {
  begin(keyword);
  writeEnum(code);
  end(true);
}

void text(char const* keyword, char const* s) {
  begin(keyword);
  writeString(s);
  end(true);
}

// The counterpart of reals for values that form one array argument, such as a colour, a bound or a
// matrix.
void bracketed(char const* keyword, double const* r, long count) {
  begin(keyword);
  writeFloats(r, count);
  end(true);
}

// The four rows lie next to each other in memory, so the address of the first gives all 16 values.
// A null matrix is written as an array of no values and is not dereferenced.
void matrix(char const* keyword, double const (*m)[4]) {
  bracketed(keyword, m ? m[0] : nullptr, m ? 16 : 0);
}

}  // namespace

// An exception must not leave an extern "C" entry point, whose caller may be C, so running out of
// memory is swallowed here and the call returns the result its variable started with. Catching
// inside also lets VARIADIC reach its va_end. The macro is variadic so that commas in the body do
// not split it.
#define GUARDED(...)                  \
  do {                                \
    try {                             \
      __VA_ARGS__;                    \
    } catch (std::bad_alloc const&) { \
    }                                 \
  } while (0)

// A variadic form: P_ is its list inside the body.
#define VARIADIC(LAST, ...)            \
  do {                                 \
    va_list ap_;                       \
    va_start(ap_, LAST);               \
    GUARDED(Params P_(&ap_); __VA_ARGS__); \
    va_end(ap_);                       \
  } while (0)

// A V form: P_ is its arrays inside the body.
#define ARRAYS(...) GUARDED(Params P_(n, tokens, values); __VA_ARGS__)

// Written, then passed to the core under the request's name.
#define WRITTEN_PASSED(NAME, WRITE, CALL) \
  GUARDED(WRITE; Named named_(NAME); CALL)

extern "C" {

// Lifecycle and tokens.
void tsyBegin(void) {
  // No request is written for tsyBegin or tsyEnd. The handle counters are left alone too, so
  // lights made after a second tsyBegin go on from the last number.
  resetFlushRule();
  GUARDED(Named n("tsyBegin"); tsycoreBegin());
}
void tsyEnd(void) {
  // The output is checked while the core is still up and the name is set; after tsycoreEnd there
  // would be no core left to turn to.
  GUARDED(Named n("tsyEnd"); checkOutput(); tsycoreEnd());
}
// Concerns the core of this process alone, so nothing is written.
void tsyReset(void) { GUARDED(tsycoreReset()); }
unsigned int tsyQuark(char const* name) {
  unsigned r = 0;
  // Both sides get the declaration: the line lets the reader's core learn the name, the core call
  // gives this program its token. The result stays 0 if memory runs out.
  WRITTEN_PASSED("tsyQuark", text("tsyQuark", name), r = tsycoreQuark(name));
  return r;
}
unsigned int tsyVariable(char const* name, int tokenClass, int tokenType) {
  unsigned r = 0;
  // The core has to know the class and type as well, since they decide how many values a later
  // parameter list takes for this token.
  WRITTEN_PASSED("tsyVariable",
                 begin("tsyVariable"); writeString(name); writeEnum(tokenClass);
                 writeEnum(tokenType); end(true),
                 r = tsycoreVariable(name, tokenClass, tokenType));
  return r;
}
unsigned int tsyFind(char const* name) {
  unsigned r = 0;
  // A lookup changes no state, so it is answered from the core and leaves no line. The same goes
  // for the three queries that follow.
  GUARDED(r = tsycoreFind(name));
  return r;
}
char* tsyGetString(unsigned int token) {
  char* r = nullptr;
  GUARDED(r = tsycoreGetString(token));
  return r;
}
int tsyGetClass(unsigned int token) {
  // The value returned when the core call fails for lack of memory.
  int r = kClassNone;
  GUARDED(r = tsycoreGetClass(token));
  return r;
}
int tsyGetType(unsigned int token) {
  int r = kTypeNone;
  GUARDED(r = tsycoreGetType(token));
  return r;
}
// Nothing is rendered in this process, so this call and the next three do nothing. They exist so
// that a program using them still links.
void tsyRenderInit(void) {}
short tsyRenderBucket(void) { return 0; }
TsyLong tsyProgress(void) { return 0; }
void tsyRenderCancel(void) {}

void tsyStreamCounts(TsyLong* colorSamples, TsyLong* ustep, TsyLong* vstep) {
  // Takes the steps from the same helper as patchMesh, so the answer agrees with the counts the
  // next mesh would be written with.
  TsyLong u, v;
  currentSteps(u, v);
  if (colorSamples) *colorSamples = tsycoreColorSamples();
  if (ustep) *ustep = u;
  if (vstep) *vstep = v;
}

// Blocks.
void tsyFrameBegin(void) {
  // The core opens the same block as the stream, so that what it holds afterwards is what the
  // reader's core will hold at that line.
  WRITTEN_PASSED("tsyFrameBegin", bare("tsyFrameBegin"), tsycoreFrameBegin());
}
void tsyFrameEnd(void) { WRITTEN_PASSED("tsyFrameEnd", bare("tsyFrameEnd"), tsycoreFrameEnd()); }
void tsySceneBegin(void) {
  // The hider has to be set before the scene block opens, because options are refused inside it.
  // It goes to the core only; the stream keeps whatever hider the program asked for through
  // tsyHider.
  WRITTEN_PASSED("tsySceneBegin", bare("tsySceneBegin"), tsycoreHider(kHiderNone);
                 tsycoreSceneBegin());
}
void tsySceneEnd(void) { WRITTEN_PASSED("tsySceneEnd", bare("tsySceneEnd"), tsycoreSceneEnd()); }
void tsyAttributePush(void) {
  // The core must follow these blocks, since leaving one brings back the patch steps that were in
  // force when it was entered.
  WRITTEN_PASSED("tsyAttributePush", bare("tsyAttributePush"), tsycoreAttributePush());
}
void tsyAttributePop(void) {
  WRITTEN_PASSED("tsyAttributePop", bare("tsyAttributePop"), tsycoreAttributePop());
}
void tsyMatrixPush(void) {
  WRITTEN_PASSED("tsyMatrixPush", bare("tsyMatrixPush"), tsycoreMatrixPush());
}
void tsyMatrixPop(void) { WRITTEN_PASSED("tsyMatrixPop", bare("tsyMatrixPop"), tsycoreMatrixPop()); }
void* tsyObjectBegin(void) {
  int32_t h = gObjectCount++;
  // The core's own object handle is dropped. The program gets the number that was written, the
  // only one tsyObjectCall can refer to in the stream.
  WRITTEN_PASSED("tsyObjectBegin", ints("tsyObjectBegin", h, 0, 0, 1), tsycoreObjectBegin());
  return handleOf(h);
}
void tsyObjectEnd(void) {
  WRITTEN_PASSED("tsyObjectEnd", bare("tsyObjectEnd"), tsycoreObjectEnd());
}
void tsyObjectCall(void const* object) {
  // Only written: the core is not asked to replay the object, and it never learns these numbers.
  GUARDED(ints("tsyObjectCall", handleNumber(object), 0, 0, 1));
}
// Here the core goes first and the line follows, and no name is set. If the core runs out of
// memory, no line is written.
void tsyMotionBegin(void) { GUARDED(tsycoreMotionBegin(); bare("tsyMotionBegin")); }
void tsyMotionEnd(void) { GUARDED(tsycoreMotionEnd(); bare("tsyMotionEnd")); }
// Solids are known to the stream only; the core's block state does not change.
void tsySolidBegin(int operation) { GUARDED(word("tsySolidBegin", operation)); }
void tsySolidEnd(void) { GUARDED(bare("tsySolidEnd")); }

// Camera, image and output options.
void tsyRasterViewport(TsyLong xres, TsyLong yres) {
  // Camera settings go to the core too, because tsyProjectPoints is answered from it and not from
  // the stream.
  WRITTEN_PASSED("tsyRasterViewport", ints("tsyRasterViewport", xres, yres, 0, 2),
                 tsycoreRasterViewport(xres, yres));
}
void tsyRasterOrigin(TsyLong x, TsyLong y) {
  WRITTEN_PASSED("tsyRasterOrigin", ints("tsyRasterOrigin", x, y, 0, 2),
                 tsycoreRasterOrigin(x, y));
}
void tsyRasterAspect(double aspect) {
  WRITTEN_PASSED("tsyRasterAspect", reals("tsyRasterAspect", &aspect, 1),
                 tsycoreRasterAspect(aspect));
}
void tsyImageWindow(double left, double right, double bottom, double top) {
  double const r[4] = {left, right, bottom, top};
  WRITTEN_PASSED("tsyImageWindow", reals("tsyImageWindow", r, 4),
                 tsycoreImageWindow(left, right, bottom, top));
}
void tsyImageAspect(double aspect) {
  WRITTEN_PASSED("tsyImageAspect", reals("tsyImageAspect", &aspect, 1),
                 tsycoreImageAspect(aspect));
}
void tsyImageCrop(double xmin, double xmax, double ymin, double ymax) {
  double const r[4] = {xmin, xmax, ymin, ymax};
  WRITTEN_PASSED("tsyImageCrop", reals("tsyImageCrop", r, 4),
                 tsycoreImageCrop(xmin, xmax, ymin, ymax));
}
void tsyViewOrthographic(void) {
  WRITTEN_PASSED("tsyViewOrthographic", bare("tsyViewOrthographic"), tsycoreViewOrthographic());
}
void tsyViewIdentity(void) {
  WRITTEN_PASSED("tsyViewIdentity", bare("tsyViewIdentity"), tsycoreViewIdentity());
}
void tsyViewPerspective(double fov) {
  WRITTEN_PASSED("tsyViewPerspective", reals("tsyViewPerspective", &fov, 1),
                 tsycoreViewPerspective(fov));
}
void tsyClip(double nearDistance, double farDistance) {
  double const r[2] = {nearDistance, farDistance};
  WRITTEN_PASSED("tsyClip", reals("tsyClip", r, 2), tsycoreClip(nearDistance, farDistance));
}
void tsyDepthOfField(double aperture, double focaldistance) {
  double const r[2] = {aperture, focaldistance};
  // From here on, most options are only written: no count, token or transform that the writer asks
  // the core for is taken from them.
  GUARDED(reals("tsyDepthOfField", r, 2));
}
void tsySampleAdaptive(double threshold) { GUARDED(reals("tsySampleAdaptive", &threshold, 1)); }
void tsySampleUniform(double xsamples, double ysamples) {
  double const r[2] = {xsamples, ysamples};
  GUARDED(reals("tsySampleUniform", r, 2));
}
void tsySampleJitter(double jitter) { GUARDED(reals("tsySampleJitter", &jitter, 1)); }
void tsyFilter(int filter) { GUARDED(word("tsyFilter", filter)); }
// A callback is an address in this process, which a stream cannot carry, so the call leaves no
// request.
void tsyCustomFilter(TsyFilterFunc filter) { (void)filter; }
void tsyFilterWidth(double xwidth, double ywidth) {
  double const r[2] = {xwidth, ywidth};
  GUARDED(reals("tsyFilterWidth", r, 2));
}
void tsyColorGain(double gain) { GUARDED(reals("tsyColorGain", &gain, 1)); }
void tsyColorGamma(double gamma) { GUARDED(reals("tsyColorGamma", &gamma, 1)); }
void tsyColorQuantize(TsyLong one, TsyLong min, TsyLong max) {
  GUARDED(ints("tsyColorQuantize", one, min, max, 3));
}
void tsyDepthQuantize(TsyLong one, TsyLong min, TsyLong max) {
  GUARDED(ints("tsyDepthQuantize", one, min, max, 3));
}
void tsyColorJitter(double amplitude) { GUARDED(reals("tsyColorJitter", &amplitude, 1)); }
void tsyDepthJitter(double amplitude) { GUARDED(reals("tsyDepthJitter", &amplitude, 1)); }
void tsyOutputDisplay(char const* name) { GUARDED(text("tsyOutputDisplay", name)); }
void tsyOutputFile(int format, char const* name) {
  // This one format is dropped without a line; any other value is written as given.
  if (format == 0x200) return;
  GUARDED(begin("tsyOutputFile"); writeEnum(format); writeString(name); end(true));
}
void tsyOutputSamples(int samples) { GUARDED(word("tsyOutputSamples", samples)); }
void tsyOutputResolution(double xres, double yres, int unit) {
  // Written out here because the shared bodies do not mix reals with an enum code.
  GUARDED(begin("tsyOutputResolution"); writeFloat(xres); writeFloat(yres); writeEnum(unit);
          end(true));
}
void tsyOutputCompression(int compression) {
  GUARDED(word("tsyOutputCompression", compression));
}
// The core is not told, which keeps it from taking up a hider that renders.
void tsyHider(int hider) { GUARDED(word("tsyHider", hider)); }
void tsyColorSpace(TsyLong n, double const* nRGB, double const* RGBn) {
  // Each matrix has three values per colour sample, so n = 4 writes 12 and 12. The core must get
  // the call as well: tsyColor and tsyOpacity ask it how many values to read.
  WRITTEN_PASSED("tsyColorSpace",
                 begin("tsyColorSpace"); writeInt(n); writeFloats(nRGB, 3L * n);
                 writeFloats(RGBn, 3L * n); end(true),
                 tsycoreColorSpace(n, nRGB, RGBn));
}
void tsyTune(TsyLong gridsize, TsyLong bucketwidth, TsyLong bucketheight) {
  GUARDED(ints("tsyTune", gridsize, bucketwidth, bucketheight, 3));
}
void tsyMapMemory(TsyLong kilobytes) { GUARDED(ints("tsyMapMemory", kilobytes, 0, 0, 1)); }
void tsyOpacityLimit(double limit) { GUARDED(reals("tsyOpacityLimit", &limit, 1)); }
void tsyDisplaceLimit(TsyLong pixels) { GUARDED(ints("tsyDisplaceLimit", pixels, 0, 0, 1)); }
void tsySplitLimit(TsyLong splits) { GUARDED(ints("tsySplitLimit", splits, 0, 0, 1)); }
void tsyShadowBias(double min, double max) {
  double const r[2] = {min, max};
  GUARDED(reals("tsyShadowBias", r, 2));
}
void tsyMapPath(char const* path) { GUARDED(text("tsyMapPath", path)); }

// Attributes and shaders.
void tsyColor(double const* color) {
  // The array's length is not part of the call. It is the core's current sample count, so a
  // tsyColorSpace has to come before the colours that rely on it.
  GUARDED(bracketed("tsyColor", color, tsycoreColorSamples()));
}
void tsyOpacity(double const* opacity) {
  GUARDED(bracketed("tsyOpacity", opacity, tsycoreColorSamples()));
}
void tsyTextureCoordinates(double s1, double t1, double s2, double t2, double s3, double t3,
                           double s4, double t4) {
  double const r[8] = {s1, t1, s2, t2, s3, t3, s4, t4};
  GUARDED(reals("tsyTextureCoordinates", r, 8));
}
void* tsyLightSource(unsigned int shader, ...) {
  // Declared outside the macro, whose body has a scope of its own, and null if the request could
  // not be completed for lack of memory.
  void* r = nullptr;
  VARIADIC(shader, r = light("tsyLightSource", shader, P_));
  return r;
}
void* tsyLightSourceV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                      void* const* values) {
  void* r = nullptr;
  // Written under the keyword of the variadic form, so the stream does not show which of the two
  // was called.
  ARRAYS(r = light("tsyLightSource", shader, P_));
  return r;
}
void* tsyAreaLightSource(unsigned int shader, ...) {
  void* r = nullptr;
  VARIADIC(shader, r = light("tsyAreaLightSource", shader, P_));
  return r;
}
void* tsyAreaLightSourceV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                          void* const* values) {
  void* r = nullptr;
  ARRAYS(r = light("tsyAreaLightSource", shader, P_));
  return r;
}
void tsyLightSwitch(void const* light, short on) {
  // The handle goes back to the number written when the light was made.
  GUARDED(ints("tsyLightSwitch", handleNumber(light), flag(on), 0, 2));
}

// Makes both forms of a shader call from one name: Surface gives tsySurface and tsySurfaceV, both
// written as tsySurface. The token parameter is called s because one called shader would hide the
// helper of that name.
#define TSY_SHADER_REQUEST(NAME)                                                           \
  void tsy##NAME(unsigned int s, ...) { VARIADIC(s, shader("tsy" #NAME, s, P_)); }          \
  void tsy##NAME##V(unsigned int s, TsyLong n, unsigned int const* tokens,                  \
                    void* const* values) {                                                  \
    ARRAYS(shader("tsy" #NAME, s, P_));                                                     \
  }
TSY_SHADER_REQUEST(Surface)
TSY_SHADER_REQUEST(Atmosphere)
TSY_SHADER_REQUEST(Displacement)
TSY_SHADER_REQUEST(Interior)
TSY_SHADER_REQUEST(Exterior)
TSY_SHADER_REQUEST(Deformation)
TSY_SHADER_REQUEST(Imager)
#undef TSY_SHADER_REQUEST

void tsyShadingRate(double rate) { GUARDED(reals("tsyShadingRate", &rate, 1)); }
void tsyShadingModel(int interpolation) { GUARDED(word("tsyShadingModel", interpolation)); }
// The flag is written as a number, 0 or 1, and not as an enum word.
void tsyMatteObject(short on) { GUARDED(ints("tsyMatteObject", flag(on), 0, 0, 1)); }
// A bound is an array of exactly six doubles, and so is the one of tsyDetail.
void tsyBound(double const* bound) { GUARDED(bracketed("tsyBound", bound, 6)); }
void tsyDetail(double const* bound) { GUARDED(bracketed("tsyDetail", bound, 6)); }
void tsyDetailRange(double minvisible, double lowertransition, double uppertransition,
                    double maxvisible) {
  double const r[4] = {minvisible, lowertransition, uppertransition, maxvisible};
  GUARDED(reals("tsyDetailRange", r, 4));
}
void tsyRelativeDetail(double relativedetail) {
  GUARDED(reals("tsyRelativeDetail", &relativedetail, 1));
}
void tsyFlatness(double pixels) { GUARDED(reals("tsyFlatness", &pixels, 1)); }
void tsyOrientation(int orientation) { GUARDED(word("tsyOrientation", orientation)); }
void tsyBackface(short on) { GUARDED(ints("tsyBackface", flag(on), 0, 0, 1)); }
void tsyBasis(int target, int basis) {
  // The core has to see the basis because it sets the patch steps from which patchMesh works out
  // its counts.
  WRITTEN_PASSED("tsyBasis", begin("tsyBasis"); writeEnum(target); writeEnum(basis); end(true),
                 tsycoreBasis(target, basis));
}
void tsyCustomBasis(int target, double const (*basis)[4], TsyLong step) {
  // The step is the caller's to choose and travels after the matrix. A null basis is written as an
  // empty array, as in matrix, and handed to the core as it is.
  WRITTEN_PASSED("tsyCustomBasis",
                 begin("tsyCustomBasis"); writeEnum(target);
                 writeFloats(basis ? basis[0] : nullptr, basis ? 16 : 0); writeInt(step);
                 end(true),
                 tsycoreCustomBasis(target, basis, step));
}
void tsyDiceBinary(short on) { GUARDED(ints("tsyDiceBinary", flag(on), 0, 0, 1)); }
void tsyBoundDisplacement(double distance) {
  GUARDED(reals("tsyBoundDisplacement", &distance, 1));
}
void tsyObjectName(char const* name) { GUARDED(text("tsyObjectName", name)); }
void tsyGroupName(char const* name) { GUARDED(text("tsyGroupName", name)); }

// Transforms and coordinate systems.
void tsyLoadIdentity(void) {
  // This and the transforms below go to the core too, so that its current matrix, and the spaces
  // marked from it, match the stream.
  WRITTEN_PASSED("tsyLoadIdentity", bare("tsyLoadIdentity"), tsycoreLoadIdentity());
}
void tsyLoadMatrix(double const (*m)[4]) {
  WRITTEN_PASSED("tsyLoadMatrix", matrix("tsyLoadMatrix", m), tsycoreLoadMatrix(m));
}
void tsyMultMatrix(double const (*m)[4]) {
  WRITTEN_PASSED("tsyMultMatrix", matrix("tsyMultMatrix", m), tsycoreMultMatrix(m));
}
void tsyPerspective(double fov) {
  WRITTEN_PASSED("tsyPerspective", reals("tsyPerspective", &fov, 1), tsycorePerspective(fov));
}
void tsyTranslate(double dx, double dy, double dz) {
  double const r[3] = {dx, dy, dz};
  WRITTEN_PASSED("tsyTranslate", reals("tsyTranslate", r, 3), tsycoreTranslate(dx, dy, dz));
}
void tsyRotate(double angle, double dx, double dy, double dz) {
  double const r[4] = {angle, dx, dy, dz};
  WRITTEN_PASSED("tsyRotate", reals("tsyRotate", r, 4), tsycoreRotate(angle, dx, dy, dz));
}
void tsyScale(double sx, double sy, double sz) {
  double const r[3] = {sx, sy, sz};
  WRITTEN_PASSED("tsyScale", reals("tsyScale", r, 3), tsycoreScale(sx, sy, sz));
}
void tsySkew(double angle, double dx1, double dy1, double dz1, double dx2, double dy2,
             double dz2) {
  double const r[7] = {angle, dx1, dy1, dz1, dx2, dy2, dz2};
  WRITTEN_PASSED("tsySkew", reals("tsySkew", r, 7),
                 tsycoreSkew(angle, dx1, dy1, dz1, dx2, dy2, dz2));
}
void tsyMarkSpace(unsigned int space) {
  // The space is written by name but passed to the core as the token it knows. The current
  // transform must already be in the core, as that is what gets marked.
  WRITTEN_PASSED("tsyMarkSpace", text("tsyMarkSpace", tsycoreGetString(space)),
                 tsycoreMarkSpace(space));
}
double (*tsyProjectPoints(unsigned int from, unsigned int to, TsyLong n, double (*points)[3]))[3] {
  double(*r)[3] = nullptr;
  // A question about the transforms so far, answered by the core with no line written. The result
  // stays null if memory runs out.
  GUARDED(Named named("tsyProjectPoints"); r = tsycoreProjectPoints(from, to, n, points));
  return r;
}

// Primitives.
void tsyPolygon(TsyLong nvertices, ...) { VARIADIC(nvertices, polygon(nvertices, P_)); }
void tsyPolygonV(TsyLong nvertices, TsyLong n, unsigned int const* tokens, void* const* values) {
  // ARRAYS picks up n, tokens and values by those names, so each V form must keep them. Here n
  // counts the parameters, not the vertices.
  ARRAYS(polygon(nvertices, P_));
}
void tsyGeneralPolygon(TsyLong nloops, TsyLong const* nvertices, ...) {
  // The first macro argument must be the last named parameter, since va_start begins reading right
  // after it.
  VARIADIC(nvertices, generalPolygon(nloops, nvertices, P_));
}
void tsyGeneralPolygonV(TsyLong nloops, TsyLong const* nvertices, TsyLong n,
                        unsigned int const* tokens, void* const* values) {
  ARRAYS(generalPolygon(nloops, nvertices, P_));
}
void tsyPolygonMesh(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices, ...) {
  VARIADIC(vertices, polygonMesh(npolys, nvertices, vertices, P_));
}
void tsyPolygonMeshV(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices,
                     TsyLong n, unsigned int const* tokens, void* const* values) {
  ARRAYS(polygonMesh(npolys, nvertices, vertices, P_));
}
void tsyGeneralPolygonMesh(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                           TsyLong const* vertices, ...) {
  VARIADIC(vertices, generalPolygonMesh(npolys, nloops, nvertices, vertices, P_));
}
void tsyGeneralPolygonMeshV(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                            TsyLong const* vertices, TsyLong n, unsigned int const* tokens,
                            void* const* values) {
  ARRAYS(generalPolygonMesh(npolys, nloops, nvertices, vertices, P_));
}
void tsyPatch(int type, ...) { VARIADIC(type, patch(type, P_)); }
void tsyPatchV(int type, TsyLong n, unsigned int const* tokens, void* const* values) {
  ARRAYS(patch(type, P_));
}
void tsyPatchMesh(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, ...) {
  // The core's steps are read inside patchMesh, so the same call can be written with other counts
  // after a change of basis.
  VARIADIC(vwrap, patchMesh(type, nu, uwrap, nv, vwrap, P_));
}
void tsyPatchMeshV(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                   unsigned int const* tokens, void* const* values) {
  ARRAYS(patchMesh(type, nu, uwrap, nv, vwrap, P_));
}
void tsyNurb(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
             double const* vknot, double vmin, double vmax, ...) {
  VARIADIC(vmax, nurb(uorder, uknot, umin, umax, vorder, vknot, vmin, vmax, P_));
}
void tsyNurbV(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
              double const* vknot, double vmin, double vmax, TsyLong n,
              unsigned int const* tokens, void* const* values) {
  ARRAYS(nurb(uorder, uknot, umin, umax, vorder, vknot, vmin, vmax, P_));
}
void tsyNurbMesh(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                 TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax, ...) {
  VARIADIC(vmax, nurbMesh(nu, uorder, uknot, umin, umax, nv, vorder, vknot, vmin, vmax, P_));
}
void tsyNurbMeshV(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                  TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                  TsyLong n, unsigned int const* tokens, void* const* values) {
  ARRAYS(nurbMesh(nu, uorder, uknot, umin, umax, nv, vorder, vknot, vmin, vmax, P_));
}
void tsyTrimCurve(TsyLong nloops, TsyLong const* ncurves, TsyLong const* order,
                  double const* knot, double const* min, double const* max, TsyLong const* n,
                  double const* u, double const* v, double const* w) {
  // Curve arrays run across all loops, so their lengths are sums. With ncurves 1 2 there are c = 3
  // curves; with orders 3 3 2 and n 9 5 2 there are k = 8 + 16 = 24 knots and p = 16 control
  // points. The loop count is not written as a number of its own.
  GUARDED({
    long const c = sum(ncurves, nloops);
    long const k = sum(order, c) + sum(n, c);
    long const p = sum(n, c);
    begin("tsyTrimCurve");
    writeInts(ncurves, nloops);
    writeInts(order, c);
    writeFloats(knot, k);
    writeFloats(min, c);
    writeFloats(max, c);
    writeInts(n, c);
    writeFloats(u, p);
    writeFloats(v, p);
    writeFloats(w, p);
    end(true);
  });
}

// Makes both forms of a quadric with four reals. The reals are stored in the order of the
// parameters, which is therefore the order in the stream, and D has to stay last as the parameter
// va_start reads from.
#define TSY_QUADRIC4(NAME, A, B, C, D)                                                       \
  void tsy##NAME(double A, double B, double C, double D, ...) {                              \
    double const r[4] = {A, B, C, D};                                                        \
    VARIADIC(D, quadric("tsy" #NAME, r, 4, P_));                                             \
  }                                                                                          \
  void tsy##NAME##V(double A, double B, double C, double D, TsyLong n,                       \
                    unsigned int const* tokens, void* const* values) {                       \
    double const r[4] = {A, B, C, D};                                                        \
    ARRAYS(quadric("tsy" #NAME, r, 4, P_));                                                  \
  }
TSY_QUADRIC4(Sphere, radius, zmin, zmax, thetamax)
TSY_QUADRIC4(Cone, radius, height, cutheight, thetamax)
TSY_QUADRIC4(Cylinder, radius, zmin, zmax, thetamax)
TSY_QUADRIC4(Paraboloid, rmax, zmin, zmax, thetamax)
#undef TSY_QUADRIC4

void tsyHyperboloid(double const* point1, double const* point2, double thetamax, ...) {
  VARIADIC(thetamax, hyperboloid(point1, point2, thetamax, P_));
}
void tsyHyperboloidV(double const* point1, double const* point2, double thetamax, TsyLong n,
                     unsigned int const* tokens, void* const* values) {
  ARRAYS(hyperboloid(point1, point2, thetamax, P_));
}
void tsyDisk(double innerradius, double outerradius, double thetamax, ...) {
  // With three reals a disk does not fit the macro for four, so the array is built by hand; the
  // torus below does the same with five.
  double const r[3] = {innerradius, outerradius, thetamax};
  VARIADIC(thetamax, quadric("tsyDisk", r, 3, P_));
}
void tsyDiskV(double innerradius, double outerradius, double thetamax, TsyLong n,
              unsigned int const* tokens, void* const* values) {
  double const r[3] = {innerradius, outerradius, thetamax};
  ARRAYS(quadric("tsyDisk", r, 3, P_));
}
void tsyTorus(double majorradius, double minorradius, double phimin, double phimax,
              double thetamax, ...) {
  double const r[5] = {majorradius, minorradius, phimin, phimax, thetamax};
  VARIADIC(thetamax, quadric("tsyTorus", r, 5, P_));
}
void tsyTorusV(double majorradius, double minorradius, double phimin, double phimax,
               double thetamax, TsyLong n, unsigned int const* tokens, void* const* values) {
  double const r[5] = {majorradius, minorradius, phimin, phimax, thetamax};
  ARRAYS(quadric("tsyTorus", r, 5, P_));
}
// The callback runs inside this call, so the requests it makes land at this point of the stream,
// under the state in force here. No request stands for the procedural itself, and its bound is not
// written. There is no guard, as each entry point the callback uses has its own.
void tsyProcedural(void* data, double const* bound, TsySubdivideFunc subdivide,
                   TsyFreeFunc free) {
  (void)bound;
  // Expanded at once: what the subdivide callback calls is written as usual.
  if (subdivide) subdivide(data, 1e38);
  // Comes after the subdivision, which still needs the data, and runs even when there was no
  // subdivide callback.
  if (free) free(data);
}

// Maps.
#define TSY_MAP2(NAME)                                                                        \
  void tsy##NAME(char const* picture, char const* name, ...) {                                \
    char const* const s[2] = {picture, name};                                                 \
    VARIADIC(name, map("tsy" #NAME, s, 2, P_));                                               \
  }                                                                                           \
  void tsy##NAME##V(char const* picture, char const* name, TsyLong n,                         \
                    unsigned int const* tokens, void* const* values) {                        \
    char const* const s[2] = {picture, name};                                                 \
    ARRAYS(map("tsy" #NAME, s, 2, P_));                                                       \
  }
// Each line makes a variadic and a V form that write the picture name, then the name of the map to
// make.
TSY_MAP2(MakeTexture)
TSY_MAP2(MakeBump)
TSY_MAP2(MakeSphereEnv)
TSY_MAP2(MakeShadow)
#undef TSY_MAP2

void tsyMakeCubeEnv(char const* px, char const* nx, char const* py, char const* ny,
                    char const* pz, char const* nz, char const* name, ...) {
  // The six face names come first, the positive one of each axis before the negative, and the name
  // of the result last; this order is the order in the stream.
  char const* const s[7] = {px, nx, py, ny, pz, nz, name};
  VARIADIC(name, map("tsyMakeCubeEnv", s, 7, P_));
}
void tsyMakeCubeEnvV(char const* px, char const* nx, char const* py, char const* ny,
                     char const* pz, char const* nz, char const* name, TsyLong n,
                     unsigned int const* tokens, void* const* values) {
  char const* const s[7] = {px, nx, py, ny, pz, nz, name};
  ARRAYS(map("tsyMakeCubeEnv", s, 7, P_));
}

// Errors and comments.
void tsyErrorHandler(int severities, int action) {
  // The core takes the new setting first, so it is already in force while the line below is
  // written. The braces end the scope of the name before that.
  GUARDED({
    Named named("tsyErrorHandler");
    tsycoreErrorHandler(severities, action);
  });
  // Guarded apart from the core call, so that a lack of memory there does not keep the request out
  // of the stream.
  GUARDED(begin("tsyErrorHandler"); writeEnum(severities); writeEnum(action); end(true));
}
void tsyCustomErrorHandler(int severities, TsyErrorHandlerFunc handler) {
  // The handler is a function of this process and cannot be written, so it serves this core alone.
  // The printer below is treated the same way.
  GUARDED(Named named("tsyCustomErrorHandler"); tsycoreCustomErrorHandler(severities, handler));
}
void tsyErrorPrinter(TsyErrorPrinterFunc printer) {
  GUARDED(Named named("tsyErrorPrinter"); tsycoreErrorPrinter(printer));
}
TsyLong tsyLastError(void) {
  TsyLong r = 0;
  // Reports the last error of this process's core; what the reader meets later while rendering the
  // stream cannot show up here.
  GUARDED(Named named("tsyLastError"); r = tsycoreLastError());
  return r;
}
void tsyComment(char const* format, ...) {
  char text[256];
  // Keeps the text a valid empty string when format is null and the formatting below is skipped.
  text[0] = 0;
  if (format) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
  }
  // Text longer than 255 characters arrives here cut off, since vsnprintf keeps the last of the
  // 256 bytes for the terminator. A null format still writes a comment, an empty one.
  GUARDED(writeComment(text));
}

}  // extern "C"
