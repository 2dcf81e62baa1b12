// General polygons and their meshes: the loop tests (normal, convexity,
// segment crossing) and the step-by-step split into islands, bridged
// holes and cuts from reflex vertices.
#include "core/geometry/generalpolygon.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/error.h"
#include "common/token.h"

namespace {

// Splits a planar polygon with concave corners and holes by repeated small steps, each handing new
// pieces to addPiece. A split works on a Loops view, a list of vertex numbers over the polygon's
// positions, so loops can be dropped without touching the polygon's arrays. All decisions rest on
// the outline's normal: it tells islands from holes, finds reflex corners and orients the crossing
// test. Pieces that are still general go through the same steps when they are split in turn. The
// mesh makes no such decisions and only deals its faces out as triangles or general polygons.
constexpr TsyLong kCodeInternal = 3;
constexpr TsyLong kCodeInconsistent = 12;

// The loops of a general polygon as its split sees them: vertex k of the
// view is the polygon's vertex v[k] (its position and its parameter
// values), and loop l holds the view's vertices start[l] ..
// start[l] + count[l] - 1. Loops removed during the split leave the view;
// the polygon's own arrays stay as they are.
struct Loops {
  // Borrowed from the polygon, so a view must not outlive the position array it was built on.
  Point const* P;
  std::vector<TsyLong> v;
  // Loops lie back to back in v and start is ascending; loopOf and removeLoop both depend on this.
  std::vector<TsyLong> start, count;

  // A fresh view is the identity, v[k] = k. Counts {4, 3} give start {0, 4} and v = 0 .. 6.
  Loops(Point const* positions, TsyLong nloops, TsyLong const* counts) : P(positions) {
    TsyLong next = 0;
    for (TsyLong l = 0; l < nloops; ++l) {
      start.push_back(next);
      count.push_back(counts[l]);
      for (TsyLong k = 0; k < counts[l]; ++k) v.push_back(next + k);
      next += counts[l];
    }
  }
  TsyLong loops() const { return static_cast<TsyLong>(count.size()); }
  TsyLong size() const { return static_cast<TsyLong>(v.size()); }
  Point const& at(TsyLong k) const { return P[v[static_cast<size_t>(k)]]; }
  // The loop that view vertex k belongs to.
  TsyLong loopOf(TsyLong k) const {
    // Stops at the last loop whose start is not beyond k, so a k past the end would be given to
    // the last loop.
    TsyLong l = 0;
    while (l + 1 < loops() && start[static_cast<size_t>(l + 1)] <= k) ++l;
    return l;
  }
  // View vertex i of loop l, cyclically.
  Point const& inLoop(TsyLong l, TsyLong i) const {
    TsyLong const n = count[static_cast<size_t>(l)];
    // The second modulo brings negative i into range: with n = 4, i = -1 gives (-1 + 4) % 4 = 3,
    // the vertex before the first. The loop must not be empty.
    return at(start[static_cast<size_t>(l)] + ((i % n) + n) % n);
  }
  void removeLoop(TsyLong l) {
    // Both values are read before the erasures, since start[l] and count[l] name the next loop
    // afterwards.
    size_t const s = static_cast<size_t>(start[static_cast<size_t>(l)]);
    TsyLong const n = count[static_cast<size_t>(l)];
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(s),
            v.begin() + static_cast<std::ptrdiff_t>(s) + n);
    start.erase(start.begin() + l);
    count.erase(count.begin() + l);
    // Later loops move down by the removed count: starts {0, 4, 7} with loop 1 of 3 vertices
    // removed become {0, 4}.
    for (size_t m = static_cast<size_t>(l); m < start.size(); ++m) start[m] -= n;
  }
};

// Sums over all edges instead of taking one corner, so a concave or collinear corner cannot flip
// the result. The unit square (0,0), (1,0), (1,1), (0,1) sums to (0, 0, 2), twice its area along
// +z, before normalising.
Point newellNormal(Loops const& L, TsyLong l) {
  Point N(0, 0, 0);
  TsyLong const n = L.count[static_cast<size_t>(l)];
  for (TsyLong i = 0; i < n; ++i) {
    Point const& p = L.inLoop(l, i);
    Point const& q = L.inLoop(l, i + 1);
    N.x += (p.y - q.y) * (p.z + q.z);
    N.y += (p.z - q.z) * (p.x + q.x);
    N.z += (p.x - q.x) * (p.y + q.y);
  }
  return normalize(N);
}

