// The play-control exports: the speed steps and the sound thread's hold, the speed and
// decode-callback settings, the frame-dropping rule, the real-time thresholds, and
// Play, Stop and the sound port on ports with and without a play thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LoadedPlayer.h"
#include "StandInThreads.h"
#include "ports/PlayerPort.h"
#include "ports/ProcessSettings.h"
#include "ports/threads/PortThreads.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"

using namespace tavlo;
using namespace std::chrono_literals;

namespace {

class PlayExports : public test::LoadedPlayer {
protected:
    void TearDown() override
    {
        // Stop comes first, so the port's play and sound threads have ended before the stream
        // settings change. Tests assign these two fields directly, and a RealTime mode left behind
        // would make SetPlaySpeed refuse in the next test.
        Tavlo_MP4Play_Stop(kPort);
        port.m_Stream.m_OpenMode = OpenMode::None;
        port.m_Stream.m_bSpeedCtrl = 1;
    }

    // A stand-in for the sound thread that passes its gate at the head of every pass.
    void StartSoundStandIn() { ASSERT_EQ(test::StartSoundStandIn(port), StartResult::Started); }
    bool SoundHeld()
    {
        std::this_thread::sleep_for(10ms); // a pass under way reaches the gate
        const int before = test::SoundGatePasses(port);
        std::this_thread::sleep_for(60ms);
        return test::SoundGatePasses(port) == before;
    }
    int32_t Speed()
    {
        // 99 lies outside -4 to 4, so a getter that writes nothing cannot pass for a real speed.
        int32_t speed = 99;
        EXPECT_EQ(Tavlo_MP4Play_GetPlaySpeed(kPort, &speed), 1);
        return speed;
    }
    int32_t Suspended() const { return port.m_Audio.m_bSoundSuspended.load(); }

    static constexpr uint32_t kPort = 13;
    PlayerPort& port = g_PlayerPorts[kPort];
};

// ---- Speed steps ----------------------------------------------------------------------

TEST_F(PlayExports, FastStepsUpToFourAndSlowDownToMinusFour)
{
    std::vector<int32_t> fast, slow;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Tavlo_MP4Play_Fast(kPort), 1);
        fast.push_back(Speed());
    }
    EXPECT_EQ(fast, (std::vector<int32_t>{1, 2, 3, 4, 4}));
    // Slow must start from 0 again; from the 4 reached above, five steps would only get to -1.
    ASSERT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, 0), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Tavlo_MP4Play_Slow(kPort), 1);
        slow.push_back(Speed());
    }
    EXPECT_EQ(slow, (std::vector<int32_t>{-1, -2, -3, -4, -4}));
}

TEST_F(PlayExports, SpeedStepsFromManyClientThreadsAllCount)
{
    // Eight steps from -4 land exactly on 4, so the upper limit never absorbs one. Starting from 0
    // would hide lost steps: six counted out of eight would still read 4.
    ASSERT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, -4), 1);
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([] { Tavlo_MP4Play_Fast(kPort); Tavlo_MP4Play_Fast(kPort); });
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(Speed(), 4);
}

TEST_F(PlayExports, WithoutASoundThreadNothingIsSuspended)
{
    Tavlo_MP4Play_Fast(kPort);
    EXPECT_EQ(Suspended(), 0);
    Tavlo_MP4Play_Slow(kPort);
    Tavlo_MP4Play_Slow(kPort);
    EXPECT_EQ(Suspended(), 0);
}

TEST_F(PlayExports, FastHoldsTheSoundAndSlowBackToZeroReleasesIt)
{
    StartSoundStandIn();
    Tavlo_MP4Play_Fast(kPort);
    EXPECT_EQ(Suspended(), 1);
    EXPECT_TRUE(SoundHeld());
    Tavlo_MP4Play_Fast(kPort); // already held
    EXPECT_EQ(Suspended(), 1);
    Tavlo_MP4Play_Slow(kPort);
    EXPECT_EQ(Suspended(), 1); // speed 1
    // Speed went 1, 2, 1 and now reaches 0. Two Fast calls are undone by a single release, so the
    // hold is a state and not a count.
    Tavlo_MP4Play_Slow(kPort);
    EXPECT_EQ(Speed(), 0);
    EXPECT_EQ(Suspended(), 0);
    EXPECT_FALSE(SoundHeld());
}

