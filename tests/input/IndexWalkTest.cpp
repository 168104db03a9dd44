// The recording's index, built from blocks of the file, against a plain walk that
// reads one header per read call and moves over every payload: writer recordings of
// small, D1-sized, HD-sized and mixed frames, clean and with every kind of damage the
// writer makes, must give the same key frames at the same positions, and the reader
// must leave both its readers at the first key frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "BuiltIndex.h"
#include "InputTestSupport.h"
#include "PlainIndexWalk.h"
#include "input/MP4File.h"

namespace {

using namespace tavlo;
using namespace tavlo::rec;
using tavlo::test::TempDir;

// Pattern frames whose sizes go round a list that puts headers at every kind of
// place in a block: together, a few bytes apart, across block edges, far apart.
class CyclingSizesSource : public VideoSource {
public:
    uint16_t Width() const override { return 704; }
    uint16_t Height() const override { return 576; }
    bool Next(AccessUnit& out) override
    {
        static constexpr uint32_t kSizes[] = {0,    1,     35,    36,    37,    500,   1000,
                                              4000, 16383, 16384, 16385, 20000, 70000, 150000,
                                              300000, 12,  9000,  600,   33000, 7};
        const uint32_t size = kSizes[m_index % std::size(kSizes)];
        out.key = m_index % 4 == 0;
        out.bytes.assign(size, uint8_t(0x40 + m_index % 7));
        ++m_index;
        return true;
    }

private:
    uint32_t m_index = 0;
};

struct Profile {
    const char* name;
    uint32_t streamKind;
    uint32_t videoFrames;
    uint32_t keyInterval, keyBytes, deltaBytes; // 0 key bytes: the cycling sizes
    std::vector<uint8_t> audioCodecs;
    uint32_t audioIntervalUs;
};

const Profile kProfiles[] = {
    {"small_frames_with_voice", 3, 200, 10, 3000, 700, {1}, 40000},
    {"d1_frames_with_voice", 3, 120, 10, 60000, 20000, {1}, 40000},
    {"hd_frames_with_voice", 3, 40, 10, 300000, 100000, {9}, 40000},
    {"hd_frames_video_only", 1, 40, 10, 300000, 100000, {}, 40000},
    {"mixed_sizes_much_voice", 3, 120, 0, 0, 0, {1, 2, 8}, 10000},
};

struct DamageCase {
    const char* name;
    std::vector<Damage> damage;
};

// Frame 23 (output order) lies behind the second key frame of every profile.
const DamageCase kDamages[] = {
    {"clean", {}},
    {"garbage", {{DamageKind::Garbage, 23, 1000}}},
    {"garbage_short", {{DamageKind::Garbage, 23, 17}}},
    {"no_start_code", {{DamageKind::NoStartCode, 23, 0}}},
    {"wrong_length_longer", {{DamageKind::WrongLength, 23, 5000}}},
    {"wrong_length_shorter", {{DamageKind::WrongLength, 23, 3}}},
    {"wrong_length_past_4_gib", {{DamageKind::WrongLength, 23, 0xFFFFFF00u}}},
    {"oversize", {{DamageKind::Oversize, 23, 1048577}}},
    {"cut_in_a_payload", {{DamageKind::CutEnd, 0, 100}}},
    {"cut_in_a_header", {{DamageKind::CutEnd, 0, 20}}},
    {"everything", {{DamageKind::Garbage, 30, 300}, {DamageKind::Oversize, 26, 200000},
                    {DamageKind::NoStartCode, 40, 0}, {DamageKind::CutEnd, 0, 1}}},
};

Recording Write(const Profile& p, const std::vector<Damage>& damage)
{
    RecordingPlan plan;
    plan.streamKind = p.streamKind;
    plan.videoFrames = p.videoFrames;
    plan.audioCodecs = p.audioCodecs;
    plan.audioIntervalUs = p.audioIntervalUs;
    plan.damage = damage;
    if (p.keyBytes == 0) {
        CyclingSizesSource video;
        return WriteRecording(plan, video);
    }
    PatternVideoSource video(704, 576, p.keyInterval, p.keyBytes, p.deltaBytes);
    return WriteRecording(plan, video);
}

// The first key frame the writer wrote.
const WrittenFrame* FirstKey(const Recording& rec)
{
    for (const WrittenFrame& f : rec.frames)
        if (IsKeyFrame(f.header))
            return &f;
    return nullptr;
}

void ExpectSameIndex(const std::string& path, const Recording& rec)
{
    const WrittenFrame* first = FirstKey(rec);
    ASSERT_NE(first, nullptr);
    const std::vector<FramePos> want = tavlo::test::PlainIndexWalk(path, first->offset, first->header);
    ASSERT_GE(want.size(), 2u) << "the recording must be indexed";

    const tavlo::test::BuiltIndex built = tavlo::test::BuildIndex(path);
    ASSERT_TRUE(built.taken);
    EXPECT_EQ(built.index->FirstKeyPos(), first->offset);
    ASSERT_EQ(built.index->Count(), uint32_t(want.size()));
    const FramePos* index = built.index->Entries();
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_TRUE(tavlo::test::SamePos(index[i], want[i]))
            << "entry " << i << ": frame " << index[i].frameNum << " at " << index[i].filePos
            << ", want frame " << want[i].frameNum << " at " << want[i].filePos;

    auto file = std::make_unique<CMP4File>();
    ASSERT_EQ(file->Open(path.c_str(), 0), 1);
    EXPECT_EQ(file->VideoPosition(), first->offset);
    EXPECT_EQ(file->AudioPosition(), first->offset);
    file->Close();
}

class IndexWalkTest : public ::testing::TestWithParam<std::tuple<Profile, DamageCase>> {};

TEST_P(IndexWalkTest, BlocksGiveThePlainWalksIndex)
{
    const auto& [profile, damage] = GetParam();
    const Recording rec = Write(profile, damage.damage);
    TempDir dir;
    ExpectSameIndex(dir.Write("walk.rec", rec.bytes), rec);
}

INSTANTIATE_TEST_SUITE_P(Recordings, IndexWalkTest,
                         ::testing::Combine(::testing::ValuesIn(kProfiles),
                                            ::testing::ValuesIn(kDamages)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(IndexWalk, AFullIndexEndsWhereThePlainWalksDoes)
{
    // Every frame a key frame of a few bytes: the index fills inside one block.
    RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = 36100;
    PatternVideoSource video(352, 288, 1, 8, 8);
    const Recording rec = WriteRecording(plan, video);
    TempDir dir;
    ExpectSameIndex(dir.Write("full.rec", rec.bytes), rec);
}

} // namespace
