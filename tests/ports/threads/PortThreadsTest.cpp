// The hold gate, and the start and stop of a port's threads from any client thread:
// one thread object per port, each run with its own stop signal, no thread joined twice,
// a stop that never waits out a pause, and runs of one port that never overlap.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ports/HoldGate.h"
#include "ports/Lifecycle.h"
#include "ports/PlayerPort.h"
#include "ports/RunStop.h"
#include "ports/threads/PortThreads.h"
#include "StandInThreads.h"
#include "TestWaits.h"

using namespace tavlo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kGenerous = 5s;

// Waits up to kGenerous for the condition; true when it held.
bool Eventually(const std::function<bool()>& condition)
{
    return tavlo::test::WaitFor(condition, kGenerous);
}

using tavlo::test::SecondsSince;

// ---- The hold gate -----------------------------------------------------------------

struct GateWaiter {
    HoldGate& gate;
    std::atomic<int32_t> stop{0};
    std::atomic<int> passes{0};
    std::atomic<int> lastResult{-1};
    std::thread thread;

    explicit GateWaiter(HoldGate& g) : gate(g)
    {
        thread = std::thread([this] {
            while (!stop.load()) {
                lastResult = gate.Pass(stop) ? 1 : 0;
                ++passes;
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    ~GateWaiter()
    {
        stop = 1;
        gate.Wake();
        thread.join();
    }
    // No pass for a while.
    bool Held()
    {
        const int before = passes.load();
        std::this_thread::sleep_for(100ms);
        return passes.load() == before;
    }
};

TEST(HoldGate, OpenLetsThrough)
{
    HoldGate gate;
    std::atomic<int32_t> stop{0};
    EXPECT_TRUE(gate.IsOpen());
    EXPECT_TRUE(gate.Pass(stop));
}

TEST(HoldGate, ClosedHoldsUntilOpened)
{
    HoldGate gate;
    gate.Close();
    GateWaiter waiter(gate);
    EXPECT_TRUE(waiter.Held());
    gate.Open();
    EXPECT_TRUE(Eventually([&] { return waiter.passes.load() > 0; }));
    EXPECT_EQ(waiter.lastResult.load(), 1);
}

TEST(HoldGate, StopEndsTheWait)
{
    HoldGate gate;
    gate.Close();
    std::atomic<int32_t> stop{0};
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = gate.Pass(stop) ? 1 : 0; });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(result.load(), -1);
    stop = 1;
    gate.Wake();
    EXPECT_TRUE(Eventually([&] { return result.load() != -1; }));
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(gate.IsOpen());
}

TEST(HoldGate, StopAlreadyRaisedDoesNotWait)
{
    HoldGate gate;
    gate.Close();
    std::atomic<int32_t> stop{1};
    EXPECT_FALSE(gate.Pass(stop));
}

// ---- Play-thread runs ----------------------------------------------------------------

// Bodies of play-thread runs that record what they saw.
struct Runs {
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::atomic<int> active{0};
    std::atomic<int> mostActive{0};
    // While set, a run waits here without looking at its stop signal (a long decode).
    std::mutex mutex;
    std::condition_variable cv;
    bool blocked = false;

    void Enter()
    {
        ++started;
        const int now = ++active;
        int most = mostActive.load();
        while (now > most && !mostActive.compare_exchange_weak(most, now)) {
        }
    }
    void Leave()
    {
        --active;
        ++ended;
    }
    void WaitWhileBlocked()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return !blocked; });
    }
    void Block(bool on)
    {
        {
            std::lock_guard lock(mutex);
            blocked = on;
        }
        cv.notify_all();
    }
};

Runs* g_runs = nullptr;

// Loops until stopped, pausing 20 s per turn as the longest frame interval does.
void LongPauseBody(PlayerPort&, const RunStop& stop)
{
    g_runs->Enter();
    while (!stop.Asked()) {
        g_runs->WaitWhileBlocked();
        stop.Sleep(20000);
    }
    g_runs->Leave();
}

// Ends by itself at once.
void ShortBody(PlayerPort&, const RunStop&)
{
    g_runs->Enter();
    g_runs->Leave();
}

// Waits for its stop, then asks whether it is its port's own thread, as a callback
// calling Stop during another thread's stop does.
std::atomic<int> g_ownAfterStop{-1};
void AskOwnAfterStopBody(PlayerPort& port, const RunStop& stop)
{
    g_runs->Enter();
    while (!stop.Asked())
        stop.Sleep(20000);
    g_ownAfterStop = OnPortThread(port) ? 1 : 0;
    g_runs->Leave();
}

class PlayThreadRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LibraryLoad(); }
    void SetUp() override { g_runs = &runs; }
    void TearDown() override
    {
        runs.Block(false);
        StopPlayThread(port);
        g_runs = nullptr;
    }

    StartResult Start(PlayThreadBody body = LongPauseBody)
    {
        port.m_Play.m_bStopPlay = 0;
        return StartPlayThread(port, body, [this] { ++prepared; });
    }

    PlayerPort& port = g_PlayerPorts[7];
    Runs runs;
    int prepared = 0;
};

