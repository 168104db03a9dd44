// Damaged recordings play what can be played, in order, to their end, and never crash
// or hang: damaged and oversized frames, frames out of order, another picture size,
// payloads that do not decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "PlayTestSupport.h"

using namespace tavlo;
using namespace tavlo::playtest;
using namespace std::chrono_literals;

namespace {

// Builds damaged recordings in memory, saves them to a file and plays them through the player's
// exports into a memory window. The builders either ask the recording writer for one kind of
// damage or rearrange and overwrite the bytes of a sound recording. Playing must reach the end
// message, show pictures in rising order without repeats, and stop quickly. Two further tests
// cover a change of picture size and a stream of noise.
constexpr uint32_t kFrames = 40;

// The bytes of frame i of a recording: its header and payload.
std::vector<uint8_t> FrameBytes(const rec::Recording& r, size_t i)
{
    // A frame reaches to the start of the next one, and the last to the end of the recording: with
    // 40 frames, frame 39 ends at r.bytes.size().
    const size_t end = i + 1 < r.frames.size() ? r.frames[i + 1].offset : r.bytes.size();
    return {r.bytes.begin() + long(r.frames[i].offset), r.bytes.begin() + long(end)};
}

// The recording's head as raw bytes. FrameBytes gives frames alone, so a recording put together
// from them needs a head in front.
std::vector<uint8_t> Head(uint32_t kind)
{
    const SysHead head = rec::MakeSysHead(kind);
    const auto* b = reinterpret_cast<const uint8_t*>(&head);
    return {b, b + sizeof head};
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Puts a single fault into a recording of kFrames frames; what bytes means depends on the kind of
// damage.
std::vector<uint8_t> Damaged(rec::DamageKind kind, uint32_t frame, uint32_t bytes)
{
    auto video = H264Source(10);
    rec::RecordingPlan plan = Plan(kFrames);
    plan.damage = {rec::Damage{kind, frame, bytes}};
    return rec::WriteRecording(plan, *video).bytes;
}

std::vector<uint8_t> OutOfOrder()
{
    auto video = H264Source(10);
    const rec::Recording r = rec::WriteRecording(Plan(kFrames), *video);
    std::vector<uint8_t> bytes = Head(1);
    // Swaps two neighbours, so the file runs 11, 13, 12, 14. Each frame keeps its own header, and
    // so its number and time.
    for (size_t i = 0; i < r.frames.size(); ++i)
        Append(bytes, FrameBytes(r, i == 12 ? 13 : i == 13 ? 12 : i));
    return bytes;
}

// 176 x 144 for 20 frames, then 352 x 288 numbered on.
std::vector<uint8_t> SizeChange()
{
    auto small = H264Source(10);
    auto large = H264Source(10, 352, 288);
    const rec::Recording a = rec::WriteRecording(Plan(20), *small);
    rec::RecordingPlan second = Plan(20);
    // The second part carries on where the first ends: 20 frames of 40 ms are 0.8 s, which is
    // 800000 microseconds, or 20 * 3600 = 72000 ticks of a 90 kHz clock. Only one head is written,
    // for both parts.
    second.firstFrameNum = 20;
    second.startSec = 1000;
    second.startUsec = 800000;
    second.startPts90k = 20 * 3600;
    const rec::Recording b = rec::WriteRecording(second, *large);
    std::vector<uint8_t> bytes = Head(1);
    for (size_t i = 0; i < a.frames.size(); ++i)
        Append(bytes, FrameBytes(a, i));
    for (size_t i = 0; i < b.frames.size(); ++i)
        Append(bytes, FrameBytes(b, i));
    return bytes;
}

// Bytes in the middle of a frame's coded data overwritten.
std::vector<uint8_t> DamagedPayload()
{
    auto video = H264Source(10);
    rec::Recording r = rec::WriteRecording(Plan(kFrames), *video);
    // Overwrites the middle third of the data: with dataLen 900, 300 bytes starting 300 bytes in.
    // Nothing is added or removed, so the lengths and the offsets of later frames still hold and
    // the damage is left for the decoder to meet.
    for (size_t i : {size_t(5), size_t(15)}) {
        const auto& f = r.frames[i];
        const size_t from = f.offset + 36 + f.header.dataLen / 3;
        std::fill(r.bytes.begin() + long(from), r.bytes.begin() + long(from + f.header.dataLen / 3),
                  uint8_t(0xFF));
    }
    return r.bytes;
}

// The framing is sound but the payloads are a test pattern and not H.264, so the player must get
// through all frames to the end without a picture.
std::vector<uint8_t> Undecodable()
{
    auto video = rec::MakeVideoSource(rec::VideoCodec::Pattern, kWidth, kHeight, 10);
    return rec::WriteRecording(Plan(kFrames), *video).bytes;
}

struct BadCase {
    const char* name;
    std::vector<uint8_t> (*make)();
    bool somePictures; // pictures are shown
    // Frames cut short, whose concealed pictures may show the number of the
    // picture before them.
    size_t cutFrames = 0;
};

class BadRecording : public PlayFixture, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadRecording, PlaysWhatCanBePlayedToItsEnd)
{
    const BadCase& c = GetParam();
    ASSERT_TRUE(rec::SaveFile(file.Path(), c.make()));
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(port, file.Path().c_str()), 1);
    AskEndMessage();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(WaitEndMessage(20s));
    const std::vector<Seen> shown = watch.Shown();
    if (c.somePictures) {
        EXPECT_GE(shown.size(), size_t(kFrames / 2));
        const std::vector<int> numbers = Numbers(shown);
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        size_t repeats = 0;
        for (size_t i = 1; i < numbers.size(); ++i)
            repeats += numbers[i] == numbers[i - 1] ? 1 : 0;
        EXPECT_LE(repeats, c.cutFrames);
    } else {
        EXPECT_TRUE(shown.empty());
    }
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_Stop(port), 1);
    EXPECT_LT(SecondsSince(t0), 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, BadRecording,
    ::testing::Values(
        BadCase{"garbage_between_frames",
                [] { return Damaged(rec::DamageKind::Garbage, 15, 700); }, true},
        BadCase{"header_without_start_code",
                [] { return Damaged(rec::DamageKind::NoStartCode, 15, 0); }, true},
        BadCase{"header_announcing_a_wrong_length",
                [] { return Damaged(rec::DamageKind::WrongLength, 15, 100); }, true, 1},
        BadCase{"frame_larger_than_the_frame_buffer",
                [] { return Damaged(rec::DamageKind::Oversize, 15, 2000000); }, true},
        BadCase{"cut_in_the_last_frame", [] { return Damaged(rec::DamageKind::CutEnd, 0, 300); },
                true},
        BadCase{"frames_out_of_order", OutOfOrder, true},
        BadCase{"damaged_coded_data", DamagedPayload, true},
        BadCase{"payloads_that_do_not_decode", Undecodable, false}),
    [](const auto& info) { return std::string(info.param.name); });

