// The steps of the play thread, served from requests raised as the exports raise them,
// on a recording of numbered pictures with key frames at 0, 50 and 100: the seeks by
// frame and by time and the step back show exactly their target and nothing on the way;
// a paused port stays paused and a playing one plays on behind the target; the step
// forward shows one frame and pauses; decode-callback mode hands the target alone over;
// fast-back play goes back one key frame a pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "NumberedPort.h"

using namespace tavlo;
using namespace tavlo::steptest;

namespace {

using Steps = NumberedPortFixture;

// ---- Reading forward to a target ---------------------------------------------------------

enum class Request { Frame, Time, Back };

struct TargetCase {
    const char* name;
    Request request;
    uint32_t target;
    int shown;
};

class ReadForward : public NumberedPortFixture, public ::testing::WithParamInterface<TargetCase> {
protected:
    std::atomic<int32_t>& Flag(Request r)
    {
        PortPlay& play = port.m_Play;
        return r == Request::Frame ? play.m_bReqSetFrameNum
                                   : r == Request::Time ? play.m_bReqSetPlayedTime
                                                        : play.m_bReqOneByOneBack;
    }
    std::atomic<uint32_t>& Target(Request r)
    {
        return r == Request::Time ? port.m_Play.m_nTargetTime : port.m_Play.m_nTargetFrame;
    }
};

// Only the target is shown (the held picture is repainted until then), and the port
// stays paused with the sound reader where the picture stands.
TEST_P(ReadForward, ShowsTheTargetAloneAndStaysPaused)
{
    const TargetCase& c = GetParam();
    OpenNumbered();
    constexpr int held = 30; // no target of the table
    ASSERT_TRUE(HoldAt(held));
    const size_t mark = watch.Mark();
    ASSERT_TRUE(Serve(Flag(c.request), Target(c.request), c.target));
    ASSERT_TRUE(watch.WaitShownSince(mark, c.shown, 5s));
    std::this_thread::sleep_for(150ms); // repaints
    std::vector<int> shown = watch.ShownSince(mark);
    shown.erase(std::remove(shown.begin(), shown.end(), held), shown.end());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(Distinct(shown), std::vector<int>{c.shown});
    EXPECT_EQ(port.m_Play.m_bPause.load(), 1);
    EXPECT_EQ(port.m_MP4File.AudioPosition(), port.m_MP4File.VideoPosition());
    EXPECT_EQ(port.m_Play.m_nLastFrameNum.load(), uint32_t(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ReadForward,
    ::testing::Values(TargetCase{"frame_57_from_key_frame_50", Request::Frame, 57, 57},
                      TargetCase{"frame_50_a_key_frame", Request::Frame, 50, 50},
                      TargetCase{"frame_0", Request::Frame, 0, 0},
                      TargetCase{"frame_149_the_last", Request::Frame, 149, 149},
                      // The key frame before the time is found, and the frame at it shown.
                      TargetCase{"time_of_key_frame_50", Request::Time, 2000, 50},
                      TargetCase{"time_between_frames", Request::Time, 2010, 51},
                      TargetCase{"time_0", Request::Time, 0, 0},
                      TargetCase{"back_to_56", Request::Back, 56, 56},
                      TargetCase{"back_to_0", Request::Back, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A target that no frame reaches: the step shows nothing and is still served. Every
// frame up to the last went through the decoder, so the last is what the port holds
// (and repaints) now.
TEST_F(Steps, ATargetBeyondTheLastFrameShowsNothing)
{
    OpenNumbered();
    constexpr int held = 30;
    ASSERT_TRUE(HoldAt(held));
    const size_t mark = watch.Mark();
    ASSERT_TRUE(Serve(port.m_Play.m_bReqSetFrameNum, port.m_Play.m_nTargetFrame, 400));
    std::this_thread::sleep_for(150ms);
    for (int n : watch.ShownSince(mark))
        EXPECT_TRUE(n == held || n == 149) << n;
    EXPECT_EQ(port.m_Play.m_nLastFrameNum.load(), 149u);
    EXPECT_EQ(port.m_MP4File.AudioPosition(), port.m_MP4File.VideoPosition());
}

// On a port that plays, play goes on from the frame behind the target.
TEST_F(Steps, APlayingPortPlaysOnFromBehindTheTarget)
{
    OpenNumbered();
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, window), 1);
    ASSERT_TRUE(watch.WaitShownCount(1, 10s));
    const size_t mark = watch.Mark();
    ASSERT_TRUE(Serve(port.m_Play.m_bReqSetFrameNum, port.m_Play.m_nTargetFrame, 107));
    ASSERT_TRUE(watch.WaitShownSince(mark, 112, 5s));
    const std::vector<int> shown = watch.ShownSince(mark);
    const auto at = std::find(shown.begin(), shown.end(), 107);
    ASSERT_NE(at, shown.end());
    for (auto it = shown.begin(); it != at; ++it)
        EXPECT_LT(*it, 100) << "normal play before the seek";
    for (auto it = at; it + 1 != shown.end(); ++it)
        EXPECT_EQ(*(it + 1), *it + 1);
    EXPECT_EQ(port.m_Play.m_bPause.load(), 0);
}

// ---- The step forward --------------------------------------------------------------------

TEST_F(Steps, AStepForwardShowsTheNextFrameAndPauses)
{
    OpenNumbered();
    const int held = PlayPaused();
    ASSERT_GE(held, 0);
    for (int step = 1; step <= 3; ++step) {
        const size_t mark = watch.Mark();
        ASSERT_TRUE(Serve(port.m_Play.m_bReqOneByOne));
        ASSERT_TRUE(watch.WaitShownSince(mark, held + step, 5s));
        std::vector<int> shown = watch.ShownSince(mark);
        shown.erase(std::remove(shown.begin(), shown.end(), held + step - 1), shown.end());
        EXPECT_EQ(Distinct(shown), std::vector<int>{held + step});
        EXPECT_EQ(port.m_Play.m_bPause.load(), 1);
    }
}

TEST_F(Steps, AStepForwardOnAPlayingPortStopsThere)
{
    OpenNumbered();
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, window), 1);
    ASSERT_TRUE(watch.WaitShownCount(3, 10s));
    ASSERT_TRUE(Serve(port.m_Play.m_bReqOneByOne));
    EXPECT_EQ(port.m_Play.m_bPause.load(), 1);
    const int stepped = int(port.m_Play.m_nLastFrameNum.load());
    std::this_thread::sleep_for(200ms);
    const std::vector<int> shown = watch.Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), stepped);
}

