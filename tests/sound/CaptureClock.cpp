/*
 * Moves the capture output's clock by hand and keeps the writer threads in step with it, so that
 * what a test records does not depend on thread scheduling. Advance splits the time into short
 * steps and, after each one, WaitForWriters polls the watched outputs until their write offsets
 * have caught up with the play cursors. The free functions make tones, cut them into blocks and
 * measure what was recorded.
 */
#include "CaptureClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "TavloPlatform.h"

namespace tavlo::test {

namespace {
// An eighth of a 320-frame block, so a cursor crosses at most one block boundary per step and its
// writer has only one block to refill before the clock moves again.
constexpr int64_t kStepFrames = 40;
constexpr auto kWriterPatience = std::chrono::seconds(10);
} // namespace

void CaptureClock::Advance(int64_t frames)
{
    while (frames > 0) {
        const int64_t step = std::min(frames, kStepFrames);
        ASSERT_EQ(TavloPlatform_AdvanceSoundCapture(int32_t(step)), 1);
        frames -= step;
        WaitForWriters();
    }
}

void CaptureClock::WaitForWriters()
{
    for (CSound* sound : m_watched) {
        auto buffer = sound->m_Device.m_pDSBuffer.load();
        // An output that is stopped, or has no buffer or writer thread, would never move its write
        // offset, so waiting for it would only run into the deadline.
        if (!sound->m_Device.m_bPlaying.load() || !sound->m_Writer.m_hWriterThread.joinable() ||
            !buffer || !buffer->IsPlaying())
            continue;
        const auto deadline = std::chrono::steady_clock::now() + kWriterPatience;
        for (;;) {
            uint32_t play = 0;
            buffer->GetCurrentPosition(&play, nullptr);
            // Rounds the cursor down to the start of its block: with 640-byte blocks, 1300 becomes
            // 1280. A write offset of 1280 means the block before it has been refilled.
            const uint32_t left = play / kPcmBlockBytes * kPcmBlockBytes;
            if (sound->m_Writer.m_nWriteOffset.load() == left)
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the writer did not follow the cursor " << play << ": write offset "
                              << sound->m_Writer.m_nWriteOffset.load();
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
}

int64_t CaptureClock::Now()
{
    return TavloPlatform_GetSoundCaptureLength();
}

std::vector<int16_t> CaptureClock::Read(int64_t from, int64_t count)
{
    std::vector<int16_t> out(size_t(count), 0);
    EXPECT_EQ(TavloPlatform_ReadSoundCapture(from, out.data(), int32_t(count)), int32_t(count));
    return out;
}

std::vector<int16_t> Tone(double hz, int32_t frames, double amplitude, double phase)
{
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        out[size_t(i)] = int16_t(std::lround(amplitude * std::cos(2 * std::numbers::pi * hz * i / TAVLO_SOUND_RATE + phase)));
    return out;
}

int32_t PushBlockOf(CSound& sound, const std::vector<int16_t>& samples, int32_t index, int32_t noWait)
{
    // The index counts blocks of samples, not bytes, so it is applied before the cast. Nothing
    // checks the range: samples must hold at least (index + 1) * kBlockFrames values.
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data() + size_t(index) * kBlockFrames);
    return sound.PushBlock(bytes, int32_t(kPcmBlockBytes), noWait);
}

int64_t FirstNonZero(const std::vector<int16_t>& samples, int64_t from)
{
    for (int64_t i = from; i < int64_t(samples.size()); ++i)
        if (samples[size_t(i)] != 0)
            return i;
    return -1;
}

double MeasuredFrequency(const int16_t* samples, size_t count)
{
    size_t crossings = 0;
    for (size_t i = 1; i < count; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    // A tone changes sign twice per cycle, so 880 crossings in one second of samples give 440 Hz.
    // The count must not be zero.
    return crossings / 2.0 * TAVLO_SOUND_RATE / double(count);
}

int32_t FreeCounts(const CSound& sound)
{
    return sound.m_RingState.m_hFreeSem.Count();
}

uint32_t PlayCursor(const CSound& sound)
{
    // Stays 0 without a buffer, which looks the same as a cursor at the very start.
    uint32_t play = 0;
    if (auto buffer = sound.m_Device.m_pDSBuffer.load())
        buffer->GetCurrentPosition(&play, nullptr);
    return play;
}

} // namespace tavlo::test
