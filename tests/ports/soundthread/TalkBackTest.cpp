// The talk-back output on port 128: G.711 voice frames given through InputAudioEX reach
// its ring decoded, without waiting, while PlaySoundEX has it initialised, and sound from
// the capture; the frames it refuses push nothing; StopSoundEX and the volume.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CaptureClock.h"
#include "SoundTestSupport.h"
#include "VoiceEncoder.h"
#include "ports/PlayerPort.h"

using namespace tavlo;
using namespace tavlo::soundtest;
using namespace std::chrono_literals;

namespace {

class TalkBack : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseSteppedCapture(); }
    void SetUp() override
    {
        ASSERT_EQ(Tavlo_MP4Play_PlaySoundEX(), 1);
        std::lock_guard ring(sound.m_RingState.m_csRing);
        sound.m_RingState.m_bBlockFull.fill(0);
        sound.m_RingState.m_nLastRead = sound.m_RingState.m_nLastWritten;
    }
    void TearDown() override { Tavlo_MP4Play_StopSoundEX(); }

    // Frames of the tone in G.711 (1 A-law, 2 mu-law), and the tone's samples.
    std::vector<std::vector<uint8_t>> Frames(uint8_t codec, uint32_t count)
    {
        voiceenc::TonePayloadSource source(codec, kToneHz, kToneAmplitude);
        std::vector<std::vector<uint8_t>> frames;
        for (uint32_t i = 0; i < count; ++i) {
            frames.push_back(source.Next());
            tone.insert(tone.end(), source.LastBlock(), source.LastBlock() + kBlockSamples);
        }
        return frames;
    }
    int32_t LastWritten()
    {
        std::lock_guard ring(sound.m_RingState.m_csRing);
        return sound.m_RingState.m_nLastWritten;
    }

    PlayerPort& talk = g_PlayerPorts[kTalkBackPort];
    CSound& sound = talk.m_Sound;
    std::vector<int16_t> tone;
};

class TalkBackCodec : public TalkBack, public ::testing::WithParamInterface<uint8_t> {};

// Each frame of 320 bytes is one block of the tone in the ring, pushed at once.
TEST_P(TalkBackCodec, EachFrameIsOneDecodedBlockInTheRing)
{
    const auto frames = Frames(GetParam(), 3);
    for (const auto& f : frames)
        EXPECT_EQ(Tavlo_MP4Play_InputAudioEX(f.data(), uint32_t(f.size()), GetParam()), 1);
    const std::vector<int16_t> queued = QueuedSound(sound);
    ASSERT_EQ(queued.size(), tone.size());
    EXPECT_GT(voiceenc::SnrDb(tone.data(), queued.data(), tone.size()), 30.0);
}

INSTANTIATE_TEST_SUITE_P(G711, TalkBackCodec, ::testing::Values(uint8_t{1}, uint8_t{2}),
                         [](const auto& info) { return info.param == 1 ? "alaw" : "mulaw"; });

// Up to 640 bytes are taken; the header announces 320 and those are played.
TEST_F(TalkBack, ALongerFrameOfUpTo640BytesPlaysItsFirst320)
{
    std::vector<uint8_t> frame = Frames(2, 1)[0];
    frame.resize(640, 0xFF);
    EXPECT_EQ(Tavlo_MP4Play_InputAudioEX(frame.data(), 640, 2), 1);
    const std::vector<int16_t> queued = QueuedSound(sound);
    ASSERT_EQ(queued.size(), tone.size());
    EXPECT_GT(voiceenc::SnrDb(tone.data(), queued.data(), tone.size()), 30.0);
}

struct Refusal {
    const char* name;
    bool nullData;
    uint32_t length;
    int32_t codec;
};

class TalkBackRefusal : public TalkBack, public ::testing::WithParamInterface<Refusal> {};

