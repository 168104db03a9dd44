// Recorded files played end to end into memory windows: frames in order, the speeds,
// only key frames at speeds 3 and 4, the frame-dropping rules, pause, the end-of-file
// message, decode-callback mode, B-frames, window 0, a second Play, Stop and Play again,
// and callbacks that call their port's exports.

#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <numeric>
#include <string>
#include <thread>

#include "PlayTestSupport.h"

using namespace tavlo;
using namespace tavlo::playtest;
using namespace std::chrono_literals;

namespace {

// Mean seconds between consecutive pictures of seen, from index first on.
double MeanInterval(const std::vector<Seen>& seen, size_t first)
{
    if (seen.size() < first + 2)
        return 0;
    return (seen.back().t - seen[first].t) / double(seen.size() - first - 1);
}

bool StrictlyIncreasing(const std::vector<int>& numbers)
{
    for (size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] <= numbers[i - 1])
            return false;
    return true;
}

using PlayFile = PlayFixture;

// ---- Frames in order ---------------------------------------------------------------------

TEST_F(PlayFile, ShowsEveryFrameInOrderAndLeavesTheLastInTheWindow)
{
    auto video = H264Source(10);
    OpenFile(Plan(40, 3), *video);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(40, 10s));
    EXPECT_EQ(Numbers(watch.Shown()), Range(0, 40));
    EXPECT_TRUE(WaitFor([&] { return window.PictureShown() == 39; }, 2s))
        << "the window shows " << window.PictureShown();
    const Seen first = watch.Shown().front();
    EXPECT_EQ(first.width, kWidth);
    EXPECT_EQ(first.height, kHeight);
    EXPECT_EQ(first.type, 0);
}

TEST_F(PlayFile, TheEndOfFileMessageReachesTheWindowOnce)
{
    auto video = H264Source(5);
    OpenFile(Plan(10), *video);
    AskEndMessage();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    TavloWindowMessage message{};
    ASSERT_TRUE(WaitEndMessage(10s, &message));
    EXPECT_EQ(message.wParam, port);
    EXPECT_EQ(watch.ShownCount(), 10u);
    std::this_thread::sleep_for(300ms); // the thread goes on polling the end
    EXPECT_EQ(TavloPlatform_TakeWindowMessage(window.Handle(), &message), 0);
    EXPECT_EQ(watch.ShownCount(), 10u);
}

// ---- Speeds ------------------------------------------------------------------------------

struct SpeedCase {
    const char* name;
    uint32_t kind;
    int32_t speed;
    double intervalMs; // between the pictures shown
    size_t intervals;  // how many are measured
};

class PlaySpeed : public PlayFixture, public ::testing::WithParamInterface<SpeedCase> {};

