// NURBS: the power-basis conversion of a span, the span and mesh
// evaluators, the request checks, and the splits of a mesh at its middle
// spans and of a single span into quarters.
#include "core/geometry/nurb.h"

#include <algorithm>
#include <cmath>

#include "common/error.h"
#include "common/matrix.h"
#include "common/token.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "core/state/state.h"

namespace {

// Code 11 goes with the arguments of a request, 12 with a shutter-close shape that does not fit
// the open one.
constexpr TsyLong kCodeBadArgument = 11;
constexpr TsyLong kCodeInconsistent = 12;
// Knot distances below this count as zero before a divide. It is an absolute width, not relative
// to the size of the knots.
constexpr double kTiny = 1e-10;

// All four components are scaled alike, w included, so sums stay homogeneous and the divide by w
// is left to the caller.
inline Pointw scaled(Pointw const& p, double s) {
  return Pointw(p.x * s, p.y * s, p.z * s, p.w * s);
}
inline void addScaled(Pointw& a, Pointw const& p, double s) {
  a.x += p.x * s;
  a.y += p.y * s;
  a.z += p.z * s;
  a.w += p.w * s;
}
inline Pointw horner(Pointw const& acc, double t, Pointw const& c) {
  return Pointw(acc.x * t + c.x, acc.y * t + c.y, acc.z * t + c.z, acc.w * t + c.w);
}

// The polynomial of n coefficients (highest power first) at t.
Pointw polynomial(Pointw const* c, int n, double t) {
  // Coefficients 2, 3, 4 at t = 2 give 2, then 2 * 2 + 3 = 7, then 7 * 2 + 4 = 18. The first
  // coefficient is read without a check, so n must be at least 1.
  Pointw a = c[0];
  for (int k = 1; k < n; ++k) a = horner(a, t, c[k]);
  return a;
}

// Its derivative at t: each coefficient weighted by its power.
Pointw derivative(Pointw const* c, int n, double t) {
  // A constant has no power to bring down; this also serves order 1 in derivativeFast.
  if (n < 2) return Pointw(0, 0, 0, 0);
  Pointw a = scaled(c[0], n - 1);
  // For a cubic the weights are 3, 2 and 1, and the loop stops before the constant term, which has
  // no share in the derivative.
  for (int k = 1; k < n - 1; ++k) a = horner(a, t, scaled(c[k], n - 1 - k));
  return a;
}

// The same two with the count known when compiling (the same arithmetic,
// so the same values), and the choice between them: the common orders
// (linear to cubic) unroll.
template <int N>
inline Pointw polynomialOf(Pointw const* c, double t) {
  Pointw a = c[0];
  for (int k = 1; k < N; ++k) a = horner(a, t, c[k]);
  return a;
}

template <int N>
inline Pointw derivativeOf(Pointw const* c, double t) {
  Pointw a = scaled(c[0], N - 1);
  for (int k = 1; k < N - 1; ++k) a = horner(a, t, scaled(c[k], N - 1 - k));
  return a;
}

// Orders 2 to 4 take the unrolled forms; order 1 and those above 4 go to the loop.
inline Pointw polynomialFast(Pointw const* c, int n, double t) {
  switch (n) {
    case 2: return polynomialOf<2>(c, t);
    case 3: return polynomialOf<3>(c, t);
    case 4: return polynomialOf<4>(c, t);
    default: return polynomial(c, n, t);
  }
}

inline Pointw derivativeFast(Pointw const* c, int n, double t) {
  switch (n) {
    case 2: return derivativeOf<2>(c, t);
    case 3: return derivativeOf<3>(c, t);
    case 4: return derivativeOf<4>(c, t);
    default: return derivative(c, n, t);
  }
}

}  // namespace

// Runs the B-spline recursion on coefficients instead of values, in a local s that goes from 0 at
// tmin to 1 at tmax. k points at the first of the span's 2n knots, so the span itself is k[n - 1]
// to k[n]. With n = 2, knots 0, 0, 1, 1 and the range 0 to 1, out becomes -1, 1, 1, 0: the
// functions 1 - s and s.
void powerBasisMatrix(int n, double const* k, double tmin, double tmax, double* out) {
  // out holds the n functions as columns, each n coefficients (row r is
  // the coefficient of s^(n - 1 - r)). Order 1: the span's function is 1.
  std::fill(out, out + static_cast<size_t>(n) * n, 0.0);
  if (n < 1) return;
  auto at = [&](int row, int m) -> double& { return out[static_cast<size_t>(row) * n + m]; };
  // The recursion starts from order 1, where just the last function is nonzero on this span; the
  // last row holds the constant terms.
  at(n - 1, n - 1) = 1;
  double const d = tmax - tmin;
  for (int r = 2; r <= n; ++r) {
    // m must rise: N(m) needs N(m + 1) of the previous order, and that column is overwritten in
    // the next turn. Columns below n - r are still zero at this order.
    for (int m = n - r; m < n; ++m) {
      // N(m) = a(m) N(m) + b(m + 1) N(m + 1), each factor (alpha + beta s).
      double const da = k[m + r - 1] - k[m];
      double aAlpha = 0, aBeta = 0;
      // Repeated knots leave a function of lower order with no width; its term is dropped, by the
      // usual convention that 0/0 counts as 0 here.
      if (std::fabs(da) >= kTiny) {
        aAlpha = (tmin - k[m]) / da;
        aBeta = d / da;
      }
      double bAlpha = 0, bBeta = 0;
      // The function after the last one is zero on this span, and its column would lie outside the
      // matrix.
      if (m + 1 < n) {
        double const db = k[m + r] - k[m + 1];
        if (std::fabs(db) >= kTiny) {
          bAlpha = (k[m + r] - tmin) / db;
          bBeta = -d / db;
        }
      }
      // (alpha + beta s) p: coefficient row gets alpha p[row] + beta p[row + 1].
      for (int row = 0; row < n; ++row) {
        double const p0 = at(row, m), p1 = row + 1 < n ? at(row + 1, m) : 0.0;
        double v = aAlpha * p0 + aBeta * p1;
        if (m + 1 < n) {
          double const q0 = at(row, m + 1), q1 = row + 1 < n ? at(row + 1, m + 1) : 0.0;
          v += bAlpha * q0 + bBeta * q1;
        }
        at(row, m) = v;
      }
    }
  }
}

