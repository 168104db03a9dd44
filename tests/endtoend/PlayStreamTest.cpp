// Live streams played end to end: paced by their stamps (mode 1), a deep queue drained
// at the real-time rule's rates (mode 2), no pacing with the thresholds 0, 0, 0, and a
// stream that starts with non-key frames.

#include <gtest/gtest.h>

#include <thread>

#include "PlayTestSupport.h"

using namespace tavlo;
using namespace tavlo::playtest;
using namespace std::chrono_literals;

namespace {

using PlayStream = PlayFixture;

double MeanIntervalMs(const std::vector<Seen>& seen, size_t from, size_t to) // [from, to]
{
    return (seen[to].t - seen[from].t) * 1000.0 / double(to - from);
}

struct StampedCase {
    const char* name;
    uint32_t stampIntervalUs;
    int32_t speed;
    double expectedMs;
};

class StampedStream : public PlayFixture, public ::testing::WithParamInterface<StampedCase> {};

// Mode 1 paces by the frames' stamps, scaled by 2 to the power of -speed: pictures come
// as far apart as their stamps say, not at a fixed rate.
TEST_P(StampedStream, IsPacedByItsStamps)
{
    const StampedCase& c = GetParam();
    auto video = H264Source(10);
    rec::RecordingPlan plan = Plan(40);
    plan.frameIntervalUs = c.stampIntervalUs;
    recording = rec::WriteRecording(plan, *video);
    OpenStream(1, 1);
    FeedFrames(0, 40);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_EQ(Tavlo_MP4Play_SetPlaySpeed(port, c.speed), 1);
    ASSERT_TRUE(watch.WaitShown(20, 10s));
    const double mean = MeanIntervalMs(watch.Shown(), 2, 19);
    EXPECT_GT(mean, c.expectedMs * 0.97);
    EXPECT_LT(mean, c.expectedMs * 1.10 + 3);
}

INSTANTIATE_TEST_SUITE_P(Stamps, StampedStream,
                         ::testing::Values(StampedCase{"stamps_80ms_apart", 80000, 0, 80},
                                           StampedCase{"slower_by_one", 40000, -1, 80},
                                           StampedCase{"faster_by_one", 40000, 1, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sixty frames queued at once: 10 ms apart while more than 25 wait, then 35, 40 and
// finally 45 ms apart as the queue empties.
TEST_F(PlayStream, RealTimeModeDrainsADeepQueueAtTheRulesRates)
{
    auto video = H264Source(10);
    recording = rec::WriteRecording(Plan(60), *video);
    OpenStream(1, 2);
    FeedFrames(0, 60);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(60, 10s));
    const std::vector<Seen> shown = watch.Shown();
    EXPECT_LT(MeanIntervalMs(shown, 2, 25), 20.0);       // the queue above 25
    EXPECT_NEAR(MeanIntervalMs(shown, 38, 46), 35.0, 5); // 10 to 25 queued
    EXPECT_GT(MeanIntervalMs(shown, 55, 59), 42.0);      // 5 or fewer queued: 45 ms
    EXPECT_LT(MeanIntervalMs(shown, 55, 59), 52.0);
}

TEST_F(PlayStream, RealTimeWithoutThresholdsShowsFramesAsTheyArrive)
{
    ASSERT_EQ(Tavlo_MP4Play_SetRealPlayDelay(0, 0, 0), 1);
    auto video = H264Source(10);
    recording = rec::WriteRecording(Plan(40), *video);
    OpenStream(1, 2);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    // Ten frames one by one, 60 ms apart: each is shown as soon as it is in.
    std::vector<double> fed;
    const auto t0 = Clock::now();
    for (size_t i = 0; i < 10; ++i) {
        fed.push_back(SecondsSince(t0));
        FeedFrames(i, i + 1);
        std::this_thread::sleep_for(60ms);
    }
    ASSERT_TRUE(watch.WaitShown(10, 5s));
    // The watch's clock began before t0: the gaps are compared, not the times.
    const std::vector<Seen> shown = watch.Shown();
    for (size_t i = 1; i < 10; ++i)
        EXPECT_NEAR(shown[i].t - shown[i - 1].t, fed[i] - fed[i - 1], 0.030) << "frame " << i;
    // The rest at once: no pacing at all.
    const size_t at = watch.ShownCount();
    FeedFrames(10, 40);
    const auto t1 = Clock::now();
    ASSERT_TRUE(watch.WaitShown(at + 30, 5s));
    EXPECT_LT(SecondsSince(t1), 0.6); // 1.2 s of stream
    Tavlo_MP4Play_SetRealPlayDelay(5, 10, 25);
}

TEST_F(PlayStream, AStreamStartingWithNonKeyFramesShowsNothingUntilItsFirstKeyFrame)
{
    auto video = H264Source(10);
    recording = rec::WriteRecording(Plan(30), *video);
    OpenStream(1, 1);
    FeedFrames(5, 30); // 10 and 20 are key frames
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(20, 10s));
    const std::vector<int> shown = Numbers(watch.Shown());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 10);
    EXPECT_EQ(shown.back(), 29);
}

// Runs of bytes handed over while the stream plays come out as frames in order (the last
// frame waits in the cutter for a header behind it).
TEST_F(PlayStream, FramesFedWhilePlayingAreShownInOrder)
{
    auto video = H264Source(10);
    recording = rec::WriteRecording(Plan(50), *video);
    OpenStream(1, 1);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    std::this_thread::sleep_for(100ms);
    Feed(StreamBytes(recording), 777);
    ASSERT_TRUE(watch.WaitShown(49, 10s));
    std::this_thread::sleep_for(100ms);
    std::vector<int> expected(49);
    for (int i = 0; i < 49; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(Numbers(watch.Shown()), expected);
}

} // namespace
