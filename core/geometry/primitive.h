// The base of every geometric primitive of the core, the context it shares
// with the pieces split or copied from it, and the generic dicing: the test
// whether a primitive is small and flat enough to dice (diceable), the
// dicing into a grid (dice) and the eye-plane split limit (eyeSplit).
#ifndef TSY_CORE_GEOMETRY_PRIMITIVE_H
#define TSY_CORE_GEOMETRY_PRIMITIVE_H

#include <cstdint>

#include <cmath>

#include "common/arglist.h"
#include "common/matrix.h"
#include "common/platform.h"
#include "common/point.h"
#include "core/render/grid.h"

class Attrib;
class SeamTable;
class Transform;

// The numbers that Primitive::type returns.
enum PrimitiveType {
  kPrimitiveNone = 0,
  kPrimitivePolygon = 1,
  kPrimitiveGeneralPolygon = 2,
  kPrimitivePolygonMesh = 3,
  kPrimitiveGeneralPolygonMesh = 4,
  kPrimitivePatch = 5,
  kPrimitivePatchMesh = 6,
  kPrimitiveNurbMesh = 7,
  kPrimitiveSphere = 8,
  kPrimitiveCone = 9,
  kPrimitiveCylinder = 10,
  kPrimitiveHyperboloid = 11,
  kPrimitiveParaboloid = 12,
  kPrimitiveDisk = 13,
  kPrimitiveTorus = 14,
  kPrimitiveObject = 15,
  kPrimitiveProcedural = 16
};

// Bits of Primitive::fFlags.
enum PrimitiveFlag : uint8_t {
  kFlagHomogenizable = 0x01,  // dice without an eye split
  kFlagExtremeDisplacement = 0x02,
  kFlagRequeued = 0x04,       // queued again after extreme displacement: dice at once
  // The bound reaches the eye plane and is larger than its distance from
  // the eye: an eye split of such a piece is not counted against the limit.
  kFlagNearEye = 0x08
};

// The direction the next split of a primitive should halve: both (four
// pieces), or only u or only v (two pieces). The diceable test and the eye
// split choose it; surfaces whose split can follow it do.
enum SplitDirection : uint8_t { kSplitBoth = 0, kSplitU = 1, kSplitV = 2 };

// Splits of either kind in a primitive's ancestry after which it is dropped:
// a piece that is still too large then is of no raster size that splitting
// can reach (its parameter range has long passed the precision of a
// double), so splitting on would never end.
constexpr int kSplitDepthLimit = 120;

// The state in force when a primitive was made, shared by the primitive and
// every piece split or copied from it.
class PrimitiveContext {
 public:
  // Count 0; takes the current shared snapshots (attributes, transform,
  // close transform or null), adding one to each, and the next serial.
  PrimitiveContext();
  // The same with the given serial (gSerial is not advanced).
  explicit PrimitiveContext(uint32_t serial);
  // Releases the three snapshots.
  ~PrimitiveContext();
  PrimitiveContext(PrimitiveContext const&) = delete;
  PrimitiveContext& operator=(PrimitiveContext const&) = delete;

  // Releases the three snapshots, takes the current ones anew and stores
  // the serial (object instancing).
  void rebind(uint32_t serial);

  uint32_t fSerial;
  Attrib* fAttrib;
  Transform* fTransform;       // object to camera
  Transform* fTransformClose;  // shutter close, or null
  uint32_t fCount;             // primitives that share the context
  bool fDropReported;          // a piece was dropped and said so: once is enough
  SeamTable* fSeams;           // edges of diced pieces awaiting their neighbours, or null

  // The seam table, made when first asked for.
  SeamTable& seams();

 private:
  void take();
  void drop();
};

// The primitive serial counter (post-incremented by each new context; reset
// to 0 at world begin) and the grid size chosen by the last successful
// diceable test, read by the next dice.
extern uint32_t gSerial;
extern uint16_t gDiceU, gDiceV;

// Raster x and y of an object-space point under the object-to-raster
// matrix: the x and y of p * m, without the z that the dicing tests never
// read (the same arithmetic, so the same values).
struct RasterXY {
  double x, y;
};

// The same, also telling whether the point lies in front of the eye (a
// positive homogeneous w): the image of a point behind it is meaningless.
inline RasterXY rasterXY(Point const& p, Matrix const& m, bool& inFront) {
  double x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  double y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  double const w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  inFront = w > 0;
  if (w != 1) {
    x = div(x, w);
    y = div(y, w);
  }
  return {x, y};
}

