// The seven quadric surfaces: sphere, cone, cylinder, hyperboloid,
// paraboloid, disk and torus. Each is a Quadric primitive that owns a
// parametric shape for shutter open and, once a motion pair completed it,
// one for shutter close. A quadric bounds itself exactly and splits into
// four quarter pieces in parameter space, or into two halves along the one
// direction that Primitive::fSplitDirection names; diceable, dice and
// eyeSplit are the generic operations of Primitive.
#ifndef TSY_CORE_GEOMETRY_QUADRIC_H
#define TSY_CORE_GEOMETRY_QUADRIC_H

#include <cmath>

#include "core/geometry/primitive.h"

// x and y extent of the annular sector of radii rin..rout (rin <= rout)
// swept from angle a0 to a1 (within [0, 2pi] or [-2pi, 0]); writes xmin,
// xmax, ymin, ymax and marks the bound set.
void sweepBound(Boundw& b, double rin, double rout, double a0, double a1);

// The cosine and sine of the angle last asked for. Dicing evaluates the
// position and both derivatives at each vertex, and a whole row at one
// second parameter, so most evaluations find their angles here.
struct AngleCache {
  double angle = std::nan("");
  double c = 1, s = 0;
  void at(double a) {
    if (a != angle) {
      angle = a;
      c = std::cos(a);
      s = std::sin(a);
    }
  }
};

// A parametric surface in object space over (u, v) in [0, 1]^2. Positions
// and derivatives carry w = 1.
class QuadricShape {
 public:
  virtual ~QuadricShape() {}
  virtual Boundw bound() const = 0;
  virtual Pointw evalP(double u, double v) const = 0;
  virtual Pointw evalDu(double u, double v) const = 0;
  virtual Pointw evalDv(double u, double v) const = 0;
  // The three at once; shapes that share their angles override it.
  virtual void evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const {
    P = evalP(u, v);
    du = evalDu(u, v);
    dv = evalDv(u, v);
  }
  // The chord ends of Primitive::chordEnds; shapes without a shortcut
  // answer false.
  virtual bool chordEnds(double, double, double, bool, Point&, Point&, double&) const {
    return false;
  }
  // Whether dicing nu by nv micropolygons goes a column at a time (see
  // Primitive::dicesByColumn): the sweep angle runs along u, so a shape
  // with no other angle recomputes its sine and cosine once per column
  // that way; a shape with a second angle along v (sphere, torus)
  // recomputes one of the two at every vertex whichever the order, and
  // the other once per column or once per row.
  virtual bool dicesByColumn(int nu, int nv) const {
    (void)nu;
    (void)nv;
    return true;
  }
  virtual QuadricShape* clone() const = 0;
  // The same surface over the sub-range [ua, ub] x [va, vb].
  virtual QuadricShape* narrow(double ua, double ub, double va, double vb) const = 0;

 protected:
  // Sines and cosines of the sweep angle and of the second angle.
  mutable AngleCache fThetaCache, fPhiCache;
};

// Sweep angles are stored in radians; the request's thetamax in degrees is
// clamped to [-360, 360].
double quadricSweep(double thetamaxDegrees);

class SphereShape : public QuadricShape {
 public:
  SphereShape(double radius, double zmin, double zmax, double thetamax);
  Boundw bound() const override;
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  void evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const override;
  bool chordEnds(double u, double v, double d, bool alongU, Point& a, Point& b,
                 double& tolerance) const override;
  bool dicesByColumn(int nu, int nv) const override { return nu < nv; }
  QuadricShape* clone() const override { return new SphereShape(*this); }
  QuadricShape* narrow(double ua, double ub, double va, double vb) const override;

  double fRadius, fZMin, fZMax, fPhiMin, fPhiMax, fThetaMin, fThetaMax;
};

class ConeShape : public QuadricShape {
 public:
  ConeShape(double radius, double height, double cutHeight, double thetamax);
  Boundw bound() const override;
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  QuadricShape* clone() const override { return new ConeShape(*this); }
  QuadricShape* narrow(double ua, double ub, double va, double vb) const override;
  // cut height / height, or 1 for a height within 1e-10 of 0.
  double k() const;

  double fRadius, fHeight, fCutHeight, fVMin, fVMax, fThetaMin, fThetaMax;
};

