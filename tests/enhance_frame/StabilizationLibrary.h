// The stabilization library as the handle-frame cases see it: its C calls in one
// argument order, its names in the log lines, a level it takes.
#pragma once

#include <string>

#include "HazeTestSupport.h"
#include "VideoStabApi.h"
#include "VideoStabManager.h"
#include "VideoStabTestSupport.h"

namespace frame_test {

using haze_test::Picture;

struct Stabilization {
    static constexpr const char* kName = "Stabilization";
    static constexpr const char* kPrefix = "MIVO_VideoStab_";
    static constexpr const char* kNamespace = "mivo_videostab";
    static constexpr const char* kManager = "CVideoStabMngr";
    static constexpr const char* kLevelSetter = "SetStabLevel";
    static constexpr const char* kFrameCall = "VideoStabYuv420";
    static constexpr bool kHasStop = false;
    static constexpr int kLevel = 1;

    static EnhanceResult Init() { return MIVO_VideoStab_Init(); }
    static EnhanceResult UnInit() { return MIVO_VideoStab_UnInit(); }
    static EnhanceResult Start(EngineHandle* h) { return MIVO_VideoStab_Start(h); }
    static EnhanceResult SetLevel(EngineHandle h, int level)
    {
        return MIVO_VideoStab_SetStabLevel(h, level);
    }
    static EnhanceResult Frame(EngineHandle h, Picture& in, unsigned char* out)
    {
        return MIVO_VideoStab_Yuv420(h, in.y(), in.u(), in.v(), in.width, in.height, in.yStride,
                                     in.uvStride, out);
    }
    static std::string Line(const std::string& file, const std::string& func)
    {
        return stab_test::PlainLine(file, func);
    }
    static bool IsInited() { return mivo_videostab::CApiSingleton::GetInstance().IsInited(); }
    static void ForceUnInit() { mivo_videostab::CApiSingleton::GetInstance().UnInit(); }
};

} // namespace frame_test
