// Attributes: defaults, the shader references with their fallbacks, the
// light list, the bicubic bases, orientation, and every setter.
#include "core/state/attrib.h"

#include <cmath>

#include "common/arglist.h"
#include "common/enums.h"
#include "common/error.h"
#include "shaders/registry.h"
#include "shaders/shader.h"
#include "core/state/state.h"

// Keeps a set of shading and geometry attributes and changes it one call at a time. A setter asks
// the nesting check first, tests its arguments where they have limits, stores the values and marks
// the set dirty. Shaders are shared between sets through a count held in the shader, so pointers
// to them are taken and dropped with hold and release. Lights are handed to gState, and a set only
// lists the ones switched on. Shaders and lights are made with the transform current at the call,
// and orientation may read it too, so the transform has to be in place beforehand.
Attrib* gAttrib = nullptr;

namespace {

// Smallest shading rate and flatness accepted; zero and negative values fall below it.
constexpr double kTiny = 1e-10;
// Tokens of the shaders used as fallbacks. The plastic one is also the surface that init installs.
constexpr unsigned kPlasticToken = 15;
constexpr unsigned kOmniToken = 25;

// The nesting check of every attribute setter.
bool allowed() { return verifyNesting(kMaskAttrib, 7) != 0; }

// A shader's name for a message; never null.
char const* shaderName(unsigned token) {
  // A null passed to a %s conversion would be undefined behaviour, hence the substitute text.
  char const* name = getString(token);
  return name ? name : "unknown";
}

// Every hold needs one matching release, or the shader is either leaked or deleted while another
// set still points to it.
template <class S>
void hold(S* s) {
  if (s) ++s->fRefCount;
}

// Drops one holder; the last one deletes the shader.
template <class S>
void release(S*& s) {
  if (!s) return;
  if (s->fRefCount > 0) --s->fRefCount;
  // A shader whose count was already 0 is deleted here too, so release also disposes of one that
  // was never held.
  if (s->fRefCount < 1) delete s;
  s = nullptr;
}

// Copies a list of lights keeping its order (a plain list copy reverses it,
// and the order of the lights is the order in which they are summed).
void copyLights(List<Light*>& to, List<Light*> const& from) {
  // Two reversing copies cancel out: lights A, B, C become C, B, A in the temporary and A, B, C
  // again in the target.
  List<Light*> reversed(from);
  to = reversed;
}

// One row of the table that basis searches. It stores a function rather than a matrix, so the
// matrix is fetched only when the row is chosen.
struct BasisEntry {
  int code;
  Matrix const& (*matrix)();
  // Control points to advance from one patch to the next: Bezier uses 3 because neighbours share
  // one of their 4 points, while power uses 4 because they share none.
  TsyLong step;
};

// Lets the tables below stay in whole numbers, with the common factor applied once.
Matrix makeBasis(double const (&v)[4][4], double scale) {
  Matrix m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = v[i][j] * scale;
  return m;
}

}  // namespace

// The rows belong to t cubed, t squared, t and 1. At t = 0 only the last row counts, giving the
// first point; at t = 1 the columns sum to 0, 0, 0, 1, giving the last. The static matrix is built
// on the first call, so the returned reference stays valid afterwards.
Matrix const& bezierBasis() {
  static const double v[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
  static const Matrix m = makeBasis(v, 1);
  return m;
}

// With the factor 1/6 the last row gives weights 1/6, 4/6, 1/6 and 0 at t = 0. They sum to 1, but
// the curve generally passes near its control points, not through them.
Matrix const& bsplineBasis() {
  static const double v[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 0, 3, 0}, {1, 4, 1, 0}};
  static const Matrix m = makeBasis(v, 1.0 / 6.0);
  return m;
}

// At t = 0 the last row, 2 times 0.5, leaves exactly the second control point, so the curve starts
// there; at t = 1 it reaches the third.
Matrix const& catmullRomBasis() {
  static const double v[4][4] = {{-1, 3, -3, 1}, {2, -5, 4, -1}, {-1, 0, 1, 0}, {0, 2, 0, 0}};
  static const Matrix m = makeBasis(v, 0.5);
  return m;
}

// The four values are start point, start tangent, end point, end tangent. A step of 2 therefore
// reuses the end pair of one patch as the start pair of the next.
Matrix const& hermiteBasis() {
  static const double v[4][4] = {{2, 1, -2, 1}, {-3, -2, 3, -1}, {0, 1, 0, 0}, {1, 0, 0, 0}};
  static const Matrix m = makeBasis(v, 1);
  return m;
}

