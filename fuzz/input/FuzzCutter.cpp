// Feeds arbitrary bytes to the stream buffer in runs and whole frames, with the
// takers draining the queues between runs.
//
// Input: one byte that chooses the settings and seeds the run lengths, then the
// stream bytes.

#include <cstdint>
#include <vector>

#include "input/Buffer.h"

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

void Drain(tavlo::CBuffer& buf, std::vector<uint8_t>& video, std::vector<uint8_t>& audio)
{
    FrameHeader h;
    uint32_t len;
    int32_t w, hgt;
    // Only queued frames are taken, so no take waits.
    while (buf.VideoFrameCount() > 0)
        buf.GetVideoFrame(&h, &w, video.data(), &len, &hgt);
    while (buf.AudioFrameCount() > 0)
        buf.GetAudioFrame(&h, audio.data(), &len);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tavlo::CBuffer* buf = new tavlo::CBuffer;
    static std::vector<uint8_t> video(tavlo::kMaxVideoPayload);
    static std::vector<uint8_t> audio(tavlo::kMaxAudioPayload);
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    static const int32_t kLimits[4] = {100, 0, 1, 7};
    static const uint32_t kCapacities[4] = {1000000, 4000000, 1500000, 1000000};
    buf->SetCapacity(kCapacities[(mode >> 2) & 3]);
    buf->Open();
    buf->SetMaxFrames(kLimits[mode & 3]);

    Rng rng{0x9E3779B9u ^ (uint32_t(mode) * 0x01000193u)};
    const bool bigRuns = (mode & 0x10) != 0;
    size_t at = 0;
    while (at < size) {
        const uint32_t r = rng.Next();
        size_t len = bigRuns ? 1 + r % 70000 : 1 + r % 400;
        if (len > size - at)
            len = size - at;
        if ((r >> 24) % 8 == 0)
            buf->InputFrame(data + at, uint32_t(len));
        else
            buf->InputData(data + at, uint32_t(len));
        at += len;
        switch ((r >> 28) & 3) {
        case 0:
            break; // let the queues fill
        case 1:
            buf->ClearVideo();
            break;
        default:
            Drain(*buf, video, audio);
            break;
        }
    }
    Drain(*buf, video, audio);
    buf->Close();
    return 0;
}
