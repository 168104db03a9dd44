// The sound exports on stream ports: PlaySound alone and PlaySoundShare beside the
// others, the stream kinds that sound, the hold of PlaySound, Fast and Slow at the gate,
// StopSound and StopSoundShare, the volume read back, the exports that refuse on a sound
// thread, the stops' bounds from every state of the thread, and the exports from many
// client threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ports/LastHeaders.h"
#include "ports/ProcessSettings.h"
#include "ports/threads/PortThreads.h"
#include "RecWriter.h"
#include "SoundTestSupport.h"

using namespace tavlo;
using namespace tavlo::soundtest;
using namespace std::chrono_literals;

namespace {

// What a sound stop may take: a pass waiting 500 ms for a frame or for room in the
// ring, and the output's stop, on a loaded machine.
constexpr double kStopBound = 2.0;
// Long enough for a pass under way to end (it may wait 500 ms for a frame).
constexpr auto kPassUnderWay = 650ms;

// The port's sound run, by its stop signal: held here, its address is not taken again
// by a later run (as a thread's id may be).
std::shared_ptr<StopSignal> RunOf(PlayerPort& p)
{
    std::lock_guard lock(p.m_Play.m_csThreads);
    return p.m_Audio.m_pSoundRunStop;
}

void EmptyRing(CSound& sound)
{
    std::lock_guard ring(sound.m_RingState.m_csRing);
    sound.m_RingState.m_bBlockFull.fill(0);
}

class SoundExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseSteppedCapture(); }
    void SetUp() override
    {
        a.Prepare();
        b.Prepare();
    }
    void TearDown() override
    {
        Tavlo_MP4Play_StopSound();
        a.Close();
        b.Close();
    }

    void OpenBoth(uint32_t kind = 3)
    {
        a.OpenStream(1, kind);
        b.OpenStream(1, kind);
    }
    // One frame fed is read and reaches the ring (which has room for it: the output's
    // time stands still).
    static bool Sounds(StreamPort& s)
    {
        EmptyRing(s.port.m_Sound);
        s.port.m_Sound.m_RingState.m_hFreeSem.Release(1);
        s.Feed(ToneFrames(1, 1));
        return WaitFor([&] { return FullBlocks(s.port.m_Sound) == 1 && s.Queued() == 0; }, 3s);
    }
    // One frame fed stays queued and nothing reaches the ring.
    static bool Silent(StreamPort& s)
    {
        EmptyRing(s.port.m_Sound);
        std::this_thread::sleep_for(kPassUnderWay);
        s.Feed(ToneFrames(1, 1));
        std::this_thread::sleep_for(300ms);
        const bool silent = FullBlocks(s.port.m_Sound) == 0 && s.Queued() == 1;
        s.port.m_Buffer.ClearAudio();
        return silent;
    }

    StreamPort a{3};
    StreamPort b{5};
};

TEST_F(SoundExports, PlaySoundStartsAThreadThatPlaysAStreamOfVideoAndAudio)
{
    OpenBoth();
    g_nSoundPort = 99;
    a.port.m_Audio.m_bStopSound = 1;
    a.port.m_Audio.m_bSoundHold = 1;
    EXPECT_EQ(Tavlo_MP4Play_PlaySound(a.n), 1);
    EXPECT_TRUE(HasSoundThread(a.port));
    EXPECT_EQ(g_nSoundPort.load(), int32_t(a.n));
    EXPECT_EQ(a.port.m_Audio.m_bStopSound.load(), 0);
    EXPECT_EQ(a.port.m_Audio.m_bSoundHold.load(), 0);
    EXPECT_TRUE(Sounds(a));
}

TEST_F(SoundExports, AVideoOnlyStreamStartsNoThread)
{
    OpenBoth(1);
    g_nSoundPort = 99;
    EXPECT_EQ(Tavlo_MP4Play_PlaySound(a.n), 1);
    EXPECT_EQ(Tavlo_MP4Play_PlaySoundShare(b.n), 1);
    EXPECT_FALSE(HasSoundThread(a.port));
    EXPECT_FALSE(HasSoundThread(b.port));
    EXPECT_EQ(g_nSoundPort.load(), 99);
}

