// The flat primitives: convex polygons, meshes of them, and the triangle,
// the only polygon class that is ever diced. A mesh splits into one
// polygon or triangle per face, a polygon along a well-shaped diagonal
// into two smaller ones, and a triangle dices into a triangular grid or
// splits into four at its edge midpoints. Every class owns its positions
// (object space) and, once a motion pair completed it, its shutter-close
// positions; pieces share the parent's context and own their own arrays
// and parameter lists. Copies (object instancing) are deep: they share
// only the context.
#ifndef TSY_CORE_GEOMETRY_POLYGON_H
#define TSY_CORE_GEOMETRY_POLYGON_H

#include "core/geometry/primitive.h"

// The base of every polygon class, general polygons included; never made
// by a request.
class PolygonBase : public Primitive {
 public:
  ~PolygonBase() override;
  // Camera-space bound of the vertices over the shutter interval, widened
  // for the lens, clipped to the user bound and grown by the displacement
  // bound.
  Boundw bound() const override;
  short isMoving() const override { return fClose != nullptr; }

  TsyLong vertexCount() const { return fVertexCount; }
  Point const* positions() const { return fP; }
  // Null unless a motion pair completed the primitive.
  Point const* closePositions() const { return fClose; }

 protected:
  // A new primitive of the current state, without vertices yet.
  PolygonBase();
  // Deep copy: the context is shared, every array copied.
  PolygonBase(PolygonBase const& other);
  // A piece of n vertices of the parent: position (and close position) k
  // is the parent's at index[k]; the parameter list is the parent's cut to
  // those vertices and, for a mesh face, to that face.
  PolygonBase(TsyLong n, TsyLong const* index, TsyLong face, PolygonBase const& parent);
  // A piece of n vertices whose positions and parameter list the caller
  // fills in (no close positions yet).
  PolygonBase(PolygonBase const& parent, TsyLong n);

  // Moves the n positions of the "point" entry of list out of it (the
  // entry leaves the list). A missing or short entry gives n zero points.
  static Point* takePositions(ArgList& list, TsyLong n);
  // The n shutter-close positions of a second request's parameter list,
  // read as the entry of a list built with the given counts would hold them.
  static Point* closePositionsOf(TsyLong n, unsigned const* tokens, void* const* values,
                                 unsigned nvary, unsigned nconst, unsigned nvertex);
  void replaceClose(Point* close);
  // A new copy of n integers (null for none).
  static TsyLong* copyCounts(TsyLong const* src, TsyLong n);
  // The largest of n indices, -1 for none.
  static TsyLong largestIndex(TsyLong const* indices, TsyLong n);

  TsyLong fVertexCount;
  Point* fP;      // fVertexCount object-space positions
  Point* fClose;  // the same at shutter close, or null
};

// Balances a triangle's grid of nu by nv micropolygons so that its rows
// of decreasing length stay well shaped: the longer side is rounded up to
// a multiple of the power of two k that brings the sides within a factor
// of two, within the root grid size g. Integer arithmetic only.
void balanceTriangleGrid(int& nu, int& nv, double g);

// A triangle over (u, v), u + v <= 1: vertex 0 at (0, 0), vertex 1 at
// (1, 0), vertex 2 at (0, 1).
class Triangle : public PolygonBase {
 public:
  // The triangle of the parent's vertices i0, i1, i2 (face: the mesh face
  // it comes from). Without any texture coordinates it gets "st" from the
  // object-space x and y of its vertices; with only one of "s" and "t" the
  // missing one from x (for "s") or y (for "t").
  Triangle(TsyLong i0, TsyLong i1, TsyLong i2, PolygonBase const& parent, TsyLong face = 0);
  // The sub-triangle of the parent with the parameter corners (ua, va),
  // (ub, vb), (uc, vc).
  Triangle(double ua, double va, double ub, double vb, double uc, double vc,
           Triangle const& parent);
  Triangle(Triangle const& other) : PolygonBase(other) {}
  Primitive* copy() const override { return new Triangle(*this); }

