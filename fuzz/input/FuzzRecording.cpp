// Opens arbitrary bytes as a recording and reads it every way a port does: both
// readers to the end, seeks, lookups, realignment and rewinding. Every frame read
// is a frame header of the reader's kind with no more payload than it announces.

#include <cstdint>
#include <vector>

#include "ScratchFile.h"
#include "TavloPlatform.h"
#include "input/FrameFormat.h"
#include "input/MP4File.h"

namespace {

constexpr size_t kMinFile = 4096;
constexpr int kMaxReads = 200000;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckRead(int got, const FrameHeader& h, uint32_t len, bool video)
{
    if (!got)
        return;
    Check(tavlo::IsFrameHeader(h) && tavlo::IsAudioFrame(h) != video);
    Check(len <= h.dataLen && len <= (video ? tavlo::kMaxVideoPayload : tavlo::kMaxAudioPayload));
    // Only the video reader delivers a payload cut short by the end of the file.
    Check(video || len == h.dataLen);
}

// Reads until the reader answers nothing twice in a row (an oversized frame
// answers nothing once), or a bound is reached.
void DrainVideo(tavlo::CMP4File& file, std::vector<uint8_t>& buf, int limit)
{
    FrameHeader h;
    uint32_t len;
    int32_t w = 0, hgt = 0;
    for (int misses = 0, n = 0; misses < 2 && n < limit; ++n) {
        const int got = file.ReadVideoFrame(buf.data(), &len, &h, &w, &hgt);
        CheckRead(got, h, len, true);
        misses = got ? 0 : misses + 1;
    }
}

void DrainAudio(tavlo::CMP4File& file, std::vector<uint8_t>& buf, int limit)
{
    FrameHeader h;
    uint32_t len;
    for (int misses = 0, n = 0; misses < 2 && n < limit; ++n) {
        const int got = file.ReadAudioFrame(buf.data(), &len, &h);
        CheckRead(got, h, len, false);
        misses = got ? 0 : misses + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tavlo::CMP4File* file = new tavlo::CMP4File;
    static std::vector<uint8_t> video(tavlo::kMaxVideoPayload);
    static std::vector<uint8_t> audio(tavlo::kMaxAudioPayload);
    static const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, 8, 8);

    // Short inputs are padded so that they reach the reader's minimum size.
    if (!tavlo::fuzz::WriteScratch(data, size, kMinFile))
        return 0;
    file->SetFileEndMsg(window, 0x400);
    if (file->Open(tavlo::fuzz::ScratchPath().c_str(), 1)) {
        DrainVideo(*file, video, kMaxReads);
        DrainAudio(*file, audio, kMaxReads);
        // Values for the lookups from the input's first bytes.
        uint32_t v[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < 16 && i < size; ++i)
            v[i / 4] |= uint32_t(data[i]) << (8 * (i % 4));
        // One call of each lookup (a lookup scans up to 36,000 entries): a value
        // within the totals or beyond them, by frame number or time.
        const uint32_t values[] = {0, v[0], uint32_t(v[1] % (uint64_t(file->TotalTime()) + 2)),
                                   uint32_t(v[2] % (uint64_t(file->TotalFrames()) + 2))};
        FramePos pos;
        const uint32_t type1 = (v[3] & 1) ? 1 : v[3];
        file->GetKeyFramePos(values[1 + (v[3] >> 8) % 3], type1, &pos);
        file->GetNextKeyFramePos(values[1 + (v[3] >> 16) % 3], (v[3] & 2) ? 1 : 2, &pos);
        file->GetKeyFramePosEx(values[(v[3] >> 24) % 4], (v[3] & 4) ? 1 : 2, &pos);
        if (file->Seek(values[2], 2)) {
            DrainVideo(*file, video, 64);
            file->SyncAudioReader();
            DrainAudio(*file, audio, 64);
        }
        if (file->Seek(values[3], 1))
            DrainVideo(*file, video, 64);
        file->Rewind();
        DrainVideo(*file, video, kMaxReads);
        SysHead head;
        file->GetFileHead(&head);
        file->Close();
    }
    TavloWindowMessage m;
    while (TavloPlatform_TakeWindowMessage(window, &m)) {
    }
    return 0;
}
