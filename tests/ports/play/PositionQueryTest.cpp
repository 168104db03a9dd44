// The position queries on a port whose current frame the test sets: the played time in
// whole seconds, the current frame's time stamp, its number from the origin, the mean
// frame rate and the position in the file; what each gives before any frame, for a frame
// before the origin, without a play thread, without a file, for a stream and for a file
// of no frames counted.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LoadedPlayer.h"
#include "ports/LastHeaders.h"

using namespace tavlo;
using tavlo::test::LoadedPort;

namespace {

constexpr uint32_t kOriginFrame = 1000;
constexpr uint32_t kTotal = 249; // 250 frames from the origin

FrameHeader Current(uint32_t frameNum, uint32_t timeSec, uint32_t timeUsec)
{
    FrameHeader h{};
    h.frameNum = frameNum;
    h.timeSec = timeSec;
    h.timeUsec = timeUsec;
    return h;
}

// 250 frames, the first (a key frame) numbered 1000 and stamped 10 s 900,000 us.
rec::RecordingPlan OriginPlan(uint32_t frames = 250)
{
    rec::RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = frames;
    plan.firstFrameNum = kOriginFrame;
    plan.startSec = 10;
    plan.startUsec = 900000;
    return plan;
}

struct Answers {
    uint32_t playedTime, playedTimeEx, osdTime, frameNum, frameRate;
    float playPos;
};

Answers Ask(uint32_t port)
{
    return Answers{Tavlo_MP4Play_GetPlayedTime(port),    Tavlo_MP4Play_GetPlayedTimeEx(port),
                   Tavlo_MP4Play_GetPlayedOSDTime(port), Tavlo_MP4Play_GetCurrentFrameNum(port),
                   Tavlo_MP4Play_GetCurrentFrameRate(port), Tavlo_MP4Play_GetPlayPos(port)};
}

void ExpectAnswers(const Answers& got, const Answers& want)
{
    EXPECT_EQ(got.playedTime, want.playedTime);
    EXPECT_EQ(got.playedTimeEx, want.playedTimeEx);
    EXPECT_EQ(got.osdTime, want.osdTime);
    EXPECT_EQ(got.frameNum, want.frameNum);
    EXPECT_EQ(got.frameRate, want.frameRate);
    EXPECT_FALSE(std::isnan(got.playPos));
    EXPECT_FLOAT_EQ(got.playPos, want.playPos);
}

float Pos(uint32_t relative)
{
    return float(double(relative) / double(kTotal));
}

struct QueryCase {
    const char* name;
    FrameHeader current;
    Answers answers;
};

class PositionQueries : public LoadedPort, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(PositionQueries, AnswerFromTheCurrentFrameAndTheOrigin)
{
    const QueryCase& c = GetParam();
    OpenPatternFile(OriginPlan(), 25);
    ASSERT_EQ(Tavlo_MP4Play_GetFileTotalFrames(kPort), kTotal);
    StartStandIn();
    SetLastVideoHeader(port.m_Play, c.current);
    ExpectAnswers(Ask(kPort), c.answers);
}

INSTANTIATE_TEST_SUITE_P(
    CurrentFrames, PositionQueries,
    ::testing::Values(
        // 200 ms have passed, but the seconds count: 1 s, 1000 ms.
        QueryCase{"two_hundred_ms_past_a_second_boundary", Current(1005, 11, 100000),
                  {1, 1000, 11, 5, 5, Pos(5)}},
        QueryCase{"250_frames_in_10_seconds", Current(1250, 20, 900000),
                  {10, 10000, 20, 250, 25, Pos(250)}},
        // No whole second played: no rate either.
        QueryCase{"in_the_origins_second", Current(1002, 10, 980000), {0, 0, 10, 2, 0, Pos(2)}},
        QueryCase{"no_time_stamp", Current(1003, 0, 0), {0, 0, 0, 3, 0, Pos(3)}},
        QueryCase{"before_the_origin", Current(990, 11, 0), {1, 1000, 11, 0, 0, 0.0f}},
        QueryCase{"nothing_read_yet", Current(0, 0, 0), {0, 0, 0, 0, 0, 0.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

using PositionQueriesOf = LoadedPort;

// Without a play thread only the position answers: it still tells where the last frame
// stood.
TEST_F(PositionQueriesOf, APortThatDoesNotPlayGiveOnlyThePosition)
{
    OpenPatternFile(OriginPlan(), 25);
    SetLastVideoHeader(port.m_Play, Current(1005, 11, 100000));
    ExpectAnswers(Ask(kPort), {0, 0, 0, 0, 0, Pos(5)});
}

TEST_F(PositionQueriesOf, APortWithNothingOpenGivesZero)
{
    StartStandIn();
    SetLastVideoHeader(port.m_Play, Current(5, 11, 0));
    ExpectAnswers(Ask(kPort), {0, 0, 0, 0, 0, 0.0f});
}

// A stream counts from its first frame queued; it has no position in a file.
TEST_F(PositionQueriesOf, AStreamCountsFromItsFirstFrame)
{
    rec::RecordingPlan plan = OriginPlan(10);
    plan.withHead = false;
    plan.firstFrameNum = 500;
    plan.startSec = 30;
    plan.startUsec = 0;
    rec::PatternVideoSource video(176, 144, 5, 400, 100);
    const rec::Recording stream = rec::WriteRecording(plan, video);
    ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(kPort, 1), 1);
    const SysHead head = rec::MakeSysHead(1);
    ASSERT_EQ(Tavlo_MP4Play_OpenStream(kPort, reinterpret_cast<const uint8_t*>(&head),
                                       sizeof head, 0),
              1);
    ASSERT_EQ(Tavlo_MP4Play_InputData(kPort, stream.bytes.data(), uint32_t(stream.bytes.size())),
              1);
    StartStandIn();
    SetLastVideoHeader(port.m_Play, Current(512, 31, 500000));
    ExpectAnswers(Ask(kPort), {1, 1000, 31, 12, 12, 0.0f});
}

// A file with one key frame whose walk found no later frame counts no frames: its
// position is 0, never a quotient by zero.
TEST_F(PositionQueriesOf, AFileOfNoFramesCountedIsAtPositionZero)
{
    OpenPatternFile(OriginPlan(1), 25, 8000); // a file is at least 4096 bytes
    ASSERT_EQ(Tavlo_MP4Play_GetFileTotalFrames(kPort), 0u);
    for (uint32_t frame : {kOriginFrame, kOriginFrame + 3}) {
        SetLastVideoHeader(port.m_Play, Current(frame, 11, 0));
        const float pos = Tavlo_MP4Play_GetPlayPos(kPort);
        EXPECT_FALSE(std::isnan(pos));
        EXPECT_EQ(pos, 0.0f);
    }
}

} // namespace
