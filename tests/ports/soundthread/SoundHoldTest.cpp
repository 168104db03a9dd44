// When the sound thread holds and when it goes on: every way back to speed 0 lets a held
// thread go, a stream's thread without a window still drains its queue, and a file's
// FileRefCallBack cannot make its client wait for the port's sound thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ports/threads/PortThreads.h"
#include "RecWriter.h"
#include "SoundTestSupport.h"
#include "TempFile.h"

using namespace tavlo;
using namespace tavlo::soundtest;
using namespace std::chrono_literals;

namespace {

// ---- Speed 0 again -------------------------------------------------------------------------

struct BackToZero {
    const char* name;
    // Brings the speed back to 0 by a way other than Fast and Slow.
    TAVLO_BOOL (*call)(uint32_t port, TAVLO_HWND window);
};

class SpeedBackToZero : public StreamPortFixture, public ::testing::WithParamInterface<BackToZero> {
protected:
    void TearDown() override
    {
        Tavlo_MP4Play_Stop(kPort);
        Tavlo_MP4Play_StopSound();
        StreamPortFixture::TearDown();
    }
};

TEST_P(SpeedBackToZero, LetsTheHeldSoundThreadGo)
{
    OpenStream(1);
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(kPort), 1);
    ASSERT_TRUE(HasSoundThread(port));
    ASSERT_EQ(Tavlo_MP4Play_Fast(kPort), 1);
    ASSERT_FALSE(port.m_Audio.m_SoundGate.IsOpen());
    ASSERT_EQ(port.m_Audio.m_bSoundSuspended.load(), 1);

