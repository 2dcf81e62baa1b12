// Patch meshes: request checks, the control-point bound, the split into
// sub-meshes and cells, and the values each of them keeps.
#include "core/geometry/patchmesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/enums.h"
#include "common/error.h"
#include "common/mathfn.h"
#include "common/matrix.h"
#include "common/token.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "core/state/state.h"

namespace {

// Checks patch mesh requests, bounds meshes and breaks them down into single patches. The control
// points sit in one ControlMesh that a mesh shares with its copies and sub-meshes, each seeing it
// through a window of offsets and counts. split() divides the mesh at whole patches, so a piece is
// either a smaller PatchMesh or, once one patch is left, a BilinearPatch or BicubicPatch cell.
// Parameters are picked by index for every piece, while those known only at the mesh's four
// corners are kept in fCornerArgs and interpolated. The constructor and the counting methods rely
// on sizes that verify() has accepted.
constexpr TsyLong kCodeBadArgument = 11;
constexpr TsyLong kCodeInconsistent = 12;
// At this limit the product of both sides is 65535 * 65535 = 4294836225, which still fits in the
// 32-bit counts used below.
constexpr TsyLong kMaxSide = 65535;

// Bezier control values from power-form coefficients (t^3 first).
constexpr double kToBezier[4][4] = {
    {0, 0, 0, 1}, {0, 0, 1.0 / 3, 1}, {0, 1.0 / 3, 2.0 / 3, 1}, {1, 1, 1, 1}};

// R = kToBezier * M: the Bezier control values of a cubic from its four
// control values under the basis M.
Matrix bezierOf(Matrix const& M) {
  Matrix R;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      // Row 0 of kToBezier selects the constant term, the curve's value at t = 0. Row 3 adds up
      // all four coefficients, its value at t = 1.
      for (int k = 0; k < 4; ++k) s += kToBezier[i][k] * M.m[k][j];
      R.m[i][j] = s;
    }
  return R;
}

// Whether every row of R weighs the control values with weights of at
// least 0 and summing to 1: the curve then lies in the hull of its points
// (Bezier, B-spline).
bool convex(Matrix const& R) {
  for (auto const& row : R.m) {
    double sum = 0;
    for (double w : row) {
      // The tolerance absorbs rounding from the thirds in kToBezier. A Catmull-Rom basis fails
      // here: its second Bezier value weighs the control values by -1/6, 1, 1/6 and 0.
      if (w < -1e-12) return false;
      sum += w;
    }
    if (std::fabs(sum - 1) > 1e-12) return false;
  }
  return true;
}

// A picked copy of src: its values at the given indices (all below its
// count), of whatever type. Strings and entries without values are copied
// whole.
template <class T>
T* pickArray(void const* values, std::vector<uint32_t> const& index, unsigned width) {
  T const* src = static_cast<T const*>(values);
  // The result is a new array that the caller must take charge of. The width counts elements of T
  // per value: with width 2, index 3 reads src[6] and src[7].
  T* out = new T[index.size() * width];
  for (size_t k = 0; k < index.size(); ++k)
    for (unsigned w = 0; w < width; ++w) out[k * width + w] = src[size_t(index[k]) * width + w];
  return out;
}

void addPicked(ArgList& into, ArgAssoc const& src, std::vector<uint32_t> const& index) {
  // All indices are checked before anything is allocated, so an entry is either picked completely
  // or added unchanged.
  for (uint32_t i : index)
    if (i >= src.count()) {
      into.add(src);  // not laid out as the mesh says: keep it as it is
      return;
    }
  ArgAssoc picked(src.token(), nullptr, 1, 1, 1);  // type and class, no values
  void* values = nullptr;
  switch (src.type()) {
    // Enum and integer values are both stored as TsyLong, so they share one copy.
    case kTypeEnum:
    case kTypeInteger: values = pickArray<TsyLong>(src.values(), index, 1); break;
    case kTypeFloat: values = pickArray<double>(src.values(), index, 1); break;
    case kTypePair: values = pickArray<double>(src.values(), index, 2); break;
    case kTypePoint: values = pickArray<Point>(src.values(), index, 1); break;
    case kTypePointw: values = pickArray<Pointw>(src.values(), index, 1); break;
    case kTypeColor: values = pickArray<Color>(src.values(), index, 1); break;
    default: into.add(src); return;
  }
  picked.fValues = values;
  // The count must match the new array, not the source: picking 9 lattice values out of 25 leaves
  // a count of 9.
  picked.fCount = static_cast<unsigned>(index.size());
  into.add(picked);
}

