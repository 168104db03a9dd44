#pragma once
// Writes recordings and stream bytes in the player's format: a SysHead, then frames
// (a 36-byte FrameHeader and its payload) of video from a VideoSource and audio
// interleaved at their times, with deliberate damage on request.

#include <cstdint>
#include <string>
#include <vector>

#include "AudioPayload.h"
#include "Tavlo_PlaySDK.h"
#include "VideoSource.h"

namespace tavlo::rec {

SysHead MakeSysHead(uint32_t streamKind);
FrameHeader MakeVideoHeader(uint32_t frameType, uint32_t frameNum, uint32_t timeSec,
                            uint32_t timeUsec, uint32_t dataLen, uint16_t width, uint16_t height,
                            uint8_t stampType = 8, uint32_t pts90k = 0);
FrameHeader MakeAudioHeader(uint8_t audioCodec, uint32_t frameNum, uint32_t timeSec,
                            uint32_t timeUsec, uint32_t dataLen, uint8_t stampType = 8,
                            uint32_t pts90k = 0);

// A frame as written: where its header starts and what it says.
struct WrittenFrame {
    uint32_t offset = 0;
    FrameHeader header{};
};

// Byte-level writing, record by record.
class RecordingBuilder {
public:
    void Head(const SysHead& head);
    // Appends a header and payload; returns the header's offset.
    uint32_t Frame(const FrameHeader& header, const uint8_t* payload, size_t size);
    uint32_t Frame(const FrameHeader& header, const std::vector<uint8_t>& payload)
    {
        return Frame(header, payload.data(), payload.size());
    }
    // A frame whose payload is size filler bytes.
    uint32_t Frame(const FrameHeader& header);
    void Raw(const uint8_t* bytes, size_t size);
    // size bytes that hold no 00 00 01 and so no start code.
    void Garbage(size_t size, uint32_t seed = 1);
    // Drops the last size bytes.
    void Cut(size_t size);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    const std::vector<WrittenFrame>& Frames() const { return m_frames; }
    uint32_t Size() const { return uint32_t(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<WrittenFrame> m_frames;
};

enum class DamageKind {
    Garbage,     // bytes garbage bytes in front of the frame
    NoStartCode, // the frame's header lacks its start code
    WrongLength, // the header announces bytes payload bytes; the payload stays
    Oversize,    // the payload is bytes long (and the header says so)
    CutEnd,      // the last bytes bytes of the output are cut off (frame unused)
};

struct Damage {
    DamageKind kind;
    uint32_t frame = 0; // index of the frame in output order, audio included
    uint32_t bytes = 0;
};

struct RecordingPlan {
    uint32_t streamKind = 3;
    bool withHead = true;      // false: stream bytes, frames only
    uint32_t leadBytes = 0;    // garbage in front of everything
    uint32_t videoFrames = 50; // 0: none
    uint32_t nonKeyType = 2;
    uint32_t firstFrameNum = 0;
    uint32_t startSec = 1000;
    uint32_t startUsec = 0;
    uint32_t frameIntervalUs = 40000;
    uint8_t stampType = 8;
    uint32_t startPts90k = 0;
    // Audio frames cycle through these codec values; empty: no audio.
    std::vector<uint8_t> audioCodecs;
    uint32_t audioIntervalUs = 40000;
    // Audio frames when there is no video; with video, audio spans its time.
    uint32_t audioFrames = 0;
    std::vector<Damage> damage;
};

struct Recording {
    std::vector<uint8_t> bytes;
    std::vector<WrittenFrame> frames; // in output order
    uint32_t headOffset = 0;          // where the head starts (when written)
};

Recording WriteRecording(const RecordingPlan& plan, VideoSource& video,
                         const AudioPayloadSource& audio = VoiceAudioPayloads());

// Cuts bytes into runs of runSize (the last one may be shorter).
std::vector<std::vector<uint8_t>> SplitRuns(const std::vector<uint8_t>& bytes, size_t runSize);

bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace tavlo::rec
