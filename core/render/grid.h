// Grids of micropolygons: what a primitive's dice produces and what the
// buckets sample. A Grid holds rows of vertices (camera space after dice,
// raster space after project) together with the attributes and parameters
// of the primitive it came from. A MicroPolygon is a view of one cell of a
// grid; a GridIterator walks the cells row by row.
#ifndef TSY_CORE_RENDER_GRID_H
#define TSY_CORE_RENDER_GRID_H

#include <cmath>
#include <cstdint>

#include "common/arglist.h"
#include "common/mathfn.h"
#include "common/point.h"

class Attrib;
class Transform;

// One vertex of a grid: seven triples of doubles.
struct GridVertex {
  Point P;       // camera space after dice; raster x, y and normalised depth after project
  Point PClose;  // shutter-close position (moving grids only), projected like P
  Point N;       // surface normal, written by the shading driver
  Point dPdu;    // derivatives of the position along u and v in camera space
  Point dPdv;
  Color Ci;      // colour, written by shading; zero when made
  Color Oi;      // opacity, written by shading; zero when made
};

// Allocates nv + 1 rows of nu + 1 vertices, every field zero (colour and
// opacity included), as one block. The rows go to Grid::Grid, which owns
// and frees them; rows made any other way must not be given to a grid.
GridVertex** newGridVertices(uint16_t nu, uint16_t nv);

class Grid {
 public:
  // Takes ownership of the rows (from newGridVertices), counts the Attrib,
  // starts with no reference, and sorts copies of the parameter entries:
  // tokens 1 to 3 are dropped, 4 to 10 go to fPredefined, every other token
  // to fUser, in their order. Both lists are then carried into camera space
  // by the transform's matrix (a null transform leaves them as given).
  Grid(uint16_t nu, uint16_t nv, GridVertex** rows, Attrib* attrib, Transform* transform,
       uint32_t serial, short flip, short triangular, short moving, ArgList const& parameters);
  ~Grid();
  Grid(Grid const&) = delete;
  Grid& operator=(Grid const&) = delete;

  // Runs the shaders of the attributes over the grid (the shading driver).
  void shade();
  // Carries every vertex (and its close position when moving) to raster
  // space; depth becomes (z - near) / (far - near) under a projection.
  void project();

  // The raster x and y range of every vertex after project (close
  // positions included, widened for the lens as MicroPolygon::bound does):
  // it holds the bound of every micropolygon (a corner that is not a
  // number counts in none). False, b untouched, when the range is not a
  // pair of numbers (no vertex is one, or it runs from -inf to inf).
  bool rasterBound(Bound& b) const;

  // Buckets take and release references; the last release destroys it.
  void addRef() { ++fCount; }
  static void release(Grid* grid);

  // Vertices in vertex row j (fNu + 1 for rectangular grids; the
  // triangular rule otherwise).
  int rowVertices(int j) const {
    if (!fTriangular || j == 0) return fNu + 1;
    return microRow(j - 1) + 1;
  }
  // Micropolygons in micropolygon row r.
  int microRow(int r) const {
    if (!fTriangular || fNv == 0) return fNu;
    return fNu - static_cast<int>((static_cast<int64_t>(r) * fNu) / fNv);
  }
  // Which edges of micropolygon (u, v) another micropolygon of the grid
  // shares: the edges along vertex rows v and v + 1 (row0, row1) and along
  // vertex columns u and u + 1 (col0, col1).
  void sharedEdges(int u, int v, bool& row0, bool& row1, bool& col0, bool& col1) const {
    row0 = v > 0;
    row1 = v + 1 < fNv && u < microRow(v + 1);
    col0 = u > 0;
    col1 = u + 1 < microRow(v);
  }

  uint32_t fCount;           // references held by buckets
  uint16_t fNu, fNv;         // micropolygons along u and v
  GridVertex** fRows;        // fNv + 1 rows of fNu + 1 vertices (one block)
  Attrib* fAttrib;           // counted shared snapshot
  uint32_t fSerial;          // drawing order of the paint hider
  uint16_t fFlip;            // transform handedness differs from the orientation
  uint16_t fTriangular;      // rows of decreasing length
  uint16_t fMoving;          // vertices carry a shutter-close position
  ArgList fPredefined;       // tokens 4 to 10
  ArgList fUser;             // every other parameter
};

