/*
 * Exposes the HD library as C functions, each forwarding to a frame template over CApiSingleton
 * with its own name from __func__. Init comes first, Start then delivers a handle through its
 * pointer, and the grade and picture calls take that handle until UnInit.
 */
#include "HDReadyApi.h"

#include "EnhanceApi.h"
#include "HDReadyManager.h"

using mivo_HDReady::CApiSingleton;
using mivo_HDReady::CHDReadyMngr;

extern "C" {

EnhanceResult MIVO_HDReady_Init(void)
{
    return mivo_frame::ApiInit<CApiSingleton>(__func__);
}

EnhanceResult MIVO_HDReady_UnInit(void)
{
    // Also zeroes the shared sharpen tables, so another Init is needed before further pictures.
    return mivo_frame::ApiUnInit<CApiSingleton>(__func__);
}

EnhanceResult MIVO_CALL MIVO_HDReady_Start(EngineHandle* handle)
{
    return mivo_frame::ApiStart<CApiSingleton>(__func__, handle);
}

EnhanceResult MIVO_CALL MIVO_HDReady_SetEnhanceGrade(EngineHandle handle, int level)
{
    // The handle is passed twice: to ApiPerHandle, and through the lambda to the manager, which
    // selects the engine by it.
    return mivo_frame::ApiPerHandle<CApiSingleton>(
        __func__, handle, [&](CHDReadyMngr& m) { return m.SetEnhanceGrade(handle, level); });
}

EnhanceResult MIVO_CALL MIVO_HDReady_Yuv420(EngineHandle handle, const unsigned char* y,
                                            const unsigned char* u, const unsigned char* v,
                                            int width, int height, int yStride, int uvStride,
                                            unsigned char* out)
{
    return mivo_frame::ApiPerHandle<CApiSingleton>(__func__, handle, [&](CHDReadyMngr& m) {
        return m.HDReadyYuv420(handle, y, u, v, width, height, yStride, uvStride, out);
    });
}

} // extern "C"
