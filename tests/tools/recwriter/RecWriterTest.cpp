/*
 * Builds recordings in memory and checks them against sizes and fields worked out by hand: the
 * layout of head and frames, interleaved audio, damage on request, splitting into runs, and
 * encoded video. A test typically fills a RecordingPlan, passes it with a video source to
 * WriteRecording, and walks rec.frames, whose offsets point into rec.bytes. The literals assume a
 * 28-byte head and a 36-byte frame header, so a change to either layout must be carried into them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "RecWriter.h"
#include "input/FrameFormat.h"

namespace {

using namespace tavlo;
using namespace tavlo::rec;

FrameHeader HeaderAt(const Recording& rec, uint32_t offset)
{
    // Loads the header from the recording's bytes, not from the WrittenFrame's own copy, so a
    // check sees what a reader would find. A whole header must follow offset.
    return LoadFrameHeader(rec.bytes.data() + offset);
}

bool HasStartPrefix(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    // The bound keeps all three bytes inside [from, to): a range shorter than three bytes gives
    // false, and a prefix that straddles the end is not found.
    for (size_t i = from; i + 3 <= to; ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
            return true;
    return false;
}

TEST(RecWriter, HeadThenFramesBackToBack)
{
    RecordingPlan plan;
    plan.streamKind = 2;
    plan.leadBytes = 77;
    plan.videoFrames = 12;
    plan.firstFrameNum = 500;
    plan.startSec = 3000;
    plan.startUsec = 990000;
    PatternVideoSource video(640, 360, 4, 900, 300);
    const Recording rec = WriteRecording(plan, video);
    ASSERT_EQ(rec.headOffset, 77u);
    EXPECT_FALSE(HasStartPrefix(rec.bytes, 0, 77));
    const SysHead head = LoadSysHead(rec.bytes.data() + 77);
    EXPECT_EQ(head.magic, TAVLO_SYSHEAD_MAGIC);
    EXPECT_EQ(head.streamKind, 2u);
    ASSERT_EQ(rec.frames.size(), 12u);
    // The head takes 28 bytes after the 77 lead bytes, so the first frame is due at 105.
    uint32_t at = 77 + 28;
    for (size_t i = 0; i < rec.frames.size(); ++i) {
        const WrittenFrame& f = rec.frames[i];
        ASSERT_EQ(f.offset, at);
        const FrameHeader h = HeaderAt(rec, at);
        EXPECT_EQ(std::memcmp(&h, &f.header, 36), 0);
        EXPECT_EQ(h.magic, TAVLO_FRAME_MAGIC);
        EXPECT_EQ(h.frameType, i % 4 == 0 ? 1u : 2u);
        EXPECT_EQ(h.frameNum, 500 + i);
        EXPECT_EQ(h.dataLen, i % 4 == 0 ? 900u : 300u);
        EXPECT_EQ(h.width, 640);
        EXPECT_EQ(h.height, 360);
        // 40 ms steps from 3,000.99 s, carried into the seconds.
        const uint64_t us = 990000 + i * 40000;
        // Frame 1 falls at 990,000 + 40,000 = 1,030,000 us, which must read as 3001 s and 30,000
        // us.
        EXPECT_EQ(h.timeSec, 3000 + us / 1000000);
        EXPECT_EQ(h.timeUsec, us % 1000000);
        EXPECT_EQ(h.stampType, 8);
        // 40 ms at 90 kHz is 3600 ticks. This clock starts at 0, whatever start time the plan
        // gives.
        EXPECT_EQ(h.pts90k, i * 3600);
        at += 36 + h.dataLen;
    }
    // Nothing may follow the last frame: 105 + 3 * 936 + 9 * 336 = 5937 bytes.
    EXPECT_EQ(at, rec.bytes.size());
}

TEST(RecWriter, StreamBytesHaveNoHead)
{
    RecordingPlan plan;
    plan.withHead = false;
    plan.videoFrames = 3;
    plan.stampType = 0;
    PatternVideoSource video(16, 16, 1, 40, 40);
    const Recording rec = WriteRecording(plan, video);
    ASSERT_EQ(rec.frames.front().offset, 0u);
    EXPECT_EQ(rec.frames.front().header.stampType, 0);
    // Key and other frames are both 40 bytes here, so each takes 36 + 40 = 76 and no head is
    // added.
    EXPECT_EQ(rec.bytes.size(), 3u * 76);
}

TEST(RecWriter, AudioIsInterleavedAtItsTimes)
{
    RecordingPlan plan;
    plan.videoFrames = 25;
    plan.audioCodecs = {1, 9};
    plan.audioIntervalUs = 60000;
    PatternVideoSource video(16, 16, 5, 100, 50);
    const Recording rec = WriteRecording(plan, video);
    uint32_t audio = 0, last = 0;
    for (const WrittenFrame& f : rec.frames) {
        const uint32_t t = StampMs(f.header);
        EXPECT_GE(t, last); // never back in time
        last = t;
        if (IsAudioFrame(f.header)) {
            // Audio frames have a numbering of their own, from 0 and across both codecs, which
            // take turns frame by frame.
            EXPECT_EQ(f.header.frameNum, audio);
            EXPECT_EQ(AudioCodec(f.header), audio % 2 == 0 ? 1 : 9);
            EXPECT_EQ(f.header.dataLen, AudioPayloadSize(AudioCodec(f.header)));
            ++audio;
        }
    }
    // 25 frames of 40 ms span 1000 ms. Adding 59 rounds the division up: 1059 / 60 = 17 audio
    // frames.
    EXPECT_EQ(audio, (25u * 40 + 59) / 60); // audio spans the video's time
}

TEST(RecWriter, AudioOnlyRecordingsCountTheirFrames)
{
    RecordingPlan plan;
    plan.streamKind = 2;
    // With no video to set the length, audioFrames alone decides how many frames are written.
    plan.videoFrames = 0;
    plan.audioCodecs = {4};
    plan.audioFrames = 33;
    PatternVideoSource video(16, 16, 5, 100, 50);
    const Recording rec = WriteRecording(plan, video);
    ASSERT_EQ(rec.frames.size(), 33u);
    EXPECT_TRUE(std::all_of(rec.frames.begin(), rec.frames.end(),
                            [](const WrittenFrame& f) { return IsAudioFrame(f.header); }));
}

struct PayloadCase {
    uint8_t codec;
    uint32_t size;
    // Offset in the payload of a four-byte header: 00 01, lengthWords, 00.
    int voiceHeaderAt; // -1: none
    uint8_t lengthWords;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter,
// which would otherwise appear as raw bytes.
void PrintTo(const PayloadCase& c, std::ostream* os)
{
    *os << "audioCodec " << int{c.codec};
}

class AudioPayloadTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(AudioPayloadTest, OneFortyMillisecondFrameOfEachCodec)
{
    const PayloadCase& c = GetParam();
    const std::vector<uint8_t> p = DefaultAudioPayload(c.codec, 3);
    ASSERT_EQ(p.size(), c.size);
    EXPECT_EQ(AudioPayloadSize(c.codec), c.size);
    if (c.voiceHeaderAt >= 0) {
        const size_t at = size_t(c.voiceHeaderAt);
        EXPECT_EQ(p[at], 0x00);
        EXPECT_EQ(p[at + 1], 0x01);
        EXPECT_EQ(p[at + 2], c.lengthWords);
        EXPECT_EQ(p[at + 3], 0x00);
        // The length counts 16-bit words after the header. For codec 10, 0x52 is 82 words or 164
        // bytes, and 176 - 8 - 4 = 164.
        EXPECT_EQ(size_t(c.lengthWords) * 2, p.size() - at - 4);
    } else {
        EXPECT_FALSE(HasStartPrefix(p, 0, p.size()));
    }
    EXPECT_NE(p, DefaultAudioPayload(c.codec, 4)); // frames differ
}

// The codec value alone names a case, so a codec can stand in this list only once: GoogleTest
// rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(
    Codecs, AudioPayloadTest,
    ::testing::Values(PayloadCase{1, 320, -1, 0}, PayloadCase{2, 320, -1, 0},
                      PayloadCase{4, 120, -1, 0}, PayloadCase{8, 164, -1, 0},
                      PayloadCase{9, 640, -1, 0}, PayloadCase{10, 176, 8, 0x52},
                      PayloadCase{11, 84, 0, 0x28}, PayloadCase{3, 320, -1, 0}),
    [](const auto& info) { return "codec" + std::to_string(info.param.codec); });

TEST(RecWriter, DamageOnRequest)
{
    RecordingPlan plan;
    plan.videoFrames = 10;
    // Entries hold the kind, the frame and an amount. CutEnd shortens the recording as a whole, so
    // its 0 does not mean that frame 0 is cut.
    plan.damage = {{DamageKind::Garbage, 2, 500},
                   {DamageKind::NoStartCode, 4, 0},
                   {DamageKind::WrongLength, 6, 0xFFFFFF00u},
                   {DamageKind::Oversize, 7, 1048577},
                   {DamageKind::CutEnd, 0, 10}};
    PatternVideoSource video(16, 16, 5, 100, 50);
    // The undamaged recording gets a source of its own, so neither recording starts from a state
    // the other has left.
    const Recording clean = [&] {
        RecordingPlan s = plan;
        s.damage.clear();
        PatternVideoSource v(16, 16, 5, 100, 50);
        return WriteRecording(s, v);
    }();
    const Recording rec = WriteRecording(plan, video);
    ASSERT_EQ(rec.frames.size(), 10u);
    // Garbage in front of frame 2: no start code prefix in it.
    const uint32_t gapFrom = rec.frames[1].offset + 36 + rec.frames[1].header.dataLen;
    EXPECT_EQ(rec.frames[2].offset - gapFrom, 500u);
    EXPECT_FALSE(HasStartPrefix(rec.bytes, gapFrom, rec.frames[2].offset));
    // The frame keeps its place and offset; only its header is no longer recognised as one.
    EXPECT_FALSE(IsFrameHeader(HeaderAt(rec, rec.frames[4].offset)));
    EXPECT_EQ(HeaderAt(rec, rec.frames[6].offset).dataLen, 0xFFFFFF00u);
    EXPECT_EQ(rec.frames[7].offset - rec.frames[6].offset, 36u + 50); // payload unchanged
    EXPECT_EQ(HeaderAt(rec, rec.frames[7].offset).dataLen, 1048577u);
    // Unlike WrongLength, Oversize writes as many payload bytes as the header claims: 1048577, one
    // more than 1 MiB.
    EXPECT_EQ(rec.frames[8].offset - rec.frames[7].offset, 36u + 1048577);
    // Key frames are 0 and 5, so frame 9 has the smaller payload of 50 bytes.
    const uint32_t whole = rec.frames[9].offset + 36 + 50;
    EXPECT_EQ(rec.bytes.size(), whole - 10u);
    // Undoes the damage by size: 10 cut bytes come back, 500 garbage bytes and frame 7's extra
    // 1048527 go. NoStartCode and WrongLength leave the size alone.
    EXPECT_EQ(clean.bytes.size(), rec.bytes.size() + 10 - 500 - (1048577 - 50));
}

TEST(RecWriter, SplitRunsCoversEveryByte)
{
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    // Gives runs of 300, 300, 300 and 100 bytes: the last is short, not padded. The byte pattern
    // repeats every 256, so the runs start with different values and a swap would show in the
    // joined bytes.
    const auto runs = SplitRuns(bytes, 300);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs.back().size(), 100u);
    std::vector<uint8_t> joined;
    for (const auto& r : runs)
        joined.insert(joined.end(), r.begin(), r.end());
    EXPECT_EQ(joined, bytes);
}

// NAL unit types of an Annex B access unit.
std::vector<int> NalTypes(const std::vector<uint8_t>& au, bool hevc)
{
    std::vector<int> types;
    // Stops where no byte follows the prefix, since the type is read from that byte. Four-byte
    // start codes are caught too, through their last three bytes.
    for (size_t i = 0; i + 3 < au.size(); ++i) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            // H.264 has the type in the low five bits (0x67 gives 7), H.265 in the six bits above
            // the lowest (0x40 gives 32).
            types.push_back(hevc ? (au[i + 3] >> 1) & 0x3F : au[i + 3] & 0x1F);
            i += 2;
        }
    }
    return types;
}

struct CodecCase {
    const char* name;
    VideoCodec codec;
    bool hevc;
    std::vector<int> keyTypes;  // parameter sets
    std::vector<int> keySlices; // slice types of a key picture (H.265: any IRAP)
    uint32_t bframes;
};

void PrintTo(const CodecCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<uint8_t> Payload(const Recording& rec, const WrittenFrame& f)
{
    // Relies on the recorded dataLen, so it suits only frames whose length is true; a false one
    // could take the range past the end of the bytes.
    return std::vector<uint8_t>(rec.bytes.begin() + f.offset + 36,
                                rec.bytes.begin() + f.offset + 36 + f.header.dataLen);
}

class EncodedVideoTest : public ::testing::TestWithParam<CodecCase> {};

// Key frames (type 1) are the frames with a key picture's slices, and only they
// carry parameter sets; without B-frames they come every key interval. With
// B-frames the frames are the same number of access units, in decode order, and
// another stream than without.
TEST_P(EncodedVideoTest, KeyFramesAtTheIntervalWithParameterSets)
{
    const CodecCase& c = GetParam();
    std::unique_ptr<VideoSource> video = MakeVideoSource(c.codec, 176, 144, 6, 4000, 1000, c.bframes);
    ASSERT_NE(video, nullptr);
    RecordingPlan plan;
    plan.videoFrames = 13;
    const Recording rec = WriteRecording(plan, *video);
    ASSERT_EQ(rec.frames.size(), 13u);
    uint32_t keys = 0;
    for (size_t i = 0; i < rec.frames.size(); ++i) {
        const WrittenFrame& f = rec.frames[i];
        const std::vector<int> types = NalTypes(Payload(rec, f), c.hevc);
        ASSERT_FALSE(types.empty());
        const bool keySlice = std::any_of(types.begin(), types.end(), [&](int t) {
            return std::find(c.keySlices.begin(), c.keySlices.end(), t) != c.keySlices.end();
        });
        const bool key = f.header.frameType == 1;
        EXPECT_EQ(key, keySlice) << i;
        EXPECT_EQ(f.header.frameType, key ? 1u : 2u) << i;
        // Decode order puts a key picture ahead of B-frames shown before it, so with B-frames its
        // place among the frames need not be a multiple of 6.
        if (c.bframes == 0) {
            EXPECT_EQ(key, i % 6 == 0) << i;
        }
        EXPECT_EQ(f.header.width, 176);
        EXPECT_EQ(f.header.height, 144);
        for (int t : c.keyTypes) {
            // Checked both ways: a key frame must have each parameter set, and any other frame
            // must have none.
            const bool has = std::find(types.begin(), types.end(), t) != types.end();
            EXPECT_EQ(has, key) << "frame " << i << " NAL " << t;
        }
        keys += key ? 1 : 0;
    }
    // 13 frames at an interval of 6 have key pictures 0, 6 and 12. B-frames may move them but do
    // not change their number.
    EXPECT_EQ(keys, 3u);
    if (c.bframes != 0) {
        auto plain = MakeVideoSource(c.codec, 176, 144, 6);
        ASSERT_NE(plain, nullptr);
        // Shows that the B-frame count reaches the stream and is not accepted without effect.
        EXPECT_NE(WriteRecording(plan, *plain).bytes, rec.bytes);
    }
}

// In H.264, 7 and 8 are the SPS and PPS and 5 is an IDR slice. In H.265, 32 to 34 are the VPS, SPS
// and PPS, and 16 to 21 are IRAP slices.
INSTANTIATE_TEST_SUITE_P(
    Codecs, EncodedVideoTest,
    ::testing::Values(CodecCase{"h264", VideoCodec::H264, false, {7, 8}, {5}, 0},
                      CodecCase{"h264_2_bframes", VideoCodec::H264, false, {7, 8}, {5}, 2},
                      CodecCase{"h265", VideoCodec::H265, true, {32, 33, 34},
                                {16, 17, 18, 19, 20, 21}, 0},
                      CodecCase{"h265_3_bframes", VideoCodec::H265, true, {32, 33, 34},
                                {16, 17, 18, 19, 20, 21}, 3}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

TEST(RecWriter, BFramesOnlyForEncodedVideoAndUpToTheLimit)
{
    // A refusal is a null pointer. Pattern video with B-frames is refused outright, not made
    // without them.
    EXPECT_EQ(MakeVideoSource(VideoCodec::Pattern, 176, 144, 6, 4000, 1000, 2), nullptr);
    EXPECT_NE(MakeVideoSource(VideoCodec::Pattern, 176, 144, 6, 4000, 1000, 0), nullptr);
    // The limit itself is still allowed; one more is refused.
    EXPECT_EQ(MakeVideoSource(VideoCodec::H264, 176, 144, 6, 4000, 1000, kMaxBFrames + 1), nullptr);
    EXPECT_NE(MakeVideoSource(VideoCodec::H264, 176, 144, 6, 4000, 1000, kMaxBFrames), nullptr);
}

} // namespace
