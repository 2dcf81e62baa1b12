// The geometric requests of the scene: each checks the nesting state and
// its arguments, then completes the primitive held by a motion block with
// its shutter-close shape, or makes a new primitive and adds it.
#include <cstdint>

#include "common/enums.h"
#include "common/error.h"
#include "core/geometry/bicubic.h"
#include "core/geometry/generalpolygon.h"
#include "core/geometry/nurb.h"
#include "core/geometry/object.h"
#include "core/geometry/patch.h"
#include "core/geometry/patchmesh.h"
#include "core/geometry/polygon.h"
#include "core/geometry/primitive.h"
#include "core/geometry/quadric.h"
#include "core/render/scene.h"
#include "core/state/state.h"

namespace {

// These codes go to error() as its first argument, except kCodePrimitive, which allowed() passes
// to the state's verify.
constexpr TsyLong kCodePrimitive = 8;
constexpr TsyLong kCodeBadArgument = 11;
constexpr TsyLong kCodeInconsistent = 12;

// The nesting check of every geometric request (counted in a motion block).
bool allowed(uint16_t mask) { return gState && gState->verify(mask, kCodePrimitive); }

// The largest count of values a request may make (counts are 32-bit).
constexpr int64_t kMostValues = 2147483647;

// The result is false in every case, so a check can report and fail in one return statement. The
// void requests ignore it and return by themselves.
bool refuseNegativeCount(TsyLong n) {
  error(kCodeBadArgument, kSeverityError, "negative count %ld", static_cast<long>(n));
  return false;
}

// The count comes in 64 bits because the values refused here no longer fit in 32.
bool refuseTooMany(int64_t values) {
  error(kCodeBadArgument, kSeverityError, "%lld values is more than 2147483647",
        static_cast<long long>(values));
  return false;
}

// Sums the n counts (64-bit); false, reported, for a missing array, a
// negative count or a sum past the 32-bit counts.
bool sumCounts(TsyLong n, TsyLong const* counts, int64_t& sum) {
  sum = 0;
  // A null array is accepted when n is 0, and the sum is then 0.
  if (n > 0 && !counts) {
    error(kCodeBadArgument, kSeverityError, "counts missing");
    return false;
  }
  for (TsyLong i = 0; i < n; ++i) {
    if (counts[i] < 0) return refuseNegativeCount(counts[i]);
    sum += counts[i];
  }
  // The limit is tested on the 64-bit sum, after the additions: counts of 2000000000 and
  // 2000000000 give 4000000000, which is refused instead of wrapping round.
  if (sum > kMostValues) return refuseTooMany(sum);
  return true;
}

// Checks n vertex indices: false, reported, for a missing array, a
// negative index or a vertex count past the 32-bit counts.
bool checkIndices(int64_t n, TsyLong const* indices) {
  // n is the sum of the vertex counts, so the caller's array must hold at least that many entries;
  // its real length cannot be checked here.
  if (n > 0 && !indices) {
    error(kCodeBadArgument, kSeverityError, "vertex indices missing");
    return false;
  }
  // Starting at -1 makes an empty list imply 0 vertices. Indices 0, 4, 2 leave 4 here, which
  // implies 5 vertices.
  int64_t largest = -1;
  for (int64_t k = 0; k < n; ++k) {
    if (indices[k] < 0) {
      error(kCodeBadArgument, kSeverityError, "negative vertex index %ld",
            static_cast<long>(indices[k]));
      return false;
    }
    if (indices[k] > largest) largest = indices[k];
  }
  // The vertex count is one more than the largest index, so index 2147483647 is already too large:
  // it would need 2147483648 vertices.
  if (largest + 1 > kMostValues) return refuseTooMany(largest + 1);
  return true;
}

// Reports the faces that are left out for having fewer than 3 vertices.
void reportShortFaces(int64_t faces) {
  if (faces > 0)
    error(kCodeBadArgument, kSeverityError, "faces of fewer than 3 vertices left out: %ld",
          static_cast<long>(faces));
}

}  // namespace

