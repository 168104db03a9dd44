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
    // A table without these three stands for a library that holds no pictures:
    // nothing to drain, nothing to flush, none held.
    int32_t (*drain)(void*, DecOutput*) = nullptr;
    void (*flush)(void*) = nullptr;
    int32_t (*held)(void*) = nullptr;
};

// Mivo_Dec_Create, Mivo_Dec_Frame, Mivo_Dec_Destroy, Mivo_Dec_Drain,
// Mivo_Dec_Flush, Mivo_Dec_Held.
inline constexpr VideoCodecCalls kMivoCodecCalls{Mivo_Dec_Create, Mivo_Dec_Frame, Mivo_Dec_Destroy,
                                                 Mivo_Dec_Drain,  Mivo_Dec_Flush, Mivo_Dec_Held};

} // namespace tavlo
