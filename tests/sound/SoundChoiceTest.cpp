// Which output the process's device gets, and what the port's output does without
// one. Each case needs a process of its own, as the device is made once per process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "TavloPlatform.h"
#include "sound/Sound.h"

namespace tavlo {
namespace {

using Clock = std::chrono::steady_clock;

// Plays, pushes blocks waiting for room as a sound thread does, stops; the time the
// pushes took.
Clock::duration PushWaiting(CSound& sound, int blocks)
{
    EXPECT_EQ(sound.Play(), 1);
    std::vector<uint8_t> block(kPcmBlockBytes, 1);
    const auto start = Clock::now();
    int pushed = 0;
    for (int i = 0; i < blocks; ++i)
        pushed += sound.PushBlock(block.data(), 640, 0);
    const auto elapsed = Clock::now() - start;
    sound.Stop();
    EXPECT_EQ(pushed, blocks);
    return elapsed;
}

class SoundChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TavloPlatform_GetSoundOutput() != -1)
            GTEST_SKIP() << "the device of this process is made already; run each case alone";
        // No SDL audio driver of this name exists, so SDL opens nothing.
        setenv("SDL_AUDIODRIVER", "tavlo-no-such-driver", 1);
    }
};

TEST_F(SoundChoiceTest, InitFailsWhileNoOutputOpensAndTriesAgainLater)
{
    ASSERT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_SDL), 1);
    CSound sound;
    EXPECT_EQ(sound.Init(), 0);
    EXPECT_EQ(g_pDirectSound.load(), nullptr);
    EXPECT_EQ(sound.m_Device.m_bInited.load(), 0);
    EXPECT_EQ(TavloPlatform_GetSoundOutput(), -1);
    std::vector<uint8_t> block(kPcmBlockBytes, 1);
    EXPECT_EQ(sound.Play(), 0);
    EXPECT_EQ(sound.PushBlock(block.data(), 640, 1), 0);
    EXPECT_EQ(sound.SetVolume(100), 0);

    // No device was made, so another output may still be chosen.
    ASSERT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_CAPTURE), 1);
    EXPECT_EQ(sound.Init(), 1);
    EXPECT_NE(g_pDirectSound.load(), nullptr);
    EXPECT_EQ(TavloPlatform_GetSoundOutput(), TAVLO_SOUND_OUTPUT_CAPTURE);
}

TEST_F(SoundChoiceTest, ClientGetsTheNullOutputWhenSdlOpensNothing)
{
    CSound sound;
    ASSERT_EQ(sound.Init(), 1);
    EXPECT_EQ(TavloPlatform_GetSoundOutput(), TAVLO_SOUND_OUTPUT_NULL);
    EXPECT_EQ(TavloPlatform_GetSoundCaptureLength(), -1) << "nothing recorded";
    EXPECT_EQ(TavloPlatform_AdvanceSoundCapture(10), 0) << "its time is the clock's";
}

TEST_F(SoundChoiceTest, NullOutputPacesAWaitingProducerInRealTime)
{
    ASSERT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL), 1);
    CSound sound;
    ASSERT_EQ(sound.Init(), 1);
    constexpr int kBlocks = 40;
    const auto elapsed = PushWaiting(sound, kBlocks);
    // One free count per 40 ms block played; the clock cannot be beaten.
    EXPECT_GE(elapsed, std::chrono::milliseconds(39 * 40 - 20));
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

TEST_F(SoundChoiceTest, SdlOutputPacesAWaitingProducerThroughTheDriverSdlChooses)
{
    // SDL's dummy driver consumes sound at the device's rate and plays nothing.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_SDL), 1);
    CSound sound;
    ASSERT_EQ(sound.Init(), 1);
    EXPECT_EQ(TavloPlatform_GetSoundOutput(), TAVLO_SOUND_OUTPUT_SDL);
    constexpr int kBlocks = 25;
    const auto elapsed = PushWaiting(sound, kBlocks);
    EXPECT_GE(elapsed, std::chrono::milliseconds(24 * 40 - 100));
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

TEST_F(SoundChoiceTest, CaptureByTheClockRecordsInRealTime)
{
    ASSERT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_CAPTURE_REALTIME), 1);
    const auto start = Clock::now();
    CSound sound; // its Init makes the device, whose clock starts then
    ASSERT_EQ(sound.Init(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int64_t recorded = TavloPlatform_GetSoundCaptureLength();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    EXPECT_LE(recorded, elapsed * TAVLO_SOUND_RATE / 1000000) << "never ahead of the clock";
    EXPECT_GE(recorded, (elapsed - 200000) * TAVLO_SOUND_RATE / 1000000) << "nor far behind it";
    EXPECT_EQ(TavloPlatform_AdvanceSoundCapture(10), 0) << "its time is the clock's";
}

} // namespace
} // namespace tavlo
