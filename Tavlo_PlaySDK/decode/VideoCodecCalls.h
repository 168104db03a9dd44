#pragma once
// The calls of the video decoder library, as one table, so that the decoder
// wrapper can be run over another implementation in tests.

#include <cstdint>

#include "codecs/video/MivoDec.h"

namespace tavlo {

struct VideoCodecCalls {
    void* (*create)(int32_t, int32_t);
    int32_t (*frame)(void*, const uint8_t*, int32_t, int32_t, int32_t, DecOutput*);
    void (*destroy)(void*);
    // A table without these stands for a library that holds no pictures and
    // hands out no parameter sets: nothing to drain, flush or pass on, none held.
    int32_t (*drain)(void*, DecOutput*) = nullptr;
    void (*flush)(void*) = nullptr;
    int32_t (*held)(void*) = nullptr;
    int32_t (*sets)(void*, uint8_t*, int32_t) = nullptr;
    // Without it, the library's threading is never changed.
    void (*frameThreads)(void*, int32_t) = nullptr;
};

// Mivo_Dec_Create, Mivo_Dec_Frame, Mivo_Dec_Destroy, Mivo_Dec_Drain,
// Mivo_Dec_Flush, Mivo_Dec_Held, Mivo_Dec_ParameterSets, Mivo_Dec_FrameThreads.
inline constexpr VideoCodecCalls kMivoCodecCalls{
    Mivo_Dec_Create, Mivo_Dec_Frame, Mivo_Dec_Destroy,       Mivo_Dec_Drain,
    Mivo_Dec_Flush,  Mivo_Dec_Held,  Mivo_Dec_ParameterSets, Mivo_Dec_FrameThreads};

} // namespace tavlo