// Row r of the basis matrix times n consecutive control points gives the curve's coefficient of
// s^(n - 1 - r). P must have n points from its start.
Pointw weightw(int n, double const* M, int r, Pointw const* P) {
  Pointw s(0, 0, 0, 0);
  double const* row = M + static_cast<size_t>(r) * n;
  for (int m = 0; m < n; ++m) addScaled(s, P[m], row[m]);
  return s;
}

// ---------------------------------------------------------------------------
// Evaluators

NurbEvaluator::NurbEvaluator(int32_t nu, int32_t uorder, double const* uknot, double umin,
                             double umax, int32_t nv, int32_t vorder, double const* vknot,
                             double vmin, double vmax, Pointw const* points)
    : fNu(nu), fNv(nv), fUOrder(uorder), fVOrder(vorder), fUMin(umin), fUMax(umax), fVMin(vmin),
      fVMax(vmax), fUKnot(uknot, uknot + nu + uorder), fVKnot(vknot, vknot + nv + vorder),
      fPoints(points, points + static_cast<size_t>(nu) * nv),
      fBasis(static_cast<size_t>(std::max(uorder, vorder)) * std::max(uorder, vorder)) {}

// Keeps the parent's knots and points and narrows just the limits, by fractions of the parent's
// range: with limits 2 to 6, ua = 0.5 and ub = 1 give 4 to 6.
NurbEvaluator::NurbEvaluator(double ua, double ub, double va, double vb,
                             NurbEvaluator const& parent)
    : NurbEvaluator(parent) {
  double const du = parent.fUMax - parent.fUMin, dv = parent.fVMax - parent.fVMin;
  fUMin = parent.fUMin + ua * du;
  fUMax = parent.fUMin + ub * du;
  fVMin = parent.fVMin + va * dv;
  fVMax = parent.fVMin + vb * dv;
}

// Cuts out a window of control points, both ends included, with the knots that belong to it: as
// many as the points plus the order, from the window's first index. The knot slices read fNu, fNv
// and the orders, so the class must declare those before the knots.
NurbEvaluator::NurbEvaluator(int32_t r0, int32_t c0, int32_t r1, int32_t c1,
                             NurbEvaluator const& parent)
    : fNu(c1 - c0 + 1), fNv(r1 - r0 + 1), fUOrder(parent.fUOrder), fVOrder(parent.fVOrder),
      fUKnot(parent.fUKnot.begin() + c0, parent.fUKnot.begin() + c0 + fNu + fUOrder),
      fVKnot(parent.fVKnot.begin() + r0, parent.fVKnot.begin() + r0 + fNv + fVOrder),
      fBasis(parent.fBasis.size()) {
  // The window's own valid knot range, cut to the parent's limits, so that a trimmed surface stays
  // trimmed in its pieces.
  fUMin = std::max(fUKnot[fUOrder - 1], parent.fUMin);
  fUMax = std::min(fUKnot[fNu], parent.fUMax);
  fVMin = std::max(fVKnot[fVOrder - 1], parent.fVMin);
  fVMax = std::min(fVKnot[fNv], parent.fVMax);
  fPoints.reserve(static_cast<size_t>(fNu) * fNv);
  // Row by row with u running fastest, the layout that point(r, c) and readList share.
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) fPoints.push_back(parent.point(r, c));
}

Pointw NurbEvaluator::evalP(double, double) const { return Pointw(); }
Pointw NurbEvaluator::evalDu(double, double) const { return Pointw(); }
Pointw NurbEvaluator::evalDv(double, double) const { return Pointw(); }

