// Sound end to end through the player's exports, heard from the capture output that runs
// by the clock: recordings written at test time with a 440 Hz tone in every codec, the
// sound in step with the picture while synchronisation is on, the hold of Fast and the
// pause, one port or several sounding, the decode callbacks, the talk-back output, and
// the stops' bounds with the play thread running.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "PlayTestSupport.h"
#include "SoundMeasures.h"
#include "VoiceEncoder.h"

using namespace tavlo;
using namespace tavlo::playtest;
using tavlo::soundtest::PowerAt;
using tavlo::soundtest::Rms;
using tavlo::soundtest::Silent;
using tavlo::soundtest::SoundCall;
using tavlo::soundtest::SoundCallLog;
using tavlo::soundtest::ZeroCrossingHz;
using namespace std::chrono_literals;

namespace {

constexpr int32_t kRate = TAVLO_SOUND_RATE;
constexpr double kToneHz = 440.0;
constexpr double kOtherHz = 1000.0;
constexpr double kAmplitude = 8000.0;
// A block pushed sounds 600 to 640 ms later, behind up to 16 blocks (640 ms) that a
// stop of the output left waiting and that play as silence; time enough for both and a
// loaded machine.
constexpr auto kHeard = 2000ms;
// What a stop may take with both threads running: a 500 ms stream or ring wait, a decode
// and show, the display's release (40 ms), the output's stop, on a loaded machine.
constexpr double kStopBound = 2.5;

// ---- The capture ----------------------------------------------------------------------

std::vector<int16_t> Captured(int64_t from, int64_t count)
{
    std::vector<int16_t> out(size_t(std::max<int64_t>(count, 0)), 0);
    if (count > 0)
        out.resize(size_t(std::max(0, TavloPlatform_ReadSoundCapture(from, out.data(), int32_t(count)))));
    return out;
}

// The last span of what the output played.
std::vector<int16_t> LastHeard(std::chrono::milliseconds span)
{
    const int64_t end = TavloPlatform_GetSoundCaptureLength();
    const int64_t n = span.count() * kRate / 1000;
    return Captured(std::max<int64_t>(0, end - n), n);
}

bool Hears(const std::vector<int16_t>& samples, double hz)
{
    return PowerAt(samples, hz) > 0.25 * kAmplitude * kAmplitude;
}

// ---- Recordings -----------------------------------------------------------------------

// Video and audio, 25 frames a second, the audio a tone in the codecs given in turn.
rec::Recording WriteToneRecording(const TempFile& file, uint32_t frames, std::vector<uint8_t> codecs,
                                  double hz = kToneHz, uint32_t streamKind = 3)
{
    auto video = H264Source(25);
    rec::RecordingPlan plan;
    plan.streamKind = streamKind;
    plan.videoFrames = frames;
    plan.audioCodecs = std::move(codecs);
    rec::Recording recording = rec::WriteRecording(plan, *video, voiceenc::ToneAudioPayloads(hz, kAmplitude));
    EXPECT_TRUE(rec::SaveFile(file.Path(), recording.bytes));
    return recording;
}

// One port playing a recording into its window.
struct PlayingPort {
    PlayingPort(uint32_t number, const std::string& tag) : port(number), file(tag) {}
    ~PlayingPort()
    {
        Tavlo_MP4Play_Stop(port);
        Tavlo_MP4Play_CloseFile(port);
        Tavlo_MP4Play_SetDecCallBack(port, nullptr);
    }
    // The recording written to the port's file, opened.
    void Open()
    {
        ASSERT_EQ(Tavlo_MP4Play_OpenFile(port, file.Path().c_str()), 1);
    }
    void Play() { ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1); }

    uint32_t port;
    TempFile file;
    MemoryWindow window;
};