  // The triangle's own test: sixteen jittered samples folded into the
  // triangle, the edge limit, the balanced grid size; 0 when the sampled
  // areas are uneven and the grid would exceed 16 micropolygons. On a 0
  // it also chooses the next split from the raster lengths of the three
  // edges' steps at the samples taken (chooseApex).
  short diceable(double maxEdge) override;
  // A triangular grid (rows of decreasing length).
  Grid* dice() override;
  // The generic eye split, the next split chosen from the camera-space
  // edge lengths.
  short eyeSplit() override;
  // Four triangles at the edge midpoints; for a long thin triangle (an
  // apex chosen) three: the apex's half-size triangle and the strip left
  // between the long edges' midpoints and the short edge, in two; for a
  // skewed one (an edge to halve chosen) two, across that edge.
  void split() override;
  // Chooses the apex for the lengths of edges 0-1 (lu), 0-2 (lv) and 1-2
  // (lw): the vertex opposite an edge shorter than half of each other
  // one, else none (four pieces).
  void chooseApex(double lu, double lv, double lw);
  // The split after a refusal: chooseApex, or for a skewed triangle (see
  // StepSkew) the halving of the longest of the three edges.
  void chooseSplit(bool skewed, double lu, double lv, double lw);

  static constexpr uint8_t kNoApex = 3;
  uint8_t fApex = kNoApex;    // vertex opposite the short edge, or kNoApex
  uint8_t fBisect = kNoApex;  // vertex opposite the edge to halve, or kNoApex
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  Pointw evalPClose(double u, double v) const override;
};

// A convex polygon.
class Polygon : public PolygonBase {
 public:
  // 1 when the parameter list holds "point" once; else reported, 0.
  static int verify(TsyLong n, unsigned const* tokens, void* const* values);
  // A polygon of nvertices vertices (at least 3) from a request.
  Polygon(TsyLong nvertices, TsyLong n, unsigned const* tokens, void* const* values);
  // The sub-polygon of the parent's vertices index[0..n-1].
  Polygon(TsyLong n, TsyLong const* index, PolygonBase const& parent, TsyLong face = 0);
  Polygon(Polygon const& other) : PolygonBase(other) {}
  Primitive* copy() const override { return new Polygon(*this); }

  int type() const override { return kPrimitivePolygon; }
  bool finiteSplit() const override { return true; }
  short diceable(double) override { return 0; }
  // The close positions from the second request of a motion pair; a
  // different vertex count is reported and changes nothing.
  void setClose(TsyLong nvertices, TsyLong n, unsigned const* tokens, void* const* values);
  // A triangle, or two pieces along the best diagonal (first piece first).
  void split() override;

  // The diagonal the split takes: the lowest score, the earlier candidate
  // on ties (a < b).
  void diagonal(TsyLong& a, TsyLong& b) const;
  // The largest cosine between the diagonal (i, j) and the edges at its
  // two ends: low for a diagonal that makes wide angles with them.
  double score(TsyLong i, TsyLong j) const;
};

// A mesh of convex polygons over shared vertices.
class PolygonMesh : public PolygonBase {
 public:
  static int verify(TsyLong n, unsigned const* tokens, void* const* values);
  // Copies both arrays; the vertex count is the largest index plus 1.
  // Counts and indices must have been checked (none negative).
  PolygonMesh(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices, TsyLong n,
              unsigned const* tokens, void* const* values);
  PolygonMesh(PolygonMesh const& other);
  ~PolygonMesh() override;
  Primitive* copy() const override { return new PolygonMesh(*this); }

  int type() const override { return kPrimitivePolygonMesh; }
  bool finiteSplit() const override { return true; }
  short diceable(double) override { return 0; }
  // The close positions from the second request of a motion pair, after
  // the polygon count, each face's vertex count and the second's vertex
  // count are found to match (else reported, nothing changes).
  void setClose(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices, TsyLong n,
                unsigned const* tokens, void* const* values);
  // One polygon or triangle per face of at least 3 vertices, in face order.
  void split() override;

  TsyLong polygonCount() const { return fPolygons; }
  TsyLong const* verticesPerPolygon() const { return fVerticesPer; }
  TsyLong const* vertexIndices() const { return fIndices; }

 private:
  TsyLong fPolygons;
  TsyLong* fVerticesPer;  // fPolygons counts
  TsyLong* fIndices;      // the faces' indices, one face after another
  TsyLong fIndexCount;    // sum of the counts
};

#endif
