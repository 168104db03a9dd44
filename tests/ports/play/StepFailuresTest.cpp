// The steps when something fails: a picture surface that cannot be locked (a window
// destroyed while paused, or window 0) ends a step after a bounded retry as if nothing
// were shown, so the port goes on serving; a stop asked while a seek reads towards a far
// target ends the read between two frames; a frame that fails to decode is not handed
// over, and the repaint then shows the decoder wrapper's copy of the last good picture,
// not the memory of the decoder that was replaced.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "codecs/video/MivoDec.h"
#include "NumberedPort.h"
#include "ports/threads/PortThreads.h"
#include "TestWaits.h"

using namespace tavlo;
using namespace tavlo::steptest;
using tavlo::test::LoadedPort;
using Clock = std::chrono::steady_clock;

namespace {

using tavlo::test::SecondsSince;

// The decoder library with each frame slowed down, or failed on request, and its
// instances counted.
struct SteppingCodec {
    static inline std::atomic<int> frameDelayMs{0};
    static inline std::atomic<bool> failNext{false};
    static inline std::atomic<int> creates{0};

    static void* Create(int32_t a, int32_t b)
    {
        ++creates;
        return Mivo_Dec_Create(a, b);
    }
    static int32_t Frame(void* h, const uint8_t* data, int32_t len, int32_t r1, int32_t r2,
                         DecOutput* out)
    {
        if (failNext.exchange(false))
            return MIVO_DEC_NO_PICTURE;
        if (const int ms = frameDelayMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return Mivo_Dec_Frame(h, data, len, r1, r2, out);
    }
    static VideoCodecCalls Calls()
    {
        frameDelayMs = 0;
        failNext = false;
        creates = 0;
        return {Create, Frame, Mivo_Dec_Destroy};
    }
};

class StepFailures : public NumberedPortFixture {
public:
    PortPlay& Play() { return port.m_Play; }

protected:
    void SetUp() override { port.m_VideoDecoder.SetCodecCalls(SteppingCodec::Calls()); }
    void TearDown() override
    {
        NumberedPortFixture::TearDown();
        port.m_VideoDecoder.SetCodecCalls(kMivoCodecCalls);
    }
    uint32_t Current() const { return port.m_Play.m_nLastFrameNum.load(); }
};

// ---- A surface that cannot be locked ---------------------------------------------------------

struct LockCase {
    const char* name;
    bool windowZero; // else a window destroyed while the port is paused
};

class LockedOut : public StepFailures, public ::testing::WithParamInterface<LockCase> {};

// Every step ends after its bounded retry: a step forward pauses, a seek is served, and
// play goes on once the pause is lifted.
TEST_P(LockedOut, TheStepsEndAndThePortGoesOnServing)
{
    const LockCase& c = GetParam();
    OpenNumbered();
    const TAVLO_HWND doomed = TavloPlatform_CreateMemoryWindow(0, 0, 176, 144);
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, c.windowZero ? 0 : doomed), 1);
    ASSERT_TRUE(watch.WaitShownCount(2, 10s));
    ASSERT_EQ(Tavlo_MP4Play_Pause(kPort, 1), 1);
    std::this_thread::sleep_for(100ms);
    TavloPlatform_DestroyMemoryWindow(doomed);

    const uint32_t held = Current();
    ASSERT_EQ(Tavlo_MP4Play_OneByOne(kPort), 1);
    ASSERT_TRUE(WaitUntil([&] { return port.m_Play.m_bReqOneByOne.load() == 0; }, 3s));
    EXPECT_EQ(Current(), held + 1);
    EXPECT_EQ(port.m_Play.m_bPause.load(), 1);

    ASSERT_TRUE(WaitUntil([&] { return Tavlo_MP4Play_SetCurrentFrameNum(kPort, 100) == 1; }, 3s));
    ASSERT_TRUE(WaitUntil([&] { return port.m_Play.m_bReqSetFrameNum.load() == 0; }, 3s));
    EXPECT_EQ(Current(), 100u);

