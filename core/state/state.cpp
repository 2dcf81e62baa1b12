// The graphics state: the stacks, the nesting check, the block operations,
// the world set-up at scene begin, and the shared snapshots.
#include "core/state/state.h"

#include "common/enums.h"
#include "common/error.h"
#include "common/matrix.h"
#include "core/geometry/object.h"
#include "core/geometry/primitive.h"
#include "core/render/imageoutput.h"
#include "core/render/scene.h"
#include "core/render/tiffoutput.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "shaders/shader.h"

State* gState = nullptr;
// The three snapshots are counted copies of the current state. Each pointer here holds one
// reference, given up when the snapshot is replaced or in releaseShared.
Transform* gSharedTransform = nullptr;
Transform* gSharedTransformClose = nullptr;
Attrib* gSharedAttrib = nullptr;

namespace {

constexpr char kMotionLimit[] = "Only two commands accepted in motion block.  Ignoring the rest.";

// Unlinks the top level and hands it to the caller, who then has to delete it and whatever it
// owns. An empty stack gives null.
template <class L>
L* popLevel(L*& top) {
  L* level = top;
  if (level) top = level->fNext;
  return level;
}

// Pops and deletes the levels above `until` (all of them for null), with
// the values they own.
template <class L>
void dropLevels(L*& top, L const* until = nullptr) {
  // The level `until` has to be on this stack; if it is not found, the loop empties the stack
  // completely.
  while (top && top != until) {
    L* l = popLevel(top);
    delete l->fValue;
    delete l;
  }
}

}  // namespace

// Entry check for callers that may run before a state exists: that case is error 4. Otherwise it
// is State::verify, including its counting of motion commands.
short verifyNesting(uint16_t mask, TsyLong code) {
  if (!gState) {
    error(4, kSeverityError, nullptr);
    return 0;
  }
  return gState->verify(mask, code);
}

// The stacks must be null before init runs, because init begins by walking and emptying them.
State::State()
    : fModes(nullptr), fTransforms(nullptr), fTransformsClose(nullptr), fAttribs(nullptr),
      fOptions(nullptr), fLists(nullptr), fMotionCount(0) {
  init();
}

State::~State() {
  // Must come before discardAll, as it needs the mode stack and the current options to tell
  // whether an image is being lost.
  abandonScene();
  discardAll();
  // An image output left by a world block that never ended is closed, so
  // that its file is complete, and freed.
  if (gImageOutput) {
    gImageOutput->close();
    delete gImageOutput;
    gImageOutput = nullptr;
  }
}

// Empties every stack down to nothing, the base levels included. Apart from destruction, init has
// to follow before the state can be used again.
void State::discardAll() {
  // The scene only refers to the object under definition; the object lists
  // below own it.
  if (gScene) gScene->setObject(nullptr);
  while (fModes) delete popLevel(fModes);
  dropLevels(fTransforms);
  dropLevels(fTransformsClose);
  dropLevels(fAttribs);
  dropLevels(fOptions);
  // Lights and objects of levels still open go with them.
  while (fLists) popLightAndObj();
  // These pointed into the levels just deleted.
  gTransform = nullptr;
  gTransformClose = nullptr;
  gAttrib = nullptr;
  gOption = nullptr;
  fMotionCount = 0;
}

void State::abandonScene() {
  bool open = false;
  // Looks through the whole mode stack and not just its top, since the world block may have
  // attribute or other blocks open inside it.
  for (ModeLevel const* m = fModes; m && !open; m = m->fNext) open = m->fMode == ModeScene;
  if (!open || !gOption || gOption->fHider == kHiderNone) return;
  error(5, kSeverityError, "scene not ended, image %s not written", gOption->fFileName.text());
  noteImageFailed();
  // Done before init or the destructor closes the output.
  if (gImageOutput) gImageOutput->abandon();
}

