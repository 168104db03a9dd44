#pragma once
// Helpers for the decoder library's tests: access units cut into NAL units and
// put together again.

#include <cstdint>
#include <vector>

#include "codecs/video/AnnexB.h"

namespace tavlo::codec::test {

using Bytes = std::vector<uint8_t>;

inline std::vector<Bytes> NalUnits(const Bytes& au)
{
    std::vector<Bytes> units;
    ForEachNalUnit(au.data(), au.size(),
                   [&](const uint8_t* nal, size_t n) { units.emplace_back(nal, nal + n); });
    return units;
}

inline Bytes WithStartCodes(const std::vector<Bytes>& units)
{
    Bytes out;
    for (const Bytes& u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// Deterministic noise (xorshift), for payloads of garbage.
inline Bytes Noise(size_t size, uint32_t seed)
{
    Bytes out(size);
    uint32_t x = seed ? seed : 1;
    for (uint8_t& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

} // namespace tavlo::codec::test
