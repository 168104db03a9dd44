#pragma once
// Stream bytes built frame by frame for the cutter and buffer tests, and the check
// that frames came out as they went in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "RecWriter.h"
#include "input/FrameFormat.h"

namespace tavlo::test {

// Payload bytes depend on the frame number and hold no start code.
struct Stream {
    rec::RecordingBuilder b;
    void Video(uint32_t num, uint32_t size, uint32_t type = 2)
    {
        b.Frame(rec::MakeVideoHeader(type, num, 10, num * 40000, size, 640, 480),
                Payload(num, size));
    }
    void Audio(uint32_t num, uint32_t size = 320)
    {
        b.Frame(rec::MakeAudioHeader(1, num, 10, num * 40000, size), Payload(1000 + num, size));
    }
    static std::vector<uint8_t> Payload(uint32_t seed, uint32_t size)
    {
        std::vector<uint8_t> p(size);
        for (uint32_t i = 0; i < size; ++i)
            p[i] = uint8_t(0x40 + (i * 31 + seed * 7) % 0xB0);
        return p;
    }
    const std::vector<uint8_t>& Bytes() const { return b.Bytes(); }
    std::vector<uint8_t> Slice(size_t from, size_t to) const
    {
        return std::vector<uint8_t>(Bytes().begin() + long(from), Bytes().begin() + long(to));
    }
    uint32_t Offset(size_t frame) const { return b.Frames()[frame].offset; }
};

// A frame as it came out: its header and payload.
struct Taken {
    FrameHeader header;
    std::vector<uint8_t> payload;
};

inline std::vector<uint32_t> Nums(const std::vector<Taken>& taken)
{
    std::vector<uint32_t> out;
    for (const Taken& t : taken)
        out.push_back(t.header.frameNum);
    return out;
}

// The taken frames are the stream's frames of the given indices, byte for byte.
inline void ExpectFrames(const Stream& s, const std::vector<Taken>& taken,
                         const std::vector<size_t>& frames)
{
    ASSERT_EQ(taken.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const rec::WrittenFrame& w = s.b.Frames()[frames[i]];
        EXPECT_EQ(std::memcmp(&taken[i].header, &w.header, 36), 0) << i;
        ASSERT_EQ(taken[i].payload.size(), w.header.dataLen) << i;
        // An empty payload has no storage to compare: memcmp takes no null pointer.
        EXPECT_TRUE(std::equal(taken[i].payload.begin(), taken[i].payload.end(),
                               s.Bytes().begin() + std::ptrdiff_t(w.offset + 36)))
            << i;
    }
}

} // namespace tavlo::test
