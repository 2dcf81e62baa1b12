// Planar polygons that may be concave and may have holes, and meshes of
// them over shared vertices. A general polygon is made of loops of
// vertices, the first loop being its outline; it splits itself step by
// step: inner loops wound like the outline are cut off as polygons of
// their own, each hole is joined to the outline by a bridge of two
// coincident edges, and a concave outline is cut from a reflex vertex,
// until the convex polygons and triangles of polygon.h remain. A mesh
// splits into one general polygon (or triangle) per face. Neither is
// diced. All geometry of the split is in object space.
#ifndef TSY_CORE_GEOMETRY_GENERALPOLYGON_H
#define TSY_CORE_GEOMETRY_GENERALPOLYGON_H

#include "core/geometry/polygon.h"

class GeneralPolygon : public PolygonBase {
 public:
  // 1 when the parameter list holds "point" once; else reported, 0.
  static int verify(TsyLong n, unsigned const* tokens, void* const* values);
  // A general polygon of nloops loops (at least one, each of at least 3
  // vertices) from a request.
  GeneralPolygon(TsyLong nloops, TsyLong const* nvertices, TsyLong n, unsigned const* tokens,
                 void* const* values);
  // The piece of the parent made of the loops nvertices[0..nloops-1] over
  // the parent's vertices index[0..count-1] (face: the mesh face it comes
  // from).
  GeneralPolygon(TsyLong nloops, TsyLong const* nvertices, TsyLong count, TsyLong const* index,
                 PolygonBase const& parent, TsyLong face = 0);
  GeneralPolygon(GeneralPolygon const& other);
  ~GeneralPolygon() override;
  Primitive* copy() const override { return new GeneralPolygon(*this); }

  int type() const override { return kPrimitiveGeneralPolygon; }
  bool finiteSplit() const override { return true; }
  short diceable(double) override { return 0; }
  // The close positions from the second request of a motion pair, when the
  // loop count and each loop's vertex count match (else reported).
  void setClose(TsyLong nloops, TsyLong const* nvertices, TsyLong n, unsigned const* tokens,
                void* const* values);
  // One step: an island cut off (each), else one hole bridged, else the
  // last loop as a triangle, a polygon or two pieces cut from a reflex
  // vertex.
  void split() override;

  TsyLong loopCount() const { return fLoops; }
  TsyLong const* verticesPerLoop() const { return fVerticesPer; }
  // Newell's normal of loop k, normalised (right-hand rule of its order).
  Point loopNormal(TsyLong k) const;
  // 0 as soon as a vertex of loop k turns against N.
  bool isConvex(TsyLong k, Point const& N) const;
  // 1 when the segment between vertices a and b crosses an edge of any
  // loop that does not end at a or b (N: the normal of the plane).
  bool crossesEdge(TsyLong a, TsyLong b, Point const& N) const;

 private:
  TsyLong fLoops;
  TsyLong* fVerticesPer;  // fLoops counts; the loops follow each other
};

class GeneralPolygonMesh : public PolygonBase {
 public:
  static int verify(TsyLong n, unsigned const* tokens, void* const* values);
  // Copies the three arrays; the vertex count is the largest index plus 1.
  // Counts and indices must have been checked (none negative).
  GeneralPolygonMesh(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                     TsyLong const* vertices, TsyLong n, unsigned const* tokens,
                     void* const* values);
  GeneralPolygonMesh(GeneralPolygonMesh const& other);
  ~GeneralPolygonMesh() override;
  Primitive* copy() const override { return new GeneralPolygonMesh(*this); }

  int type() const override { return kPrimitiveGeneralPolygonMesh; }
  bool finiteSplit() const override { return true; }
  short diceable(double) override { return 0; }
  // The close positions from the second request of a motion pair, after
  // the polygon count, the loops per polygon, the vertices per loop and
  // the second's vertex count are found to match (else reported).
  void setClose(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                TsyLong const* vertices, TsyLong n, unsigned const* tokens, void* const* values);
  // One piece per face whose loops all have at least 3 vertices, in face
  // order: a triangle for a face of one loop of 3, else a general polygon.
  void split() override;

  TsyLong polygonCount() const { return fPolygons; }

 private:
  TsyLong fPolygons;
  TsyLong* fLoopsPer;     // fPolygons counts
  TsyLong* fVerticesPer;  // fLoopCount counts, the loops of every face in order
  TsyLong* fIndices;      // fIndexCount indices
  TsyLong fLoopCount;
  TsyLong fIndexCount;
};

#endif