// Turns the u direction of one span into power form: fVOrder rows, each of fUOrder coefficients
// with the highest power first. The v direction is left to the caller.
void NurbEvaluator::spanCoefficients(int32_t r0, int32_t c0, double tmin, double tmax,
                                     Pointw* out) const {
  int const n = fUOrder;
  // Scratch sized for the larger of the two orders, so it serves u and v in turn. Each call
  // overwrites it, hence one evaluator cannot serve two such evaluations at once.
  double* M = fBasis.data();
  powerBasisMatrix(n, fUKnot.data() + c0, tmin, tmax, M);
  for (int32_t j = 0; j < fVOrder; ++j) {
    Pointw const* row = &point(r0 + j, c0);
    for (int r = 0; r < n; ++r) out[static_cast<size_t>(j) * n + r] = weightw(n, M, r, row);
  }
}

NurbSpanEvaluator::NurbSpanEvaluator(int32_t uorder, double const* uknot, double umin,
                                     double umax, int32_t vorder, double const* vknot,
                                     double vmin, double vmax, Pointw const* points)
    : NurbEvaluator(uorder, uorder, uknot, umin, umax, vorder, vorder, vknot, vmin, vmax,
                    points) {
  // The base has stored knots, points and limits by now; build reads them all.
  build();
}

NurbSpanEvaluator::NurbSpanEvaluator(double ua, double ub, double va, double vb,
                                     NurbEvaluator const& parent)
    : NurbEvaluator(ua, ub, va, vb, parent) {
  build();
}

// The window has to be exactly one span, the u order by the v order, as build starts at point (0,
// 0) and takes no more than that.
NurbSpanEvaluator::NurbSpanEvaluator(int32_t r0, int32_t c0, int32_t r1, int32_t c1,
                                     NurbEvaluator const& parent)
    : NurbEvaluator(r0, c0, r1, c1, parent) {
  build();
}

void NurbSpanEvaluator::build() {
  int const nu = fUOrder, nv = fVOrder;
  std::vector<Pointw> coeff(static_cast<size_t>(nu) * nv);
  // Built over the limits rather than the whole knot span, so u = 0 and u = 1 are the ends of the
  // range this piece covers.
  spanCoefficients(0, 0, fUMin, fUMax, coeff.data());
  std::vector<double> V(static_cast<size_t>(nv) * nv);
  powerBasisMatrix(nv, fVKnot.data(), fVMin, fVMax, V.data());
  // The tensor power form: row i (the coefficient of s^(nv - 1 - i) in v)
  // blends the rows' u coefficients with the v basis matrix, so that an
  // evaluation is one Horner pass in u per row and one in v, with no
  // matrix product. The u derivative's coefficients are scaled here once.
  fTensor.assign(static_cast<size_t>(nu) * nv, Pointw(0, 0, 0, 0));
  // Order 1 in u has no derivative coefficients, but one zero column is kept so that the row
  // addresses below stay inside the array.
  fTensorDu.assign(static_cast<size_t>(std::max(nu - 1, 1)) * nv, Pointw(0, 0, 0, 0));
  for (int i = 0; i < nv; ++i) {
    Pointw* T = &fTensor[static_cast<size_t>(i) * nu];
    for (int a = 0; a < nu; ++a) {
      Pointw t(0, 0, 0, 0);
      for (int m = 0; m < nv; ++m)
        addScaled(t, coeff[static_cast<size_t>(m) * nu + a], V[static_cast<size_t>(i) * nv + m]);
      T[a] = t;
    }
    Pointw* D = &fTensorDu[static_cast<size_t>(i) * std::max(nu - 1, 1)];
    for (int a = 0; a + 1 < nu; ++a) D[a] = scaled(T[a], nu - 1 - a);
  }
  // Unit weights: w is the constant 1, whose only coefficient is the last.
  fRational = std::any_of(fPoints.begin(), fPoints.end(),
                          [](Pointw const& p) { return p.w != 1; });
  // The basis functions sum to 1 just up to rounding. Setting the weights' coefficients outright
  // makes w exactly 1 and its derivatives exactly 0, which dice relies on when it leaves out the
  // divides.
  if (!fRational) {
    for (Pointw& t : fTensor) t.w = 0;
    for (Pointw& t : fTensorDu) t.w = 0;
    fTensor.back().w = 1;
  }
  // The first fVOrder entries hold the rows' values and the rest their u derivatives; evalDu and
  // evalAll use this offset.
  fA.assign(static_cast<size_t>(2 * nv), Pointw(0, 0, 0, 0));
}

// Fixes u and leaves, for each power of v, one coefficient in A and, if asked, its u derivative in
// Au. The results serve any number of v values, which is what dice gains from it.
void NurbSpanEvaluator::rowsAt(double u, Pointw* A, Pointw* Au) const {
  int const nu = fUOrder, nv = fVOrder;
  if (nu == 4 && nv == 4) {
    // Bicubic spans unrolled (the same arithmetic as below).
    Pointw const* T = fTensor.data();
    Pointw const* D = fTensorDu.data();
    for (int i = 0; i < 4; ++i) {
      // A row has four position coefficients but three derivative ones, hence the strides 4 and 3.
      A[i] = polynomialOf<4>(T + 4 * i, u);
      if (Au) Au[i] = polynomialOf<3>(D + 3 * i, u);
    }
    return;
  }
  size_t const nd = static_cast<size_t>(std::max(nu - 1, 1));
  for (int i = 0; i < nv; ++i) {
    A[i] = polynomialFast(&fTensor[static_cast<size_t>(i) * nu], nu, u);
    // With order 1 the surface is constant in u, so the derivative is set to zero without reading
    // a polynomial of no terms.
    if (Au) Au[i] = nu > 1 ? polynomialFast(&fTensorDu[i * nd], nu - 1, u) : Pointw(0, 0, 0, 0);
  }
}