inline RasterXY rasterXY(Point const& p, Matrix const& m) {
  bool inFront;
  return rasterXY(p, m, inFront);
}

// The derivative of the projected point x / w of a homogeneous point p
// whose homogeneous derivative is d: (x' w - x w') / w^2 (quotient rule).
inline Point rationalDerivative(Pointw const& p, Pointw const& d) {
  double const w2 = p.w * p.w;
  return Point(div(d.x * p.w - p.x * d.w, w2), div(d.y * p.w - p.y * d.w, w2),
               div(d.z * p.w - p.z * d.w, w2));
}

inline double rasterDistance(RasterXY const& a, RasterXY const& b) {
  double const dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// How skewed the raster image of a piece is, from the raster steps along
// u and v that a diceable test takes at its samples: the largest sine of
// the angle between the two steps. Where every sample has nearly parallel
// steps (a far ground plane seen at a grazing angle, where both parameter
// directions run almost along the horizon) the image is far thinner than
// its edges are long, and at the edge-length rate its micropolygons would
// be a small fraction of the shading rate in area. Such a piece is diced
// at the edge-length rate along its longer direction only, which keeps
// the vertices along the image's length within the shading rate of each
// other; along the shorter one a micropolygon may be `stretch` times the
// shading rate long, as long as it stays within an eighth of the shading
// rate across (and so in area). The steps must also run close to one
// raster axis (within 26.6 degrees): a long micropolygon across the
// raster's diagonal would have a bound far larger than itself, whose
// samples the sampler would all test; a stretched step reaches no more
// than the shading rate across the nearer axis. A skewed piece may be up
// to kSkewedLength grid edges long, diced when its grid holds no more
// micropolygons than a square one. A piece whose steps are not that
// skewed at every sample is tested as before, with the same random draws.
constexpr double kSkewedLength = 8;

class StepSkew {
 public:
  // Steps of raster length eu and ev with raster vectors (ux, uy) and
  // (vx, vy). A step of no length, or not a number, counts as square.
  void add(double ux, double uy, double vx, double vy, double eu, double ev) {
    // Once a sample is not skewed, the piece is not: nothing more to keep.
    if (!skewed()) return;
    double const cross = std::fabs(ux * vy - uy * vx);
    double const sine = eu > 0 && ev > 0 ? cross / eu / ev : 1.0;
    if (!(sine <= fMaxSine)) fMaxSine = sine;
    // How far each step runs across the raster axis nearer to it, as a
    // fraction of its length.
    double const across = eu > 0 && ev > 0 ? std::fmax(std::fmin(std::fabs(ux), std::fabs(uy)) / eu,
                                                       std::fmin(std::fabs(vx), std::fabs(vy)) / ev)
                                           : 1.0;
    if (!(across <= fMaxAcross)) fMaxAcross = across;
  }
  // The raster lengths of the same sample's steps, once they passed the
  // edge test.
  void addLengths(double eu, double ev) {
    if (!skewed()) return;
    if (eu > fMaxU) fMaxU = eu;
    if (eu < fMinU) fMinU = eu;
    if (ev > fMaxV) fMaxV = ev;
    if (ev < fMinV) fMinV = ev;
  }
  // Whether the micropolygons of the grid would be of very uneven size:
  // the smallest sampled area (the product of the two steps) less than
  // half the largest. Stretched micropolygons are as long as the longer
  // direction's steps make them, so for a skewed piece the test compares
  // the squares of those steps instead.
  bool uneven(double areaMin, double areaMax) const {
    if (!skewed()) return 2 * areaMin < areaMax;
    double const lo = fMaxU >= fMaxV ? fMinU : fMinV;
    double const hi = fMaxU >= fMaxV ? fMaxU : fMaxV;
    return 2 * lo * lo < hi * hi;
  }
  // Every sample so far is skewed: its micropolygons may be stretched.
  bool skewed() const { return fMaxSine * kThin < 1 && fMaxAcross * 2 < 1; }
  // The factor the shorter direction's micropolygons may be stretched by:
  // 1 / (kThin times the largest sine), and no more than 1 / the largest
  // fraction across an axis; at least 1 and at most `limit`.
  double stretch(double limit) const {
    if (!skewed()) return 1;
    double s = 1 / (kThin * fMaxSine);
    if (s * fMaxAcross > 1) s = 1 / fMaxAcross;
    return s < limit ? s : (limit > 1 ? limit : 1);
  }

  // How many times thinner than the shading rate a stretched
  // micropolygon stays.
  static constexpr double kThin = 8;

 private:
  double fMaxSine = 0;
  double fMaxAcross = 0;
  double fMaxU = 0, fMinU = 1e300, fMaxV = 0, fMinV = 1e300;
};

// A grid side from a real count of micropolygons: at least 1, at most the
// largest 16-bit side, clamped before the conversion (NaN gives 1).
uint16_t gridSide(double n);

class Primitive {
 public:
  // A new primitive: empty parameter list, a new context from the current
  // state (count 1), flags 0, no eye splits.
  Primitive();
  // A piece or copy of a parent: empty parameter list, the parent's context
  // (its count plus one), flags 0, the parent's eye-split count.
  Primitive(Primitive const& parent);
  Primitive& operator=(Primitive const&) = delete;
  // Releases the context (deleted when no primitive holds it any more).
  virtual ~Primitive();

  // PrimitiveType number; 0 for abstract bases and pieces.
  virtual int type() const;
  // Camera-space bound over the shutter interval; the base is unset.
  virtual Boundw bound() const;
  // 1 when small and flat enough to dice now (grid size left in gDiceU,
  // gDiceV and kept by the primitive), 0 when it must be split first. A
  // negative maxEdge means the largest raster edge of one grid.
  virtual short diceable(double maxEdge);
  // A new grid of the primitive at the size gDiceU by gDiceV (see diceU).
  virtual Grid* dice();
  // 1 when the primitive may be split; 0 to give up (reported once per
  // primitive, whatever the number of its pieces). The split goes along
  // the longer direction in camera space; an eye split is counted against
  // the limit only when the piece is no larger than its distance from the
  // eye (kFlagNearEye clear).
  virtual short eyeSplit();
  // Makes smaller primitives and hands each to addPiece; the base does
  // nothing.
  virtual void split();
  virtual short isRational() const;
  virtual short isMoving() const;
  // Object-space position and derivatives at (u, v) in [0, 1]^2.
  virtual Pointw evalP(double u, double v) const;
  virtual Pointw evalDu(double u, double v) const;
  virtual Pointw evalDv(double u, double v) const;
  virtual Pointw evalPClose(double u, double v) const;
  // Position and both derivatives at (u, v) at once, the same values as
  // evalP, evalDu and evalDv give; surfaces that share work between the
  // three (the angles of a quadric) override it. Not a slot of its own in
  // the scene's view: the base calls the three.
  virtual void evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const;
  // True when dice should evaluate the nu + 1 by nv + 1 vertices a column
  // at a time rather than a row at a time: a surface whose costly terms
  // (a sweep angle's sine and cosine) depend on u alone then works them
  // out once per column. The vertices are the same either way.
  virtual bool dicesByColumn(int nu, int nv) const {
    (void)nu;
    (void)nv;
    return false;
  }
  // For the flatness test of diceable: the object-space positions at
  // (u - d, v) and (u + d, v) (alongU) or at (u, v - d) and (u, v + d),
  // worked out cheaply from the values at (u, v), each within `tolerance`
  // (an object-space distance) of what evalP gives. False when the surface
  // offers no such shortcut; the test then calls evalP. The test decides
  // with these only when the answer is clear by far more than the
  // tolerance, so its decisions are those of the exact positions.
  virtual bool chordEnds(double u, double v, double d, bool alongU, Point& a, Point& b,
                         double& tolerance) const;

  // The camera-space bound, as bound() gives it, of the part [ua, ub] x
  // [va, vb] of the primitive (parameters in 0 .. 1 across it). False when
  // the surface cannot bound a part of itself (the base).
  virtual bool boundPart(double ua, double ub, double va, double vb, Boundw& b) const;

  // The pieces of the next split of a surface over the parameter square,
  // as (umin, umax, vmin, vmax) in the order they are handed on: four
  // quarters, or the two halves of fSplitDirection when it names one. A
  // piece too long in one direction only is halved in that one: halving
  // the other as well would only make thin pieces whose count grows with
  // the surface's size. Returns the count and points `ranges` at them.
  int splitRanges(double const (*&ranges)[4]) const;

  // True when the flat piece spanned by the n object-space points is seen
  // exactly edge-on: the points' homogeneous raster x, y and w span no more
  // than a plane, so the piece's image is a line or a point (no area, no
  // sample can see it). Never for a piece whose image can move off that
  // line: with a lens, motion or a displacement shader.
  bool seenEdgeOn(Point const* points, int n) const;

  // Counts one more split in the primitive's ancestry (the pieces inherit
  // it) and answers whether it may still be split: past kSplitDepthLimit
  // it is dropped, said once per primitive. The scene asks before every
  // split.
  bool countSplit();
  // True for a primitive whose split ends by construction: every piece has
  // fewer faces, loops or vertices than the primitive (mesh, polygon and
  // general polygon splits). Such splits are not counted against the
  // limit: a polygon with a hundred holes needs a hundred of them.
  virtual bool finiteSplit() const { return false; }
  // Reports that the primitive is dropped, once per primitive: the first
  // piece to be dropped says it, the others of the same request are quiet.
  void reportDrop(char const* format);

  // Narrows the piece's range to [ua, ub] x [va, vb] of its parent's:
  // piece constructors that split the parameter square call it, so that
  // grids of pieces diced at different rates can be stitched along their
  // shared edges (see core/render/seam.h). A piece that never calls it
  // keeps its parent's range and takes no part in stitching.
  void narrowRange(double ua, double ub, double va, double vb);

  // Gives fArgs texture coordinates from the attributes' corners when it
  // has no "st": "st" when it has neither "s" nor "t", else the missing one.
  void addTextureCoordinates();
  // The same, looking in fArgs and `into` and adding to `into` (a patch
  // mesh keeps the corner values of its own square apart from the values
  // of its patch lattice).
  void addTextureCoordinates(ArgList& into);

  // Records a chosen grid size: the globals for the next dice, and the
  // primitive's own copy, so that a primitive diced again later (extreme
  // displacement) keeps its size. Diceable tests of subclasses call it.
  void setDiceSize(uint16_t nu, uint16_t nv);
  // The size the next dice uses: the kept size for a primitive queued again
  // after extreme displacement (it is diced without a new test), else the
  // globals.
  uint16_t diceU() const { return (fFlags & kFlagRequeued) && fDiceU ? fDiceU : gDiceU; }
  uint16_t diceV() const { return (fFlags & kFlagRequeued) && fDiceV ? fDiceV : gDiceV; }

  // Gives this primitive a context of its own, bound to the current state
  // with the given serial; a context shared with other primitives is left
  // to them.
  void rebindContext(uint32_t serial);
  // Leaves the current context (deleted when no primitive holds it any
  // more) and shares `context` instead (object instancing: an instance and
  // its copies share one context of their own).
  void shareContext(PrimitiveContext* context);

  // A copy for an object instance: the same geometry and a deep copy of
  // the parameter list, sharing this primitive's context until the caller
  // gives it another (shareContext). Null for a class that cannot be
  // instanced (pieces, objects).
  virtual Primitive* copy() const;

  // The context's attributes and transforms.
  Attrib* attrib() const { return fContext->fAttrib; }
  Transform* transform() const { return fContext->fTransform; }
  Transform* transformClose() const { return fContext->fTransformClose; }

  uint8_t fFlags;
  uint8_t fEyeSplits;  // saturates at 255
  uint8_t fSplits;     // splits of either kind in the ancestry
  uint8_t fSplitDirection;  // SplitDirection of the next split
  uint16_t fLastColumn, fLastRow;
  // The piece's range in the parameters of the primitive it was split
  // from (u from fRange[0] to fRange[1], v from fRange[2] to fRange[3]),
  // and whether that primitive closes on itself in u (its edges u = 0 and
  // u = 1 meet) or in v: together they name the edges that pieces share.
  double fRange[4];
  bool fWrapsU, fWrapsV;
  // The surface those parameters belong to: a number of its own for every
  // primitive made from a request or an object's definition, inherited by
  // its pieces and by an instance's copies. Edges are shared only between
  // pieces of one surface: two members of one object share a context (and
  // so a seam table) and have the same ranges, but are not neighbours.
  uint32_t fSurface;
  PrimitiveContext* fContext;
  ArgList fArgs;

 protected:
  // The orientation flag of a grid made from this primitive: 1 when the
  // transform's handedness differs from the attributes' orientation.
  short flip() const;

  uint16_t fDiceU, fDiceV;  // size chosen by the last successful diceable, 0 when none
};

// Where the pieces of a split go: to gScene's add, or to the sink installed
// by setPieceSink (tests collect pieces this way). Without either the piece
// is deleted. The receiver owns the piece.
typedef void (*PieceSink)(Primitive* piece, void* data);
void addPiece(Primitive* piece);
// Installs a sink that receives every piece with `data`; null restores the
// scene.
void setPieceSink(PieceSink sink, void* data);

#endif
