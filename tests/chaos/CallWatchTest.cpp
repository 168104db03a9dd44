/*
 * Tests CallWatch with real sleeps and threads: an overrun reported while the call still runs, the
 * counts and longest call, and counting under contention. The fixture gathers reports under a
 * mutex, since they can come from the watchdog thread while the test reads them.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "CallWatch.h"

namespace tavlo::chaos {
namespace {

struct Report {
    std::string call;
    int64_t elapsedMs;
    int64_t boundMs;
};

class CallWatchTest : public ::testing::Test {
protected:
    std::vector<Report> Reports()
    {
        std::lock_guard lock(mutex);
        return reports;
    }

    std::mutex mutex;
    std::vector<Report> reports;
    // Declared after the mutex and the list, so it is destroyed first and its watchdog is joined
    // before they go.
    CallWatch watch{1.0, [this](const std::string& call, int64_t elapsedMs, int64_t boundMs) {
                        std::lock_guard lock(mutex);
                        reports.push_back({call, elapsedMs, boundMs});
                    }};
};

TEST_F(CallWatchTest, NamesACallStillRunningPastItsBoundOnce)
{
    bool toldWhileRunning = false;
    watch.Run("Tavlo_MP4Play_Stop", Args(3, "x"), Bound{50}, [&] {
        // The call waits for its own report, giving up after ten seconds so that a silent watchdog
        // fails the test instead of hanging it.
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Reports().empty() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        toldWhileRunning = !Reports().empty();
        // Another 60 ms covers about three watch periods, enough for a repeated report to show up
        // in the count below.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    });
    EXPECT_TRUE(toldWhileRunning);
    const std::vector<Report> r = Reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].call, "Tavlo_MP4Play_Stop(3, \"x\")");
    EXPECT_GT(r[0].elapsedMs, 50);
    EXPECT_EQ(r[0].boundMs, 50);
}

TEST_F(CallWatchTest, CountsCallsAndKeepsTheLongest)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(watch.Run("Quick", Args(i), Bound{5000}, [i] { return i * 2; }), i * 2);
    watch.Run("Slower", Args(7), Bound{5000},
              [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });

    const auto figures = watch.PerExport();
    ASSERT_EQ(figures.count("Quick"), 1u);
    EXPECT_EQ(figures.at("Quick").calls, 3u);
    EXPECT_EQ(figures.at("Slower").calls, 1u);
    // The figures are in microseconds, so 30000 is the 30 ms sleep.
    EXPECT_GE(figures.at("Slower").longestUs, 30000);
    EXPECT_EQ(watch.TotalCalls(), 4u);
    int64_t us = 0;
    EXPECT_EQ(watch.LongestCall(&us), "Slower(7)");
    EXPECT_GE(us, 30000);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CallWatchTest, CallsFromManyThreadsAreAllCounted)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                watch.Run("Many", Args(i), Bound{5000}, [] {});
        });
    for (std::thread& t : threads)
        t.join();
    // Eight threads hold at most eight of the 512 slots at once, so no call should go uncounted: 8
    // x 1000.
    EXPECT_EQ(watch.PerExport().at("Many").calls, 8000u);
    EXPECT_TRUE(watch.Running().empty());
}

} // namespace
} // namespace tavlo::chaos