// Finishes an evaluation in v. A u derivative may be asked for only when Au was filled. Both
// derivatives refer to the local 0 to 1 parameters, not to knot units, because the basis was built
// in those.
void NurbSpanEvaluator::blend(Pointw const* A, Pointw const* Au, double v, Pointw& P,
                              Pointw* du, Pointw* dv) const {
  int const nv = fVOrder;
  P = polynomialFast(A, nv, v);
  if (du) *du = polynomialFast(Au, nv, v);
  if (dv) *dv = derivativeFast(A, nv, v);
}

Pointw NurbSpanEvaluator::evalP(double u, double v) const {
  if (fUOrder == 4 && fVOrder == 4) {
    // Bicubic spans, the common case (bounds and the flatness test ask for
    // many positions): the arithmetic of the general path, in registers.
    Pointw const* T = fTensor.data();
    Pointw const A[4] = {polynomialOf<4>(T, u), polynomialOf<4>(T + 4, u),
                         polynomialOf<4>(T + 8, u), polynomialOf<4>(T + 12, u)};
    return polynomialOf<4>(A, v);
  }
  // This path writes to the member scratch, while the bicubic one above keeps to locals.
  Pointw* A = fA.data();
  rowsAt(u, A, nullptr);
  Pointw P;
  blend(A, nullptr, v, P, nullptr, nullptr);
  return P;
}

Pointw NurbSpanEvaluator::evalDu(double u, double v) const {
  Pointw* A = fA.data();
  Pointw* Au = A + fVOrder;
  // The positions are worked out as well, since rowsAt fills A in either case; just the second
  // half is used here.
  rowsAt(u, A, Au);
  return polynomialFast(Au, fVOrder, v);
}

Pointw NurbSpanEvaluator::evalDv(double u, double v) const {
  Pointw* A = fA.data();
  rowsAt(u, A, nullptr);
  return derivativeFast(A, fVOrder, v);
}

void NurbSpanEvaluator::evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const {
  if (fUOrder == 4 && fVOrder == 4) {
    Pointw A[8];
    rowsAt(u, A, A + 4);
    P = polynomialOf<4>(A, v);
    du = polynomialOf<4>(A + 4, v);
    dv = derivativeOf<4>(A, v);
    return;
  }
  Pointw* A = fA.data();
  Pointw* Au = A + fVOrder;
  rowsAt(u, A, Au);
  blend(A, Au, v, P, &du, &dv);
}

Pointw NurbMeshEvaluator::evalP(double u, double v) const {
  // The span holding t along one direction, its interval clamped to the
  // range, and the local parameter.
  // At the end of the range (s >= 1) the span is the last one that starts
  // before the range's end, so that a mesh limited to its first spans ends
  // where its limit is, not at the end of its last span.
  auto locate = [](double s, int32_t n, int32_t order, std::vector<double> const& knot,
                   double lo0, double hi0, int32_t& first, double& lo, double& hi) {
    // Begins at the last span, knot[n - 1] to knot[n], and walks down no further than knot[order -
    // 1], the start of the first valid one.
    int32_t i = n - 1;
    // The end is taken as hi0 itself, as lo0 + s * (hi0 - lo0) could round to a value beside it.
    double const t = s < 1 ? lo0 + s * (hi0 - lo0) : hi0;
    if (s < 1) {
      while (i > order - 1 && knot[i] > t) --i;
    } else {
      while (i > order - 1 && knot[i] >= t) --i;
    }
    lo = std::max(knot[i], lo0);
    hi = std::min(knot[i + 1], hi0);
    // The first of the span's control points. With order 2, three points, knots 0, 0, 1, 2, 2 and
    // s = 0.75, t is 1.5, the span is 1 to 2, first is 1 and the local parameter 0.5.
    first = i + 1 - order;
    // A span clamped to no width has no ratio to form, so the middle stands in for it, or the end
    // when s is at the end.
    if (std::fabs(hi - lo) < kTiny) return s < 1 ? 0.5 : 1.0;
    return (t - lo) / (hi - lo);
  };
  int32_t c0, r0;
  double ulo, uhi, vlo, vhi;
  double const su = locate(u, fNu, fUOrder, fUKnot, fUMin, fUMax, c0, ulo, uhi);
  double const sv = locate(v, fNv, fVOrder, fVKnot, fVMin, fVMax, r0, vlo, vhi);
  size_t const nu = static_cast<size_t>(fUOrder), nv = static_cast<size_t>(fVOrder);
  // Resized before the pointers are taken, since it may move the storage: nu * nv coefficients,
  // then nv values.
  fScratch.resize(nu * nv + nv);
  Pointw* C = fScratch.data();
  Pointw* A = C + nu * nv;
  spanCoefficients(r0, c0, ulo, uhi, C);
  for (size_t j = 0; j < nv; ++j) A[j] = polynomial(C + j * nu, fUOrder, su);
  // The same scratch that spanCoefficients used for u; its results are already in C, so it is free
  // for v.
  double* V = fBasis.data();
  powerBasisMatrix(fVOrder, fVKnot.data() + r0, vlo, vhi, V);
  // Horner in v with each coefficient blended on the way, from the highest power down. A mesh
  // keeps no tensor, because the span may change with each call.
  Pointw r = weightw(fVOrder, V, 0, A);
  for (int32_t i = 1; i < fVOrder; ++i) r = horner(r, sv, weightw(fVOrder, V, i, A));
  return r;
}

