#pragma once
// The caller's side of the decoder wrapper: the seven values a play thread keeps.

#include <cstdint>
#include <vector>

#include "decode/CVideoDecoder.h"

namespace tavlo::test {

struct Kept {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int32_t width = 0, height = 0, stride = 0, type = 0;
};

inline int32_t DecodeInto(CVideoDecoder& d, const uint8_t* data, int32_t len, Kept& k)
{
    return d.Decode(data, len, k.y, k.u, k.v, k.width, k.height, k.stride, k.type);
}

inline int32_t DecodeInto(CVideoDecoder& d, const std::vector<uint8_t>& payload, Kept& k)
{
    return DecodeInto(d, payload.data(), static_cast<int32_t>(payload.size()), k);
}

} // namespace tavlo::test
