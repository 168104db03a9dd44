/* The defog library's C interface: haze removal on I420 pictures by handle.
 * Every function returns an EnhanceResult (EnhanceResult.h). */
#ifndef MIVO_HAZE_REMOVE_API_H
#define MIVO_HAZE_REMOVE_API_H

#include "EnhanceResult.h"

#ifdef __cplusplus
extern "C" {
#endif

EnhanceResult MIVO_HazeRemove_Init(void);
EnhanceResult MIVO_HazeRemove_UnInit(void);
EnhanceResult MIVO_CALL MIVO_HazeRemove_Start(EngineHandle* handle);
EnhanceResult MIVO_CALL MIVO_HazeRemove_Stop(EngineHandle handle);
/* level 0, 1 or 2; any other value acts as 1. */
EnhanceResult MIVO_CALL MIVO_HazeRemove_SetDefogLevel(EngineHandle handle, int level);
/* Writes the picture into out, laid out with the input's strides: Y at 0, U at
 * yStride * height, V at yStride * height + (height / 2) * uvStride. out may be
 * the buffer that holds the input planes at those offsets. */
EnhanceResult MIVO_CALL MIVO_HazeRemove_Yuv420(EngineHandle handle, const unsigned char* y,
                                               const unsigned char* u, const unsigned char* v,
                                               unsigned char* out, int width, int height,
                                               int yStride, int uvStride);

#ifdef __cplusplus
}
#endif

#endif
