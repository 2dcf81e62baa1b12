// The base classes of every built-in shader and the shading contract
// between the rendering core and the shaders.
//
// The core makes a shader through the registry (shaders/registry.h), hands it
// the request's parameter list once through instance(), and then, for every
// point it shades, writes the inputs straight into the public members, calls
// defaultOutputs(), interpolate() (Geometry and below) and evaluate(), and
// reads the outputs back from the members:
//   Surface:      inputs P, dPdu, dPdv, N, dNdu, dNdv, Ng, E, u, v, du, dv,
//                 s, t, dsdu, dtdu, dsdv, dtdv, Cs, Os, I, fLights;
//                 outputs Ci, Oi.
//   Displacement: the geometric inputs as above; output P.
//   Volume:       inputs P, E, I, Ci, Oi (the surface's results); outputs
//                 Ci, Oi.
// Lights are never evaluated by the core: a surface's lighting functions
// write their inputs and call isAmbient(), illuminate(), defaultOutputs()
// and evaluate() themselves.
//
// Shaders compute in the current (camera) space in which the core hands
// them positions and vectors. The core owns a shader through fRefCount and
// deletes it through the virtual destructor when the count drops below 1.
// Shaders are never copied.
#ifndef TSY_SHADERS_SHADER_H
#define TSY_SHADERS_SHADER_H

#include <cstdint>

#include "common/arglist.h"
#include "common/list.h"
#include "common/matrix.h"
#include "common/platform.h"
#include "common/point.h"
#include "common/token.h"

class Light;

class Shader {
 public:
  // Holds one reference to transform (may be null) for the shader's life.
  explicit Shader(Transform* transform);
  // Releases the transform (deleted when that was its last holder).
  virtual ~Shader();

  Shader(Shader const&) = delete;
  Shader& operator=(Shader const&) = delete;

  // Applies the uniform values of args to the bound parameter members;
  // tokens that the shader did not bind are ignored.
  virtual void instance(ArgList const& args);
  // Sets the outputs to their values before evaluation.
  virtual void defaultOutputs();
  // Computes the outputs from the inputs.
  virtual void evaluate();

  void setP(Point const& p) { P = p; }

  Point P;               // position being shaded; a displacement's result
  uint32_t fRefCount;    // owned by the core; 0 after construction
  Transform* fTransform; // shader space: snapshot of the current transform
  ParmList fParms;       // parameter tokens bound to their members

 protected:
  // The matrix of a space towards its next lower level; "shader" (48) is
  // the matrix of fTransform (the identity when there is none).
  Matrix shaderMatrix(unsigned space) const;
  // Carry a point, vector or normal from space `from` to space `to`; the
  // value is returned unchanged when either space is unknown.
  Point transform(unsigned from, unsigned to, Point const& p) const;
  Point vtransform(unsigned from, unsigned to, Point const& v) const;
  Point ntransform(unsigned from, unsigned to, Point const& n) const;
  // The same from shader space.
  Point transform(unsigned to, Point const& p) const;
  Point vtransform(unsigned to, Point const& v) const;
  Point ntransform(unsigned to, Point const& n) const;
};

// The base of every shader that shades a surface element.
class Geometry : public Shader {
 public:
  explicit Geometry(Transform* transform);

  // Interpolates the varying values of args at (u, v) into fVaryingParms.
  virtual void interpolate(double u, double v, ArgList const& args);

  void setdPdu(Point const& p) { dPdu = p; }
  void setdPdv(Point const& p) { dPdv = p; }
  void setN(Point const& p) { N = p; }
  void setdNdu(Point const& p) { dNdu = p; }
  void setdNdv(Point const& p) { dNdv = p; }
  void setNg(Point const& p) { Ng = p; }
  void setE(Point const& p) { E = p; }
  void setu(double x) { u = x; }
  void setv(double x) { v = x; }
  void setdu(double x) { du = x; }
  void setdv(double x) { dv = x; }
  void sets(double x) { s = x; }
  void sett(double x) { t = x; }
  void setdsdu(double x) { dsdu = x; }
  void setdtdu(double x) { dtdu = x; }
  void setdsdv(double x) { dsdv = x; }
  void setdtdv(double x) { dtdv = x; }

  Point dPdu, dPdv;   // derivatives of the position
  Point N;            // shading normal
  Point dNdu, dNdv;   // derivatives of the normal
  Point Ng;           // geometric normal
  Point E;            // eye position
  double u, v;        // surface parameters
  double du, dv;      // extent of the shaded element in u and v
  double s, t;        // texture coordinates
  double dsdu, dtdu, dsdv, dtdv;
  ParmList fVaryingParms;  // target of interpolate(); no built-in binds it

 protected:
  // N turned to face against I, with Ng as the reference normal.
  Point faceforward(Point const& N, Point const& I) const;
  // Map lookups filtered over the element around (s, t): the corners are
  // (s -+ a -+ c, t -+ b -+ d) with a = dsdu du / 2, b = dtdu du / 2,
  // c = dsdv dv / 2, d = dtdv dv / 2, in the order (-,-), (+,-), (-,+), (+,+).
  double textureAt(char const* name, double s, double t) const;
  Color texturecAt(char const* name, double s, double t) const;
  Point bumpAt(char const* name, Point const& A, Point const& B,
               Point const& C, double s, double t) const;
  // The same at the members s and t.
  double texture(char const* name) const;
  Color texturec(char const* name) const;
  Point bump(char const* name, Point const& A, Point const& B,
             Point const& C) const;
};