TEST_F(PlayExports, SlowHoldsTheSoundAndFastBackToZeroReleasesIt)
{
    StartSoundStandIn();
    Tavlo_MP4Play_Slow(kPort);
    EXPECT_EQ(Suspended(), 1);
    EXPECT_TRUE(SoundHeld());
    Tavlo_MP4Play_Fast(kPort);
    EXPECT_EQ(Suspended(), 0);
    EXPECT_FALSE(SoundHeld());
}

TEST_F(PlayExports, SlowAtMinusFourDoesNothingElse)
{
    StartSoundStandIn();
    // Gets to -4 without a hold, so a Slow that suspended the sound before checking the limit
    // would show up as 1 below.
    ASSERT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, -4), 1);
    EXPECT_EQ(Tavlo_MP4Play_Slow(kPort), 1);
    EXPECT_EQ(Speed(), -4);
    EXPECT_EQ(Suspended(), 0); // SetPlaySpeed held nothing, and Slow changed nothing
}

// Back at speed 0 the sound goes on, whoever sets the speed; Stop ends the thread.
TEST_F(PlayExports, SetPlaySpeedZeroReleasesTheHoldAndStopEndsTheThread)
{
    StartSoundStandIn();
    Tavlo_MP4Play_Fast(kPort);
    ASSERT_TRUE(SoundHeld());
    ASSERT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, 0), 1);
    EXPECT_EQ(Suspended(), 0);
    EXPECT_FALSE(SoundHeld());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Tavlo_MP4Play_Stop(kPort), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    EXPECT_EQ(Suspended(), 0);
    EXPECT_FALSE(HasSoundThread(port));
    EXPECT_EQ(port.m_Audio.m_bStopSound.load(), 1);
}

// ---- Speed, decode callbacks, dropping rule, real-time thresholds ----------------------

TEST_F(PlayExports, SetPlaySpeedTakesMinusFourToFour)
{
    for (int32_t s = -4; s <= 4; ++s) {
        EXPECT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, s), 1);
        EXPECT_EQ(Speed(), s);
    }
    EXPECT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, 5), 0);
    EXPECT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, -5), 0);
    // 4 is the last value the loop stored, so both refused calls left the speed alone.
    EXPECT_EQ(Speed(), 4);
    EXPECT_EQ(Tavlo_MP4Play_GetPlaySpeed(kPort, nullptr), 0);
}

TEST_F(PlayExports, SetPlaySpeedRefusedInRealTimeAndIgnoredWithoutSpeedControl)
{
    port.m_Stream.m_OpenMode = OpenMode::RealTime;
    EXPECT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, 1), 0);
    EXPECT_EQ(Speed(), 0);
    port.m_Stream.m_OpenMode = OpenMode::Stamped;
    port.m_Stream.m_bSpeedCtrl = 0;
    EXPECT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, 1), 1);
    // 9 is out of range yet gives 1: without speed control the export returns before it checks the
    // range, and it stores nothing.
    EXPECT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, 9), 1);
    EXPECT_EQ(Speed(), 0);
}

void TAVLO_CALL DecodedPicture(int32_t, uint8_t*, int32_t, FrameInfo*, uint8_t*, uint8_t*) {}
void TAVLO_CALL DecodedSound(int32_t, uint8_t*, int32_t, FrameInfo*, uintptr_t) {}

