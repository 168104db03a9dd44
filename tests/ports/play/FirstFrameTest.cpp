// The first frame of a run follows nothing: whatever its stamp, the frame after it comes
// a plain frame's time later, not after the whole stamp.

#include <gtest/gtest.h>

#include <string>

#include "PlayTestSupport.h"

using namespace tavlo;
using namespace tavlo::playtest;
using namespace std::chrono_literals;

namespace {

struct StampCase {
    const char* name;
    uint8_t stampType;
    uint32_t startSec;
    uint32_t startPts90k;
};

class FirstFrame : public PlayFixture, public ::testing::WithParamInterface<StampCase> {};

TEST_P(FirstFrame, IsFollowedAfterAPlainInterval)
{
    const StampCase& c = GetParam();
    auto video = H264Source(10);
    rec::RecordingPlan plan = Plan(40);
    plan.stampType = c.stampType;
    plan.startSec = c.startSec;
    plan.startPts90k = c.startPts90k;
    OpenFile(plan, *video);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(1, 10s));
    // The stamps start 15 s in: a run that slept the first stamp would show nothing more
    // for that long.
    EXPECT_TRUE(watch.WaitShown(4, 5s)) << watch.ShownCount() << " shown";
    // Stopped and played again, the run starts afresh.
    ASSERT_EQ(Tavlo_MP4Play_Stop(port), 1);
    const size_t mark = watch.ShownCount();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(mark + 1, 10s));
    EXPECT_TRUE(watch.WaitShown(mark + 4, 5s)) << watch.ShownCount() - mark << " shown";
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, FirstFrame,
    ::testing::Values(StampCase{"pts_90k_from_15_s", 8, 1000, 15 * 90000},
                      StampCase{"milliseconds_from_15_s", 0, 15, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
