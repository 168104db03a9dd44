// The last video and audio headers are published for readers without their locks: a
// reader never sees the seconds of one header with the microseconds of another, nor a
// frame number that no header carried.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ports/FrameClock.h"
#include "ports/LastHeaders.h"
#include "ports/Lifecycle.h"
#include "ports/PlayerPort.h"

using namespace tavlo;

namespace {

constexpr uint32_t kWrites = 200000;

// Header k: k seconds and, alternately, 0 or 999,999 microseconds; frame number 3k.
FrameHeader HeaderNumber(uint32_t k)
{
    FrameHeader h{};
    h.frameNum = 3 * k;
    h.timeSec = k;
    h.timeUsec = (k % 2) * 999999u;
    return h;
}

bool Whole(uint64_t clock)
{
    const uint32_t sec = uint32_t(clock >> 32);
    return uint32_t(clock) == (sec % 2) * 999999u;
}

class LastHeaders : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LibraryLoad(); }
    PlayerPort& port = g_PlayerPorts[17];
};

TEST_F(LastHeaders, TheVideoClockAndFrameNumberAreNeverTorn)
{
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t k = 0; k < kWrites; ++k)
            SetLastVideoHeader(port.m_Play, HeaderNumber(k));
        done = true;
    });
    uint64_t reads = 0, torn = 0, oddNumbers = 0;
    while (!done.load()) {
        if (!Whole(port.m_Play.m_nLastVideoClock.load()))
            ++torn;
        if (port.m_Play.m_nLastFrameNum.load() % 3 != 0)
            ++oddNumbers;
        ++reads;
    }
    writer.join();
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(oddNumbers, 0u);
    EXPECT_EQ(port.m_Play.m_nLastVideoClock.load(), ClockOf(HeaderNumber(kWrites - 1)));
    EXPECT_EQ(LastVideoHeader(port.m_Play).frameNum, 3 * (kWrites - 1));
}

TEST_F(LastHeaders, StopClearsTheSecondsAndPlayZeroesBoth)
{
    SetLastVideoHeader(port.m_Play, HeaderNumber(7));
    SetLastAudioHeader(port.m_Audio, HeaderNumber(9));
    ClearLastVideoSeconds(port.m_Play);
    EXPECT_EQ(port.m_Play.m_nLastVideoClock.load(), PackClock(0, 999999));
    EXPECT_EQ(port.m_Play.m_nLastFrameNum.load(), 21u);
    ZeroLastHeaders(port.m_Play, port.m_Audio);
    EXPECT_EQ(port.m_Play.m_nLastVideoClock.load(), 0u);
    EXPECT_EQ(port.m_Play.m_nLastFrameNum.load(), 0u);
    EXPECT_EQ(port.m_Audio.m_nLastAudioClock.load(), 0u);
}

} // namespace
