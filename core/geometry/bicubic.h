// Bicubic patches and the control meshes they share.
//
// A ControlMesh is a reference-counted grid of control points (and, for a
// moving surface, the same grid at shutter close). A bicubic patch never
// copies control points: it holds the mesh, the row and column of its
// 4 x 4 points in it (indices wrap around the mesh, which is how periodic
// patch meshes close up) and a parameter window; a piece split from it is
// the same points with a narrower window. Every patch, piece, patch mesh
// and cell that holds the mesh counts one; the last to let go deletes it.
//
// A patch is evaluated in power form: the attributes' u basis turns each
// row of four control points into the coefficients of a cubic in u and the
// v basis blends the rows; the result, a polynomial in the patch's own
// parameters, is kept in a one-patch cache (gPatchCoeff) that the many
// evaluations of the bound and of the dicing test share. The dice fills its
// grid by forward differences of it.
#ifndef TSY_CORE_GEOMETRY_BICUBIC_H
#define TSY_CORE_GEOMETRY_BICUBIC_H

#include <cstdint>

#include "core/geometry/patch.h"

class ControlMesh {
 public:
  // Copies nv rows of nu points (u fastest); no close rows; count 0.
  ControlMesh(uint32_t nu, uint32_t nv, Point const* points);
  ~ControlMesh();
  ControlMesh(ControlMesh const&) = delete;
  ControlMesh& operator=(ControlMesh const&) = delete;

  // The close rows, copied from nv rows of nu points; a second call
  // replaces the first set.
  void setClose(Point const* points);

  // Point (row, column), both wrapped around the mesh.
  Point const& open(uint32_t row, uint32_t column) const {
    return fOpen[static_cast<size_t>(row % fNv) * fNu + column % fNu];
  }
  Point const& close(uint32_t row, uint32_t column) const {
    return fClose[static_cast<size_t>(row % fNv) * fNu + column % fNu];
  }
  bool hasClose() const { return fClose != nullptr; }

  // Holders: every holder takes one and lets go of it once.
  void take() { ++fCount; }
  static void release(ControlMesh* mesh) {
    if (mesh && --mesh->fCount < 1) delete mesh;
  }

  uint32_t fNu, fNv;
  Point* fOpen;   // fNv rows of fNu points
  Point* fClose;  // the same at shutter close, or null
  int64_t fCount;
};

class BicubicPatch;

// The point at (u, v) in [0, 1]^2 of the bicubic patch of control points G
// (G[r][c]: row r along v, column c along u) under the bases Mu and Mv,
// worked out on the spot (no cache).
Point bicubicPoint(Matrix const& Mu, Matrix const& Mv, Point const (&G)[4][4], double u,
                   double v);

// The coefficient cache: the owner's power form in its own parameters
// (window applied), K[k][l] the coefficient of v^(3 - k) u^(3 - l), open
// and close, or no owner. Single-threaded, like the rest of the core's
// state.
extern Point gPatchCoeff[4][4];
extern Point gPatchCoeffClose[4][4];
extern BicubicPatch const* gPatchCoeffOwner;

class BicubicPatch : public Patch {
 public:
  // The patch request: sixteen points from "point", "pointw" (divided by w)
  // or "height" (spacing 1/3 over the unit square) in a mesh of its own.
  BicubicPatch(TsyLong n, unsigned const* tokens, void* const* values);
  // The piece [a, b] x [c, d] of the parent's window; shares the mesh.
  BicubicPatch(double a, double b, double c, double d, BicubicPatch const& parent);
  // A copy (object instancing): the same window, mesh and parameters.
  BicubicPatch(BicubicPatch const& other);
  // A cell of a patch mesh: the 4 x 4 points from (row, column) of the
  // mesh, window (0, 1, 0, 1); the patch mesh fills the parameter list.
  BicubicPatch(Primitive const& patchMesh, ControlMesh* mesh, uint32_t row, uint32_t column);
  ~BicubicPatch() override;
  Primitive* copy() const override { return new BicubicPatch(*this); }

  // The sampled bound of Patch, from the power form carried to camera
  // space.
  Boundw bound() const override;
  // The generic test with the longest raster edge at the root shading rate
  // times the root grid size, the latter at most 256.
  short diceable(double maxEdge) override;
  // The whole grid by forward differences of the power form.
  Grid* dice() override;
  void split() override;
  short isMoving() const override { return fMesh->hasClose() ? 1 : 0; }
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  Pointw evalPClose(double u, double v) const override;
  void evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const override;

  // The second request of a motion pair: its sixteen points become the
  // mesh's close rows.
  void setClose(TsyLong n, unsigned const* tokens, void* const* values);
  // Fills the cache for this patch unless it holds it already.
  void loadCoefficients() const;

  // Sixteen points (row by row, u fastest) from the first of "point",
  // "pointw" and "height" that the list holds; that entry leaves the list.
  // False (points untouched) when none holds sixteen values.
  static bool readPoints(ArgList& list, Point points[16]);

  ControlMesh* mesh() const { return fMesh; }

  double fUMin, fUMax, fVMin, fVMax;
  uint32_t fRowOffset, fColOffset;

 private:
  // The power form of the patch in its own parameters (window applied):
  // K[k][l] is the coefficient of v^(3 - k) u^(3 - l), from the open or the
  // close points.
  void powerForm(bool close, Point (&K)[4][4]) const;
  // Position and both derivatives at (u, v) from a power form (null
  // outputs are skipped).
  static void evaluate(Point const (&K)[4][4], double u, double v, Point* P, Point* du,
                       Point* dv);

  ControlMesh* fMesh;
};

#endif