bool convex(Loops const& L, TsyLong l, Point const& N) {
  TsyLong const n = L.count[static_cast<size_t>(l)];
  for (TsyLong i = 0; i < n; ++i) {
    Point const& p = L.inLoop(l, i);
    // With unit edges the length of c is the sine of the corner's angle, so the 0.0001 limit
    // ignores nearly straight corners at any polygon size. At a corner that turns with N, next
    // edge cross previous edge points along N.
    Point const c = normalize(L.inLoop(l, i + 1) - p) ^ normalize(L.inLoop(l, i - 1) - p);
    if (length(c) > 0.0001 && dot(c, N) < 0) return false;
  }
  return true;
}

// Whether the segment a-b of view vertices crosses an edge of any loop
// that has no end at a or b. `tolerance` bounds the products of the
// distances (0.0001 for polygons 1 unit or more across).
bool crosses(Loops const& L, TsyLong a, TsyLong b, Point const& N, double tolerance) {
  Point const& A = L.at(a);
  Point const& B = L.at(b);
  // m lies in the plane at right angles to a-b, so dot(m, X) + ca is the signed distance of X from
  // the line through a and b.
  Point const m = normalize(B - A) ^ N;
  double const ca = -dot(m, A);
  for (TsyLong l = 0; l < L.loops(); ++l) {
    TsyLong const s = L.start[static_cast<size_t>(l)];
    TsyLong const n = L.count[static_cast<size_t>(l)];
    for (TsyLong i = 0; i < n; ++i) {
      TsyLong const p = s + i;
      TsyLong const q = s + (i + 1) % n;
      // Edges that end at a or b touch the segment there by construction and would otherwise count
      // as crossed.
      if (p == a || p == b || q == a || q == b) continue;
      Point const& Pp = L.at(p);
      Point const& Pq = L.at(q);
      // Both ends clearly on the same side of the line a-b: no crossing. With A = (0,0), B = (1,0)
      // and an edge from (0.5,1) to (0.5,-1), the distances are -1 and 1, their product is -1, and
      // the second test decides.
      if ((dot(m, Pp) + ca) * (dot(m, Pq) + ca) > tolerance) continue;
      Point const m2 = normalize(Pq - Pp) ^ N;
      double const cp = -dot(m2, Pp);
      // The same test with the roles exchanged; in that example the distances are -0.5 and 0.5,
      // product -0.25, so the segments cross. As the tolerance is positive for a polygon with
      // extent, merely touching an edge counts as crossing too.
      if ((dot(m2, B) + cp) * (dot(m2, A) + cp) < tolerance) return true;
    }
  }
  return false;
}

