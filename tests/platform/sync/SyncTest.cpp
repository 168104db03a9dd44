/*
 * Exercises the counting semaphore and the event in both its reset modes, first on one thread and
 * then across threads. A wait with a zero timeout serves as a probe that takes a count or signal
 * if there is one, so in the single-threaded tests each expectation depends on what the calls
 * before it left behind. The helper threads use the test's locals by reference, so they have to be
 * joined before those locals go away. Time limits are wide apart to tolerate slow scheduling.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync/Event.h"
#include "platform/sync/Semaphore.h"

using namespace tavlo::platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

TEST(Semaphore, ReleaseBeyondTheMaximumFailsAndIsNotCounted)
{
    Semaphore s(0, 3);
    EXPECT_TRUE(s.Release());
    EXPECT_TRUE(s.Release(2));
    // The count is now 0 + 1 + 2 = 3, the maximum, so even one more is refused.
    EXPECT_FALSE(s.Release());
    EXPECT_EQ(s.Count(), 3);
    // An amount of zero is refused too, although 3 + 0 would still fit.
    EXPECT_FALSE(s.Release(0));
    EXPECT_FALSE(s.Release(-1));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(s.Wait(0));
    EXPECT_FALSE(s.Wait(0));
    // A release of two where only one fits adds nothing.
    Semaphore t(2, 3);
    EXPECT_FALSE(t.Release(2));
    EXPECT_EQ(t.Count(), 2);
}

TEST(Semaphore, InitialCountIsKeptWithinRange)
{
    // The constructor clamps instead of failing: 7 becomes 5 and -2 becomes 0.
    EXPECT_EQ(Semaphore(7, 5).Count(), 5);
    EXPECT_EQ(Semaphore(-2, 5).Count(), 0);
    EXPECT_EQ(Semaphore(4, 5).Maximum(), 5);
}

TEST(Semaphore, WaitTimesOutThenWakesOnRelease)
{
    Semaphore s(0, 10);
    const auto start = Clock::now();
    EXPECT_FALSE(s.Wait(50));
    // The bound lies 5 ms under the requested 50 to allow for timer granularity.
    EXPECT_GE(Clock::now() - start, 45ms);
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        s.Release();
    });
    // Passes whichever comes first, the release or the wait, because a released count is kept
    // until taken.
    EXPECT_TRUE(s.Wait(5000));
    releaser.join();
    s.Release(4);
    s.Drain();
    EXPECT_EQ(s.Count(), 0);
}

TEST(Semaphore, EveryCountIsTakenOnceAcrossThreads)
{
    // The maximum is far above the 10000 releases, so none is refused when the takers lag behind.
    Semaphore s(0, 100000);
    std::atomic<int> taken{0};
    std::vector<std::thread> takers;
    for (int t = 0; t < 4; ++t)
        takers.emplace_back([&] {
            // No stop flag is needed: a taker ends once 200 ms pass without a count for it.
            while (s.Wait(200))
                ++taken;
        });
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(s.Release());
    for (auto& t : takers)
        t.join();
    EXPECT_EQ(taken, 10000);
}

TEST(Event, AutoResetIsConsumedByOneWaiter)
{
    Event e(Event::Mode::AutoReset);
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    // Looking does not consume: the signal is still there for the next wait.
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset)
{
    Event e(Event::Mode::ManualReset, true);
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(10));
}

TEST(Event, SetFromAnotherThreadWakesTheWaiter)
{
    Event e(Event::Mode::AutoReset);
    std::atomic<bool> woken{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        e.Set();
        // Should that set be lost, a second one after the time limit ends the wait.
        const auto limit = Clock::now() + 5s;
        while (!woken && Clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        if (!woken)
            e.Set();
    });
    const auto start = Clock::now();
    EXPECT_TRUE(e.Wait(kInfinite));
    woken = true;
    // The rescuing set comes only after 5 s, so a wait that needed it fails here instead of
    // hanging the test.
    EXPECT_LT(Clock::now() - start, 4s) << "woken by the first set";
    setter.join();
}

TEST(Event, WaitAnyTellsWhichAndPrefersTheFirst)
{
    Event a(Event::Mode::AutoReset), b(Event::Mode::AutoReset);
    EXPECT_EQ(Event::WaitAny(a, b, 20), -1);
    b.Set();
    EXPECT_EQ(Event::WaitAny(a, b, 0), 1);
    EXPECT_FALSE(b.IsSet());
    a.Set();
    b.Set();
    // With both set, only the first event's signal is consumed; the second's is left for the next
    // call.
    EXPECT_EQ(Event::WaitAny(a, b, 0), 0);
    EXPECT_EQ(Event::WaitAny(a, b, 0), 1);
}

TEST(Event, WaitAnyWakesOnEitherFromAnotherThread)
{
    for (int which = 0; which < 2; ++which) {
        Event a(Event::Mode::AutoReset), b(Event::Mode::ManualReset);
        std::thread setter([&] {
            std::this_thread::sleep_for(20ms);
            (which == 0 ? a : b).Set();
        });
        const auto start = Clock::now();
        EXPECT_EQ(Event::WaitAny(a, b, 5000), which);
        EXPECT_LT(Clock::now() - start, 4s);
        setter.join();
        // The manual-reset event stays set for later waiters.
        EXPECT_EQ(b.IsSet(), which == 1);
    }
}

TEST(Event, ManySetsWhileWaitingAnyAreNeverLost)
{
    Event a(Event::Mode::AutoReset), b(Event::Mode::AutoReset);
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::thread waiter([&] {
        // Checking the events as well as the flag keeps a signal set just before the end from
        // being left uncounted.
        while (!done || a.IsSet() || b.IsSet())
            if (Event::WaitAny(a, b, 100) >= 0)
                ++seen;
    });
    // Waits until the waiter has taken what was set, for at most the time limit.
    const auto limit = Clock::now() + 60s;
    const auto taken = [&](const Event& e) {
        while (e.IsSet())
            if (Clock::now() > limit)
                return false;
            else
                std::this_thread::yield();
        return true;
    };
    int sets = 0;
    bool inTime = true;
    for (int i = 0; i < 2000 && inTime; ++i) {
        // An auto-reset event holds one signal at most, so setting it again before it was taken
        // would merge two sets into one.
        Event& e = (i % 2) ? a : b;
        // Wait until the previous signal was taken so that each Set counts once.
        inTime = taken(e);
        if (inTime) {
            e.Set();
            ++sets;
        }
    }
    inTime = inTime && taken(a) && taken(b);
    done = true;
    waiter.join();
    EXPECT_TRUE(inTime) << "a set was not taken within the time limit";
    // Compared only after the join, since the waiter clears the event before it raises its
    // counter.
    EXPECT_EQ(seen, sets);
}

} // namespace
