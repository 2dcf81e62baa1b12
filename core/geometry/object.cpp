// Retained objects and procedural primitives.
#include "core/geometry/object.h"

#include "common/error.h"
#include "common/matrix.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "core/state/state.h"

namespace {

constexpr TsyLong kCodeBadNesting = 5;
constexpr TsyLong kCodeInconsistent = 12;

// A count rather than a flag, so it stays above zero until the outermost callback returns if one
// split runs inside another.
int gSubdivideDepth = 0;

// Depth of field widening of a camera-space bound.
void focus(Boundw& b) {
  if (gOption) b.focus(gOption->fLensRadius, gOption->fFocalDistance);
}

}  // namespace

bool inSubdivideCallback() { return gSubdivideDepth > 0; }

// ---------------------------------------------------------------------------
// Object

Object::Object() : Primitive(), fMemberType(kPrimitiveNone) {}

Object::Object(Object const& definition) : Primitive(), fMemberType(definition.fMemberType) {
  // Primitive() gave the instance a context of the current state with the
  // next serial; every copy shares it, so that all of them render with the
  // state of this call and no other primitive's context is touched.
  for (ListIterator<Primitive*> it(definition.fMembers); it; ++it) {
    Primitive* c = (*it.current())->copy();
    // A member whose copy() yields null is left out of the instance, and the remaining members are
    // still copied.
    if (!c) continue;
    c->shareContext(fContext);
    fMembers.add(c);
  }
}

Object::~Object() {
  for (ListIterator<Primitive*> it(fMembers); it; ++it) delete *it.current();
}

int Object::type() const { return kPrimitiveObject; }

short Object::diceable(double) { return 0; }

Boundw Object::bound() const {
  // Starts inverted, each minimum at 1e38 and each maximum at -1e38, so the first merge replaces
  // it: a member spanning x from -1 to 2 gives exactly -1 to 2. With no members there is nothing
  // to replace it.
  Boundw u(1e38, -1e38, 1e38, -1e38, 1e38, -1e38, 1e38, -1e38);
  for (ListIterator<Primitive*> it(fMembers); it; ++it) u.merge((*it.current())->bound());
  Attrib const& attr = *attrib();
  if (attr.fBound.set) {
    Boundw b = attr.fBound;
    b.expand(attr.fDisplacementBound);
    focus(b);
    b *= transform()->fMatrix;
    u.intersect(b);
  }
  focus(u);
  return u;
}

void Object::split() {
  // The members go to the scene; the list is emptied first so that the
  // object never deletes what the scene now owns.
  List<Primitive*> members = fMembers;
  fMembers.flush();
  for (ListIterator<Primitive*> it(members); it; ++it) addPiece(*it.current());
}

// Takes ownership of p on every path. A mismatched primitive is deleted here, so the caller must
// not touch p afterwards.
void Object::add(Primitive* p) {
  if (!p) return;
  if (fMemberType == kPrimitiveNone) fMemberType = p->type();
  if (p->type() != fMemberType) {
    error(kCodeInconsistent, kSeverityError, "all object primitives must be of the same type");
    delete p;
    return;
  }
  fMembers.add(p);
}

// ---------------------------------------------------------------------------
// Procedural

Procedural::Procedural(void* data, double const* bound, ProceduralSubdivide subdivide,
                       ProceduralFree free)
    : Primitive(), fClient(new Client{data, subdivide, free, 1}) {
  fBound = bound ? Boundw(Bound(bound), 1, 1) : Boundw();
  Attrib const& attr = *attrib();
  // Clip first, grow second: with an xmax of 2, a user bound of 1 and a displacement of 0.1, the
  // result is 1.1. The other order would cut the displacement margin off again at 1.
  fBound.intersect(attr.fBound);
  fBound.expand(attr.fDisplacementBound);
}

Procedural::Procedural(Procedural const& other)
    : Primitive(other), fClient(other.fClient), fBound(other.fBound) {
  if (fClient) ++fClient->holders;
}

Procedural::~Procedural() { release(); }

// Clearing fClient first makes a second call harmless, so split followed by the destructor drops
// one hold, not two. A definition's member with two copies has 3 holders: two splits leave 1, and
// deleting the member then runs free.
void Procedural::release() {
  Client* c = fClient;
  fClient = nullptr;
  if (!c || --c->holders > 0) return;
  if (c->free) c->free(c->data);
  delete c;
}

int Procedural::type() const { return kPrimitiveProcedural; }

short Procedural::diceable(double) { return 0; }

Primitive* Procedural::copy() const { return new Procedural(*this); }

Boundw Procedural::bound() const {
  Boundw b = fBound;
  b *= transform()->fMatrix;
  // With a closing transform, the bound must cover the primitive at both ends of its motion, so
  // the two transformed boxes are merged.
  if (Transform const* close = transformClose()) {
    Boundw c = fBound;
    c *= close->fMatrix;
    b.merge(c);
  }
  focus(b);
  return b;
}

double Procedural::detail() const {
  Boundw r = bound();
  r *= gCameraToRaster;
  // Must precede homogenize, since dividing by a w near or below zero gives no usable raster
  // extent.
  if (r.wmin < 1e-10) return 1e38;
  r.homogenize();
  return (r.xmax - r.xmin) * (r.ymax - r.ymin);
}

void Procedural::split() {
  // The callback cannot run here, but the hold is still dropped so that the client data is not
  // kept alive.
  if (!fClient || !gState) {
    release();
    return;
  }
  double const d = detail();
  State::CallbackMark const mark =
      gState->enterCallback(*attrib(), *transform(), transformClose());
  // Requests made by the callback report without a function name. The saved name is put back
  // before the nesting warning, which therefore carries the outer request's name.
  char const* name = setErrorFuncName(nullptr);
  ++gSubdivideDepth;
  if (fClient->subdivide) fClient->subdivide(fClient->data, d);
  --gSubdivideDepth;
  // Only after subdivide has returned, because this may free the data the callback was using.
  release();
  setErrorFuncName(name);
  // Returns how many blocks the callback left open: an attribute, a matrix and an object block
  // give 3.
  int const open = gState->leaveCallback(mark);
  if (open > 0)
    error(kCodeBadNesting, kSeverityWarning, "procedural left %d open blocks, closing them", open);
}
