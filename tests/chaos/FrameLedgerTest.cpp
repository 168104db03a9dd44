/*
 * Checks the drop rules and the ledger's arithmetic without a player. FateModelTest feeds rows of
 * frames through one model per row and compares each fate, so a row can test what earlier frames
 * leave behind. The ledger tests call Queued, Decoded and GiveUp by hand on one thread and then
 * compare the counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameLedger.h"

namespace tavlo::chaos {
namespace {

// One frame queued: its number, key or not, payload size and the speed then.
struct Queued {
    uint32_t num;
    bool key;
    uint32_t bytes;
    int32_t speed;
};

// The two lists run in parallel: fates[i] is expected for frames[i].
struct FateCase {
    const char* name;
    bool restartFirst;
    std::vector<Queued> frames;
    std::vector<Fate> fates;
};

class FateModelTest : public ::testing::TestWithParam<FateCase> {};

TEST_P(FateModelTest, PredictsWhatThePlayThreadDoes)
{
    const FateCase& c = GetParam();
    FateModel model;
    if (c.restartFirst)
        model.Restart();
    // Stops the case here if the lists differ in length, as the loop would index past the shorter
    // one.
    ASSERT_EQ(c.frames.size(), c.fates.size());
    for (size_t i = 0; i < c.frames.size(); ++i) {
        const Queued& q = c.frames[i];
        EXPECT_EQ(model.Next(q.num, q.key, q.bytes, q.speed), c.fates[i]) << "frame " << i;
    }
}

// One letter for each fate keeps the rows below readable as sequences.
constexpr Fate D = Fate::Decoded;
constexpr Fate O = Fate::DroppedOversize;
constexpr Fate S = Fate::DroppedSkipped;
constexpr Fate V = Fate::DroppedSpeed;

// In the gap row, frames 2 and 3 are 2 and 3 above the last passed frame 0, so both are skipped
// until key frame 4; frame 5 then follows it. The oversize row sends 1048577 bytes, one above the
// limit, and frame 1 still follows frame 0 afterwards. In the speed row, frame 4 passes because
// the speed is back at 2 and key frame 3 went through at speed 4.
INSTANTIATE_TEST_SUITE_P(
    Rules, FateModelTest,
    ::testing::Values(
        FateCase{"KeyThenFollowers", true,
                 {{5, true, 100, 0}, {6, false, 100, 0}, {7, false, 100, 0}}, {D, D, D}},
        FateCase{"NonKeyFirstIsSkipped", true, {{1, false, 100, 0}, {2, true, 100, 0}}, {S, D}},
        FateCase{"GapSkipsToTheNextKey", true,
                 {{0, true, 100, 0}, {2, false, 100, 0}, {3, false, 100, 0}, {4, true, 100, 0},
                  {5, false, 100, 0}},
                 {D, S, S, D, D}},
        FateCase{"OversizeLeavesTheLastFrame", true,
                 {{0, true, 100, 0}, {1, false, 1048577, 0}, {1, false, 100, 0}},
                 {D, O, D}},
        FateCase{"ExactlyOneMebibytePasses", true,
                 {{0, true, 1048576, 0}}, {D}},
        FateCase{"KeyFramesOnlyAtSpeedThree", true,
                 {{0, true, 100, 3}, {1, false, 100, 3}, {2, false, 100, 4}, {3, true, 100, 4},
                  {4, false, 100, 2}},
                 {D, V, V, D, D}},
        FateCase{"NumbersWrapAround", true,
                 {{0xFFFFFFFFu, true, 100, 0}, {0, false, 100, 0}}, {D, D}}),
    [](const ::testing::TestParamInfo<FateCase>& info) { return std::string(info.param.name); });

TEST(FrameLedgerTest, PicturesInQueueOrderBalanceTheAccount)
{
    FrameLedger ledger;
    ledger.Queued(10, Fate::Decoded);
    ledger.Queued(11, Fate::DroppedSkipped);
    ledger.Queued(12, Fate::Decoded);
    // Stamp 11 was predicted dropped and is not awaited, so 12 directly after 10 is in order.
    EXPECT_EQ(ledger.Awaited(), 2u);
    EXPECT_EQ(ledger.Decoded(10), "");
    EXPECT_EQ(ledger.Decoded(12), "");
    EXPECT_EQ(ledger.Awaited(), 0u);
    const FrameLedger::Counts c = ledger.Totals();
    EXPECT_EQ(c.queued, 3u);
    EXPECT_EQ(c.decoded, 2u);
    EXPECT_EQ(c.droppedSkipped, 1u);
    EXPECT_EQ(c.lost, 0u);
}

TEST(FrameLedgerTest, AFramePassedOverIsLost)
{
    FrameLedger ledger;
    for (uint32_t s : {1u, 2u, 3u})
        ledger.Queued(s, Fate::Decoded);
    // Picture 3 is reported as a fault but still counts as decoded; only 1 and 2 are lost.
    const std::string fault = ledger.Decoded(3);
    EXPECT_NE(fault.find("1, 2"), std::string::npos) << fault;
    EXPECT_EQ(ledger.Totals().lost, 2u);
    EXPECT_EQ(ledger.Totals().decoded, 1u);
}

TEST(FrameLedgerTest, APictureOfNoQueuedFrameIsUnexpected)
{
    FrameLedger ledger;
    ledger.Queued(1, Fate::DroppedOversize);
    // A frame predicted dropped never joined the awaited stamps, so its picture is as unexpected
    // as that of an unknown frame.
    EXPECT_NE(ledger.Decoded(1), "");
    EXPECT_EQ(ledger.Totals().unexpected, 1u);
}

TEST(FrameLedgerTest, GivingUpCountsTheAwaitedAsLost)
{
    FrameLedger ledger;
    ledger.Queued(4, Fate::Decoded);
    ledger.Queued(5, Fate::Decoded);
    EXPECT_NE(ledger.GiveUp().find("2 frames"), std::string::npos);
    EXPECT_EQ(ledger.Totals().lost, 2u);
    EXPECT_EQ(ledger.Awaited(), 0u);
    // The first call emptied the queue, so the second has nothing to report.
    EXPECT_EQ(ledger.GiveUp(), "");
}

} // namespace
} // namespace tavlo::chaos