TEST_F(SoundExports, AnAudioOnlyStreamGetsAThreadThatNeverPlays)
{
    OpenBoth(2);
    EXPECT_EQ(Tavlo_MP4Play_PlaySound(a.n), 1);
    EXPECT_TRUE(HasSoundThread(a.port));
    EXPECT_EQ(g_nSoundPort.load(), int32_t(a.n));
    EXPECT_TRUE(Silent(a));
}

TEST_F(SoundExports, PlaySoundZeroesTheAudioClockAndPlaySoundShareKeepsIt)
{
    OpenBoth(); // no frames: the clock stays as set
    const FrameHeader clock = rec::MakeAudioHeader(1, 7, 1234, 5000, 320);
    SetLastAudioHeader(a.port.m_Audio, clock);
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(a.n), 1);
    EXPECT_EQ(LastAudioHeader(a.port.m_Audio).timeSec, 0u);
    SetLastAudioHeader(a.port.m_Audio, clock);
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(a.n), 1); // the thread is there: kept
    EXPECT_EQ(LastAudioHeader(a.port.m_Audio).timeSec, 1234u);
    ASSERT_EQ(Tavlo_MP4Play_StopSoundShare(a.n), 1); // a run zeroes it as it ends
    EXPECT_EQ(LastAudioHeader(a.port.m_Audio).timeSec, 0u);
    SetLastAudioHeader(a.port.m_Audio, clock);
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(a.n), 1); // a new thread, the clock kept
    EXPECT_TRUE(HasSoundThread(a.port));
    EXPECT_EQ(LastAudioHeader(a.port.m_Audio).timeSec, 1234u);
}

TEST_F(SoundExports, PlaySoundOnOnePortEndsEveryPortsSoundAndStartsItsOwnAgain)
{
    OpenBoth();
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(a.n), 1);
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(b.n), 1);
    ASSERT_TRUE(Sounds(a));
    ASSERT_TRUE(Sounds(b));
    const std::shared_ptr<StopSignal> before = RunOf(b.port);
    EXPECT_EQ(Tavlo_MP4Play_PlaySound(b.n), 1);
    EXPECT_FALSE(HasSoundThread(a.port));
    EXPECT_EQ(a.port.m_Audio.m_bStopSound.load(), 1);
    EXPECT_TRUE(HasSoundThread(b.port));
    EXPECT_NE(RunOf(b.port), before);
    EXPECT_TRUE(Sounds(b));
    EXPECT_TRUE(Silent(a));
}

TEST_F(SoundExports, PlaySoundShareLeavesTheOtherPortsSounding)
{
    OpenBoth();
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(a.n), 1);
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(b.n), 1);
    const std::shared_ptr<StopSignal> threadA = RunOf(a.port), threadB = RunOf(b.port);
    EXPECT_EQ(Tavlo_MP4Play_PlaySoundShare(b.n), 1);
    EXPECT_EQ(RunOf(a.port), threadA);
    EXPECT_EQ(RunOf(b.port), threadB);
    EXPECT_EQ(g_nSoundPort.load(), int32_t(b.n));
    EXPECT_TRUE(Sounds(a));
    EXPECT_TRUE(Sounds(b));
}

TEST_F(SoundExports, StopSoundShareEndsOnePortAndStopSoundEveryPort)
{
    OpenBoth();
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(a.n), 1);
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(b.n), 1);
    EXPECT_EQ(Tavlo_MP4Play_StopSoundShare(a.n), 1);
    EXPECT_FALSE(HasSoundThread(a.port));
    EXPECT_TRUE(HasSoundThread(b.port));
    EXPECT_TRUE(Silent(a));
    EXPECT_TRUE(Sounds(b));
    EXPECT_EQ(Tavlo_MP4Play_StopSound(), 1);
    EXPECT_FALSE(HasSoundThread(b.port));
    EXPECT_EQ(b.port.m_Audio.m_bStopSound.load(), 1);
    EXPECT_TRUE(Silent(b));
    EXPECT_EQ(Tavlo_MP4Play_StopSoundShare(a.n), 1); // nothing to end
}