// 0, and nothing reaches the ring or the decoder: a frame longer than the 640 bytes behind
// the header, shorter than the 320 bytes the header announces, no data at all, or a codec
// other than G.711.
TEST_P(TalkBackRefusal, GivesZeroAndPushesNothing)
{
    const Refusal& r = GetParam();
    std::vector<uint8_t> data(std::max<uint32_t>(r.length, 1), 0xD5);
    const int32_t lastWritten = LastWritten();
    const int32_t decoderType = talk.m_AudioDecoder.m_nCodec;
    EXPECT_EQ(Tavlo_MP4Play_InputAudioEX(r.nullData ? nullptr : data.data(), r.length, r.codec), 0);
    EXPECT_EQ(FullBlocks(sound), 0);
    EXPECT_EQ(LastWritten(), lastWritten);
    EXPECT_EQ(talk.m_AudioDecoder.m_nCodec, decoderType);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TalkBackRefusal,
    ::testing::Values(Refusal{"null_data", true, 320, 2}, Refusal{"null_data_no_length", true, 0, 1},
                      Refusal{"longer_than_640", false, 641, 2}, Refusal{"far_longer", false, 100000, 1},
                      Refusal{"shorter_than_320", false, 319, 2}, Refusal{"empty", false, 0, 2},
                      Refusal{"codec_3", false, 320, 3}, Refusal{"codec_0", false, 320, 0},
                      Refusal{"codec_g726", false, 320, 4}, Refusal{"codec_negative", false, 320, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The push never waits: frames given faster than the output plays fill the ring and the
// rest are lost.
TEST_F(TalkBack, FramesBeyondAFullRingAreLostWithoutWaiting)
{
    const auto frames = Frames(1, 40);
    const auto t0 = Clock::now();
    for (const auto& f : frames)
        EXPECT_EQ(Tavlo_MP4Play_InputAudioEX(f.data(), 320, 1), 1);
    EXPECT_LT(SecondsSince(t0), 0.4);
    EXPECT_EQ(FullBlocks(sound), int32_t(kRingBlocks));
}

// Without an initialised output a frame is taken and lost.
TEST_F(TalkBack, WithoutAnOutputTheFrameIsLost)
{
    sound.Teardown();
    const auto frames = Frames(2, 1);
    EXPECT_EQ(Tavlo_MP4Play_InputAudioEX(frames[0].data(), 320, 2), 1);
    EXPECT_EQ(FullBlocks(sound), 0);
    EXPECT_EQ(Tavlo_MP4Play_GetVolumeEX(), 0);
    EXPECT_EQ(Tavlo_MP4Play_SetVolumeEX(65535), 0);
}

// After PlaySoundEX the frames sound from the capture, 15 blocks after they were taken.
TEST_F(TalkBack, TheFramesSoundFromTheOutput)
{
    test::CaptureClock clock;
    clock.Watch(sound);
    const auto frames = Frames(2, 10);
    const int64_t start = test::CaptureClock::Now();
    for (const auto& f : frames)
        ASSERT_EQ(Tavlo_MP4Play_InputAudioEX(f.data(), 320, 2), 1);
    clock.AdvanceBlocks(32);
    const std::vector<int16_t> heard = test::CaptureClock::Read(start, 32 * kBlockSamples);
    const int64_t first = test::FirstNonZero(heard);
    ASSERT_GE(first, 0) << "nothing sounded";
    const std::vector<int16_t> played(heard.begin() + first, heard.begin() + first + 10 * kBlockSamples);
    EXPECT_NEAR(ZeroCrossingHz(played), kToneHz, 5.0);
    EXPECT_NEAR(Rms(played), kToneAmplitude / std::sqrt(2.0), 500.0);
}

// StopSoundEX mutes and stops; the next PlaySoundEX sounds again at the stored volume.
TEST_F(TalkBack, StopSoundExMutesAndPlaySoundExRestoresTheVolume)
{
    ASSERT_EQ(Tavlo_MP4Play_SetVolumeEX(32768), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetVolumeEX(), 32760);
    EXPECT_EQ(sound.m_Device.m_bPlaying.load(), 1);
    EXPECT_EQ(Tavlo_MP4Play_StopSoundEX(), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetVolumeEX(), -131070);
    EXPECT_EQ(sound.m_Device.m_bPlaying.load(), 0);
    EXPECT_EQ(Tavlo_MP4Play_PlaySoundEX(), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetVolumeEX(), 32760);
    EXPECT_EQ(sound.m_Device.m_bPlaying.load(), 1);
    ASSERT_EQ(Tavlo_MP4Play_SetVolumeEX(65535), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetVolumeEX(), 65535);
}

} // namespace