// With the identity the control values are themselves the polynomial coefficients.
Matrix const& powerBasis() { return gIdentity(); }

namespace {
const BasisEntry kBases[] = {
    {kBasisBezier, bezierBasis, 3},   {kBasisBSpline, bsplineBasis, 1},
    {kBasisCatmullRom, catmullRomBasis, 1}, {kBasisHermite, hermiteBasis, 2},
    {kBasisPower, powerBasis, 4},
};
}  // namespace

void ref(Attrib* a) {
  if (a) ++a->fRefs;
}

// Clears the caller's pointer even when other holders remain, so that pointer can't be used or
// dropped twice.
void unref(Attrib*& a) {
  if (!a) return;
  if (a->fRefs > 0) --a->fRefs;
  if (a->fRefs == 0) delete a;
  a = nullptr;
}

// Apart from the missing surface these are the same defaults that init sets; a change to one has
// to be made in both.
Attrib::Attrib()
    : fRefs(0), fDirty(true), fColor(1, 1, 1), fOpacity(1, 1, 1), fTextureS{0, 1, 0, 1},
      fTextureT{0, 0, 1, 1}, fSurface(nullptr), fAtmosphere(nullptr), fDisplacement(nullptr),
      fRootShadingRate(0.5), fShadingModel(kShadingFlat), fMatte(0), fBound(),
      fDetailRange{0, 0, 1e38, 1e38}, fFlatness(0.5), fUBasis(bezierBasis()),
      fVBasis(bezierBasis()), fUStep(3), fVStep(3), fOrientation(kOrientLH), fSides(2),
      fDiceBinary(0), fDisplacementBound(0) {}

Attrib::Attrib(Attrib const& o)
    : fRefs(0), fDirty(o.fDirty), fColor(o.fColor), fOpacity(o.fOpacity),
      fTextureS{o.fTextureS[0], o.fTextureS[1], o.fTextureS[2], o.fTextureS[3]},
      fTextureT{o.fTextureT[0], o.fTextureT[1], o.fTextureT[2], o.fTextureT[3]},
      fSurface(nullptr), fAtmosphere(nullptr), fDisplacement(nullptr),
      fRootShadingRate(o.fRootShadingRate), fShadingModel(o.fShadingModel), fMatte(o.fMatte),
      fBound(o.fBound),
      fDetailRange{o.fDetailRange[0], o.fDetailRange[1], o.fDetailRange[2], o.fDetailRange[3]},
      fFlatness(o.fFlatness), fUBasis(o.fUBasis), fVBasis(o.fVBasis), fUStep(o.fUStep),
      fVStep(o.fVStep), fOrientation(o.fOrientation), fSides(o.fSides),
      fDiceBinary(o.fDiceBinary), fDisplacementBound(o.fDisplacementBound),
      fObjectName(o.fObjectName), fGroupName(o.fGroupName) {
  // The shader pointers were set to null above; this call fills them in and counts the new set as
  // a holder.
  copyShadersAndLights(o);
}

Attrib& Attrib::operator=(Attrib const& o) {
  // Without this test a self-assignment would drop the shaders and empty the light list before
  // copying from them.
  if (this == &o) return *this;
  // Must come before the pointers are overwritten, or the old holds would be lost. A shader common
  // to both sets survives, since the source still has its own hold on it.
  releaseShaders();
  fLights.flush();
  fRefs = 0;
  fDirty = o.fDirty;
  fColor = o.fColor;
  fOpacity = o.fOpacity;
  for (int i = 0; i < 4; ++i) {
    fTextureS[i] = o.fTextureS[i];
    fTextureT[i] = o.fTextureT[i];
    fDetailRange[i] = o.fDetailRange[i];
  }
  fRootShadingRate = o.fRootShadingRate;
  fShadingModel = o.fShadingModel;
  fMatte = o.fMatte;
  fBound = o.fBound;
  fFlatness = o.fFlatness;
  fUBasis = o.fUBasis;
  fVBasis = o.fVBasis;
  fUStep = o.fUStep;
  fVStep = o.fVStep;
  fOrientation = o.fOrientation;
  fSides = o.fSides;
  fDiceBinary = o.fDiceBinary;
  fDisplacementBound = o.fDisplacementBound;
  fObjectName = o.fObjectName;
  fGroupName = o.fGroupName;
  copyShadersAndLights(o);
  return *this;
}