TEST_F(SoundExports, PortNumbersAbove127AreRefused)
{
    for (uint32_t bad : {128u, 129u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Tavlo_MP4Play_PlaySound(bad), 0);
        EXPECT_EQ(Tavlo_MP4Play_PlaySoundShare(bad), 0);
        EXPECT_EQ(Tavlo_MP4Play_StopSoundShare(bad), 0);
        EXPECT_EQ(Tavlo_MP4Play_SetVolume(bad, 65535), 0);
        EXPECT_EQ(Tavlo_MP4Play_GetVolume(bad), 0);
    }
}

// PlaySound at a speed other than 0 starts the thread held; Slow twice brings the speed
// back to 0 and lets it go.
TEST_F(SoundExports, PlaySoundAwayFromSpeedZeroStartsTheThreadHeld)
{
    OpenBoth();
    ASSERT_EQ(Tavlo_MP4Play_SetPlaySpeed(a.n, 2), 1);
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(a.n), 1);
    EXPECT_EQ(a.port.m_Audio.m_bSoundSuspended.load(), 1);
    EXPECT_FALSE(a.port.m_Audio.m_SoundGate.IsOpen());
    EXPECT_TRUE(Silent(a));
    Tavlo_MP4Play_Slow(a.n);
    EXPECT_EQ(a.port.m_Audio.m_bSoundSuspended.load(), 1);
    Tavlo_MP4Play_Slow(a.n);
    EXPECT_EQ(a.port.m_Audio.m_bSoundSuspended.load(), 0);
    EXPECT_TRUE(Sounds(a));
}

// Fast holds the thread at its gate, where SetPlaySpeed back to 0 leaves it; Slow back
// to 0 lets it go. Slow from 0 holds it too, and Fast back to 0 lets it go.
TEST_F(SoundExports, FastAndSlowHoldTheThreadAtItsGate)
{
    OpenBoth();
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(a.n), 1);
    ASSERT_TRUE(Sounds(a));
    Tavlo_MP4Play_Fast(a.n);
    EXPECT_EQ(a.port.m_Audio.m_bSoundSuspended.load(), 1);
    EXPECT_TRUE(Silent(a)); // held at the gate
    ASSERT_EQ(Tavlo_MP4Play_SetPlaySpeed(a.n, 0), 1);
    EXPECT_EQ(a.port.m_Audio.m_bSoundSuspended.load(), 0);
    EXPECT_TRUE(Sounds(a)); // speed 0 again, set directly, lets it go
    Tavlo_MP4Play_Fast(a.n);
    Tavlo_MP4Play_Slow(a.n);
    EXPECT_TRUE(Sounds(a));
    Tavlo_MP4Play_Slow(a.n);
    EXPECT_FALSE(a.port.m_Audio.m_SoundGate.IsOpen());
    EXPECT_TRUE(Silent(a));
    Tavlo_MP4Play_Fast(a.n);
    EXPECT_TRUE(a.port.m_Audio.m_SoundGate.IsOpen());
    EXPECT_TRUE(Sounds(a));
}

// ---- Volume ---------------------------------------------------------------------------

struct VolumeCase {
    const char* name;
    uint32_t set;
    int32_t readBack;
};

class Volume : public SoundExports, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(Volume, ReadsBackWhatWasSetUpToRounding)
{
    EXPECT_EQ(Tavlo_MP4Play_SetVolume(a.n, GetParam().set), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetVolume(a.n), GetParam().readBack);
}

