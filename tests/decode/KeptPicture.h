#pragma once
// The caller's side of the decoder wrapper: the picture a play thread keeps.

#include <cstdint>
#include <vector>

#include "decode/CVideoDecoder.h"

namespace tavlo::test {

inline DecodeResult DecodeInto(CVideoDecoder& d, const uint8_t* data, int32_t len, PictureView& k)
{
    return d.Decode(data, len, k);
}

inline DecodeResult DecodeInto(CVideoDecoder& d, const std::vector<uint8_t>& payload,
                               PictureView& k)
{
    return DecodeInto(d, payload.data(), static_cast<int32_t>(payload.size()), k);
}

} // namespace tavlo::test
