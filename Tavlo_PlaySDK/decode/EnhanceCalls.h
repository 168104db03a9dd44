#pragma once
// The calls that the enhancement chain makes into the three enhancement libraries,
// as one table, so that the decoder wrapper can be run over counted or failing
// calls in tests.

#include "HDReadyApi.h"
#include "HazeRemoveApi.h"
#include "VideoStabApi.h"

namespace tavlo {

struct EnhanceCalls {
    using StartFn = EnhanceResult (*)(EngineHandle*);
    using LevelFn = EnhanceResult (*)(EngineHandle, int);
    // handle, y, u, v, out, width, height, yStride, uvStride
    using DefogFn = EnhanceResult (*)(EngineHandle, const unsigned char*, const unsigned char*,
                                      const unsigned char*, unsigned char*, int, int, int, int);
    // handle, y, u, v, width, height, yStride, uvStride, out
    using PictureFn = EnhanceResult (*)(EngineHandle, const unsigned char*, const unsigned char*,
                                        const unsigned char*, int, int, int, int, unsigned char*);
    using StopFn = EnhanceResult (*)(EngineHandle);

    StartFn defogStart;
    LevelFn defogLevel;
    DefogFn defogPicture;
    StopFn defogStop;
    StartFn stabStart;
    LevelFn stabLevel;
    PictureFn stabPicture;
    StartFn hdStart;
    LevelFn hdLevel;
    PictureFn hdPicture;
};

// The libraries' own functions.
inline constexpr EnhanceCalls kMivoEnhanceCalls{
    MIVO_HazeRemove_Start, MIVO_HazeRemove_SetDefogLevel, MIVO_HazeRemove_Yuv420,
    MIVO_HazeRemove_Stop,  MIVO_VideoStab_Start,          MIVO_VideoStab_SetStabLevel,
    MIVO_VideoStab_Yuv420, MIVO_HDReady_Start,            MIVO_HDReady_SetEnhanceGrade,
    MIVO_HDReady_Yuv420};

} // namespace tavlo