TEST_F(PlayThreadRuns, OneThreadPerPortUntilAStopTakesIt)
{
    EXPECT_EQ(Start(), StartResult::Started);
    EXPECT_EQ(Start(), StartResult::AlreadyThere);
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(HasPlayThread(port));
    EXPECT_TRUE(Eventually([&] { return runs.started.load() == 1; }));
    StopPlayThread(port);
    EXPECT_FALSE(HasPlayThread(port));
    EXPECT_EQ(runs.ended.load(), 1);
    EXPECT_EQ(port.m_Play.m_bStopPlay.load(), 1);
}

TEST_F(PlayThreadRuns, AThreadThatEndedByItselfCountsUntilStopped)
{
    EXPECT_EQ(Start(ShortBody), StartResult::Started);
    EXPECT_TRUE(Eventually([&] { return runs.ended.load() == 1; }));
    EXPECT_EQ(Start(ShortBody), StartResult::AlreadyThere);
    StopPlayThread(port);
    EXPECT_EQ(Start(ShortBody), StartResult::Started);
    EXPECT_TRUE(Eventually([&] { return runs.ended.load() == 2; }));
}

TEST_F(PlayThreadRuns, StopEndsAPauseAtOnce)
{
    ASSERT_EQ(Start(), StartResult::Started);
    ASSERT_TRUE(Eventually([&] { return runs.started.load() == 1; }));
    std::this_thread::sleep_for(50ms); // into its 20 s pause
    const auto t0 = Clock::now();
    StopPlayThread(port);
    EXPECT_LT(SecondsSince(t0), 1.0);
    EXPECT_EQ(runs.ended.load(), 1);
}

// The stop has taken the run's thread object and joins it: the run is still the port's
// own, so a Stop from its callback refuses instead of joining (or releasing what the
// run is using) from inside it.
TEST_F(PlayThreadRuns, ARunBeingJoinedIsStillThePortsOwnThread)
{
    g_ownAfterStop = -1;
    ASSERT_EQ(Start(AskOwnAfterStopBody), StartResult::Started);
    ASSERT_TRUE(Eventually([&] { return runs.started.load() == 1; }));
    EXPECT_FALSE(OnPortThread(port)); // a client thread
    StopPlayThread(port);
    EXPECT_EQ(g_ownAfterStop.load(), 1);
    EXPECT_FALSE(OnPortThread(port));
}

TEST_F(PlayThreadRuns, StopOnAPortWithoutThreadReturns)
{
    StopPlayThread(port);
    StopPlayThread(port);
    EXPECT_FALSE(HasPlayThread(port));
}

// A play on another client thread clears the stop flag while a stop waits for the run:
// the run still ends, because its own signal is raised.
TEST_F(PlayThreadRuns, APlayDuringAStopNeverKeepsTheStoppedRunGoing)
{
    runs.Block(true);
    ASSERT_EQ(Start(), StartResult::Started);
    ASSERT_TRUE(Eventually([&] { return runs.started.load() == 1; }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        StopPlayThread(port);
        stopped = true;
    });
    ASSERT_TRUE(Eventually([&] { return !HasPlayThread(port); })); // the stop took it
    EXPECT_EQ(Start(), StartResult::Started);                      // a new run, waiting
    EXPECT_EQ(port.m_Play.m_bStopPlay.load(), 0);
    runs.Block(false);
    EXPECT_TRUE(Eventually([&] { return stopped.load(); }));
    stopper.join();
    EXPECT_TRUE(Eventually([&] { return runs.started.load() == 2; }));
    EXPECT_EQ(runs.mostActive.load(), 1);
    EXPECT_TRUE(HasPlayThread(port));
}

// A play on another client thread right behind a stop makes a new run before the old
// one has begun: the new run waits its turn, so the stop joining the old run never
// waits for the new one (which only a later stop would end).
TEST_F(PlayThreadRuns, ANewerRunNeverGoesAheadOfTheRunAStopJoins)
{
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(Start(), StartResult::Started);
        auto stopped = std::async(std::launch::async, [&] { StopPlayThread(port); });
        while (HasPlayThread(port)) // until the stop has taken the run
            std::this_thread::yield();
        ASSERT_EQ(Start(), StartResult::Started);
        if (stopped.wait_for(kGenerous) != std::future_status::ready) {
            ADD_FAILURE() << "the stop waited for the newer run, at try " << i;
            StopPlayThread(port); // ends the newer run, and so the stop
            stopped.wait();
            return;
        }
        StopPlayThread(port);
    }
    EXPECT_EQ(runs.mostActive.load(), 1);
    EXPECT_EQ(runs.started.load(), runs.ended.load());
}

