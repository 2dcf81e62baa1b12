// Grids, their projection to raster space, and the micropolygon tests that
// the buckets run: culling, bounding and the hit test at one sample.
#include "core/render/grid.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "common/enums.h"
#include "common/matrix.h"
#include "common/mathfn.h"
#include "common/token.h"
#include "core/render/scene.h"
#include "core/state/attrib.h"
#include "core/state/option.h"

namespace {

constexpr double kTiny = 1e-10;
constexpr double kHuge = 1e38;
// How far outside an edge (as the edge's cross product) a sample still hits.
constexpr double kEdgeTolerance = 0.0001;

inline bool nearZero(double v) { return -kTiny < v && v < kTiny; }

inline double signOf(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// A corner in raster space: x, y and depth.
struct Corner {
  double x, y, z;
};

inline Corner cornerOf(Point const& p) { return Corner{p.x, p.y, p.z}; }

inline Corner lerpCorner(double t, Point const& a, Point const& b) {
  return Corner{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

inline double quadAreaOf(Corner const& a, Corner const& b, Corner const& c, Corner const& d) {
  return (b.x - a.x) * (b.y + a.y) + (d.x - b.x) * (b.y + d.y) + (c.x - d.x) * (d.y + c.y) +
         (a.x - c.x) * (a.y + c.y);
}

// True when (x, y) lies beyond the edge e0 -> e1 by more than the tolerance.
inline bool outside(Corner const& e0, Corner const& e1, double x, double y) {
  return (e1.x - e0.x) * (y - e0.y) + kEdgeTolerance < (e1.y - e0.y) * (x - e0.x);
}

// The edge from e0 to e1, walked in that direction (the inside on its
// left): whether (x, y) lies beyond it. An edge on the border of the grid
// keeps the tolerance, so that neighbouring grids meet without cracks. An
// edge shared with another micropolygon of the grid is half-open: both
// evaluate it from the same end e0 with the same numbers, and a sample
// exactly on it belongs to the one that walks it forward, from e0. An edge
// of no length has no neighbour across it and keeps the tolerance.
inline bool sharedEdge(Corner const& e0, Corner const& e1, bool shared) {
  return shared && (e0.x != e1.x || e0.y != e1.y);
}
inline bool beyondForward(Corner const& e0, Corner const& e1, double x, double y, bool shared) {
  if (!sharedEdge(e0, e1, shared)) return outside(e0, e1, x, y);
  return (e1.x - e0.x) * (y - e0.y) < (e1.y - e0.y) * (x - e0.x);
}
// The same edge walked backward, from e1 to e0.
inline bool beyondBackward(Corner const& e0, Corner const& e1, double x, double y, bool shared) {
  if (!sharedEdge(e0, e1, shared)) return outside(e1, e0, x, y);
  return (e1.x - e0.x) * (y - e0.y) >= (e1.y - e0.y) * (x - e0.x);
}

inline double cross(double px, double py, double qx, double qy) { return px * qy - py * qx; }

}  // namespace

GridVertex** newGridVertices(uint16_t nu, uint16_t nv) {
  // One block for all rows: neighbouring rows stay close in memory, and a
  // grid costs two allocations whatever its size.
  size_t const width = static_cast<size_t>(nu) + 1;
  size_t const rows = static_cast<size_t>(nv) + 1;
  GridVertex** result = new GridVertex*[rows];
  GridVertex* block;
  try {
    block = new GridVertex[width * rows];
  } catch (std::bad_alloc&) {
    delete[] result;
    throw;
  }
  // The colours start at zero by their own constructor; the points are
  // zeroed field by field (a value-initialised array zeroes each vertex as
  // one string store, slow to start for every 168 bytes).
  Point const zero(0, 0, 0);
  for (GridVertex *v = block, *const end = block + width * rows; v != end; ++v)
    v->P = v->PClose = v->N = v->dPdu = v->dPdv = zero;
  for (size_t j = 0; j < rows; ++j) result[j] = block + j * width;
  return result;
}

Grid::Grid(uint16_t nu, uint16_t nv, GridVertex** rows, Attrib* attrib, Transform* transform,
           uint32_t serial, short flip, short triangular, short moving,
           ArgList const& parameters)
    : fCount(0),
      fNu(nu),
      fNv(nv),
      fRows(rows),
      fAttrib(attrib),
      fSerial(serial),
      fFlip(flip ? 1 : 0),
      fTriangular(triangular ? 1 : 0),
      fMoving(moving ? 1 : 0) {
  ref(fAttrib);
  RenderStats& stats = renderStats();
  if (++stats.liveGrids > stats.peakGrids) stats.peakGrids = stats.liveGrids;
  // The lists add at their head, so the entries are gathered first and
  // added from the last, which keeps the primitive's order.
  std::vector<ArgAssoc const*> predefined, user;
  for (ArgListIterator it(parameters); it; ++it) {
    ArgAssoc const* entry = it.current();
    unsigned const token = entry->fToken;
    if (token >= kTokPoint && token <= kTokHeight) continue;
    if (token >= kTokNormal && token <= kTokSt)
      predefined.push_back(entry);
    else
      user.push_back(entry);
  }
  for (size_t i = predefined.size(); i-- > 0;) fPredefined.add(*predefined[i]);
  for (size_t i = user.size(); i-- > 0;) fUser.add(*user[i]);
  if (transform) {
    fPredefined.project(transform->fMatrix);
    fUser.project(transform->fMatrix);
  }
}

Grid::~Grid() {
  --renderStats().liveGrids;
  if (fRows) {
    delete[] fRows[0];  // the block of every row
    delete[] fRows;
  }
  unref(fAttrib);
}

void Grid::release(Grid* grid) {
  if (!grid) return;
  if (grid->fCount > 0) --grid->fCount;
  if (grid->fCount < 1) delete grid;
}

void Grid::project() {
  Option const& option = *gOption;
  double const nearDistance = option.fNear;
  double const range = option.fFar - option.fNear;
  bool const normalise = option.fProjection == 1;
  // A copy, and the transform written out here (inline) rather than
  // through the compound assignment: the stores into the vertices cannot
  // then make the matrix be read again.
  Matrix const toRaster = gCameraToRaster;
  bool const moving = fMoving != 0;
  for (int j = 0; j <= fNv; ++j) {
    GridVertex* row = fRows[j];
    int const n = rowVertices(j);
    for (int i = 0; i < n; ++i) {
      GridVertex& vertex = row[i];
      double z = vertex.P.z;
      if (normalise) z = (z - nearDistance) / range;
      vertex.P = vertex.P * toRaster;
      vertex.P.z = z;
      if (moving) {
        double zc = vertex.PClose.z;
        if (normalise) zc = (zc - nearDistance) / range;
        vertex.PClose = vertex.PClose * toRaster;
        vertex.PClose.z = zc;
      }
    }
  }
}

short MicroPolygon::isCulled() {
  if (fGrid->fMoving) return 0;
  double const area = quadArea(corner(0, 0).P, corner(1, 0).P, corner(0, 1).P, corner(1, 1).P);
  if (nearZero(area)) return 1;
  fFacing = area > 0 ? 1 : 0;
  uint16_t const f = fFacing ^ fGrid->fFlip;
  if (f) return fGrid->fAttrib->fSides <= 1 ? 1 : 0;
  return 0;
}

namespace {

inline void extend(Bound& b, Point const& p) {
  if (p.x < b.xmin) b.xmin = p.x;
  if (p.x > b.xmax) b.xmax = p.x;
  if (p.y < b.ymin) b.ymin = p.y;
  if (p.y > b.ymax) b.ymax = p.y;
  if (p.z < b.zmin) b.zmin = p.z;
  if (p.z > b.zmax) b.zmax = p.z;
}

}  // namespace

bool Grid::rasterBound(Bound& b) const {
  Option const& option = *gOption;
  bool const lens = option.fLensRadius > kTiny;
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  // Each vertex (and its close position) reaches as far as the bounds of
  // its micropolygons take it: its depth's circle of confusion with a lens.
  auto widened = [&](Point const& p) {
    double const dof = option.evalDof(p.z);
    double const wx = std::fabs(dof * option.fDofScale[0]);
    double const wy = std::fabs(dof * option.fDofScale[1]);
    if (p.x - wx < xmin) xmin = p.x - wx;
    if (p.x + wx > xmax) xmax = p.x + wx;
    if (p.y - wy < ymin) ymin = p.y - wy;
    if (p.y + wy > ymax) ymax = p.y + wy;
  };
  auto plain = [&](Point const& p) {
    if (p.x < xmin) xmin = p.x;
    if (p.x > xmax) xmax = p.x;
    if (p.y < ymin) ymin = p.y;
    if (p.y > ymax) ymax = p.y;
  };
  auto walk = [&](auto take) {
    bool const moving = fMoving != 0;
    for (int j = 0; j <= fNv; ++j) {
      GridVertex const* row = fRows[j];
      int const n = rowVertices(j);
      for (int i = 0; i < n; ++i) {
        take(row[i].P);
        if (moving) take(row[i].PClose);
      }
    }
  };
  if (lens)
    walk(widened);
  else
    walk(plain);
  // A NaN fails every comparison above, as it does in the micropolygon's
  // bound.
  if (!(xmin <= xmax && ymin <= ymax) || std::isnan(xmin + xmax + ymin + ymax)) return false;
  b = Bound(xmin, xmax, ymin, ymax, 0, 0);
  return true;
}

Bound MicroPolygon::bound() const {
  Option const& option = *gOption;
  bool const lens = option.fLensRadius > kTiny;
  GridVertex const* r0 = fGrid->fRows[fV];
  GridVertex const* r1 = fGrid->fRows[fV + 1];
  if (!lens) {
    // Pin-hole camera: the plain box of the corners.
    Point const& a = r0[fU].P;
    Bound b(a.x, a.x, a.y, a.y, a.z, a.z);
    extend(b, r0[fU + 1].P);
    extend(b, r1[fU].P);
    extend(b, r1[fU + 1].P);
    if (fGrid->fMoving) {
      extend(b, r0[fU].PClose);
      extend(b, r0[fU + 1].PClose);
      extend(b, r1[fU].PClose);
      extend(b, r1[fU + 1].PClose);
    }
    return b;
  }
  Point const* corners[8] = {&r0[fU].P, &r0[fU + 1].P, &r1[fU].P, &r1[fU + 1].P,
                             &r0[fU].PClose, &r0[fU + 1].PClose, &r1[fU].PClose,
                             &r1[fU + 1].PClose};
  int const count = fGrid->fMoving ? 8 : 4;
  Point const& first = *corners[0];
  Bound b(first.x, first.x, first.y, first.y, first.z, first.z);
  // With a lens each corner reaches as far as its depth's circle of
  // confusion on either side.
  for (int k = 0; k < count; ++k) {
    Point const& p = *corners[k];
    double const dof = option.evalDof(p.z);
    double const wx = std::fabs(dof * option.fDofScale[0]);
    double const wy = std::fabs(dof * option.fDofScale[1]);
    if (p.x - wx < b.xmin) b.xmin = p.x - wx;
    if (p.x + wx > b.xmax) b.xmax = p.x + wx;
    if (p.y - wy < b.ymin) b.ymin = p.y - wy;
    if (p.y + wy > b.ymax) b.ymax = p.y + wy;
    if (p.z < b.zmin) b.zmin = p.z;
    if (p.z > b.zmax) b.zmax = p.z;
  }
  return b;
}

short MicroPolygon::sample(double x, double y, double lensX, double lensY, double time,
                           double* depth, Color* colour, Color* opacity) {
  Grid const& grid = *fGrid;
  GridVertex const* r0 = grid.fRows[fV];
  GridVertex const* r1 = grid.fRows[fV + 1];
  GridVertex const& v00 = r0[fU];
  GridVertex const& v10 = r0[fU + 1];
  GridVertex const& v01 = r1[fU];
  GridVertex const& v11 = r1[fU + 1];
  Attrib const& attrib = *grid.fAttrib;

  Corner A, B, C, D;
  uint16_t facing;
  if (!grid.fMoving) {
    facing = fFacing;
    A = cornerOf(v00.P);
    D = cornerOf(v11.P);
    if (facing) {
      B = cornerOf(v01.P);
      C = cornerOf(v10.P);
    } else {
      B = cornerOf(v10.P);
      C = cornerOf(v01.P);
    }
  } else {
    A = lerpCorner(time, v00.P, v00.PClose);
    B = lerpCorner(time, v10.P, v10.PClose);
    C = lerpCorner(time, v01.P, v01.PClose);
    D = lerpCorner(time, v11.P, v11.PClose);
    double const area = quadAreaOf(A, B, C, D);
    if (nearZero(area)) return 0;
    facing = area > 0 ? 1 : 0;
    if (attrib.fSides <= 1 && (facing ^ grid.fFlip)) return 0;
    if (facing) {
      Corner const t = B;
      B = C;
      C = t;
    }
  }

  Option const& option = *gOption;
  if (option.fLensRadius > kTiny) {
    Corner* corners[4] = {&A, &B, &C, &D};
    for (Corner* k : corners) {
      double const dof = option.evalDof(k->z);
      k->x += dof * lensX;
      k->y += dof * lensY;
    }
  }

  // The edges A -> B and B -> D run from the lower grid index, C -> A and
  // D -> C toward it. Which of them a neighbour of the grid shares depends on
  // the facing that ordered the corners (facing 1 swaps rows and columns).
  bool row0, row1, col0, col1;
  grid.sharedEdges(fU, fV, row0, row1, col0, col1);
  if (beyondForward(A, B, x, y, facing ? col0 : row0) ||
      beyondBackward(A, C, x, y, facing ? row0 : col0) ||
      beyondBackward(C, D, x, y, facing ? col1 : row1) ||
      beyondForward(B, D, x, y, facing ? row1 : col1))
    return 0;

  bool const paint = option.fHider == kHiderPaint;
  if (paint && attrib.fShadingModel == kShadingFlat) {
    *depth = grid.fSerial;
    *colour = v00.Ci;
    *opacity = v00.Oi;
    return 1;
  }

  // Bilinear coordinates of the sample: the quad is A + p E + q F + p q (G - E).
  double Ex = B.x - A.x, Ey = B.y - A.y;
  double Fx = C.x - A.x, Fy = C.y - A.y;
  double Gx = D.x - C.x, Gy = D.y - C.y;
  double Hx = D.x - B.x, Hy = D.y - B.y;
  double const Tx = x - A.x, Ty = y - A.y;
  bool const exchanged = std::fabs(cross(Hx, Hy, Fx, Fy)) < std::fabs(cross(Gx, Gy, Ex, Ey));
  if (exchanged) {
    std::swap(Ex, Fx);
    std::swap(Ey, Fy);
    std::swap(Gx, Hx);
    std::swap(Gy, Hy);
  }
  double const a = Gx * Ey - Gy * Ex;
  double const b = Ex * Ty + Fx * Ey + Gy * Tx - Ey * Tx - Fy * Ex - Gx * Ty;
  double const c = Fy * Tx - Fx * Ty;
  double const p = solveQuadParameter(a, b, c, [&] {
    // Without any root the sample is still inside (within tolerance): take
    // the clamped projection of T onto E.
    double fallback = 0;
    double const ee = Ex * Ex + Ey * Ey;
    if (ee >= kTiny * kTiny) {
      fallback = (Tx * Ex + Ty * Ey) / ee;
      if (fallback < 0) fallback = 0;
      if (fallback > 1) fallback = 1;
    }
    return fallback;
  });
  double const Kx = Gx - Ex, Ky = Gy - Ey;
  double q;
  double const denX = Fx + p * Kx;
  if (std::fabs(denX) >= kTiny) {
    q = (Tx - p * Ex) / denX;
  } else {
    double const denY = Fy + p * Ky;
    if (std::fabs(denY) >= kTiny)
      q = (Ty - p * Ey) / denY;
    else
      q = signOf(Ty - p * Ey) * signOf(denY) * kHuge;
  }
  double const alongAB = exchanged ? q : p;
  double const alongAC = exchanged ? p : q;

  if (paint)
    *depth = grid.fSerial;
  else
    *depth = bilerp(alongAB, alongAC, A.z, B.z, C.z, D.z);

  if (attrib.fShadingModel == kShadingGouraud) {
    double const pu = facing ? alongAC : alongAB;
    double const pv = facing ? alongAB : alongAC;
    *colour = bilerp(pu, pv, v00.Ci, v10.Ci, v01.Ci, v11.Ci);
    *opacity = bilerp(pu, pv, v00.Oi, v10.Oi, v01.Oi, v11.Oi);
  } else {
    *colour = v00.Ci;
    *opacity = v00.Oi;
  }
  return 1;
}

void GridIterator::reset() {
  fColumn = 0;
  fRow = 0;
  fLength = fGrid->fNu;
  // A grid without cells has nothing to visit.
  if (fGrid->fNu == 0) fRow = fGrid->fNv;
}

MicroPolygon* GridIterator::next() {
  int const nv = fGrid->fNv;
  if (fRow >= nv) return nullptr;
  fPoly.set(fColumn, fRow);
  if (static_cast<int>(fColumn) < static_cast<int>(fLength) - 1) {
    ++fColumn;
  } else if (static_cast<int>(fRow) < nv - 1) {
    fColumn = 0;
    ++fRow;
    if (fGrid->fTriangular) fLength = static_cast<uint16_t>(fGrid->microRow(fRow));
  } else {
    fRow = static_cast<uint16_t>(nv);
  }
  return &fPoly;
}
