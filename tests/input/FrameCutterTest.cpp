/*
 * Feeds runs of stream bytes, cut at chosen places, to a FrameCutter and checks which frames come
 * out, which state the cutter is left in and whether it reports a lost stream. The fixture's
 * callback copies the frames into a list, and taking that list empties it, so a later check sees
 * only newer frames. The expectations rest on one rule: a complete frame is handed on only when a
 * valid header follows it, so the last frame of the input stays held. A header is 36 bytes long,
 * and the offsets are reckoned from that.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "InputTestSupport.h"
#include "StreamBytes.h"
#include "input/FrameCutter.h"

namespace {

using namespace tavlo;
using namespace tavlo::rec;
using tavlo::test::ExpectFrames;
using tavlo::test::Stream;
using tavlo::test::Taken;
using State = FrameCutter::State;
using Result = FrameCutter::Result;

// ResetTest uses these strings as test names, where GoogleTest accepts only letters, digits and
// underscores. A new state needs a case here, or it is printed as "?".
const char* StateName(State state)
{
    switch (state) {
    case State::Searching: return "Searching";
    case State::ReadingPayload: return "ReadingPayload";
    case State::HeaderPending: return "HeaderPending";
    }
    return "?";
}

class FrameCutterTest : public ::testing::Test {
protected:
    Result Run(const std::vector<uint8_t>& bytes)
    {
        return cutter.Cut(bytes.data(), uint32_t(bytes.size()));
    }
    // The frames handed on since the last call.
    std::vector<Taken> Out() { return std::exchange(out, {}); }

    // Declared before cutter, so it is built first and destroyed last: the callback below writes
    // to it.
    std::vector<Taken> out;
    FrameCutter cutter{[this](_frame&& frame) {
        const uint8_t* bytes = frame.payload.get();
        // An empty frame must carry a payload pointer too. A failed assertion leaves only this
        // callback, so the frame is then missing from out.
        ASSERT_NE(bytes, nullptr);
        out.push_back(Taken{frame.header,
                            std::vector<uint8_t>(bytes, bytes + frame.header.dataLen)});
    }};
};

TEST_F(FrameCutterTest, AWholeHeaderOfAnEmptyFrameIsHeldUntilTheNextHeader)
{
    Stream s;
    s.Video(0, 0, 1);
    s.Video(1, 50);
    // The first 36 bytes are exactly frame 0's header. With no payload to wait for the frame is
    // complete at once, yet it still needs the next header to release it.
    ASSERT_EQ(Run(s.Slice(0, 36)), Result::Cut);
    EXPECT_TRUE(Out().empty());
    EXPECT_EQ(cutter.GetState(), State::HeaderPending); // the empty frame is held back
    ASSERT_EQ(Run(s.Slice(36, s.Bytes().size())), Result::Cut);
    ExpectFrames(s, Out(), {0});
}

TEST_F(FrameCutterTest, TheLastFrameOfARunIsHeldBack)
{
    Stream s;
    for (uint32_t n = 0; n < 4; ++n)
        s.Video(n, 200 + n);
    // The frames start at 0, 236, 473 and 711. This run ends at 711, so no header follows frame 2
    // yet; the header at 711 releases it in the second run.
    ASSERT_EQ(Run(s.Slice(0, s.Offset(3))), Result::Cut);
    ExpectFrames(s, Out(), {0, 1});
    ASSERT_EQ(Run(s.Slice(s.Offset(3), s.Bytes().size())), Result::Cut);
    ExpectFrames(s, Out(), {2});
    EXPECT_EQ(cutter.GetState(), State::HeaderPending);
}

class HeaderSplitTest : public FrameCutterTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(HeaderSplitTest, ASplitHeaderIsAssembledAsIfWhole)
{
    Stream s;
    s.Video(0, 120, 1);
    s.Video(1, 300);
    s.Audio(0);
    s.Video(2, 40);
    // Frame 0 takes 36 + 120 bytes, so the second header starts at 156. A parameter of 0 cuts
    // right in front of it, 10 leaves 26 header bytes to the next run, and 36 cuts right behind
    // it.
    const uint32_t cut = s.Offset(1) + GetParam(); // inside the second header
    ASSERT_EQ(Run(s.Slice(0, cut)), Result::Cut);
    ASSERT_EQ(Run(s.Slice(cut, s.Bytes().size())), Result::Cut);
    ExpectFrames(s, Out(), {0, 1, 2});
}

INSTANTIATE_TEST_SUITE_P(Splits, HeaderSplitTest, ::testing::Values(0u, 1u, 10u, 26u, 35u, 36u),
                         [](const auto& info) {
                             return "After" + std::to_string(info.param) + "Bytes";
                         });

class RunSizeTest : public FrameCutterTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(RunSizeTest, EveryFrameButTheLastComesOutWholeInStreamOrder)
{
    RecordingPlan plan;
    plan.withHead = false;
    plan.videoFrames = 30;
    plan.audioCodecs = {1, 9};
    const Recording rec = tavlo::test::PatternRecording(plan, 10, 3000, 700);
    for (const auto& run : SplitRuns(rec.bytes, GetParam())) {
        // A skipped tail is shorter than one header, so it lies wholly inside the last frame,
        // which is not expected to come out anyway.
        if (run.size() < 36)
            continue; // never the case for the sizes below but the last
        ASSERT_EQ(cutter.Cut(run.data(), uint32_t(run.size())), Result::Cut);
    }
    const std::vector<Taken> taken = Out();
    ASSERT_EQ(taken.size(), rec.frames.size() - 1);
    for (size_t i = 0; i < taken.size(); ++i) {
        const WrittenFrame& w = rec.frames[i];
        ASSERT_EQ(std::memcmp(&taken[i].header, &w.header, 36), 0) << i;
        ASSERT_EQ(taken[i].payload.size(), w.header.dataLen) << i;
        ASSERT_EQ(std::memcmp(taken[i].payload.data(), rec.bytes.data() + w.offset + 36,
                              w.header.dataLen),
                  0)
            << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunSizeTest,
                         ::testing::Values(size_t(36), size_t(37), size_t(100), size_t(1000),
                                           size_t(4096), size_t(65536), size_t(1) << 20),
                         [](const auto& info) { return std::to_string(info.param) + "Bytes"; });

TEST_F(FrameCutterTest, GarbageWithoutStartCodeLosesTheStream)
{
    Stream s;
    s.Video(0, 100);
    s.Video(1, 1000);
    // Inside a payload the bytes are taken as they come: no search, nothing lost.
    ASSERT_EQ(Run(s.Slice(0, s.Offset(1) + 36 + 10)), Result::Cut);
    RecordingBuilder g;
    g.Garbage(100);
    // Frame 1 had 10 of its 1,000 payload bytes; the garbage makes it 110, and the cutter goes on
    // waiting for the rest.
    EXPECT_EQ(Run(g.Bytes()), Result::Cut);
    EXPECT_EQ(cutter.GetState(), State::ReadingPayload);
    // Once searching, garbage finds nothing.
    cutter.Reset();
    EXPECT_EQ(Run(g.Bytes()), Result::LostSync);
    EXPECT_EQ(cutter.GetState(), State::Searching);
    ExpectFrames(s, Out(), {0});
}

TEST_F(FrameCutterTest, AStartCodeInTheLastFourBytesIsMissed)
{
    Stream s;
    for (uint32_t n = 0; n < 3; ++n)
        s.Video(n, 80);
    RecordingBuilder first;
    first.Garbage(60);
    first.Raw(s.Bytes().data(), 4); // the first frame's start code ends the run
    ASSERT_EQ(Run(first.Bytes()), Result::LostSync);
    EXPECT_EQ(cutter.GetState(), State::Searching);
    // Nothing of the four bytes was kept, so frame 0 goes on here without its start code and the
    // search runs on to frame 1.
    ASSERT_EQ(Run(s.Slice(4, s.Bytes().size())), Result::Cut);
    ExpectFrames(s, Out(), {1}); // frame 0 is lost; frame 2 is held back
}

struct LimitCase {
    uint32_t dataLen;
    State after;
    Result result;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << "dataLen " << c.dataLen << ": " << StateName(c.after);
}

class CutLimitTest : public FrameCutterTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CutLimitTest, AHeaderFoundBySearchMayAnnounceAtMost1024000Bytes)
{
    Stream s;
    s.b.Frame(MakeVideoHeader(1, 0, 1, 0, GetParam().dataLen, 16, 16)); // header only
    s.Video(1, 10);
    s.Video(2, 10);
    // The run ends 200 bytes behind the first header, far inside the announced payload, so the two
    // short frames do not reach the cutter. An accepted header leaves it reading; a refused one
    // leaves only 200 bytes to search.
    const std::vector<uint8_t> run(s.Bytes().begin(), s.Bytes().begin() + 36 + 200);
    ASSERT_EQ(Run(run), GetParam().result);
    EXPECT_EQ(cutter.GetState(), GetParam().after);
    EXPECT_TRUE(Out().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CutLimitTest,
    ::testing::Values(LimitCase{1024000, State::ReadingPayload, Result::Cut},
                      LimitCase{1024001, State::Searching, Result::LostSync}),
    [](const auto& info) { return "DataLen" + std::to_string(info.param.dataLen); });

TEST_F(FrameCutterTest, AFailingHeaderBehindAPayloadDiscardsThatFrame)
{
    Stream s;
    s.Video(0, 100);
    s.Video(1, 100);
    FrameHeader broken = MakeVideoHeader(2, 2, 1, 0, 2000000, 16, 16); // too long
    s.b.Frame(broken, nullptr, 0);
    s.Video(3, 100);
    s.Video(4, 100);
    s.Video(5, 100);
    // Frame 1 is complete when 2 fails; the stream is not lost, the run just ends.
    ASSERT_EQ(Run(s.Slice(0, s.Offset(3))), Result::Cut);
    EXPECT_EQ(cutter.GetState(), State::Searching);
    ASSERT_EQ(Run(s.Slice(s.Offset(3), s.Bytes().size())), Result::Cut);
    // Header 1 had released frame 0 before header 2 failed. Frame 5 is whole but has no header
    // behind it.
    ExpectFrames(s, Out(), {0, 3, 4});
}

TEST_F(FrameCutterTest, ABadHeaderCompletingAPartialOneDiscardsTheHeldFrame)
{
    Stream s;
    s.Video(0, 100);
    s.Video(1, 100);
    s.Video(2, 100);
    std::vector<uint8_t> bytes = s.Bytes();
    // Read little-endian, the length changes from 100 to 0x7F0000FF, about 2.1 billion, far above
    // the limit of 1,024,000.
    bytes[s.Offset(1) + 20] = 0xFF; // dataLen of frame 1 becomes huge
    bytes[s.Offset(1) + 23] = 0x7F;
    ASSERT_EQ(cutter.Cut(bytes.data(), s.Offset(1) + 10), Result::Cut);
    ASSERT_EQ(cutter.Cut(bytes.data() + s.Offset(1) + 10,
                         uint32_t(bytes.size() - s.Offset(1) - 10)),
              Result::Cut);
    EXPECT_TRUE(Out().empty());
    // Frame 2 stands intact behind the bad header. Had the cutter searched on in the same run, it
    // would now hold that frame in HeaderPending.
    EXPECT_EQ(cutter.GetState(), State::Searching);
}

struct HeldCase {
    uint32_t into; // bytes of the second frame in the first run
    State state;
    std::vector<size_t> before; // frames handed on by the first run
};

void PrintTo(const HeldCase& c, std::ostream* os)
{
    *os << c.into << " bytes into the second frame: " << StateName(c.state);
}

class ResetTest : public FrameCutterTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(ResetTest, AResetGivesUpWhatTheCutterHeldAndSearchesAgain)
{
    Stream s;
    for (uint32_t n = 0; n < 4; ++n)
        s.Video(n, 100);
    // The second frame starts at 136. With 10 the run stops inside its header and frame 0 is still
    // held; with 50 it stops 14 bytes into the payload and frame 0 is out.
    const uint32_t cut = s.Offset(1) + GetParam().into;
    ASSERT_EQ(Run(s.Slice(0, cut)), Result::Cut);
    EXPECT_EQ(cutter.GetState(), GetParam().state);
    ExpectFrames(s, Out(), GetParam().before);
    cutter.Reset();
    EXPECT_EQ(cutter.GetState(), State::Searching);
    // Frame 1 began before the reset and is lost; the search finds frame 2.
    ASSERT_EQ(Run(s.Slice(cut, s.Bytes().size())), Result::Cut);
    ExpectFrames(s, Out(), {2});
}

INSTANTIATE_TEST_SUITE_P(Held, ResetTest,
                         ::testing::Values(HeldCase{10, State::HeaderPending, {}},
                                           HeldCase{50, State::ReadingPayload, {0}}),
                         [](const auto& info) {
                             // Test names must differ within a suite, so two cases with the same
                             // state would clash here.
                             return std::string(StateName(info.param.state));
                         });

} // namespace