TEST_F(PlayExports, DecodeCallbacksShareOneModeFlag)
{
    PortCallbacks& cb = port.m_Callbacks;
    EXPECT_EQ(Tavlo_MP4Play_SetDecCallBackEx(kPort, DecodedSound), 1);
    EXPECT_EQ(cb.m_bDecCallBack.load(), 1);
    EXPECT_EQ(cb.m_pfnDecCallBack.load(), nullptr);
    EXPECT_EQ(Tavlo_MP4Play_SetDecCallBack(kPort, DecodedPicture), 1);
    EXPECT_EQ(cb.m_pfnDecCallBack.load(), &DecodedPicture);
    // Null only switches the shared flag off. Both pointers stay stored, so a pointer that is not
    // null does not mean callbacks are on; m_bDecCallBack decides that.
    EXPECT_EQ(Tavlo_MP4Play_SetDecCallBack(kPort, nullptr), 1);
    EXPECT_EQ(cb.m_bDecCallBack.load(), 0); // off for both
    EXPECT_EQ(cb.m_pfnDecCallBack.load(), &DecodedPicture);
    EXPECT_EQ(cb.m_pfnDecCallBackEx.load(), &DecodedSound);
    EXPECT_EQ(Tavlo_MP4Play_SetDecCallBackEx(kPort, nullptr), 1);
    EXPECT_EQ(cb.m_pfnDecCallBackEx.load(), &DecodedSound);
}

TEST_F(PlayExports, ThrowBFrameNumStoresAnyRule)
{
    // No range check applies, so 7 and -3 are stored as given. Ending with 0 leaves that rule on
    // the port.
    for (int32_t rule : {1, 2, 7, -3, 0}) {
        EXPECT_EQ(Tavlo_MP4Play_ThrowBFrameNum(kPort, rule), 1);
        EXPECT_EQ(port.m_Play.m_nThrowBFrameNum.load(), rule);
    }
}

struct DelayCase {
    const char* name;
    uint32_t low, middle, high;
    TAVLO_BOOL result;
    uint32_t stored[3];
};

class RealPlayDelay : public ::testing::TestWithParam<DelayCase> {
protected:
    static void SetUpTestSuite() { LibraryLoad(); }
    // The thresholds are global, so the values of one case would otherwise stay in force for
    // whatever runs next in the process.
    void TearDown() override { Tavlo_MP4Play_SetRealPlayDelay(5, 10, 25); }
};

TEST_P(RealPlayDelay, StoresOrderedThresholdsLoweredToTenTwentyThirty)
{
    const DelayCase& c = GetParam();
    // Ordered and below the limits, so it is stored as it is; a refused call must leave exactly
    // these values.
    Tavlo_MP4Play_SetRealPlayDelay(1, 2, 3);
    EXPECT_EQ(Tavlo_MP4Play_SetRealPlayDelay(c.low, c.middle, c.high), c.result);
    EXPECT_EQ(g_nRealPlayDelay[0].load(), c.stored[0]);
    EXPECT_EQ(g_nRealPlayDelay[1].load(), c.stored[1]);
    EXPECT_EQ(g_nRealPlayDelay[2].load(), c.stored[2]);
}

// The order is checked on the values as given, before lowering: 20, 15, 30 would become the
// ordered 10, 15, 30, but is refused. Each accepted value is then lowered to its own limit, so 12,
// 12, 12 becomes 10, 12, 12. The names become part of the test names, where GoogleTest accepts
// only letters, digits and underscores and no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, RealPlayDelay,
    ::testing::Values(DelayCase{"middle_below_low_refused", 20, 15, 30, 0, {1, 2, 3}},
                      DelayCase{"high_below_middle_refused", 10, 10, 5, 0, {1, 2, 3}},
                      DelayCase{"large_lowered", 15, 25, 40, 1, {10, 20, 30}},
                      DelayCase{"defaults_kept", 5, 10, 25, 1, {5, 10, 25}},
                      DelayCase{"all_zero", 0, 0, 0, 1, {0, 0, 0}},
                      DelayCase{"all_equal", 12, 12, 12, 1, {10, 12, 12}},
                      DelayCase{"largest_values", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1,
                                {10, 20, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Play and Stop ----------------------------------------------------------------------

TEST_F(PlayExports, ASecondPlayStartsNoSecondThreadButResetsTheSpeed)
{
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, 0), 1);
    std::thread::id first;
    {
        // The thread handle is shared with Play and Stop, so it is read under the lock that guards
        // it.
        std::lock_guard lock(port.m_Play.m_csThreads);
        first = port.m_Play.m_hPlayThread.get_id();
    }
    Tavlo_MP4Play_Fast(kPort);
    Tavlo_MP4Play_Pause(kPort, 1);
    // Neither 0 nor this port's 13, so it shows that a second Play skips the choice of sound port
    // that the first one makes.
    g_nSoundPort = 3;
    EXPECT_EQ(Tavlo_MP4Play_Play(kPort, 0), 1);
    {
        std::lock_guard lock(port.m_Play.m_csThreads);
        EXPECT_EQ(port.m_Play.m_hPlayThread.get_id(), first);
    }
    EXPECT_EQ(Speed(), 0);
    EXPECT_EQ(port.m_Play.m_bPause.load(), 0);
    EXPECT_EQ(g_nSoundPort.load(), 3); // the sound port as it was
}

TEST_F(PlayExports, PlayWithoutASoundThreadMakesThisPortTheSoundPort)
{
    g_nSoundPort = 0;
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, 0), 1);
    EXPECT_EQ(g_nSoundPort.load(), int32_t(kPort));
    EXPECT_TRUE(HasPlayThread(port));
}

