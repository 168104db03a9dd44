/* The HD enhancement library's C interface: sharpening, contrast stretch and
 * saturation gain of I420 pictures by handle. Every function returns an
 * EnhanceResult (EnhanceResult.h). A started handle stays in use until UnInit. */
#ifndef MIVO_HDREADY_API_H
#define MIVO_HDREADY_API_H

#include "EnhanceResult.h"

#ifdef __cplusplus
extern "C" {
#endif

EnhanceResult MIVO_HDReady_Init(void);
EnhanceResult MIVO_HDReady_UnInit(void);
EnhanceResult MIVO_CALL MIVO_HDReady_Start(EngineHandle* handle);
/* level 1 gives grade 2, level 3 grade 7, any other level grade 5; the grade
 * applies from the next picture. */
EnhanceResult MIVO_CALL MIVO_HDReady_SetEnhanceGrade(EngineHandle handle, int level);
/* Writes the picture into out, laid out with the input's strides: Y at 0, U at
 * yStride * height, V at yStride * height + (height / 2) * uvStride. out may be
 * the buffer that holds the input planes at those offsets; the rows and columns
 * already rewritten are then read as rewritten. */
EnhanceResult MIVO_CALL MIVO_HDReady_Yuv420(EngineHandle handle, const unsigned char* y,
                                            const unsigned char* u, const unsigned char* v,
                                            int width, int height, int yStride, int uvStride,
                                            unsigned char* out);

#ifdef __cplusplus
}
#endif

#endif
