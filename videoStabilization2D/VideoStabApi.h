/* The stabilization library's C interface: steadies a sequence of I420 pictures
 * by handle. Every function returns an EnhanceResult (EnhanceResult.h). A handle
 * stays in use from Start until UnInit: there is no Stop. */
#ifndef MIVO_VIDEOSTAB_API_H
#define MIVO_VIDEOSTAB_API_H

#include "EnhanceResult.h"

#ifdef __cplusplus
extern "C" {
#endif

EnhanceResult MIVO_VideoStab_Init(void);
EnhanceResult MIVO_VideoStab_UnInit(void);
EnhanceResult MIVO_CALL MIVO_VideoStab_Start(EngineHandle* handle);
/* level 0 to 4: how far a picture may be moved, 0 the most; other values act as 2. */
EnhanceResult MIVO_CALL MIVO_VideoStab_SetStabLevel(EngineHandle handle, int level);
/* Takes one picture and writes the picture due now into out, laid out with the
 * input's strides: Y at 0, U at yStride * height, V at yStride * height +
 * (height / 2) * uvStride. The output lags the input by five pictures; until then
 * an unstabilized picture is written. Width and height must be 2 or more (0 is
 * refused too), strides at least the width and half of it. */
EnhanceResult MIVO_CALL MIVO_VideoStab_Yuv420(EngineHandle handle, const unsigned char* y,
                                              const unsigned char* u, const unsigned char* v,
                                              int width, int height, int yStride, int uvStride,
                                              unsigned char* out);

#ifdef __cplusplus
}
#endif

#endif
