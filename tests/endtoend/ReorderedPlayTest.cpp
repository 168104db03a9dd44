// Recordings whose pictures the decoder reorders (B-frames, and H.265 whose parameter
// sets allow reordering) played to their end through the exports: every picture, in
// display order, each with its own frame (the current frame, the stamp handed to the
// decode callback) and paced as that frame, the last ones before the end-of-file
// message. And a live H.264 stream without B-frames: each frame's picture is shown as
// soon as the frame is in.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>

#include "PlayTestSupport.h"

using namespace tavlo;
using namespace tavlo::playtest;
using namespace std::chrono_literals;

namespace {

struct EndCase {
    const char* name;
    rec::VideoCodec codec;
    uint32_t bframes;
    uint32_t frames; // a key frame every 50: one behind the last closes every group
    int32_t speed;
    bool decodeCallbacks; // handed to DecCallBack, else shown
};

class ReorderedEnd : public PlayFixture, public ::testing::WithParamInterface<EndCase> {
protected:
    // The picture handed on and the current frame at that moment.
    std::vector<std::pair<int, uint32_t>> current;
    std::mutex currentMutex;
    void NoteCurrent(const Seen& seen)
    {
        const uint32_t frame = Tavlo_MP4Play_GetCurrentFrameNum(port);
        std::lock_guard lock(currentMutex);
        current.emplace_back(seen.number, frame);
    }
};

TEST_P(ReorderedEnd, EveryPictureComesInOrderBeforeTheEndOfFileMessage)
{
    const EndCase& c = GetParam();
    auto video = rec::MakeVideoSource(c.codec, kWidth, kHeight, 50, 4000, 1000, c.bframes);
    ASSERT_NE(video, nullptr);
    rec::RecordingPlan plan = Plan(c.frames);
    if (c.frames < 3)
        plan.leadBytes = 4096; // the reader takes no file below 4 KiB
    OpenFile(plan, *video);
    AskEndMessage();
    if (c.decodeCallbacks) {
        watch.WatchDecoded();
        watch.onDecoded = [this](const Seen& s) { NoteCurrent(s); };
    } else {
        watch.onShown = [this](const Seen& s) { NoteCurrent(s); };
    }
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_EQ(Tavlo_MP4Play_SetPlaySpeed(port, c.speed), 1);
    ASSERT_TRUE(WaitEndMessage(30s));
    const std::vector<Seen> seen = c.decodeCallbacks ? watch.Decoded() : watch.Shown();
    EXPECT_EQ(Numbers(seen), Range(0, int(c.frames)));
    {
        std::lock_guard lock(currentMutex);
        for (const auto& [number, frame] : current)
            EXPECT_EQ(frame, uint32_t(number)) << "the current frame of picture " << number;
    }
    if (c.decodeCallbacks) {
        // Each picture carries its own frame's stamp: 40 ms a frame.
        for (const Seen& s : seen)
            EXPECT_EQ(s.info.stampMs - seen.front().info.stampMs, 40 * s.number) << s.number;
    } else {
        EXPECT_EQ(window.PictureShown(), int(c.frames) - 1);
    }
    if (!c.decodeCallbacks && c.speed == 0 && seen.size() >= 3) {
        // The last pictures come out of the decoder at the end; each is paced as a frame
        // (40 ms, less what showing the one before took).
        EXPECT_GT(seen.back().t - seen[seen.size() - 3].t, 0.060);
    }
    std::this_thread::sleep_for(100ms); // nothing behind the message
    EXPECT_EQ(c.decodeCallbacks ? watch.DecodedCount() : watch.ShownCount(), seen.size());
    Tavlo_MP4Play_Stop(port); // the hooks are let go once the play thread has ended
    watch.onShown = nullptr;
    watch.onDecoded = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, ReorderedEnd,
    ::testing::Values(
        EndCase{"h264_2_bframes_shown", rec::VideoCodec::H264, 2, 51, 0, false},
        EndCase{"h265_3_bframes_shown", rec::VideoCodec::H265, 3, 51, 0, false},
        EndCase{"h264_2_bframes_shown_fast", rec::VideoCodec::H264, 2, 51, 2, false},
        EndCase{"h264_2_bframes_slow", rec::VideoCodec::H264, 2, 51, -1, false},
        EndCase{"h264_2_bframes_handed_over", rec::VideoCodec::H264, 2, 151, 0, true},
        EndCase{"h265_3_bframes_handed_over", rec::VideoCodec::H265, 3, 151, 0, true},
        EndCase{"h265_one_picture_shown", rec::VideoCodec::H265, 0, 1, 0, false},
        EndCase{"h265_two_pictures_shown", rec::VideoCodec::H265, 0, 2, 0, false},
        EndCase{"h265_one_picture_handed_over", rec::VideoCodec::H265, 0, 1, 0, true},
        EndCase{"h264_without_bframes_shown", rec::VideoCodec::H264, 0, 51, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

using LiveStream = PlayFixture;

// Real-time play of a stream without B-frames: after each frame is handed over, its
// picture is shown before the next one comes, as the current frame.
TEST_F(LiveStream, WithoutBFramesEachFramesPictureIsShownWhenItIsIn)
{
    auto video = H264Source(10);
    recording = rec::WriteRecording(Plan(30), *video);
    OpenStream(1, 2);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    for (size_t i = 0; i < 30; ++i) {
        FeedFrames(i, i + 1);
        ASSERT_TRUE(watch.WaitShown(i + 1, 5s)) << "frame " << i << " fed, not shown";
        EXPECT_EQ(watch.Shown().back().number, int(i));
        EXPECT_EQ(Tavlo_MP4Play_GetCurrentFrameNum(port), uint32_t(i));
    }
    EXPECT_EQ(Numbers(watch.Shown()), Range(0, 30));
}

} // namespace
