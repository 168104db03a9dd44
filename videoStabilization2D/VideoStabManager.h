// CVideoStabMngr: the stabilization library's manager, one MivoStabilizer per
// handle. Its Stop is reached only through UnInit.
#pragma once

#include "ApiSingleton.h"
#include "EngineMngr.h"
#include "stabilizer.h"

namespace mivo_videostab {

class CVideoStabMngr : public mivo_frame::CEngineMngr<MivoStabilizer, VideoStabLib> {
public:
    EnhanceResult SetStabLevel(EngineHandle id, int level);
    EnhanceResult VideoStabYuv420(EngineHandle id, const uint8_t* y, const uint8_t* u,
                                  const uint8_t* v, int width, int height, int yStride,
                                  int uvStride, uint8_t* out);
    // Destroys a stabilizer (its destructor stops it when still started).
    EnhanceResult delStablizer(MivoStabilizer* engine) { return DeleteEngine(engine); }
};

using CApiSingleton = mivo_frame::CApiSingleton<VideoStabLib, CVideoStabMngr>;

} // namespace mivo_videostab
