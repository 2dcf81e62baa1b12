// One level of the attribute stack: the shading and geometric attributes
// that every primitive carries (colour, opacity, texture corners, the lights
// switched on, the three shaders, shading rate and interpolation, matte flag,
// user bound, detail range, flatness, bicubic bases and steps, orientation,
// sides, dice-binary flag, displacement bound, object and group names).
// The top level is gAttrib. Every setter first passes the nesting check
// (allowed everywhere but inside an object definition; counted inside a
// motion block), does nothing when refused, and marks the set dirty when it
// changed it. Primitives and shaders keep shared snapshots (sharedAttrib).
#ifndef TSY_CORE_STATE_ATTRIB_H
#define TSY_CORE_STATE_ATTRIB_H

#include <cstdint>

#include "common/list.h"
#include "common/matrix.h"
#include "common/platform.h"
#include "common/point.h"
#include "common/token.h"

class Light;
class Surface;
class Volume;
class Displacement;

class Attrib {
 public:
  // Empty light list, no shaders, an unset user bound, empty names; count 0
  // and dirty. Call init for the defaults.
  Attrib();
  // Copies every field; takes the source's dirty mark with a count of 0;
  // holds each of the three shaders once more; a new list of the same lights.
  Attrib(Attrib const& other);
  Attrib& operator=(Attrib const& other);
  ~Attrib();
  // Identity: true only for the same object.
  bool operator==(Attrib const& other) const { return this == &other; }

  // The defaults, with a "plastic" surface made under the current transform
  // snapshot; leaves the set dirty.
  void init();

  void markDirty() { fDirty = true; }
  void markClean() { fDirty = false; }
  short isClean() const { return fDirty ? 0 : 1; }

  // Setters (each passes the nesting check first).
  void color(double const* c);
  void opacity(double const* c);
  void textureCoordinates(double s1, double t1, double s2, double t2, double s3, double t3,
                          double s4, double t4);
  // Makes a light (falling back to "omni"), hands it to the light list of
  // the current frame or world level and switches it on; returns it as the
  // handle, or null when refused.
  void* lightSource(unsigned int shader, TsyLong n, unsigned int const* tokens,
                    void* const* values);
  void* areaLightSource(unsigned int shader, TsyLong n, unsigned int const* tokens,
                        void* const* values);
  // Switches a light on or off. A handle that is not a live light is
  // reported ("unknown light handle") and ignored.
  void lightSwitch(void const* light, short on);
  void surface(unsigned int shader, TsyLong n, unsigned int const* tokens, void* const* values);
  void atmosphere(unsigned int shader, TsyLong n, unsigned int const* tokens,
                  void* const* values);
  void displacement(unsigned int shader, TsyLong n, unsigned int const* tokens,
                    void* const* values);
  void exterior(unsigned int shader, TsyLong n, unsigned int const* tokens, void* const* values);
  void interior(unsigned int shader, TsyLong n, unsigned int const* tokens, void* const* values);
  void shadingRate(double rate);
  void shadingModel(int interpolation);
  void matteObject(short on);
  void bound(double const* b);
  void detail(double const* b);
  void detailRange(double a, double b, double c, double d);
  void flatness(double pixels);
  void orientation(int code);
  void backface(short on);
  void basis(int target, int kind);
  void customBasis(int target, double const (*m)[4], TsyLong step);
  void trimCurve();
  void diceBinary(short on);
  void boundDisplacement(double distance);
  void objectName(char const* name);
  void groupName(char const* name);

  // Reference count of a shared snapshot (see ref / unref below) and the
  // change mark of the live set, kept apart so the count cannot overflow
  // into the mark.
  uint32_t fRefs;
  bool fDirty;
  Color fColor;
  Color fOpacity;
  double fTextureS[4];
  double fTextureT[4];
  List<Light*> fLights;          // lights switched on (not owned)
  Surface* fSurface;             // counted
  Volume* fAtmosphere;           // counted, may be null
  Displacement* fDisplacement;   // counted, may be null
  double fRootShadingRate;       // square root of the shading rate
  uint16_t fShadingModel;        // ShadingInterpolation
  uint16_t fMatte;
  Boundw fBound;                 // unset: clips nothing
  double fDetailRange[4];
  double fFlatness;
  Matrix fUBasis, fVBasis;
  TsyLong fUStep, fVStep;
  uint16_t fOrientation;         // 0x600 or 0x601
  TsyLong fSides;                // 2 two-sided, 1 one-sided
  uint16_t fDiceBinary;
  double fDisplacementBound;     // camera-space distance
  String fObjectName, fGroupName;

 private:
  void copyShadersAndLights(Attrib const& other);
  void releaseShaders();
};

// The current attribute level (the top of the attribute stack of gState).
extern Attrib* gAttrib;

// A holder of a shared attribute snapshot adds one to its count; the last
// unref deletes it and clears the pointer. Null is ignored.
void ref(Attrib* a);
void unref(Attrib*& a);

// The standard bicubic basis matrices (row-major, for row vectors).
Matrix const& bezierBasis();
Matrix const& bsplineBasis();
Matrix const& catmullRomBasis();
Matrix const& hermiteBasis();
Matrix const& powerBasis();

#endif