// T is named by the caller and the two callables are deduced. At most one of them runs: close on a
// held primitive of type T, or make when there is nothing to complete. Call this only after
// allowed() has succeeded, since gState is used without a null test, and after the arguments are
// checked, so that a refused request leaves the held primitive as it was.
template <class T, class Make, class Close>
void Scene::request(Make make, Close close) {
    if (fBlurred && gState->inMotion()) {
        Primitive* held = fBlurred;
        // The member is cleared before the outcome is known, because the primitive is either
        // inserted or deleted below and must not stay reachable through fBlurred.
        fBlurred = nullptr;
        // The cast gives null when the held primitive is not a T. A cone request that meets a held
        // sphere ends in the error branch: the sphere is deleted and no cone is made.
        if (T* same = dynamic_cast<T*>(held)) {
            // The close shape is set before the insertion, so insert receives a primitive that has
            // both shapes.
            close(same);
            insert(same);
        } else {
            error(kCodeInconsistent, kSeverityError, "blurred primitives must be of the same type");
            delete held;
        }
        return;
    }
    // make runs only on this path, so completing a held primitive never allocates a second one.
    add(make());
}

void Scene::polygon(TsyLong nvertices, TsyLong n, unsigned int const* tokens,
                    void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    // Negative counts are caught before the minimum so that the message gives the number: -1 is
    // reported as a negative count, 2 as too few vertices.
    if (nvertices < 0) {
        refuseNegativeCount(nvertices);
        return;
    }
    if (nvertices < 3) {
        error(kCodeBadArgument, kSeverityError, "polygon needs at least 3 vertices");
        return;
    }
    if (!Polygon::verify(n, tokens, values)) return;
    // The lambdas capture by reference, which is sound because request calls them before it
    // returns and does not keep them.
    request<Polygon>([&] { return new Polygon(nvertices, n, tokens, values); },
                     [&](Polygon* p) { p->setClose(nvertices, n, tokens, values); });
}

void Scene::generalPolygon(TsyLong nloops, TsyLong const* nvertices, TsyLong n,
                           unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    if (nloops < 0) {
        refuseNegativeCount(nloops);
        return;
    }
    if (nloops == 0) {
        error(kCodeBadArgument, kSeverityError, "general polygon needs at least one loop");
        return;
    }
    int64_t vertices;
    // The sum itself is not used afterwards. The call is made for its checks, and it must come
    // before the loop below, which reads nvertices without a null test.
    if (!sumCounts(nloops, nvertices, vertices)) return;
    // One short loop refuses the whole polygon, whereas the mesh requests count such faces and
    // carry on with the rest.
    for (TsyLong l = 0; l < nloops; ++l) {
        if (nvertices[l] < 3) {
            error(kCodeBadArgument, kSeverityError,
                  "general polygon loop needs at least 3 vertices");
            return;
        }
    }
    if (!GeneralPolygon::verify(n, tokens, values)) return;
    request<GeneralPolygon>(
        [&] { return new GeneralPolygon(nloops, nvertices, n, tokens, values); },
        [&](GeneralPolygon* p) { p->setClose(nloops, nvertices, n, tokens, values); });
}

void Scene::polygonMesh(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices,
                        TsyLong n, unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    if (npolys < 0) {
        refuseNegativeCount(npolys);
        return;
    }
    int64_t indices;
    // An empty mesh is dropped without a message. The order of the tests matters: sumCounts sets
    // indices, which tells checkIndices how many entries to read. Face counts 4 and 3 make it
    // check 7 indices.
    if (npolys == 0 || !sumCounts(npolys, nvertices, indices) || !checkIndices(indices, vertices))
        return;
    int64_t shortFaces = 0;
    // Counts 4, 2, 3 give one short face. The arrays are still passed on whole, with the short
    // face in them.
    for (TsyLong f = 0; f < npolys; ++f)
        if (nvertices[f] < 3) ++shortFaces;
    if (!PolygonMesh::verify(n, tokens, values)) return;
    // Reported only once the parameters have passed, so a mesh refused for those does not also
    // complain of its faces.
    reportShortFaces(shortFaces);
    // With no usable face left there is nothing to make, and a held primitive is not touched.
    if (shortFaces == npolys) return;
    request<PolygonMesh>(
        [&] { return new PolygonMesh(npolys, nvertices, vertices, n, tokens, values); },
        [&](PolygonMesh* p) { p->setClose(npolys, nvertices, vertices, n, tokens, values); });
}