// ---------------------------------------------------------------------------
// NurbPrimitive

NurbPrimitive::~NurbPrimitive() {
  // The primitive owns both evaluators; fClose may be null, which delete accepts.
  delete fOpen;
  delete fClose;
}

// Takes ownership, and a second close shape replaces the first.
void NurbPrimitive::replaceClose(NurbEvaluator* close) {
  delete fClose;
  fClose = close;
}

// Expresses the evaluator's limits as fractions of fLimits: with 0 to 4 there, a piece from 1 to 2
// gets 0.25 and 0.5. The borders come out as exactly 0 and 1, and equal limits never reach the
// divide.
void NurbPrimitive::rangeFromLimits() {
  auto at = [](double t, double lo, double hi) {
    if (!(t > lo)) return 0.0;
    if (!(t < hi)) return 1.0;
    return (t - lo) / (hi - lo);
  };
  fRange[0] = at(fOpen->fUMin, fLimits[0], fLimits[1]);
  fRange[1] = at(fOpen->fUMax, fLimits[0], fLimits[1]);
  fRange[2] = at(fOpen->fVMin, fLimits[2], fLimits[3]);
  fRange[3] = at(fOpen->fVMax, fLimits[2], fLimits[3]);
}

bool NurbPrimitive::readList(ArgList& list, TsyLong n, unsigned const* tokens,
                             void* const* values, int32_t nu, int32_t nv,
                             std::vector<Pointw>& points) {
  unsigned const count = static_cast<unsigned>(static_cast<int64_t>(nu) * nv);
  list.init(n, tokens, values, count, 1, count);
  // Until positions are found each point is the origin with weight 1. The callers here ignore the
  // result, so this is also what they build from when the list has too few positions.
  points.assign(count, Pointw(0, 0, 0, 1));
  bool found = false;
  if (ArgAssoc const* e = list.find(kTokPoint)) {
    if (e->count() >= count) {
      Point const* p = static_cast<Point const*>(e->values());
      // Plain positions get weight 1, which lets a span find that it is not rational.
      for (unsigned k = 0; k < count; ++k) points[k] = Pointw(p[k], 1);
      found = true;
    }
    // Positions live on in the evaluator, so they leave the list whether or not there were enough
    // of them.
    list.detach(kTokPoint);
  } else if (ArgAssoc const* e = list.find(kTokPointw)) {
    if (e->count() >= count) {
      Pointw const* p = static_cast<Pointw const*>(e->values());
      std::copy(p, p + count, points.begin());
      found = true;
    }
    list.detach(kTokPointw);
  }
  // Varying values: one a control point in the request; the surface's
  // corners are the corner points' values.
  TsyLong const corners[4] = {0, nu - 1, static_cast<TsyLong>((nv - 1) * nu),
                              static_cast<TsyLong>(nu * nv - 1)};
  ArgList reduced;
  for (ArgListIterator it(list); it; ++it) {
    ArgAssoc const& e = *it.current();
    // With 4 by 4 control points, values 0, 3, 12 and 15 are kept. A list with fewer values than
    // points, or of another class, goes over unchanged.
    if (e.cls() == kClassVary && e.values() && e.count() >= count)
      reduced.add(ArgAssoc(4, corners, e));
    else
      reduced.add(e);
  }
  // Emptied after the walk, as the iterator and e refer to its entries.
  list.flush();
  list.init(reduced);
  return found;
}

// ---------------------------------------------------------------------------
// Nurb

Nurb::Nurb(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
           double const* vknot, double vmin, double vmax, TsyLong n, unsigned const* tokens,
           void* const* values)
    : NurbPrimitive(umin, umax, vmin, vmax) {
  std::vector<Pointw> points;
  readList(fArgs, n, tokens, values, uorder, vorder, points);
  fOpen = new NurbSpanEvaluator(uorder, uknot, umin, umax, vorder, vknot, vmin, vmax,
                                points.data());
}

