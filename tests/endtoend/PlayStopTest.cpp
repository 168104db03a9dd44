// Tavlo_MP4Play_Stop from every state of the play thread ends it within the bounds (a
// pending 500 ms stream wait, one decode and show, and no pause at all: a stop ends the
// rest of a frame interval at once), and the thread exports called from many client
// threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "CallbackHold.h"
#include "PlayTestSupport.h"

using namespace tavlo;
using namespace tavlo::playtest;
using namespace std::chrono_literals;

namespace {

// What a stop may take: the stream wait, a decode and show, the presenter's release
// (40 ms), on a loaded machine.
constexpr double kStopBound = 1.5;

class StopFrom;

struct StopCase {
    const char* name;
    // Brings the port into the state; false when it could not.
    bool (*enter)(StopFrom& f);
};

// Lets the state settle; always true.
bool After(std::chrono::milliseconds wait)
{
    std::this_thread::sleep_for(wait);
    return true;
}

class StopFrom : public PlayFixture, public ::testing::WithParamInterface<StopCase> {
public:
    bool PlayFile(uint32_t frames, uint32_t intervalUs = 40000, uint32_t keyInterval = 10)
    {
        auto video = H264Source(keyInterval);
        rec::RecordingPlan plan = Plan(frames);
        plan.frameIntervalUs = intervalUs;
        OpenFile(plan, *video);
        return !HasFatalFailure() && Play();
    }
    bool PlayStream(int32_t mode)
    {
        OpenStream(1, mode);
        return !HasFatalFailure() && Play();
    }
    bool Play() { return Tavlo_MP4Play_Play(port, window.Handle()) == 1; }
    bool Shown(size_t n) { return watch.WaitShown(n, 10s); }
    bool Decoded(size_t n) { return watch.WaitDecoded(n, 10s); }
    bool Pause() { return Tavlo_MP4Play_Pause(port, 1) == 1; }
    bool Speed(int32_t s) { return Tavlo_MP4Play_SetPlaySpeed(port, s) == 1; }
    bool CloseStream() { return Tavlo_MP4Play_CloseStream(port) == 1; }
    bool WatchDecoded()
    {
        watch.WatchDecoded();
        return true;
    }
};

TEST_P(StopFrom, EndsThePlayThreadWithinTheBound)
{
    ASSERT_TRUE(GetParam().enter(*this));
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_Stop(port), 1);
    EXPECT_LT(SecondsSince(t0), kStopBound);
    const size_t after = watch.ShownCount() + watch.DecodedCount();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(watch.ShownCount() + watch.DecodedCount(), after); // nothing plays any more
    // A clean start again.
    EXPECT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    EXPECT_EQ(Tavlo_MP4Play_Stop(port), 1);
}

