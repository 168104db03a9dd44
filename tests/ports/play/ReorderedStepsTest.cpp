// The seeks and steps on recordings whose pictures the decoder reorders (B-frames),
// beside one without, 151 numbered pictures with a key frame every 50 (H.265's open
// groups put each key frame one frame early, its leading picture behind it): the
// picture of the frame asked for is shown, and it alone, for key and non-key targets,
// forward and back and at the end of the file; the current frame is the shown
// picture's; nothing from before a seek comes out; a recording without reordering
// reads no frame beyond the one shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "NumberedPort.h"
#include "ports/play/Requests.h"

using namespace tavlo;
using namespace tavlo::steptest;

namespace {

struct NumberedRecording {
    const char* name;
    rec::VideoCodec codec;
    uint32_t bframes;
};

const NumberedRecording kRecordings[] = {
    {"h264", rec::VideoCodec::H264, 0},
    {"h264_2_bframes", rec::VideoCodec::H264, 2},
    {"h265_3_bframes", rec::VideoCodec::H265, 3},
};

constexpr uint32_t kFrames = 151; // the last group closed
constexpr uint32_t kKeyInterval = 50;

enum class Move { Frame, Time, Back, Forward };

class Reordered : public NumberedPortFixture {
protected:
    // The export of the move, for the frame or time value.
    static int32_t Ask(Move move, uint32_t value)
    {
        switch (move) {
        case Move::Frame:
            return Tavlo_MP4Play_SetCurrentFrameNum(kPort, value);
        case Move::Time:
            return Tavlo_MP4Play_SetPlayedTimeEx(kPort, value);
        case Move::Back:
            return Tavlo_MP4Play_OneByOneBack(kPort);
        case Move::Forward:
            return Tavlo_MP4Play_OneByOne(kPort);
        }
        return 0;
    }
    void Open(const NumberedRecording& r) { OpenNumbered(kFrames, kKeyInterval, r.codec, r.bframes); }
    bool WaitServed()
    {
        return WaitUntil([&] { return !RequestPending(port.m_Play); }, 10s);
    }
    // Notes, for each picture shown, the current frame at that moment.
    void WatchCurrentFrame()
    {
        watch.onShown = [this](int number) {
            std::lock_guard lock(seenMutex);
            seen.emplace_back(number, Tavlo_MP4Play_GetCurrentFrameNum(kPort));
        };
    }
    void ExpectEachPictureWasTheCurrentFrame()
    {
        std::lock_guard lock(seenMutex);
        EXPECT_FALSE(seen.empty());
        for (const auto& [number, current] : seen)
            EXPECT_EQ(current, uint32_t(number))
                << "the current frame while picture " << number << " was shown";
    }
    // Where the video reader stands behind frame n: the next frame's header, or the end.
    uint32_t OffsetBehind(uint32_t n) const
    {
        return n + 1 < recording.frames.size() ? recording.frames[n + 1].offset
                                               : uint32_t(recording.bytes.size());
    }

