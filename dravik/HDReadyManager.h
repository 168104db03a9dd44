// CHDReadyMngr: the HD enhancement library's manager, one DravikEnhancer per
// handle. Its Stop is reached only through UnInit.
#pragma once

#include "ApiSingleton.h"
#include "DravikEnhancer.h"
#include "EngineMngr.h"

namespace mivo_HDReady {

class CHDReadyMngr : public mivo_frame::CEngineMngr<DravikEnhancer, HDReadyLib> {
public:
    EnhanceResult SetEnhanceGrade(EngineHandle id, int level);
    EnhanceResult HDReadyYuv420(EngineHandle id, const uint8_t* y, const uint8_t* u,
                                const uint8_t* v, int width, int height, int yStride,
                                int uvStride, uint8_t* out);
    EnhanceResult delEnhancer(DravikEnhancer* engine) { return DeleteEngine(engine); }
};

// Init builds the sharpen tables after the manager's Init; UnInit clears them
// after the manager's UnInit (HDReadyLib::OnInit, OnUnInit).
using CApiSingleton = mivo_frame::CApiSingleton<HDReadyLib, CHDReadyMngr>;

} // namespace mivo_HDReady
