// The exports that move through what a port plays, on a port whose play thread is a
// stand-in that serves nothing, so that what each export leaves for the play thread, or
// does to the file reader itself, can be looked at: their refusals, the request wait,
// the targets raised, the reader moved at once while the port does not play, the
// position rule, and what fast-back play sets.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "ports/LastHeaders.h"
#include "ports/threads/PortThreads.h"
#include "LoadedPlayer.h"

using namespace tavlo;
using tavlo::test::LoadedPort;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kOrigin = 1000; // the first key frame's number
constexpr uint32_t kTotal = 249;   // frames counted from it
constexpr uint32_t kTotalMs = 249 * 40;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class StepExports : public LoadedPort {
protected:
    // 250 frames from frame number 1000, a key frame every 25 (one a second).
    void OpenFile()
    {
        rec::RecordingPlan plan;
        plan.streamKind = 1;
        plan.videoFrames = 250;
        plan.firstFrameNum = kOrigin;
        OpenPatternFile(plan, 25);
    }
    void OpenStream()
    {
        ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(kPort, 1), 1);
        const SysHead head = rec::MakeSysHead(1);
        ASSERT_EQ(Tavlo_MP4Play_OpenStream(kPort, reinterpret_cast<const uint8_t*>(&head),
                                           sizeof head, 0),
                  1);
    }
    // Where the header of frame n (counted from the first) starts in the file.
    uint32_t OffsetOf(uint32_t n) const { return recording.frames[n].offset; }
    uint32_t ReaderAt() { return port.m_MP4File.VideoPosition(); }
    void SetCurrent(uint32_t frameNum)
    {
        FrameHeader h{};
        h.frameNum = frameNum;
        SetLastVideoHeader(port.m_Play, h);
    }
    bool AnyRequest() const
    {
        const PortPlay& play = port.m_Play;
        return play.m_bReqSetFrameNum.load() || play.m_bReqSetPlayedTime.load() ||
               play.m_bReqOneByOneBack.load() || play.m_bReqOneByOne.load();
    }
};

// ---- The step forward ----------------------------------------------------------------------

struct OneByOneCase {
    const char* name;
    int32_t speedCtrl;
    int32_t mode;
    bool playing;
    bool pending; // a seek is pending
    int32_t result;
};

class OneByOneExport : public StepExports, public ::testing::WithParamInterface<OneByOneCase> {};