    ASSERT_EQ(Tavlo_MP4Play_Pause(kPort, 0), 1);
    EXPECT_TRUE(WaitUntil([&] { return Current() > 105; }, 5s));
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_Stop(kPort), 1);
    EXPECT_LT(SecondsSince(t0), 1.5);
}

INSTANTIATE_TEST_SUITE_P(Windows, LockedOut,
                         ::testing::Values(LockCase{"window_destroyed_while_paused", false},
                                           LockCase{"window_zero", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A stop while reading towards a target ---------------------------------------------------

struct StopCase {
    const char* name;
    std::function<void(StepFailures&)> ask; // raises the request
    bool closeFile;                         // CloseFile instead of Stop
};

class StopWhileReading : public StepFailures, public ::testing::WithParamInterface<StopCase> {};

// One key frame, 300 frames, 20 ms a decode: the read to the last frame would take six
// seconds. The stop ends it between two frames, with the request served.
TEST_P(StopWhileReading, EndsTheReadBetweenTwoFrames)
{
    const StopCase& c = GetParam();
    OpenNumbered(300, 300);
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, window), 1);
    ASSERT_TRUE(watch.WaitShownCount(1, 10s));
    ASSERT_EQ(Tavlo_MP4Play_Pause(kPort, 1), 1);
    std::this_thread::sleep_for(100ms);
    SteppingCodec::frameDelayMs = 20;
    c.ask(*this);
    ASSERT_TRUE(WaitUntil([&] { return Current() >= 20; }, 5s)) << "the read did not start";
    const auto t0 = Clock::now();
    EXPECT_EQ(c.closeFile ? Tavlo_MP4Play_CloseFile(kPort) : Tavlo_MP4Play_Stop(kPort), 1);
    EXPECT_LT(SecondsSince(t0), 2.0);
    EXPECT_LT(Current(), 250u);
    const PortPlay& play = port.m_Play;
    EXPECT_EQ(play.m_bReqSetFrameNum.load() + play.m_bReqSetPlayedTime.load() +
                  play.m_bReqOneByOneBack.load(),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, StopWhileReading,
    ::testing::Values(
        StopCase{"seek_by_frame_then_stop",
                 [](StepFailures&) { Tavlo_MP4Play_SetCurrentFrameNum(LoadedPort::kPort, 299); },
                 false},
        StopCase{"seek_by_time_then_close_file",
                 [](StepFailures&) { Tavlo_MP4Play_SetPlayedTimeEx(LoadedPort::kPort, 11960); },
                 true},
        StopCase{"step_back_then_stop",
                 [](StepFailures& f) {
                     RaiseRequest(f.Play().m_bReqOneByOneBack, f.Play().m_nTargetFrame, 299);
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A frame that fails to decode ------------------------------------------------------------

// The frame a step forward reads fails: nothing is shown, the decoder is replaced, and
// the repaint goes on showing the last good picture from the wrapper's copy of it.
TEST_F(StepFailures, AFailedFrameShowsNothingAndTheRepaintKeepsACopyOfTheLastPicture)
{
    OpenNumbered();
    ASSERT_TRUE(HoldAt(57));
    std::this_thread::sleep_for(100ms);
    const std::vector<StepWatch::Picture> before = watch.PicturesSince(0);
    const uint8_t* instancePlane = before.back().y;
    ASSERT_EQ(before.back().number, 57);
    ASSERT_EQ(SteppingCodec::creates.load(), 1);

    SteppingCodec::failNext = true;
    ASSERT_TRUE(Serve(port.m_Play.m_bReqOneByOne));
    EXPECT_EQ(Current(), 58u);
    EXPECT_EQ(port.m_Play.m_bPause.load(), 1);
    EXPECT_EQ(SteppingCodec::creates.load(), 2); // the failed decoder was replaced
    const size_t mark = watch.Mark();
    ASSERT_TRUE(watch.WaitShownCount(mark + 3, 5s));
    for (const StepWatch::Picture& p : watch.PicturesSince(mark)) {
        EXPECT_EQ(p.number, 57);
        EXPECT_NE(p.y, instancePlane);
    }
}

} // namespace
