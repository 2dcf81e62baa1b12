// Patch meshes: a rectangular array of control points standing for many
// bilinear or bicubic patches, each direction periodic ("wrap") or not.
//
// A mesh is never diced: it is bounded by its control points and halved
// along its patch columns and rows until a quarter holds one patch, which
// becomes a BilinearPatch or a BicubicPatch cell. Sub-meshes and cells
// share the request's ControlMesh and address their points by a row and
// column offset into it, wrapping around it, which is how periodic meshes
// close up.
//
// Parameter values follow the patches: a varying value sits on each corner
// of the lattice of patch corners (u fastest, a periodic direction
// wrapping), a uniform value on each patch and a vertex value on each
// control point. A sub-mesh keeps the values of what it covers; a cell gets
// its four corners' values, its patch's uniform value and its points'
// values. The texture coordinates that a split adds (four values over the
// mesh's own parameter square) are kept apart, in fCornerArgs, and split by
// parameter range.
#ifndef TSY_CORE_GEOMETRY_PATCHMESH_H
#define TSY_CORE_GEOMETRY_PATCHMESH_H

#include <cstdint>

#include "core/geometry/bicubic.h"

class PatchMesh : public Patch {
 public:
  // The request's checks: type, wraps, exactly one position parameter,
  // sizes (at most 65535 points a direction, at least one whole patch);
  // 1 when the request may proceed, else reported and 0.
  static int verify(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                    unsigned const* tokens, void* const* values);

  // The request (after verify): reports surplus points of a bicubic mesh
  // that is not periodic, reads the points into a new control mesh.
  PatchMesh(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
            unsigned const* tokens, void* const* values);
  // A copy (object instancing): shares the control mesh, copies the values.
  PatchMesh(PatchMesh const& other);
  ~PatchMesh() override;

  int type() const override { return kPrimitivePatchMesh; }
  Primitive* copy() const override { return new PatchMesh(*this); }
  // The box of the control points (for a bicubic basis whose patches do
  // not lie in the hull of their points, of each patch's points carried
  // into the Bezier basis), at open and close, clipped and grown.
  Boundw bound() const override;
  short diceable(double) override { return 0; }
  void split() override;
  short isMoving() const override { return fMesh->hasClose() ? 1 : 0; }
  // The surface at (u, v) across the whole mesh.
  Pointw evalP(double u, double v) const override;
  Pointw evalPClose(double u, double v) const override;

  // The second request of a motion pair: its points become the close rows
  // when type, nu and nv match, else reported.
  void setClose(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                unsigned const* tokens, void* const* values);

  // Patches of this mesh along u and v.
  uint32_t uPatches() const { return patches(fNu, fUWrap, attribStep(true)); }
  uint32_t vPatches() const { return patches(fNv, fVWrap, attribStep(false)); }

  ControlMesh* mesh() const { return fMesh; }
  // The corner values over this mesh's square (split texture coordinates).
  ArgList const& cornerArgs() const { return fCornerArgs; }

  uint16_t fType, fUWrap, fVWrap;
  uint32_t fNu, fNv;
  uint32_t fRowOffset, fColOffset;
  // Where this mesh's first patch lies among the patches of the request's
  // mesh, and how many that has each way. Sub-meshes and cells take their
  // ranges in the request's parameters from them (patch k of n spans k / n
  // to (k + 1) / n), so that neighbours name their shared edges alike.
  uint32_t fFirstU, fFirstV, fAllU, fAllV;

 private:
  // The sub-mesh of patches [p0, p1] x [q0, q1] of the parent (control
  // rows row0..row1, columns col0..col1), over [umin, umax] x [vmin, vmax]
  // of the parent's square.
  PatchMesh(PatchMesh const& parent, uint32_t p0, uint32_t p1, uint32_t q0, uint32_t q1,
            uint32_t row0, uint32_t col0, uint32_t row1, uint32_t col1, double umin,
            double umax, double vmin, double vmax);

  uint32_t patches(uint32_t n, int wrap, TsyLong step) const;
  TsyLong attribStep(bool u) const;
  // Point (row, column) of this mesh, open or close.
  Point const& point(uint32_t row, uint32_t column, bool close) const;
  // Adds to `into` the values of patches [p0, p1] x [q0, q1] (varying: the
  // lattice corners around them; uniform: one a patch) and of the control
  // points rows row0..row1, columns col0..col1 (vertex), each row by row;
  // entries of other classes whole.
  void pickValues(ArgList& into, uint32_t p0, uint32_t p1, uint32_t q0, uint32_t q1,
                  uint32_t row0, uint32_t col0, uint32_t row1, uint32_t col1) const;
  void makeQuarter(uint32_t p0, uint32_t p1, uint32_t q0, uint32_t q1, double umin, double umax,
                   double vmin, double vmax);
  // Gives `piece` the range of this mesh's patches [p0, p1] x [q0, q1] in
  // the request's parameters.
  void giveRange(Primitive& piece, uint32_t p0, uint32_t p1, uint32_t q0, uint32_t q1) const;
  // The surface at (u, v) from the open or the close rows.
  Point surface(double u, double v, bool close) const;

  ControlMesh* fMesh;
  ArgList fCornerArgs;
};

#endif