bool hasToken(TsyLong n, unsigned const* tokens, unsigned token) {
  for (TsyLong i = 0; i < n; ++i)
    if (tokens && tokens[i] == token) return true;
  return false;
}

// Reads nu x nv points from "point", "pointw" (divided by w) or "height"
// ((i / (nu - 1), j / (nv - 1), z)); the entry used leaves the list.
bool readPoints(ArgList& list, uint32_t nu, uint32_t nv, Point* out) {
  size_t const n = static_cast<size_t>(nu) * nv;
  if (ArgAssoc const* e = list.find(kTokPoint)) {
    // Too few values end the read here, with out untouched, the entry still in the list and the
    // other kinds of position not tried.
    if (e->count() < n) return false;
    Point const* p = static_cast<Point const*>(e->values());
    std::copy(p, p + n, out);
    list.detach(kTokPoint);
    return true;
  }
  if (ArgAssoc const* e = list.find(kTokPointw)) {
    if (e->count() < n) return false;
    Pointw const* p = static_cast<Pointw const*>(e->values());
    for (size_t k = 0; k < n; ++k) out[k] = Point(p[k]);
    list.detach(kTokPointw);
    return true;
  }
  if (ArgAssoc const* e = list.find(kTokHeight)) {
    // With fewer than two points in a direction the grid spacing below would divide by zero.
    if (e->count() < n || nu < 2 || nv < 2) return false;
    double const* z = static_cast<double const*>(e->values());
    for (uint32_t j = 0; j < nv; ++j)
      for (uint32_t i = 0; i < nu; ++i) {
        // Values run along u first. With nu = 4, i = 2 and j = 1 this is k = 6, and the point's x
        // is 2/3.
        size_t const k = static_cast<size_t>(j) * nu + i;
        out[k] = Point(static_cast<double>(i) / (nu - 1), static_cast<double>(j) / (nv - 1), z[k]);
      }
    list.detach(kTokHeight);
    return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks and counts

int PatchMesh::verify(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                      unsigned const* tokens, void* const* values) {
  // Type and wrap modes are checked first because the minimum counts below depend on them. The
  // first failure is reported and ends the check.
  if (type != kPatchBilinear && type != kPatchBicubic) {
    error(kCodeBadArgument, kSeverityError, "unknown patch type %ld", static_cast<long>(type));
    return 0;
  }
  for (int wrap : {uwrap, vwrap}) {
    if (wrap != kPatchWrap && wrap != kPatchNoWrap) {
      error(kCodeBadArgument, kSeverityError, "unknown wrap treatment %ld",
            static_cast<long>(wrap));
      return 0;
    }
  }
  // Patch::verify() reports its own error, so nothing is added here.
  if (!Patch::verify(n, tokens, values)) return 0;
  if (nu > kMaxSide || nv > kMaxSide) {
    error(kCodeBadArgument, kSeverityError, "patch mesh of %ld by %ld control points is too large",
          static_cast<long>(nu), static_cast<long>(nv));
    return 0;
  }
  // Fewer points than one whole patch needs; "height" divides by n - 1.
  bool const height = hasToken(n, tokens, kTokHeight);
  // A periodic direction needs enough points for one step, an open one enough for one whole patch.
  // With step 3, a periodic bicubic direction accepts 3 points, since 3 / 3 is one patch, while an
  // open one needs 4.
  auto tooFew = [&](TsyLong count, bool periodic, TsyLong step) {
    if (height && count < 2) return true;
    if (type == kPatchBilinear) return count < (periodic ? 1 : 2);
    return count < (periodic ? step : 4);
  };
  // Without a current attribute state both steps count as 3.
  TsyLong const us = gAttrib ? gAttrib->fUStep : 3, vs = gAttrib ? gAttrib->fVStep : 3;
  if (tooFew(nu, uwrap == kPatchWrap, us)) {
    error(kCodeBadArgument, kSeverityError, "too few control points in u");
    return 0;
  }
  if (tooFew(nv, vwrap == kPatchWrap, vs)) {
    error(kCodeBadArgument, kSeverityError, "too few control points in v");
    return 0;
  }
  return 1;
}

uint32_t PatchMesh::patches(uint32_t n, int wrap, TsyLong step) const {
  bool const periodic = wrap == kPatchWrap;
  // A step below 1 counts as 1, which keeps the divisions below defined.
  if (step < 1) step = 1;
  if (fType == kPatchBilinear) return periodic ? n : n - 1;
  // With step 3, 7 open points give (7 - 4) / 3 + 1 = 2 patches, and 8 points give 2 as well, the
  // last one being surplus. Six periodic points also give 2. An open direction must have at least
  // 4 points, or the unsigned subtraction wraps around.
  return static_cast<uint32_t>(periodic ? n / step : (n - 4) / step + 1);
}

TsyLong PatchMesh::attribStep(bool u) const {
  if (fType == kPatchBilinear) return 1;
  return u ? attrib()->fUStep : attrib()->fVStep;
}

Point const& PatchMesh::point(uint32_t row, uint32_t column, bool close) const {
  // The modulo closes the seam of a periodic mesh: with fNu = 4, column 4 reads column 0. Only
  // then is the offset added, which turns an index in this mesh's window into one in the shared
  // control mesh.
  uint32_t const r = fRowOffset + row % fNv, c = fColOffset + column % fNu;
  return close ? fMesh->close(r, c) : fMesh->open(r, c);
}

// ---------------------------------------------------------------------------
// Construction

PatchMesh::PatchMesh(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                     unsigned const* tokens, void* const* values)
    : Patch(),
      fType(static_cast<uint16_t>(type)),
      fUWrap(static_cast<uint16_t>(uwrap)),
      fVWrap(static_cast<uint16_t>(vwrap)),
      fNu(static_cast<uint32_t>(nu)),
      fNv(static_cast<uint32_t>(nv)),
      fRowOffset(0),
      fColOffset(0),
      fFirstU(0),
      fFirstV(0),
      fAllU(0),
      fAllV(0),
      fMesh(nullptr) {
  if (fType == kPatchBicubic) {
    // This is reported, but the mesh is still built: with 8 points and step 3 the remainder is 1,
    // and two patches are made.
    if (fUWrap == kPatchNoWrap && (nu - 4) % attribStep(true) != 0)
      error(kCodeBadArgument, kSeverityError, "extra control points in u will be ignored");
    if (fVWrap == kPatchNoWrap && (nv - 4) % attribStep(false) != 0)
      error(kCodeBadArgument, kSeverityError, "extra control points in v will be ignored");
  }
  uint32_t const U = uPatches(), V = vPatches();
  // The lattice holds the patch corners. Three open patches have 4 corners in a row, but three
  // periodic ones only 3, because the last patch ends on the first corner.
  uint32_t const lu = U + (fUWrap == kPatchWrap ? 0 : 1);
  uint32_t const lv = V + (fVWrap == kPatchWrap ? 0 : 1);
  // Sub-meshes inherit these totals unchanged, so giveRange() can express any piece as a fraction
  // of the whole mesh.
  fAllU = U;
  fAllV = V;
  // A periodic direction closes on itself where its last patch ends on the
  // points the first begins with: always for bilinear patches, for bicubic
  // ones when the step divides the count of points.
  auto closes = [&](int wrap, uint32_t n, bool u) {
    TsyLong const step = std::max<TsyLong>(attribStep(u), 1);
    // Take step 3. With 6 points the second patch ends on column 6, which is column 0 again, so
    // the direction closes. With 7 points it ends on column 6 itself, short of the start.
    return wrap == kPatchWrap && (fType == kPatchBilinear || n % step == 0);
  };
  fWrapsU = closes(fUWrap, fNu, true);
  fWrapsV = closes(fVWrap, fNv, false);
  // The three counts are those of lattice, per-patch and control-point values, the same three
  // layouts that pickValues() indexes. The list must be filled before readPoints() can find the
  // positions in it and take them out.
  fArgs.init(n, tokens, values, lu * lv, U * V, fNu * fNv);
  std::vector<Point> points(static_cast<size_t>(fNu) * fNv);
  readPoints(fArgs, fNu, fNv, points.data());
  fMesh = new ControlMesh(fNu, fNv, points.data());
  fMesh->take();
}

PatchMesh::PatchMesh(PatchMesh const& other)
    : Patch(other),
      fType(other.fType),
      fUWrap(other.fUWrap),
      fVWrap(other.fVWrap),
      fNu(other.fNu),
      fNv(other.fNv),
      fRowOffset(other.fRowOffset),
      fColOffset(other.fColOffset),
      fFirstU(other.fFirstU),
      fFirstV(other.fFirstV),
      fAllU(other.fAllU),
      fAllV(other.fAllV),
      fMesh(other.fMesh) {
  // The copy shares the control points and takes its own hold on them, which the destructor gives
  // back. The parameter lists are set up separately for each copy.
  fMesh->take();
  fArgs.init(other.fArgs);
  fCornerArgs.init(other.fCornerArgs);
}

// Builds the sub-mesh of patches p0 to p1 and q0 to q1, both ends included; the rows and columns
// are relative to the parent. It is never periodic, because its window already includes the points
// that close its last patch: bilinear patches 0 to 1 span columns 0 to 2, so fNu is 3. The offsets
// are reduced modulo the control mesh, so a window can begin anywhere in it.
PatchMesh::PatchMesh(PatchMesh const& parent, uint32_t p0, uint32_t p1, uint32_t q0, uint32_t q1,
                     uint32_t row0, uint32_t col0, uint32_t row1, uint32_t col1, double umin,
                     double umax, double vmin, double vmax)
    : Patch(parent),
      fType(parent.fType),
      fUWrap(kPatchNoWrap),
      fVWrap(kPatchNoWrap),
      fNu(col1 - col0 + 1),
      fNv(row1 - row0 + 1),
      fRowOffset((parent.fRowOffset + row0) % parent.fMesh->fNv),
      fColOffset((parent.fColOffset + col0) % parent.fMesh->fNu),
      fFirstU(parent.fFirstU + p0),
      fFirstV(parent.fFirstV + q0),
      fAllU(parent.fAllU),
      fAllV(parent.fAllV),
      fMesh(parent.fMesh) {
  fMesh->take();
  // The call goes through the parent because the indices follow the parent's patch counts and wrap
  // modes, not those of the piece.
  parent.pickValues(fArgs, p0, p1, q0, q1, row0, col0, row1, col1);
  // These parameters exist only at the four corners of the parent, so they are interpolated at the
  // piece's fractions instead of being picked.
  fCornerArgs.split(umin, umax, vmin, vmax, parent.fCornerArgs);
  parent.giveRange(*this, p0, p1, q0, q1);
}

PatchMesh::~PatchMesh() { ControlMesh::release(fMesh); }

void PatchMesh::setClose(int type, TsyLong nu, int, TsyLong nv, int, TsyLong n,
                         unsigned const* tokens, void* const* values) {
  // Close points are addressed by the same row and column as the open ones, so type and dimensions
  // have to agree. The wrap modes of the second request are ignored.
  if (type != fType || nu != static_cast<TsyLong>(fNu) || nv != static_cast<TsyLong>(fNv)) {
    error(kCodeInconsistent, kSeverityError, "blurred patch mesh must match in type and dimensions");
    return;
  }
  ArgList list(n, tokens, values, 0, 0, fNu * fNv);
  std::vector<Point> points(static_cast<size_t>(fNu) * fNv);
  // The close points go into the shared control mesh, so every mesh holding it becomes moving as
  // well. If no positions can be read, nothing changes.
  if (readPoints(list, fNu, fNv, points.data())) fMesh->setClose(points.data());
}

// ---------------------------------------------------------------------------
// Values

void PatchMesh::pickValues(ArgList& into, uint32_t p0, uint32_t p1, uint32_t q0, uint32_t q1,
                           uint32_t row0, uint32_t col0, uint32_t row1, uint32_t col1) const {
  uint32_t const U = uPatches(), V = vPatches();
  uint32_t const lu = U + (fUWrap == kPatchWrap ? 0 : 1);
  uint32_t const lv = V + (fVWrap == kPatchWrap ? 0 : 1);
  std::vector<uint32_t> lattice, uniform, vertex;
  // Corners run one past the last patch, and the modulo brings the seam back to the start: in a
  // periodic mesh with U = 4, patches 2 to 3 use lattice columns 2, 3 and 0.
  for (uint32_t b = q0; b <= q1 + 1; ++b)
    for (uint32_t a = p0; a <= p1 + 1; ++a) lattice.push_back((b % lv) * lu + a % lu);
  // Patch indices stay below U and V, so no wrap is needed.
  for (uint32_t q = q0; q <= q1; ++q)
    for (uint32_t p = p0; p <= p1; ++p) uniform.push_back(q * U + p);
  // A periodic bicubic piece can reach past the last column: with fNu = 6 and step 3, patch 1 uses
  // columns 3, 4, 5 and 0.
  for (uint32_t r = row0; r <= row1; ++r)
    for (uint32_t c = col0; c <= col1; ++c) vertex.push_back((r % fNv) * fNu + c % fNu);
  for (ArgListIterator it(fArgs); it; ++it) {
    ArgAssoc const& e = *it.current();
    if (!e.values() || e.type() == kTypeString) {
      into.add(e);
      continue;
    }
    // The storage class tells which index list fits the entry. An entry of another class does not
    // vary over the mesh in these ways and is added whole.
    switch (e.cls()) {
      case kClassVary: addPicked(into, e, lattice); break;
      case kClassConst: addPicked(into, e, uniform); break;
      case kClassVertex: addPicked(into, e, vertex); break;
      default: into.add(e); break;
    }
  }
}

// ---------------------------------------------------------------------------
// Evaluation and bound

Point PatchMesh::surface(double u, double v, bool close) const {
  uint32_t const U = uPatches(), V = vPatches();
  // Splits a mesh parameter into a patch index and a fraction within that patch: t = 0.6 over 4
  // patches is 2.4, patch 2 at 0.4. Values below 0 clamp to the start of patch 0. Values of 1 or
  // more, NaN, and products that round up to n take the end of the last patch, so the index stays
  // below n as long as n is at least 1.
  auto locate = [](double t, uint32_t n, uint32_t& index) {
    if (t < 1) {
      double whole;
      double const f = std::modf(n * t, &whole);
      if (!(whole > 0)) {
        index = 0;
        return f > 0 ? f : 0.0;
      }
      if (whole < n) {
        index = static_cast<uint32_t>(whole);
        return f;
      }
    }
    index = n - 1;
    return 1.0;
  };
  uint32_t p, q;
  double const uf = locate(u, U, p), vf = locate(v, V, q);
  if (fType == kPatchBilinear)
    return bilerp(uf, vf, point(q, p, close), point(q, p + 1, close), point(q + 1, p, close),
                  point(q + 1, p + 1, close));
  TsyLong const us = attribStep(true), vs = attribStep(false);
  Point G[4][4];
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c)
      G[r][c] = point(static_cast<uint32_t>(q * vs) + r, static_cast<uint32_t>(p * us) + c, close);
  return bicubicPoint(attrib()->fUBasis, attrib()->fVBasis, G, uf, vf);
}

Pointw PatchMesh::evalP(double u, double v) const { return Pointw(surface(u, v, false), 1); }

Pointw PatchMesh::evalPClose(double u, double v) const {
  // Without close points this evaluates the open surface, so the result is valid for a still mesh
  // too.
  return Pointw(surface(u, v, fMesh->hasClose()), 1);
}

Boundw PatchMesh::bound() const {
  Boundw b = emptyBound();
  Matrix const& T = transform()->fMatrix;
  Transform const* close = transformClose();
  bool const moving = fMesh->hasClose();
  auto add = [&](Point const& p, Point const& pc) {
    widen(b, Pointw(p, 1) * T);
    // A closing sample is needed if either the points or the transform move. The one that stays
    // still supplies its open value.
    if (close || moving) widen(b, Pointw(moving ? pc : p, 1) * (close ? close->fMatrix : T));
  };
  uint32_t const U = uPatches(), V = vPatches();
  Matrix Ru, Rv;
  bool hull = fType == kPatchBilinear;
  if (!hull) {
    Ru = bezierOf(attrib()->fUBasis);
    Rv = bezierOf(attrib()->fVBasis);
    // Both directions must have convex weights before the control points themselves can bound the
    // surface. A single negative weight could push it outside their box.
    hull = convex(Ru) && convex(Rv);
  }
  if (hull) {
    // The points that the patches use (surplus ones of a bicubic mesh
    // left out).
    uint32_t lastRow = fNv - 1, lastCol = fNu - 1;
    if (fType == kPatchBicubic) {
      // For 8 columns with step 3, U is 2 and the last column used is 3 + 3 = 6, so column 7 does
      // not enlarge the bound. In a periodic mesh the sum can pass the edge, and the minimum then
      // keeps every column once.
      lastRow = std::min<uint32_t>(lastRow, static_cast<uint32_t>((V - 1) * attribStep(false) + 3));
      lastCol = std::min<uint32_t>(lastCol, static_cast<uint32_t>((U - 1) * attribStep(true) + 3));
    }
    for (uint32_t j = 0; j <= lastRow; ++j)
      for (uint32_t i = 0; i <= lastCol; ++i)
        add(point(j, i, false), moving ? point(j, i, true) : Point());
    return finish(b);
  }
  // Each patch's points carried into the Bezier basis, B = Rv G Ru^T: the
  // patch lies in their hull.
  TsyLong const us = attribStep(true), vs = attribStep(false);
  // Here the raw control points may not enclose the surface, so each patch is converted and
  // bounded on its own. A moving mesh goes through a second time with its close points.
  for (uint32_t q = 0; q < V; ++q)
    for (uint32_t p = 0; p < U; ++p)
      for (int side = 0; side < (moving ? 2 : 1); ++side) {
        Point G[4][4], H[4][4];
        for (uint32_t r = 0; r < 4; ++r)
          for (uint32_t c = 0; c < 4; ++c)
            G[r][c] = point(static_cast<uint32_t>(q * vs) + r, static_cast<uint32_t>(p * us) + c,
                            side == 1);
        // The conversion is done in two passes, first along u within each row of G, then along v
        // within each column of H.
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) H[r][c] = weight(Ru, static_cast<unsigned short>(c), G[r]);
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) {
            Point const col[4] = {H[0][c], H[1][c], H[2][c], H[3][c]};
            Point const bp = weight(Rv, static_cast<unsigned short>(r), col);
            // The open pass also covers a still mesh under a moving transform. When the points
            // move, the close transform is left to the second pass, where it meets the close
            // points.
            if (side == 0) {
              widen(b, Pointw(bp, 1) * T);
              if (close && !moving) widen(b, Pointw(bp, 1) * close->fMatrix);
            } else {
              widen(b, Pointw(bp, 1) * (close ? close->fMatrix : T));
            }
          }
      }
  return finish(b);
}

