/* The bytestream writer's own calls, beside the native interface of tsy.h.
 *
 * A program that links the library `stream` in place of `render` makes the
 * calls of tsy.h as usual; instead of rendering, each call that describes a
 * scene is written to standard output as one request of a TSY bytestream,
 * which tsyrun renders. The calls below exist only in `stream`: they are
 * written as requests that tsyrun does not read (it reports and skips them),
 * except tsyRenderCancel, which does nothing, and tsyStreamCounts.
 *
 * Usable from C and C++. */
#ifndef TSY_STREAM_H
#define TSY_STREAM_H

#include "tsy.h"

#ifdef __cplusplus
extern "C" {
#endif

void* tsyAreaLightSource(unsigned int shader, ...);
void* tsyAreaLightSourceV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                          void* const* values);
void tsyDeformation(unsigned int shader, ...);
void tsyDeformationV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                     void* const* values);
void tsyExterior(unsigned int shader, ...);
void tsyExteriorV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                  void* const* values);
void tsyImager(unsigned int shader, ...);
void tsyImagerV(unsigned int shader, TsyLong n, unsigned int const* tokens, void* const* values);
void tsyInterior(unsigned int shader, ...);
void tsyInteriorV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                  void* const* values);
void tsyDetail(double const* bound);
void tsyDetailRange(double minvisible, double lowertransition, double uppertransition,
                    double maxvisible);
void tsyRelativeDetail(double relativedetail);
void tsyRenderCancel(void);
void tsySolidBegin(int operation);
void tsySolidEnd(void);
/* Trim loops: nloops counts of curves; per curve its order, knots (order + n
 * each), parameter range and control point count n; then the u, v and w
 * coordinates of all control points. */
void tsyTrimCurve(TsyLong nloops, TsyLong const* ncurves, TsyLong const* order,
                  double const* knot, double const* min, double const* max, TsyLong const* n,
                  double const* u, double const* v, double const* w);

/* The counts the writer sizes values with at this point of the stream: the
 * number of colour samples and the u and v steps of bicubic patch meshes,
 * as its core holds them (attribute blocks restore the steps, options are
 * refused inside the world block), so that a reader that does not link the
 * core counts values exactly as the writer will. Null pointers are skipped. */
void tsyStreamCounts(TsyLong* colorSamples, TsyLong* ustep, TsyLong* vstep);

#ifdef __cplusplus
}
#endif

#endif