// Used for construction and for starting over: reports an unfinished scene, drops all levels, then
// builds one base level for every stack. The pop functions rely on that base level remaining.
void State::init() {
  abandonScene();
  discardAll();
  pushMode(ModeBegun);
  Transform* t = new Transform();
  t->init();
  fTransforms = new Level<Transform>{nullptr, t};
  gTransform = t;
  gTransformClose = nullptr;
  Attrib* a = new Attrib();
  fAttribs = new Level<Attrib>{nullptr, a};
  // Set before the object's own init, as is gOption below, so that anything init reaches through
  // the global finds the new level.
  gAttrib = a;
  a->init();
  Option* o = new Option();
  fOptions = new Level<Option>{nullptr, o};
  gOption = o;
  o->init();
  pushLists();

  gWorldToCamera = gIdentity();
  gCameraToScreen = gIdentity();
  gScreenToRaster = gIdentity();
  // Default mapping of a 4:3 screen window to 640 by 480 pixels; sceneBegin replaces it with the
  // derived values.
  gScreenToRaster.map(-4.0 / 3.0, 4.0 / 3.0, -1, 1, 640, 480);
  gCameraToRaster = gCameraToScreen * gScreenToRaster;
  if (gScene) gScene->flush();
  if (gImageOutput) gImageOutput->close();
}

// An empty stack gives 0, which no mask matches, so every check then fails.
uint16_t State::mode() const { return fModes ? fModes->fMode : 0; }

// Passes when the innermost mode is in the mask. Inside a motion block a pass also uses up one of
// the two commands allowed, so an operation must call this once only.
short State::verify(uint16_t mask, TsyLong code) {
  uint16_t m = mode();
  if (!(m & mask)) {
    error(code, kSeverityError, nullptr);
    return 0;
  }
  // A mask of exactly ModeMotion comes from motionEnd, which has to work after two commands and
  // must not be counted. With the count at 0, the first two other commands raise it to 1 and 2,
  // and the third is refused.
  if (mask == ModeMotion || m != ModeMotion) return 1;
  if (fMotionCount >= 2) {
    error(code, kSeverityError, "%s", kMotionLimit);
    return 0;
  }
  ++fMotionCount;
  return 1;
}

// Still 0 between motionBegin and the first command; it becomes 1 once verify has counted that
// command, so it is to be asked after the check.
short State::inMotion() const { return mode() == ModeMotion && fMotionCount > 0 ? 1 : 0; }

void State::pushMode(uint16_t mode) { fModes = new ModeLevel{fModes, mode}; }

void State::popMode() { delete popLevel(fModes); }

void State::pushAttrib() {
  Attrib* a = new Attrib(*fAttribs->fValue);
  fAttribs = new Level<Attrib>{fAttribs, a};
  gAttrib = a;
}

void State::popAttrib() {
  Level<Attrib>* l = popLevel(fAttribs);
  delete l->fValue;
  delete l;
  gAttrib = fAttribs->fValue;
  // The snapshot may copy the level just deleted. Without the mark, sharedAttrib would see a clean
  // flag and hand out the inner block's attributes.
  gAttrib->markDirty();
}

void State::pushOption() {
  Option* o = new Option(*fOptions->fValue);
  fOptions = new Level<Option>{fOptions, o};
  gOption = o;
}

void State::popOption() {
  Level<Option>* l = popLevel(fOptions);
  delete l->fValue;
  delete l;
  gOption = fOptions->fValue;
  // Some options are also held in statics elsewhere, which still have the values of the level just
  // dropped.
  gOption->refresh();
}

void State::pushTransforms() {
  fTransforms = new Level<Transform>{fTransforms, new Transform(*fTransforms->fValue)};
  gTransform = fTransforms->fValue;
  // The close transform exists only once a motion block has made one, so this stack can be
  // shallower than fTransforms.
  if (gTransformClose) {
    fTransformsClose =
        new Level<Transform>{fTransformsClose, new Transform(*fTransformsClose->fValue)};
    gTransformClose = fTransformsClose->fValue;
  }
}