class Surface : public Geometry {
 public:
  explicit Surface(Transform* transform);

  // Ci = (0, 0, 0), Oi = (1, 1, 1).
  void defaultOutputs() override;
  // The mirror direction of I about N (faced against I), in camera space:
  // environment() carries it into world space, where maps are indexed.
  virtual Point reflectDir(Point const& I, Point const& N);

  void setCs(Color const& c) { Cs = c; }
  void setOs(Color const& c) { Os = c; }
  void setCl(Color const& c) { Cl = c; }
  void setOl(Color const& c) { Ol = c; }
  void setI(Point const& p) { I = p; }
  void setL(Point const& p) { L = p; }
  Color const& getCi() const { return Ci; }
  Color const& getOi() const { return Oi; }

  List<Light*>* fLights;  // lights shining on the surface; not owned
  Color Cs, Os;           // surface colour and opacity
  Point I;                // incident vector from the eye to P
  Point L;                // direction to the current light
  Color Cl, Ol;           // colour and opacity of the current light
  Color Ci, Oi;           // outputs

 protected:
  // Sum of the colours of the ambient lights.
  Color ambient();
  // Sum of Cl times the cosine to N over the non-ambient lights in the
  // hemisphere around N.
  Color diffuse(Point const& N);
  // Highlight sum: Cl times the cosine between N and the half vector of L
  // and V, raised to 8 / roughness.
  Color specular(Point const& N, Point const& V, double roughness);
  // Environment map looked up over the reflected directions of the element.
  Color reflection(char const* name);

 private:
  // normalize(L), kept with the L it was worked out for (bit for bit): a
  // distant light gives the same L at every point, to both sums.
  Point const& unitL();
  bool fUnitKnown = false;
  Point fUnitFor, fUnitL;
};

class Light : public Geometry {
 public:
  // Also places P at the origin of shader space.
  explicit Light(Transform* transform);

  // Cl = (0, 0, 0), Ol = (1, 1, 1).
  void defaultOutputs() override;
  // Nonzero for lights that shine only through Surface::ambient().
  virtual short isAmbient();
  // The visibility weight of the light for a point P whose surface accepts
  // light from within `angle` radians of `axis`; sets L.
  virtual double illuminate(Point const& P, Point const& axis, double angle,
                            TsyLong samples);

  void setL(Point const& p) { L = p; }
  void setPs(Point const& p) { Ps = p; }
  void setPs0(Point const& p) { Ps0 = p; }
  void setPs1(Point const& p) { Ps1 = p; }
  void setPs2(Point const& p) { Ps2 = p; }
  void setPs3(Point const& p) { Ps3 = p; }
  Point const& getL() const { return L; }
  Color const& getCl() const { return Cl; }
  Color const& getOl() const { return Ol; }

  Point L;                  // from the light to the lit point
  Point Ps;                 // the surface point being lit
  Point Ps0, Ps1, Ps2, Ps3; // corners of the element being lit
  Color Cl, Ol;             // outputs

 protected:
  // Visibility of a light at `from` with a beam of half-angle langle around
  // laxis, for a surface cone (saxis, sangle): 1 or 0; L = P - from.
  double coneWeight(Point const& P, Point const& saxis, double sangle,
                    Point const& from, Point const& laxis, double langle);
  // Visibility of a light shining along `direction` with an angular spread,
  // for a surface cone (saxis, sangle): the visible fraction; sets L.
  double solarWeight(Point const& P, Point const& saxis, double sangle,
                     Point const& direction, double spread, TsyLong samples);
  // Shadow fraction of the map `name` over the corners Ps0 .. Ps3.
  double shadow(char const* name) const;

 private:
  // The part of solarWeight for a light partly inside the cone (nA and nD
  // the unit axis and the unit vector towards the light), out of line: the
  // usual all-or-nothing answer then needs no room for its work.
  __attribute__((noinline)) double solarPartial(Point nA, double sangle, Point const& direction,
                                                Point const& nD, double spread, TsyLong samples);
  // The last direction solarWeight was given (bit for bit) and its
  // negated unit vector: a distant light passes the same one for every
  // point it lights.
  bool fSolarKnown = false;
  Point fSolarDirection, fSolarUnit;
};

// The base of the atmosphere shaders.
class Volume : public Shader {
 public:
  explicit Volume(Transform* transform);

  void setE(Point const& p) { E = p; }
  void setI(Point const& p) { I = p; }
  void setCi(Color const& c) { Ci = c; }
  void setOi(Color const& c) { Oi = c; }
  Color const& getCi() const { return Ci; }
  Color const& getOi() const { return Oi; }

  Point E, I;   // eye position and incident vector
  Color Ci, Oi; // the surface's results, replaced by the attenuated values
};

// Displacement shaders move P; they have no members of their own.
class Displacement : public Geometry {
 public:
  explicit Displacement(Transform* transform);

  Point const& getP() const { return P; }
  Point const& getN() const { return N; }
};

#endif
