// The light loop of a surface: walks the surface's light list and prepares
// each light that shines on the point being lit.
#ifndef TSY_SHADERS_LIGHTING_H
#define TSY_SHADERS_LIGHTING_H

#include "shaders/shader.h"

// Lives on the caller's stack for one loop. Each next() skips ambient lights
// and lights whose illuminate() weight is not above 1e-10, gives the next
// light its inputs (Ps, the element corners Ps0 .. Ps3, E), evaluates it, and
// stores in the surface L (towards the light), Cl (weighted) and Ol.
class IlluminanceIterator {
 public:
  IlluminanceIterator(Surface* surface, Point const& P, Point const& axis, double angle,
                      TsyLong samples);

  // True when one more light was prepared; false when the list is done.
  bool next();

 private:
  Surface* fSurface;
  List<Light*> const* fList;
  ListIterator<Light*> fNode;
  Point fP;
  Point fAxis;
  double fAngle;
  TsyLong fSamples;
};

#endif
