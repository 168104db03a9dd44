#pragma once
// The fuzz input of the decoder library: a flags byte, then frames, each a
// 16-bit little-endian length and that many payload bytes (the last frame may be
// shorter than its length says: it takes what is left).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavlo::codec::fuzz {

// Flags byte.
inline constexpr uint8_t kRecreateOnFailure = 1; // replace the instance after a failed frame

struct FrameRef {
    const uint8_t* data;
    size_t size;
};

inline std::vector<FrameRef> SplitFrames(const uint8_t* data, size_t size)
{
    std::vector<FrameRef> frames;
    size_t at = 1;
    while (at + 2 <= size) {
        size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        frames.push_back({data + at, n});
        at += n;
    }
    return frames;
}

inline void AppendFrame(std::vector<uint8_t>& out, const std::vector<uint8_t>& frame)
{
    const size_t n = frame.size() < 0xFFFF ? frame.size() : 0xFFFF;
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.insert(out.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n));
}

} // namespace tavlo::codec::fuzz
