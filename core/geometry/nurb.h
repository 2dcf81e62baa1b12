// Non-uniform rational B-spline surfaces.
//
// A NurbMesh is a surface of any number of knot spans; it is never diced
// but split at its middle spans until every piece has one span each way,
// a Nurb, which dices by columns. Both are NurbPrimitives: a Patch whose
// homogeneous evaluations come from an evaluator. A span evaluator
// converts its one span to a tensor power form once, when it is made, so
// that an evaluation is a Horner pass in u for each power of v and one in
// v; a
// mesh evaluator finds and converts the span of each point on demand (it
// serves only the mesh's bound and eye-split tests). Pieces own new
// evaluators and share the primitive context.
#ifndef TSY_CORE_GEOMETRY_NURB_H
#define TSY_CORE_GEOMETRY_NURB_H

#include <cstdint>
#include <vector>

#include "core/geometry/patch.h"

// The n x n power-basis matrix of the n B-spline basis functions of order n
// that are non-zero on [k[n - 1], k[n]] (k: the 2n knots around the span),
// as polynomials in s with t = tmin + s (tmax - tmin): out[r * n + m] is the
// coefficient of s^(n - 1 - r) of function m. A knot difference under
// 1e-10 makes its term 0.
void powerBasisMatrix(int n, double const* k, double tmin, double tmax, double* out);

// Sum over m < n of M[r * n + m] P[m], component by component.
Pointw weightw(int n, double const* M, int r, Pointw const* P);

class NurbEvaluator {
 public:
  // Counts, orders, the knots (nu + uorder and nv + vorder values), the
  // range evaluated and the nv rows of nu homogeneous points.
  NurbEvaluator(int32_t nu, int32_t uorder, double const* uknot, double umin, double umax,
                int32_t nv, int32_t vorder, double const* vknot, double vmin, double vmax,
                Pointw const* points);
  // The parameter sub-range [ua, ub] x [va, vb] of the parent's range.
  NurbEvaluator(double ua, double ub, double va, double vb, NurbEvaluator const& parent);
  // The control sub-mesh rows r0..r1, columns c0..c1 of the parent, its
  // range clamped to the knots it keeps.
  NurbEvaluator(int32_t r0, int32_t c0, int32_t r1, int32_t c1, NurbEvaluator const& parent);
  virtual ~NurbEvaluator() {}

  virtual Pointw evalP(double u, double v) const;
  virtual Pointw evalDu(double u, double v) const;
  virtual Pointw evalDv(double u, double v) const;
  virtual NurbEvaluator* clone() const = 0;

  // The uorder coefficients (highest power first) in the local parameter
  // over [tmin, tmax] of the vorder control rows r0.. from column c0, into
  // out (vorder rows of uorder).
  void spanCoefficients(int32_t r0, int32_t c0, double tmin, double tmax, Pointw* out) const;

  Pointw const& point(int32_t row, int32_t column) const {
    return fPoints[static_cast<size_t>(row) * fNu + column];
  }

  int32_t fNu, fNv, fUOrder, fVOrder;
  double fUMin, fUMax, fVMin, fVMax;
  std::vector<double> fUKnot, fVKnot;
  std::vector<Pointw> fPoints;  // fNv rows of fNu
  // Whether a weight differs from 1. With all weights 1 the surface's w is
  // 1 everywhere (the basis functions sum to 1) and a span evaluator gives
  // exactly w = 1 and w derivatives 0, which its dice need not divide by.
  bool fRational = true;

};

// One span each way (nu = uorder, nv = vorder), in power form.
class NurbSpanEvaluator : public NurbEvaluator {
 public:
  NurbSpanEvaluator(int32_t uorder, double const* uknot, double umin, double umax,
                    int32_t vorder, double const* vknot, double vmin, double vmax,
                    Pointw const* points);
  NurbSpanEvaluator(double ua, double ub, double va, double vb, NurbEvaluator const& parent);
  NurbSpanEvaluator(int32_t r0, int32_t c0, int32_t r1, int32_t c1, NurbEvaluator const& parent);
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  NurbEvaluator* clone() const override {
    return new NurbSpanEvaluator(0.0, 1.0, 0.0, 1.0, *this);
  }
  // P, dP/du and dP/dv at once.
  void evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const;

  // The two halves of an evaluation. rowsAt gives, at u, the vorder
  // polynomials in v (A, coefficients highest power first) and, when Au is
  // not null, their u derivatives; blend takes them at v to P and, when
  // asked, dP/du and dP/dv. A grid's columns share their u, so the dice
  // does the first half once a column.
  void rowsAt(double u, Pointw* A, Pointw* Au) const;
  void blend(Pointw const* A, Pointw const* Au, double v, Pointw& P, Pointw* du,
             Pointw* dv) const;