// At the end of the file a step forward finds nothing: the port pauses all the same.
TEST_F(Steps, AStepForwardAtTheEndOfTheFilePauses)
{
    OpenNumbered(20, 10);
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, window), 1);
    ASSERT_TRUE(watch.WaitShownSince(0, 19, 10s));
    ASSERT_TRUE(Serve(port.m_Play.m_bReqOneByOne));
    EXPECT_EQ(port.m_Play.m_bPause.load(), 1);
}

// ---- Decode-callback mode ----------------------------------------------------------------

// The target alone is handed to DecCallBack; a paused port then repaints it.
TEST_F(Steps, DecodeCallbackModeHandsTheTargetAlone)
{
    OpenNumbered();
    PlayPaused();
    watch.WatchDecoded();
    const size_t decodedBefore = watch.Decoded().size();
    const size_t mark = watch.Mark();
    ASSERT_TRUE(Serve(port.m_Play.m_bReqSetFrameNum, port.m_Play.m_nTargetFrame, 57));
    ASSERT_TRUE(watch.WaitShownSince(mark, 57, 5s)); // the repaint of the kept picture
    const std::vector<int> decoded = watch.Decoded();
    EXPECT_EQ(std::vector<int>(decoded.begin() + long(decodedBefore), decoded.end()),
              std::vector<int>{57});
}

// ---- Fast-back play ----------------------------------------------------------------------

struct FastBackCase {
    const char* name;
    bool decCallBack;   // DecCallBack registered
    bool decCallBackEx; // DecCallBackEx registered
    bool toCallback;    // the key frames go to DecCallBack, else they are shown
};

class FastBackSteps : public NumberedPortFixture,
                      public ::testing::WithParamInterface<FastBackCase> {
protected:
    static void TAVLO_CALL End(int32_t port)
    {
        if (port == int32_t(kPort))
            ++s_ends;
    }
    static inline std::atomic<int> s_ends{0};
};

// From frame 120 the passes show 100, 50 and 0, then call FastBackEndCallBack on every
// pass; the repaint of a paused port runs in each pass before it.
TEST_P(FastBackSteps, GoBackOneKeyFrameAPassThenCallTheEnd)
{
    const FastBackCase& c = GetParam();
    OpenNumbered();
    ASSERT_TRUE(HoldAt(120));
    if (c.decCallBack)
        watch.WatchDecoded();
    if (c.decCallBackEx)
        Tavlo_MP4Play_SetDecCallBackEx(kPort, [](int32_t, uint8_t*, int32_t, FrameInfo*, uintptr_t) {});
    const size_t mark = watch.Mark();
    s_ends = 0;
    port.m_Callbacks.m_pfnFastBackEnd = &End;
    port.m_Play.m_bFastBackFast = 1;
    port.m_Play.m_bFastBack = 1;
    ASSERT_TRUE(WaitUntil([] { return s_ends.load() >= 3; }, 10s));
    const std::vector<int> keyFrames = {100, 50, 0};
    if (c.toCallback) {
        EXPECT_EQ(watch.Decoded(), keyFrames);
    } else {
        std::vector<int> shown = Distinct(watch.ShownSince(mark));
        shown.erase(std::remove(shown.begin(), shown.end(), 120), shown.end());
        EXPECT_EQ(shown, keyFrames);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FastBackSteps,
    ::testing::Values(FastBackCase{"shown", false, false, false},
                      FastBackCase{"handed_to_the_decode_callback", true, false, true},
                      FastBackCase{"shown_with_only_the_sound_callback", false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