// The speed changes the time between pictures by the table's factor (at 3 and 4 only key
// frames, every fifth, are shown, and their interval is the key frames' 200 ms scaled).
TEST_P(PlaySpeed, ChangesTheTimeBetweenPictures)
{
    const SpeedCase& c = GetParam();
    auto video = H264Source(5);
    OpenFile(Plan(250, c.kind), *video);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_EQ(Tavlo_MP4Play_Pause(port, 1), 1);
    ASSERT_EQ(Tavlo_MP4Play_SetPlaySpeed(port, c.speed), 1);
    std::this_thread::sleep_for(100ms);
    const size_t before = watch.ShownCount();
    ASSERT_EQ(Tavlo_MP4Play_Pause(port, 0), 1);
    // The first picture after the pause starts the measure; the repaints of a picture
    // held by the pause are no new pictures.
    const int held = before > 0 ? watch.Shown()[before - 1].number : -1;
    const auto played = [&] {
        std::vector<Seen> shown = watch.Shown();
        shown.erase(shown.begin(), shown.begin() + long(before));
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [&](const Seen& s) { return s.number == held; }),
                    shown.end());
        return shown;
    };
    ASSERT_TRUE(WaitFor([&] { return played().size() >= c.intervals + 1; }, 30s));
    std::vector<Seen> shown = played();
    shown.resize(c.intervals + 1);
    const double mean = MeanInterval(shown, 0) * 1000.0;
    RecordProperty("mean_interval_us", std::to_string(int(mean * 1000)));
    EXPECT_GE(mean, c.intervalMs * 0.97 - 0.5);
    EXPECT_LE(mean, c.intervalMs * 1.10 + 6.0);
    if (c.speed >= 3) {
        for (const Seen& s : shown)
            EXPECT_EQ(s.number % 5, 0) << "picture " << s.number << " is not a key frame";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaySpeed,
    ::testing::Values(SpeedCase{"kind1_slow4", 1, -4, 640, 3}, SpeedCase{"kind1_slow3", 1, -3, 320, 5},
                      SpeedCase{"kind1_slow2", 1, -2, 160, 8}, SpeedCase{"kind1_slow1", 1, -1, 80, 15},
                      SpeedCase{"kind1_normal", 1, 0, 40, 25}, SpeedCase{"kind1_fast1", 1, 1, 20, 40},
                      SpeedCase{"kind1_fast2", 1, 2, 4, 60}, SpeedCase{"kind1_fast3", 1, 3, 14, 30},
                      SpeedCase{"kind1_fast4", 1, 4, 0, 30}, SpeedCase{"kind3_slow4", 3, -4, 640, 3},
                      SpeedCase{"kind3_slow3", 3, -3, 320, 5}, SpeedCase{"kind3_slow2", 3, -2, 160, 8},
                      SpeedCase{"kind3_slow1", 3, -1, 80, 15}, SpeedCase{"kind3_normal", 3, 0, 40, 25},
                      SpeedCase{"kind3_fast1", 3, 1, 20, 40}, SpeedCase{"kind3_fast2", 3, 2, 5, 60},
                      SpeedCase{"kind3_fast3", 3, 3, 8, 30}, SpeedCase{"kind3_fast4", 3, 4, 0, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Frame dropping ----------------------------------------------------------------------

struct DropCase {
    const char* name;
    int32_t rule;
    int divisibleBy3; // 1: only those shown, 0: only the others, -1: all, -2: none
};

class DropRule : public PlayFixture, public ::testing::WithParamInterface<DropCase> {};

// The pictures not shown are still decoded and paced: the file takes its whole time.
TEST_P(DropRule, ShowsTheFramesOfTheRuleAndPacesThemAll)
{
    const DropCase& c = GetParam();
    auto video = H264Source(10);
    OpenFile(Plan(30), *video);
    ASSERT_EQ(Tavlo_MP4Play_ThrowBFrameNum(port, c.rule), 1);
    AskEndMessage();
    const auto t0 = Clock::now();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(WaitEndMessage(10s));
    EXPECT_GT(SecondsSince(t0), 29 * 0.040 * 0.95);
    std::vector<int> expected;
    for (int n = 0; n < 30; ++n)
        if (c.divisibleBy3 == -1 || (c.divisibleBy3 >= 0 && (n % 3 == 0) == (c.divisibleBy3 == 1)))
            expected.push_back(n);
    EXPECT_EQ(Numbers(watch.Shown()), expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, DropRule,
                         ::testing::Values(DropCase{"rule0_all", 0, -1},
                                           DropCase{"rule1_not_divisible_by_3", 1, 0},
                                           DropCase{"rule2_divisible_by_3", 2, 1},
                                           DropCase{"rule7_none", 7, -2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Pause ---------------------------------------------------------------------------------

TEST_F(PlayFile, PauseHoldsThePictureAndPlayGoesOnAfterIt)
{
    auto video = H264Source(10);
    OpenFile(Plan(100), *video);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(10, 10s));
    ASSERT_EQ(Tavlo_MP4Play_Pause(port, 1), 1);
    std::this_thread::sleep_for(150ms);
    const int held = window.PictureShown();
    const size_t count = watch.ShownCount();
    ASSERT_GE(held, 9);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(window.PictureShown(), held);
    for (const Seen& s : watch.Shown())
        EXPECT_LE(s.number, held); // a repaint shows the held picture again, nothing later
    ASSERT_EQ(Tavlo_MP4Play_Pause(port, 0), 1);
    // The pictures after the pause, the repaints of the held one left out.
    const auto after = [&] {
        std::vector<int> numbers = Numbers(watch.Shown());
        numbers.erase(numbers.begin(), numbers.begin() + long(count));
        numbers.erase(std::remove(numbers.begin(), numbers.end(), held), numbers.end());
        return numbers;
    };
    ASSERT_TRUE(WaitFor([&] { return after().size() >= 4; }, 10s));
    EXPECT_EQ(after().front(), held + 1);
    EXPECT_TRUE(StrictlyIncreasing(after()));
}

// ---- Decode-callback mode ------------------------------------------------------------------

TEST_F(PlayFile, DecodeCallbackModeHandsEveryFrameFasterThanRealTimeAndShowsNothing)
{
    auto video = H264Source(10);
    OpenFile(Plan(100, 3), *video);
    watch.WatchDecoded();
    const auto t0 = Clock::now();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitDecoded(100, 20s));
    // 100 frames are 4 s of recording.
    EXPECT_LT(SecondsSince(t0), 2.0);
    const std::vector<Seen> decoded = watch.Decoded();
    ASSERT_EQ(decoded.size(), 100u);
    size_t v = 0;
    for (const auto& frame : recording.frames) {
        if (frame.header.frameType == 8) // audio
            continue;
        ASSERT_LT(v, decoded.size());
        const FrameInfo& info = decoded[v].info;
        SCOPED_TRACE(v);
        EXPECT_EQ(info.width, kWidth);
        EXPECT_EQ(info.height, kHeight);
        EXPECT_EQ(info.stampMs, int32_t(frame.header.timeSec * 1000 + frame.header.timeUsec / 1000));
        EXPECT_EQ(info.type, 0);
        EXPECT_EQ(info.frameRate, 25);
        EXPECT_GE(decoded[v].size, kWidth * kHeight * 3 / 2);
        ++v;
    }
    EXPECT_EQ(Numbers(decoded), Range(0, 100));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(watch.ShownCount(), 0u);
    EXPECT_TRUE(window.Blank());
}

TEST_F(PlayFile, DecodeCallbackExAloneDecodesWithoutShowingOrHandingPictures)
{
    auto video = H264Source(10);
    OpenFile(Plan(50), *video);
    ASSERT_EQ(Tavlo_MP4Play_SetDecCallBackEx(
                  port, [](int32_t, uint8_t*, int32_t, FrameInfo*, uintptr_t) {}),
              1);
    AskEndMessage();
    const auto t0 = Clock::now();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(WaitEndMessage(10s));
    EXPECT_LT(SecondsSince(t0), 1.5); // 2 s of recording, not paced
    EXPECT_EQ(watch.ShownCount(), 0u);
    EXPECT_TRUE(window.Blank());
}

// ---- B-frames ------------------------------------------------------------------------------

struct BFrameCase {
    const char* name;
    int bframes;
    bool decodeCallbacks; // handed to DecCallBack, else shown
};

class BFrames : public PlayFixture, public ::testing::WithParamInterface<BFrameCase> {};

// Frames inside the decoder's reorder delay give no picture yet and show nothing; then
// the pictures come in display order, those still held for reordering at the end of the
// file last.
TEST_P(BFrames, PlayTheirPicturesInDisplayOrder)
{
    const BFrameCase& c = GetParam();
    auto video = H264BFrameSource(30, uint32_t(c.bframes));
    ASSERT_NE(video, nullptr);
    OpenFile(Plan(60), *video);
    if (c.decodeCallbacks)
        watch.WatchDecoded();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(c.decodeCallbacks ? watch.WaitDecoded(60, 10s) : watch.WaitShown(60, 10s));
    std::this_thread::sleep_for(200ms);
    const std::vector<int> numbers = Numbers(c.decodeCallbacks ? watch.Decoded() : watch.Shown());
    EXPECT_EQ(numbers, Range(0, 60));
}

INSTANTIATE_TEST_SUITE_P(Recordings, BFrames,
                         ::testing::Values(BFrameCase{"two_shown", 2, false},
                                           BFrameCase{"three_handed_over", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Windows -------------------------------------------------------------------------------

TEST_F(PlayFile, WindowZeroWithDecodeCallbacksHandsEveryFrame)
{
    auto video = H264Source(10);
    OpenFile(Plan(40), *video);
    watch.WatchDecoded();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, 0), 1);
    ASSERT_TRUE(watch.WaitDecoded(40, 10s));
    EXPECT_EQ(Numbers(watch.Decoded()), Range(0, 40));
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_Stop(port), 1);
    EXPECT_LT(SecondsSince(t0), 2.0);
}

TEST_F(PlayFile, WindowZeroWithoutDecodeCallbacksPlaysAndStops)
{
    auto video = H264Source(10);
    OpenFile(Plan(40), *video);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, 0), 1);
    ASSERT_TRUE(watch.WaitShown(20, 10s));
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_Stop(port), 1);
    EXPECT_LT(SecondsSince(t0), 2.0);
}

TEST_F(PlayFile, ASecondPlayWithAnotherWindowMovesThePictureThere)
{
    MemoryWindow second(kWidth, kHeight, 400, 0);
    auto video = H264Source(10);
    OpenFile(Plan(100), *video);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(10, 10s));
    ASSERT_EQ(Tavlo_MP4Play_Play(port, second.Handle()), 1);
    const size_t at = watch.ShownCount();
    ASSERT_TRUE(watch.WaitShown(at + 10, 10s));
    const int firstWindow = window.PictureShown();
    EXPECT_TRUE(WaitFor([&] { return second.PictureShown() > firstWindow; }, 2s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(window.PictureShown(), firstWindow); // no longer drawn into
    // The same thread plays on: no restart from the first frame.
    EXPECT_TRUE(StrictlyIncreasing(Numbers(watch.Shown())));
}

// ---- Synchronisation -----------------------------------------------------------------------

// Two ports play one recording with synchronisation on. The one that started last is the
// sound port (it has no sound thread); the other, a second and more ahead of it, waits
// 10 ms more per frame, unless it plays at a speed other than 0, where following the
// other's clock would undo the speed.
class TwoPorts : public PlayFixture, public ::testing::WithParamInterface<int32_t> {
protected:
    void TearDown() override
    {
        Tavlo_MP4Play_AutoSync(0);
        Tavlo_MP4Play_Stop(kOther);
        Tavlo_MP4Play_CloseFile(kOther);
        PlayFixture::TearDown();
    }
    static constexpr uint32_t kOther = 1;
    MemoryWindow otherWindow{kWidth, kHeight, 400, 0};
    PortWatch otherWatch{kOther};
};

TEST_P(TwoPorts, APortAheadOfTheSoundPortWaitsAtSpeedZeroOnly)
{
    const int32_t speed = GetParam();
    auto video = H264Source(10);
    OpenFile(Plan(250), *video);
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kOther, file.Path().c_str()), 1);
    ASSERT_EQ(Tavlo_MP4Play_AutoSync(1), 1);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(30, 10s));
    ASSERT_EQ(Tavlo_MP4Play_SetPlaySpeed(port, speed), 1);
    ASSERT_EQ(Tavlo_MP4Play_Play(kOther, otherWindow.Handle()), 1); // the sound port now
    ASSERT_TRUE(otherWatch.WaitShown(5, 10s));
    const size_t from = watch.ShownCount();
    ASSERT_TRUE(otherWatch.WaitShown(25, 10s));
    std::vector<Seen> ahead = watch.Shown();
    ahead.erase(ahead.begin(), ahead.begin() + long(from));
    ASSERT_GE(ahead.size(), 10u);
    const double aheadMs = MeanInterval(ahead, 0) * 1000.0;
    const double soundPortMs = MeanInterval(otherWatch.Shown(), 5) * 1000.0;
    EXPECT_NEAR(soundPortMs, 40.0, 4.0);
    const double expected = speed == 0 ? 50.0 : 20.0;
    EXPECT_NEAR(aheadMs, expected, expected * 0.1);
}