void Scene::generalPolygonMesh(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                               TsyLong const* vertices, TsyLong n, unsigned int const* tokens,
                               void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    if (npolys < 0) {
        refuseNegativeCount(npolys);
        return;
    }
    int64_t loops, indices;
    // Each sum is the length of the next array: nloops 2, 1 means 3 entries in nvertices, and if
    // those are 4, 3, 5 then vertices has 12. The narrowing cast is sound because sumCounts has
    // already refused sums above 2147483647.
    if (npolys == 0 || !sumCounts(npolys, nloops, loops) ||
        !sumCounts(static_cast<TsyLong>(loops), nvertices, indices) ||
        !checkIndices(indices, vertices))
        return;
    // Faces without a loop, or with a loop of fewer than 3 vertices.
    int64_t shortFaces = 0;
    // Index in nvertices of the current face's first loop.
    TsyLong loop = 0;
    for (TsyLong f = 0; f < npolys; ++f) {
        // With nloops 2, 0, 1 and nvertices 4, 2, 3, the first face fails on its loop of 2, the
        // second has no loop, and the third reads entry 2 and is complete, so shortFaces ends at
        // 2.
        bool complete = nloops[f] > 0;
        for (TsyLong l = 0; l < nloops[f]; ++l)
            if (nvertices[loop + l] < 3) complete = false;
        // The step is taken for incomplete faces too; otherwise later faces would read the loops
        // of earlier ones.
        loop += nloops[f];
        if (!complete) ++shortFaces;
    }
    if (!GeneralPolygonMesh::verify(n, tokens, values)) return;
    reportShortFaces(shortFaces);
    if (shortFaces == npolys) return;
    request<GeneralPolygonMesh>(
        [&] {
            return new GeneralPolygonMesh(npolys, nloops, nvertices, vertices, n, tokens, values);
        },
        [&](GeneralPolygonMesh* p) {
            p->setClose(npolys, nloops, nvertices, vertices, n, tokens, values);
        });
}

void Scene::patch(int type, TsyLong n, unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    if (type != kPatchBilinear && type != kPatchBicubic) {
        error(kCodeBadArgument, kSeverityError, "type must be bilinear or bicubic");
        return;
    }
    if (!Patch::verify(n, tokens, values)) return;
    // Each type has its own class, and request looks for the class of this call's type when it
    // completes a held patch.
    if (type == kPatchBilinear) {
        request<BilinearPatch>([&] { return new BilinearPatch(n, tokens, values); },
                               [&](BilinearPatch* p) { p->setClose(n, tokens, values); });
        return;
    }
    request<BicubicPatch>([&] { return new BicubicPatch(n, tokens, values); },
                          [&](BicubicPatch* p) { p->setClose(n, tokens, values); });
}

void Scene::patchMesh(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                      unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    // The counts, type and wrap modes are all left to this check, so no separate test for negative
    // counts is made here.
    if (!PatchMesh::verify(type, nu, uwrap, nv, vwrap, n, tokens, values)) return;
    request<PatchMesh>(
        [&] { return new PatchMesh(type, nu, uwrap, nv, vwrap, n, tokens, values); },
        [&](PatchMesh* p) { p->setClose(type, nu, uwrap, nv, vwrap, n, tokens, values); });
}

void Scene::nurb(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
                 double const* vknot, double vmin, double vmax, TsyLong n,
                 unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    // The orders are passed twice because a single patch has as many control points in each
    // direction as its order: uorder 4 stands for nu 4 as well.
    if (!NurbMesh::verify(uorder, uorder, uknot, umin, umax, vorder, vorder, vknot, vmin, vmax, n,
                          tokens, values))
        return;
    request<Nurb>(
        [&] {
            return new Nurb(uorder, uknot, umin, umax, vorder, vknot, vmin, vmax, n, tokens,
                            values);
        },
        [&](Nurb* p) {
            p->setClose(uorder, uknot, umin, umax, vorder, vknot, vmin, vmax, n, tokens, values);
        });
}

void Scene::nurbMesh(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                     TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                     TsyLong n, unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    if (!NurbMesh::verify(nu, uorder, uknot, umin, umax, nv, vorder, vknot, vmin, vmax, n, tokens,
                          values))
        return;
    request<NurbMesh>(
        [&] {
            return new NurbMesh(nu, uorder, uknot, umin, umax, nv, vorder, vknot, vmin, vmax, n,
                                tokens, values);
        },
        [&](NurbMesh* p) {
            p->setClose(nu, uorder, uknot, umin, umax, nv, vorder, vknot, vmin, vmax, n, tokens,
                        values);
        });
}

