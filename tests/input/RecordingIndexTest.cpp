// The recording's index alone, built over writer recordings and hand-made byte runs
// as the reader builds it at open: the head and the walk to the first key frame, the
// totals from the tail, the entries from the first key frame on, the lookups, and
// what a close and an open clear.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BuiltIndex.h"
#include "InputTestSupport.h"
#include "KeyFrameLookups.h"
#include "input/RecordingIndex.h"

namespace {

using namespace tavlo;
using namespace tavlo::rec;
using tavlo::test::BuildIndex;
using tavlo::test::BuiltIndex;
using tavlo::test::TempDir;
using Begun = RecordingIndex::Begun;
using Lookup = RecordingIndex::Lookup;

BuiltIndex Build(const std::vector<uint8_t>& bytes)
{
    TempDir dir;
    return BuildIndex(dir.Write("i.rec", bytes));
}

bool AllZero(const RecordingIndex& index, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!tavlo::test::SamePos(index.Entries()[i], FramePos{0, 0, 0}))
            return false;
    return true;
}

// A hand-made run of bytes and what the walk from its head makes of it.
struct BeginCase {
    const char* name;
    std::function<void(RecordingBuilder&)> write;
    Begun begun;
    int firstKey; // index into the builder's frames of the first key frame; -1: none
    int totalsOf; // index of the frame the totals come from; -1: totals 0
};

void PrintTo(const BeginCase& c, std::ostream* os)
{
    *os << c.name;
}

void Frames(RecordingBuilder& b, uint32_t from, uint32_t to, uint32_t keyAt = ~0u,
            uint32_t secondKeyAt = ~0u)
{
    for (uint32_t n = from; n < to; ++n) {
        const uint32_t type = n == keyAt || n == secondKeyAt ? 1 : 2;
        b.Frame(MakeVideoHeader(type, n, 20, n * 40000, 300 + n, 352, 288));
    }
}

const BeginCase kBeginCases[] = {
    {"EmptyFile", [](RecordingBuilder&) {}, Begun::NoHead, -1, -1},
    {"GarbageWithoutHead", [](RecordingBuilder& b) { b.Garbage(6000); }, Begun::NoHead, -1, -1},
    {"HeadCutShort",
     [](RecordingBuilder& b) {
         b.Garbage(4000);
         b.Head(MakeSysHead(1));
         b.Cut(10);
     },
     Begun::NoHead, -1, -1},
    {"HeadWithoutFrames",
     [](RecordingBuilder& b) {
         b.Head(MakeSysHead(1));
         b.Garbage(4000);
     },
     Begun::AtMostOneKeyFrame, -1, -1},
    // Without a key frame the origin is all zero.
    {"NoKeyFrame",
     [](RecordingBuilder& b) {
         b.Head(MakeSysHead(1));
         Frames(b, 3, 12);
     },
     Begun::AtMostOneKeyFrame, -1, 8},
    {"OneKeyFrameBehindDeltas",
     [](RecordingBuilder& b) {
         b.Head(MakeSysHead(3));
         Frames(b, 0, 12, 4);
     },
     Begun::AtMostOneKeyFrame, 4, 11},
    {"OneKeyFrameThenAudio",
     [](RecordingBuilder& b) {
         b.Head(MakeSysHead(3));
         Frames(b, 0, 6, 0);
         b.Frame(MakeAudioHeader(1, 70, 21, 0, 320));
     },
     Begun::AtMostOneKeyFrame, 0, 6},
    // The last frame's payload or header is cut off: the one before it counts.
    {"PayloadCutAtTheEnd",
     [](RecordingBuilder& b) {
         b.Head(MakeSysHead(1));
         Frames(b, 0, 12, 0);
         b.Cut(5);
     },
     Begun::AtMostOneKeyFrame, 0, 10},
    {"HeaderCutAtTheEnd",
     [](RecordingBuilder& b) {
         b.Head(MakeSysHead(1));
         Frames(b, 0, 12, 0);
         b.Cut(300 + 11 + 20);
     },
     Begun::AtMostOneKeyFrame, 0, 10},
    // A lone header cut off by the end counts for nothing.
    {"OnlyACutFrame",
     [](RecordingBuilder& b) {
         b.Garbage(4000);
         b.Head(MakeSysHead(1));
         Frames(b, 0, 1, 0);
         b.Cut(100);
     },
     Begun::AtMostOneKeyFrame, 0, -1},
    {"TwoKeyFrames",
     [](RecordingBuilder& b) {
         b.Head(MakeSysHead(1));
         Frames(b, 0, 12, 2, 7);
     },
     Begun::SecondKeyFrame, 2, -1},
};

