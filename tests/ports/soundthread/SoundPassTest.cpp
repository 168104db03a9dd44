// The sound thread's pass: every row of the codec table with the voice frame header
// written in the thread's own buffer, the rule that holds a pass, and the thread on a
// stream port: the real-time push that never waits, the waiting push paced by the
// output, held and paused passes that read nothing and do not spin, the decode
// callbacks, the gate and the end of a run.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CaptureClock.h"
#include "decode/CAudioDecoder.h"
#include "ports/LastHeaders.h"
#include "ports/soundthread/SoundThread.h"
#include "ports/threads/PortThreads.h"
#include "RecWriter.h"
#include "SoundTestSupport.h"
#include "VoiceEncoder.h"

using namespace tavlo;
using namespace tavlo::soundtest;
using namespace std::chrono_literals;

namespace {

constexpr uint8_t kSlotMark = 0xEE;
constexpr uint8_t kOutputMark = 0x5A;

// The thread's two buffers as it allocates them, with marks to see what was written.
struct Buffers {
    Buffers()
    {
        input.fill(0);
        std::memset(input.data(), kSlotMark, kVoiceSlotBytes);
        output.fill(kOutputMark);
    }
    void Load(const std::vector<uint8_t>& payload)
    {
        std::memcpy(input.data() + kVoiceSlotBytes, payload.data(), payload.size());
    }
    uint32_t Slot() const
    {
        uint32_t v;
        std::memcpy(&v, input.data(), sizeof v);
        return v;
    }
    std::vector<int16_t> Sound(size_t samples) const
    {
        std::vector<int16_t> s(samples);
        std::memcpy(s.data(), output.data(), samples * 2);
        return s;
    }
    std::array<uint8_t, kSoundInputBytes> input{};
    alignas(8) std::array<uint8_t, kSoundOutputBytes> output{};
};

constexpr uint32_t kUntouchedSlot = 0xEEEEEEEE;

FrameHeader HeaderOf(uint8_t codec, uint32_t dataLen)
{
    return rec::MakeAudioHeader(codec, 0, 1000, 0, dataLen);
}

// ---- The codec table ------------------------------------------------------------------

struct VoiceRow {
    const char* name;
    uint8_t codec;
    uint32_t slot;        // the voice frame header in the slot afterwards
    int32_t decoderType;  // the type the decoder was reset for
};

class CodecTable : public ::testing::TestWithParam<VoiceRow> {};

// A tone's frames decode back to the tone, 640 bytes each; where the data carries no
// voice frame header the codec's header is in the slot, in front of the payload.
TEST_P(CodecTable, DecodesTheToneIntoOneBlockPerFrame)
{
    const VoiceRow& row = GetParam();
    voiceenc::TonePayloadSource source(row.codec, kToneHz, kToneAmplitude);
    CAudioDecoder decoder;
    std::vector<int16_t> sent, heard;
    for (int block = 0; block < 10; ++block) {
        const std::vector<uint8_t> payload = source.Next();
        Buffers b;
        b.Load(payload);
        const uint16_t length = DecodeVoiceFrame(decoder, HeaderOf(row.codec, uint32_t(payload.size())),
                                                 uint32_t(payload.size()), b.input.data(),
                                                 b.output.data());
        ASSERT_EQ(length, 640);
        EXPECT_EQ(b.Slot(), row.slot) << std::hex << b.Slot();
        EXPECT_EQ(decoder.m_nCodec, row.decoderType);
        if (block > 0) { // the ADPCM step sizes adapt in the first block
            sent.insert(sent.end(), source.LastBlock(), source.LastBlock() + kBlockSamples);
            const auto sound = b.Sound(kBlockSamples);
            heard.insert(heard.end(), sound.begin(), sound.end());
        }
    }
    EXPECT_GT(voiceenc::SnrDb(sent.data(), heard.data(), sent.size()), 20.0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CodecTable,
    ::testing::Values(VoiceRow{"alaw", 1, 0x00A00100, 1}, VoiceRow{"mulaw", 2, 0x00A00100, 2},
                      VoiceRow{"g726_24k", 4, 0x003C0100, 4}, VoiceRow{"dvi4", 8, 0x00520100, 8},
                      VoiceRow{"dvi4_behind_8_bytes", 10, kUntouchedSlot, 8},
                      VoiceRow{"g726_16k_own_header", 11, kUntouchedSlot, 11}),
    [](const auto& info) { return std::string(info.param.name); });

// 16-bit sound is handed on as it came, the bytes read, and nothing is decoded.
TEST(CodecTablePcm, HandsOnThePayloadAsRead)
{
    std::vector<uint8_t> pcm(320);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = uint8_t(i * 7 + 3);
    CAudioDecoder decoder;
    Buffers b;
    b.Load(pcm);
    EXPECT_EQ(DecodeVoiceFrame(decoder, HeaderOf(9, 320), 320, b.input.data(), b.output.data()), 320);
    EXPECT_EQ(std::memcmp(b.output.data(), pcm.data(), pcm.size()), 0);
    EXPECT_EQ(b.output[320], kOutputMark);
    EXPECT_EQ(b.Slot(), kUntouchedSlot);
    EXPECT_EQ(decoder.m_nCodec, -1);
}

// A codec outside the table hands on the previous frame's sound, dataLen bytes of it;
// the decoder keeps its state.
TEST(CodecTableOther, HandsOnThePreviousSoundAgain)
{
    voiceenc::TonePayloadSource source(1, kToneHz, kToneAmplitude);
    CAudioDecoder decoder;
    Buffers b;
    const auto alaw = source.Next();
    b.Load(alaw);
    ASSERT_EQ(DecodeVoiceFrame(decoder, HeaderOf(1, 320), 320, b.input.data(), b.output.data()), 640);
    const auto decoded = b.output;
    for (uint8_t codec : {0, 3, 5, 6, 7, 12, 255}) {
        b.Load(std::vector<uint8_t>(640, 0x77));
        EXPECT_EQ(DecodeVoiceFrame(decoder, HeaderOf(codec, 640), 640, b.input.data(), b.output.data()),
                  640)
            << int(codec);
        EXPECT_EQ(b.output, decoded) << int(codec);
        EXPECT_EQ(decoder.m_nCodec, 1);
    }
    EXPECT_EQ(DecodeVoiceFrame(decoder, HeaderOf(7, 0x10000 + 200), 200, b.input.data(),
                               b.output.data()),
              200); // the low 16 bits of dataLen
}

// An A-law frame, then a mu-law frame: the decoder is reset for the new type first and
// each decodes as its own law.
TEST(CodecTableChange, ResetsTheDecoderWhenTheCodecChanges)
{
    voiceenc::TonePayloadSource alaw(1, kToneHz, kToneAmplitude);
    voiceenc::TonePayloadSource mulaw(2, kToneHz, kToneAmplitude);
    CAudioDecoder decoder;
    Buffers b;
    b.Load(alaw.Next());
    DecodeVoiceFrame(decoder, HeaderOf(1, 320), 320, b.input.data(), b.output.data());
    EXPECT_EQ(decoder.m_nCodec, 1);
    b.Load(mulaw.Next());
    EXPECT_EQ(DecodeVoiceFrame(decoder, HeaderOf(2, 320), 320, b.input.data(), b.output.data()), 640);
    EXPECT_EQ(decoder.m_nCodec, 2);
    EXPECT_GT(voiceenc::SnrDb(mulaw.LastBlock(), b.Sound(kBlockSamples).data(), kBlockSamples), 30.0);
}

// ---- The hold rule ----------------------------------------------------------------------

struct HoldRow {
    const char* name;
    SoundPassState state;
    bool held;
};

class HoldRule : public ::testing::TestWithParam<HoldRow> {};

TEST_P(HoldRule, HoldsUnlessTheSoundCanPlay)
{
    EXPECT_EQ(IsHeldPass(GetParam().state), GetParam().held);
}

constexpr SoundPassState Playing{false, 3, 0, true, false};

constexpr SoundPassState With(SoundPassState s, bool hold, uint32_t kind, int32_t speed, bool window,
                              bool callbacks)
{
    s.hold = hold;
    s.streamKind = kind;
    s.speed = speed;
    s.window = window;
    s.decodeCallbacks = callbacks;
    return s;
}

constexpr SoundPassState Stream(SoundPassState s)
{
    s.file = false;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HoldRule,
    ::testing::Values(
        HoldRow{"normal_play", Playing, false},
        HoldRow{"play_thread_holds", With(Playing, true, 3, 0, true, false), true},
        HoldRow{"video_only", With(Playing, false, 1, 0, true, false), true},
        HoldRow{"audio_only", With(Playing, false, 2, 0, true, false), true},
        HoldRow{"kind_zero", With(Playing, false, 0, 0, true, false), true},
        HoldRow{"faster", With(Playing, false, 3, 1, true, false), true},
        HoldRow{"slower", With(Playing, false, 3, -1, true, false), true},
        HoldRow{"decode_callbacks_with_window", With(Playing, false, 3, 0, true, true), false},
        HoldRow{"decode_callbacks_without_window", With(Playing, false, 3, 0, false, true), false},
        // Nowhere for a file's sound to go: held, rather than read and dropped unpaced.
        HoldRow{"no_window_no_callbacks", With(Playing, false, 3, 0, false, false), true},
        // A stream's pass is paced by its wait for a frame: it drains the queue.
        HoldRow{"stream_no_window_no_callbacks", Stream(With(Playing, false, 3, 0, false, false)), false},
        HoldRow{"stream_faster", Stream(With(Playing, false, 3, 1, false, false)), true},
        HoldRow{"stream_video_only", Stream(With(Playing, false, 1, 0, true, false)), true},
        HoldRow{"decode_callbacks_faster", With(Playing, false, 3, 2, false, true), true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The thread on a stream port ------------------------------------------------------

// Sound callbacks seen: what each call was handed, the info as it was during the call.
SoundCallLog g_calls;

void TAVLO_CALL OnSound(int32_t port, uint8_t* buf, int32_t size, FrameInfo* info, uint8_t*, uint8_t*)
{
    g_calls.Note(port, buf, size, info, false);
}

void TAVLO_CALL OnSoundEx(int32_t port, uint8_t* buf, int32_t size, FrameInfo* info, uintptr_t)
{
    g_calls.Note(port, buf, size, info, true);
}

class SoundThreadOnStream : public StreamPortFixture {
protected:
    void TearDown() override
    {
        StreamPortFixture::TearDown();
        g_calls.Clear();
    }
    void Start()
    {
        ASSERT_EQ(StartSoundThread(port, SoundThreadProc, [] {}), StartResult::Started);
    }
    // A pass under way when the hold begins may still wait up to 500 ms for a frame and
    // take it; the next pass holds.
    static void LetThePassUnderWayEnd() { std::this_thread::sleep_for(650ms); }
    // Nothing read for a while, and the thread all but idle meanwhile.
    void ExpectIdle(int32_t queued)
    {
        std::thread& thread = port.m_Audio.m_hSoundThread;
        const double cpu0 = ThreadCpuSeconds(thread);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(400ms);
        const double cpu = ThreadCpuSeconds(thread) - cpu0;
        EXPECT_EQ(Queued(), queued);
        EXPECT_LT(cpu, 0.25 * SecondsSince(t0)) << "the thread spins";
    }
};

// Real time: the frames are decoded and pushed at once, without waiting for the output,
// which has not taken a block yet; the audio clock is the last frame read.
TEST_F(SoundThreadOnStream, RealTimePushesWithoutWaiting)
{
    OpenStream(2);
    Feed(ToneFrames(1, 10));
    Start();
    ASSERT_TRUE(WaitFor([&] { return FullBlocks(port.m_Sound) == 10; }, 5s));
    EXPECT_EQ(Queued(), 0);
    const std::vector<int16_t> sound = QueuedSound(port.m_Sound);
    ASSERT_EQ(sound.size(), size_t(10 * kBlockSamples));
    EXPECT_NEAR(ZeroCrossingHz(sound), kToneHz, 5.0);
    EXPECT_NEAR(Rms(sound), kToneAmplitude / std::sqrt(2.0), 500.0);
    EXPECT_EQ(LastAudioHeader(port.m_Audio).frameNum, 9u);
    EXPECT_EQ(port.m_Sound.m_Device.m_bPlaying.load(), 1);
}

// Other modes wait for room in the ring, which the output makes as it plays: nothing
// moves while the output's time stands still.
TEST_F(SoundThreadOnStream, PacedStreamWaitsForTheOutput)
{
    OpenStream(1);
    Feed(ToneFrames(2, 12));
    test::CaptureClock clock;
    clock.Watch(port.m_Sound);
    Start();
    std::this_thread::sleep_for(300ms);
    EXPECT_GE(Queued(), 11); // at most one frame taken, its push waiting
    EXPECT_EQ(FullBlocks(port.m_Sound), 0);
    clock.AdvanceBlocks(6);
    EXPECT_TRUE(WaitFor([&] { return Queued() <= 6; }, 5s)) << Queued();
}

struct HeldCase {
    const char* name;
    void (*enter)(PlayerPort& port);
};

class HeldPass : public SoundThreadOnStream, public ::testing::WithParamInterface<HeldCase> {};

// A held pass stops the output and reads nothing, with a pause between passes.
TEST_P(HeldPass, StopsTheOutputReadsNothingAndDoesNotSpin)
{
    OpenStream(2);
    Feed(ToneFrames(1, 2));
    Start();
    ASSERT_TRUE(WaitFor([&] { return FullBlocks(port.m_Sound) == 2; }, 5s));
    ASSERT_EQ(port.m_Sound.m_Device.m_bPlaying.load(), 1);
    GetParam().enter(port);
    LetThePassUnderWayEnd();
    Feed(ToneFrames(1, 5));
    ExpectIdle(5);
    EXPECT_EQ(port.m_Sound.m_Device.m_bPlaying.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, HeldPass,
    ::testing::Values(HeldCase{"play_thread_holds", [](PlayerPort& p) { p.m_Audio.m_bSoundHold = 1; }},
                      HeldCase{"faster", [](PlayerPort& p) { p.m_Play.m_nSpeed = 2; }},
                      HeldCase{"slower", [](PlayerPort& p) { p.m_Play.m_nSpeed = -1; }},
                      HeldCase{"audio_only_head", [](PlayerPort& p) { p.m_Stream.m_nStreamKind = 2; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundThreadOnStream, PausedPassReadsNothing)
{
    OpenStream(2);
    port.m_Play.m_bPause = 1;
    Feed(ToneFrames(1, 4));
    Start();
    ExpectIdle(4);
    EXPECT_EQ(FullBlocks(port.m_Sound), 0);
    port.m_Play.m_bPause = 0;
    EXPECT_TRUE(WaitFor([&] { return FullBlocks(port.m_Sound) == 4; }, 5s));
}

// Decode-callback mode needs no window: each frame goes to DecCallBack (type 101), then
// to DecCallBackEx (type 102) in the same frame info, and nothing to the output.
TEST_F(SoundThreadOnStream, DecodeCallbacksTakeTheSoundInOneFrameInfo)
{
    port.m_View.m_hWnd = 0;
    OpenStream(1);
    ASSERT_EQ(Tavlo_MP4Play_SetDecCallBack(kPort, OnSound), 1);
    ASSERT_EQ(Tavlo_MP4Play_SetDecCallBackEx(kPort, OnSoundEx), 1);
    const auto frames = ToneFrames(1, 5);
    Feed(frames);
    Start();
    ASSERT_TRUE(WaitFor([&] { return g_calls.Count() == 10; }, 5s));
    const std::vector<SoundCall> calls = g_calls.Calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        const SoundCall& c = calls[i];
        const FrameHeader& h = *reinterpret_cast<const FrameHeader*>(frames[i / 2].data());
        EXPECT_EQ(c.ex, i % 2 == 1) << i;
        EXPECT_EQ(c.port, int32_t(kPort));
        EXPECT_EQ(c.size, 640);
        EXPECT_EQ(c.info.type, c.ex ? 102 : 101);
        EXPECT_EQ(c.info.width, 0);
        EXPECT_EQ(c.info.height, 0);
        EXPECT_EQ(c.info.frameRate, 25);
        EXPECT_EQ(uint32_t(c.info.stampMs), h.timeSec * 1000 + h.timeUsec / 1000) << i;
        EXPECT_NEAR(ZeroCrossingHz(c.samples), kToneHz, 15.0);
        if (c.ex) {
            EXPECT_EQ(c.infoAt, calls[i - 1].infoAt) << "one frame info for both";
        }
    }
    EXPECT_EQ(FullBlocks(port.m_Sound), 0);
    EXPECT_EQ(port.m_Sound.m_Device.m_bPlaying.load(), 0);
}

// The speed exports' gate holds the thread at the head of its pass; a stop ends the
// hold and the run, and the run ends by clearing the queue, muting and zeroing the
// audio clock.
TEST_F(SoundThreadOnStream, TheGateHoldsAndAStopEndsTheHeldRun)
{
    OpenStream(2);
    Feed(ToneFrames(1, 1));
    Start();
    ASSERT_TRUE(WaitFor([&] { return FullBlocks(port.m_Sound) == 1; }, 5s));
    SuspendSound(port);
    ASSERT_FALSE(port.m_Audio.m_SoundGate.IsOpen());
    LetThePassUnderWayEnd();
    Feed(ToneFrames(1, 3));
    ExpectIdle(3);
    ResumeSound(port);
    ASSERT_TRUE(WaitFor([&] { return Queued() == 0; }, 5s));
    Feed(ToneFrames(1, 2));
    SuspendSound(port);
    const auto t0 = Clock::now();
    StopSoundThread(port);
    EXPECT_LT(SecondsSince(t0), 1.0);
    EXPECT_FALSE(HasSoundThread(port));
    EXPECT_TRUE(port.m_Audio.m_SoundGate.IsOpen());
    EXPECT_EQ(Queued(), 0); // a stream's audio queue is cleared as the run ends
    int32_t volume = 0;
    ASSERT_TRUE(port.m_Sound.GetVolume(volume));
    EXPECT_EQ(volume, -131070); // muted
    EXPECT_EQ(port.m_Sound.m_Device.m_bPlaying.load(), 0);
    EXPECT_EQ(LastAudioHeader(port.m_Audio).timeSec, 0u);
    EXPECT_EQ(port.m_Audio.m_nLastAudioClock.load(), 0u);
}

// No frame: the output is muted until the next frame reaches it.
TEST_F(SoundThreadOnStream, NoFrameMutesUntilTheNextFrame)
{
    OpenStream(2);
    ASSERT_EQ(port.m_Sound.SetVolume(65535), 1);
    Feed(ToneFrames(1, 1));
    Start();
    int32_t volume = 0;
    ASSERT_TRUE(WaitFor([&] { return port.m_Sound.GetVolume(volume) && volume == -131070; }, 5s));
    Feed(ToneFrames(1, 1));
    EXPECT_TRUE(WaitFor([&] { return port.m_Sound.GetVolume(volume) && volume == 65535; }, 5s))
        << volume;
}

} // namespace
