// The defog library as the handle-frame cases see it: its C calls in one argument
// order, its names in the log lines, a level it takes.
#pragma once

#include <string>

#include "HazeRemoveApi.h"
#include "HazeRemoveManager.h"
#include "HazeTestSupport.h"

namespace frame_test {

using haze_test::Picture;

struct Defog {
    static constexpr const char* kName = "Defog";
    static constexpr const char* kPrefix = "MIVO_HazeRemove_";
    static constexpr const char* kNamespace = "mivo_haze_remove";
    static constexpr const char* kManager = "CHazeRemoveMngr";
    static constexpr const char* kLevelSetter = "SetDefogLevel";
    static constexpr const char* kFrameCall = "HazeRemoveYuv420";
    static constexpr bool kHasStop = true;
    static constexpr int kLevel = 2;

    static EnhanceResult Init() { return MIVO_HazeRemove_Init(); }
    static EnhanceResult UnInit() { return MIVO_HazeRemove_UnInit(); }
    static EnhanceResult Start(EngineHandle* h) { return MIVO_HazeRemove_Start(h); }
    static EnhanceResult Stop(EngineHandle h) { return MIVO_HazeRemove_Stop(h); }
    static EnhanceResult SetLevel(EngineHandle h, int level)
    {
        return MIVO_HazeRemove_SetDefogLevel(h, level);
    }
    static EnhanceResult Frame(EngineHandle h, Picture& in, unsigned char* out)
    {
        return MIVO_HazeRemove_Yuv420(h, in.y(), in.u(), in.v(), out, in.width, in.height,
                                      in.yStride, in.uvStride);
    }
    static std::string Line(const std::string& file, const std::string& func)
    {
        return haze_test::PlainLine(file, func);
    }
    static bool IsInited() { return mivo_haze_remove::CApiSingleton::GetInstance().IsInited(); }
    static void ForceUnInit() { mivo_haze_remove::CApiSingleton::GetInstance().UnInit(); }
};

} // namespace frame_test
