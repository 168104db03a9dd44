// Feeds arbitrary bytes to the stream cutter in runs, with resets between some of
// them (as a whole frame handed to the buffer makes). Every frame handed on passes
// the header check, lies whole in the bytes the cutter was given since its last
// reset, after the frame before it, and is followed there by a header that passes.
//
// Input: one byte that seeds the run lengths and chooses short or long runs, then the
// stream bytes.

#include <cstdint>
#include <cstring>
#include <vector>

#include "input/FrameCutter.h"
#include "input/FrameFormat.h"

namespace {

struct Rng {
    uint32_t x;
    uint32_t Next()
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The bytes given to the cutter since its last reset, and where the frame handed on
// last ends in them.
struct Fed {
    std::vector<uint8_t> bytes;
    size_t next = 0;

    void Reset()
    {
        bytes.clear();
        next = 0;
    }
    bool Holds(size_t at, const FrameHeader& h, const uint8_t* payload) const
    {
        return std::memcmp(bytes.data() + at, &h, tavlo::kFrameHeaderLen) == 0 &&
               std::memcmp(bytes.data() + at + tavlo::kFrameHeaderLen, payload, h.dataLen) == 0;
    }
    // A frame cut from these bytes: the first place at or after the last frame's end
    // that holds it with a passing header behind it (an earlier copy of the same
    // bytes is as good: the real place is never before it).
    void Take(const tavlo::_frame& frame)
    {
        const FrameHeader& h = frame.header;
        Check(tavlo::FrameCutter::HeaderPasses(h) && frame.payload != nullptr);
        const size_t whole = size_t(tavlo::kFrameHeaderLen) + h.dataLen;
        for (size_t at = next; at + whole + tavlo::kFrameHeaderLen <= bytes.size(); ++at) {
            if (!Holds(at, h, frame.payload.get()))
                continue;
            if (!tavlo::FrameCutter::HeaderPasses(tavlo::LoadFrameHeader(bytes.data() + at + whole)))
                continue;
            next = at + whole;
            return;
        }
        Check(false);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tavlo::FrameCutter;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    Fed fed;
    FrameCutter cutter([&fed](tavlo::_frame&& frame) { fed.Take(frame); });
    Rng rng{0x9E3779B9u ^ (uint32_t(mode) * 0x01000193u)};
    const bool bigRuns = (mode & 0x10) != 0;
    size_t at = 0;
    while (at < size) {
        const uint32_t r = rng.Next();
        size_t len = bigRuns ? 1 + r % 70000 : 1 + r % 400;
        if (len > size - at)
            len = size - at;
        if ((r >> 24) % 8 == 0) {
            cutter.Reset();
            fed.Reset();
            Check(cutter.GetState() == FrameCutter::State::Searching);
        } else if (len >= tavlo::kFrameHeaderLen) {
            // The buffer hands the cutter no shorter run.
            fed.bytes.insert(fed.bytes.end(), data + at, data + at + len);
            const FrameCutter::Result result = cutter.Cut(data + at, uint32_t(len));
            // Only a search loses the stream, and it ends searching.
            Check(result != FrameCutter::Result::LostSync ||
                  cutter.GetState() == FrameCutter::State::Searching);
        }
        at += len;
    }
    cutter.Reset();
    return 0;
}
