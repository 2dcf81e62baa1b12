// The graphics state: the stacks of nesting modes, transforms, shutter-close
// transforms, attribute sets, option sets, light lists and object lists, and
// the nesting check every scene-describing request passes first. There is
// one instance, gState. Also the three shared snapshots of the current
// transform, close transform and attribute set that primitives and shaders
// keep: a snapshot is copied anew only after the live object changed.
#ifndef TSY_CORE_STATE_STATE_H
#define TSY_CORE_STATE_STATE_H

#include <cstdint>

#include "common/list.h"
#include "common/platform.h"

class Transform;
class Attrib;
class Option;
class Light;
class Primitive;

// Nesting modes, one bit each so that a set of modes is a mask.
enum NestingMode : uint16_t {
  ModeBegun = 1,
  ModeFrame = 2,
  ModeScene = 4,
  ModeAttribute = 8,
  ModeMatrix = 16,
  ModeSolid = 32,
  ModeObject = 64,
  ModeMotion = 128
};

// Masks and codes of the nesting check.
constexpr uint16_t kMaskOption = 3;          // code 6
constexpr uint16_t kMaskAttrib = 191;        // code 7 (attributes and transforms)
constexpr uint16_t kMaskPrimitive = 252;     // code 8
constexpr uint16_t kMaskProcedural = 124;    // code 8
constexpr uint16_t kMaskInstance = 60;       // code 8
constexpr uint16_t kMaskFrameBegin = 1;      // code 9
constexpr uint16_t kMaskSceneBegin = 3;      // code 9
constexpr uint16_t kMaskBlockBegin = 63;     // code 9 (attribute, matrix, object, motion,
                                             // mark space, project points)
constexpr uint16_t kMaskSolidBegin = 60;     // code 9

class State {
 public:
  // Empty stacks, then init.
  State();
  ~State();
  State(State const&) = delete;
  State& operator=(State const&) = delete;

  // The reset: every stack back to one default level, the camera matrices
  // to their defaults, the scene flushed and any open image output closed.
  void init();

  // The nesting check: 1 when the current mode is in mask (counting the
  // request inside a motion block, at most two), else reports code with
  // severity error and returns 0.
  short verify(uint16_t mask, TsyLong code);

  // The blocks: 1 done, 0 refused by the nesting check (nothing changed).
  short frameBegin();
  short frameEnd();
  short sceneBegin();
  short sceneEnd();
  short attributePush();
  short attributePop();
  short matrixPush();
  short matrixPop();
  short solidBegin();
  short solidEnd();
  // The new object's handle, or null when refused.
  void* objectBegin();
  short objectEnd();
  short motionBegin();
  short motionEnd();

  // 1 inside a motion block once a request of it passed the check.
  short inMotion() const;
  // The current nesting mode.
  uint16_t mode() const;
  // Requests of the current motion block that passed the check.
  uint16_t motionCount() const { return fMotionCount; }

  // Prepends a light to the light list of the top frame or world level; it
  // is deleted when that level closes.
  void addLight(Light* light);
  // Whether a handle is a light or an object of an open level.
  bool isLiveLight(void const* handle) const;
  bool isLiveObject(void const* handle) const;

 protected:
  // Deletes the lights and objects of the top level and pops both lists.
  void popLightAndObj();

 private:
  template <class T>
  struct Level {
    Level* fNext;
    T* fValue;
  };
  struct ModeLevel {
    ModeLevel* fNext;
    uint16_t fMode;
  };
  struct ListLevel {
    ListLevel* fNext;
    List<Light*> fLights;
    List<Primitive*> fObjects;  // object definitions (owned)
  };

  void discardAll();
  // A world block that is still open when the state is reset or ended
  // never renders: says so, naming the image, and drops the image output's
  // unfinished file.
  void abandonScene();
  void pushMode(uint16_t mode);
  void popMode();
  void pushAttrib();
  void popAttrib();
  void pushOption();
  void popOption();
  void pushTransforms();
  void popTransforms();
  void pushLists();

  ModeLevel* fModes;
  Level<Transform>* fTransforms;
  Level<Transform>* fTransformsClose;
  Level<Attrib>* fAttribs;
  Level<Option>* fOptions;
  ListLevel* fLists;   // the light and object lists of each frame or world level
  uint16_t fMotionCount;

 public:
  // What a procedural's subdivide callback runs on: copies of the
  // procedural's snapshots pushed as the current attribute set, transform
  // and close transform (the close stack is the callback's own), marked
  // dirty so that primitives made now take snapshots of them.
  struct CallbackMark {
    ModeLevel* modes;
    Level<Attrib>* attribs;
    Level<Transform>* transforms;
    Level<Transform>* transformsClose;
    Attrib* attrib;
    Transform* transform;
    Transform* transformClose;
    uint16_t motionCount;
  };
  CallbackMark enterCallback(Attrib const& attrib, Transform const& transform,
                             Transform const* transformClose);
  // Closes the blocks the callback left open, drops its level and makes
  // the state before the call current again; the number of blocks closed.
  int leaveCallback(CallbackMark const& mark);
};

// The nesting check for callers that may run before the core was begun:
// without a state it reports code 4 and returns 0; else State::verify.
short verifyNesting(uint16_t mask, TsyLong code);

// The graphics state of the process (null before tsycoreBegin / after
// tsycoreEnd).
extern State* gState;

// The shared snapshots of the current transform, close transform and
// attribute set, and the functions that return them (made anew only when the
// live object is dirty). A caller that keeps one adds one to its count.
extern Transform* gSharedTransform;
extern Transform* gSharedTransformClose;
extern Attrib* gSharedAttrib;
Transform* sharedTransform();
// Null while there is no close transform.
Transform* sharedTransformClose();
Attrib* sharedAttrib();
// Releases the three snapshots and clears the globals.
void releaseShared();

#endif