// Only the shader holds are given back; the listed lights are not deleted, because the set does
// not own them.
Attrib::~Attrib() { releaseShaders(); }

// Overwrites the three pointers without releasing them, so callers must have them null or already
// released.
void Attrib::copyShadersAndLights(Attrib const& o) {
  fSurface = o.fSurface;
  fAtmosphere = o.fAtmosphere;
  fDisplacement = o.fDisplacement;
  hold(fSurface);
  hold(fAtmosphere);
  hold(fDisplacement);
  copyLights(fLights, o.fLights);
}

void Attrib::releaseShaders() {
  release(fSurface);
  release(fAtmosphere);
  release(fDisplacement);
}

// Runs without the nesting check. The surface comes first: if plastic can't be loaded, the set is
// left without a surface and the remaining fields keep their values.
void Attrib::init() {
  release(fSurface);
  fSurface = loadSurface(kPlasticToken, sharedTransform());
  if (!fSurface) {
    error(3, kSeverityError, "plastic surface shader must be available");
    return;
  }
  hold(fSurface);
  release(fAtmosphere);
  release(fDisplacement);
  fColor = Color(1, 1, 1);
  fOpacity = Color(1, 1, 1);
  // Read in pairs, the corners are (0,0), (1,0), (0,1) and (1,1).
  double s[4] = {0, 1, 0, 1}, t[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    fTextureS[i] = s[i];
    fTextureT[i] = t[i];
  }
  fLights.flush();
  fRootShadingRate = 0.5;
  fShadingModel = kShadingFlat;
  fMatte = 0;
  fBound = Boundw();
  fDetailRange[0] = fDetailRange[1] = 0;
  fDetailRange[2] = fDetailRange[3] = 1e38;
  fFlatness = 0.5;
  fUBasis = fVBasis = bezierBasis();
  fUStep = fVStep = 3;
  fOrientation = kOrientLH;
  fSides = 2;
  fDiceBinary = 0;
  fDisplacementBound = 0;
  fObjectName = String();
  fGroupName = String();
  markDirty();
}

void Attrib::color(double const* c) {
  if (!allowed()) return;
  if (!c) {
    error(11, kSeverityError, "color values missing");
    return;
  }
  fColor = Color(c);
  markDirty();
}

void Attrib::opacity(double const* c) {
  if (!allowed()) return;
  if (!c) {
    error(11, kSeverityError, "opacity values missing");
    return;
  }
  fOpacity = Color(c);
  markDirty();
}

void Attrib::textureCoordinates(double s1, double t1, double s2, double t2, double s3, double t3,
                                double s4, double t4) {
  if (!allowed()) return;
  fTextureS[0] = s1;
  fTextureS[1] = s2;
  fTextureS[2] = s3;
  fTextureS[3] = s4;
  fTextureT[0] = t1;
  fTextureT[1] = t2;
  fTextureT[2] = t3;
  fTextureT[3] = t4;
  markDirty();
}

// The arguments go to whichever light was made, the omni fallback included. If that fails as well,
// neither gState nor the light list has been touched.
void* Attrib::lightSource(unsigned int shader, TsyLong n, unsigned int const* tokens,
                          void* const* values) {
  if (!allowed()) return nullptr;
  Light* light = loadLight(shader, sharedTransform());
  if (!light) {
    error(2, kSeverityWarning, "\"%s\" light not supported, using omni", shaderName(shader));
    light = loadLight(kOmniToken, sharedTransform());
    if (!light) {
      error(3, kSeverityError, "omni light shader must be available");
      return nullptr;
    }
  }
  light->instance(ArgList(n, tokens, values, 1, 1, 1));
  gState->addLight(light);
  fLights.add(light);
  markDirty();
  return light;
}

void* Attrib::areaLightSource(unsigned int, TsyLong n, unsigned int const* tokens,
                              void* const* values) {
  // The requested shader is ignored and an omni light is made. The nesting check is left to
  // lightSource, as a second one here would count the call twice inside a motion block.
  return lightSource(kOmniToken, n, tokens, values);
}

