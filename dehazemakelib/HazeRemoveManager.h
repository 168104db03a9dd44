// CHazeRemoveMngr: the defog library's manager, one HazeRemoveEngine per handle.
#pragma once

#include "ApiSingleton.h"
#include "EngineMngr.h"
#include "HazeRemoveEngine.h"

namespace mivo_haze_remove {

// The base is instantiated with the engine and HazeRemoveLib, so the methods here only choose
// which engine method runs for an id.
class CHazeRemoveMngr : public mivo_frame::CEngineMngr<HazeRemoveEngine, HazeRemoveLib> {
public:
    EnhanceResult SetDefogLevel(EngineHandle id, int level);
    EnhanceResult HazeRemoveYuv420(EngineHandle id, const uint8_t* y, const uint8_t* u,
                                   const uint8_t* v, uint8_t* out, int width, int height,
                                   int yStride, int uvStride);
    // The name matches the text in HazeRemoveLib::kDeleterName; rename both together. The work is
    // left to DeleteEngine.
    EnhanceResult delHREngine(HazeRemoveEngine* engine) { return DeleteEngine(engine); }
};

using CApiSingleton = mivo_frame::CApiSingleton<HazeRemoveLib, CHazeRemoveMngr>;

} // namespace mivo_haze_remove