TEST_P(OneByOneExport, RaisesItsRequestOrRefuses)
{
    const OneByOneCase& c = GetParam();
    ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(kPort, c.mode), c.mode);
    port.m_Stream.m_bSpeedCtrl = c.speedCtrl;
    if (c.playing)
        StartStandIn();
    port.m_Play.m_bReqSetFrameNum = c.pending ? 1 : 0;
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_OneByOne(kPort), c.result);
    EXPECT_LT(MsSince(t0), 4.0); // never the request wait
    const bool raised = c.result == 1 && c.speedCtrl != 0;
    EXPECT_EQ(port.m_Play.m_bReqOneByOne.load(), raised ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, OneByOneExport,
    ::testing::Values(OneByOneCase{"no_speed_control_does_nothing", 0, 2, false, false, 1},
                      OneByOneCase{"real_time_stream", 1, 2, true, false, 0},
                      OneByOneCase{"no_play_thread", 1, 0, false, false, 0},
                      OneByOneCase{"a_request_pending", 1, 0, true, true, 0},
                      OneByOneCase{"a_stream_that_plays", 1, 1, true, false, 1},
                      OneByOneCase{"a_file_that_plays", 1, 0, true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The step back ---------------------------------------------------------------------------

TEST_F(StepExports, OneByOneBackRefusesStreamsPortsThatDoNotPlayAndPendingRequests)
{
    OpenStream();
    StartStandIn();
    EXPECT_EQ(Tavlo_MP4Play_OneByOneBack(kPort), 0); // not a file
    Tavlo_MP4Play_Stop(kPort);
    Tavlo_MP4Play_CloseStream(kPort);
    OpenFile();
    EXPECT_EQ(Tavlo_MP4Play_OneByOneBack(kPort), 0); // no play thread
    StartStandIn();
    port.m_Play.m_bReqOneByOne = 1;
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_OneByOneBack(kPort), 0);
    EXPECT_LT(MsSince(t0), 4.0);
    EXPECT_EQ(port.m_Play.m_bReqOneByOneBack.load(), 0);
}

struct BackCase {
    const char* name;
    uint32_t current;
    uint32_t target;
};

class OneByOneBackExport : public StepExports, public ::testing::WithParamInterface<BackCase> {};

TEST_P(OneByOneBackExport, AsksForTheFrameBeforeTheCurrentOne)
{
    const BackCase& c = GetParam();
    OpenFile();
    StartStandIn();
    SetCurrent(c.current);
    ASSERT_EQ(Tavlo_MP4Play_OneByOneBack(kPort), 1);
    EXPECT_EQ(port.m_Play.m_bReqOneByOneBack.load(), 1);
    EXPECT_EQ(port.m_Play.m_nTargetFrame.load(), c.target);
}

INSTANTIATE_TEST_SUITE_P(
    CurrentFrames, OneByOneBackExport,
    ::testing::Values(BackCase{"frame_57", kOrigin + 57, 56}, BackCase{"frame_1", kOrigin + 1, 0},
                      BackCase{"the_first_frame", kOrigin, 0},
                      BackCase{"before_the_first_frame", kOrigin - 10, 0},
                      BackCase{"nothing_read_yet", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Seeks by frame number and by time -------------------------------------------------------

enum class Kind { Frame, Time };

uint32_t Seek(Kind kind, uint32_t value)
{
    return kind == Kind::Frame ? Tavlo_MP4Play_SetCurrentFrameNum(StepExports::kPort, value)
                               : Tavlo_MP4Play_SetPlayedTimeEx(StepExports::kPort, value);
}

struct MoveCase {
    const char* name;
    Kind kind;
    uint32_t value;
    uint32_t keyFrame; // where the reader lands (frames from the first)
};

class SeekNotPlaying : public StepExports, public ::testing::WithParamInterface<MoveCase> {};

// Nothing plays: the reader moves at once, and no request is left.
TEST_P(SeekNotPlaying, MovesTheReaderToTheKeyFrame)
{
    const MoveCase& c = GetParam();
    OpenFile();
    ASSERT_EQ(Seek(c.kind, c.value), 1u);
    EXPECT_EQ(ReaderAt(), OffsetOf(c.keyFrame));
    EXPECT_FALSE(AnyRequest());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SeekNotPlaying,
    ::testing::Values(MoveCase{"frame_57", Kind::Frame, 57, 50},
                      MoveCase{"frame_50_a_key_frame", Kind::Frame, 50, 50},
                      MoveCase{"frame_the_total", Kind::Frame, kTotal, 225},
                      MoveCase{"frame_0", Kind::Frame, 0, 0},
                      // By time: the last key frame before it.
                      MoveCase{"time_after_a_key_frame", Kind::Time, 2040, 50},
                      MoveCase{"time_of_a_key_frame", Kind::Time, 2000, 25},
                      MoveCase{"time_0", Kind::Time, 0, 0},
                      MoveCase{"time_the_total", Kind::Time, kTotalMs, 225}),
    [](const auto& info) { return std::string(info.param.name); });

struct SeekRefusalCase {
    const char* name;
    Kind kind;
    int open; // 0 nothing, 1 the file, 2 a stream
    uint32_t value;
};

class SeekRefusal : public StepExports, public ::testing::WithParamInterface<SeekRefusalCase> {};

TEST_P(SeekRefusal, GivesZeroAndMovesNothing)
{
    const SeekRefusalCase& c = GetParam();
    if (c.open == 1)
        OpenFile();
    if (c.open == 2)
        OpenStream();
    const uint32_t before = ReaderAt();
    EXPECT_EQ(Seek(c.kind, c.value), 0u);
    EXPECT_EQ(ReaderAt(), before);
    EXPECT_FALSE(AnyRequest());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SeekRefusal,
    ::testing::Values(SeekRefusalCase{"frame_nothing_open", Kind::Frame, 0, 5},
                      SeekRefusalCase{"frame_a_stream", Kind::Frame, 2, 5},
                      SeekRefusalCase{"frame_beyond_the_total", Kind::Frame, 1, kTotal + 1},
                      SeekRefusalCase{"time_nothing_open", Kind::Time, 0, 5},
                      SeekRefusalCase{"time_a_stream", Kind::Time, 2, 5},
                      SeekRefusalCase{"time_beyond_the_total", Kind::Time, 1, kTotalMs + 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlayingSeekCase {
    const char* name;
    Kind kind;
};

class SeekPlaying : public StepExports, public ::testing::WithParamInterface<PlayingSeekCase> {
protected:
    std::atomic<int32_t>& Flag() const
    {
        return GetParam().kind == Kind::Frame ? port.m_Play.m_bReqSetFrameNum
                                              : port.m_Play.m_bReqSetPlayedTime;
    }
    std::atomic<uint32_t>& Target() const
    {
        return GetParam().kind == Kind::Frame ? port.m_Play.m_nTargetFrame
                                              : port.m_Play.m_nTargetTime;
    }
};

// A port that plays gets a request for its play thread; the reader stays where it is.
TEST_P(SeekPlaying, LeavesARequestForThePlayThread)
{
    OpenFile();
    StartStandIn();
    const uint32_t before = ReaderAt();
    ASSERT_EQ(Seek(GetParam().kind, 123), 1u);
    EXPECT_EQ(Flag().load(), 1);
    EXPECT_EQ(Target().load(), 123u);
    EXPECT_EQ(ReaderAt(), before);
}

// The request in hand is waited for about 40 ms: served in time, the seek is taken;
// otherwise refused.
TEST_P(SeekPlaying, WaitsAboutFortyMsForTheRequestInHand)
{
    OpenFile();
    StartStandIn();
    port.m_Play.m_bReqOneByOneBack = 1;
    auto t0 = Clock::now();
    EXPECT_EQ(Seek(GetParam().kind, 123), 0u);
    const double waited = MsSince(t0);
    EXPECT_GE(waited, 40.0);
    EXPECT_LT(waited, 1000.0);
    EXPECT_EQ(Flag().load(), 0);

    std::thread server([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
        port.m_Play.m_bReqOneByOneBack = 0;
    });
    port.m_Play.m_bReqOneByOneBack = 1;
    EXPECT_EQ(Seek(GetParam().kind, 124), 1u);
    server.join();
    EXPECT_EQ(Flag().load(), 1);
    EXPECT_EQ(Target().load(), 124u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SeekPlaying,
                         ::testing::Values(PlayingSeekCase{"by_frame", Kind::Frame},
                                           PlayingSeekCase{"by_time", Kind::Time}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Positions -------------------------------------------------------------------------------

struct PosCase {
    const char* name;
    float position;
    uint32_t keyFrame;
};

class SetPlayPosExport : public StepExports, public ::testing::WithParamInterface<PosCase> {};

// The reader moves at once, whether the port plays or not; no request is left.
TEST_P(SetPlayPosExport, MovesTheReaderToTheKeyFrameAtOrBeforeTheFraction)
{
    const PosCase& c = GetParam();
    OpenFile();
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "not playing");
        if (playing)
            StartStandIn();
        port.m_MP4File.Rewind();
        ASSERT_EQ(Tavlo_MP4Play_SetPlayPos(kPort, c.position), 1);
        EXPECT_EQ(ReaderAt(), OffsetOf(c.keyFrame));
        EXPECT_FALSE(AnyRequest());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fractions, SetPlayPosExport,
    ::testing::Values(PosCase{"middle", 0.5f, 100}, // frame 124
                      PosCase{"start", 0.0f, 0}, PosCase{"end", 1.0f, 225},
                      PosCase{"beyond_the_end", 1.5f, 225}, PosCase{"negative", -0.5f, 225},
                      PosCase{"not_a_number", std::numeric_limits<float>::quiet_NaN(), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The request wait holds also while the port does not play.
TEST_F(StepExports, SetPlayPosWaitsForAPendingRequestPlayingOrNot)
{
    OpenFile();
    port.m_Play.m_bReqOneByOne = 1;
    const uint32_t before = ReaderAt();
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_SetPlayPos(kPort, 0.5f), 0);
    EXPECT_GE(MsSince(t0), 40.0);
    EXPECT_EQ(ReaderAt(), before);
}

TEST_F(StepExports, SetPlayPosRefusesPortsWithoutAFile)
{
    EXPECT_EQ(Tavlo_MP4Play_SetPlayPos(kPort, 0.5f), 0);
    OpenStream();
    EXPECT_EQ(Tavlo_MP4Play_SetPlayPos(kPort, 0.5f), 0);
}

// ---- Fast-back play ------------------------------------------------------------------------

void TAVLO_CALL FastBackEnd(int32_t) {}

TEST_F(StepExports, FastBackOutsideFileModeDoesNothing)
{
    for (int32_t mode : {-1, 1, 2}) {
        ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(kPort, mode), mode);
        EXPECT_EQ(Tavlo_MP4Play_FastBack(kPort, 0, 1, FastBackEnd), 1);
        EXPECT_EQ(port.m_Play.m_bFastBack.load(), 0);
        EXPECT_FALSE(HasPlayThread(port));
    }
}

// On a port that plays, the thread takes fast-back play up from the current frame.
TEST_F(StepExports, FastBackOnAPlayingPortSetsItsModeAndKeepsTheCurrentFrame)
{
    OpenFile();
    StartStandIn();
    SetCurrent(kOrigin + 57);
    port.m_Play.m_bPause = 1;
    port.m_Play.m_nSpeed = -2;
    ASSERT_EQ(Tavlo_MP4Play_FastBack(kPort, 0, 7, FastBackEnd), 1);
    EXPECT_EQ(port.m_Play.m_bFastBack.load(), 1);
    EXPECT_EQ(port.m_Play.m_bFastBackFast.load(), 1);
    EXPECT_EQ(port.m_Callbacks.m_pfnFastBackEnd.load(), &FastBackEnd);
    EXPECT_EQ(port.m_Play.m_bPause.load(), 0);
    EXPECT_EQ(port.m_Play.m_nSpeed.load(), -2); // unlike Play
    EXPECT_EQ(port.m_Play.m_nLastFrameNum.load(), kOrigin + 57);
}

} // namespace
