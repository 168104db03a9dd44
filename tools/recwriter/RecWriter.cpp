/*
 * Builds a recording in memory from a plan. WriteRecording merges video and audio by time, stamps
 * each frame, applies the planned damage to its header or payload and hands both to
 * RecordingBuilder, which appends the bytes and notes each frame's offset and header. Cuts at the
 * end come last, once all frames are written. Equal plans and sources give equal bytes, since even
 * the garbage comes from seeded arithmetic.
 */
#include "RecWriter.h"

#include <fstream>

namespace tavlo::rec {

namespace {

// A header magic with no 00 00 01 in it: what a damaged header carries.
constexpr uint32_t kBrokenMagic = 0x5A5A5A5Au;
constexpr uint8_t kFiller = 0x5A;

struct Stamp {
    uint32_t sec;
    uint32_t usec;
    uint32_t pts90k;
};

// Microseconds carry into seconds: startUsec 990000 plus an offset of 40000 gives one second more
// and usec 30000. The same offset adds 40000 * 9 / 100 = 3600 ticks of the 90 kHz clock, which
// wraps at 32 bits.
Stamp StampAt(const RecordingPlan& plan, uint64_t offsetUs)
{
    const uint64_t us = uint64_t(plan.startUsec) + offsetUs;
    return Stamp{uint32_t(plan.startSec + us / 1000000), uint32_t(us % 1000000),
                 uint32_t(plan.startPts90k + offsetUs * 9 / 100)};
}

} // namespace

SysHead MakeSysHead(uint32_t streamKind)
{
    SysHead head{};
    head.magic = TAVLO_SYSHEAD_MAGIC;
    head.streamKind = streamKind;
    for (uint32_t i = 0; i < 5; ++i)
        head.reserved[i] = 0x10101010u * (i + 1);
    return head;
}

FrameHeader MakeVideoHeader(uint32_t frameType, uint32_t frameNum, uint32_t timeSec,
                            uint32_t timeUsec, uint32_t dataLen, uint16_t width, uint16_t height,
                            uint8_t stampType, uint32_t pts90k)
{
    FrameHeader h{};
    h.magic = TAVLO_FRAME_MAGIC;
    h.frameType = frameType;
    h.frameNum = frameNum;
    h.timeSec = timeSec;
    h.timeUsec = timeUsec;
    h.dataLen = dataLen;
    h.width = width;
    h.height = height;
    h.stampType = stampType;
    h.pts90k = pts90k;
    return h;
}

FrameHeader MakeAudioHeader(uint8_t audioCodec, uint32_t frameNum, uint32_t timeSec,
                            uint32_t timeUsec, uint32_t dataLen, uint8_t stampType,
                            uint32_t pts90k)
{
    // Audio shares the video header's layout: frame type 8, with the codec value in the width
    // field and a height of 0.
    FrameHeader h = MakeVideoHeader(8, frameNum, timeSec, timeUsec, dataLen, audioCodec, 0,
                                    stampType, pts90k);
    return h;
}

void RecordingBuilder::Head(const SysHead& head)
{
    Raw(reinterpret_cast<const uint8_t*>(&head), sizeof head);
}

uint32_t RecordingBuilder::Frame(const FrameHeader& header, const uint8_t* payload, size_t size)
{
    // Taken before anything is appended, so it points at the header. The header is kept as given,
    // damaged fields included, and size may differ from its dataLen.
    const uint32_t offset = Size();
    Raw(reinterpret_cast<const uint8_t*>(&header), sizeof header);
    Raw(payload, size);
    m_frames.push_back(WrittenFrame{offset, header});
    return offset;
}

uint32_t RecordingBuilder::Frame(const FrameHeader& header)
{
    const uint32_t offset = Size();
    Raw(reinterpret_cast<const uint8_t*>(&header), sizeof header);
    m_bytes.resize(m_bytes.size() + header.dataLen, kFiller);
    m_frames.push_back(WrittenFrame{offset, header});
    return offset;
}

void RecordingBuilder::Raw(const uint8_t* bytes, size_t size)
{
    if (size != 0)
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void RecordingBuilder::Garbage(size_t size, uint32_t seed)
{
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        // The byte is taken from bit 16 upwards because the low bits of such a generator repeat
        // after short periods.
        x = x * 1103515245u + 12345u;
        m_bytes.push_back(uint8_t(1 + (x >> 16) % 255)); // never zero
    }
}

// Cutting more than there is leaves nothing. The frame list is not touched, so its last offsets
// may then lie beyond the end of the bytes.
void RecordingBuilder::Cut(size_t size)
{
    m_bytes.resize(size < m_bytes.size() ? m_bytes.size() - size : 0);
}

Recording WriteRecording(const RecordingPlan& plan, VideoSource& video,
                         const AudioPayloadSource& audio)
{
    RecordingBuilder b;
    Recording rec;
    if (plan.leadBytes != 0)
        b.Garbage(plan.leadBytes, 7);
    if (plan.withHead) {
        rec.headOffset = b.Size();
        b.Head(MakeSysHead(plan.streamKind));
    }

    uint64_t videoCount = plan.videoFrames;
    uint64_t audioCount = 0;
    const uint64_t audioStep = plan.audioIntervalUs == 0 ? 1 : plan.audioIntervalUs;
    if (!plan.audioCodecs.empty()) {
        // Rounded up so that audio covers the whole video time: 50 frames of 40000 us with a step
        // of 30000 us give 67 audio frames.
        audioCount = videoCount != 0
                         ? (videoCount * plan.frameIntervalUs + audioStep - 1) / audioStep
                         : plan.audioFrames;
    }

    uint64_t v = 0, a = 0;
    uint32_t index = 0;
    AccessUnit unit;
    std::vector<uint8_t> payload;
    while (v < videoCount || a < audioCount) {
        const uint64_t tv = v * plan.frameIntervalUs;
        const uint64_t ta = a * audioStep;
        // On equal times video goes first, so equal intervals give video, audio, video, audio.
        // Once one kind has run out the other is taken regardless of time.
        const bool takeVideo = v < videoCount && (a >= audioCount || tv <= ta);
        FrameHeader h;
        if (takeVideo) {
            if (!video.Next(unit)) {
                // A source that ends early stops the video here, while audio still runs to the
                // count worked out from the planned video length.
                videoCount = v;
                continue;
            }
            const Stamp s = StampAt(plan, tv);
            // From here on the data is in payload, and unit takes over the old buffer for the next
            // call.
            payload.swap(unit.bytes);
            h = MakeVideoHeader(unit.key ? 1 : plan.nonKeyType, uint32_t(plan.firstFrameNum + v),
                                s.sec, s.usec, uint32_t(payload.size()), video.Width(),
                                video.Height(), plan.stampType, s.pts90k);
            ++v;
        } else {
            const uint8_t codec = plan.audioCodecs[a % plan.audioCodecs.size()];
            const Stamp s = StampAt(plan, ta);
            payload = audio(codec, uint32_t(a));
            h = MakeAudioHeader(codec, uint32_t(a), s.sec, s.usec, uint32_t(payload.size()),
                                plan.stampType, s.pts90k);
            ++a;
        }
        // Entries for the same frame add up in list order, so a WrongLength after an Oversize has
        // the last word on dataLen. Garbage goes out at once and therefore lands in front of the
        // frame.
        for (const Damage& d : plan.damage) {
            if (d.frame != index)
                continue;
            switch (d.kind) {
            case DamageKind::Garbage:
                b.Garbage(d.bytes, index + 11);
                break;
            case DamageKind::NoStartCode:
                h.magic = kBrokenMagic;
                break;
            case DamageKind::WrongLength:
                h.dataLen = d.bytes;
                break;
            case DamageKind::Oversize:
                payload.resize(d.bytes, kFiller);
                h.dataLen = d.bytes;
                break;
            case DamageKind::CutEnd:
                break;
            }
        }
        b.Frame(h, payload);
        ++index;
    }
    // Cuts wait until now because they are measured from the end of the finished output.
    for (const Damage& d : plan.damage)
        if (d.kind == DamageKind::CutEnd)
            b.Cut(d.bytes);

    rec.bytes = b.Bytes();
    rec.frames = b.Frames();
    return rec;
}

// Ten bytes with a runSize of 4 give runs of 4, 4 and 2. A runSize of 0 counts as 1, as the loop
// would otherwise never advance; empty input gives no runs.
std::vector<std::vector<uint8_t>> SplitRuns(const std::vector<uint8_t>& bytes, size_t runSize)
{
    std::vector<std::vector<uint8_t>> runs;
    if (runSize == 0)
        runSize = 1;
    for (size_t at = 0; at < bytes.size(); at += runSize) {
        const size_t n = bytes.size() - at < runSize ? bytes.size() - at : runSize;
        runs.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + n));
    }
    return runs;
}

bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes what is still buffered, so a write that fails only then also shows in the
    // result.
    out.close();
    return bool(out);
}

} // namespace tavlo::rec