// ---------------------------------------------------------------------------
// Split

void PatchMesh::makeQuarter(uint32_t p0, uint32_t p1, uint32_t q0, uint32_t q1, double umin,
                            double umax, double vmin, double vmax) {
  uint32_t row0, row1, col0, col1;
  if (fType == kPatchBilinear) {
    // Turns inclusive patch ranges into inclusive point ranges. Bilinear patches 0 to 1 need
    // columns 0 to 2; bicubic ones with step 3 need columns 0 to 6. Neighbouring pieces overlap in
    // the points they share, so they meet without a gap.
    col0 = p0;
    col1 = p1 + 1;
    row0 = q0;
    row1 = q1 + 1;
  } else {
    TsyLong const us = attribStep(true), vs = attribStep(false);
    col0 = static_cast<uint32_t>(p0 * us);
    col1 = static_cast<uint32_t>(p1 * us + 3);
    row0 = static_cast<uint32_t>(q0 * vs);
    row1 = static_cast<uint32_t>(q1 * vs + 3);
  }
  // More than one patch makes another mesh, which can be split again in turn. A single patch
  // becomes a cell.
  if (p0 != p1 || q0 != q1) {
    addPiece(new PatchMesh(*this, p0, p1, q0, q1, row0, col0, row1, col1, umin, umax, vmin,
                           vmax));
    return;
  }
  Patch* cell;
  if (fType == kPatchBilinear) {
    // The order is that of BilinearPatch, u first: (row0, col1) is the corner at u = 1, v = 0.
    Point const corners[4] = {point(row0, col0, false), point(row0, col1, false),
                              point(row1, col0, false), point(row1, col1, false)};
    if (fMesh->hasClose()) {
      Point const close[4] = {point(row0, col0, true), point(row0, col1, true),
                              point(row1, col0, true), point(row1, col1, true)};
      cell = new BilinearPatch(*this, corners, close);
    } else {
      cell = new BilinearPatch(*this, corners, nullptr);
    }
  } else {
    cell = new BicubicPatch(*this, fMesh, (fRowOffset + row0) % fMesh->fNv,
                            (fColOffset + col0) % fMesh->fNu);
  }
  // A cell has one parameter list, so the values picked for its patch and those interpolated from
  // the mesh corners both go into fArgs.
  pickValues(cell->fArgs, p0, p1, q0, q1, row0, col0, row1, col1);
  cell->fArgs.split(umin, umax, vmin, vmax, fCornerArgs);
  // The cell's own parameters run 0 .. 1 across its patch, linearly in the
  // mesh's: its pieces narrow this range as they split.
  giveRange(*cell, p0, p1, q0, q1);
  addPiece(cell);
}