class SoundPlay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_CAPTURE_REALTIME), 1);
    }
    void TearDown() override
    {
        Tavlo_MP4Play_StopSound();
        Tavlo_MP4Play_AutoSync(0);
    }

    // A recording of the tone opened and playing on the port, its sound on.
    void PlayTone(PlayingPort& p, uint32_t frames, std::vector<uint8_t> codecs, double hz = kToneHz,
                  uint32_t kind = 3)
    {
        WriteToneRecording(p.file, frames, std::move(codecs), hz, kind);
        p.Open();
        p.Play();
        ASSERT_EQ(Tavlo_MP4Play_PlaySound(p.port), 1);
    }

    PlayingPort a{0, "a"};
};

// ---- The codecs -----------------------------------------------------------------------

struct CodecCase {
    const char* name;
    uint8_t codec;
};

class ToneInEachCodec : public SoundPlay, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(ToneInEachCodec, PlaysTheTone)
{
    PlayTone(a, 100, {GetParam().codec});
    std::this_thread::sleep_for(kHeard);
    const std::vector<int16_t> heard = LastHeard(500ms);
    EXPECT_NEAR(ZeroCrossingHz(heard), kToneHz, 5.0);
    EXPECT_NEAR(Rms(heard), kAmplitude / std::sqrt(2.0), 0.25 * kAmplitude);
    EXPECT_TRUE(Hears(heard, kToneHz));
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, ToneInEachCodec,
    ::testing::Values(CodecCase{"alaw", 1}, CodecCase{"mulaw", 2}, CodecCase{"g726_24k", 4},
                      CodecCase{"dvi4", 8}, CodecCase{"pcm", 9}, CodecCase{"dvi4_behind_8_bytes", 10},
                      CodecCase{"g726_16k_own_header", 11}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames of every codec in turn, the decoder reset at each change, still make the tone.
TEST_F(SoundPlay, AllCodecsInTurnPlayTheTone)
{
    PlayTone(a, 100, {1, 2, 4, 8, 9, 10, 11});
    std::this_thread::sleep_for(kHeard);
    const std::vector<int16_t> heard = LastHeard(500ms);
    EXPECT_NEAR(ZeroCrossingHz(heard), kToneHz, 10.0);
    EXPECT_TRUE(Hears(heard, kToneHz));
}

struct SilentCase {
    const char* name;
    uint32_t streamKind;
};

class PlaysNothing : public SoundPlay, public ::testing::WithParamInterface<SilentCase> {};

// A video-only recording starts no sound; one of kind 2 gets a thread that never plays.
TEST_P(PlaysNothing, ForARecordingThatIsNotVideoAndAudio)
{
    const int64_t start = TavloPlatform_GetSoundCaptureLength();
    PlayTone(a, 75, {1}, kToneHz, GetParam().streamKind);
    std::this_thread::sleep_for(kHeard);
    const int64_t end = TavloPlatform_GetSoundCaptureLength();
    ASSERT_GT(end - start, int64_t(kRate));
    EXPECT_TRUE(Silent(Captured(std::max<int64_t>(start, 0), end - start)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlaysNothing,
                         ::testing::Values(SilentCase{"video_only", 1}, SilentCase{"audio_only_kind", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- In step with the picture ---------------------------------------------------------

// When each picture was shown, by the steady clock.
std::mutex g_shownMutex;
std::map<int, Clock::time_point> g_shown;

void TAVLO_CALL NoteShown(int32_t, uint8_t* y, int32_t size, int32_t width, int32_t height, int32_t,
                          uint8_t*, uint8_t*)
{
    const auto now = Clock::now();
    const int stride = height > 0 ? int(int64_t(size) * 2 / 3 / height) : 0;
    const int number = PictureNumber(y, stride, width, height);
    std::lock_guard lock(g_shownMutex);
    g_shown.emplace(number, now);
}

// Audio frames of 16-bit sound, silent but for a burst of the tone at the start of
// every second.
std::vector<uint8_t> SecondBursts(uint8_t, uint32_t index)
{
    std::vector<uint8_t> payload(640, 0);
    if (index % 25 == 0)
        for (int i = 0; i < 320; ++i) {
            const auto s = int16_t(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kToneHz * i / kRate)));
            std::memcpy(payload.data() + 2 * i, &s, 2);
        }
    return payload;
}

struct SyncCase {
    const char* name;
    uint32_t port; // one that has not sounded before in the process (see below)
    int32_t autoSync;
    double lowest;  // the heard burst behind its picture, in seconds
    double highest;
};

class InStep : public SoundPlay, public ::testing::WithParamInterface<SyncCase> {};

// Each second's burst is heard within 200 ms of that second's picture once the
// synchronisation has taken up the output's latency (it moves the picture by 10 ms a
// frame); without it the sound trails the picture by the output's latency. The
// tolerance beyond 200 ms is what the measure itself may be off (the capture's 10 ms
// steps, the display callback before the blit). The synchronisation counts on the
// latency of a ring that the sound thread keeps nearly empty: a port whose ring was
// left full (blocks waiting at a stop play as silence first) sounds up to 640 ms later,
// so each case plays on a port of its own.
TEST_P(InStep, TheSoundHeardFollowsThePictureShown)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer slows decoding past the frame interval: the lag is not measured";
#endif
    const SyncCase& c = GetParam();
    PlayingPort p{c.port, "sync"};
    {
        std::lock_guard lock(g_shownMutex);
        g_shown.clear();
    }
    auto video = H264Source(25);
    rec::RecordingPlan plan;
    plan.videoFrames = 275; // 11 seconds
    plan.audioCodecs = {9};
    ASSERT_TRUE(rec::SaveFile(p.file.Path(), rec::WriteRecording(plan, *video, SecondBursts).bytes));
    p.Open();
    Tavlo_MP4Play_AutoSync(c.autoSync);
    const int64_t mark = std::max<int64_t>(0, TavloPlatform_GetSoundCaptureLength());
    ASSERT_EQ(Tavlo_MP4Play_SetDisplayCallBack(p.port, NoteShown), 1);
    p.Play();
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(p.port), 1);

    // Where the capture's clock started, from how much it has recorded at known times:
    // what it records lags the clock by up to one 10 ms step, so the earliest estimate
    // is the closest.
    Clock::time_point captureStart = Clock::time_point::max();
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
        const int64_t recorded = TavloPlatform_GetSoundCaptureLength();
        const auto now = Clock::now();
        captureStart = std::min(captureStart, now - std::chrono::microseconds(recorded * 1000000 / kRate));
        std::this_thread::sleep_for(3ms);
    }
    Tavlo_MP4Play_SetDisplayCallBack(p.port, nullptr);
    const std::vector<int16_t> heard = Captured(mark, TavloPlatform_GetSoundCaptureLength() - mark);
    std::map<int, Clock::time_point> shown;
    {
        std::lock_guard lock(g_shownMutex);
        shown = g_shown;
    }
    // The bursts: a loud sample after a quarter second of silence.
    std::vector<Clock::time_point> bursts;
    int64_t quiet = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        if (std::abs(heard[i]) > 2000 && quiet > kRate / 4)
            bursts.push_back(captureStart + std::chrono::microseconds((mark + int64_t(i)) * 1000000 / kRate));
        quiet = std::abs(heard[i]) < 200 ? quiet + 1 : 0;
    }
    ASSERT_GE(bursts.size(), 7u);
    // The sound plays by the output's clock, so the bursts come a second apart: the
    // first is second 0. The first seconds are heard while the synchronisation takes up
    // the latency; from the fifth on, each burst against the picture of its second.
    int compared = 0;
    for (const Clock::time_point burst : bursts) {
        const int second = int(std::lround(Seconds(burst - bursts[0]).count()));
        if (second < 4 || shown.count(25 * second) == 0)
            continue;
        const double behind = Seconds(burst - shown[25 * second]).count();
        EXPECT_GE(behind, c.lowest) << "second " << second;
        EXPECT_LE(behind, c.highest) << "second " << second;
        ++compared;
    }
    EXPECT_GE(compared, 3);
}

INSTANTIATE_TEST_SUITE_P(Sync, InStep,
                         ::testing::Values(SyncCase{"synchronised", 10, 1, -0.25, 0.25},
                                           SyncCase{"not_synchronised", 11, 0, 0.4, 0.9}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Holds ----------------------------------------------------------------------------

// Fast holds the sound (what was in the ring plays out, then silence); Slow back to speed
// 0 lets it play on.
TEST_F(SoundPlay, FastHoldsTheSoundAndSlowBackToNormalSpeedResumesIt)
{
    PlayTone(a, 300, {1});
    std::this_thread::sleep_for(kHeard);
    ASSERT_TRUE(Hears(LastHeard(300ms), kToneHz));
    ASSERT_EQ(Tavlo_MP4Play_Fast(a.port), 1);
    std::this_thread::sleep_for(kHeard);
    EXPECT_TRUE(Silent(LastHeard(300ms)));
    ASSERT_EQ(Tavlo_MP4Play_Slow(a.port), 1);
    std::this_thread::sleep_for(kHeard);
    EXPECT_TRUE(Hears(LastHeard(300ms), kToneHz));
}

// A pause mutes the output (its volume reads back as muted) and the sound stops; going on
// plays again at the volume set.
TEST_F(SoundPlay, PauseMutes)
{
    PlayTone(a, 300, {2});
    ASSERT_EQ(Tavlo_MP4Play_SetVolume(a.port, 65535), 1);
    std::this_thread::sleep_for(kHeard);
    ASSERT_TRUE(Hears(LastHeard(300ms), kToneHz));
    ASSERT_EQ(Tavlo_MP4Play_Pause(a.port, 1), 1);
    std::this_thread::sleep_for(kHeard);
    EXPECT_EQ(Tavlo_MP4Play_GetVolume(a.port), -131070);
    EXPECT_TRUE(Silent(LastHeard(300ms)));
    ASSERT_EQ(Tavlo_MP4Play_Pause(a.port, 0), 1);
    std::this_thread::sleep_for(kHeard);
    EXPECT_EQ(Tavlo_MP4Play_GetVolume(a.port), 65535);
    EXPECT_TRUE(Hears(LastHeard(300ms), kToneHz));
}

// ---- One port or several --------------------------------------------------------------

// Two ports play recordings of two tones: PlaySound makes one of them sound alone,
// PlaySoundShare lets both sound, StopSound silences them all.
TEST_F(SoundPlay, PlaySoundSoundsOnePortAlonePlaySoundShareSeveral)
{
    PlayingPort b{1, "b"};
    WriteToneRecording(a.file, 300, {1}, kToneHz);
    WriteToneRecording(b.file, 300, {1}, kOtherHz);
    a.Open();
    b.Open();
    a.Play();
    b.Play();
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(a.port), 1);
    std::this_thread::sleep_for(kHeard);
    std::vector<int16_t> heard = LastHeard(300ms);
    EXPECT_TRUE(Hears(heard, kToneHz));
    EXPECT_FALSE(Hears(heard, kOtherHz));

    ASSERT_EQ(Tavlo_MP4Play_PlaySound(b.port), 1);
    std::this_thread::sleep_for(kHeard);
    heard = LastHeard(300ms);
    EXPECT_FALSE(Hears(heard, kToneHz)) << "the first port still sounds";
    EXPECT_TRUE(Hears(heard, kOtherHz));

    ASSERT_EQ(Tavlo_MP4Play_PlaySoundShare(a.port), 1);
    std::this_thread::sleep_for(kHeard);
    heard = LastHeard(300ms);
    EXPECT_TRUE(Hears(heard, kToneHz));
    EXPECT_TRUE(Hears(heard, kOtherHz));

    ASSERT_EQ(Tavlo_MP4Play_StopSound(), 1);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(Silent(LastHeard(300ms)));
}

// ---- Decode callbacks -----------------------------------------------------------------

SoundCallLog g_calls;

// Pictures come here too (their type is the decoder's output type); sound has type 101.
void TAVLO_CALL OnDecoded(int32_t port, uint8_t* buf, int32_t size, FrameInfo* info, uint8_t*, uint8_t*)
{
    if (info->type == 101)
        g_calls.Note(port, buf, size, info, false);
}

void TAVLO_CALL OnDecodedEx(int32_t port, uint8_t* buf, int32_t size, FrameInfo* info, uintptr_t)
{
    g_calls.Note(port, buf, size, info, true);
}

// In decode-callback mode every audio frame comes to DecCallBack (type 101) and then to
// DecCallBackEx (type 102) in one frame info, 640 bytes of the tone, and nothing reaches
// the output.
TEST_F(SoundPlay, DecodeCallbacksTakeTheSoundAndTheOutputStaysSilent)
{
    g_calls.Clear();
    const rec::Recording recording = WriteToneRecording(a.file, 50, {1});
    std::vector<uint32_t> stamps;
    for (const rec::WrittenFrame& f : recording.frames)
        if (f.header.frameType == 8)
            stamps.push_back(f.header.timeSec * 1000 + f.header.timeUsec / 1000);
    a.Open();
    ASSERT_EQ(Tavlo_MP4Play_SetDecCallBack(a.port, OnDecoded), 1);
    ASSERT_EQ(Tavlo_MP4Play_SetDecCallBackEx(a.port, OnDecodedEx), 1);
    const int64_t start = std::max<int64_t>(0, TavloPlatform_GetSoundCaptureLength());
    a.Play();
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(a.port), 1);
    ASSERT_TRUE(WaitFor([&] { return g_calls.Count() >= 2 * stamps.size(); }, 10s)) << g_calls.Count();
    std::this_thread::sleep_for(kHeard);
    const std::vector<SoundCall> calls = g_calls.Calls();
    ASSERT_EQ(calls.size(), 2 * stamps.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        const SoundCall& c = calls[i];
        EXPECT_EQ(c.ex, i % 2 == 1);
        EXPECT_EQ(c.info.type, c.ex ? 102 : 101);
        EXPECT_EQ(c.port, int32_t(a.port));
        EXPECT_EQ(c.size, 640);
        EXPECT_EQ(c.info.width, 0);
        EXPECT_EQ(c.info.height, 0);
        EXPECT_EQ(c.info.frameRate, 25);
        EXPECT_EQ(uint32_t(c.info.stampMs), stamps[i / 2]) << i;
        EXPECT_NEAR(ZeroCrossingHz(c.samples), kToneHz, 15.0);
        if (c.ex) {
            EXPECT_EQ(c.infoAt, calls[i - 1].infoAt) << "one frame info for both";
        }
    }
    const int64_t end = TavloPlatform_GetSoundCaptureLength();
    EXPECT_TRUE(Silent(Captured(start, end - start)));
}

// ---- Talk-back ------------------------------------------------------------------------

// After PlaySoundEX, 320-byte mu-law frames given every 40 ms reach the output; codec 3
// and frames of the wrong length give 0; StopSoundEX silences it.
TEST_F(SoundPlay, TalkBackFramesReachTheOutput)
{
    ASSERT_EQ(Tavlo_MP4Play_PlaySoundEX(), 1);
    voiceenc::TonePayloadSource source(2, kToneHz, kAmplitude);
    std::vector<uint8_t> frame = source.Next();
    ASSERT_EQ(frame.size(), 320u);
    EXPECT_EQ(Tavlo_MP4Play_InputAudioEX(frame.data(), 320, 3), 0);
    EXPECT_EQ(Tavlo_MP4Play_InputAudioEX(frame.data(), 319, 2), 0);
    EXPECT_EQ(Tavlo_MP4Play_InputAudioEX(nullptr, 320, 2), 0);
    std::vector<uint8_t> longer(641, 0xFF);
    EXPECT_EQ(Tavlo_MP4Play_InputAudioEX(longer.data(), 641, 2), 0);
    std::this_thread::sleep_for(kHeard);
    EXPECT_TRUE(Silent(LastHeard(1000ms))) << "a refused frame sounded";

    auto next = Clock::now();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Tavlo_MP4Play_InputAudioEX(frame.data(), 320, 2), 1);
        frame = source.Next();
        next += 40ms;
        std::this_thread::sleep_until(next);
    }
    const std::vector<int16_t> heard = LastHeard(500ms);
    EXPECT_NEAR(ZeroCrossingHz(heard), kToneHz, 5.0);
    EXPECT_TRUE(Hears(heard, kToneHz));
    ASSERT_EQ(Tavlo_MP4Play_StopSoundEX(), 1);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Silent(LastHeard(200ms)));
}