void Attrib::lightSwitch(void const* handle, short on) {
  if (!allowed()) return;
  // A handle of a light that was deleted with its level, or any other
  // pointer, must not reach the light list.
  if (!gState->isLiveLight(handle)) {
    error(13, kSeverityError, "unknown light handle");
    return;
  }
  Light* light = static_cast<Light*>(const_cast<void*>(handle));
  if (on) {
    // The lookup keeps a light that is already on from being listed twice, which would add its
    // contribution twice.
    if (!fLights.find(light)) fLights.add(light);
  } else {
    fLights.detach(light);
  }
  markDirty();
}

// The replacement is loaded before the old surface is released, so when both the requested shader
// and plastic fail, the current surface stays in use.
void Attrib::surface(unsigned int shader, TsyLong n, unsigned int const* tokens,
                     void* const* values) {
  if (!allowed()) return;
  Surface* s = loadSurface(shader, sharedTransform());
  if (!s) {
    error(2, kSeverityWarning, "\"%s\" surface not supported, using plastic", shaderName(shader));
    s = loadSurface(kPlasticToken, sharedTransform());
    if (!s) {
      error(3, kSeverityError, "plastic surface shader must be available");
      return;
    }
  }
  release(fSurface);
  fSurface = s;
  hold(fSurface);
  fSurface->instance(ArgList(n, tokens, values, 1, 1, 1));
  markDirty();
}

// Unlike surface, this drops the old shader first and has no fallback: token 0 or an unknown
// shader leaves no atmosphere.
void Attrib::atmosphere(unsigned int shader, TsyLong n, unsigned int const* tokens,
                        void* const* values) {
  if (!allowed()) return;
  release(fAtmosphere);
  // Marked before the early returns because the release above may already have changed the set.
  markDirty();
  if (shader == 0) return;
  fAtmosphere = loadVolume(shader, sharedTransform());
  if (!fAtmosphere) {
    error(11, kSeverityError, "unknown atmosphere %s", shaderName(shader));
    return;
  }
  hold(fAtmosphere);
  fAtmosphere->instance(ArgList(n, tokens, values, 1, 1, 1));
}

// Follows the same order as atmosphere, so token 0 switches displacement off and an unknown shader
// leaves none.
void Attrib::displacement(unsigned int shader, TsyLong n, unsigned int const* tokens,
                          void* const* values) {
  if (!allowed()) return;
  release(fDisplacement);
  markDirty();
  if (shader == 0) return;
  fDisplacement = loadDisplacement(shader, sharedTransform());
  if (!fDisplacement) {
    error(11, kSeverityError, "unknown displacement %s", shaderName(shader));
    return;
  }
  hold(fDisplacement);
  fDisplacement->instance(ArgList(n, tokens, values, 1, 1, 1));
}

// Only the nesting check runs, so the call is still subject to it; the arguments are ignored and
// no attribute changes.
void Attrib::exterior(unsigned int, TsyLong, unsigned int const*, void* const*) { allowed(); }

void Attrib::interior(unsigned int, TsyLong, unsigned int const*, void* const*) { allowed(); }

void Attrib::shadingRate(double rate) {
  if (!allowed()) return;
  // Written as a negated comparison so that a NaN, for which every ordering test is false, is
  // rejected as well.
  if (!(rate >= kTiny)) {
    error(11, kSeverityError, "shading rate %g too small", rate);
    return;
  }
  // Stored as a square root, so a rate of 0.25 becomes 0.5, which is also the default.
  fRootShadingRate = std::sqrt(rate);
  markDirty();
}

void Attrib::shadingModel(int interpolation) {
  if (!allowed()) return;
  if (interpolation != kShadingFlat && interpolation != kShadingGouraud) {
    error(11, kSeverityError, "unknown shading interpolation %ld",
          static_cast<long>(interpolation));
    return;
  }
  fShadingModel = static_cast<uint16_t>(interpolation);
  markDirty();
}

void Attrib::matteObject(short on) {
  if (!allowed()) return;
  fMatte = static_cast<uint16_t>(on);
  markDirty();
}

void Attrib::bound(double const* b) {
  if (!allowed()) return;
  if (!b) {
    error(11, kSeverityError, "bound values missing");
    return;
  }
  fBound = Boundw(Bound(b), 1, 1);
  markDirty();
}

// Writes the same field as bound, so the later of the two calls wins.
void Attrib::detail(double const* b) { bound(b); }