 private:
  void build();
  // vorder rows (powers of v, highest first) of uorder coefficients in u
  // (highest first), then the same rows' u derivatives (uorder - 1 each).
  std::vector<Pointw> fTensor;
};

// Any number of spans; each evaluation converts the span of its point.
class NurbMeshEvaluator : public NurbEvaluator {
 public:
  using NurbEvaluator::NurbEvaluator;
  Pointw evalP(double u, double v) const override;
  NurbEvaluator* clone() const override {
    return new NurbMeshEvaluator(0, 0, fNv - 1, fNu - 1, *this);
  }

 private:
  mutable std::vector<Pointw> fScratch;
};

class NurbPrimitive : public Patch {
 public:
  ~NurbPrimitive() override;
  short isRational() const override { return 1; }
  short isMoving() const override { return fClose ? 1 : 0; }
  Pointw evalP(double u, double v) const override { return fOpen->evalP(u, v); }
  Pointw evalDu(double u, double v) const override { return fOpen->evalDu(u, v); }
  Pointw evalDv(double u, double v) const override { return fOpen->evalDv(u, v); }
  Pointw evalPClose(double u, double v) const override {
    return (fClose ? fClose : fOpen)->evalP(u, v);
  }

  NurbEvaluator const* openEvaluator() const { return fOpen; }
  NurbEvaluator const* closeEvaluator() const { return fClose; }

 protected:
  NurbPrimitive(double umin, double umax, double vmin, double vmax)
      : Patch(), fOpen(nullptr), fClose(nullptr), fLimits{umin, umax, vmin, vmax} {}
  explicit NurbPrimitive(NurbPrimitive const& parent)
      : Patch(parent),
        fOpen(nullptr),
        fClose(nullptr),
        fLimits{parent.fLimits[0], parent.fLimits[1], parent.fLimits[2], parent.fLimits[3]} {}
  // The request's list (varying = vertex = the control points), its
  // control points taken out, varying entries reduced to the values of the
  // four corner points.
  static bool readList(ArgList& list, TsyLong n, unsigned const* tokens, void* const* values,
                       int32_t nu, int32_t nv, std::vector<Pointw>& points);
  void replaceClose(NurbEvaluator* close);
  // For a quarter of a mesh: the range that the open evaluator's knot
  // limits cover of the request's, in the request's parameters. Both sides
  // of a split work out the shared knot's place alike, so that their edges
  // name the same line; the piece's parameters run linearly over it.
  void rangeFromLimits();

  NurbEvaluator* fOpen;
  NurbEvaluator* fClose;
  // The request's parameter limits: umin, umax, vmin, vmax.
  double fLimits[4];
};

class Nurb : public NurbPrimitive {
 public:
  Nurb(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
       double const* vknot, double vmin, double vmax, TsyLong n, unsigned const* tokens,
       void* const* values);
  // The piece [ua, ub] x [va, vb] of the parent.
  Nurb(double ua, double ub, double va, double vb, Nurb const& parent);
  // A quarter of a mesh: rows r0..r1, columns c0..c1 of its control points
  // (one span each way), parameters [ua, ub] x [va, vb] of its square.
  Nurb(int32_t r0, int32_t c0, int32_t r1, int32_t c1, double ua, double ub, double va,
       double vb, NurbPrimitive const& parent);
  // A copy (object instancing): the sub-range (0, 1, 0, 1) of each
  // evaluator and a deep copy of the parameters.
  Nurb(Nurb const& other);
  Primitive* copy() const override { return new Nurb(*this); }
  void split() override;
  Boundw bound() const override;
  // The grid, each column's polynomials in v worked out once.
  Grid* dice() override;
  Pointw evalP(double u, double v) const override;
  void evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const override;
  void setClose(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
                double const* vknot, double vmin, double vmax, TsyLong n,
                unsigned const* tokens, void* const* values);
};

class NurbMesh : public NurbPrimitive {
 public:
  // The request's checks in order; 1 when it may proceed.
  static int verify(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                    TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                    TsyLong n, unsigned const* tokens, void* const* values);

  NurbMesh(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax, TsyLong nv,
           TsyLong vorder, double const* vknot, double vmin, double vmax, TsyLong n,
           unsigned const* tokens, void* const* values);
  // A quarter of a mesh (see Nurb).
  NurbMesh(int32_t r0, int32_t c0, int32_t r1, int32_t c1, double ua, double ub, double va,
           double vb, NurbPrimitive const& parent);
  // A copy (object instancing): the control sub-mesh of every row and
  // column of each evaluator and a deep copy of the parameters.
  NurbMesh(NurbMesh const& other);
  Primitive* copy() const override { return new NurbMesh(*this); }

  int type() const override { return kPrimitiveNurbMesh; }
  // The box of the homogeneous control points, at open and close.
  Boundw bound() const override;
  short diceable(double) override { return 0; }
  void split() override;
  void setClose(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                TsyLong n, unsigned const* tokens, void* const* values);
};

#endif