void State::popTransforms() {
  Level<Transform>* l = popLevel(fTransforms);
  delete l->fValue;
  delete l;
  gTransform = fTransforms->fValue;
  gTransform->markDirty();
  if (gTransformClose) {
    l = popLevel(fTransformsClose);
    delete l->fValue;
    delete l;
    // If motionBegin made the close transform inside the block now ending, this was its sole level
    // and motion ends with the block. If it was made further out, the outer value comes back.
    if (fTransformsClose) {
      gTransformClose = fTransformsClose->fValue;
      gTransformClose->markDirty();
    } else {
      gTransformClose = nullptr;
    }
  }
}

void State::pushLists() { fLists = new ListLevel{fLists, {}, {}}; }

// Ends the life of the lights and objects made at this level; their handles then fail isLiveLight
// and isLiveObject.
void State::popLightAndObj() {
  ListLevel* l = popLevel(fLists);
  if (!l) return;
  for (ListIterator<Light*> it(l->fLights); it; ++it) delete *it.current();
  for (ListIterator<Primitive*> it(l->fObjects); it; ++it) delete *it.current();
  delete l;
}

// The innermost list level takes ownership. Attribute and transform blocks push no lists, so a
// light made inside one lives on until the enclosing frame or world block closes.
void State::addLight(Light* light) {
  if (fLists) fLists->fLights.add(light);
}

// Compares addresses without looking into the handle, so one whose light has been deleted can be
// passed.
bool State::isLiveLight(void const* handle) const {
  if (!handle) return false;
  for (ListLevel* l = fLists; l; l = l->fNext)
    for (ListIterator<Light*> it(l->fLights); it; ++it)
      if (*it.current() == handle) return true;
  return false;
}

// All open levels are searched, so an object defined in a frame can still be used in the world
// block within it.
bool State::isLiveObject(void const* handle) const {
  if (!handle) return false;
  for (ListLevel* l = fLists; l; l = l->fNext)
    for (ListIterator<Primitive*> it(l->fObjects); it; ++it)
      if (static_cast<void const*>(*it.current()) == handle) return true;
  return false;
}

// The check comes before any push, so a refused call leaves the stacks as they were. frameEnd must
// pop exactly what is pushed here.
short State::frameBegin() {
  if (!verify(kMaskFrameBegin, 9)) return 0;
  pushMode(ModeFrame);
  pushOption();
  pushAttrib();
  pushTransforms();
  pushLists();
  return 1;
}

short State::frameEnd() {
  if (!verify(ModeFrame, 5)) return 0;
  popMode();
  popOption();
  popAttrib();
  popTransforms();
  popLightAndObj();
  return 1;
}

// Pushes no option level: derive completes the options of the enclosing level in place, and they
// stay completed after the scene ends.
short State::sceneBegin() {
  if (!verify(kMaskSceneBegin, 9)) return 0;
  pushMode(ModeScene);
  pushAttrib();
  pushTransforms();
  pushLists();

  // The transform built up so far becomes the camera placement.
  gWorldToCamera = gTransform->fMatrix;
  delete gImageOutput;
  gImageOutput = nullptr;
  if (gOption->fOutputToFile) {
    // An unknown format is reported, yet the output is still a TIFF.
    if (gOption->fFileFormat != kOutputTiff)
      error(3, kSeverityError, "unknown file format %ld", static_cast<long>(gOption->fFileFormat));
    gImageOutput = new TiffOutput();
  } else {
    gImageOutput = new ImageOutput();
  }
  // Needs the new output, which it may ask for the resolution, and must run before the window and
  // the image size are read below.
  gOption->derive();
  double const* w = gOption->fScreenWindow;
  gScreenToRaster = gIdentity();
  gScreenToRaster.map(w[0], w[1], w[2], w[3], gOption->fXRes, gOption->fYRes);
  gCameraToRaster = gCameraToScreen * gScreenToRaster;
  if (gOption->fHider != kHiderNone) {
    gImageOutput->open(gOption->fFileName.text(), gOption->fXRes, gOption->fYRes,
                       gOption->fOrigin[0], gOption->fOrigin[1]);
    gSerial = 0;
    if (gScene) gScene->init();
  }
  return 1;
}

