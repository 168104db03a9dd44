// The request wait: at most 10 pauses of 4 ms for the request in hand, success as soon
// as none is pending.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ports/play/Requests.h"
#include "ports/PlayerPort.h"

using namespace tavlo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Fractional milliseconds, so a wait a little under a bound is not rounded onto it.
double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each test gets its own PortPlay, so a flag left set in one cannot hold up another.
struct RequestWait : ::testing::Test {
    PortPlay play;
};

TEST_F(RequestWait, PassesAtOnceWithNothingPending)
{
    const auto t0 = Clock::now();
    EXPECT_FALSE(RequestPending(play));
    EXPECT_TRUE(WaitForNoRequest(play));
    EXPECT_LT(MsSince(t0), 4.0);
}

TEST_F(RequestWait, GivesUpAfterAboutFortyMsForEachKindOfRequest)
{
    // One flag at a time is set and then cleared, so each must hold the wait by itself; a flag
    // left at 1 would hide a later one that has no effect.
    for (std::atomic<int32_t>* flag : {&play.m_bReqSetFrameNum, &play.m_bReqSetPlayedTime,
                                       &play.m_bReqOneByOneBack, &play.m_bReqOneByOne}) {
        *flag = 1;
        EXPECT_TRUE(RequestPending(play));
        const auto t0 = Clock::now();
        EXPECT_FALSE(WaitForNoRequest(play));
        const double waited = MsSince(t0);
        EXPECT_GE(waited, 40.0); // ten whole pauses
        EXPECT_LT(waited, 1000.0);
        *flag = 0;
    }
}

// The flag clears after about 12 ms, roughly three of the ten pauses, which leaves the wait time
// to notice it.
TEST_F(RequestWait, SucceedsOnceTheRequestInHandIsServed)
{
    play.m_bReqOneByOneBack = 1;
    std::thread server([this] {
        std::this_thread::sleep_for(12ms);
        play.m_bReqOneByOneBack = 0;
    });
    const auto t0 = Clock::now();
    EXPECT_TRUE(WaitForNoRequest(play));
    EXPECT_GE(MsSince(t0), 12.0);
    // The thread writes to the fixture's play, so it must end before the fixture is destroyed.
    server.join();
}

} // namespace