Nurb::Nurb(double ua, double ub, double va, double vb, Nurb const& parent)
    : NurbPrimitive(parent) {
  // Both evaluators narrow by the same fractions, so open and close points at equal parameters
  // still belong together.
  fOpen = new NurbSpanEvaluator(ua, ub, va, vb, *parent.fOpen);
  if (parent.fClose) fClose = new NurbSpanEvaluator(ua, ub, va, vb, *parent.fClose);
  fArgs.split(ua, ub, va, vb, parent.fArgs);
  // The evaluator's limits narrow linearly, and the dice steps evenly.
  narrowRange(ua, ub, va, vb);
}

// A single span cut out of a larger primitive: the indices choose the control points, while the
// fractions say where the piece lies in the parent, for its parameter values.
Nurb::Nurb(int32_t r0, int32_t c0, int32_t r1, int32_t c1, double ua, double ub, double va,
           double vb, NurbPrimitive const& parent)
    : NurbPrimitive(parent) {
  fOpen = new NurbSpanEvaluator(r0, c0, r1, c1, *parent.openEvaluator());
  if (parent.closeEvaluator())
    fClose = new NurbSpanEvaluator(r0, c0, r1, c1, *parent.closeEvaluator());
  fArgs.split(ua, ub, va, vb, parent.fArgs);
  // The limits come from knots clamped to the parent's, so the range is worked out from them
  // rather than from the fractions.
  rangeFromLimits();
}

Nurb::Nurb(Nurb const& other) : NurbPrimitive(other) {
  // The destructor deletes the evaluators, so each copy needs its own; sharing them would delete
  // them twice.
  fOpen = other.fOpen->clone();
  if (other.fClose) fClose = other.fClose->clone();
  fArgs.init(other.fArgs);
}

void Nurb::evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const {
  // The constructors make fOpen a span evaluator or clone one from another Nurb, so the unchecked
  // cast holds.
  static_cast<NurbSpanEvaluator const*>(fOpen)->evalAll(u, v, P, du, dv);
}

Grid* Nurb::dice() {
  NurbSpanEvaluator const& e = *static_cast<NurbSpanEvaluator const*>(fOpen);
  Transform const* Tc = transformClose();
  bool const hasClose = Tc != nullptr;
  bool const moving = isMoving() != 0;
  // Unit weights give w = 1 exactly: no divides.
  bool const rational = e.fRational;
  // At least one step each way, as both counts are divisors below.
  uint16_t const nu = std::max<uint16_t>(diceU(), 1);
  uint16_t const nv = std::max<uint16_t>(diceV(), 1);
  Matrix const& M = transform()->fMatrix;
  // Each column's rows and their u derivatives, kept between grids so
  // that dicing allocates only the grid.
  static std::vector<Pointw> columns;
  // One column takes its v coefficients first and their u derivatives after them.
  size_t const step = 2 * static_cast<size_t>(e.fVOrder);
  columns.resize(step * (nu + 1u));
  // The u polynomials are evaluated once a column: a grid of 8 by 8 steps needs 9 such passes
  // instead of 81.
  for (int i = 0; i <= nu; ++i) {
    Pointw* A = &columns[step * i];
    e.rowsAt(static_cast<double>(i) / nu, A, A + e.fVOrder);
  }
  GridVertex** rows = newGridVertices(nu, nv);
  for (int j = 0; j <= nv; ++j) {
    double const v = static_cast<double>(j) / nv;
    GridVertex* row = rows[j];
    for (int i = 0; i <= nu; ++i) {
      Pointw const* A = &columns[step * i];
      GridVertex& vertex = row[i];
      Pointw w, du, dv;
      e.blend(A, A + e.fVOrder, v, w, &du, &dv);
      Point P;
      // Derivatives of a quotient depend on the point and its weight as well, so w goes along with
      // du and dv; with unit weights the components can be copied.
      if (rational) {
        P = Point(w);
        vertex.dPdu = rationalDerivative(w, du);
        vertex.dPdv = rationalDerivative(w, dv);
      } else {
        P = Point(w.x, w.y, w.z);
        vertex.dPdu = Point(du.x, du.y, du.z);
        vertex.dPdv = Point(dv.x, dv.y, dv.z);
      }
      vertex.P = P * M;
      // If just the transform moves, the open point goes through the close transform. If the shape
      // itself changes, the close evaluator supplies the point, which takes the close transform
      // or, without one, the open one. With neither, PClose is not set and the grid is told so.
      if (!moving && hasClose) vertex.PClose = P * Tc->fMatrix;
      if (moving) {
        Point const Pc(fClose->evalP(static_cast<double>(i) / nu, v));
        vertex.PClose = Pc * (hasClose ? Tc->fMatrix : M);
      }
      vtransform(vertex.dPdu, M);
      vtransform(vertex.dPdv, M);
    }
  }
  return new Grid(nu, nv, rows, attrib(), fContext->fTransform, fContext->fSerial, flip(), 0,
                  (hasClose || moving) ? 1 : 0, fArgs);
}

