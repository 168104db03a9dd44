#include "VideoStabApi.h"

#include <opencv2/core.hpp>

#include "EnhanceApi.h"
#include "VideoStabManager.h"

using mivo_videostab::CApiSingleton;
using mivo_videostab::CVideoStabMngr;

extern "C" {

EnhanceResult MIVO_VideoStab_Init(void)
{
    // OpenCV makes its matrix-expression operators on first use, behind a pointer that
    // later users read without a barrier: made here, at load, before engines of several
    // ports run on their play threads at once.
    const cv::Mat warm = cv::Mat::eye(3, 3, CV_32F);
    (void)warm;
    return mivo_frame::ApiInit<CApiSingleton>(__func__);
}

EnhanceResult MIVO_VideoStab_UnInit(void)
{
    return mivo_frame::ApiUnInit<CApiSingleton>(__func__);
}

EnhanceResult MIVO_CALL MIVO_VideoStab_Start(EngineHandle* handle)
{
    return mivo_frame::ApiStart<CApiSingleton>(__func__, handle);
}

EnhanceResult MIVO_CALL MIVO_VideoStab_SetStabLevel(EngineHandle handle, int level)
{
    return mivo_frame::ApiPerHandle<CApiSingleton>(
        __func__, handle, [&](CVideoStabMngr& m) { return m.SetStabLevel(handle, level); });
}

EnhanceResult MIVO_CALL MIVO_VideoStab_Yuv420(EngineHandle handle, const unsigned char* y,
                                              const unsigned char* u, const unsigned char* v,
                                              int width, int height, int yStride, int uvStride,
                                              unsigned char* out)
{
    return mivo_frame::ApiPerHandle<CApiSingleton>(__func__, handle, [&](CVideoStabMngr& m) {
        return m.VideoStabYuv420(handle, y, u, v, width, height, yStride, uvStride, out);
    });
}

} // extern "C"
