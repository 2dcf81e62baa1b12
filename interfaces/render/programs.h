/* Entry points of the native interface that the project's own programs use
 * beside the public calls of tsy.h. They are exported from the library but
 * not installed with its public header: clients must not rely on them. */
#ifndef TSY_INTERFACES_RENDER_PROGRAMS_H
#define TSY_INTERFACES_RENDER_PROGRAMS_H

#include "interfaces/render/include/tsy.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How many images of this process could not be written: the file could
 * not be created, a strip or the end of the file could not be written, or
 * the scene never ended. A scene reader exits with a failure when it grew. */
TsyLong tsyImagesFailed(void);

#ifdef __cplusplus
}
#endif

#endif
