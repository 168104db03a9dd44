/*
 * Forwards the library's per-handle calls to the handle's stabilizer. Each method wraps the engine
 * call in a lambda and gives it to CallEngine with the id and its own name; the lambdas capture by
 * reference, so they must not outlive the call.
 */
#include "VideoStabManager.h"

namespace mivo_videostab {

EnhanceResult CVideoStabMngr::SetStabLevel(EngineHandle id, int level)
{
    return CallEngine(id, __func__,
                      [&](MivoStabilizer& engine) { return engine.setStabLevel(level); });
}

EnhanceResult CVideoStabMngr::VideoStabYuv420(EngineHandle id, const uint8_t* y,
                                              const uint8_t* u, const uint8_t* v, int width,
                                              int height, int yStride, int uvStride,
                                              uint8_t* out)
{
    return CallEngine(id, __func__, [&](MivoStabilizer& engine) {
        return engine.videoStabYuv420(y, u, v, width, height, yStride, uvStride, out);
    });
}

} // namespace mivo_videostab
