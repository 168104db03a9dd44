#pragma once
// The real decoder library with its creations and ends counted.

#include "codecs/video/MivoDec.h"
#include "decode/VideoCodecCalls.h"

namespace tavlo::test {

struct CountedCodec {
    static inline int creates = 0;
    static inline int destroys = 0;
    static void* Create(int32_t a, int32_t b)
    {
        ++creates;
        return Mivo_Dec_Create(a, b);
    }
    static void Destroy(void* h)
    {
        ++destroys;
        Mivo_Dec_Destroy(h);
    }
    // The calls to give a wrapper; the counts start again from 0.
    static VideoCodecCalls Calls()
    {
        creates = destroys = 0;
        return {Create,         Mivo_Dec_Frame, Destroy,
                Mivo_Dec_Drain, Mivo_Dec_Flush, Mivo_Dec_Held,
                Mivo_Dec_ParameterSets};
    }
};

} // namespace tavlo::test
