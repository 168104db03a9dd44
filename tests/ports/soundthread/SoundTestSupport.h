#pragma once
// Test helpers for the sound thread on a port of the player linked in: voice frames of a
// tone for every codec, a stream port that takes them, and what the port's output ring
// and the capture hold.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "TestWaits.h"

#include "SoundMeasures.h"
#include "Tavlo_PlaySDK.h"
#include "ports/PlayerPort.h"

namespace tavlo::soundtest {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

inline constexpr double kToneHz = 440.0;
inline constexpr double kToneAmplitude = 8000.0;
inline constexpr int32_t kBlockSamples = 320;

using tavlo::test::SecondsSince;
using tavlo::test::WaitFor;

// An audio frame (header and payload) as a stream carries it.
std::vector<uint8_t> AudioFrame(uint8_t codec, uint32_t index, const std::vector<uint8_t>& payload);

// count frames of the tone in one codec, one after the other.
std::vector<std::vector<uint8_t>> ToneFrames(uint8_t codec, uint32_t count,
                                             double hz = kToneHz);

// The samples of the ring's full blocks, in the order the writer takes them.
std::vector<int16_t> QueuedSound(CSound& sound);
int32_t FullBlocks(CSound& sound);

// The CPU time the thread has used, in seconds.
double ThreadCpuSeconds(std::thread& thread);

// Chooses the capture output whose time moves only when advanced (nothing is taken from
// a ring unasked) and loads the port table.
void UseSteppedCapture();

// One client port with a window, a stream open on it and its sound flags as the sound
// exports leave them, its output initialised with a ring of its own; put back by Close.
class StreamPort {
public:
    explicit StreamPort(uint32_t number) : n(number), port(g_PlayerPorts[number]) {}
    // A window and an empty ring with no free counts.
    void Prepare();
    void OpenStream(int32_t mode, uint32_t streamKind = 3);
    void Feed(const std::vector<std::vector<uint8_t>>& frames);
    int32_t Queued() { return port.m_Buffer.AudioFrameCount(); }
    // Its sound thread ended, the stream closed, every setting as it was.
    void Close();

    const uint32_t n;
    PlayerPort& port;
    TAVLO_HWND window = 0;
};

class StreamPortFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseSteppedCapture(); }
    void SetUp() override { stream.Prepare(); }
    void TearDown() override { stream.Close(); }

    void OpenStream(int32_t mode, uint32_t streamKind = 3) { stream.OpenStream(mode, streamKind); }
    void Feed(const std::vector<std::vector<uint8_t>>& frames) { stream.Feed(frames); }
    int32_t Queued() { return stream.Queued(); }

    static constexpr uint32_t kPort = 21;
    StreamPort stream{kPort};
    PlayerPort& port = stream.port;
};

} // namespace tavlo::soundtest