class BeginTest : public ::testing::TestWithParam<BeginCase> {};

TEST_P(BeginTest, TheWalkFromTheHeadFindsTheOriginAndTheTotals)
{
    const BeginCase& c = GetParam();
    RecordingBuilder b;
    c.write(b);
    TempDir dir;
    const std::string path = dir.Write("b.rec", b.Bytes());
    platform::File file;
    ASSERT_TRUE(file.Open(path.c_str()));
    auto index = std::make_unique<RecordingIndex>();
    ASSERT_EQ(index->Begin(file, b.Size()), c.begun);
    if (c.begun == Begun::NoHead)
        return;
    const std::vector<WrittenFrame>& frames = b.Frames();
    const FrameHeader origin = c.firstKey >= 0 ? frames[size_t(c.firstKey)].header : FrameHeader{};
    const FrameHeader got = index->Origin();
    EXPECT_EQ(std::memcmp(&origin, &got, sizeof origin), 0) << "origin";
    // Without a key frame the readers start behind the head.
    const uint32_t headAt = frames.empty() ? 0 : frames[0].offset - kSysHeadLen;
    EXPECT_EQ(index->FirstKeyPos(),
              c.firstKey >= 0 ? frames[size_t(c.firstKey)].offset : headAt + kSysHeadLen);
    EXPECT_EQ(index->Head().streamKind, LoadSysHead(b.Bytes().data() + headAt).streamKind);
    if (c.begun == Begun::SecondKeyFrame)
        return;
    // At most one key frame: the index is complete.
    EXPECT_EQ(index->Count(), RecordingIndex::kCapacity - 1);
    EXPECT_TRUE(AllZero(*index, index->Count()));
    if (c.totalsOf < 0) {
        EXPECT_EQ(index->TotalFrames(), 0u);
        EXPECT_EQ(index->TotalTime(), 0u);
    } else {
        const FrameHeader& last = frames[size_t(c.totalsOf)].header;
        EXPECT_EQ(index->TotalFrames(), last.frameNum - origin.frameNum);
        EXPECT_EQ(index->TotalTime(), RelativeMs(last, origin));
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, BeginTest, ::testing::ValuesIn(kBeginCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingIndex, WithoutEntriesNothingIsFound)
{
    auto index = std::make_unique<RecordingIndex>();
    FramePos pos{7, 7, 7};
    for (Lookup rule : {Lookup::AtOrBefore, Lookup::Next, Lookup::NextOrNone})
        for (uint32_t type : {1u, 2u})
            EXPECT_FALSE(index->Find(0, type, rule, pos));
    EXPECT_TRUE(tavlo::test::SamePos(pos, FramePos{7, 7, 7}));
}

TEST(RecordingIndex, OneKeyFrameGivesZeroEntries)
{
    RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = 30;
    const BuiltIndex built = Build(tavlo::test::PatternRecording(plan, 1000).bytes);
    ASSERT_TRUE(built.taken);
    ASSERT_EQ(built.begun, Begun::AtMostOneKeyFrame);
    const RecordingIndex& index = *built.index;
    EXPECT_EQ(index.Count(), 35999u);
    EXPECT_TRUE(AllZero(index, RecordingIndex::kCapacity));
    EXPECT_EQ(index.TotalFrames(), 29u);
    EXPECT_EQ(index.TotalTime(), 29u * 40);
    const FramePos zero{0, 0, 0};
    FramePos pos{9, 9, 9};
    ASSERT_TRUE(index.Find(10, 1, Lookup::AtOrBefore, pos));
    EXPECT_TRUE(tavlo::test::SamePos(pos, zero));
    pos = FramePos{9, 9, 9};
    ASSERT_TRUE(index.Find(10, 1, Lookup::Next, pos));
    EXPECT_TRUE(tavlo::test::SamePos(pos, zero));
    EXPECT_FALSE(index.Find(0, 1, Lookup::NextOrNone, pos));
    pos = FramePos{9, 9, 9};
    ASSERT_TRUE(index.Find(0, 2, Lookup::NextOrNone, pos));
    EXPECT_TRUE(tavlo::test::SamePos(pos, zero));
}

// How a file with two key frames ends, for the tail scan that takes its totals.
enum class Ending {
    AudioLast,         // audio frames follow the last video frame
    LongVideoLast,     // the last frame's payload fills the last 1,024 bytes
    LastPayloadCut,    // the last video frame's payload is cut short
    LastHeaderCut,     // the file ends 20 bytes into a video header
    FourTrailingBytes, // four bytes without a start code follow the last frame
};

struct TailCase {
    const char* name;
    uint32_t kind;
    Ending ending;
    int opens;
    uint32_t frames, ms; // the totals
};

void PrintTo(const TailCase& c, std::ostream* os)
{
    *os << "kind " << c.kind << ": ";
    if (c.opens)
        *os << c.frames << " frames, " << c.ms << " ms";
    else
        *os << "refused";
}

// Key frames 0 and 1 and video frames up to 9 from 10 s at 40 ms, audio frames 100
// to 104 from 11 s, then the ending. Kinds 1 and 3 take the totals from the last
// video header of the last 512,000 bytes (here the whole file), kind 2 from the last
// header of any kind in the last 1,024 bytes.
std::vector<uint8_t> TailFile(uint32_t kind, Ending ending)
{
    RecordingBuilder b;
    b.Head(MakeSysHead(kind));
    for (uint32_t n = 0; n < 10; ++n)
        b.Frame(MakeVideoHeader(n < 2 ? 1 : 2, n, 10, n * 40000, 500, 352, 288));
    for (uint32_t i = 0; i < 5; ++i)
        b.Frame(MakeAudioHeader(1, 100 + i, 11, i * 40000, 300));
    switch (ending) {
    case Ending::AudioLast:
        break;
    case Ending::LongVideoLast:
        b.Frame(MakeVideoHeader(2, 50, 12, 0, 2000, 352, 288));
        break;
    case Ending::LastPayloadCut:
        b.Frame(MakeVideoHeader(2, 60, 13, 0, 500, 352, 288));
        b.Cut(100);
        break;
    case Ending::LastHeaderCut:
        b.Frame(MakeVideoHeader(2, 60, 13, 0, 500, 352, 288));
        b.Cut(500 + 16);
        break;
    case Ending::FourTrailingBytes:
        b.Garbage(4);
        break;
    }
    return b.Bytes();
}

class TailScanTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(TailScanTest, TheTotalsComeFromTheHeadersThatCountForTheKind)
{
    const TailCase& c = GetParam();
    const BuiltIndex built = Build(TailFile(c.kind, c.ending));
    ASSERT_EQ(built.begun, Begun::SecondKeyFrame);
    ASSERT_EQ(built.taken, c.opens == 1);
    if (!c.opens)
        return;
    EXPECT_EQ(built.index->Count(), 2u);
    EXPECT_EQ(built.index->TotalFrames(), c.frames);
    EXPECT_EQ(built.index->TotalTime(), c.ms);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TailScanTest,
    ::testing::Values(TailCase{"AudioLastKind1", 1, Ending::AudioLast, 1, 9, 360},
                      TailCase{"AudioLastKind3", 3, Ending::AudioLast, 1, 9, 360},
                      TailCase{"AudioLastKind2", 2, Ending::AudioLast, 1, 104, 1160},
                      TailCase{"LongVideoLastKind1", 1, Ending::LongVideoLast, 1, 50, 2000},
                      // No header begins in the last 1,024 bytes: nothing counts.
                      TailCase{"LongVideoLastKind2", 2, Ending::LongVideoLast, 0, 0, 0},
                      // A whole header counts although its payload runs past the end.
                      TailCase{"LastPayloadCutKind3", 3, Ending::LastPayloadCut, 1, 60, 3000},
                      TailCase{"LastPayloadCutKind2", 2, Ending::LastPayloadCut, 1, 60, 3000},
                      TailCase{"LastHeaderCutKind1", 1, Ending::LastHeaderCut, 1, 9, 360},
                      TailCase{"LastHeaderCutKind2", 2, Ending::LastHeaderCut, 1, 104, 1160},
                      TailCase{"FourTrailingBytesKind1", 1, Ending::FourTrailingBytes, 1, 9, 360},
                      TailCase{"FourTrailingBytesKind2", 2, Ending::FourTrailingBytes, 1, 104,
                               1160}),
    [](const auto& info) { return std::string(info.param.name); });

struct DamageCase {
    const char* name;
    std::vector<Damage> damage;
    uint32_t entries;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.entries << " key frames indexed";
}

class DamagedIndexTest : public ::testing::TestWithParam<DamageCase> {};

// The pass does not resynchronise: damage ends the entries there.
TEST_P(DamagedIndexTest, DamageEndsTheEntries)
{
    const DamageCase& c = GetParam();
    const Recording rec = tavlo::test::DamagedRecording(c.damage);
    const BuiltIndex built = Build(rec.bytes);
    ASSERT_TRUE(built.taken);
    ASSERT_EQ(built.index->Count(), c.entries);
    const auto keys = tavlo::test::KeyFrames(rec.frames);
    for (uint32_t i = 0; i < c.entries; ++i)
        EXPECT_TRUE(tavlo::test::SamePos(built.index->Entries()[i],
                                         tavlo::test::ExpectedPos(keys[i], keys[0].header)))
            << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedIndexTest,
    ::testing::Values(
        DamageCase{"Clean", {}, 5},
        DamageCase{"GarbageBetweenFrames", {{DamageKind::Garbage, 15, 1000}}, 2},
        DamageCase{"HeaderWithoutStartCode", {{DamageKind::NoStartCode, 20, 0}}, 2},
        DamageCase{"VideoFrameOfTheLimit", {{DamageKind::Oversize, 33, 1048576}}, 5},
        DamageCase{"VideoFrameAboveTheLimit", {{DamageKind::Oversize, 33, 1048577}}, 5},
        // A length that runs past the file's end or past 2^32 - 1.
        DamageCase{"LengthPastTheEnd", {{DamageKind::WrongLength, 25, 100000000}}, 3},
        DamageCase{"LengthPastTwoToThe32", {{DamageKind::WrongLength, 25, 0xFFFFFF00u}}, 3},
        DamageCase{"TailCutInAPayload", {{DamageKind::CutEnd, 0, 100}}, 5},
        DamageCase{"TailCutInAHeader", {{DamageKind::CutEnd, 0, 200 + 20}}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingIndex, HoldsTheFirst36000KeyFrames)
{
    RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = 36001;
    const Recording rec = tavlo::test::PatternRecording(plan, 1, 8, 8);
    const BuiltIndex built = Build(rec.bytes);
    ASSERT_TRUE(built.taken);
    const RecordingIndex& index = *built.index;
    ASSERT_EQ(index.Count(), RecordingIndex::kCapacity);
    EXPECT_EQ(index.TotalFrames(), 36000u);
    const FrameHeader& origin = rec.frames[0].header;
    const FramePos last = tavlo::test::ExpectedPos(rec.frames[35999], origin);
    EXPECT_TRUE(tavlo::test::SamePos(index.Entries()[35999], last));
    FramePos pos{};
    ASSERT_TRUE(index.Find(36000, 1, Lookup::Next, pos));
    EXPECT_TRUE(tavlo::test::SamePos(pos, last));
    ASSERT_TRUE(index.Find(36000, 1, Lookup::AtOrBefore, pos));
    EXPECT_TRUE(tavlo::test::SamePos(pos, last));
    EXPECT_FALSE(index.Find(35999, 1, Lookup::NextOrNone, pos));
}

// Recordings of pattern and encoded video, with audio between the frames: one entry
// per key frame the writer wrote, in file order.
TEST(RecordingIndex, EntriesAreTheWrittenKeyFrames)
{
    struct Source {
        const char* name;
        std::function<std::unique_ptr<VideoSource>()> make;
    };
    const Source sources[] = {
        {"pattern", [] { return std::make_unique<PatternVideoSource>(704, 576, 7, 9000, 2500); }},
        {"h264", [] { return MakeVideoSource(VideoCodec::H264, 176, 144, 12); }},
        {"h265", [] { return MakeVideoSource(VideoCodec::H265, 176, 144, 12); }},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        std::unique_ptr<VideoSource> video = s.make();
        ASSERT_NE(video, nullptr);
        RecordingPlan plan;
        plan.videoFrames = 60;
        plan.audioCodecs = {1, 9};
        const Recording rec = WriteRecording(plan, *video);
        const auto keys = tavlo::test::KeyFrames(rec.frames);
        ASSERT_GE(keys.size(), 5u);
        const BuiltIndex built = Build(rec.bytes);
        ASSERT_TRUE(built.taken);
        ASSERT_EQ(built.index->Count(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_TRUE(tavlo::test::SamePos(built.index->Entries()[i],
                                             tavlo::test::ExpectedPos(keys[i], keys[0].header)))
                << "entry " << i;
        EXPECT_EQ(built.index->TotalFrames(), 59u);
    }
}

class IndexLookupTest : public ::testing::TestWithParam<tavlo::test::LookupCase> {
protected:
    static void SetUpTestSuite()
    {
        s_rec = new Recording(tavlo::test::LookupRecording());
        s_built = new BuiltIndex(Build(s_rec->bytes));
    }
    static void TearDownTestSuite()
    {
        delete s_built;
        delete s_rec;
    }
    static Recording* s_rec;
    static BuiltIndex* s_built;
};
Recording* IndexLookupTest::s_rec = nullptr;
BuiltIndex* IndexLookupTest::s_built = nullptr;

TEST_P(IndexLookupTest, AnswersByTheTableOfRules)
{
    using tavlo::test::Which;
    const tavlo::test::LookupCase& c = GetParam();
    ASSERT_TRUE(s_built->taken);
    const RecordingIndex& index = *s_built->index;
    ASSERT_EQ(index.TotalFrames(), 150u);
    ASSERT_EQ(index.TotalTime(), 6000u);
    const Lookup rule = c.which == Which::Pos    ? Lookup::AtOrBefore
                        : c.which == Which::Next ? Lookup::Next
                                                 : Lookup::NextOrNone;
    FramePos pos{77, 77, 77};
    const bool got = index.Find(c.value, c.type, rule, pos);
    if (c.key < 0) {
        EXPECT_FALSE(got);
        EXPECT_TRUE(tavlo::test::SamePos(pos, FramePos{77, 77, 77}));
        return;
    }
    ASSERT_TRUE(got);
    const auto keys = tavlo::test::KeyFrames(s_rec->frames);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_TRUE(tavlo::test::SamePos(pos, tavlo::test::ExpectedPos(keys[size_t(c.key)],
                                                                   s_rec->frames[0].header)));
}

INSTANTIATE_TEST_SUITE_P(Table, IndexLookupTest, ::testing::ValuesIn(tavlo::test::kLookupCases),
                         tavlo::test::LookupCaseName);

// A close keeps the head and the origin but for its frame number; an open starts
// from nothing; the same value is built again over another recording.
TEST(RecordingIndex, ClearKeepsTheHeadAndResetClearsTheOrigin)
{
    TempDir dir;
    const Recording rec = tavlo::test::LookupRecording();
    const std::string path = dir.Write("l.rec", rec.bytes);
    BuiltIndex built;
    BuildIndex(path, built);
    ASSERT_TRUE(built.taken);
    RecordingIndex& index = *built.index;
    const FrameHeader origin = index.Origin();
    ASSERT_EQ(std::memcmp(&origin, &rec.frames[0].header, sizeof origin), 0);

    index.Clear();
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_EQ(index.TotalFrames(), 0u);
    EXPECT_EQ(index.TotalTime(), 0u);
    EXPECT_TRUE(AllZero(index, RecordingIndex::kCapacity));
    FrameHeader kept = origin;
    kept.frameNum = 0;
    const FrameHeader cleared = index.Origin();
    EXPECT_EQ(std::memcmp(&cleared, &kept, sizeof kept), 0);
    EXPECT_EQ(index.Head().streamKind, 3u);
    FramePos pos{};
    EXPECT_FALSE(index.Find(0, 1, Lookup::AtOrBefore, pos));

    index.Reset();
    const FrameHeader none{};
    const FrameHeader reset = index.Origin();
    EXPECT_EQ(std::memcmp(&reset, &none, sizeof none), 0);
    EXPECT_EQ(index.FirstKeyPos(), 0u);

    // Built again over a recording with fewer key frames: no entry of the first stays.
    RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = 40;
    const Recording second = tavlo::test::PatternRecording(plan, 20);
    BuildIndex(dir.Write("o.rec", second.bytes), built);
    ASSERT_TRUE(built.taken);
    ASSERT_EQ(index.Count(), 2u);
    const auto keys = tavlo::test::KeyFrames(second.frames);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(tavlo::test::SamePos(index.Entries()[i],
                                         tavlo::test::ExpectedPos(keys[i], keys[0].header)));
    for (uint32_t i = 2; i < RecordingIndex::kCapacity; ++i)
        ASSERT_TRUE(tavlo::test::SamePos(index.Entries()[i], FramePos{0, 0, 0})) << i;
}

} // namespace