class CylinderShape : public QuadricShape {
 public:
  CylinderShape(double radius, double zmin, double zmax, double thetamax);
  Boundw bound() const override;
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  QuadricShape* clone() const override { return new CylinderShape(*this); }
  QuadricShape* narrow(double ua, double ub, double va, double vb) const override;

  double fRadius, fZMin, fZMax, fThetaMin, fThetaMax;
};

class HyperboloidShape : public QuadricShape {
 public:
  HyperboloidShape(double const* point1, double const* point2, double thetamax);
  Boundw bound() const override;
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  QuadricShape* clone() const override { return new HyperboloidShape(*this); }
  QuadricShape* narrow(double ua, double ub, double va, double vb) const override;
  // Widens b by the arc that end point p sweeps.
  void sweepPoint(Boundw& b, Point const& p) const;

  Point fPoint1, fPoint2;
  double fThetaMin, fThetaMax;
};

class ParaboloidShape : public QuadricShape {
 public:
  ParaboloidShape(double rmax, double zmin, double zmax, double thetamax);
  Boundw bound() const override;
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  QuadricShape* clone() const override { return new ParaboloidShape(*this); }
  QuadricShape* narrow(double ua, double ub, double va, double vb) const override;

  double fRMax, fZMin, fZMax, fThetaMin, fThetaMax;
};

class DiskShape : public QuadricShape {
 public:
  DiskShape(double inner, double outer, double thetamax);
  Boundw bound() const override;
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  void evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const override;
  bool chordEnds(double u, double v, double d, bool alongU, Point& a, Point& b,
                 double& tolerance) const override;
  QuadricShape* clone() const override { return new DiskShape(*this); }
  QuadricShape* narrow(double ua, double ub, double va, double vb) const override;

  double fInner, fOuter, fThetaMin, fThetaMax;
};

class TorusShape : public QuadricShape {
 public:
  // phimin, phimax and thetamax in degrees.
  TorusShape(double majorRadius, double minorRadius, double phimin, double phimax,
             double thetamax);
  Boundw bound() const override;
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  bool dicesByColumn(int nu, int nv) const override { return nu < nv; }
  QuadricShape* clone() const override { return new TorusShape(*this); }
  QuadricShape* narrow(double ua, double ub, double va, double vb) const override;

  double fMajor, fMinor, fPhiMin, fPhiMax, fThetaMin, fThetaMax;
};

// The common base of the seven quadric primitives; never made itself.
class Quadric : public Primitive {
 public:
  ~Quadric() override;
  int type() const override { return 0; }
  Boundw bound() const override;
  bool boundPart(double ua, double ub, double va, double vb, Boundw& b) const override;
  short isRational() const override { return 0; }
  short isMoving() const override { return fClose != nullptr; }
  Pointw evalP(double u, double v) const override { return fOpen->evalP(u, v); }
  Pointw evalDu(double u, double v) const override { return fOpen->evalDu(u, v); }
  Pointw evalDv(double u, double v) const override { return fOpen->evalDv(u, v); }
  Pointw evalPClose(double u, double v) const override {
    return fClose ? fClose->evalP(u, v) : fOpen->evalP(u, v);
  }
  void evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const override {
    fOpen->evalAll(u, v, P, du, dv);
  }
  bool chordEnds(double u, double v, double d, bool alongU, Point& a, Point& b,
                 double& tolerance) const override {
    return fOpen->chordEnds(u, v, d, alongU, a, b, tolerance);
  }
  bool dicesByColumn(int nu, int nv) const override { return fOpen->dicesByColumn(nu, nv); }

  QuadricShape const* openShape() const { return fOpen; }
  QuadricShape const* closeShape() const { return fClose; }

 protected:
  // A new primitive of the current state with the open shape and the
  // request's parameter list (varying 4, uniform 1, vertex 1).
  Quadric(QuadricShape* open, TsyLong n, unsigned const* tokens, void* const* values);
  // Copy for object instancing: shares the context, copies both shapes and
  // the parameter list.
  Quadric(Quadric const& other);
  // The piece [ua, ub] x [va, vb] of the parent.
  Quadric(double ua, double ub, double va, double vb, Quadric const& parent);
  void replaceClose(QuadricShape* close);
  // Adds texture coordinates, then hands the pieces (four quarters, or the
  // two halves of fSplitDirection) to addPiece.
  template <class Q>
  void splitQuarters();