void Scene::sphere(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                   unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    // As in the other quadrics, setClose takes the dimensions alone. The parameter list of the
    // closing call is not used, so the primitive variables come from the first call.
    request<Sphere>(
        [&] { return new Sphere(radius, zmin, zmax, thetamax, n, tokens, values); },
        [&](Sphere* p) { p->setClose(radius, zmin, zmax, thetamax); });
}

void Scene::cone(double radius, double height, double cutheight, double thetamax, TsyLong n,
                 unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    request<Cone>(
        [&] { return new Cone(radius, height, cutheight, thetamax, n, tokens, values); },
        [&](Cone* p) { p->setClose(radius, height, cutheight, thetamax); });
}

void Scene::cylinder(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                     unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    request<Cylinder>(
        [&] { return new Cylinder(radius, zmin, zmax, thetamax, n, tokens, values); },
        [&](Cylinder* p) { p->setClose(radius, zmin, zmax, thetamax); });
}

void Scene::hyperboloid(double const* point1, double const* point2, double thetamax, TsyLong n,
                        unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    // The points are arrays, unlike the plain numbers of the other quadrics, so they are tested
    // before either lambda can pass them on.
    if (!point1 || !point2) {
        error(kCodeBadArgument, kSeverityError, "hyperboloid needs two points");
        return;
    }
    request<Hyperboloid>(
        [&] { return new Hyperboloid(point1, point2, thetamax, n, tokens, values); },
        [&](Hyperboloid* p) { p->setClose(point1, point2, thetamax); });
}

void Scene::paraboloid(double rmax, double zmin, double zmax, double thetamax, TsyLong n,
                       unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    // Zero is tested with a tolerance: 5e-11 is refused, 1e-9 is accepted.
    if (zmax > -1e-10 && zmax < 1e-10) {
        error(kCodeBadArgument, kSeverityError, "zmax may not equal 0");
        return;
    }
    // The product is negative only when the two heights have opposite signs: -1 and 2 are refused,
    // while zmin 0 gives 0 and passes.
    if (zmin * zmax < 0) {
        error(kCodeBadArgument, kSeverityError, "paraboloid may not cross z plane, use two");
        return;
    }
    request<Paraboloid>(
        [&] { return new Paraboloid(rmax, zmin, zmax, thetamax, n, tokens, values); },
        [&](Paraboloid* p) { p->setClose(rmax, zmin, zmax, thetamax); });
}

void Scene::disk(double inner, double outer, double thetamax, TsyLong n,
                 unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    request<Disk>([&] { return new Disk(inner, outer, thetamax, n, tokens, values); },
                  [&](Disk* p) { p->setClose(inner, outer, thetamax); });
}

void Scene::torus(double majorradius, double minorradius, double phimin, double phimax,
                  double thetamax, TsyLong n, unsigned int const* tokens, void* const* values) {
    if (!allowed(kMaskPrimitive)) return;
    request<Torus>(
        [&] {
            return new Torus(majorradius, minorradius, phimin, phimax, thetamax, n, tokens,
                             values);
        },
        [&](Torus* p) { p->setClose(majorradius, minorradius, phimin, phimax, thetamax); });
}

void Scene::procedural(void* data, double const* bound, void (*subdivide)(void*, double),
                       void (*freeData)(void*)) {
    // Unlike the other requests, a refusal here has work to do, because data arrives with its own
    // release function.
    if (!allowed(kMaskProcedural)) {
        // The client handed its data over to the renderer; give it back.
        if (freeData) freeData(data);
        return;
    }
    // This goes straight to add, so a procedural never completes a held primitive. The new object
    // receives freeData along with data, so data must not be released here as well.
    add(new Procedural(data, bound, subdivide, freeData));
}

void Scene::objectInstance(void const* handle) {
    if (!allowed(kMaskInstance)) return;
    // The handle was checked against the live definitions by the caller.
    Object const* definition = static_cast<Object const*>(handle);
    // A copy is added and the definition itself is left unchanged, so the same handle can be
    // instanced again.
    add(new Object(*definition));
}
