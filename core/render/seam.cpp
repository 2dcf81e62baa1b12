// Seams between the grids of one primitive's pieces: edge runs kept until
// the other side is diced, and the strips that close the gaps between the
// two polylines.
#include "core/render/seam.h"

#include <algorithm>
#include <cmath>

#include "common/arglist.h"
#include "common/enums.h"
#include "common/mathfn.h"
#include "core/render/grid.h"
#include "core/state/attrib.h"

// One edge of a grid: its vertices along the edge and the next line of
// vertices inside, with the parameters of the primitive along it.
struct SeamTable::Edge {
  int dir;       // 0: a line of constant u; 1: constant v
  double line;   // its parameter
  bool upper;    // the piece lies on the side of larger parameters
  double s0, s1; // the piece's range along the edge
  int count;     // vertices along the edge
  Grid const* grid;
  int fixed, inner;  // column (dir 0) or row (dir 1) of the edge and of the line inside
  bool smooth;       // every vertex shaded (else each cell's colour is in its corner 00)

  GridVertex const& at(int k) const {
    return dir == 0 ? grid->fRows[k][fixed] : grid->fRows[fixed][k];
  }
  // The vertex that carries the colour and opacity at vertex k: itself
  // under smooth shading; under flat shading the corner 00 of the cell
  // along the edge there, which holds the cell's colour (the vertices of a
  // grid's last row and column hold none).
  GridVertex const& shade(int k) const {
    if (smooth) return at(k);
    int const along = k < count - 1 ? k : count - 2;
    int const across = fixed < inner ? fixed : inner;
    return dir == 0 ? grid->fRows[along][across] : grid->fRows[across][along];
  }
  GridVertex const& inside(int k) const {
    return dir == 0 ? grid->fRows[k][inner] : grid->fRows[inner][k];
  }
  double const* params;  // the parameter at each vertex along the edge
  Point const* edgeP;    // the raster position of each vertex along the edge
  Point const* innerP;   // and of the vertex next to it inside
  double param(int k) const { return params[k]; }
};

namespace {

inline double dot2(Point const& a, Point const& b) { return a.x * b.x + a.y * b.y; }
inline Point minus2(Point const& a, Point const& b) { return Point(a.x - b.x, a.y - b.y, 0); }

// Gaps narrower than this (in raster units) are none: the sample test
// takes samples up to 1e-4 / (edge length) beyond a grid's border edge, so
// both grids together cover such a gap wherever their edges are shorter
// than ten pixels (micropolygons are about a pixel across).
constexpr double kGap = 2e-5;

// Folded cells of a strip left out where this many or more come in a row.
constexpr size_t kFoldedRun = 8;

}  // namespace

std::vector<SeamTable::Rung> SeamTable::fRungs;
std::vector<double> SeamTable::fParams;
std::vector<Point> SeamTable::fEdgeP, SeamTable::fInnerP;

size_t SeamTable::waiting() const {
  size_t n = 0;
  for (auto const& entry : fRuns) n += entry.second.size();
  return n;
}

void SeamTable::stitch(uint32_t surface, double const* range, unsigned wraps, Grid const& g,
                       std::vector<Grid*>& seams) {
  if (g.fTriangular || g.fNu < 1 || g.fNv < 1) return;
  double const* r = range;
  bool const smooth = g.fAttrib && g.fAttrib->fShadingModel == kShadingGouraud;
  Edge edges[4] = {
      {0, r[0], true, r[2], r[3], g.fNv + 1, &g, 0, 1, smooth, nullptr, nullptr, nullptr},
      {0, r[1], false, r[2], r[3], g.fNv + 1, &g, g.fNu, g.fNu - 1, smooth, nullptr, nullptr, nullptr},
      {1, r[2], true, r[0], r[1], g.fNu + 1, &g, 0, 1, smooth, nullptr, nullptr, nullptr},
      {1, r[3], false, r[0], r[1], g.fNu + 1, &g, g.fNv, g.fNv - 1, smooth, nullptr, nullptr, nullptr},
  };
  for (Edge& e : edges) {
    double line = e.line;
    if (!(line > 0 && line < 1)) {
      // The primitive's own border: shared only where it closes on itself.
      if (!((wraps & (e.dir == 0 ? kWrapU : kWrapV)) && (line == 0 || line == 1))) continue;
      line = 0;
    }
    if (!(e.s1 > e.s0)) continue;
    fParams.resize(static_cast<size_t>(e.count));
    for (int k = 0; k < e.count; ++k)
      fParams[static_cast<size_t>(k)] =
          k == e.count - 1 ? e.s1 : e.s0 + (e.s1 - e.s0) * k / (e.count - 1);
    e.params = fParams.data();
    fEdgeP.resize(static_cast<size_t>(e.count));
    fInnerP.resize(static_cast<size_t>(e.count));
    for (int k = 0; k < e.count; ++k) {
      fEdgeP[static_cast<size_t>(k)] = e.at(k).P;
      fInnerP[static_cast<size_t>(k)] = e.inside(k).P;
    }
    e.edgeP = fEdgeP.data();
    e.innerP = fInnerP.data();
    Key const key(surface, e.dir, line);
    std::vector<Run>& runs = fRuns[key];
    double remaining = e.s1 - e.s0;
    for (size_t k = 0; k < runs.size();) {
      Run& a = runs[k];
      double const lo = std::max(a.lo, e.s0), hi = std::min(a.hi, e.s1);
      if (a.upper == e.upper || !(hi > lo)) {
        ++k;
        continue;
      }
      close(a, e, lo, hi, g, seams);
      remaining -= hi - lo;
      a.remaining -= hi - lo;
      if (a.remaining <= 0) {
        runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        ++k;
      }
    }
    if (remaining > 0) {
      runs.emplace_back();
      Run& run = runs.back();
      run.upper = e.upper;
      run.lo = e.s0;
      run.hi = e.s1;
      run.remaining = remaining;
      run.points.resize(static_cast<size_t>(e.count));
      for (int i = 0; i < e.count; ++i) {
        GridVertex const& v = e.at(i);
        GridVertex const& c = e.shade(i);
        Point2& q = run.points[static_cast<size_t>(i)];
        q.s = e.param(i);
        q.P = v.P;
        q.PClose = v.PClose;
        q.Ci = c.Ci;
        q.Oi = c.Oi;
      }
    } else if (runs.empty()) {
      fRuns.erase(key);
    }
  }
}

