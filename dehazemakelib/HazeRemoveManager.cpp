/*
 * Routes the defog operations to the engine behind a handle: each method wraps one engine call in
 * a lambda, gives it to CallEngine with its own name, and returns what CallEngine returns.
 */
#include "HazeRemoveManager.h"

namespace mivo_haze_remove {

EnhanceResult CHazeRemoveMngr::SetDefogLevel(EngineHandle id, int level)
{
    return CallEngine(id, __func__,
                      [&](HazeRemoveEngine& engine) { return engine.setDefogLevel(level); });
}

EnhanceResult CHazeRemoveMngr::HazeRemoveYuv420(EngineHandle id, const uint8_t* y,
                                                const uint8_t* u, const uint8_t* v,
                                                uint8_t* out, int width, int height,
                                                int yStride, int uvStride)
{
    // Here out comes before the sizes, as in the engine's own method.
    return CallEngine(id, __func__, [&](HazeRemoveEngine& engine) {
        return engine.hazeRemoveYuv420(y, u, v, out, width, height, yStride, uvStride);
    });
}

} // namespace mivo_haze_remove