INSTANTIATE_TEST_SUITE_P(Speeds, TwoPorts, ::testing::Values(0, 1),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("normal_speed")
                                                    : std::string("fast_speed");
                         });

// ---- Stop and Play again, callbacks that call exports --------------------------------------

TEST_F(PlayFile, StopAndPlayAgainStartFromTheBeginning)
{
    auto video = H264Source(10);
    OpenFile(Plan(60), *video);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(15, 10s));
    Tavlo_MP4Play_Fast(port);
    ASSERT_EQ(Tavlo_MP4Play_Stop(port), 1);
    int32_t speed = 9;
    ASSERT_EQ(Tavlo_MP4Play_GetPlaySpeed(port, &speed), 1);
    EXPECT_EQ(speed, 0);
    const size_t before = watch.ShownCount();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(before + 10, 10s));
    const std::vector<int> again = Numbers(watch.Shown());
    EXPECT_EQ(std::vector<int>(again.begin() + long(before), again.end()),
              Range(0, int(again.size() - before)));
}

// The display and decode callbacks may call their own port's exports, Stop and what
// calls it apart.
TEST_F(PlayFile, CallbacksThatCallTheirPortsExportsDoNotDeadlock)
{
    auto video = H264Source(10);
    OpenFile(Plan(200), *video);
    const TAVLO_HWND hwnd = window.Handle();
    watch.onShown = [this, hwnd](const Seen&) {
        int32_t value = 0, w = 0, h = 0;
        Tavlo_MP4Play_Play(port, hwnd);
        Tavlo_MP4Play_Pause(port, 0);
        Tavlo_MP4Play_Fast(port);
        Tavlo_MP4Play_Slow(port);
        Tavlo_MP4Play_SetPlaySpeed(port, 0);
        Tavlo_MP4Play_GetPlaySpeed(port, &value);
        Tavlo_MP4Play_ThrowBFrameNum(port, 0);
        Tavlo_MP4Play_SetColor(port, 0, 8, 8, 8, 8);
        Tavlo_MP4Play_GetPictureSize(port, &w, &h);
        Tavlo_MP4Play_SetDisplayCallBack(port, &PortWatch::Display);
        Tavlo_MP4Play_LocalZoom(port, 0, 0, 0, 1000, 1000);
        Tavlo_MP4Play_GetFileTotalFrames(port);
    };
    ASSERT_EQ(Tavlo_MP4Play_Play(port, hwnd), 1);
    ASSERT_TRUE(watch.WaitShown(15, 10s));
    watch.WatchDecoded();
    watch.onDecoded = [this](const Seen&) {
        Tavlo_MP4Play_Pause(port, 0);
        Tavlo_MP4Play_SetDecCallBack(port, &PortWatch::Decode);
        Tavlo_MP4Play_Fast(port);
        Tavlo_MP4Play_SetPlaySpeed(port, 0);
    };
    ASSERT_TRUE(watch.WaitDecoded(15, 10s));
    const auto t0 = Clock::now();
    EXPECT_EQ(Tavlo_MP4Play_Stop(port), 1);
    EXPECT_LT(SecondsSince(t0), 2.0);
}

// A callback runs on the port's own thread, which cannot wait for itself: Stop and
// the exports that stop the port refuse there, and play goes on.
TEST_F(PlayFile, StopFromTheirOwnCallbackIsRefusedAndPlayGoesOn)
{
    auto video = H264Source(10);
    OpenFile(Plan(200), *video);
    const std::string path = file.Path();
    std::atomic<int> calls{0}, refused{0};
    watch.onShown = [&](const Seen&) {
        if (calls.fetch_add(1) != 5)
            return;
        refused += Tavlo_MP4Play_Stop(port) == 0;
        refused += Tavlo_MP4Play_CloseFile(port) == 0;
        refused += Tavlo_MP4Play_OpenFile(port, path.c_str()) == 0;
    };
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(20, 10s));
    EXPECT_EQ(refused.load(), 3);
    const std::vector<int> numbers = Numbers(watch.Shown());
    EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.begin() + 20), Range(0, 20));
    EXPECT_EQ(Tavlo_MP4Play_IsFreePort(port), 0);
    EXPECT_EQ(Tavlo_MP4Play_Stop(port), 1);
}

} // namespace
