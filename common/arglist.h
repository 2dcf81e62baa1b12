// Parameter lists. ArgList copies a request's parameter list (token ids and
// pointers to value arrays) into owned, typed entries whose value count
// follows from the token's storage class; primitives hold it, split it with
// themselves and project it into other spaces. ParmList binds token ids to
// the addresses of members (of a shader or a map) that receive values:
// uniform values are copied in (override), varying values interpolated in
// (bilerp).
#ifndef TSY_COMMON_ARGLIST_H
#define TSY_COMMON_ARGLIST_H

#include "common/list.h"
#include "common/platform.h"

class Matrix;

// One (token, value pointer) pair of a block; a block ends with token 0.
// The variadic entry points collect their pairs into such a block.
struct ArgBlockEntry {
  unsigned token;
  void const* value;
};

// One parameter: a token with an owned array of values of the token's type.
// Element layout by TokenType: enum and integer TsyLong; float one double;
// string a single String (count 1); pair two doubles; point a Point; pointw
// a Pointw; color a Color (RGB). An entry whose token is 0, whose data is
// null or whose type is none or unknown holds no values.
class ArgAssoc {
 public:
  // Copies the values at data; the count follows from the token's class:
  // const nconst, vary nvary, vertex nvertex, none 1. Colours are read in
  // the interface's colour samples and stored as RGB.
  ArgAssoc(unsigned token, void const* data, unsigned nvary, unsigned nconst, unsigned nvertex);
  ArgAssoc() : ArgAssoc(0, nullptr, 1, 1, 1) {}
  ArgAssoc(ArgAssoc const& other);
  // Deep copy: entries never share their values.
  ArgAssoc& operator=(ArgAssoc const& other);
  // Four values at the corners (umin, vmin), (umax, vmin), (umin, vmax),
  // (umax, vmax) of a sub-patch, bilinear in src's four corner values;
  // float, pair, point, pointw (w = 1), color. Other types, or a src with
  // fewer than four values: empty.
  ArgAssoc(double umin, double umax, double vmin, double vmax, ArgAssoc const& src);
  // Three values at the corners (ua, va), (ub, vb), (uc, vc) of a
  // sub-triangle, barycentric in src's three values; same types as above.
  ArgAssoc(double ua, double va, double ub, double vb, double uc, double vc, ArgAssoc const& src);
  // n values, value k being src's value index[k]; float, pair, point,
  // pointw, color. Other types, n < 1, or an index outside src's values:
  // empty (the last reported).
  ArgAssoc(TsyLong n, TsyLong const* index, ArgAssoc const& src);
  // Value k of src alone, any type (a string entry, which holds one value,
  // is copied). k outside src's values: empty.
  ArgAssoc(ArgAssoc const& src, unsigned k);
  ~ArgAssoc();

  // Normals and planes (tokens 4, 5) by the upper 3x3 of the inverse
  // transpose of M; other point-typed entries by M with the division by w.
  void project(Matrix const& M);

  unsigned token() const { return fToken; }
  unsigned count() const { return fCount; }
  void* values() const { return fValues; }
  // The token's TokenType and TokenClass (looked up once, at construction).
  int type() const { return fType; }
  int cls() const { return fClass; }

  unsigned fToken;
  void* fValues;     // owned, null when empty
  unsigned fCount;

 private:
  void release();
  void copyFrom(ArgAssoc const& other);
  int fType;
  int fClass;
};

inline int operator==(ArgAssoc const& a, ArgAssoc const& b) { return a.fToken == b.fToken; }

typedef ListIterator<ArgAssoc> ArgListIterator;

class ArgList : public List<ArgAssoc> {
 public:
  ArgList(TsyLong n, unsigned const* tokens, void* const* values, unsigned nvary, unsigned nconst,
          unsigned nvertex);
  ArgList() : ArgList(0, nullptr, nullptr, 1, 1, 1) {}
  // Copies of the entries, in reverse order.
  ArgList(ArgList const& other) : List<ArgAssoc>() { prependCopies(other); }
  // Empties this list, then copies other's entries in their order, so that
  // find answers as it does on other (entries and values are never shared).
  ArgList& operator=(ArgList const& other) {
    if (this != &other) {
      flush();
      appendCopies(other);
    }
    return *this;
  }
  ~ArgList() { flush(); }