short State::sceneEnd() {
  if (!verify(ModeScene, 5)) return 0;
  bool rendering = gOption->fHider != kHiderNone;
  // Has to come before the pops, which delete the lights and objects of the world block.
  if (rendering && gScene) gScene->render();
  popMode();
  popAttrib();
  popTransforms();
  popLightAndObj();
  gWorldToCamera = gIdentity();
  if (gImageOutput) {
    // Without a hider the output was never opened, so it is just deleted.
    if (rendering) gImageOutput->close();
    delete gImageOutput;
    gImageOutput = nullptr;
  }
  return 1;
}

short State::attributePush() {
  if (!verify(kMaskBlockBegin, 9)) return 0;
  pushMode(ModeAttribute);
  pushAttrib();
  pushTransforms();
  return 1;
}

short State::attributePop() {
  if (!verify(ModeAttribute, 5)) return 0;
  popMode();
  popAttrib();
  popTransforms();
  return 1;
}

// Saves the transforms alone; attribute changes made inside the block last beyond it.
short State::matrixPush() {
  if (!verify(kMaskBlockBegin, 9)) return 0;
  pushMode(ModeMatrix);
  pushTransforms();
  return 1;
}

short State::matrixPop() {
  if (!verify(ModeMatrix, 5)) return 0;
  popMode();
  popTransforms();
  return 1;
}

short State::solidBegin() {
  if (!verify(kMaskSolidBegin, 9)) return 0;
  pushMode(ModeSolid);
  pushAttrib();
  pushTransforms();
  return 1;
}

short State::solidEnd() {
  if (!verify(ModeSolid, 5)) return 0;
  popMode();
  popAttrib();
  popTransforms();
  return 1;
}

void* State::objectBegin() {
  if (!verify(kMaskBlockBegin, 9)) return nullptr;
  pushMode(ModeObject);
  pushAttrib();
  pushTransforms();
  // The definition belongs to the object list of the enclosing frame or
  // world level (deleted when it closes); the scene adds the primitives
  // requested inside the block to it.
  Object* object = new Object();
  if (fLists) fLists->fObjects.add(object);
  if (gScene) gScene->setObject(object);
  return object;
}

// The scene stops collecting into the object, but the object lives on in its list level and its
// handle stays valid.
short State::objectEnd() {
  if (!verify(ModeObject, 5)) return 0;
  popMode();
  popAttrib();
  popTransforms();
  if (gScene) gScene->setObject(nullptr);
  return 1;
}

// Puts copies of the given attributes and transforms on top for the length of a callback. The mark
// stores positions in the stacks, not copies, so the levels below must survive until
// leaveCallback.
State::CallbackMark State::enterCallback(Attrib const& attrib, Transform const& transform,
                                         Transform const* transformClose) {
  CallbackMark const mark{fModes,   fAttribs,   fTransforms,      fTransformsClose,
                          gAttrib, gTransform, gTransformClose, fMotionCount};
  Attrib* a = new Attrib(attrib);
  a->markDirty();
  fAttribs = new Level<Attrib>{fAttribs, a};
  gAttrib = a;
  Transform* t = new Transform(transform);
  t->markDirty();
  fTransforms = new Level<Transform>{fTransforms, t};
  gTransform = t;
  // The close stack is set aside instead of extended, so the callback sees motion only if it was
  // given a close transform. The mark now holds the only pointer to the old stack.
  fTransformsClose = nullptr;
  gTransformClose = nullptr;
  if (transformClose) {
    Transform* c = new Transform(*transformClose);
    c->markDirty();
    fTransformsClose = new Level<Transform>{nullptr, c};
    gTransformClose = c;
  }
  fMotionCount = 0;
  return mark;
}