INSTANTIATE_TEST_SUITE_P(Values, Volume,
                         ::testing::Values(VolumeCase{"full", 65535, 65535},
                                           VolumeCase{"half", 32768, 32760},
                                           VolumeCase{"zero", 0, -15},
                                           VolumeCase{"low_16_bits_full", 0x1FFFF, 65535},
                                           VolumeCase{"low_16_bits_zero", 0x10000, -15}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundExports, AMutedOutputReadsBackMinus131070UntilItPlaysAgain)
{
    ASSERT_EQ(Tavlo_MP4Play_SetVolume(a.n, 65535), 1);
    a.port.m_Sound.Mute();
    EXPECT_EQ(Tavlo_MP4Play_GetVolume(a.n), -131070);
    ASSERT_EQ(a.port.m_Sound.Play(), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetVolume(a.n), 65535);
}

TEST_F(SoundExports, AnOutputWithoutItsBufferHasNoVolume)
{
    PlayerPort& bare = g_PlayerPorts[40];
    bare.m_Sound.Teardown();
    EXPECT_EQ(Tavlo_MP4Play_SetVolume(40, 65535), 0);
    EXPECT_EQ(Tavlo_MP4Play_GetVolume(40), 0);
}

// ---- On a sound thread ----------------------------------------------------------------

// The exports called from port a's decode callback, on its sound thread, once.
struct FromCallback {
    std::atomic<bool> done{false};
    int32_t stopSound = -1, playSoundThis = -1, playSoundOther = -1, stopShareThis = -1,
            stopThis = -1, stopShareOther = -1, playShareOther = -1;
    double seconds = 0;
};
FromCallback* g_from = nullptr;

void TAVLO_CALL CallExports(int32_t, uint8_t*, int32_t, FrameInfo*, uint8_t*, uint8_t*)
{
    FromCallback* f = g_from;
    if (f == nullptr || f->done)
        return;
    const auto t0 = Clock::now();
    f->stopSound = Tavlo_MP4Play_StopSound();
    f->playSoundThis = Tavlo_MP4Play_PlaySound(3);
    f->playSoundOther = Tavlo_MP4Play_PlaySound(5);
    f->stopShareThis = Tavlo_MP4Play_StopSoundShare(3);
    f->stopThis = Tavlo_MP4Play_Stop(3);
    f->stopShareOther = Tavlo_MP4Play_StopSoundShare(5);
    f->playShareOther = Tavlo_MP4Play_PlaySoundShare(5);
    f->seconds = SecondsSince(t0);
    f->done = true;
}

// The exports that would wait for this very thread give 0 and do nothing; ending or
// starting another port's sound is allowed.
TEST_F(SoundExports, ExportsThatWouldWaitForTheCallingSoundThreadRefuse)
{
    OpenBoth();
    FromCallback from;
    g_from = &from;
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(b.n), 1);
    ASSERT_EQ(Tavlo_MP4Play_SetDecCallBack(a.n, CallExports), 1);
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(a.n), 1);
    a.Feed(ToneFrames(1, 1));
    ASSERT_TRUE(WaitFor([&] { return from.done.load(); }, 5s));
    g_from = nullptr;
    EXPECT_EQ(from.stopSound, 0);
    EXPECT_EQ(from.playSoundThis, 0);
    EXPECT_EQ(from.playSoundOther, 0);
    EXPECT_EQ(from.stopShareThis, 0);
    EXPECT_EQ(from.stopThis, 0);
    EXPECT_EQ(from.stopShareOther, 1);
    EXPECT_EQ(from.playShareOther, 1);
    EXPECT_LT(from.seconds, kStopBound);
    EXPECT_TRUE(HasSoundThread(a.port));
    EXPECT_EQ(a.port.m_Audio.m_bStopSound.load(), 0);
    EXPECT_TRUE(HasSoundThread(b.port)); // ended and started again
}

// ---- Stops from every state -----------------------------------------------------------

class StopFrom;

struct SoundState {
    const char* name;
    void (*enter)(StopFrom& f);
};

struct SoundStopper {
    const char* name;
    TAVLO_BOOL (*stop)();
    bool restarts; // the export starts the port's sound again
};

