#pragma once
// The three calls of the video decoder library, as one table, so that the
// decoder wrapper can be run over another implementation in tests.

#include <cstdint>

#include "codecs/video/MivoDec.h"

namespace tavlo {

struct VideoCodecCalls {
    void* (*create)(int32_t, int32_t);
    int32_t (*frame)(void*, const uint8_t*, int32_t, int32_t, int32_t, DecOutput*);
    void (*destroy)(void*);
};

// Mivo_Dec_Create, Mivo_Dec_Frame, Mivo_Dec_Destroy.
inline constexpr VideoCodecCalls kMivoCodecCalls{Mivo_Dec_Create, Mivo_Dec_Frame,
                                                 Mivo_Dec_Destroy};

} // namespace tavlo