// A view of the cell (u, v) of a grid. Corners 00, 10, 01, 11 are the
// vertices (u, v), (u + 1, v), (u, v + 1), (u + 1, v + 1).
class MicroPolygon {
 public:
  explicit MicroPolygon(Grid* grid) : fGrid(grid), fU(0), fV(0), fFacing(0) {}
  void set(uint16_t u, uint16_t v) {
    fU = u;
    fV = v;
  }

  // Twice the signed area of the outline 00 -> 10 -> 11 -> 01, sign
  // reversed (raster x and y only).
  static double quadArea(Point const& a, Point const& b, Point const& c, Point const& d) {
    return (b.x - a.x) * (b.y + a.y) + (d.x - b.x) * (b.y + d.y) + (c.x - d.x) * (d.y + c.y) +
           (a.x - c.x) * (a.y + c.y);
  }
  // 1 when the micropolygon is degenerate or faces away under one-sided
  // attributes; sets the facing flag that sample then uses. Moving grids
  // are never culled here.
  short isCulled();
  // Raster x, y and depth range of the corners (and close corners), widened
  // for the lens.
  Bound bound() const;
  // The hit test at one sample: 1 with depth, colour and opacity written,
  // or 0 with the outputs untouched. Lens offsets are in raster units.
  short sample(double x, double y, double lensX, double lensY, double time, double* depth,
               Color* colour, Color* opacity);

  GridVertex const& corner(int du, int dv) const { return fGrid->fRows[fV + dv][fU + du]; }

  Grid* fGrid;
  uint16_t fU;       // column
  uint16_t fV;       // row
  uint16_t fFacing;  // set by isCulled
};

// Solves a p^2 + b p + c = 0 for the parameter p of a sample inside a quad,
// choosing among the linear and the two quadratic candidates. When no
// candidate exists, fallback() gives the value (it is called only then).
template <class Fallback>
inline double solveQuadParameter(double a, double b, double c, Fallback const& fallback) {
  constexpr double kTiny = 1e-10;
  double p1 = 0;
  double r1 = 1e38;
  bool haveLinear = true;
  if (std::fabs(b) >= kTiny) {
    p1 = -c / b;
    r1 = std::fabs((a * p1 + b) * p1 + c);
  } else if (std::fabs(c) < kTiny) {
    p1 = 0;
    r1 = std::fabs(c);
  } else {
    haveLinear = false;
  }
  double const disc = b * b - 4 * a * c;
  if (std::fabs(a) < kTiny || disc < 0) return haveLinear ? p1 : fallback();
  if (disc <= kTiny) {
    double const p2 = -b / (2 * a);
    double const r2 = std::fabs((a * p2 + b) * p2 + c);
    if (r2 < r1) return p2;
    return haveLinear ? p1 : fallback();
  }
  double const s = std::sqrt(disc);
  double best = haveLinear ? p1 : fallback();
  double const p2 = (s - b) / (2 * a);
  double const r2 = std::fabs((a * p2 + b) * p2 + c);
  if (r2 < r1) best = p2;
  double const p3 = (-b - s) / (2 * a);
  if (std::fabs(p3 - 0.5) < std::fabs(best - 0.5)) return p3;
  return best;
}

