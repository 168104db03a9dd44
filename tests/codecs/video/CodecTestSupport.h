#pragma once
// Helpers for the decoder library's tests: access units cut into NAL units and
// put together again, and parameter cases that carry their own names.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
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

// Writes the bits of a parameter set: fixed-width fields and Exp-Golomb codes,
// then Done() adds the stop bit and gives the NAL unit with its start code and
// emulation prevention bytes.
class BitWriter {
public:
    explicit BitWriter(Bytes header) : m_header(std::move(header)) {}

    BitWriter& Bits(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit((value >> i) & 1);
        return *this;
    }
    BitWriter& Ue(uint32_t value)
    {
        const uint64_t v = uint64_t{value} + 1;
        int n = 0;
        while ((v >> n) > 1)
            ++n;
        Bits(0, n);
        for (int i = n; i >= 0; --i)
            Bit(static_cast<uint32_t>((v >> i) & 1));
        return *this;
    }
    BitWriter& Se(int32_t value)
    {
        return Ue(value > 0 ? uint32_t(2 * value - 1) : uint32_t(-2 * int64_t{value}));
    }
    Bytes Done()
    {
        Bit(1);
        while (m_bits % 8 != 0)
            Bit(0);
        Bytes out(4 + m_header.size());
        out[3] = 1;
        std::copy(m_header.begin(), m_header.end(), out.begin() + 4);
        int zeros = 0;
        for (uint8_t b : m_rbsp) {
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    void Bit(uint32_t b)
    {
        if (m_bits % 8 == 0)
            m_rbsp.push_back(0);
        if (b)
            m_rbsp.back() |= uint8_t(0x80 >> (m_bits % 8));
        ++m_bits;
    }

    Bytes m_header;
    Bytes m_rbsp;
    size_t m_bits = 0;
};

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