// Undoes enterCallback and closes blocks the callback left open, returning how many there were.
int State::leaveCallback(CallbackMark const& mark) {
  int open = 0;
  while (fModes && fModes != mark.modes) {
    // A definition left open is kept by its object list; the scene stops
    // adding to it.
    if (fModes->fMode == ModeObject && gScene) gScene->setObject(nullptr);
    popMode();
    ++open;
  }
  dropLevels(fAttribs, mark.attribs);
  dropLevels(fTransforms, mark.transforms);
  // The callback's close stack began from null, so all of it is dropped before the saved one is
  // put back.
  dropLevels(fTransformsClose);
  fTransformsClose = mark.transformsClose;
  gAttrib = mark.attrib;
  gTransform = mark.transform;
  gTransformClose = mark.transformClose;
  fMotionCount = mark.motionCount;
  // The shared snapshots now copy the callback's state: the next primitive
  // must take a fresh one of the restored state.
  if (gAttrib) gAttrib->markDirty();
  if (gTransform) gTransform->markDirty();
  if (gTransformClose) gTransformClose->markDirty();
  return open;
}

short State::motionBegin() {
  if (!verify(kMaskBlockBegin, 9)) return 0;
  pushMode(ModeMotion);
  fMotionCount = 0;
  // Starts from a copy of the current transform, so both ends of the motion agree until a command
  // changes one. An existing close transform is kept, which lets a later motion block add to the
  // same motion.
  if (!gTransformClose) {
    Transform* t = new Transform(*gTransform);
    t->markDirty();
    fTransformsClose = new Level<Transform>{nullptr, t};
    gTransformClose = t;
  }
  return 1;
}

// The close transform stays for the primitives that follow and goes when the enclosing block pops
// it.
short State::motionEnd() {
  if (!verify(ModeMotion, 5)) return 0;
  popMode();
  return 1;
}

// Returns the same snapshot as long as the current transform is clean, so primitives in a row can
// share one copy. After a change a new one is made, and holders of the old one keep it through
// their own references.
Transform* sharedTransform() {
  if (!gTransform) return nullptr;
  if (gTransform->fDirty || !gSharedTransform) {
    unref(gSharedTransform);
    Transform* t = new Transform(*gTransform);
    t->fRefCount = 1;
    t->setHandedness();
    gSharedTransform = t;
    gTransform->markClean();
  }
  return gSharedTransform;
}

// Null means that there is no motion at this point.
Transform* sharedTransformClose() {
  if (!gTransformClose) return nullptr;
  if (gTransformClose->fDirty || !gSharedTransformClose) {
    unref(gSharedTransformClose);
    Transform* t = new Transform(*gTransformClose);
    t->fRefCount = 1;
    t->setHandedness();
    gSharedTransformClose = t;
    gTransformClose->markClean();
  }
  return gSharedTransformClose;
}

Attrib* sharedAttrib() {
  if (!gAttrib) return nullptr;
  if (gAttrib->fDirty || !gSharedAttrib) {
    unref(gSharedAttrib);
    Attrib* a = new Attrib(*gAttrib);
    a->fRefs = 1;
    gSharedAttrib = a;
    // Cleared on the current attributes once the copy is taken; the next change sets it again and
    // so forces a new snapshot.
    gAttrib->markClean();
  }
  return gSharedAttrib;
}

void releaseShared() {
  unref(gSharedTransform);
  unref(gSharedTransformClose);
  unref(gSharedAttrib);
  // With null pointers the next request makes a new snapshot even if the current state is still
  // marked clean.
  gSharedTransform = gSharedTransformClose = nullptr;
  gSharedAttrib = nullptr;
}
