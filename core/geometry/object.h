// The two primitives that hold no surface of their own: a retained object
// (a definition collecting the primitives requested inside it, and its
// instances, each a set of copies placed with the state current at the
// call) and a client's procedural primitive (a bound and two callbacks that
// make ordinary requests while the frame renders).
//
// Ownership: a definition belongs to the graphics state's object list of
// the level it was made in and owns its members; an instance owns its
// copies until its split hands them to the scene. A procedural's client
// data is shared by count between a definition's member and its copies, so
// the client's free callback runs exactly once, when the last holder has
// been subdivided or deleted.
#ifndef TSY_CORE_GEOMETRY_OBJECT_H
#define TSY_CORE_GEOMETRY_OBJECT_H

#include <cstdint>

#include "common/list.h"
#include "core/geometry/primitive.h"

class Object : public Primitive {
 public:
  // A definition: the current state, no members yet.
  Object();
  // An instance of a definition: a context of its own bound to the current
  // state with the next serial, shared by copies of every member.
  explicit Object(Object const& definition);
  ~Object() override;

  int type() const override;
  // The union of the members' bounds, clipped to the user bound of the
  // instance's attributes (grown by their displacement bound).
  Boundw bound() const override;
  short diceable(double) override;
  // Hands every member to the scene; the object holds none afterwards.
  void split() override;

  // Adds a member to a definition: the first fixes the type, one of
  // another type is reported and deleted.
  void add(Primitive* p);

  int memberType() const { return fMemberType; }
  List<Primitive*> const& members() const { return fMembers; }

 private:
  int fMemberType;
  List<Primitive*> fMembers;  // owned; new members are prepended
};

typedef void (*ProceduralSubdivide)(void* data, double detail);
typedef void (*ProceduralFree)(void* data);

class Procedural : public Primitive {
 public:
  // bound: xmin, xmax, ymin, ymax, zmin, zmax in object space (null: the
  // whole space), clipped to the user bound and grown by the displacement
  // bound of the current attributes.
  Procedural(void* data, double const* bound, ProceduralSubdivide subdivide, ProceduralFree free);
  // A copy for an instance: shares the client data (one more holder).
  Procedural(Procedural const& other);
  ~Procedural() override;

  int type() const override;
  Boundw bound() const override;
  short diceable(double) override;
  // Calls subdivide with the raster area of the bound as its detail (1e38
  // when the bound reaches the eye plane) on a level of the graphics state
  // of its own holding the procedural's state, then drops its hold of the
  // client data (free runs when it was the last).
  void split() override;
  Primitive* copy() const override;

  // The detail split would pass now.
  double detail() const;

 private:
  struct Client {
    void* data;
    ProceduralSubdivide subdivide;
    ProceduralFree free;
    uint32_t holders;
  };
  void release();

  Client* fClient;  // null once released
  Boundw fBound;    // object space
};

// True while a procedural's subdivide callback runs: the requests that
// would end or restart the render in progress are refused then.
bool inSubdivideCallback();

#endif
