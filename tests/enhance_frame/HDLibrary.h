// The HD enhancement library as the handle-frame cases see it: its C calls in one
// argument order, its names in the log lines, a level it takes.
#pragma once

#include <string>

#include "HDReadyApi.h"
#include "HDReadyManager.h"
#include "HDTestSupport.h"
#include "HazeTestSupport.h"

namespace frame_test {

using haze_test::Picture;

struct HD {
    static constexpr const char* kName = "HD";
    static constexpr const char* kPrefix = "MIVO_HDReady_";
    static constexpr const char* kNamespace = "mivo_HDReady";
    static constexpr const char* kManager = "CHDReadyMngr";
    static constexpr const char* kLevelSetter = "SetEnhanceGrade";
    static constexpr const char* kFrameCall = "HDReadyYuv420";
    static constexpr bool kHasStop = false;
    static constexpr int kLevel = 3;

    static EnhanceResult Init() { return MIVO_HDReady_Init(); }
    static EnhanceResult UnInit() { return MIVO_HDReady_UnInit(); }
    static EnhanceResult Start(EngineHandle* h) { return MIVO_HDReady_Start(h); }
    static EnhanceResult SetLevel(EngineHandle h, int level)
    {
        return MIVO_HDReady_SetEnhanceGrade(h, level);
    }
    static EnhanceResult Frame(EngineHandle h, Picture& in, unsigned char* out)
    {
        return MIVO_HDReady_Yuv420(h, in.y(), in.u(), in.v(), in.width, in.height, in.yStride,
                                   in.uvStride, out);
    }
    static std::string Line(const std::string& file, const std::string& func)
    {
        return hd_test::PlainLine(file, func);
    }
    static bool IsInited() { return mivo_HDReady::CApiSingleton::GetInstance().IsInited(); }
    static void ForceUnInit() { mivo_HDReady::CApiSingleton::GetInstance().UnInit(); }
};

} // namespace frame_test
