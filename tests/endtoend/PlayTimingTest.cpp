// Ten seconds of recording at 25 frames per second play in ten seconds, every frame in
// order, measured by the play thread's own pacing: the times at which the first and the
// last picture reached the display callback.

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "PlayTestSupport.h"

using namespace tavlo;
using namespace tavlo::playtest;
using namespace std::chrono_literals;

namespace {

using PlayTiming = PlayFixture;

TEST_F(PlayTiming, TenSecondsAtTwentyFiveFramesPerSecondPlayInTenSeconds)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer slows decoding past the frame interval: pacing is not measured";
#endif
    constexpr uint32_t kFrames = 250;
    auto video = H264Source(25);
    OpenFile(Plan(kFrames, 3), *video);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(kFrames, 30s));
    const std::vector<Seen> shown = watch.Shown();
    ASSERT_EQ(shown.size(), kFrames);
    const double played = shown.back().t - shown.front().t;
    const double recorded = (kFrames - 1) * 0.040;
    RecordProperty("played_ms", std::to_string(int(played * 1000)));
    EXPECT_NEAR(played, recorded, recorded * 0.03);
    std::vector<int> expected(kFrames);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(Numbers(shown), expected);
    EXPECT_TRUE(WaitFor([&] { return window.PictureShown() == int(kFrames - 1); }, 2s));
}

} // namespace
