// The stabilization library's instance of the enhancement handle frame: its tag,
// its names and its own copies of the frame's classes.
#pragma once

#include "EnhanceResult.h"
#include "Handledispather.h"
#include "Mutex.h"
#include "Yuv420.h"

namespace mivo_videostab {

struct VideoStabLib {
    static constexpr const char* kTag = "videostab";
    static constexpr const char* kNamespace = "mivo_videostab";
    static constexpr const char* kMngrName = "CVideoStabMngr";
    static constexpr const char* kDeleterName = "delStablizer";
};

using ::EngineHandle;
using ::EnhanceResult;
using Yuv420Frame = mivo_frame::Yuv420Frame;
using Yuv420Buffer = mivo_frame::Yuv420Buffer;
using CMutex = mivo_frame::CMutex<VideoStabLib>;
using CAutoMutex = mivo_frame::CAutoMutex<VideoStabLib>;
using CIdDispather = mivo_frame::CIdDispather<VideoStabLib>;

} // namespace mivo_videostab