TEST_F(PlayThreadRuns, TwoStopsAtOnceJoinTheThreadOnce)
{
    runs.Block(true);
    ASSERT_EQ(Start(), StartResult::Started);
    ASSERT_TRUE(Eventually([&] { return runs.started.load() == 1; }));
    std::thread a([&] { StopPlayThread(port); });
    std::thread b([&] { StopPlayThread(port); });
    std::this_thread::sleep_for(20ms);
    runs.Block(false);
    a.join();
    b.join();
    EXPECT_EQ(runs.ended.load(), 1);
    EXPECT_FALSE(HasPlayThread(port));
}

// Runs take the port in the order they were started: a stop of a run that waits for its
// turn returns once the run before it has ended, never waiting for a run started after
// it, which could otherwise take the port first and keep that stop waiting until someone
// stopped the newer one.
TEST_F(PlayThreadRuns, AStopOfARunWaitingItsTurnNeverWaitsForALaterRun)
{
    runs.Block(true);
    ASSERT_EQ(Start(), StartResult::Started);
    ASSERT_TRUE(Eventually([&] { return runs.started.load() == 1; }));
    std::thread first([&] { StopPlayThread(port); }); // waits: the run is blocked
    ASSERT_TRUE(Eventually([&] { return !HasPlayThread(port); }));
    ASSERT_EQ(Start(), StartResult::Started); // waits for its turn
    std::atomic<bool> secondStopped{false};
    std::thread second([&] {
        StopPlayThread(port);
        secondStopped = true;
    });
    ASSERT_TRUE(Eventually([&] { return !HasPlayThread(port); }));
    ASSERT_EQ(Start(), StartResult::Started); // a later run, never stopped here
    runs.Block(false);
    first.join();
    EXPECT_TRUE(Eventually([&] { return secondStopped.load(); }));
    second.join();
    EXPECT_TRUE(Eventually([&] { return runs.started.load() == 3; }));
    EXPECT_EQ(runs.ended.load(), 2);
    EXPECT_EQ(runs.mostActive.load(), 1);
    StopPlayThread(port);
    EXPECT_EQ(runs.ended.load(), 3);
}

// Plays and stops from several client threads: runs of the port never overlap, every
// run ends, and a last stop leaves no thread.
TEST_F(PlayThreadRuns, PlaysAndStopsFromManyClientThreads)
{
    std::vector<std::thread> clients;
    for (int c = 0; c < 6; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; i < 40; ++i) {
                if ((i + c) % 2 == 0)
                    Start();
                else
                    StopPlayThread(port);
            }
        });
    for (auto& t : clients)
        t.join();
    StopPlayThread(port);
    EXPECT_FALSE(HasPlayThread(port));
    EXPECT_EQ(runs.active.load(), 0);
    EXPECT_EQ(runs.started.load(), runs.ended.load());
    EXPECT_GE(runs.started.load(), 1);
    EXPECT_EQ(runs.mostActive.load(), 1);
}

// ---- The sound thread's hold -----------------------------------------------------------

// A stand-in for the sound thread: passes its gate at the head of every pass.
class SoundThreadHold : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LibraryLoad(); }
    void TearDown() override { StopSoundThread(port); }

    void StartSoundStandIn() { ASSERT_EQ(test::StartSoundStandIn(port), StartResult::Started); }
    int Passes() { return test::SoundGatePasses(port); }
    bool Held()
    {
        const int before = Passes();
        std::this_thread::sleep_for(100ms);
        return Passes() == before;
    }

    PlayerPort& port = g_PlayerPorts[9];
};

TEST_F(SoundThreadHold, WithoutASoundThreadNothingIsHeld)
{
    SuspendSound(port);
    EXPECT_EQ(port.m_Audio.m_bSoundSuspended.load(), 0);
    EXPECT_TRUE(port.m_Audio.m_SoundGate.IsOpen());
}

TEST_F(SoundThreadHold, SuspendHoldsAtTheGateAndResumeGoesOn)
{
    const int before = Passes();
    StartSoundStandIn();
    ASSERT_TRUE(Eventually([&] { return Passes() > before; }));
    SuspendSound(port);
    EXPECT_EQ(port.m_Audio.m_bSoundSuspended.load(), 1);
    std::this_thread::sleep_for(10ms); // a pass under way reaches the gate
    EXPECT_TRUE(Held());
    ResumeSound(port);
    EXPECT_EQ(port.m_Audio.m_bSoundSuspended.load(), 0);
    const int at = Passes();
    EXPECT_TRUE(Eventually([&] { return Passes() > at; }));
}

TEST_F(SoundThreadHold, StopReleasesAHeldThreadAndJoinsIt)
{
    StartSoundStandIn();
    SuspendSound(port);
    std::this_thread::sleep_for(10ms);
    const auto t0 = Clock::now();
    StopSoundThread(port);
    EXPECT_LT(SecondsSince(t0), 1.0);
    EXPECT_FALSE(HasSoundThread(port));
    EXPECT_EQ(port.m_Audio.m_bSoundSuspended.load(), 0);
    EXPECT_TRUE(port.m_Audio.m_SoundGate.IsOpen());
    EXPECT_EQ(port.m_Audio.m_bStopSound.load(), 1);
}

} // namespace
