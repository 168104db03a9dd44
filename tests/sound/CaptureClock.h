#pragma once
// Test helpers for sound outputs on the capture output: a clock moved in lock step
// with the writer threads it watches, and tones cut into blocks.

#include <cstdint>
#include <vector>

#include "sound/Sound.h"

namespace tavlo::test {

inline constexpr int32_t kBlockFrames = int32_t(kPcmBlockBytes / 2);

class CaptureClock {
public:
    // The clock keeps the outputs it watches by address: one that is deleted
    // while the clock moves on is unwatched first.
    void Watch(CSound& sound) { m_watched.push_back(&sound); }
    void Unwatch(const CSound& sound) { std::erase(m_watched, &sound); }

    // Moves the clock on in steps of 40 frames; after each step waits until every
    // watched output that plays has written the block its cursor has left.
    void Advance(int64_t frames);
    void AdvanceBlocks(int64_t blocks) { Advance(blocks * kBlockFrames); }

    static int64_t Now();
    static std::vector<int16_t> Read(int64_t from, int64_t count);

private:
    void WaitForWriters();

    std::vector<CSound*> m_watched;
};

// amplitude * cos(2 pi hz t + phase) at the mix rate.
std::vector<int16_t> Tone(double hz, int32_t frames, double amplitude, double phase = 0.0);

// Pushes block index of samples (640 bytes).
int32_t PushBlockOf(CSound& sound, const std::vector<int16_t>& samples, int32_t index, int32_t noWait);

// The index of the first non-zero sample at or after from, or -1.
int64_t FirstNonZero(const std::vector<int16_t>& samples, int64_t from = 0);

// The frequency of a tone from its zero crossings.
double MeasuredFrequency(const int16_t* samples, size_t count);

int32_t FreeCounts(const CSound& sound);
uint32_t PlayCursor(const CSound& sound);

} // namespace tavlo::test