void Nurb::split() {
  // Before any piece is made, because the pieces divide the values that fArgs holds at that
  // moment.
  addTextureCoordinates();
  // Quarters, or halves across the one direction that is too long.
  double const (*ranges)[4];
  int const count = splitRanges(ranges);
  for (int k = 0; k < count; ++k)
    addPiece(new Nurb(ranges[k][0], ranges[k][1], ranges[k][2], ranges[k][3], *this));
}

void Nurb::setClose(TsyLong uorder, double const* uknot, double umin, double umax,
                    TsyLong vorder, double const* vknot, double vmin, double vmax, TsyLong n,
                    unsigned const* tokens, void* const* values) {
  // Knots and limits may differ, since each evaluator maps 0 to 1 onto its own range. On a
  // mismatch the present close shape, if any, stays.
  if (uorder != fOpen->fUOrder || vorder != fOpen->fVOrder) {
    error(kCodeInconsistent, kSeverityError, "blurred nurb must match in order");
    return;
  }
  // Just the points of the close request are used; its other values go with this list.
  ArgList list;
  std::vector<Pointw> points;
  readList(list, n, tokens, values, uorder, vorder, points);
  replaceClose(
      new NurbSpanEvaluator(uorder, uknot, umin, umax, vorder, vknot, vmin, vmax, points.data()));
}

// ---------------------------------------------------------------------------
// NurbMesh

int NurbMesh::verify(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                     TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                     TsyLong n, unsigned const* tokens, void* const* values) {
  // Comes first: the later checks index the knots with order - 1 and with the number of points.
  if (uorder < 1 || vorder < 1) {
    error(kCodeBadArgument, kSeverityError, "order may not be less than 1");
    return 0;
  }
  if (nu < uorder || nv < vorder) {
    error(kCodeBadArgument, kSeverityError,
          "number of control points may not be less than the order");
    return 0;
  }
  // The product is formed in 64 bits, as it may exceed the largest signed 32-bit value that it is
  // held against.
  if (static_cast<int64_t>(nu) * nv > 2147483647) {
    error(kCodeBadArgument, kSeverityError, "nurb mesh of %ld by %ld control points is too large",
          static_cast<long>(nu), static_cast<long>(nv));
    return 0;
  }
  if (!uknot || !vknot) {
    error(kCodeBadArgument, kSeverityError, "knot vector missing");
    return 0;
  }
  int64_t const nuk = static_cast<int64_t>(nu) + uorder, nvk = static_cast<int64_t>(nv) + vorder;
  // One pass over both vectors from the last pair of the longer one. It stops at the first
  // descent, so the message appears once, and the remaining checks still run.
  for (int64_t i = std::max(nuk, nvk) - 2; i >= 0; --i) {
    if ((i < nuk - 1 && uknot[i + 1] < uknot[i]) || (i < nvk - 1 && vknot[i + 1] < vknot[i])) {
      error(kCodeBadArgument, kSeverityError, "knot values must appear in non-decreasing order");
      break;
    }
  }
  // Written as a negated comparison so that a limit that is not a number is refused too.
  if (!(umin < umax) || !(vmin < vmax)) {
    error(kCodeBadArgument, kSeverityError, "parametric limit min must be less than max");
    return 0;
  }
  // Outside this part of the knots fewer than order functions are at work. With order 4, four
  // points and knots 0, 0, 0, 0, 1, 1, 1, 1 it runs from knot[3] = 0 to knot[4] = 1.
  if (umin < uknot[uorder - 1] || uknot[nu] < umax || vmin < vknot[vorder - 1] ||
      vknot[nv] < vmax)
    error(kCodeBadArgument, kSeverityError,
          "parametric limits must lie between knot[order-1] and knot[n]");
  // The qualifier is needed: inside the class the plain name finds this method, which hides the
  // global one.
  return ::verify(n, tokens, values, kTokPoint, kTokPointw, 0u);
}

NurbMesh::NurbMesh(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                   TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                   TsyLong n, unsigned const* tokens, void* const* values)
    : NurbPrimitive(umin, umax, vmin, vmax) {
  std::vector<Pointw> points;
  readList(fArgs, n, tokens, values, nu, nv, points);
  fOpen = new NurbMeshEvaluator(nu, uorder, uknot, umin, umax, nv, vorder, vknot, vmin, vmax,
                                points.data());
}

NurbMesh::NurbMesh(int32_t r0, int32_t c0, int32_t r1, int32_t c1, double ua, double ub,
                   double va, double vb, NurbPrimitive const& parent)
    : NurbPrimitive(parent) {
  // The window may still hold several spans each way; the close shape is cut with the same
  // indices.
  fOpen = new NurbMeshEvaluator(r0, c0, r1, c1, *parent.openEvaluator());
  if (parent.closeEvaluator())
    fClose = new NurbMeshEvaluator(r0, c0, r1, c1, *parent.closeEvaluator());
  fArgs.split(ua, ub, va, vb, parent.fArgs);
  rangeFromLimits();
}

NurbMesh::NurbMesh(NurbMesh const& other) : NurbPrimitive(other) {
  fOpen = other.fOpen->clone();
  if (other.fClose) fClose = other.fClose->clone();
  fArgs.init(other.fArgs);
}