void Attrib::detailRange(double a, double b, double c, double d) {
  if (!allowed()) return;
  if (a < 0 || b < 0 || c < 0 || d < 0) {
    error(11, kSeverityError, "negative number encountered");
    return;
  }
  // Equal neighbours pass, as in the default 0, 0, 1e38, 1e38. A NaN gets past the sign test above
  // but fails here.
  if (!(a <= b && b <= c && c <= d)) {
    error(11, kSeverityError, "arguments must increase in value");
    return;
  }
  fDetailRange[0] = a;
  fDetailRange[1] = b;
  fDetailRange[2] = c;
  fDetailRange[3] = d;
  markDirty();
}

void Attrib::flatness(double pixels) {
  if (!allowed()) return;
  if (!(pixels >= kTiny)) {
    error(11, kSeverityError, "flatness must be greater than 0");
    return;
  }
  fFlatness = pixels;
  markDirty();
}

// Inside and outside are resolved to a fixed hand at the time of the call; changing the transform
// later does not revise the stored value.
void Attrib::orientation(int code) {
  if (!allowed()) return;
  uint16_t o;
  switch (code) {
    case kOrientLH:
    case kOrientRH:
      o = static_cast<uint16_t>(code);
      break;
    case kOrientInside:
      // A negative determinant means the transform mirrors. Under the identity, determinant 1,
      // inside gives RH and outside LH; scaling x by -1 swaps the two. A determinant of 0 is
      // treated like a positive one.
      o = determinant(gTransform->fMatrix) >= 0 ? kOrientRH : kOrientLH;
      break;
    case kOrientOutside:
      o = determinant(gTransform->fMatrix) >= 0 ? kOrientLH : kOrientRH;
      break;
    case kOrientReverse:
      // Relative to the stored value, so two calls in a row restore the original orientation.
      o = fOrientation == kOrientLH ? kOrientRH : kOrientLH;
      break;
    default:
      error(11, kSeverityError, "unknown orientation %ld", static_cast<long>(code));
      return;
  }
  fOrientation = o;
  markDirty();
}

void Attrib::backface(short on) {
  if (!allowed()) return;
  // Any nonzero argument selects one-sided.
  fSides = on ? 1 : 2;
  markDirty();
}

// Stores m and step for the target; false (reported) for an unknown target.
static bool setBasis(Attrib& a, int target, Matrix const& m, TsyLong step) {
  // The target is checked only here, for both basis and customBasis. An unknown one changes
  // neither direction, and the false result keeps the caller from marking the set dirty.
  switch (target) {
    case kBasisU:
      a.fUBasis = m;
      a.fUStep = step;
      return true;
    case kBasisV:
      a.fVBasis = m;
      a.fVStep = step;
      return true;
    case kBasisUV:
      a.fUBasis = a.fVBasis = m;
      a.fUStep = a.fVStep = step;
      return true;
    default:
      error(11, kSeverityError, "unknown basis application %d", target);
      return false;
  }
}

void Attrib::basis(int target, int kind) {
  if (!allowed()) return;
  for (BasisEntry const& e : kBases) {
    if (e.code == kind) {
      if (setBasis(*this, target, e.matrix(), e.step)) markDirty();
      return;
    }
  }
  // Reached only when no table row matched, since a match returns from inside the loop even if its
  // target was refused.
  error(11, kSeverityError, "unknown bicubic patch basis %d", kind);
}

void Attrib::customBasis(int target, double const (*m)[4], TsyLong step) {
  if (!allowed()) return;
  // A step below 1 would never advance through a patch mesh.
  if (step < 1) {
    error(11, kSeverityError, "basis step %ld out of range", static_cast<long>(step));
    return;
  }
  if (!m) {
    error(11, kSeverityError, "basis matrix missing");
    return;
  }
  // The matrix is built only after the null test above, because its constructor is given the
  // caller's pointer.
  if (setBasis(*this, target, Matrix(m), step)) markDirty();
}

void Attrib::trimCurve() { allowed(); }

void Attrib::diceBinary(short on) {
  if (!allowed()) return;
  fDiceBinary = static_cast<uint16_t>(on);
  markDirty();
}

void Attrib::boundDisplacement(double distance) {
  if (!allowed()) return;
  fDisplacementBound = distance;
  markDirty();
}

void Attrib::objectName(char const* name) {
  if (!allowed()) return;
  fObjectName = String(name);
  markDirty();
}

void Attrib::groupName(char const* name) {
  if (!allowed()) return;
  fGroupName = String(name);
  markDirty();
}
