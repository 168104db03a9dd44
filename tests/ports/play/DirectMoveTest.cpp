// A move of the file reader on a client's thread (a position set while the port plays
// or not, a seek while it does not play) jumps over the stamps of everything between:
// the frame behind the landing key frame comes a plain frame's time later, not after
// the whole jump. And the bookkeeping of such moves between the client's thread and the
// play thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "NumberedPort.h"
#include "ports/ReaderMoves.h"

using namespace tavlo;
using namespace tavlo::steptest;
using tavlo::test::LoadedPort;

namespace {

// ---- The moves as normal play takes them ---------------------------------------------------

// A frame read and looked at with no move in between.
bool Look(ReaderMoves& moves)
{
    return moves.TakeForFrame(moves.Sample());
}

TEST(ReaderMoves, AFrameReadDuringOrAfterAMoveTakesItOnce)
{
    ReaderMoves moves;
    EXPECT_FALSE(Look(moves));
    moves.Begin();
    EXPECT_TRUE(Look(moves)); // read while the seek is under way
    EXPECT_TRUE(Look(moves));
    moves.End();
    EXPECT_TRUE(Look(moves)); // the first frame behind it
    EXPECT_FALSE(Look(moves));
}

TEST(ReaderMoves, OverlappingMovesCountUntilTheLastEnds)
{
    ReaderMoves moves;
    moves.Begin();
    moves.Begin();
    moves.End();
    EXPECT_TRUE(Look(moves));
    EXPECT_TRUE(Look(moves)); // the second is still under way
    moves.End();
    EXPECT_TRUE(Look(moves));
    EXPECT_FALSE(Look(moves));
}

// A whole move between the read of a frame from before it and the look at that frame:
// the frame read behind the move takes it too, not only the old one.
TEST(ReaderMoves, AMoveBetweenAReadAndItsLookIsTakenByTheFrameBehindIt)
{
    ReaderMoves moves;
    EXPECT_FALSE(Look(moves));
    const uint32_t beforeOldRead = moves.Sample();
    moves.Begin();
    moves.End();
    EXPECT_TRUE(moves.TakeForFrame(beforeOldRead)); // the old frame
    EXPECT_TRUE(Look(moves));                       // the first frame behind the move
    EXPECT_FALSE(Look(moves));
}

// A move whose seek lies between the sample and the read: the frame read takes it.
TEST(ReaderMoves, AMoveBetweenTheSampleAndTheReadIsTaken)
{
    ReaderMoves moves;
    const uint32_t sampled = moves.Sample();
    moves.Begin();
    moves.End();
    EXPECT_TRUE(moves.TakeForFrame(sampled));
}

TEST(ReaderMoves, TheFirstFrameOfARunTakesItOnce)
{
    ReaderMoves moves;
    EXPECT_FALSE(Look(moves));
    moves.Restart();
    EXPECT_TRUE(Look(moves));
    EXPECT_FALSE(Look(moves));
}

// ---- End to end ------------------------------------------------------------------------------

struct MoveCase {
    const char* name;
    bool playing;                   // the port plays when the reader is moved
    std::function<int32_t()> move;  // the export that moves it
    int landing;                    // the key frame it lands on
};

class DirectMove : public NumberedPortFixture, public ::testing::WithParamInterface<MoveCase> {};

// The 90 kHz stamps from where play stood (or from nothing, on a port that starts to
// play) to the landing key frame span about 4 s.
TEST_P(DirectMove, TheFrameBehindTheLandingKeyFrameComesAPlainFrameLater)
{
    const MoveCase& c = GetParam();
    OpenNumbered();
    if (c.playing) {
        ASSERT_EQ(Tavlo_MP4Play_Play(kPort, window), 1);
        ASSERT_TRUE(watch.WaitShownCount(2, 10s));
    }
    const size_t mark = watch.Mark();
    ASSERT_EQ(c.move(), 1);
    if (!c.playing) {
        ASSERT_EQ(Tavlo_MP4Play_Play(kPort, window), 1);
    }
    ASSERT_TRUE(watch.WaitShownSince(mark, c.landing + 1, 10s));
    const std::vector<StepWatch::Picture> shown = watch.PicturesSince(mark);
    const auto at = [&](int number) {
        return std::find_if(shown.begin(), shown.end(),
                            [&](const StepWatch::Picture& p) { return p.number == number; });
    };
    ASSERT_NE(at(c.landing), shown.end());
    const double gap = at(c.landing + 1)->t - at(c.landing)->t;
    RecordProperty("gap_ms", std::to_string(int(gap * 1000)));
    EXPECT_LT(gap, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, DirectMove,
    ::testing::Values(
        // 149 x 0.9 = 134: the key frame at or before it.
        MoveCase{"position_while_playing", true,
                 [] { return Tavlo_MP4Play_SetPlayPos(LoadedPort::kPort, 0.9f); }, 100},
        MoveCase{"position_before_play", false,
                 [] { return Tavlo_MP4Play_SetPlayPos(LoadedPort::kPort, 0.9f); }, 100},
        MoveCase{"frame_number_before_play", false,
                 [] { return Tavlo_MP4Play_SetCurrentFrameNum(LoadedPort::kPort, 120); },
                 100},
        MoveCase{"time_before_play", false,
                 [] { return Tavlo_MP4Play_SetPlayedTimeEx(LoadedPort::kPort, 4100); },
                 100}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
