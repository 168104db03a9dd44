// Seeking, stepping and fast-back play end to end through the player's exports, on a
// recording of 150 numbered pictures, 25 a second, with key frames at 0, 50 and 100:
// each export shows exactly its frame in the window and to the display callback, a
// paused port stays paused, a port that does not play starts from the key frame the
// reader was moved to, fast-back play goes back one key frame a pass, and decode-callback
// mode hands the target alone over.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlayTestSupport.h"
#include "Repeats.h"

using namespace tavlo;
using namespace tavlo::playtest;
using tavlo::steptest::Distinct;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kFrames = 150;
constexpr uint32_t kTotal = kFrames - 1; // frames counted from the first
constexpr uint32_t kTotalMs = kTotal * 40;

std::vector<int> Without(std::vector<int> numbers, int held)
{
    numbers.erase(std::remove(numbers.begin(), numbers.end(), held), numbers.end());
    return numbers;
}

class StepsPlay : public PlayFixture {
protected:
    void OpenNumbered(uint32_t frames = kFrames)
    {
        auto video = H264Source(50);
        OpenFile(Plan(frames), *video);
    }

    // Plays, pauses after the first picture and lets the pause be seen; the picture the
    // port holds, or -1.
    int PlayPaused()
    {
        EXPECT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
        if (!watch.WaitShown(1, 10s))
            return -1;
        EXPECT_EQ(Tavlo_MP4Play_Pause(port, 1), 1);
        std::this_thread::sleep_for(150ms);
        return watch.Shown().back().number;
    }

    // The numbers shown since the mark (a count of pictures shown).
    std::vector<int> ShownSince(size_t mark) const
    {
        const std::vector<int> all = Numbers(watch.Shown());
        return mark < all.size() ? std::vector<int>(all.begin() + long(mark), all.end())
                                 : std::vector<int>();
    }
    bool WaitShownSince(size_t mark, int number, Seconds limit) const
    {
        return WaitFor([&] {
            const std::vector<int> shown = ShownSince(mark);
            return std::find(shown.begin(), shown.end(), number) != shown.end();
        }, limit);
    }
    // An export that is refused while the request before it is pending, retried until it
    // is taken.
    static bool Taken(const std::function<int32_t()>& call)
    {
        return WaitFor([&] { return call() == 1; }, 3s);
    }

    // The port shows the frame, in the window too, and nothing else since the mark but
    // the picture it held; the pause holds it there.
    void ExpectHolds(size_t mark, int held, int frame)
    {
        ASSERT_TRUE(WaitShownSince(mark, frame, 5s)) << "frame " << frame << " never shown";
        std::this_thread::sleep_for(200ms); // repaints
        const std::vector<int> shown = ShownSince(mark);
        if (held == frame)
            EXPECT_EQ(Distinct(shown), std::vector<int>{frame});
        else
            EXPECT_EQ(Distinct(Without(shown, held)), std::vector<int>{frame});
        EXPECT_EQ(watch.Shown().back().number, frame);
        EXPECT_TRUE(WaitFor([&] { return window.PictureShown() == frame; }, 2s))
            << "the window shows " << window.PictureShown();
        EXPECT_EQ(Tavlo_MP4Play_GetCurrentFrameNum(port), uint32_t(frame));
    }
};

// ---- A paused port ---------------------------------------------------------------------------

struct SeekCase {
    const char* name;
    bool byTime;
    uint32_t value;
    int shown; // -1: refused
};

