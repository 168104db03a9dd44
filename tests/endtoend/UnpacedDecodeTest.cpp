// A recording decoded unpaced in decode-callback mode, through the exports: the decoder
// runs frame threads there (more threads than paced play of the same file uses), and
// every picture is handed on exactly once, in order, with its own frame's stamp, across a
// seek, steps forward and a stop in the middle.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "PlayTestSupport.h"

using namespace tavlo;
using namespace tavlo::playtest;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kFrames = 150; // key frames at 0, 50 and 100

int ThreadsOfProcess()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir))
            n += e->d_name[0] != '.' ? 1 : 0;
        closedir(dir);
    }
    return n;
}

struct SourceCase {
    const char* name;
    uint32_t bframes;
};

class UnpacedDecode : public PlayFixture, public ::testing::WithParamInterface<SourceCase> {
protected:
    void OpenNumbered()
    {
        auto video = GetParam().bframes ? H264BFrameSource(50, GetParam().bframes)
                                        : H264Source(50);
        OpenFile(Plan(kFrames), *video);
    }
    static bool Taken(const std::function<int32_t()>& call)
    {
        return WaitFor([&] { return call() == 1; }, 3s);
    }
    // Each picture carries its own frame's stamp: 40 ms a frame.
    void ExpectOwnStamps(const std::vector<Seen>& seen)
    {
        for (const Seen& s : seen)
            EXPECT_EQ(s.info.stampMs - seen.front().info.stampMs,
                      40 * (s.number - seen.front().number))
                << s.number;
    }
    void TearDown() override
    {
        Tavlo_MP4Play_Stop(port);
        watch.onDecoded = nullptr;
        watch.onShown = nullptr;
        PlayFixture::TearDown();
    }
};

// The whole file, then the threads it took against paced play's first picture.
TEST_P(UnpacedDecode, EveryPictureOnceInOrderWithFrameThreads)
{
    OpenNumbered();
    AskEndMessage();
    std::atomic<int> pacedThreads{0};
    watch.onShown = [&](const Seen&) {
        if (pacedThreads.load() == 0)
            pacedThreads = ThreadsOfProcess();
    };
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(1, 10s));
    ASSERT_EQ(Tavlo_MP4Play_Stop(port), 1);

    std::atomic<int> unpacedThreads{0};
    watch.WatchDecoded();
    watch.onDecoded = [&](const Seen&) {
        unpacedThreads = std::max(unpacedThreads.load(), ThreadsOfProcess());
    };
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(WaitEndMessage(30s));
    std::this_thread::sleep_for(100ms); // nothing behind the message
    const std::vector<Seen> seen = watch.Decoded();
    EXPECT_EQ(Numbers(seen), Range(0, int(kFrames)));
    ExpectOwnStamps(seen);
    if (std::thread::hardware_concurrency() > 2) {
        EXPECT_GE(unpacedThreads.load(), pacedThreads.load() + 2)
            << "no frame threads in unpaced decoding";
    }
}

// A seek at picture 30 to frame 57: 0 to 30, then 57 on; at picture 80 a pause, three steps
// forward, and play on to the end.
TEST_P(UnpacedDecode, ASeekAndStepsHandOnEachPictureOnce)
{
    OpenNumbered();
    AskEndMessage();
    watch.WatchDecoded();
    std::atomic<bool> paused{false};
    watch.onDecoded = [&](const Seen& s) {
        if (s.number == 30)
            Tavlo_MP4Play_SetCurrentFrameNum(0, 57);
        if (s.number == 80 && !paused.exchange(true))
            Tavlo_MP4Play_Pause(0, 1);
    };
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(WaitFor([&] { return paused.load(); }, 10s));
    std::this_thread::sleep_for(150ms);
    for (int step = 1; step <= 3; ++step) {
        const size_t before = watch.DecodedCount();
        ASSERT_TRUE(Taken([&] { return Tavlo_MP4Play_OneByOne(port); })) << step;
        ASSERT_TRUE(watch.WaitDecoded(before + 1, 5s)) << step;
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(watch.DecodedCount(), before + 1) << step;
        EXPECT_EQ(watch.Decoded().back().number, 80 + step);
    }
    ASSERT_EQ(Tavlo_MP4Play_Pause(port, 0), 1);
    ASSERT_TRUE(WaitEndMessage(30s));
    std::this_thread::sleep_for(100ms);
    std::vector<int> expected = Range(0, 31);
    for (int n : Range(57, int(kFrames)))
        expected.push_back(n);
    const std::vector<Seen> seen = watch.Decoded();
    EXPECT_EQ(Numbers(seen), expected);
    ExpectOwnStamps(std::vector<Seen>(seen.begin() + 31, seen.end()));
}

// A stop while pictures are held inside the decoder: nothing after it; the next play
// starts at the beginning and hands on every picture once.
TEST_P(UnpacedDecode, AStopInTheMiddleThenPlayAgain)
{
    OpenNumbered();
    AskEndMessage();
    watch.WatchDecoded();
    std::mutex m;
    std::condition_variable cv;
    bool reached = false;
    bool stopping = false;
    watch.onDecoded = [&](const Seen& s) {
        if (s.number != 60)
            return;
        std::unique_lock lock(m);
        reached = true;
        cv.notify_all();
        cv.wait_for(lock, 5s, [&] { return stopping; });
    };
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return reached; }));
    }
    // The stop's flag is up before the callback returns.
    std::atomic<int32_t> stopped{0};
    std::thread stopper([&] { stopped = Tavlo_MP4Play_Stop(port); });
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard lock(m);
        stopping = true;
    }
    cv.notify_all();
    stopper.join();
    ASSERT_EQ(stopped.load(), 1);
    const std::vector<int> first = Numbers(watch.Decoded());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(watch.DecodedCount(), first.size()) << "a picture after the stop";
    ASSERT_GE(first.size(), 61u);
    EXPECT_EQ(first, Range(0, int(first.size())));
    EXPECT_LT(first.size(), size_t(kFrames)) << "the stop came after the end";

    watch.onDecoded = nullptr;
    watch.WatchDecoded(); // decode-callback mode ends with the stop
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(WaitEndMessage(30s));
    std::this_thread::sleep_for(100ms);
    const std::vector<Seen> seen = watch.Decoded();
    const std::vector<Seen> second(seen.begin() + std::ptrdiff_t(first.size()), seen.end());
    EXPECT_EQ(Numbers(second), Range(0, int(kFrames)));
    ExpectOwnStamps(second);
}

INSTANTIATE_TEST_SUITE_P(Recordings, UnpacedDecode,
                         ::testing::Values(SourceCase{"h264_without_bframes", 0},
                                           SourceCase{"h264_2_bframes", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
