// The base classes of the shaders: construction, parameter binding, the
// default outputs and the shader-space conversions.
#include "shaders/shader.h"

#include "common/error.h"

// The reference taken here is paired with the one released in the destructor, which is why copying
// is deleted: a copy would release without having taken one.
Shader::Shader(Transform* transform) : P(0, 0, 0), fRefCount(0), fTransform(transform) {
  ref(fTransform);
}

Shader::~Shader() { unref(fTransform); fTransform = nullptr; }

// Values reach the members through the bindings in fParms, so an argument without a binding
// changes nothing.
void Shader::instance(ArgList const& args) { fParms.override(args); }

void Shader::defaultOutputs() {}

void Shader::evaluate() {}

// Shader space belongs to the object and is answered from its own transform; every other space
// comes from the shared spaceMatrix.
Matrix Shader::shaderMatrix(unsigned space) const {
  if (space == kSpaceShader) return fTransform ? fTransform->fMatrix : Matrix();
  return spaceMatrix(space);
}

// A negative level marks an unknown space. The test comes before any matrix is fetched, so p is
// returned as it came.
Point Shader::transform(unsigned from, unsigned to, Point const& p) const {
  TsyLong lf = spaceLevel(from), lt = spaceLevel(to);
  if (lf < 0 || lt < 0) return p;
  return projectPoint(lf, shaderMatrix(from), lt, shaderMatrix(to), p);
}

// Vectors use projectVector, which leaves out the translation: under a pure move by (1, 2, 3), (1,
// 0, 0) stays (1, 0, 0).
Point Shader::vtransform(unsigned from, unsigned to, Point const& v) const {
  TsyLong lf = spaceLevel(from), lt = spaceLevel(to);
  if (lf < 0 || lt < 0) return v;
  return projectVector(lf, shaderMatrix(from), lt, shaderMatrix(to), v);
}

Point Shader::ntransform(unsigned from, unsigned to, Point const& n) const {
  TsyLong lf = spaceLevel(from), lt = spaceLevel(to);
  if (lf < 0 || lt < 0) return n;
  return projectNormal(lf, shaderMatrix(from), lt, shaderMatrix(to), n);
}

Point Shader::transform(unsigned to, Point const& p) const { return transform(kSpaceShader, to, p); }

Point Shader::vtransform(unsigned to, Point const& v) const {
  return vtransform(kSpaceShader, to, v);
}

Point Shader::ntransform(unsigned to, Point const& n) const {
  return ntransform(kSpaceShader, to, n);
}

// The inputs start at zero; the renderer sets them for each vertex it shades.
Geometry::Geometry(Transform* transform)
    : Shader(transform),
      dPdu(0, 0, 0),
      dPdv(0, 0, 0),
      N(0, 0, 0),
      dNdu(0, 0, 0),
      dNdv(0, 0, 0),
      Ng(0, 0, 0),
      E(0, 0, 0),
      u(0),
      v(0),
      du(0),
      dv(0),
      s(0),
      t(0),
      dsdu(0),
      dtdu(0),
      dsdv(0),
      dtdv(0) {}

// The parameters u and v hide the members of the same name, which stay unchanged.
void Geometry::interpolate(double u, double v, ArgList const& args) {
  fVaryingParms.bilerp(u, v, args);
}

Surface::Surface(Transform* transform)
    : Geometry(transform),
      fLights(nullptr),
      Cs(0, 0, 0),
      Os(0, 0, 0),
      I(0, 0, 0),
      L(0, 0, 0),
      Cl(0, 0, 0),
      Ol(0, 0, 0),
      Ci(0, 0, 0),
      Oi(0, 0, 0) {}

// Black lets a shader add light from nothing; full opacity holds unless evaluate() sets another.
void Surface::defaultOutputs() {
  Ci = Color(0, 0, 0);
  Oi = Color(1, 1, 1);
}

Light::Light(Transform* transform)
    : Geometry(transform),
      L(0, 0, 0),
      Ps(0, 0, 0),
      Ps0(0, 0, 0),
      Ps1(0, 0, 0),
      Ps2(0, 0, 0),
      Ps3(0, 0, 0),
      Cl(0, 0, 0),
      Ol(0, 0, 0) {
  // The base constructor has already stored fTransform, so shaderMatrix can be used here. A
  // transform that moves by (1, 2, 3) puts the light at (1, 2, 3).
  P = Point(0, 0, 0) * shaderMatrix(kSpaceShader);
}

void Light::defaultOutputs() {
  Cl = Color(0, 0, 0);
  Ol = Color(1, 1, 1);
}

short Light::isAmbient() { return 0; }

// Weight 0 means no light arrives; a light that shines through this call must override it.
double Light::illuminate(Point const&, Point const&, double, TsyLong) { return 0.0; }

Volume::Volume(Transform* transform)
    : Shader(transform), E(0, 0, 0), I(0, 0, 0), Ci(0, 0, 0), Oi(0, 0, 0) {}

Displacement::Displacement(Transform* transform) : Geometry(transform) {}
