/*
 * Runs grade changes and pictures on the enhancer that belongs to an id, by handing CallEngine a
 * lambda over the engine.
 */
#include "HDReadyManager.h"

namespace mivo_HDReady {

EnhanceResult CHDReadyMngr::SetEnhanceGrade(EngineHandle id, int level)
{
    // Only the grade is stored here; dravikYuv420 rebuilds its colour tables from it on the next
    // picture.
    return CallEngine(id, __func__,
                      [&](DravikEnhancer& engine) { return engine.setEnhanceGrade(level); });
}

EnhanceResult CHDReadyMngr::HDReadyYuv420(EngineHandle id, const uint8_t* y, const uint8_t* u,
                                          const uint8_t* v, int width, int height, int yStride,
                                          int uvStride, uint8_t* out)
{
    return CallEngine(id, __func__, [&](DravikEnhancer& engine) {
        return engine.dravikYuv420(y, u, v, width, height, yStride, uvStride, out);
    });
}

} // namespace mivo_HDReady
