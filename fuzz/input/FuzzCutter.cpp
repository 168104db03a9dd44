// Feeds arbitrary bytes to the stream buffer in runs and whole frames, with the
// takers draining the queues between runs. Every frame taken is a frame header of
// its queue's kind with its whole payload; the queued bytes account for exactly the
// queued video frames, and nothing stays counted once the queues are empty.
//
// Input: one byte that chooses the settings and seeds the run lengths, then the
// stream bytes.

#include <cstdint>
#include <vector>

#include "input/Buffer.h"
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

// A taken frame: a frame header of the queue's kind, its payload whole.
void CheckTaken(int taken, const FrameHeader& h, uint32_t len, bool video)
{
    if (!taken) {
        // Only a frame too large for the taker is dropped, and it delivers nothing.
        Check(len == 0);
        return;
    }
    Check(tavlo::IsFrameHeader(h) && tavlo::IsAudioFrame(h) != video);
    Check(len == h.dataLen && len <= (video ? tavlo::kMaxVideoPayload : tavlo::kMaxAudioPayload));
}

void CheckCounts(tavlo::CBuffer& buf)
{
    const int32_t frames = buf.VideoFrameCount();
    const int32_t bytes = buf.QueuedVideoBytes();
    Check(frames >= 0 && frames <= tavlo::CBuffer::kQueueLimit);
    Check(buf.AudioFrameCount() >= 0 && buf.AudioFrameCount() <= tavlo::CBuffer::kQueueLimit);
    Check(bytes >= int64_t(frames) * tavlo::kFrameHeaderLen);
    Check(frames > 0 || bytes == 0);
}

void Drain(tavlo::CBuffer& buf, std::vector<uint8_t>& video, std::vector<uint8_t>& audio)
{
    FrameHeader h;
    uint32_t len;
    int32_t w, hgt;
    // Only queued frames are taken, so no take waits.
    while (buf.VideoFrameCount() > 0) {
        const int taken = buf.GetVideoFrame(&h, &w, video.data(), &len, &hgt);
        CheckTaken(taken, h, len, true);
    }
    while (buf.AudioFrameCount() > 0) {
        const int taken = buf.GetAudioFrame(&h, audio.data(), &len);
        CheckTaken(taken, h, len, false);
    }
    CheckCounts(buf);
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
        CheckCounts(*buf);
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