// ---- Stops with the play thread -------------------------------------------------------

struct PlayState {
    const char* name;
    void (*enter)(SoundPlay& f, PlayingPort& p);
};

struct Stopper {
    const char* name;
    TAVLO_BOOL (*stop)();
};

class StopWhilePlaying : public SoundPlay,
                         public ::testing::WithParamInterface<std::tuple<PlayState, Stopper>> {
public:
    void Tone(PlayingPort& p, uint32_t frames) { PlayTone(p, frames, {1}); }
};

void TAVLO_CALL DropPicture(int32_t, uint8_t*, int32_t, FrameInfo*, uint8_t*, uint8_t*) {}

const PlayState kPlayStates[] = {
    {"playing", [](SoundPlay& f, PlayingPort& p) { static_cast<StopWhilePlaying&>(f).Tone(p, 200); }},
    {"paused",
     [](SoundPlay& f, PlayingPort& p) {
         static_cast<StopWhilePlaying&>(f).Tone(p, 200);
         Tavlo_MP4Play_Pause(p.port, 1);
     }},
    {"held_by_fast",
     [](SoundPlay& f, PlayingPort& p) {
         static_cast<StopWhilePlaying&>(f).Tone(p, 200);
         Tavlo_MP4Play_Fast(p.port);
     }},
    {"started_held",
     [](SoundPlay&, PlayingPort& p) {
         WriteToneRecording(p.file, 200, {1});
         p.Open();
         p.Play();
         Tavlo_MP4Play_SetPlaySpeed(p.port, 2);
         Tavlo_MP4Play_PlaySound(p.port);
     }},
    {"end_of_file", [](SoundPlay& f, PlayingPort& p) { static_cast<StopWhilePlaying&>(f).Tone(p, 5); }},
    {"decode_callbacks",
     [](SoundPlay&, PlayingPort& p) {
         WriteToneRecording(p.file, 200, {1});
         p.Open();
         Tavlo_MP4Play_SetDecCallBack(p.port, DropPicture);
         p.Play();
         Tavlo_MP4Play_PlaySound(p.port);
     }},
};

const Stopper kPlayStoppers[] = {
    {"Stop", [] { return Tavlo_MP4Play_Stop(0); }},
    {"StopSound", [] { return Tavlo_MP4Play_StopSound(); }},
    {"PlaySound_other_port", [] { return Tavlo_MP4Play_PlaySound(1); }},
};

// Each ends the sound within its bound, and nothing sounds afterwards.
TEST_P(StopWhilePlaying, EndsTheSoundWithinTheBound)
{
    const auto& [state, stopper] = GetParam();
    state.enter(*this, a);
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(800ms);
    const auto t0 = Clock::now();
    EXPECT_EQ(stopper.stop(), 1);
    EXPECT_LT(SecondsSince(t0), kStopBound);
    std::this_thread::sleep_for(1000ms); // what was in the ring plays out
    EXPECT_TRUE(Silent(LastHeard(300ms)));
}

INSTANTIATE_TEST_SUITE_P(
    States, StopWhilePlaying,
    ::testing::Combine(::testing::ValuesIn(kPlayStates), ::testing::ValuesIn(kPlayStoppers)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