// A micropolygon of a grid that does not move, made ready for a run of
// samples seen without a lens: its corners in hit-test order, its edge
// vectors and every term of the bilinear solve that does not depend on the
// sample. inside() followed by locate() gives, bit for bit, the depth and
// the parameters that MicroPolygon::sample computes for such a micropolygon
// (the same operations on the same operands), without reloading the
// corners for every sample. Not for the paint hider.
class QuadSetup {
 public:
  // mp's facing flag must be set (MicroPolygon::isCulled returned 0).
  void prepare(MicroPolygon const& mp) {
    GridVertex const* r0 = mp.fGrid->fRows[mp.fV];
    GridVertex const* r1 = mp.fGrid->fRows[mp.fV + 1];
    Point const& p00 = r0[mp.fU].P;
    Point const& p10 = r0[mp.fU + 1].P;
    Point const& p01 = r1[mp.fU].P;
    Point const& p11 = r1[mp.fU + 1].P;
    fFacing = mp.fFacing != 0;
    Point const& b = fFacing ? p01 : p10;
    Point const& c = fFacing ? p10 : p01;
    fAx = p00.x;
    fAy = p00.y;
    fBx = b.x;
    fBy = b.y;
    fCx = c.x;
    fCy = c.y;
    fDx = p11.x;
    fDy = p11.y;
    // Edges A -> B, C -> A, D -> C, B -> D, as MicroPolygon::sample tests
    // them: with the tolerance on the grid's border; half-open where a
    // neighbour in the grid shares the edge, C -> A and D -> C then taken
    // from A and C, the ends the neighbour walks them from.
    bool row0, row1, col0, col1;
    mp.fGrid->sharedEdges(mp.fU, mp.fV, row0, row1, col0, col1);
    setEdge(fEdges[0], fAx, fAy, fBx - fAx, fBy - fAy, fFacing ? col0 : row0, false);
    setEdge(fEdges[1], fCx, fCy, fAx - fCx, fAy - fCy, fFacing ? row0 : col0, true);
    if (fEdges[1].strict) fEdges[1].bx = fAx, fEdges[1].by = fAy;
    setEdge(fEdges[2], fDx, fDy, fCx - fDx, fCy - fDy, fFacing ? col1 : row1, true);
    if (fEdges[2].strict) fEdges[2].bx = fCx, fEdges[2].by = fCy;
    setEdge(fEdges[3], fBx, fBy, fDx - fBx, fDy - fBy, fFacing ? row1 : col1, false);
    // Depth interpolation terms.
    fAz = p00.z;
    fCz = c.z;
    fDzAB = b.z - p00.z;
    fDzCD = p11.z - c.z;
    // The bilinear map A + p E + q F + p q (G - E), possibly exchanged.
    double Ex = fBx - fAx, Ey = fBy - fAy;
    double Fx = fCx - fAx, Fy = fCy - fAy;
    double Gx = fDx - fCx, Gy = fDy - fCy;
    double Hx = fDx - fBx, Hy = fDy - fBy;
    fExchanged = std::fabs(Hx * Fy - Hy * Fx) < std::fabs(Gx * Ey - Gy * Ex);
    if (fExchanged) {
      double t = Ex;
      Ex = Fx;
      Fx = t;
      t = Ey;
      Ey = Fy;
      Fy = t;
      t = Gx;
      Gx = Hx;
      Hx = t;
      t = Gy;
      Gy = Hy;
      Hy = t;
    }
    fEx = Ex;
    fEy = Ey;
    fFx = Fx;
    fFy = Fy;
    fGx = Gx;
    fGy = Gy;
    fQa = Gx * Ey - Gy * Ex;
    fFxEy = Fx * Ey;
    fFyEx = Fy * Ex;
    fEE = Ex * Ex + Ey * Ey;
    fKx = Gx - Ex;
    fKy = Gy - Ey;
  }

  // The four edge tests of the hit test. Their order changes nothing but
  // the cost: the edges walked forward, never strict, go first.
  bool inside(double x, double y) const {
    return keeps(fEdges[0], x, y) && keeps(fEdges[3], x, y) && keeps(fEdges[1], x, y) &&
           keeps(fEdges[2], x, y);
  }
  // Only the backward edges (C -> A and D -> C) can be strict: true when
  // both are, as in every cell with neighbours on all sides.
  bool bothBackwardStrict() const { return fEdges[1].strict && fEdges[2].strict; }
  // inside() for such a cell, with no flag to test per sample.
  bool insideBothBackwardStrict(double x, double y) const {
    return keepsAs<false>(fEdges[0], x, y) && keepsAs<false>(fEdges[3], x, y) &&
           keepsAs<true>(fEdges[1], x, y) && keepsAs<true>(fEdges[2], x, y);
  }

  // For a sample that is inside: the interpolated depth, and the
  // parameters along 00 -> 10 (*pu) and 00 -> 01 (*pv).
  double locate(double x, double y, double* pu, double* pv) const {
    return solve<true>(x, y, pu, pv);
  }
  // The same depth without the parameters (flat shading reads none).
  double depthAt(double x, double y) const { return solve<false>(x, y, nullptr, nullptr); }

