#pragma once
// Helpers for the decoder library's tests: access units cut into NAL units and
// put together again, and parameter cases that carry their own names.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/video/AnnexB.h"
#include "codecs/video/MivoDec.h"

namespace tavlo::codec::test {

using Bytes = std::vector<uint8_t>;

// A decoder instance that ends with its owner.
struct InstanceFree {
    void operator()(void* h) const { Mivo_Dec_Destroy(h); }
};
using Instance = std::unique_ptr<void, InstanceFree>;

inline Instance NewInstance() { return Instance(Mivo_Dec_Create(120, 80)); }

inline int32_t DecodeFrame(void* h, const Bytes& payload, DecOutput& out)
{
    return Mivo_Dec_Frame(h, payload.data(), static_cast<int32_t>(payload.size()), 0, 0, &out);
}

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

// The first member of a table case: its name in messages and in CTest.
struct NamedCase {
    const char* name;
};

// How GoogleTest prints a case (its parameter) in messages and test lists.
inline std::ostream& operator<<(std::ostream& os, const NamedCase& c)
{
    return os << c.name;
}

// Name generator for INSTANTIATE_TEST_SUITE_P over NamedCase tables.
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

} // namespace tavlo::codec::test