    std::vector<std::pair<int, uint32_t>> seen; // picture, current frame
    std::mutex seenMutex;
};

// ---- Moves of a paused port --------------------------------------------------------------

struct MoveCase {
    const char* name;
    uint32_t from; // the frame the port holds first
    Move move;
    uint32_t value; // the frame or time asked for
    int shown;
};

const MoveCase kMoves[] = {
    {"frame_57_not_a_key_frame", 30, Move::Frame, 57, 57},
    // H.265: the key frame, whose leading picture 99 needs the group before.
    {"frame_99", 57, Move::Frame, 99, 99},
    // From 57 the decoder holds pictures of frames after 57: none of them comes out.
    {"frame_100", 57, Move::Frame, 100, 100},
    {"frame_150_the_last", 30, Move::Frame, 150, 150},
    {"frame_0", 57, Move::Frame, 0, 0},
    {"time_of_frame_50", 30, Move::Time, 2000, 50},
    {"time_between_frames", 30, Move::Time, 2010, 51},
    {"back_from_57", 57, Move::Back, 0, 56},
    {"back_from_50", 50, Move::Back, 0, 49},
    {"back_from_100", 100, Move::Back, 0, 99},
    {"back_from_the_last", 150, Move::Back, 0, 149},
    {"forward_from_57", 57, Move::Forward, 0, 58},
    {"forward_from_49", 49, Move::Forward, 0, 50},
    {"forward_from_99", 99, Move::Forward, 0, 100},
    {"forward_onto_the_last", 149, Move::Forward, 0, 150},
};

class PausedMove : public Reordered,
                   public ::testing::WithParamInterface<std::tuple<NumberedRecording, MoveCase>> {};

TEST_P(PausedMove, ShowsThePictureOfTheFrameAskedForAlone)
{
    const auto& [r, c] = GetParam();
    Open(r);
    ASSERT_TRUE(HoldAt(c.from));
    EXPECT_EQ(Tavlo_MP4Play_GetCurrentFrameNum(kPort), c.from);
    const size_t mark = watch.Mark();
    ASSERT_EQ(Ask(c.move, c.value), 1);
    ASSERT_TRUE(WaitServed());
    ASSERT_TRUE(watch.WaitShownSince(mark, c.shown, 5s));
    std::this_thread::sleep_for(150ms); // repaints
    std::vector<int> shown = Distinct(watch.ShownSince(mark));
    if (!shown.empty() && shown.front() == int(c.from))
        shown.erase(shown.begin()); // repaints before the request was served
    EXPECT_EQ(shown, std::vector<int>{c.shown});
    EXPECT_EQ(Tavlo_MP4Play_GetCurrentFrameNum(kPort), uint32_t(c.shown));
    EXPECT_EQ(port.m_Play.m_bPause.load(), 1);
    if (r.bframes == 0) {
        EXPECT_EQ(port.m_MP4File.VideoPosition(), OffsetBehind(uint32_t(c.shown)))
            << "frames read beyond the one shown";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, PausedMove,
    ::testing::Combine(::testing::ValuesIn(kRecordings), ::testing::ValuesIn(kMoves)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ---- Steps one after another ---------------------------------------------------------------

struct StepRunCase {
    const char* name;
    uint32_t from;
    Move move;
    int steps;
    std::vector<int> shown; // from the held picture on
};

const StepRunCase kStepRuns[] = {
    // To the end: the last picture, then nothing more.
    {"forward_to_the_end", 146, Move::Forward, 6, {146, 147, 148, 149, 150}},
    {"forward_over_the_first_key_frames", 47, Move::Forward, 4, {47, 48, 49, 50, 51}},
    {"back_over_key_frame_100", 103, Move::Back, 5, {103, 102, 101, 100, 99, 98}},
    {"back_over_key_frame_50", 52, Move::Back, 4, {52, 51, 50, 49, 48}},
};

class StepRun : public Reordered,
                public ::testing::WithParamInterface<std::tuple<NumberedRecording, StepRunCase>> {};

TEST_P(StepRun, EachStepShowsTheNextPictureInTurn)
{
    const auto& [r, c] = GetParam();
    Open(r);
    ASSERT_TRUE(HoldAt(c.from));
    const size_t mark = watch.Mark();
    for (int step = 0; step < c.steps; ++step) {
        ASSERT_EQ(Ask(c.move, 0), 1);
        ASSERT_TRUE(WaitServed());
    }
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(Distinct(watch.ShownSince(mark)), c.shown);
    EXPECT_EQ(Tavlo_MP4Play_GetCurrentFrameNum(kPort), uint32_t(c.shown.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, StepRun,
    ::testing::Combine(::testing::ValuesIn(kRecordings), ::testing::ValuesIn(kStepRuns)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ---- On the way and after ------------------------------------------------------------------

class EachRecording : public Reordered,
                      public ::testing::WithParamInterface<NumberedRecording> {};

// On a port that plays, play goes on from the picture behind the target, every picture
// in turn, each while the current frame is its own.
TEST_P(EachRecording, APlayingPortPlaysOnFromBehindTheTarget)
{
    Open(GetParam());
    WatchCurrentFrame();
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, window), 1);
    ASSERT_TRUE(watch.WaitShownCount(3, 10s));
    const size_t mark = watch.Mark();
    ASSERT_EQ(Tavlo_MP4Play_SetCurrentFrameNum(kPort, 107), 1);
    ASSERT_TRUE(watch.WaitShownSince(mark, 115, 5s));
    Tavlo_MP4Play_Stop(kPort);
    std::vector<int> shown = watch.ShownSince(mark);
    const auto at = std::find(shown.begin(), shown.end(), 107);
    ASSERT_NE(at, shown.end());
    for (auto it = shown.begin(); it != at; ++it)
        EXPECT_LT(*it, 100) << "normal play before the seek";
    std::vector<int> after(at, shown.end());
    after.resize(9);
    EXPECT_EQ(after, (std::vector<int>{107, 108, 109, 110, 111, 112, 113, 114, 115}));
    ExpectEachPictureWasTheCurrentFrame();
}

// A position set while the port plays: nothing the decoder held from before the move
// comes out behind it; play goes on from the landing key frame's picture, every picture
// while the current frame is its own.
TEST_P(EachRecording, APositionSetWhilePlayingGoesOnFromTheKeyFrame)
{
    Open(GetParam());
    WatchCurrentFrame();
    ASSERT_EQ(Tavlo_MP4Play_Play(kPort, window), 1);
    ASSERT_TRUE(watch.WaitShownCount(5, 10s));
    const size_t mark = watch.Mark();
    ASSERT_EQ(Tavlo_MP4Play_SetPlayPos(kPort, 0.67f), 1); // frame 101: key frame 100 (99)
    ASSERT_TRUE(watch.WaitShownSince(mark, 105, 10s));
    Tavlo_MP4Play_Stop(kPort);
    const std::vector<int> shown = watch.ShownSince(mark);
    const auto at = std::find(shown.begin(), shown.end(), 100);
    ASSERT_NE(at, shown.end());
    for (auto it = shown.begin(); it != at; ++it)
        EXPECT_LT(*it, 50) << "before the move";
    for (auto it = at; it + 1 != shown.end() && *it < 105; ++it)
        EXPECT_EQ(*(it + 1), *it + 1);
    ExpectEachPictureWasTheCurrentFrame();
}

// Decode-callback mode: a seek hands the target's picture alone over.
TEST_P(EachRecording, DecodeCallbackModeHandsTheTargetAlone)
{
    Open(GetParam());
    ASSERT_TRUE(HoldAt(30));
    watch.WatchDecoded();
    const size_t decodedBefore = watch.Decoded().size();
    ASSERT_EQ(Tavlo_MP4Play_SetCurrentFrameNum(kPort, 57), 1);
    ASSERT_TRUE(WaitServed());
    const std::vector<int> decoded = watch.Decoded();
    EXPECT_EQ(std::vector<int>(decoded.begin() + long(decodedBefore), decoded.end()),
              std::vector<int>{57});
    EXPECT_EQ(Tavlo_MP4Play_GetCurrentFrameNum(kPort), 57u);
}

// Fast-back play shows the key frames 100, 50 and 0 from frame 120.
TEST_P(EachRecording, FastBackShowsTheKeyFramesBefore)
{
    Open(GetParam());
    ASSERT_TRUE(HoldAt(120));
    const size_t mark = watch.Mark();
    static std::atomic<int> ends{0};
    ends = 0;
    port.m_Callbacks.m_pfnFastBackEnd = [](int32_t p) {
        if (p == int32_t(kPort))
            ++ends;
    };
    port.m_Play.m_bFastBackFast = 1;
    port.m_Play.m_bFastBack = 1;
    ASSERT_TRUE(WaitUntil([] { return ends.load() >= 2; }, 10s));
    port.m_Play.m_bFastBack = 0;
    std::vector<int> shown = Distinct(watch.ShownSince(mark));
    shown.erase(std::remove(shown.begin(), shown.end(), 120), shown.end());
    EXPECT_EQ(shown, (std::vector<int>{100, 50, 0}));
}

INSTANTIATE_TEST_SUITE_P(Recordings, EachRecording, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