TEST_F(PlayExports, PlayWithASoundThreadChoosesTheLowestPortWithSound)
{
    StartSoundStandIn();
    g_PlayerPorts[5].m_Stream.m_SysHead.streamKind = 3;
    g_PlayerPorts[5].m_Stream.PublishStreamKind();
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, 0), 1);
    EXPECT_EQ(g_nSoundPort.load(), 5);
    Tavlo_MP4Play_Stop(kPort);
    // Port 5 is outside what TearDown restores, so its stream kind is put back here, which also
    // leaves no port with sound for the next Play.
    g_PlayerPorts[5].m_Stream.m_SysHead.streamKind = 0;
    g_PlayerPorts[5].m_Stream.PublishStreamKind();
    StartSoundStandIn();
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, 0), 1);
    EXPECT_EQ(g_nSoundPort.load(), int32_t(kPort)); // no port with sound: this one
}

TEST_F(PlayExports, StopEndsTheThreadAndClearsWhatAStopClears)
{
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, 0), 1);
    Tavlo_MP4Play_SetDecCallBack(kPort, DecodedPicture);
    Tavlo_MP4Play_Slow(kPort);
    // Together with the callback and speed -1 set above, every value checked for 0 after Stop
    // starts out nonzero.
    port.m_View.m_bZoom = 1;
    port.m_Play.m_bFastBack = 1;
    EXPECT_EQ(Tavlo_MP4Play_Stop(kPort), 1);
    EXPECT_FALSE(HasPlayThread(port));
    EXPECT_EQ(port.m_Play.m_bStopPlay.load(), 1);
    EXPECT_EQ(port.m_Callbacks.m_bDecCallBack.load(), 0);
    EXPECT_EQ(Speed(), 0);
    EXPECT_EQ(port.m_View.m_bZoom.load(), 0);
    EXPECT_EQ(port.m_Play.m_bFastBack.load(), 0);
    EXPECT_EQ(port.m_Callbacks.m_pfnDecCallBack.load(), &DecodedPicture); // stays stored
    EXPECT_EQ(Tavlo_MP4Play_Stop(kPort), 1);                              // nothing to stop
}

TEST_F(PlayExports, PlayZeroesTheLastHeadersWhenItStartsAThread)
{
    FrameHeader h{};
    h.frameNum = 77;
    h.timeSec = 5;
    // Written without a lock because no play thread runs yet; once Play has started one, the
    // header is read under m_csLastAudio.
    port.m_Play.m_LastVideoHeader = h;
    port.m_Audio.m_LastAudioHeader = h;
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, 0), 1);
    EXPECT_EQ(port.m_Play.m_nLastFrameNum.load(), 0u);
    EXPECT_EQ(port.m_Play.m_nLastVideoClock.load(), 0u);
    EXPECT_EQ(port.m_Audio.m_nLastAudioClock.load(), 0u);
    std::lock_guard lock(port.m_Audio.m_csLastAudio);
    EXPECT_EQ(port.m_Audio.m_LastAudioHeader.frameNum, 0u);
}

} // namespace