class PausedSeek : public StepsPlay, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(PausedSeek, ShowsTheTargetAndStaysPaused)
{
    const SeekCase& c = GetParam();
    OpenNumbered();
    const int held = PlayPaused();
    ASSERT_GE(held, 0);
    ASSERT_LT(held, 20);
    const size_t mark = watch.ShownCount();
    const int32_t result = c.byTime ? Tavlo_MP4Play_SetPlayedTimeEx(port, c.value)
                                    : Tavlo_MP4Play_SetCurrentFrameNum(port, c.value);
    if (c.shown < 0) {
        EXPECT_EQ(result, 0);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(Distinct(ShownSince(mark)), std::vector<int>{held});
        EXPECT_EQ(Tavlo_MP4Play_GetCurrentFrameNum(port), uint32_t(held));
        return;
    }
    ASSERT_EQ(result, 1);
    ExpectHolds(mark, held, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PausedSeek,
    ::testing::Values(SeekCase{"frame_57", false, 57, 57},
                      SeekCase{"frame_100_a_key_frame", false, 100, 100},
                      SeekCase{"frame_the_total_is_the_last", false, kTotal, int(kTotal)},
                      SeekCase{"frame_the_total_and_one_refused", false, kTotal + 1, -1},
                      SeekCase{"time_of_key_frame_50", true, 2000, 50},
                      SeekCase{"time_between_two_frames", true, 2290, 58},
                      SeekCase{"time_the_total_is_the_last", true, kTotalMs, int(kTotal)},
                      SeekCase{"time_beyond_the_total_refused", true, kTotalMs + 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame back and a frame forward from a seek's target, each shown alone, paused
// throughout; the queries then answer from the frame shown.
TEST_F(StepsPlay, StepsBackAndForwardFromASeekTarget)
{
    OpenNumbered();
    const int held = PlayPaused();
    ASSERT_GE(held, 0);
    size_t mark = watch.ShownCount();
    ASSERT_EQ(Tavlo_MP4Play_SetCurrentFrameNum(port, 57), 1);
    ExpectHolds(mark, held, 57);

    mark = watch.ShownCount();
    ASSERT_TRUE(Taken([&] { return Tavlo_MP4Play_OneByOneBack(port); }));
    ExpectHolds(mark, 57, 56);

    mark = watch.ShownCount();
    ASSERT_TRUE(Taken([&] { return Tavlo_MP4Play_OneByOne(port); }));
    ExpectHolds(mark, 56, 57);

    // 57 frames at 25 a second: 2.28 s from the first frame, stamped at second 1000.
    EXPECT_EQ(Tavlo_MP4Play_GetPlayedTime(port), 2u);
    EXPECT_EQ(Tavlo_MP4Play_GetPlayedTimeEx(port), 2000u);
    EXPECT_EQ(Tavlo_MP4Play_GetPlayedOSDTime(port), 1002u);
    EXPECT_EQ(Tavlo_MP4Play_GetCurrentFrameRate(port), 28u);
    EXPECT_FLOAT_EQ(Tavlo_MP4Play_GetPlayPos(port), float(57.0 / kTotal));
}

// Stepping back from the first frame stays on it.
TEST_F(StepsPlay, AStepBackFromTheFirstFrameShowsItAgain)
{
    OpenNumbered();
    const int held = PlayPaused();
    ASSERT_GE(held, 0);
    size_t mark = watch.ShownCount();
    ASSERT_EQ(Tavlo_MP4Play_SetCurrentFrameNum(port, 0), 1);
    ExpectHolds(mark, held, 0);
    mark = watch.ShownCount();
    ASSERT_TRUE(Taken([&] { return Tavlo_MP4Play_OneByOneBack(port); }));
    ExpectHolds(mark, 0, 0);
}

// A step forward on a port that plays shows the next frame and stops there; un-pausing
// plays on from behind it.
TEST_F(StepsPlay, AStepForwardStopsPlayAndUnPausingGoesOn)
{
    OpenNumbered();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(3, 10s));
    ASSERT_EQ(Tavlo_MP4Play_OneByOne(port), 1);
    std::this_thread::sleep_for(300ms);
    const int stepped = int(Tavlo_MP4Play_GetCurrentFrameNum(port));
    size_t mark = watch.ShownCount();
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(Distinct(ShownSince(mark)), std::vector<int>{stepped}) << "paused";
    EXPECT_EQ(window.PictureShown(), stepped);

    mark = watch.ShownCount();
    ASSERT_EQ(Tavlo_MP4Play_Pause(port, 0), 1);
    ASSERT_TRUE(WaitShownSince(mark, stepped + 3, 5s));
    const std::vector<int> after = Distinct(ShownSince(mark));
    const auto next = std::find(after.begin(), after.end(), stepped + 1);
    ASSERT_NE(next, after.end());
    EXPECT_TRUE(std::all_of(after.begin(), next, [&](int n) { return n == stepped; }));
}

// ---- Moves of the reader -----------------------------------------------------------------

struct MoveCase {
    const char* name;
    std::function<int32_t(uint32_t port)> move;
    int landing; // the key frame at or before the target
};

class MoveBeforePlay : public StepsPlay, public ::testing::WithParamInterface<MoveCase> {};

// Nothing plays: the reader moves, and play starts from the key frame, in order.
TEST_P(MoveBeforePlay, PlayStartsFromTheKeyFrame)
{
    const MoveCase& c = GetParam();
    OpenNumbered();
    ASSERT_EQ(c.move(port), 1);
    EXPECT_EQ(watch.ShownCount(), 0u);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(4, 10s));
    const std::vector<int> shown = Numbers(watch.Shown());
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 4),
              (std::vector<int>{c.landing, c.landing + 1, c.landing + 2, c.landing + 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MoveBeforePlay,
    ::testing::Values(
        MoveCase{"frame_57", [](uint32_t p) { return Tavlo_MP4Play_SetCurrentFrameNum(p, 57); }, 50},
        MoveCase{"frame_100", [](uint32_t p) { return Tavlo_MP4Play_SetCurrentFrameNum(p, 100); },
                 100},
        MoveCase{"time_of_frame_57", [](uint32_t p) { return Tavlo_MP4Play_SetPlayedTimeEx(p, 2280); },
                 50},
        // 149 x 0.5 = 74.
        MoveCase{"position_the_middle", [](uint32_t p) { return Tavlo_MP4Play_SetPlayPos(p, 0.5f); },
                 50},
        MoveCase{"position_0_9", [](uint32_t p) { return Tavlo_MP4Play_SetPlayPos(p, 0.9f); }, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// SetPlayPos(0.5) on a port that plays: play goes on from key frame 50, in order.
TEST_F(StepsPlay, APositionSetWhilePlayingPlaysOnFromItsKeyFrame)
{
    OpenNumbered();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(2, 10s));
    const size_t mark = watch.ShownCount();
    ASSERT_EQ(Tavlo_MP4Play_SetPlayPos(port, 0.5f), 1);
    ASSERT_TRUE(WaitShownSince(mark, 54, 5s));
    const std::vector<int> shown = ShownSince(mark);
    const auto landing = std::find(shown.begin(), shown.end(), 50);
    ASSERT_NE(landing, shown.end());
    EXPECT_TRUE(std::all_of(shown.begin(), landing, [](int n) { return n < 20; }))
        << "play from before the move";
    for (auto it = landing; it + 1 != shown.end(); ++it)
        EXPECT_EQ(*(it + 1), *it + 1);
}

// SetPlayPos(0.5) on a paused port: the picture stays until play is un-paused, which
// goes on from key frame 50.
TEST_F(StepsPlay, APositionSetWhilePausedPlaysFromItsKeyFrameOnceUnPaused)
{
    OpenNumbered();
    const int held = PlayPaused();
    ASSERT_GE(held, 0);
    const size_t mark = watch.ShownCount();
    ASSERT_EQ(Tavlo_MP4Play_SetPlayPos(port, 0.5f), 1);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Distinct(ShownSince(mark)), std::vector<int>{held});
    ASSERT_EQ(Tavlo_MP4Play_Pause(port, 0), 1);
    ASSERT_TRUE(WaitShownSince(mark, 52, 5s));
    const std::vector<int> played = Distinct(Without(ShownSince(mark), held));
    ASSERT_GE(played.size(), 3u);
    EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + 3), (std::vector<int>{50, 51, 52}));
}

// ---- Fast-back play ------------------------------------------------------------------------

// The end callback's calls, timed.
struct FastBackEnds {
    static void TAVLO_CALL End(int32_t port)
    {
        std::lock_guard lock(mutex);
        if (port == 0)
            times.push_back(Clock::now());
    }
    static size_t Count()
    {
        std::lock_guard lock(mutex);
        return times.size();
    }
    // The median time between two calls, in milliseconds.
    static double MedianGapMs()
    {
        std::lock_guard lock(mutex);
        std::vector<double> gaps;
        for (size_t i = 1; i < times.size(); ++i)
            gaps.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
        std::sort(gaps.begin(), gaps.end());
        return gaps.empty() ? 0 : gaps[gaps.size() / 2];
    }
    static void Reset()
    {
        std::lock_guard lock(mutex);
        times.clear();
    }
    static inline std::mutex mutex;
    static inline std::vector<Clock::time_point> times;
};

struct FastBackCase {
    const char* name;
    int32_t fast;
    double minGapMs; // the pass's sleep, less a little for the clock
    double maxGapMs; // fast passes are shorter than slow ones
};

class FastBackPlay : public StepsPlay, public ::testing::WithParamInterface<FastBackCase> {
protected:
    void SetUp() override { FastBackEnds::Reset(); }
};

// From the end of a file that does not play: 100, 50 and 0, each shown once, then the end
// callback on every pass until Stop.
TEST_P(FastBackPlay, FromTheEndShowsEachKeyFrameThenCallsTheEnd)
{
    const FastBackCase& c = GetParam();
    OpenNumbered();
    ASSERT_EQ(Tavlo_MP4Play_FastBack(port, window.Handle(), c.fast, &FastBackEnds::End), 1);
    ASSERT_TRUE(WaitFor([] { return FastBackEnds::Count() >= 12; }, 10s));
    EXPECT_EQ(Numbers(watch.Shown()), (std::vector<int>{100, 50, 0}));
    EXPECT_EQ(window.PictureShown(), 0);
    EXPECT_EQ(Tavlo_MP4Play_GetCurrentFrameNum(port), 0u);
    const double gap = FastBackEnds::MedianGapMs();
    RecordProperty("median_gap_ms", std::to_string(gap));
    EXPECT_GE(gap, c.minGapMs);
    EXPECT_LT(gap, c.maxGapMs);
    ASSERT_EQ(Tavlo_MP4Play_Stop(port), 1);
    const size_t ends = FastBackEnds::Count();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(FastBackEnds::Count(), ends);
}

INSTANTIATE_TEST_SUITE_P(Speeds, FastBackPlay,
                         ::testing::Values(FastBackCase{"every_40_ms", 0, 38, 1000},
                                           FastBackCase{"every_20_ms_when_fast", 1, 18, 38}),
                         [](const auto& info) { return std::string(info.param.name); });

// A pause during fast-back play repaints each key frame after it is shown and goes on
// back to the first one.
TEST_F(StepsPlay, APauseDuringFastBackRepaintsAndGoesOn)
{
    FastBackEnds::Reset();
    OpenNumbered(500);
    ASSERT_EQ(Tavlo_MP4Play_FastBack(port, window.Handle(), 0, &FastBackEnds::End), 1);
    ASSERT_TRUE(WaitShownSince(0, 400, 10s));
    ASSERT_EQ(Tavlo_MP4Play_Pause(port, 1), 1);
    const size_t mark = watch.ShownCount();
    ASSERT_TRUE(WaitFor([] { return FastBackEnds::Count() >= 2; }, 10s));
    ASSERT_EQ(Tavlo_MP4Play_Stop(port), 1);
    const std::vector<int> all = Numbers(watch.Shown());
    EXPECT_EQ(Distinct(all), (std::vector<int>{450, 400, 350, 300, 250, 200, 150, 100, 50, 0}));
    const std::vector<int> paused = ShownSince(mark);
    // Each key frame of a paused pass is shown by its step and then repainted.
    const std::vector<int> keyFrames = Distinct(paused);
    ASSERT_GE(keyFrames.size(), 4u);
    for (size_t i = 1; i + 1 < keyFrames.size(); ++i)
        EXPECT_GE(std::count(paused.begin(), paused.end(), keyFrames[i]), 2) << keyFrames[i];
}

// ---- Decode-callback mode ----------------------------------------------------------------

// Every seek and step hands its target alone to DecCallBack.
TEST_F(StepsPlay, DecodeCallbackModeHandsEachTargetAlone)
{
    OpenNumbered();
    watch.WatchDecoded();
    std::atomic<bool> paused{false};
    watch.onDecoded = [&](const Seen&) {
        if (!paused.exchange(true))
            Tavlo_MP4Play_Pause(0, 1);
    };
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitDecoded(1, 10s));
    std::this_thread::sleep_for(150ms);
    const auto handed = [&](const std::function<int32_t()>& call, int target) {
        const size_t before = watch.DecodedCount();
        EXPECT_TRUE(Taken(call)) << target;
        EXPECT_TRUE(watch.WaitDecoded(before + 1, 5s)) << target;
        std::this_thread::sleep_for(150ms);
        const std::vector<int> decoded = Numbers(watch.Decoded());
        EXPECT_EQ(std::vector<int>(decoded.begin() + long(before), decoded.end()),
                  std::vector<int>{target});
    };
    handed([&] { return Tavlo_MP4Play_SetCurrentFrameNum(port, 57); }, 57);
    handed([&] { return Tavlo_MP4Play_SetPlayedTimeEx(port, 4000); }, 100);
    handed([&] { return Tavlo_MP4Play_OneByOneBack(port); }, 99);
    handed([&] { return Tavlo_MP4Play_OneByOne(port); }, 100);
}

} // namespace