class StopFrom : public SoundExports,
                 public ::testing::WithParamInterface<std::tuple<SoundState, SoundStopper>> {
public:
    void Stream(int32_t mode, uint32_t kind = 3, uint32_t frames = 6)
    {
        a.OpenStream(mode, kind);
        b.OpenStream(2, 3);
        a.Feed(ToneFrames(1, frames));
    }
    void PlaySound() { ASSERT_EQ(Tavlo_MP4Play_PlaySound(a.n), 1); }
    PlayerPort& port() { return a.port; }
};

void TAVLO_CALL NoSound(int32_t, uint8_t*, int32_t, FrameInfo*, uint8_t*, uint8_t*) {}

const SoundState kStates[] = {
    {"real_time_play", [](StopFrom& f) { f.Stream(2); f.PlaySound(); }},
    // The output's time stands still: every push waits its 500 ms.
    {"push_waiting", [](StopFrom& f) { f.Stream(1); f.PlaySound(); }},
    {"frame_waiting", [](StopFrom& f) { f.Stream(1, 3, 0); f.PlaySound(); }},
    {"stream_closed", [](StopFrom& f) { f.Stream(1); f.PlaySound(); Tavlo_MP4Play_CloseStream(3); }},
    {"held_by_play_thread", [](StopFrom& f) { f.Stream(2); f.PlaySound(); f.port().m_Audio.m_bSoundHold = 1; }},
    {"held_at_gate", [](StopFrom& f) { f.Stream(2); f.PlaySound(); Tavlo_MP4Play_Fast(3); }},
    {"started_held", [](StopFrom& f) { f.Stream(2); Tavlo_MP4Play_SetPlaySpeed(3, -2); f.PlaySound(); }},
    {"audio_only", [](StopFrom& f) { f.Stream(2, 2); f.PlaySound(); }},
    {"paused", [](StopFrom& f) { f.Stream(2); f.port().m_Play.m_bPause = 1; f.PlaySound(); }},
    {"no_window", [](StopFrom& f) { f.Stream(2); f.port().m_View.m_hWnd = 0; f.PlaySound(); }},
    {"decode_callbacks", [](StopFrom& f) { f.Stream(1); Tavlo_MP4Play_SetDecCallBack(3, NoSound); f.PlaySound(); }},
};

const SoundStopper kStoppers[] = {
    {"Stop", [] { return Tavlo_MP4Play_Stop(3); }, false},
    {"StopSound", [] { return Tavlo_MP4Play_StopSound(); }, false},
    {"StopSoundShare", [] { return Tavlo_MP4Play_StopSoundShare(3); }, false},
    {"PlaySound_other_port", [] { return Tavlo_MP4Play_PlaySound(5); }, false},
    {"PlaySound_same_port", [] { return Tavlo_MP4Play_PlaySound(3); }, true},
};