// The tolerance scale of a polygon: min(1, D^2) with D the largest extent
// of its object-space bound, so that the tests of small polygons decide as
// those of the same polygon scaled up to 1 unit.
double toleranceScale(Loops const& L) {
  if (L.size() == 0) return 1;
  Point lo = L.at(0), hi = L.at(0);
  for (TsyLong k = 1; k < L.size(); ++k) {
    Point const& p = L.at(k);
    lo = Point(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Point(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  // Squared because the tolerances bound products of two lengths: an extent of 0.1 gives a scale
  // of 0.01 and a crossing tolerance of 1e-6.
  double const D = std::max(hi.x - lo.x, std::max(hi.y - lo.y, hi.z - lo.z));
  return std::min(1.0, D * D);
}

}  // namespace

// ---------------------------------------------------------------------------
// GeneralPolygon

int GeneralPolygon::verify(TsyLong n, unsigned const* tokens, void* const* values) {
  // The leading :: is needed, as the member of the same name hides the free function here.
  return ::verify(n, tokens, values, kTokPoint, 0u);
}

GeneralPolygon::GeneralPolygon(TsyLong nloops, TsyLong const* nvertices, TsyLong n,
                               unsigned const* tokens, void* const* values)
    : PolygonBase(), fLoops(nloops), fVerticesPer(copyCounts(nvertices, nloops)) {
  TsyLong count = 0;
  for (TsyLong l = 0; l < nloops; ++l) count += nvertices[l];
  fVertexCount = count;
  unsigned const c = static_cast<unsigned>(count);
  // The arguments must be set up before takePositions draws the positions from them. The middle
  // count is 1 because this is a single face; the mesh passes its number of polygons there.
  fArgs.init(n, tokens, values, c, 1, c);
  fP = takePositions(fArgs, count);
}

GeneralPolygon::GeneralPolygon(TsyLong nloops, TsyLong const* nvertices, TsyLong count,
                               TsyLong const* index, PolygonBase const& parent, TsyLong face)
    : PolygonBase(count, index, face, parent),
      fLoops(nloops),
      fVerticesPer(copyCounts(nvertices, nloops)) {}

// The counts are duplicated because each object deletes its own array.
GeneralPolygon::GeneralPolygon(GeneralPolygon const& other)
    : PolygonBase(other),
      fLoops(other.fLoops),
      fVerticesPer(copyCounts(other.fVerticesPer, other.fLoops)) {}

GeneralPolygon::~GeneralPolygon() { delete[] fVerticesPer; }

void GeneralPolygon::setClose(TsyLong nloops, TsyLong const* nvertices, TsyLong n,
                              unsigned const* tokens, void* const* values) {
  // Checked first because the loop below reads fVerticesPer up to nloops. Any mismatch returns
  // before replaceClose, leaving the current close positions as they were.
  if (nloops != fLoops) {
    error(kCodeInconsistent, kSeverityError, "blurred polygon must match in number of loops");
    return;
  }
  for (TsyLong l = 0; l < nloops; ++l) {
    if (nvertices[l] != fVerticesPer[l]) {
      error(kCodeInconsistent, kSeverityError,
            "blurred polygon must match in number of vertices per loop");
      return;
    }
  }
  unsigned const c = static_cast<unsigned>(fVertexCount);
  replaceClose(closePositionsOf(n, tokens, values, c, 1, c));
}

Point GeneralPolygon::loopNormal(TsyLong k) const {
  return newellNormal(Loops(fP, fLoops, fVerticesPer), k);
}

bool GeneralPolygon::isConvex(TsyLong k, Point const& N) const {
  return convex(Loops(fP, fLoops, fVerticesPer), k, N);
}

// The view is built afresh, so a and b are the polygon's own vertex numbers, and every loop, holes
// included, is tested.
bool GeneralPolygon::crossesEdge(TsyLong a, TsyLong b, Point const& N) const {
  Loops const L(fP, fLoops, fVerticesPer);
  return crosses(L, a, b, N, 0.0001 * toleranceScale(L));
}

void GeneralPolygon::split() {
  Loops L(fP, fLoops, fVerticesPer);
  if (L.loops() < 1 || L.count[0] < 3) return;
  double const scale = toleranceScale(L);
  double const crossTolerance = 0.0001 * scale;
  // Taken once from the outline, which no later step removes, and used as the reference direction
  // throughout.
  Point const N0 = newellNormal(L, 0);
  std::vector<TsyLong> index;
  // Two more than the vertex count, because a bridge repeats both of its end vertices.
  index.reserve(static_cast<size_t>(L.size()) + 2);
  // Translates view positions back to this polygon's vertex numbers, which is what the pieces'
  // constructors take with *this as parent.
  auto pick = [&](TsyLong viewVertex) { index.push_back(L.v[static_cast<size_t>(viewVertex)]); };

  // 1. Inner loops wound like the outline are polygons of their own.
  for (TsyLong k = 1; k < L.loops();) {
    Point const Nk = newellNormal(L, k);
    // A loop with no usable direction, dot product 0, is kept as a hole.
    if (dot(Nk, N0) <= 0) {
      ++k;  // a hole
      continue;
    }
    TsyLong const s = L.start[static_cast<size_t>(k)];
    TsyLong const n = L.count[static_cast<size_t>(k)];
    index.clear();
    for (TsyLong i = 0; i < n; ++i) pick(s + i);
    // Tested against the loop's own normal; a concave island becomes a one-loop general polygon
    // and is cut further when it splits.
    if (convex(L, k, Nk))
      addPiece(new Polygon(n, index.data(), *this));
    else
      addPiece(new GeneralPolygon(1, &n, n, index.data(), *this));
    // k is not advanced: the next loop has moved into its place.
    L.removeLoop(k);
  }

  // 2. Holes: the shortest bridge from the outline that crosses no edge.
  if (L.loops() > 1) {
    // Only holes remain besides the outline, so view vertices below this count belong to the
    // outline and all others to holes.
    TsyLong const outline = L.count[0];
    TsyLong bestA = -1, bestB = -1;
    double best = 1e38;
    for (TsyLong a = 0; a < outline; ++a) {
      for (TsyLong b = outline; b < L.size(); ++b) {
        double const d = distance(L.at(a), L.at(b));
        // The cheap distance test comes first so that the crossing test runs only for a bridge
        // that would be the new best.
        if (d < best && !crosses(L, a, b, N0, crossTolerance)) {
          best = d;
          bestA = a;
          bestB = b;
        }
      }
    }
    // With no admissible bridge the hole is still joined, from outline vertex 0 to the first
    // hole's first vertex, so that the split goes on with one loop fewer.
    if (bestA < 0) {
      error(kCodeInternal, kSeverityError, "general polygon did not split properly");
      bestA = 0;
      bestB = L.start[1];
    }
    TsyLong const hole = L.loopOf(bestB);
    TsyLong const s = L.start[static_cast<size_t>(hole)];
    TsyLong const e = s + L.count[static_cast<size_t>(hole)] - 1;
    index.clear();
    // Walks the outline to the bridge, once round the hole, and back over the bridge. For outline
    // 0-3, hole 4-7, bestA = 1 and bestB = 6 the new outline is 0 1 6 7 4 5 6 1 2 3, which is 4 +
    // 4 + 2 vertices.
    for (TsyLong k = 0; k <= bestA; ++k) pick(k);
    for (TsyLong k = bestB; k <= e; ++k) pick(k);
    for (TsyLong k = s; k <= bestB; ++k) pick(k);
    for (TsyLong k = bestA; k < outline; ++k) pick(k);
    std::vector<TsyLong> counts;
    // Taken before the other holes are appended, so it counts the merged outline alone.
    counts.push_back(static_cast<TsyLong>(index.size()));
    for (TsyLong l = 1; l < L.loops(); ++l) {
      if (l == hole) continue;
      counts.push_back(L.count[static_cast<size_t>(l)]);
      TsyLong const ls = L.start[static_cast<size_t>(l)];
      for (TsyLong k = 0; k < L.count[static_cast<size_t>(l)]; ++k) pick(ls + k);
    }
    // One hole is joined per step; the remaining ones travel along as loops and are bridged when
    // this piece splits.
    addPiece(new GeneralPolygon(static_cast<TsyLong>(counts.size()), counts.data(),
                                static_cast<TsyLong>(index.size()), index.data(), *this));
    return;
  }

  // 3. One loop left.
  TsyLong const n = L.size();
  if (n == 3) {
    addPiece(new Triangle(L.v[0], L.v[1], L.v[2], *this));
    return;
  }
  if (convex(L, 0, N0)) {
    addPiece(new Polygon(n, L.v.data(), *this));
    return;
  }
  // The shortest admissible cut from any reflex vertex; ties keep the
  // earlier i, then the earlier j. The crossing test, linear in the
  // vertex count, runs only for a cut that would be the best so far.
  double const reflexTolerance = 1e-10 * scale;
  TsyLong cutI = -1, cutJ = -1;
  double best = 1e38;
  // Cyclic access, needed for i - 1 at vertex 0 and i + 1 at the last one.
  auto at = [&](TsyLong k) -> Point const& { return L.at(((k % n) + n) % n); };
  for (TsyLong i = 0; i < n; ++i) {
    Point const E1 = at(i + 1) - at(i);
    Point const E0 = at(i - 1) - at(i);
    Point const C = E1 ^ E0;
    // Reflex means that the corner's cross product points against the outline normal. C is not
    // normalised, so its length grows with the square of the size, as the tolerance does.
    if (!(length(C) > reflexTolerance && dot(C, N0) < 0)) continue;
    Point const e1 = normalize(E1), e0 = normalize(E0), c = normalize(C);
    Point const side0 = e0 ^ c;
    Point const side1 = c ^ e1;
    for (TsyLong j = 0; j < n; ++j) {
      TsyLong const gap = std::abs(i - j);
      // Leaves out the vertex itself (gap 0) and both neighbours (1, or n - 1 across the wrap). A
      // gap g yields pieces of g + 1 and n - g + 1 vertices, both fewer than n, so repeated
      // cutting ends.
      if (!(gap > 1 && gap < n - 1)) continue;
      Point const w = normalize(at(j) - at(i));
      // Accepts directions into the interior, at least 0.01 (a sine) inside the line of either
      // edge. In the L shape (0,0), (2,0), (2,1), (1,1), (1,2), (0,2) the reflex vertex 3 has
      // side0 = (0,1) and side1 = (1,0); towards vertex 0 both products are -0.71, while
      // directions into the notch give none below 0.
      if (!(dot(side0, w) <= -0.01 || dot(side1, w) <= -0.01)) continue;
      double const d = distance(at(i), at(j));
      if (d < best && !crosses(L, i, j, N0, crossTolerance)) {
        best = d;
        cutI = i;
        cutJ = j;
      }
    }
  }
  // Without an admissible cut the loop is halved. Here n is at least 4, so both halves have at
  // least 3 vertices: n = 4 gives 0 1 2 and 2 3 0.
  if (cutI < 0) {
    cutI = 0;
    cutJ = n / 2;
  }
  for (int piece = 0; piece < 2; ++piece) {
    TsyLong const from = piece == 0 ? cutI : cutJ;
    TsyLong const to = piece == 0 ? cutJ : cutI;
    index.clear();
    // Both pieces include both cut ends and keep the original winding. The L shape, cut from 3 to
    // 0, gives 3 4 5 0 and 0 1 2 3.
    for (TsyLong k = from; k != to; k = (k + 1) % n) pick(k);
    pick(to);
    TsyLong const m = static_cast<TsyLong>(index.size());
    addPiece(new GeneralPolygon(1, &m, m, index.data(), *this));
  }
}

// ---------------------------------------------------------------------------
// GeneralPolygonMesh

int GeneralPolygonMesh::verify(TsyLong n, unsigned const* tokens, void* const* values) {
  return ::verify(n, tokens, values, kTokPoint, 0u);
}

GeneralPolygonMesh::GeneralPolygonMesh(TsyLong npolys, TsyLong const* nloops,
                                       TsyLong const* nvertices, TsyLong const* vertices,
                                       TsyLong n, unsigned const* tokens, void* const* values)
    : PolygonBase(),
      fPolygons(npolys),
      fLoopsPer(copyCounts(nloops, npolys)),
      fVerticesPer(nullptr),
      fIndices(nullptr),
      fLoopCount(0),
      fIndexCount(0) {
  // Each total sizes the next array: loops per polygon give the number of vertex counts, and those
  // give the number of indices. That is why these arrays start as null in the initialiser list.
  for (TsyLong f = 0; f < npolys; ++f) fLoopCount += nloops[f];
  fVerticesPer = copyCounts(nvertices, fLoopCount);
  for (TsyLong l = 0; l < fLoopCount; ++l) fIndexCount += nvertices[l];
  fIndices = copyCounts(vertices, fIndexCount);
  // Indices reaching 5 make 6 vertices, whether or not each lower number is used.
  fVertexCount = largestIndex(fIndices, fIndexCount) + 1;
  unsigned const c = static_cast<unsigned>(fVertexCount);
  fArgs.init(n, tokens, values, c, static_cast<unsigned>(npolys), c);
  fP = takePositions(fArgs, fVertexCount);
}

// The sizes come from other because members are initialised in declaration order, and this
// object's fLoopCount and fIndexCount are set only after the arrays.
GeneralPolygonMesh::GeneralPolygonMesh(GeneralPolygonMesh const& other)
    : PolygonBase(other),
      fPolygons(other.fPolygons),
      fLoopsPer(copyCounts(other.fLoopsPer, other.fPolygons)),
      fVerticesPer(copyCounts(other.fVerticesPer, other.fLoopCount)),
      fIndices(copyCounts(other.fIndices, other.fIndexCount)),
      fLoopCount(other.fLoopCount),
      fIndexCount(other.fIndexCount) {}

GeneralPolygonMesh::~GeneralPolygonMesh() {
  delete[] fLoopsPer;
  delete[] fVerticesPer;
  delete[] fIndices;
}

void GeneralPolygonMesh::setClose(TsyLong npolys, TsyLong const* nloops,
                                  TsyLong const* nvertices, TsyLong const* vertices, TsyLong n,
                                  unsigned const* tokens, void* const* values) {
  // The order of the checks matters: each match guarantees that the arrays read by the next one
  // have the length this mesh expects.
  if (npolys != fPolygons) {
    error(kCodeInconsistent, kSeverityError,
          "blurred polygon mesh must match in number of polygons");
    return;
  }
  for (TsyLong f = 0; f < npolys; ++f) {
    if (nloops[f] != fLoopsPer[f]) {
      error(kCodeInconsistent, kSeverityError,
            "blurred polygon mesh must match in number of loops per polygon");
      return;
    }
  }
  for (TsyLong l = 0; l < fLoopCount; ++l) {
    if (nvertices[l] != fVerticesPer[l]) {
      error(kCodeInconsistent, kSeverityError,
            "blurred polygon mesh must match in number of vertices per loop");
      return;
    }
  }
  // The second request's "point" holds as many positions as its own
  // indices reach; fewer than this mesh's vertices cannot be read.
  if (largestIndex(vertices, fIndexCount) + 1 < fVertexCount) {
    error(kCodeInconsistent, kSeverityError,
          "blurred polygon mesh must match in number of vertices");
    return;
  }
  unsigned const c = static_cast<unsigned>(fVertexCount);
  // The second request's indices are not compared one by one; its positions are read in this
  // mesh's vertex numbering.
  replaceClose(closePositionsOf(n, tokens, values, c, static_cast<unsigned>(fPolygons), c));
}

void GeneralPolygonMesh::split() {
  // The scratch arrays hold the largest face.
  TsyLong mostLoops = 0, mostIndices = 0;
  {
    TsyLong loop = 0;
    for (TsyLong f = 0; f < fPolygons; ++f) {
      TsyLong indices = 0;
      for (TsyLong l = 0; l < fLoopsPer[f]; ++l) indices += fVerticesPer[loop + l];
      loop += fLoopsPer[f];
      mostLoops = std::max(mostLoops, fLoopsPer[f]);
      mostIndices = std::max(mostIndices, indices);
    }
  }
  // Sized once and overwritten for each face, so pieces must not keep pointers into them.
  std::vector<TsyLong> counts(static_cast<size_t>(mostLoops));
  std::vector<TsyLong> index(static_cast<size_t>(mostIndices));
  TsyLong loop = 0, offset = 0;
  for (TsyLong f = 0; f < fPolygons; ++f) {
    TsyLong const loops = fLoopsPer[f];
    TsyLong indices = 0;
    // A face without loops is skipped as well.
    bool complete = loops > 0;
    for (TsyLong l = 0; l < loops; ++l) {
      TsyLong const m = fVerticesPer[loop + l];
      counts[static_cast<size_t>(l)] = m;
      if (m < 3) complete = false;
      std::copy(fIndices + offset + indices, fIndices + offset + indices + m,
                index.begin() + indices);
      indices += m;
    }
    // Both cursors advance before the skip below, or every face after an incomplete one would read
    // the wrong counts and indices.
    loop += loops;
    offset += indices;
    if (!complete) continue;  // left out (reported by the request)
    // A complete face has at least 3 vertices per loop, so fewer than 4 means exactly 3.
    if (loops == 1 && indices < 4)
      addPiece(new Triangle(index[0], index[1], index[2], *this, f));
    else
      addPiece(new GeneralPolygon(loops, counts.data(), indices, index.data(), *this, f));
  }
}
