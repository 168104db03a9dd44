// Fast-back play over a key frame that cannot be read: it is stepped over, play goes on
// to the key frame before it, and the end callback comes at the start as always.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "PlayTestSupport.h"

using namespace tavlo;
using namespace tavlo::playtest;
using namespace std::chrono_literals;

namespace {

std::atomic<int> g_ends{0};

void TAVLO_CALL CountEnd(int32_t)
{
    ++g_ends;
}

struct DamageCase {
    const char* name;
    rec::DamageKind kind;
    uint32_t bytes;
};

class FastBackOverDamage : public PlayFixture, public ::testing::WithParamInterface<DamageCase> {};

// Key frames at 0, 50, 100 and 150 of 200 frames; the one at 50 cannot be read.
TEST_P(FastBackOverDamage, StepsOverTheKeyFrameThatCannotBeRead)
{
    auto video = H264Source(50);
    rec::RecordingPlan plan = Plan(200);
    plan.damage = {rec::Damage{GetParam().kind, 50, GetParam().bytes}};
    OpenFile(plan, *video);
    g_ends = 0;
    ASSERT_EQ(Tavlo_MP4Play_FastBack(port, window.Handle(), 1, CountEnd), 1);
    EXPECT_TRUE(WaitFor([] { return g_ends.load() >= 3; }, 10s)) << "the end never comes";
    EXPECT_EQ(Numbers(watch.Shown()), (std::vector<int>{150, 100, 0}));
    EXPECT_EQ(Tavlo_MP4Play_GetCurrentFrameNum(port), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, FastBackOverDamage,
    ::testing::Values(DamageCase{"payload_over_the_limit", rec::DamageKind::Oversize, 1100000}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
