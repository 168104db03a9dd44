/*
 * Exposes the haze-removal manager as plain C functions. Each one hands its own __func__ to a
 * shared template of EnhanceApi.h, so log lines carry the name the caller used. The template
 * reaches the singleton, checks the library's state and the handle or out pointer, and then runs
 * the manager's operation. Init comes first, then Start, whose handle the per-handle functions
 * take.
 */
#include "HazeRemoveApi.h"

#include "EnhanceApi.h"
#include "HazeRemoveManager.h"

using mivo_haze_remove::CApiSingleton;
using mivo_haze_remove::CHazeRemoveMngr;

extern "C" {

EnhanceResult MIVO_HazeRemove_Init(void)
{
    return mivo_frame::ApiInit<CApiSingleton>(__func__);
}

EnhanceResult MIVO_HazeRemove_UnInit(void)
{
    return mivo_frame::ApiUnInit<CApiSingleton>(__func__);
}

EnhanceResult MIVO_CALL MIVO_HazeRemove_Start(EngineHandle* handle)
{
    return mivo_frame::ApiStart<CApiSingleton>(__func__, handle);
}

EnhanceResult MIVO_CALL MIVO_HazeRemove_Stop(EngineHandle handle)
{
    return mivo_frame::ApiPerHandle<CApiSingleton>(
        __func__, handle, [&](CHazeRemoveMngr& m) { return m.Stop(handle); });
}

EnhanceResult MIVO_CALL MIVO_HazeRemove_SetDefogLevel(EngineHandle handle, int level)
{
    return mivo_frame::ApiPerHandle<CApiSingleton>(
        __func__, handle, [&](CHazeRemoveMngr& m) { return m.SetDefogLevel(handle, level); });
}

// Only the library state and the handle range are checked at this level; planes, sizes and strides
// go to the manager as given.
EnhanceResult MIVO_CALL MIVO_HazeRemove_Yuv420(EngineHandle handle, const unsigned char* y,
                                               const unsigned char* u, const unsigned char* v,
                                               unsigned char* out, int width, int height,
                                               int yStride, int uvStride)
{
    return mivo_frame::ApiPerHandle<CApiSingleton>(__func__, handle, [&](CHazeRemoveMngr& m) {
        return m.HazeRemoveYuv420(handle, y, u, v, out, width, height, yStride, uvStride);
    });
}

} // extern "C"