    EXPECT_EQ(GetParam().call(kPort, stream.window), 1);
    EXPECT_EQ(port.m_Play.m_nSpeed.load(), 0);
    EXPECT_TRUE(port.m_Audio.m_SoundGate.IsOpen());
    EXPECT_EQ(port.m_Audio.m_bSoundSuspended.load(), 0);
    // The thread goes on: it takes what is queued.
    Feed(ToneFrames(1, 2));
    EXPECT_TRUE(WaitFor([&] { return Queued() == 0; }, 5s));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SpeedBackToZero,
    ::testing::Values(
        BackToZero{"SetPlaySpeed", [](uint32_t p, TAVLO_HWND) { return Tavlo_MP4Play_SetPlaySpeed(p, 0); }},
        BackToZero{"Play", [](uint32_t p, TAVLO_HWND w) { return Tavlo_MP4Play_Play(p, w); }},
        BackToZero{"Play_again", [](uint32_t p, TAVLO_HWND w) {
                       return Tavlo_MP4Play_Play(p, w) == 1 ? Tavlo_MP4Play_Play(p, w) : 0;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// A speed other than 0 set directly still holds nothing.
TEST_F(StreamPortFixture, SetPlaySpeedAwayFromZeroHoldsNothing)
{
    OpenStream(1);
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(kPort), 1);
    EXPECT_EQ(Tavlo_MP4Play_SetPlaySpeed(kPort, 2), 1);
    EXPECT_TRUE(port.m_Audio.m_SoundGate.IsOpen());
    EXPECT_EQ(port.m_Audio.m_bSoundSuspended.load(), 0);
    Tavlo_MP4Play_StopSound();
}

// ---- A stream without a window ----------------------------------------------------------------

// The stream's pass is paced by its wait for a frame: it goes on, drains the queue and
// moves the port's audio clock, though its sound goes nowhere.
TEST_F(StreamPortFixture, AStreamWithoutAWindowDrainsItsQueue)
{
    OpenStream(1);
    port.m_View.m_hWnd = 0;
    Feed(ToneFrames(1, 5));
    ASSERT_EQ(Queued(), 5);
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(kPort), 1);
    EXPECT_TRUE(WaitFor([&] { return Queued() == 0; }, 5s)) << Queued() << " still queued";
    EXPECT_NE(port.m_Audio.m_nLastAudioClock.load(), 0u);
    EXPECT_EQ(FullBlocks(port.m_Sound), 0); // nothing played
    Tavlo_MP4Play_StopSound();
}

// ---- FileRefCallBack -----------------------------------------------------------------------

struct InCallback {
    const char* name;
    TAVLO_BOOL (*call)(uint32_t port);
};

std::atomic<int> g_callbackCalls{0};
std::atomic<int> g_callbackResult{-1};
std::atomic<const InCallback*> g_inCallback{nullptr};

// A null callback keeps the one stored: this one does nothing unless armed.
void TAVLO_CALL CallFromFileRef(int32_t port, TAVLO_USER)
{
    if (g_inCallback.load() == nullptr)
        return;
    // Long enough for the port's sound thread to wait on the reader's mutex.
    std::this_thread::sleep_for(60ms);
    g_callbackResult = g_inCallback.load()->call(uint32_t(port));
    ++g_callbackCalls;
}

void TAVLO_CALL IgnoreDecoded(int32_t, uint8_t*, int32_t, FrameInfo*, uint8_t*, uint8_t*) {}

class FileRefCallBackCalls : public ::testing::TestWithParam<InCallback> {
protected:
    static void SetUpTestSuite() { UseSteppedCapture(); }
    void SetUp() override
    {
        rec::RecordingPlan plan;
        plan.videoFrames = 200;
        plan.audioCodecs = {1};
        rec::PatternVideoSource video(352, 288, 10, 600, 200);
        ASSERT_TRUE(rec::SaveFile(file.Path(), rec::WriteRecording(plan, video).bytes));
    }
    void TearDown() override
    {
        Tavlo_MP4Play_SetFileRefCallBack(kPort, nullptr, 0);
        Tavlo_MP4Play_SetDecCallBack(kPort, nullptr);
        Tavlo_MP4Play_StopSound();
        Tavlo_MP4Play_CloseFile(kPort);
        g_inCallback = nullptr;
    }

    static constexpr uint32_t kPort = 23;
    tavlo::test::TempFile file{"fileref.rec"};
};

// The port's sound thread runs (started on the head of the file opened before) and
// waits on the reader's mutex while the file opens: the exports that would wait for it
// refuse in the callback, and the open returns.
TEST_P(FileRefCallBackCalls, RefusesWhatWouldWaitForTheSoundThread)
{
    PlayerPort& port = g_PlayerPorts[kPort];
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, file.Path().c_str()), 1);
    ASSERT_EQ(Tavlo_MP4Play_CloseFile(kPort), 1);
    ASSERT_EQ(port.m_Stream.m_nStreamKind.load(), 3u);
    // Somewhere for the sound to go: the thread reads.
    ASSERT_EQ(Tavlo_MP4Play_SetDecCallBack(kPort, IgnoreDecoded), 1);
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(kPort), 1);
    ASSERT_TRUE(HasSoundThread(port));

    g_callbackCalls = 0;
    g_callbackResult = -1;
    Tavlo_MP4Play_SetFileRefCallBack(kPort, CallFromFileRef, 0);
    g_inCallback = &GetParam();
    std::atomic<int> opened{-1};
    std::thread opener([&] { opened = Tavlo_MP4Play_OpenFile(kPort, file.Path().c_str()); });
    if (!WaitFor([&] { return opened.load() != -1; }, 10s)) {
        // The callback waits for the sound thread, which waits for the callback.
        std::fprintf(stderr, "%s in FileRefCallBack waits for ever\n", GetParam().name);
        std::_Exit(1);
    }
    opener.join();
    g_inCallback = nullptr;
    EXPECT_EQ(opened.load(), 1);
    EXPECT_EQ(g_callbackCalls.load(), 1);
    EXPECT_EQ(g_callbackResult.load(), 0);
    EXPECT_TRUE(HasSoundThread(port)); // nothing done
    // Outside the callback the same exports work.
    EXPECT_EQ(GetParam().call(kPort), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, FileRefCallBackCalls,
    ::testing::Values(InCallback{"PlaySound", [](uint32_t p) { return Tavlo_MP4Play_PlaySound(p); }},
                      InCallback{"StopSound", [](uint32_t) { return Tavlo_MP4Play_StopSound(); }},
                      InCallback{"StopSoundShare",
                                 [](uint32_t p) { return Tavlo_MP4Play_StopSoundShare(p); }},
                      InCallback{"Stop", [](uint32_t p) { return Tavlo_MP4Play_Stop(p); }},
                      InCallback{"CloseFile", [](uint32_t p) { return Tavlo_MP4Play_CloseFile(p); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
