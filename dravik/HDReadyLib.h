// The HD enhancement library's instance of the enhancement handle frame: its
// tag, its names, its own copies of the frame's classes, and the sharpen tables
// that live while the library is initialised.
#pragma once

#include "EnhanceResult.h"
#include "Handledispather.h"
#include "Mutex.h"
#include "SharpenTables.h"
#include "Yuv420.h"

namespace mivo_HDReady {

struct HDReadyLib {
    static constexpr const char* kTag = "HDReady";
    static constexpr const char* kNamespace = "mivo_HDReady";
    static constexpr const char* kMngrName = "CHDReadyMngr";
    static constexpr const char* kDeleterName = "delEnhancer";

    static void OnInit() { initSharpenTables(); }
    static void OnUnInit() { clearSharpenTables(); }
};

using ::EngineHandle;
using ::EnhanceResult;
using Yuv420Frame = mivo_frame::Yuv420Frame;
using Yuv420Buffer = mivo_frame::Yuv420Buffer;
using CMutex = mivo_frame::CMutex<HDReadyLib>;
using CAutoMutex = mivo_frame::CAutoMutex<HDReadyLib>;
using CIdDispather = mivo_frame::CIdDispather<HDReadyLib>;

} // namespace mivo_HDReady
