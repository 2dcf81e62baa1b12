// Seams: what keeps the pieces of one primitive watertight. Pieces split at
// different rates are diced at different rates, so the two grids on either
// side of a split edge end in different polylines (chords of the same
// curve), and a sample between the two falls through the surface. The
// first grid diced along an edge leaves its edge polyline (raster
// positions, colour and opacity, after shading and projection) in its
// primitive's seam table; the grid diced on the other side later finds it
// there and fills the gap between the two polylines with a strip of
// micropolygons: a seam grid of one row, made of the two polylines' own
// points, so that it meets each of them exactly. Where the second polyline
// already overlaps the first, the strip is folded flat and draws nothing.
//
// Edges are named by the piece's range in its primitive's own parameters
// (Primitive::fRange): a piece's edge at u = U strictly inside 0 .. 1 (or
// at 0 and 1 for a primitive closed in u, and alike in v) is shared with
// the pieces on the other side of the same line. The table belongs to the primitive's
// context and lives as long as it; an entry leaves it once the other side
// has consumed all of its length.
#ifndef TSY_CORE_RENDER_SEAM_H
#define TSY_CORE_RENDER_SEAM_H

#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "common/point.h"

class Grid;

class SeamTable {
 public:
  SeamTable() = default;
  SeamTable(SeamTable const&) = delete;
  SeamTable& operator=(SeamTable const&) = delete;

  // The directions in which a primitive closes on itself (its edges at 0
  // and 1 of that parameter meet).
  enum : unsigned { kWrapU = 1, kWrapV = 2 };

  // For a grid just shaded and projected, of the piece of surface
  // `surface` whose range is `range` (u0, u1, v0, v1 in its primitive's
  // parameters; `wraps` the directions in which the primitive closes on
  // itself): the seam grids that close the gaps
  // to the grids already diced beside it (each new, without references),
  // appended to `seams`; then leaves the grid's own edges for the
  // neighbours still to come. Triangular grids take no part.
  void stitch(uint32_t surface, double const* range, unsigned wraps, Grid const& g,
              std::vector<Grid*>& seams);

  // Edge runs waiting for their other side (for tests).
  size_t waiting() const;

 private:
  struct Point2 {
    double s;  // the primitive's parameter along the edge
    Point P, PClose;
    Color Ci, Oi;
  };
  struct Run {
    bool upper;  // the piece lies on the side of larger parameters
    double lo, hi, remaining;
    std::vector<Point2> points;
  };
  struct Edge;
  struct Rung {
    double s;
    Point a, b;      // the other polyline and this grid's at s
    double wa, wb;   // where on their segments ia and ib
    size_t ia;
    int ib;
    double gap;      // below 0 where the two leave a gap
  };
  // Closes the gap between run a and this grid's edge e over [lo, hi].
  void close(Run const& a, Edge const& e, double lo, double hi, Grid const& g,
             std::vector<Grid*>& seams);

  // (the surface; direction: 0 for a line of constant u, 1 for constant v;
  // the line)
  typedef std::tuple<uint32_t, int, double> Key;
  std::map<Key, std::vector<Run>> fRuns;
  // Scratch shared by every table (the core renders on one thread): most
  // tables belong to small primitives and see few grids, so that scratch
  // of their own would be grown anew for each of them.
  static std::vector<Rung> fRungs;     // of close
  static std::vector<double> fParams;  // the parameters along an edge,
  static std::vector<Point> fEdgeP, fInnerP;  // its vertices and the line inside
};

#endif