void SeamTable::close(Run const& a, Edge const& e, double lo, double hi, Grid const& g,
                      std::vector<Grid*>& seams) {
  int const last = e.count - 1;
  // Grids diced at the same rate along the whole edge end in the same
  // vertices: nothing to close.
  if (a.points.size() == static_cast<size_t>(e.count) && lo == a.lo && hi == a.hi &&
      lo == e.s0 && hi == e.s1) {
    bool same = true;
    for (int i = 0; same && i <= last; ++i) {
      Point const d = minus2(a.points[static_cast<size_t>(i)].P, e.edgeP[i]);
      same = dot2(d, d) <= kGap * kGap;
    }
    if (same) return;
  }
  // Both polylines (and the line of vertices inside this grid) at every
  // parameter of either within [lo, hi], merged in order.
  std::vector<Rung>& rungs = fRungs;
  rungs.clear();
  size_t ia = 0;  // the segment of a's polyline in use
  int ib = 0;     // the segment of this grid's edge in use
  auto rung = [&](double t) {
    while (ia + 2 < a.points.size() && a.points[ia + 1].s <= t) ++ia;
    while (ib + 1 < last && e.param(ib + 1) <= t) ++ib;
    Point2 const& p0 = a.points[ia];
    Point2 const& p1 = a.points[ia + 1];
    double const t0 = e.param(ib), t1 = e.param(ib + 1);
    Rung q;
    q.s = t;
    q.ia = ia;
    q.ib = ib;
    q.wa = p1.s > p0.s ? (t - p0.s) / (p1.s - p0.s) : 0;
    q.wb = t1 > t0 ? (t - t0) / (t1 - t0) : 0;
    q.a = lerp(q.wa, p0.P, p1.P);
    q.b = lerp(q.wb, e.edgeP[ib], e.edgeP[ib + 1]);
    Point const in = lerp(q.wb, e.innerP[ib], e.innerP[ib + 1]);
    // Below 0 where the other polyline lies outside this grid: the gap.
    // Measured across the edge's segment, on the side of the line inside:
    // the line inside may lie far along the edge in a skewed grid, and
    // the two polylines' points at one parameter differ along the edge as
    // well, so that a measure along the line inside would miss gaps.
    Point const to = minus2(in, q.b);
    Point const along = minus2(e.edgeP[ib + 1], e.edgeP[ib]);
    Point inward(-along.y, along.x, 0);
    if (dot2(inward, to) < 0) inward = Point(along.y, -along.x, 0);
    if (!(dot2(along, along) > 0)) inward = to;
    double const gap = dot2(minus2(q.a, q.b), inward);
    q.gap = gap * gap > kGap * kGap * dot2(inward, inward) ? gap : 0;
    return q;
  };
  auto add = [&](double t) {
    Rung const q = rung(t);
    // Where the polylines cross between two rungs the gap changes sign: a
    // rung at the crossing keeps each interval on one side.
    if (!rungs.empty() && rungs.back().gap * q.gap < 0) {
      Rung const& prev = rungs.back();
      double const tc = prev.s + (t - prev.s) * (prev.gap / (prev.gap - q.gap));
      if (tc > prev.s && tc < t) {
        // The crossing lies on the segments in use at the previous rung
        // or after them.
        size_t const sa = ia;
        int const sb = ib;
        ia = prev.ia;
        ib = prev.ib;
        Rung cross = rung(tc);
        cross.gap = 0;
        rungs.push_back(cross);
        ia = sa;
        ib = sb;
      }
    }
    rungs.push_back(q);
  };
  add(lo);
  size_t i = 0;
  int j = 0;
  while (i < a.points.size() && a.points[i].s <= lo) ++i;
  while (j <= last && e.param(j) <= lo) ++j;
  for (;;) {
    double const sa = i < a.points.size() ? a.points[i].s : hi;
    double const sb = j <= last ? e.param(j) : hi;
    double const t = std::min(sa, sb);
    if (!(t < hi)) break;
    add(t);
    if (sa == t) ++i;
    if (sb == t) ++j;
  }
  add(hi);

  bool open = false;
  for (Rung const& q : rungs) open = open || q.gap < 0;
  if (!open || rungs.size() > 65536) return;

  // Row 0 runs along this grid's polyline, row 1 along the other's where
  // there is a gap, folded onto row 0 (cells of no area) elsewhere.
  //
  // The strip faces the way this grid does, so that one-sided attributes
  // keep or drop it with the grid. Its cells run along the edge (u, in the
  // order of the edge's parameter) and outward (v, from row 0 to row 1);
  // this grid's cells at the edge run along its own u and v, with the
  // inside toward the line of vertices next to the edge. The two agree in
  // orientation at a left edge (constant u, the inside at larger u) and at
  // an upper one (constant v, the inside at smaller v); elsewhere the strip
  // is reversed along u.
  bool const agree = e.dir == 0 ? e.fixed == 0 : e.fixed != 0;
  bool const moving = g.fMoving != 0;
  size_t const n = rungs.size() - 1;
  // A cell between two folded rungs has four corners in two coincident
  // pairs: no area, so a still strip culls it before any sample test. Such
  // cells are left out, the strip going out as pieces of the cells between;
  // a piece's end at a folded rung is an edge of no length, which the sample
  // test treats as unshared whether or not a cell lies beyond it, so every
  // cell tests as it would in the whole strip. A moving strip's cells are
  // not culled by area: it goes out whole.
  auto folded = [&](size_t cell) { return !(rungs[cell].gap < 0) && !(rungs[cell + 1].gap < 0); };
  size_t const firstSeam = seams.size();
  size_t k = 0;
  while (k < n) {
    size_t first = k, stop = n;
    if (!moving) {
      while (first < n && folded(first)) ++first;
      if (first == n) break;
      // The piece ends before the next run of at least kFoldedRun folded
      // cells (a shorter run costs less to cull than a grid to hand out).
      stop = first + 1;
      for (size_t run = 0; stop + run < n && run < kFoldedRun;)
        run = folded(stop + run) ? run + 1 : (stop += run + 1, 0);
    }
    k = stop;
    uint16_t const m = static_cast<uint16_t>(stop - first);
    GridVertex** rows = newGridVertices(m, 1);
    for (uint16_t c = 0; c <= m; ++c) {
      Rung const& q = rungs[first + c];
      uint16_t const at = agree ? c : static_cast<uint16_t>(m - c);
      GridVertex& v0 = rows[0][at];
      GridVertex& v1 = rows[1][at];
      GridVertex const& b0 = e.at(q.ib);
      GridVertex const& b1 = e.at(q.ib + 1);
      GridVertex const& c0 = e.shade(q.ib);
      GridVertex const& c1 = e.shade(q.ib + 1);
      v0.P = q.b;
      v0.Ci = lerp(q.wb, c0.Ci, c1.Ci);
      v0.Oi = lerp(q.wb, c0.Oi, c1.Oi);
      if (moving) v0.PClose = lerp(q.wb, b0.PClose, b1.PClose);
      if (q.gap < 0) {
        Point2 const& p0 = a.points[q.ia];
        Point2 const& p1 = a.points[q.ia + 1];
        v1.P = q.a;
        v1.Ci = lerp(q.wa, p0.Ci, p1.Ci);
        v1.Oi = lerp(q.wa, p0.Oi, p1.Oi);
        if (moving) v1.PClose = lerp(q.wa, p0.PClose, p1.PClose);
      } else {
        v1.P = v0.P;
        v1.Ci = v0.Ci;
        v1.Oi = v0.Oi;
        v1.PClose = v0.PClose;
      }
    }
    seams.push_back(new Grid(m, 1, rows, g.fAttrib, nullptr, g.fSerial, g.fFlip, 0, g.fMoving,
                             ArgList()));
  }
  // Buckets sample the grids they hold last in, first out: the pieces go
  // in so that their cells are sampled in the order of the whole strip's.
  if (agree) std::reverse(seams.begin() + static_cast<std::ptrdiff_t>(firstSeam), seams.end());
}