void PatchMesh::giveRange(Primitive& piece, uint32_t p0, uint32_t p1, uint32_t q0,
                          uint32_t q1) const {
  // Dividing whole patch counts gives neighbouring pieces exactly the same value at their common
  // edge, with no error building up over repeated splits. In a mesh of 8 patches, patch 1 of a
  // sub-mesh starting at 4 gets the range 5/8 to 6/8.
  auto at = [](uint32_t k, uint32_t n) { return k >= n ? 1.0 : static_cast<double>(k) / n; };
  piece.fRange[0] = at(fFirstU + p0, fAllU);
  piece.fRange[1] = at(fFirstU + p1 + 1, fAllU);
  piece.fRange[2] = at(fFirstV + q0, fAllV);
  piece.fRange[3] = at(fFirstV + q1 + 1, fAllV);
}

void PatchMesh::split() {
  // The coordinates must be in fCornerArgs before any piece is made, because each piece
  // interpolates its own from there.
  addTextureCoordinates(fCornerArgs);
  uint32_t const U = uPatches(), V = vPatches();
  if (U < 1 || V < 1) return;
  // The halves are rounded down to whole patches, and the split parameter follows the patch
  // boundary, not the middle: U = 5 gives hu = 2 and su = 0.4, so patches 0 to 1 and 2 to 4.
  uint32_t const hu = U / 2, hv = V / 2;
  double const su = static_cast<double>(hu) / U, sv = static_cast<double>(hv) / V;
  // With a single patch in a direction its lower half is empty. The tests skip it, which also
  // keeps hu - 1 and hv - 1 from wrapping around.
  if (hu > 0 && hv > 0) makeQuarter(0, hu - 1, 0, hv - 1, 0, su, 0, sv);
  if (hv > 0) makeQuarter(hu, U - 1, 0, hv - 1, su, 1, 0, sv);
  if (hu > 0) makeQuarter(0, hu - 1, hv, V - 1, 0, su, sv, 1);
  // The upper quarter always exists, since hu < U and hv < V. For a mesh of one patch it is the
  // whole mesh and becomes the cell.
  makeQuarter(hu, U - 1, hv, V - 1, su, 1, sv, 1);
}