TEST_P(StopFrom, EndsTheSoundThreadWithinTheBound)
{
    const auto& [state, stopper] = GetParam();
    state.enter(*this);
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(150ms);
    const std::shared_ptr<StopSignal> before = RunOf(a.port);
    ASSERT_NE(before, nullptr);
    const auto t0 = Clock::now();
    EXPECT_EQ(stopper.stop(), 1);
    EXPECT_LT(SecondsSince(t0), kStopBound);
    EXPECT_NE(RunOf(a.port), before);
    EXPECT_TRUE(before->IsRaised());
    EXPECT_EQ(HasSoundThread(a.port), stopper.restarts); // every state's stream carries sound
    if (!stopper.restarts) {
        EXPECT_FALSE(HasSoundThread(a.port));
        EXPECT_EQ(a.port.m_Audio.m_bSoundSuspended.load(), 0);
        EXPECT_TRUE(a.port.m_Audio.m_SoundGate.IsOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, StopFrom, ::testing::Combine(::testing::ValuesIn(kStates), ::testing::ValuesIn(kStoppers)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ---- Client threads -------------------------------------------------------------------

// Holds the first sound callback until released.
struct CallbackHold {
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<int> calls{0};
};
CallbackHold* g_hold = nullptr;

void TAVLO_CALL HoldFirstSound(int32_t, uint8_t*, int32_t, FrameInfo*, uint8_t*, uint8_t*)
{
    CallbackHold* h = g_hold;
    if (h == nullptr)
        return;
    const int now = ++h->inside;
    int most = h->mostInside.load();
    while (now > most && !h->mostInside.compare_exchange_weak(most, now)) {
    }
    ++h->calls;
    {
        std::unique_lock lock(h->mutex);
        if (!h->held) {
            h->held = true;
            h->cv.notify_all();
            h->cv.wait_for(lock, 10s, [&] { return h->release; });
        }
    }
    --h->inside;
}

struct Ender {
    const char* name;
    TAVLO_BOOL (*end)();
};

class RestartDuringAStop : public SoundExports, public ::testing::WithParamInterface<Ender> {};

// While a stop waits for a run (held here in a callback), a PlaySoundShare on another
// client thread clears the stop flag and starts a new run: the stopped run still ends,
// the stop returns, and the new run waits for the old one to end before it plays.
TEST_P(RestartDuringAStop, TheStopStillReturns)
{
    OpenBoth();
    CallbackHold hold;
    g_hold = &hold;
    ASSERT_EQ(Tavlo_MP4Play_SetDecCallBack(a.n, HoldFirstSound), 1);
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(a.n), 1);
    a.Feed(ToneFrames(1, 1));
    {
        std::unique_lock lock(hold.mutex);
        ASSERT_TRUE(hold.cv.wait_for(lock, 5s, [&] { return hold.held; }));
    }
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        GetParam().end();
        returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return !HasSoundThread(a.port); }, 5s)); // taken by the stop
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(a.n), 1);
    EXPECT_EQ(a.port.m_Audio.m_bStopSound.load(), 0);
    a.Feed(ToneFrames(1, 2));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(hold.calls.load(), 1); // the new run waits for the old one
    {
        std::lock_guard lock(hold.mutex);
        hold.release = true;
    }
    hold.cv.notify_all();
    if (!WaitFor([&] { return returned.load(); }, 5s)) {
        // Nothing can end the run now: the process ends rather than hang in a join.
        std::fprintf(stderr, "the stop waits for ever\n");
        std::_Exit(1);
    }
    stopper.join();
    ASSERT_EQ(Tavlo_MP4Play_SetDecCallBack(a.n, HoldFirstSound), 1); // Stop turns it off
    // The old run cleared the queue as it ended; the new one plays what comes now.
    a.Feed(ToneFrames(1, 2));
    EXPECT_TRUE(WaitFor([&] { return hold.calls.load() == 3; }, 5s));
    EXPECT_EQ(hold.mostInside.load(), 1);
    Tavlo_MP4Play_StopSound();
    g_hold = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Enders, RestartDuringAStop,
    ::testing::Values(Ender{"StopSoundShare", [] { return Tavlo_MP4Play_StopSoundShare(3); }},
                      Ender{"StopSound", [] { return Tavlo_MP4Play_StopSound(); }},
                      Ender{"Stop", [] { return Tavlo_MP4Play_Stop(3); }},
                      Ender{"PlaySound_other_port", [] { return Tavlo_MP4Play_PlaySound(5); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct Starter {
    const char* name;
    TAVLO_BOOL (*start)(uint32_t port);
};

class StartAgainstAStop : public ::testing::TestWithParam<Starter> {
protected:
    static void SetUpTestSuite() { UseSteppedCapture(); }
    void SetUp() override
    {
        // Sound to play and nowhere for it to go: every pass is held and a stop ends its
        // wait at once.
        port.m_Stream.m_SysHead.streamKind = 3;
        port.m_Stream.PublishStreamKind();
    }
    void TearDown() override
    {
        Tavlo_MP4Play_StopSound();
        port.m_Stream.m_SysHead = SysHead{};
        port.m_Stream.PublishStreamKind();
        port.m_Audio.m_bSoundHold = 1;
    }

    static constexpr uint32_t kPort = 7;
    PlayerPort& port = g_PlayerPorts[kPort];
};

// A start and a stop of one port's sound on two client threads at once leave either a
// run that plays (the start came last) or none (the stop came last), never a thread
// that has ended on the stop's flag and that the next start would take for a run; and
// neither call waits for ever (a stopped run that has not begun yet never waits for a
// later run that goes on).
TEST_P(StartAgainstAStop, LeavesARunOrNoneAndNeitherWaitsForEver)
{
    int ended = 0;
    for (int i = 0; i < 400; ++i) {
        std::atomic<int> ready{0};
        std::atomic<int> returned{0};
        const auto together = [&] {
            ++ready;
            while (ready.load() < 2) {
            }
        };
        std::thread starter([&] {
            together();
            GetParam().start(kPort);
            ++returned;
        });
        std::thread stopper([&] {
            together();
            Tavlo_MP4Play_StopSoundShare(kPort);
            ++returned;
        });
        if (!WaitFor([&] { return returned.load() == 2; }, 5s)) {
            // A join that cannot end: the process ends rather than hang.
            std::fprintf(stderr, "a start or stop waits for ever (round %d)\n", i);
            std::_Exit(1);
        }
        starter.join();
        stopper.join();
        if (HasSoundThread(port) && port.m_Audio.m_bStopSound.load() != 0)
            ++ended;
    }
    EXPECT_EQ(ended, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Starters, StartAgainstAStop,
    ::testing::Values(Starter{"PlaySound", Tavlo_MP4Play_PlaySound},
                      Starter{"PlaySoundShare", Tavlo_MP4Play_PlaySoundShare}),
    [](const auto& info) { return std::string(info.param.name); });

// Every sound and speed export on two ports from several client threads at once: every
// call returns within the bound, and a StopSound afterwards leaves no thread and no hold.
TEST_F(SoundExports, ExportsFromManyClientThreadsAtOnce)
{
    OpenBoth();
    const std::vector<std::function<void(uint32_t)>> calls = {
        [](uint32_t p) { Tavlo_MP4Play_PlaySound(p); },
        [](uint32_t p) { Tavlo_MP4Play_PlaySoundShare(p); },
        [](uint32_t) { Tavlo_MP4Play_StopSound(); },
        [](uint32_t p) { Tavlo_MP4Play_StopSoundShare(p); },
        [](uint32_t p) { Tavlo_MP4Play_Stop(p); },
        [](uint32_t p) { Tavlo_MP4Play_Fast(p); },
        [](uint32_t p) { Tavlo_MP4Play_Slow(p); },
        [](uint32_t p) { Tavlo_MP4Play_SetVolume(p, 40000); },
        [](uint32_t p) { Tavlo_MP4Play_GetVolume(p); },
    };
    std::atomic<bool> stop{false};
    std::atomic<int64_t> longestUs{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 6; ++c)
        clients.emplace_back([&, c] {
            std::mt19937 random(uint32_t(c) + 1);
            while (!stop) {
                const uint32_t p = random() % 2 ? a.n : b.n;
                const auto t0 = Clock::now();
                calls[random() % calls.size()](p);
                const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
                int64_t most = longestUs.load();
                while (us > most && !longestUs.compare_exchange_weak(most, us)) {
                }
            }
        });
    std::thread feeder([&] {
        while (!stop) {
            a.Feed(ToneFrames(1, 1));
            b.Feed(ToneFrames(1, 1));
            std::this_thread::sleep_for(20ms);
        }
    });
    std::this_thread::sleep_for(2s);
    stop = true;
    for (auto& t : clients)
        t.join();
    feeder.join();
    EXPECT_LT(double(longestUs.load()) / 1e6, 10.0); // no call hangs
    EXPECT_EQ(Tavlo_MP4Play_StopSound(), 1);
    for (StreamPort* s : {&a, &b}) {
        EXPECT_FALSE(HasSoundThread(s->port));
        EXPECT_EQ(s->port.m_Audio.m_bSoundSuspended.load(), 0);
        EXPECT_TRUE(s->port.m_Audio.m_SoundGate.IsOpen());
    }
}

} // namespace