  // Entries for tokens[i] (token 0 skipped) put at the head for i = n-1 down
  // to 0: they end up in input order, in front of existing entries.
  void init(TsyLong n, unsigned const* tokens, void* const* values, unsigned nvary,
            unsigned nconst, unsigned nvertex);
  // Pairs of a block ended by token 0, each put at the head (the list ends
  // up in reverse block order).
  void init(ArgBlockEntry const* block, unsigned nvary, unsigned nconst, unsigned nvertex);
  // Copies of other's entries, each put at the head (reverse order).
  void init(ArgList const& other);
  short add(unsigned token, void const* data, unsigned nvary, unsigned nconst, unsigned nvertex);
  short add(ArgAssoc const& entry) { return List<ArgAssoc>::add(entry); }
  // The first entry with token, or null.
  ArgAssoc* find(unsigned token) const;
  // Removes and frees the first entry with token; 1 when found.
  short detach(unsigned token);
  void project(Matrix const& M);
  // For each entry of src from its head: varying entries as sub-patch (or
  // sub-triangle, or picked) entries, all others copied whole; each put at
  // the head of this list.
  void split(double umin, double umax, double vmin, double vmax, ArgList const& src);
  void split(double ua, double va, double ub, double vb, double uc, double vc, ArgList const& src);
  void split(TsyLong n, TsyLong const* index, ArgList const& src);
  // The face form of the index split, for a piece made of the vertices
  // index[0..n-1] of face `face` of a mesh: varying and vertex entries
  // picked by the indices, uniform entries of more than one value cut to
  // the face's own value, all others copied whole.
  void splitFace(TsyLong n, TsyLong const* index, TsyLong face, ArgList const& src);
};

// 1 when exactly one of tokens[0..n-1] is one of the required tokens given
// from `required` up to a terminating 0. None: error 14 "required argument
// missing"; more: error 12 "required argument specified %u times"; result 0.
int verify(TsyLong n, unsigned const* tokens, void* const* values, unsigned required, ...);

// A binding of a token to the address that receives its value (not owned).
class ParmAssoc {
 public:
  ParmAssoc(unsigned token, void* dest) : fToken(token), fDest(dest) {}
  ParmAssoc() : fToken(0), fDest(nullptr) {}

  // Copies one value of the token's type from value to the destination.
  void override(void const* value) const;
  // The destination becomes the bilinear interpolation at (u, v) of the four
  // corner values at values; integers, enums and strings are refused.
  void bilerp(double u, double v, void const* values) const;
  // The same with the three corner values of a triangle.
  void barylerp(double u, double v, void const* values) const;

  unsigned fToken;
  void* fDest;
};

inline int operator==(ParmAssoc const& a, ParmAssoc const& b) { return a.fToken == b.fToken; }

// One (token, destination) pair of a binding block; a block ends with token 0.
struct ParmBlockEntry {
  unsigned token;
  void* dest;
};

typedef ListIterator<ParmAssoc> ParmListIterator;

class ParmList : public List<ParmAssoc> {
 public:
  ParmList(TsyLong n, unsigned const* tokens, void* const* dests);
  ParmList() : ParmList(0, nullptr, nullptr) {}
  // Bindings in reverse order.
  ParmList(ParmList const& other) : List<ParmAssoc>() { prependCopies(other); }
  // Empties this list, then copies other's bindings in their order.
  ParmList& operator=(ParmList const& other) {
    if (this != &other) {
      flush();
      appendCopies(other);
    }
    return *this;
  }
  ~ParmList() { flush(); }

  // Bindings of tokens[i] (token 0 skipped) for i = n-1 down to 0, each at
  // the head (input order).
  void init(TsyLong n, unsigned const* tokens, void* const* dests);
  // Pairs ended by token 0, each put at the head.
  void init(ParmBlockEntry const* block);
  short add(unsigned token, void* dest) { return List<ParmAssoc>::add(ParmAssoc(token, dest)); }
  short add(ParmAssoc const& binding) { return List<ParmAssoc>::add(binding); }
  ParmAssoc* find(unsigned token) const { return List<ParmAssoc>::find(ParmAssoc(token, nullptr)); }

  // Every const entry of args with a binding: its first value copied in.
  void override(ArgList const& args) const;
  // Every vary entry of args with a binding: interpolated at (u, v), by the
  // triangle form when it holds fewer than 4 values.
  void bilerp(double u, double v, ArgList const& args) const;
};

#endif
