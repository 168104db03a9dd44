// The defog library's instance of the enhancement handle frame: its tag, its
// names and its own copies of the frame's classes.
//
// Every enhancement library instantiates the frame the same way (link the
// mivo_frame target): a Lib struct with kTag, kNamespace, kMngrName and
// kDeleterName (and, if it has library-wide tables, static OnInit/OnUnInit);
// aliases of CMutex, CAutoMutex and CIdDispather over it in its namespace; a
// manager deriving from CEngineMngr<Engine, Lib> whose named level setter and
// per-frame call run CallEngine; CApiSingleton<Lib, Manager>; and C functions
// that call ApiInit, ApiUnInit, ApiStart and ApiPerHandle with their __func__.
#pragma once

#include "EnhanceResult.h"
#include "Handledispather.h"
#include "Mutex.h"
#include "Yuv420.h"

namespace mivo_haze_remove {

struct HazeRemoveLib {
    static constexpr const char* kTag = "dehaze";
    static constexpr const char* kNamespace = "mivo_haze_remove";
    static constexpr const char* kMngrName = "CHazeRemoveMngr";
    static constexpr const char* kDeleterName = "delHREngine";
};

using ::EngineHandle;
using ::EnhanceResult;
using Yuv420Frame = mivo_frame::Yuv420Frame;
using Yuv420Buffer = mivo_frame::Yuv420Buffer;
using CMutex = mivo_frame::CMutex<HazeRemoveLib>;
using CAutoMutex = mivo_frame::CAutoMutex<HazeRemoveLib>;
using CIdDispather = mivo_frame::CIdDispather<HazeRemoveLib>;

} // namespace mivo_haze_remove