 private:
  template <bool kParameters>
  double solve(double x, double y, double* pu, double* pv) const {
    constexpr double kTiny = 1e-10;
    double const Tx = x - fAx, Ty = y - fAy;
    double const b = fEx * Ty + fFxEy + fGy * Tx - fEy * Tx - fFyEx - fGx * Ty;
    double const c = fFy * Tx - fFx * Ty;
    double const p = solveQuadParameter(fQa, b, c, [&] {
      // Without any root the sample is still inside (within tolerance):
      // the clamped projection of T onto E.
      double f = 0;
      if (fEE >= kTiny * kTiny) {
        f = (Tx * fEx + Ty * fEy) / fEE;
        if (f < 0) f = 0;
        if (f > 1) f = 1;
      }
      return f;
    });
    double q;
    double const denX = fFx + p * fKx;
    if (std::fabs(denX) >= kTiny) {
      q = (Tx - p * fEx) / denX;
    } else {
      double const denY = fFy + p * fKy;
      if (std::fabs(denY) >= kTiny) {
        q = (Ty - p * fEy) / denY;
      } else {
        double const n = Ty - p * fEy;
        double const sn = n > 0 ? 1.0 : (n < 0 ? -1.0 : 0.0);
        double const sd = denY > 0 ? 1.0 : (denY < 0 ? -1.0 : 0.0);
        q = sn * sd * 1e38;
      }
    }
    double const alongAB = fExchanged ? q : p;
    double const alongAC = fExchanged ? p : q;
    if (kParameters) {
      *pu = fFacing ? alongAC : alongAB;
      *pv = fFacing ? alongAB : alongAC;
    }
    // bilerp(alongAB, alongAC, A.z, B.z, C.z, D.z).
    double const near = fAz + fDzAB * alongAB;
    double const far = fCz + fDzCD * alongAB;
    return near + (far - near) * alongAC;
  }

  // One edge test: inside when e * (y - b.y) + tolerance >= e.y * (x - b.x),
  // or strictly above for the backward walk of a shared edge (a negated
  // vector gives exactly the negated products, so the two micropolygons
  // sharing it split its samples without overlap).
  struct Edge {
    double bx, by, ex, ey, tolerance;
    bool strict;
  };
  static void setEdge(Edge& e, double bx, double by, double ex, double ey, bool shared,
                      bool backward) {
    e.bx = bx;
    e.by = by;
    e.ex = ex;
    e.ey = ey;
    // An edge of no length (corners that coincide) has no neighbour
    // across it: it keeps the tolerance, which lets every sample pass it.
    if (ex == 0 && ey == 0) shared = false;
    e.tolerance = shared ? 0.0 : 0.0001;
    e.strict = shared && backward;
  }
  static bool keeps(Edge const& e, double x, double y) {
    double const l = e.ex * (y - e.by) + e.tolerance, r = e.ey * (x - e.bx);
    return e.strict ? l > r : l >= r;
  }
  template <bool kStrict>
  static bool keepsAs(Edge const& e, double x, double y) {
    double const l = e.ex * (y - e.by) + e.tolerance, r = e.ey * (x - e.bx);
    return kStrict ? l > r : l >= r;
  }

  double fAx, fAy, fBx, fBy, fCx, fCy, fDx, fDy;
  Edge fEdges[4];
  double fAz, fCz, fDzAB, fDzCD;
  double fEx, fEy, fFx, fFy, fGx, fGy, fKx, fKy;
  double fQa, fFxEy, fFyEx, fEE;
  bool fFacing, fExchanged;
};

// Walks the micropolygons of a grid, row by row.
class GridIterator {
 public:
  explicit GridIterator(Grid* grid) : fGrid(grid), fPoly(grid) { reset(); }
  // Column 0, row 0, row length fNu.
  void reset();
  // The next micropolygon, or null at the end.
  MicroPolygon* next();

  Grid* fGrid;
  MicroPolygon fPoly;
  uint16_t fColumn;
  uint16_t fRow;
  uint16_t fLength;  // micropolygons in the current row
};

#endif