void NurbMesh::setClose(TsyLong nu, TsyLong uorder, double const* uknot, double umin,
                        double umax, TsyLong nv, TsyLong vorder, double const* vknot,
                        double vmin, double vmax, TsyLong n, unsigned const* tokens,
                        void* const* values) {
  // A split cuts both evaluators with one set of indices, which fits only if counts and orders
  // agree.
  if (nu != fOpen->fNu || nv != fOpen->fNv) {
    error(kCodeInconsistent, kSeverityError,
          "blurred nurb mesh must match in number of control points");
    return;
  }
  if (uorder != fOpen->fUOrder || vorder != fOpen->fVOrder) {
    error(kCodeInconsistent, kSeverityError, "blurred nurb mesh must match in order");
    return;
  }
  ArgList list;
  std::vector<Pointw> points;
  readList(list, n, tokens, values, nu, nv, points);
  replaceClose(new NurbMeshEvaluator(nu, uorder, uknot, umin, umax, nv, vorder, vknot, vmin,
                                     vmax, points.data()));
}

// Needs no evaluation: with positive weights the surface stays in the convex hull of its control
// points. All points count, even those whose spans the limits leave out, so the bound can be wider
// than the visible part.
Boundw NurbMesh::bound() const {
  Boundw b = emptyBound();
  Matrix const& T = transform()->fMatrix;
  Transform const* close = transformClose();
  for (Pointw const& p : fOpen->fPoints) {
    widen(b, p * T);
    // Without a close shape the same points move by the close transform; with one, its own points
    // are added below instead.
    if (close && !fClose) widen(b, p * close->fMatrix);
  }
  if (fClose)
    for (Pointw const& p : fClose->fPoints) widen(b, p * (close ? close->fMatrix : T));
  return finish(b);
}

void NurbMesh::split() {
  addTextureCoordinates();
  NurbEvaluator const& e = *fOpen;
  // The number of knot spans each way. With order 4 and 7 points it is 4, so hu is 2.
  int32_t const su = e.fNu - e.fUOrder + 1, sv = e.fNv - e.fVOrder + 1;
  int32_t const hu = su / 2, hv = sv / 2;
  // The split points in the primitive's parameters: where the split knot
  // lies in the range, so that the pieces' parameters follow the surface.
  auto fraction = [](double knot, double lo, double hi) {
    // A split knot outside the limits gives 0 or 1, which leaves the half beyond it with no
    // parameters; quarter then drops that half.
    double const f = (knot - lo) / (hi - lo);
    return f < 0 ? 0.0 : f > 1 ? 1.0 : f;
  };
  double const fu = fraction(e.fUKnot[e.fUOrder - 1 + hu], e.fUMin, e.fUMax);
  double const fv = fraction(e.fVKnot[e.fVOrder - 1 + hv], e.fVMin, e.fVMax);
  // The last point of the lower half. In the example it is 4, so the halves take points 0 to 4 and
  // 2 to 6: they share order - 1 = 3 points, which keeps the surface unchanged across the cut.
  int32_t const uEnd = e.fUOrder + hu - 2, vEnd = e.fVOrder + hv - 2;
  auto quarter = [&](int32_t r0, int32_t c0, int32_t r1, int32_t c1, double ua, double ub,
                     double va, double vb) {
    // A quarter whose range, clamped to its knots, is empty lies wholly
    // outside the limits: nothing of it is drawn.
    int32_t const nu = c1 - c0 + 1, nv = r1 - r0 + 1;
    // The same clamping as in the evaluator's window constructor, done here first so that no
    // evaluator is built over an empty range.
    double const umin = std::max(e.fUKnot[c0 + e.fUOrder - 1], e.fUMin);
    double const umax = std::min(e.fUKnot[c0 + nu], e.fUMax);
    double const vmin = std::max(e.fVKnot[r0 + e.fVOrder - 1], e.fVMin);
    double const vmax = std::min(e.fVKnot[r0 + nv], e.fVMax);
    if (!(umin < umax) || !(vmin < vmax)) return;
    // Exactly one span becomes a Nurb, which keeps a power form; anything larger stays a mesh to
    // be split again.
    if (nu == e.fUOrder && nv == e.fVOrder)
      addPiece(new Nurb(r0, c0, r1, c1, ua, ub, va, vb, *this));
    else
      addPiece(new NurbMesh(r0, c0, r1, c1, ua, ub, va, vb, *this));
  };
  // With a single span one way, that half count is 0 and there is no lower half; the upper one
  // then starts at index 0 and fraction 0 and covers the whole direction. A mesh of one span thus
  // passes on one Nurb, through the last call.
  if (hv > 0 && hu > 0) quarter(0, 0, vEnd, uEnd, 0, fu, 0, fv);
  if (hv > 0) quarter(0, hu, vEnd, e.fNu - 1, fu, 1, 0, fv);
  if (hu > 0) quarter(hv, 0, e.fNv - 1, uEnd, 0, fu, fv, 1);
  quarter(hv, hu, e.fNv - 1, e.fNu - 1, fu, 1, fv, 1);
}