  QuadricShape* fOpen;
  QuadricShape* fClose;

 private:
  // bound() of the primitive whose shapes are open and close.
  Boundw boundOf(QuadricShape const* open, QuadricShape const* close) const;
};

class Sphere : public Quadric {
 public:
  Sphere(double radius, double zmin, double zmax, double thetamax, TsyLong n,
         unsigned const* tokens, void* const* values);
  Sphere(Sphere const& other) : Quadric(other) {}
  Primitive* copy() const override { return new Sphere(*this); }
  Sphere(double ua, double ub, double va, double vb, Sphere const& parent)
      : Quadric(ua, ub, va, vb, parent) {}
  int type() const override { return kPrimitiveSphere; }
  void setClose(double radius, double zmin, double zmax, double thetamax);
  void split() override;
};

class Cone : public Quadric {
 public:
  Cone(double radius, double height, double cutHeight, double thetamax, TsyLong n,
       unsigned const* tokens, void* const* values);
  Cone(Cone const& other) : Quadric(other) {}
  Primitive* copy() const override { return new Cone(*this); }
  Cone(double ua, double ub, double va, double vb, Cone const& parent)
      : Quadric(ua, ub, va, vb, parent) {}
  int type() const override { return kPrimitiveCone; }
  void setClose(double radius, double height, double cutHeight, double thetamax);
  void split() override;
};

class Cylinder : public Quadric {
 public:
  Cylinder(double radius, double zmin, double zmax, double thetamax, TsyLong n,
           unsigned const* tokens, void* const* values);
  Cylinder(Cylinder const& other) : Quadric(other) {}
  Primitive* copy() const override { return new Cylinder(*this); }
  Cylinder(double ua, double ub, double va, double vb, Cylinder const& parent)
      : Quadric(ua, ub, va, vb, parent) {}
  int type() const override { return kPrimitiveCylinder; }
  void setClose(double radius, double zmin, double zmax, double thetamax);
  void split() override;
};

class Hyperboloid : public Quadric {
 public:
  Hyperboloid(double const* point1, double const* point2, double thetamax, TsyLong n,
              unsigned const* tokens, void* const* values);
  Hyperboloid(Hyperboloid const& other) : Quadric(other) {}
  Primitive* copy() const override { return new Hyperboloid(*this); }
  Hyperboloid(double ua, double ub, double va, double vb, Hyperboloid const& parent)
      : Quadric(ua, ub, va, vb, parent) {}
  int type() const override { return kPrimitiveHyperboloid; }
  void setClose(double const* point1, double const* point2, double thetamax);
  void split() override;
};

class Paraboloid : public Quadric {
 public:
  Paraboloid(double rmax, double zmin, double zmax, double thetamax, TsyLong n,
             unsigned const* tokens, void* const* values);
  Paraboloid(Paraboloid const& other) : Quadric(other) {}
  Primitive* copy() const override { return new Paraboloid(*this); }
  Paraboloid(double ua, double ub, double va, double vb, Paraboloid const& parent)
      : Quadric(ua, ub, va, vb, parent) {}
  int type() const override { return kPrimitiveParaboloid; }
  void setClose(double rmax, double zmin, double zmax, double thetamax);
  void split() override;
};

class Disk : public Quadric {
 public:
  Disk(double inner, double outer, double thetamax, TsyLong n, unsigned const* tokens,
       void* const* values);
  Disk(Disk const& other) : Quadric(other) {}
  Primitive* copy() const override { return new Disk(*this); }
  Disk(double ua, double ub, double va, double vb, Disk const& parent)
      : Quadric(ua, ub, va, vb, parent) {}
  int type() const override { return kPrimitiveDisk; }
  void setClose(double inner, double outer, double thetamax);
  void split() override;
};

class Torus : public Quadric {
 public:
  Torus(double majorRadius, double minorRadius, double phimin, double phimax, double thetamax,
        TsyLong n, unsigned const* tokens, void* const* values);
  Torus(Torus const& other) : Quadric(other) {}
  Primitive* copy() const override { return new Torus(*this); }
  Torus(double ua, double ub, double va, double vb, Torus const& parent)
      : Quadric(ua, ub, va, vb, parent) {}
  int type() const override { return kPrimitiveTorus; }
  void setClose(double majorRadius, double minorRadius, double phimin, double phimax,
                double thetamax);
  void split() override;
};

#endif