using PlayBad = PlayFixture;

// After the change of size the pictures come at the new size, from its first key frame
// (the second part's scene counts its pictures from 0 again).
TEST_F(PlayBad, ANewPictureSizePlaysFromItsFirstKeyFrame)
{
    ASSERT_TRUE(rec::SaveFile(file.Path(), SizeChange()));
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(port, file.Path().c_str()), 1);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    // Both parts must be shown in full, 20 + 20 pictures, before the indexes up to 39 are used.
    // Index 19 is the last small picture and index 20 the first large one.
    ASSERT_TRUE(watch.WaitShown(40, 10s));
    const std::vector<Seen> shown = watch.Shown();
    EXPECT_EQ(shown[19].width, 176);
    EXPECT_EQ(shown[20].width, 352);
    EXPECT_EQ(shown[20].height, 288);
    EXPECT_EQ(shown[19].number, 19);
    EXPECT_EQ(shown[20].number, 0);
    EXPECT_EQ(shown[39].number, 19);
    int32_t width = 0, height = 0;
    // The size reported must follow the stream to the second part and not stay at that of the
    // first pictures.
    ASSERT_EQ(Tavlo_MP4Play_GetPictureSize(port, &width, &height), 1);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 288);
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_Stop(port), 1);
    EXPECT_LT(SecondsSince(t0), 1.5);
}

// A stream whose bytes are noise plays nothing and stops at once.
TEST_F(PlayBad, AStreamOfNoiseShowsNothing)
{
    OpenStream(1, 1);
    rec::RecordingBuilder noise;
    noise.Garbage(200000, 3);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    Feed(noise.Bytes());
    // That nothing is shown cannot be waited for, so the test gives the player a fixed time with
    // the noise. Stop must then return promptly although no picture has ever come.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(watch.ShownCount(), 0u);
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_Stop(port), 1);
    EXPECT_LT(SecondsSince(t0), 1.5);
}

} // namespace
