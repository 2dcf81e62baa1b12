// The parametric surfaces' common base, Patch, and the bilinear patch.
//
// Patch adds boundPoint to the operations of Primitive and gives the
// sampled bound that surfaces without an exact one use (bicubic patches,
// NURBS): the surface is evaluated at its corners, along its edges and
// inside, each sample widening a camera-space bound. BilinearPatch is the
// four-cornered patch of the patch request and the cell into which a
// bilinear patch mesh finally splits; it owns its corners (pieces and copies
// never share them) and bounds itself exactly by them.
#ifndef TSY_CORE_GEOMETRY_PATCH_H
#define TSY_CORE_GEOMETRY_PATCH_H

#include "core/geometry/primitive.h"

class Patch : public Primitive {
 public:
  // A new primitive of the current state.
  Patch() : Primitive() {}
  // A piece or copy: shares the parent's context.
  explicit Patch(Primitive const& parent) : Primitive(parent) {}

  int type() const override { return kPrimitivePatch; }
  // The sampled bound: corners, 8 jittered points on each edge and 4 x 4
  // inside (40 draws of the random sequence), every range then widened by
  // a tenth of its extent, clipped by the user bound and grown by the
  // displacement bound.
  Boundw bound() const override;
  // Widens b by the camera-space image of the surface at (u, v), at
  // shutter open and, when there is one, at shutter close.
  virtual void boundPoint(Boundw& b, double u, double v) const;

  // The position check of the patch and patch-mesh requests: exactly one of
  // "point", "pointw" and "height" (reported otherwise); 1 when it passes.
  static int verify(TsyLong n, unsigned const* tokens, void* const* values);

  // Every minimum 1e38, every maximum -1e38 (w included).
  static Boundw emptyBound();
  // Widens every range by a tenth of its extent; a range of no extent, an
  // empty one and a NaN one stay as they are, and a positive w minimum
  // stays at least half its value (so a surface in front of the eye never
  // gets a bound reaching the eye plane).
  static void widenByExtent(Boundw& b);

 protected:
  // Calls sample(u, v) at the points of the sampled bound, in order: the
  // corners, 8 jittered points on each edge, 4 x 4 inside (40 draws).
  template <class Sample>
  static void sampleBound(Sample&& sample) {
    sample(0, 0);
    sample(1, 0);
    sample(0, 1);
    sample(1, 1);
    for (int i = 0; i < 8; ++i) {
      double const t = (i + randomUnit()) * 0.125;
      sample(t, 0);
      sample(t, 1);
      sample(0, t);
      sample(1, t);
    }
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) {
        double const u = (i + randomUnit()) * 0.25;
        double const v = (j + randomUnit()) * 0.25;
        sample(u, v);
      }
    }
  }
  // Widens b by the camera-space point q, x and y by its depth-of-field
  // margin.
  static void widen(Boundw& b, Pointw const& q);
  // The same with the margin d given.
  static void widen(Boundw& b, Pointw const& q, double d) {
    if (q.x - d < b.xmin) b.xmin = q.x - d;
    if (q.x + d > b.xmax) b.xmax = q.x + d;
    if (q.y - d < b.ymin) b.ymin = q.y - d;
    if (q.y + d > b.ymax) b.ymax = q.y + d;
    if (q.z < b.zmin) b.zmin = q.z;
    if (q.z > b.zmax) b.zmax = q.z;
    if (q.w < b.wmin) b.wmin = q.w;
    if (q.w > b.wmax) b.wmax = q.w;
  }
  // The user bound (carried to camera space) clips b, then the
  // displacement bound grows it.
  Boundw finish(Boundw b) const;
};

class BilinearPatch : public Patch {
 public:
  // The patch request: corners from "point", "pointw" (divided by w) or
  // "height" over the unit square; the entry used leaves the list.
  BilinearPatch(TsyLong n, unsigned const* tokens, void* const* values);
  // The piece [umin, umax] x [vmin, vmax] of the parent.
  BilinearPatch(double umin, double umax, double vmin, double vmax, BilinearPatch const& parent);
  // A copy (object instancing): the same corners and parameters.
  BilinearPatch(BilinearPatch const& other);
  Primitive* copy() const override { return new BilinearPatch(*this); }
  // A cell of a patch mesh: the four corners (and close corners, or null)
  // in corner order; the mesh fills the parameter list.
  BilinearPatch(Primitive const& mesh, Point const corners[4], Point const* closeCorners);

  Boundw bound() const override;
  void split() override;
  short isMoving() const override { return fMoving ? 1 : 0; }
  Pointw evalP(double u, double v) const override;
  Pointw evalDu(double u, double v) const override;
  Pointw evalDv(double u, double v) const override;
  Pointw evalPClose(double u, double v) const override;
  void evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const override;

  // The second request of a motion pair: its corners become the close
  // corners; its other parameters are not used.
  void setClose(TsyLong n, unsigned const* tokens, void* const* values);

  // Reads the four corners from the first of "point", "pointw" and
  // "height" that the list holds and takes that entry out of the list;
  // false (corners untouched) when none holds four values.
  static bool readPoints(ArgList& list, Point corners[4]);

  Point const* corners() const { return fCorners; }
  Point const* closeCorners() const { return fMoving ? fCloseCorners : nullptr; }

 private:
  // Corner order (u, v) = (0, 0), (1, 0), (0, 1), (1, 1).
  Point fCorners[4];
  Point fCloseCorners[4];
  bool fMoving;
};

#endif