INSTANTIATE_TEST_SUITE_P(
    States, StopFrom,
    ::testing::Values(
        StopCase{"not_playing", [](StopFrom&) { return true; }},
        StopCase{"playing", [](StopFrom& f) { return f.PlayFile(100) && f.Shown(5); }},
        StopCase{"paused",
                 [](StopFrom& f) { return f.PlayFile(100) && f.Shown(5) && f.Pause() && After(100ms); }},
        StopCase{"slowest_speed",
                 [](StopFrom& f) { return f.PlayFile(100) && f.Speed(-4) && f.Shown(2); }},
        // A frame interval of 20 s: the stop ends the pause instead of waiting it out.
        StopCase{"twenty_second_interval",
                 [](StopFrom& f) { return f.PlayFile(4, 20000000, 1) && f.Shown(2) && After(100ms); }},
        StopCase{"end_of_file",
                 [](StopFrom& f) { return f.PlayFile(10) && f.Shown(10) && After(100ms); }},
        StopCase{"decode_callbacks",
                 [](StopFrom& f) { return f.WatchDecoded() && f.PlayFile(200) && f.Decoded(20); }},
        StopCase{"stream_waiting_for_frames",
                 [](StopFrom& f) { return f.PlayStream(1) && After(200ms); }},
        StopCase{"stream_closed",
                 [](StopFrom& f) { return f.PlayStream(2) && f.CloseStream() && After(200ms); }},
        StopCase{"nothing_open", [](StopFrom& f) { return f.Play() && After(200ms); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds the play thread in its next decode callback, once asked, until released.
class ClientThreads : public PlayFixture {
protected:
    // A recording playing, its play thread held in a decode callback.
    void PlayUntilHeld()
    {
        auto video = H264Source(10);
        OpenFile(Plan(200), *video);
        watch.WatchDecoded();
        watch.onDecoded = [this](const Seen&) { held.Enter(); };
        ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
        ASSERT_TRUE(watch.WaitDecoded(3, 10s));
        held.Arm();
        ASSERT_TRUE(held.WaitInside());
    }

    // Outlives the play thread, which TearDown stops.
    test::Hold held;
};

// A play on another client thread, while a stop waits for the thread (here held in a
// decode callback), never keeps the stopped run going: the stop returns.
TEST_F(ClientThreads, APlayDuringAStopDoesNotKeepTheStopWaiting)
{
    PlayUntilHeld();
    ASSERT_FALSE(HasFatalFailure());
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        Tavlo_MP4Play_Stop(port);
        stopped = true;
    });
    std::this_thread::sleep_for(100ms); // the stop waits for the held thread
    EXPECT_FALSE(stopped.load());
    EXPECT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1); // clears the stop flag
    held.Release();
    EXPECT_TRUE(WaitFor([&] { return stopped.load(); }, 5s));
    stopper.join();
}

// Runs begin in the order they were started: while a stopped run is still ending (held
// in a decode callback), a play, a stop of that play's run before it has begun, and
// another play. Once the first run ends, both stops return and the last play goes on;
// the stopped run that had not begun never waits behind the one that plays.
TEST_F(ClientThreads, RunsBeginInTheOrderTheyWereStarted)
{
    PlayUntilHeld();
    ASSERT_FALSE(HasFatalFailure());
    std::atomic<int> stopped{0};
    const auto stopOn = [&] {
        return std::thread([&] {
            Tavlo_MP4Play_Stop(port);
            ++stopped;
        });
    };
    std::thread first = stopOn();
    std::this_thread::sleep_for(100ms); // takes the held run and waits for it
    EXPECT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    std::thread second = stopOn();
    std::this_thread::sleep_for(100ms); // takes the run that has not begun
    EXPECT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    EXPECT_EQ(stopped.load(), 0);
    held.Release();
    if (!WaitFor([&] { return stopped.load() == 2; }, 5s)) {
        // A join that cannot end: the process ends rather than hang.
        std::fprintf(stderr, "a stop waits for a run that goes on\n");
        std::_Exit(1);
    }
    first.join();
    second.join();
    const size_t shown = watch.ShownCount();
    EXPECT_TRUE(watch.WaitShown(shown + 3, 10s)); // the last play goes on
}

// Play, Stop, Pause and the speed exports from several client threads at once on a
// playing port: nothing crashes or hangs, and a last Stop ends play.
TEST_F(ClientThreads, ThreadExportsFromManyClientThreads)
{
    auto video = H264Source(10);
    OpenFile(Plan(200), *video);
    const TAVLO_HWND hwnd = window.Handle();
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([this, c, hwnd] {
            for (int i = 0; i < 30; ++i) {
                switch ((i * 7 + c) % 6) {
                case 0:
                case 3:
                    Tavlo_MP4Play_Play(port, hwnd);
                    break;
                case 1:
                    Tavlo_MP4Play_Stop(port);
                    break;
                case 2:
                    Tavlo_MP4Play_Pause(port, i & 1);
                    break;
                case 4:
                    Tavlo_MP4Play_Fast(port);
                    break;
                default:
                    Tavlo_MP4Play_Slow(port);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + (i * 13 + c) % 20));
            }
        });
    for (auto& t : clients)
        t.join();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, hwnd), 1);
    ASSERT_EQ(Tavlo_MP4Play_Pause(port, 0), 1);
    const size_t before = watch.ShownCount();
    EXPECT_TRUE(watch.WaitShown(before + 3, 10s)); // still plays
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_Stop(port), 1);
    EXPECT_LT(SecondsSince(t0), kStopBound);
    const size_t after = watch.ShownCount();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(watch.ShownCount(), after);
}

} // namespace
