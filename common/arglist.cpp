/*
 * Holds the values a caller passes with its tokens in lists of typed copies (ArgList of ArgAssoc),
 * and writes them into variables registered under the same tokens (ParmList of ParmAssoc). A
 * token's type and class are looked up once when an entry is built. The type then selects the
 * array that fValues points to, and the class decides how many values are read and how a split
 * treats them. When a primitive is divided, the split methods fill the piece's list from its
 * parent's, resampling or picking values so that the piece needs nothing from the parent
 * afterwards. For shading, ParmList::override delivers the constant values and ParmList::bilerp
 * the varying ones at a given u, v.
 */
#include "common/arglist.h"

#include <cstdarg>
#include <cstring>

#include "common/enums.h"
#include "common/error.h"
#include "common/mathfn.h"
#include "common/matrix.h"
#include "common/point.h"
#include "common/token.h"

namespace {

// A new array of n copies of src[0..n-1]; null when n is 0.
template <class T>
T* copyArray(T const* src, unsigned n) {
  // A null source also gives null, so callers may pass an entry's values on without a test of
  // their own.
  if (n == 0 || !src) return nullptr;
  T* a = new T[n];
  for (unsigned k = 0; k < n; ++k) a[k] = src[k];
  return a;
}

// Types whose values interpolate: float, pair, point, pointw, color.
bool interpolable(int type) {
  // The split constructors use this as their gate before calling allocValues, which returns null
  // for other types. A type added here needs a case there too, or an entry would end up with a
  // count but no array.
  return type == kTypeFloat || type == kTypePair || type == kTypePoint || type == kTypePointw ||
         type == kTypeColor;
}

// Number of doubles a value of an interpolable type holds, as laid out in
// an entry (pointw counted with its w).
unsigned doublesPerValue(int type) {
  // The callers use this only for floats and pairs, as the stride between values in a plain double
  // array. Points, pointws and colours are stored as arrays of their own classes and indexed
  // directly.
  switch (type) {
    case kTypeFloat: return 1;
    case kTypePair: return 2;
    case kTypePoint:
    case kTypeColor: return 3;
    case kTypePointw: return 4;
    default: return 0;
  }
}

// Allocates count values of the type (zero-filled doubles; pointw (0,0,0,1)).
void* allocValues(int type, unsigned count) {
  // The element type of each array must match the cast in ArgAssoc::release(), which deletes it. A
  // pair has no class of its own here, so count pairs are 2 * count doubles.
  if (count == 0) return nullptr;
  switch (type) {
    case kTypeFloat: return new double[count]();
    case kTypePair: return new double[2 * count]();
    case kTypePoint: return new Point[count];
    case kTypePointw: return new Pointw[count];
    case kTypeColor: return new Color[count];
    default: return nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------- ArgAssoc

ArgAssoc::ArgAssoc(unsigned token, void const* data, unsigned nvary, unsigned nconst,
                   unsigned nvertex)
    : fToken(token), fValues(nullptr), fCount(0), fType(kTypeNone), fClass(kClassNone) {
  // The values are copied, so the caller's array need not outlive the call. It must hold as many
  // values as the count for the token's class: nconst, nvary or nvertex, and one for any other
  // class. A null data pointer leaves an entry that knows its token, type and class but has no
  // values.
  if (token == 0) return;
  fType = getType(token);
  fClass = getClass(token);
  if (!data || fType == kTypeNone) return;
  // fCount stays 0 until the copy is made at the end, so every early return leaves a consistent
  // empty entry.
  unsigned n;
  switch (fClass) {
    case kClassConst: n = nconst; break;
    case kClassVary: n = nvary; break;
    case kClassVertex: n = nvertex; break;
    default: n = 1; break;
  }
  // A string entry holds exactly one string whatever its class, even where the count for that
  // class is 0 or more than 1. The copy and release code relies on this by treating fValues as a
  // single String, not an array.
  if (fType == kTypeString) n = 1;
  if (n == 0) return;
  switch (fType) {
    case kTypeEnum:
    case kTypeInteger: {
      TsyLong* a = new TsyLong[n];
      std::memcpy(a, data, n * sizeof(TsyLong));
      fValues = a;
      break;
    }
    case kTypeFloat: {
      double* a = new double[n];
      std::memcpy(a, data, n * sizeof(double));
      fValues = a;
      break;
    }
    case kTypePair: {
      // n pairs lie flat as 2 * n doubles: pair k is at 2k and 2k + 1.
      double* a = new double[2 * n];
      std::memcpy(a, data, 2 * n * sizeof(double));
      fValues = a;
      break;
    }
    case kTypePoint: {
      double const* d = static_cast<double const*>(data);
      Point* a = new Point[n];
      for (unsigned k = 0; k < n; ++k) a[k] = Point(d + 3 * k);
      fValues = a;
      break;
    }
    case kTypePointw: {
      double const* d = static_cast<double const*>(data);
      Pointw* a = new Pointw[n];
      for (unsigned k = 0; k < n; ++k) a[k] = Pointw(d + 4 * k);
      fValues = a;
      break;
    }
    case kTypeColor: {
      // The caller's colours are in the interface's colour samples.
      double const* d = static_cast<double const*>(data);
      // The step between colours is the current number of colour samples, not 3. With 4 samples,
      // for example, colour 2 starts at double 8. The sample count in force when the entry is
      // built must therefore be the one the caller's data was laid out for.
      size_t stride = static_cast<size_t>(Color::colorSamples());
      Color* a = new Color[n];
      for (unsigned k = 0; k < n; ++k) a[k] = Color(d + stride * k);
      fValues = a;
      break;
    }
    case kTypeString: {
      // For a string, data points to a char pointer, not to the characters themselves, so it is
      // dereferenced once to reach the text.
      char const* text = static_cast<char const* const*>(data)[0];
      fValues = new String(text);
      break;
    }
    default:
      return;  // unknown type: no values
  }
  fCount = n;
}

// Overwrites the fields without freeing what fValues held, so it is only for an object under
// construction. Assignment goes through a temporary instead.
void ArgAssoc::copyFrom(ArgAssoc const& other) {
  fToken = other.fToken;
  fType = other.fType;
  fClass = other.fClass;
  // Cleared before the copy so that a source without values, or one of an unknown type, yields an
  // empty entry rather than a shared pointer that both destructors would delete.
  fValues = nullptr;
  fCount = 0;
  if (!other.fValues || other.fCount == 0) return;
  unsigned n = other.fCount;
  switch (fType) {
    case kTypeEnum:
    case kTypeInteger: fValues = copyArray(static_cast<TsyLong const*>(other.fValues), n); break;
    case kTypeFloat: fValues = copyArray(static_cast<double const*>(other.fValues), n); break;
    // fCount counts values, not doubles, so a pair array is twice as long as its count.
    case kTypePair: fValues = copyArray(static_cast<double const*>(other.fValues), 2 * n); break;
    case kTypePoint: fValues = copyArray(static_cast<Point const*>(other.fValues), n); break;
    case kTypePointw: fValues = copyArray(static_cast<Pointw const*>(other.fValues), n); break;
    case kTypeColor: fValues = copyArray(static_cast<Color const*>(other.fValues), n); break;
    case kTypeString: fValues = new String(*static_cast<String const*>(other.fValues)); break;
    default: return;
  }
  fCount = n;
}

ArgAssoc::ArgAssoc(ArgAssoc const& other) { copyFrom(other); }

ArgAssoc& ArgAssoc::operator=(ArgAssoc const& other) {
  if (this != &other) {
    // The copy is made before the old values are released, so if an allocation throws, this entry
    // is still whole.
    ArgAssoc copy(other);
    release();
    fToken = copy.fToken;
    fType = copy.fType;
    fClass = copy.fClass;
    fValues = copy.fValues;
    fCount = copy.fCount;
    // The array now belongs to this entry. Without clearing the pointer, the temporary's
    // destructor would delete it as well.
    copy.fValues = nullptr;
    copy.fCount = 0;
  }
  return *this;
}

void ArgAssoc::release() {
  // fType must still be the type the array was allocated with, since it alone selects the matching
  // delete. Token, type and class are kept, and the null pointer and zero count make a second call
  // harmless.
  if (fValues) {
    switch (fType) {
      case kTypeEnum:
      case kTypeInteger: delete[] static_cast<TsyLong*>(fValues); break;
      case kTypeFloat:
      case kTypePair: delete[] static_cast<double*>(fValues); break;
      case kTypePoint: delete[] static_cast<Point*>(fValues); break;
      case kTypePointw: delete[] static_cast<Pointw*>(fValues); break;
      case kTypeColor: delete[] static_cast<Color*>(fValues); break;
      case kTypeString: delete static_cast<String*>(fValues); break;
      default: break;
    }
  }
  fValues = nullptr;
  fCount = 0;
}

ArgAssoc::~ArgAssoc() { release(); }

// Resamples a four-corner entry for the sub-rectangle [umin, umax] x [vmin, vmax] of its parent's
// parameter square. The results are in the order the corners are read in, so a piece can be split
// again in the same way.
ArgAssoc::ArgAssoc(double umin, double umax, double vmin, double vmax, ArgAssoc const& src)
    : fToken(src.fToken), fValues(nullptr), fCount(0), fType(src.fType), fClass(src.fClass) {
  // A source that can't be interpolated, or has fewer than four values, gives an entry with its
  // token but no values. Beyond four, the extra values are ignored.
  if (!interpolable(fType) || !src.fValues || src.fCount < 4) return;
  // The corners run with u fastest. For u from 0 to 0.5 and v from 0 to 1, the parent is evaluated
  // at (0, 0), (0.5, 0), (0, 1) and (0.5, 1).
  double const us[4] = {umin, umax, umin, umax};
  double const vs[4] = {vmin, vmin, vmax, vmax};
  fValues = allocValues(fType, 4);
  fCount = 4;
  switch (fType) {
    case kTypeFloat:
    case kTypePair: {
      // Each component is blended on its own. The same component of the next corner lies m doubles
      // further on, so for pairs the second component of the four corners is at s[1], s[3], s[5]
      // and s[7].
      unsigned m = doublesPerValue(fType);
      double const* s = static_cast<double const*>(src.fValues);
      double* d = static_cast<double*>(fValues);
      for (unsigned k = 0; k < 4; ++k)
        for (unsigned c = 0; c < m; ++c)
          d[m * k + c] = bilerp(us[k], vs[k], s[c], s[m + c], s[2 * m + c], s[3 * m + c]);
      break;
    }
    case kTypePoint: {
      Point const* s = static_cast<Point const*>(src.fValues);
      Point* d = static_cast<Point*>(fValues);
      for (unsigned k = 0; k < 4; ++k) d[k] = bilerp(us[k], vs[k], s[0], s[1], s[2], s[3]);
      break;
    }
    case kTypeColor: {
      Color const* s = static_cast<Color const*>(src.fValues);
      Color* d = static_cast<Color*>(fValues);
      for (unsigned k = 0; k < 4; ++k) d[k] = bilerp(us[k], vs[k], s[0], s[1], s[2], s[3]);
      break;
    }
    case kTypePointw: {
      Pointw const* s = static_cast<Pointw const*>(src.fValues);
      Pointw* d = static_cast<Pointw*>(fValues);
      for (unsigned k = 0; k < 4; ++k)
        d[k] = Pointw(bilerp(us[k], vs[k], s[0].x, s[1].x, s[2].x, s[3].x),
                      bilerp(us[k], vs[k], s[0].y, s[1].y, s[2].y, s[3].y),
                      bilerp(us[k], vs[k], s[0].z, s[1].z, s[2].z, s[3].z), 1);
      break;
    }
    default: break;
  }
}

// The triangle counterpart of the constructor above: evaluates the parent's three corner values at
// the new corners (ua, va), (ub, vb) and (uc, vc). The resulting count of 3 matters later, because
// ParmList::bilerp tells triangles from quadrilaterals by it.
ArgAssoc::ArgAssoc(double ua, double va, double ub, double vb, double uc, double vc,
                   ArgAssoc const& src)
    : fToken(src.fToken), fValues(nullptr), fCount(0), fType(src.fType), fClass(src.fClass) {
  if (!interpolable(fType) || !src.fValues || src.fCount < 3) return;
  double const us[3] = {ua, ub, uc};
  double const vs[3] = {va, vb, vc};
  fValues = allocValues(fType, 3);
  fCount = 3;
  switch (fType) {
    case kTypeFloat:
    case kTypePair: {
      unsigned m = doublesPerValue(fType);
      double const* s = static_cast<double const*>(src.fValues);
      double* d = static_cast<double*>(fValues);
      for (unsigned k = 0; k < 3; ++k)
        for (unsigned c = 0; c < m; ++c)
          d[m * k + c] = barylerp(us[k], vs[k], s[c], s[m + c], s[2 * m + c]);
      break;
    }
    case kTypePoint: {
      Point const* s = static_cast<Point const*>(src.fValues);
      Point* d = static_cast<Point*>(fValues);
      for (unsigned k = 0; k < 3; ++k) d[k] = barylerp(us[k], vs[k], s[0], s[1], s[2]);
      break;
    }
    case kTypeColor: {
      Color const* s = static_cast<Color const*>(src.fValues);
      Color* d = static_cast<Color*>(fValues);
      for (unsigned k = 0; k < 3; ++k) d[k] = barylerp(us[k], vs[k], s[0], s[1], s[2]);
      break;
    }
    case kTypePointw: {
      Pointw const* s = static_cast<Pointw const*>(src.fValues);
      Pointw* d = static_cast<Pointw*>(fValues);
      for (unsigned k = 0; k < 3; ++k)
        d[k] = Pointw(barylerp(us[k], vs[k], s[0].x, s[1].x, s[2].x),
                      barylerp(us[k], vs[k], s[0].y, s[1].y, s[2].y),
                      barylerp(us[k], vs[k], s[0].z, s[1].z, s[2].z), 1);
      break;
    }
    default: break;
  }
}

// Gathers values by index without interpolating, so result k is the source's value index[k]. An
// index may occur more than once, which is how faces share a mesh's vertices.
ArgAssoc::ArgAssoc(TsyLong n, TsyLong const* index, ArgAssoc const& src)
    : fToken(src.fToken), fValues(nullptr), fCount(0), fType(src.fType), fClass(src.fClass) {
  if (!interpolable(fType) || !src.fValues || n < 1 || !index) return;
  // All indices are checked before anything is allocated, so one bad index leaves the whole entry
  // empty instead of partly filled. The test for negative values has to come first, since the cast
  // to unsigned would turn them into large numbers.
  for (TsyLong k = 0; k < n; ++k) {
    if (index[k] < 0 || static_cast<unsigned>(index[k]) >= src.fCount) {
      error(11, kSeverityError, "value index %ld out of range", static_cast<long>(index[k]));
      return;
    }
  }
  unsigned count = static_cast<unsigned>(n);
  fValues = allocValues(fType, count);
  fCount = count;
  switch (fType) {
    case kTypeFloat:
    case kTypePair: {
      // For pairs and index {2, 0}, the first result takes s[4] and s[5], and the second takes
      // s[0] and s[1].
      unsigned m = doublesPerValue(fType);
      double const* s = static_cast<double const*>(src.fValues);
      double* d = static_cast<double*>(fValues);
      for (unsigned k = 0; k < count; ++k)
        for (unsigned c = 0; c < m; ++c) d[m * k + c] = s[m * index[k] + c];
      break;
    }
    case kTypePoint: {
      Point const* s = static_cast<Point const*>(src.fValues);
      Point* d = static_cast<Point*>(fValues);
      for (unsigned k = 0; k < count; ++k) d[k] = s[index[k]];
      break;
    }
    case kTypeColor: {
      Color const* s = static_cast<Color const*>(src.fValues);
      Color* d = static_cast<Color*>(fValues);
      for (unsigned k = 0; k < count; ++k) d[k] = s[index[k]];
      break;
    }
    case kTypePointw: {
      Pointw const* s = static_cast<Pointw const*>(src.fValues);
      Pointw* d = static_cast<Pointw*>(fValues);
      for (unsigned k = 0; k < count; ++k) d[k] = s[index[k]];
      break;
    }
    default: break;
  }
}

// Extracts value k alone, giving an entry with a count of 1. Unlike the split constructors it also
// takes integers, enums and strings, because nothing is interpolated. A k past the end gives an
// entry without values.
ArgAssoc::ArgAssoc(ArgAssoc const& src, unsigned k)
    : fToken(src.fToken), fValues(nullptr), fCount(0), fType(src.fType), fClass(src.fClass) {
  if (!src.fValues || k >= src.fCount) return;
  switch (fType) {
    case kTypeEnum:
    case kTypeInteger:
      fValues = copyArray(static_cast<TsyLong const*>(src.fValues) + k, 1);
      break;
    case kTypeFloat: fValues = copyArray(static_cast<double const*>(src.fValues) + k, 1); break;
    case kTypePair:
      // Pair k starts at double 2k, so pair 3 is doubles 6 and 7.
      fValues = copyArray(static_cast<double const*>(src.fValues) + 2 * k, 2);
      break;
    case kTypePoint: fValues = copyArray(static_cast<Point const*>(src.fValues) + k, 1); break;
    case kTypePointw: fValues = copyArray(static_cast<Pointw const*>(src.fValues) + k, 1); break;
    case kTypeColor: fValues = copyArray(static_cast<Color const*>(src.fValues) + k, 1); break;
    // A string entry has a count of 1, so the check above lets only k = 0 through.
    case kTypeString: fValues = new String(*static_cast<String const*>(src.fValues)); break;
    default: return;
  }
  fCount = 1;
}

void ArgAssoc::project(Matrix const& M) {
  // Changes the values in place, and only in entries of type point. Entries of any other type are
  // left as they are.
  if (!fValues || fType != kTypePoint) return;
  Point* p = static_cast<Point*>(fValues);
  // The inverse transpose keeps a normal perpendicular to its surface under uneven scaling. If x
  // is scaled by 2, the tangent (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes
  // (0.5, 1, 0), whose dot product is still 0. The point matrix would give (2, 1, 0), which is no
  // longer perpendicular.
  if (fToken == kTokNormal || fToken == kTokPlane) {
    // Normals and planes go through the inverse transpose (its upper 3x3).
    Matrix it = invtranspose(M);
    for (unsigned k = 0; k < fCount; ++k) vtransform(p[k], it);
  } else {
    for (unsigned k = 0; k < fCount; ++k) p[k] = p[k] * M;
  }
}

// ----------------------------------------------------------------- ArgList

ArgList::ArgList(TsyLong n, unsigned const* tokens, void* const* values, unsigned nvary,
                 unsigned nconst, unsigned nvertex) {
  init(n, tokens, values, nvary, nconst, nvertex);
}

void ArgList::init(TsyLong n, unsigned const* tokens, void* const* values, unsigned nvary,
                   unsigned nconst, unsigned nvertex) {
  // Entries whose token is 0 are skipped together with their values. A null values array still
  // adds an entry for each other token, but without data.
  if (!tokens) return;
  for (TsyLong i = n - 1; i >= 0; --i)
    if (tokens[i]) add(tokens[i], values ? values[i] : nullptr, nvary, nconst, nvertex);
}

void ArgList::init(ArgBlockEntry const* block, unsigned nvary, unsigned nconst,
                   unsigned nvertex) {
  // The block has no length: an entry with token 0 ends it, so one must be present.
  if (!block) return;
  for (; block->token; ++block) add(block->token, block->value, nvary, nconst, nvertex);
}

void ArgList::init(ArgList const& other) {
  // Safe on itself too: the walk starts at the old head, so the copies put
  // in front are never visited.
  prependCopies(other);
}

short ArgList::add(unsigned token, void const* data, unsigned nvary, unsigned nconst,
                   unsigned nvertex) {
  return List<ArgAssoc>::add(ArgAssoc(token, data, nvary, nconst, nvertex));
}

// Returns the match nearest the head if a token occurs twice, or null if there is none. The
// pointer leads into the list's own element, so it is valid only while that element stays in the
// list.
ArgAssoc* ArgList::find(unsigned token) const {
  for (ListElement<ArgAssoc>* e = fHead; e; e = e->fNext)
    if (e->fData.fToken == token) return &e->fData;
  return nullptr;
}

short ArgList::detach(unsigned token) {
  // Walks the links rather than the elements, so removing the head needs no special case: link
  // then points at fHead itself. Only the first match goes, and a later duplicate would remain and
  // be found next.
  for (ListElement<ArgAssoc>** link = &fHead; *link; link = &(*link)->fNext) {
    if ((*link)->fData.fToken == token) {
      ListElement<ArgAssoc>* e = *link;
      *link = e->fNext;
      delete e;
      return 1;
    }
  }
  return 0;
}

void ArgList::project(Matrix const& M) {
  for (ListElement<ArgAssoc>* e = fHead; e; e = e->fNext) e->fData.project(M);
}

// Adds to this list what a rectangular piece of src needs. Varying entries are evaluated at the
// piece's corners, and those of every other class are copied whole. The entries already in this
// list are kept.
void ArgList::split(double umin, double umax, double vmin, double vmax, ArgList const& src) {
  for (ListElement<ArgAssoc>* e = src.fHead; e; e = e->fNext) {
    if (e->fData.cls() == kClassVary)
      List<ArgAssoc>::add(ArgAssoc(umin, umax, vmin, vmax, e->fData));
    else
      List<ArgAssoc>::add(e->fData);
  }
}

// The same division for a triangular piece, whose corners are given as three u, v pairs in the
// parent's parameters.
void ArgList::split(double ua, double va, double ub, double vb, double uc, double vc,
                    ArgList const& src) {
  for (ListElement<ArgAssoc>* e = src.fHead; e; e = e->fNext) {
    if (e->fData.cls() == kClassVary)
      List<ArgAssoc>::add(ArgAssoc(ua, va, ub, vb, uc, vc, e->fData));
    else
      List<ArgAssoc>::add(e->fData);
  }
}

// Picks the varying values of a piece by index instead of interpolating them. Vertex entries are
// copied whole here, unlike in splitFace.
void ArgList::split(TsyLong n, TsyLong const* index, ArgList const& src) {
  for (ListElement<ArgAssoc>* e = src.fHead; e; e = e->fNext) {
    if (e->fData.cls() == kClassVary)
      List<ArgAssoc>::add(ArgAssoc(n, index, e->fData));
    else
      List<ArgAssoc>::add(e->fData);
  }
}

// Builds the list for one face of a mesh, where index names the n source values that belong to the
// face's corners.
void ArgList::splitFace(TsyLong n, TsyLong const* index, TsyLong face, ArgList const& src) {
  for (ListElement<ArgAssoc>* e = src.fHead; e; e = e->fNext) {
    ArgAssoc const& a = e->fData;
    // Varying and vertex values are both stored per mesh vertex here, so both are gathered through
    // the same indices.
    if (a.cls() == kClassVary || a.cls() == kClassVertex)
      List<ArgAssoc>::add(ArgAssoc(n, index, a));
    else if (a.cls() == kClassConst && a.fCount > 1 && face >= 0)
      List<ArgAssoc>::add(ArgAssoc(a, static_cast<unsigned>(face)));
    else
      List<ArgAssoc>::add(a);
  }
}

namespace {

// 1 when token is one of the required tokens: first, then the arguments of
// args up to a 0.
bool isRequired(unsigned token, unsigned first, va_list args) {
  va_list walk;
  // verify() calls this once per token with the same args. Walking a copy leaves the caller's list
  // at its start, so that each call sees all the alternatives.
  va_copy(walk, args);
  bool hit = false;
  for (unsigned t = first; t != 0 && !hit; t = va_arg(walk, unsigned)) hit = (t == token);
  va_end(walk);
  return hit;
}

}  // namespace

int verify(TsyLong n, unsigned const* tokens, void* const* values, unsigned required, ...) {
  (void)values;
  // The required tokens are alternatives: exactly one occurrence among them all must be present.
  // With A and B required, {A, C} passes, {C} fails with error 14, and both {A, B} and {A, A} fail
  // with error 12. The variable arguments must end in a 0, and required itself being 0 counts as
  // missing.
  unsigned count = 0;
  va_list args;
  va_start(args, required);
  if (tokens && required != 0)
    for (TsyLong i = 0; i < n; ++i)
      if (tokens[i] != 0 && isRequired(tokens[i], required, args)) ++count;
  va_end(args);
  if (count == 0) {
    error(14, kSeverityError, "required argument missing");
    return 0;
  }
  if (count > 1) {
    error(12, kSeverityError, "required argument specified %u times", count);
    return 0;
  }
  return 1;
}

// --------------------------------------------------------------- ParmAssoc

namespace {

// The binding operations with the token's type already known: the lists
// pass the type their entries looked up once, so shading a point does no
// token-table lookup.
void overrideTyped(int type, void* dest, void const* value) {
  // Without a destination or a value nothing is written, so the variable keeps what it held.
  if (!dest || !value) return;
  switch (type) {
    case kTypeEnum:
    case kTypeInteger: std::memcpy(dest, value, 4); break;
    // Only the first value is copied, at 8 bytes per double: 16 for a pair, 24 for a point or
    // colour and 32 for a pointw. dest must be a variable of the matching type, because its size
    // isn't checked.
    case kTypeFloat: std::memcpy(dest, value, 8); break;
    case kTypePair: std::memcpy(dest, value, 16); break;
    case kTypePoint:
    case kTypeColor: std::memcpy(dest, value, 24); break;
    case kTypePointw: std::memcpy(dest, value, 32); break;
    // A String is assigned through its own operator, since copying its bytes would bypass the
    // class's handling of its text.
    case kTypeString:
      *static_cast<String*>(dest) = *static_cast<String const*>(value);
      break;
    default: break;
  }
}

void bilerpTyped(int type, void* dest, double u, double v, void const* values) {
  // Tested before the null check, so the error is reported even when there is no destination to
  // write to.
  if (type == kTypeEnum || type == kTypeInteger || type == kTypeString) {
    error(3, kSeverityError, "cannot interpolate integers nor strings");
    return;
  }
  if (!dest || !values) return;
  switch (type) {
    case kTypeFloat:
    case kTypePair: {
      unsigned m = doublesPerValue(type);
      double const* s = static_cast<double const*>(values);
      double* d = static_cast<double*>(dest);
      // values must hold four corners laid end to end. The single result goes to dest, with one
      // double per component.
      for (unsigned c = 0; c < m; ++c)
        d[c] = ::bilerp(u, v, s[c], s[m + c], s[2 * m + c], s[3 * m + c]);
      break;
    }
    case kTypePoint: {
      Point const* s = static_cast<Point const*>(values);
      *static_cast<Point*>(dest) = ::bilerp(u, v, s[0], s[1], s[2], s[3]);
      break;
    }
    case kTypeColor: {
      Color const* s = static_cast<Color const*>(values);
      *static_cast<Color*>(dest) = ::bilerp(u, v, s[0], s[1], s[2], s[3]);
      break;
    }
    case kTypePointw: {
      Pointw const* s = static_cast<Pointw const*>(values);
      *static_cast<Pointw*>(dest) = ::bilerp(u, v, s[0], s[1], s[2], s[3]);
      break;
    }
    default: break;
  }
}

// The three-corner form of bilerpTyped, with the same refusals. It reads three values, so it suits
// entries made by the triangle split.
void barylerpTyped(int type, void* dest, double u, double v, void const* values) {
  if (type == kTypeEnum || type == kTypeInteger || type == kTypeString) {
    error(3, kSeverityError, "cannot interpolate integers nor strings");
    return;
  }
  if (!dest || !values) return;
  switch (type) {
    case kTypeFloat:
    case kTypePair: {
      unsigned m = doublesPerValue(type);
      double const* s = static_cast<double const*>(values);
      double* d = static_cast<double*>(dest);
      for (unsigned c = 0; c < m; ++c) d[c] = ::barylerp(u, v, s[c], s[m + c], s[2 * m + c]);
      break;
    }
    case kTypePoint: {
      Point const* s = static_cast<Point const*>(values);
      *static_cast<Point*>(dest) = ::barylerp(u, v, s[0], s[1], s[2]);
      break;
    }
    case kTypeColor: {
      Color const* s = static_cast<Color const*>(values);
      *static_cast<Color*>(dest) = ::barylerp(u, v, s[0], s[1], s[2]);
      break;
    }
    case kTypePointw: {
      Pointw const* s = static_cast<Pointw const*>(values);
      *static_cast<Pointw*>(dest) = Pointw(::barylerp(u, v, s[0].x, s[1].x, s[2].x),
                                            ::barylerp(u, v, s[0].y, s[1].y, s[2].y),
                                            ::barylerp(u, v, s[0].z, s[1].z, s[2].z), 1);
      break;
    }
    default: break;
  }
}

}  // namespace

// These three methods look the token's type up on each call. The ParmList methods avoid that by
// passing the type stored in the argument's entry.
void ParmAssoc::override(void const* value) const { overrideTyped(getType(fToken), fDest, value); }

void ParmAssoc::bilerp(double u, double v, void const* values) const {
  bilerpTyped(getType(fToken), fDest, u, v, values);
}

void ParmAssoc::barylerp(double u, double v, void const* values) const {
  barylerpTyped(getType(fToken), fDest, u, v, values);
}

// ---------------------------------------------------------------- ParmList

ParmList::ParmList(TsyLong n, unsigned const* tokens, void* const* dests) {
  init(n, tokens, dests);
}

void ParmList::init(TsyLong n, unsigned const* tokens, void* const* dests) {
  // Only the destination pointers are given, and later calls write through them, so the variables
  // must outlive the list's use. A token of 0 is skipped, and a null dests array registers tokens
  // with nowhere to write.
  if (!tokens) return;
  for (TsyLong i = n - 1; i >= 0; --i)
    if (tokens[i]) add(tokens[i], dests ? dests[i] : nullptr);
}

void ParmList::init(ParmBlockEntry const* block) {
  if (!block) return;
  for (; block->token; ++block) add(block->token, block->dest);
}

void ParmList::override(ArgList const& args) const {
  // The loop runs over the arguments, not the parameters, so a parameter that no argument names
  // keeps its present value, which serves as its default. An argument no parameter is registered
  // for is ignored.
  for (ArgListIterator it(args); it; ++it) {
    ArgAssoc const* a = it.current();
    // Varying entries are left to bilerp, since their value depends on u and v while a constant
    // can be set without them.
    if (a->cls() != kClassConst || !a->fValues || a->fCount < 1) continue;
    if (ParmAssoc const* p = find(a->fToken)) overrideTyped(a->type(), p->fDest, a->fValues);
  }
}

void ParmList::bilerp(double u, double v, ArgList const& args) const {
  for (ArgListIterator it(args); it; ++it) {
    ArgAssoc const* a = it.current();
    // Three values are the least that can be interpolated. Entries with fewer leave their variable
    // untouched, as do those of any class other than varying.
    if (a->cls() != kClassVary || !a->fValues || a->fCount < 3) continue;
    ParmAssoc const* p = find(a->fToken);
    if (!p) continue;
    // The count tells the shape: exactly 3 values are a triangle's corners and are blended
    // barycentrically, while 4 or more are read as a quadrilateral's first four corners.
    if (a->fCount < 4)
      barylerpTyped(a->type(), p->fDest, u, v, a->fValues);
    else
      bilerpTyped(a->type(), p->fDest, u, v, a->fValues);
  }
}
