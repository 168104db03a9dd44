// Public test bitstreams through the decoder library, access unit by access
// unit and then drained: every picture libavcodec's default decoding gives,
// bit-exact, in its order; streams that state they do not reorder give each
// picture in the call of its own frame. Also a start at a non-IDR I picture and
// at an H.265 clean random access picture, H.265 streams of one and two
// pictures, and a buffering-period SEI ahead of its parameter sets.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "ConformanceSupport.h"
#include "codecs/video/MivoDec.h"

namespace tavlo::conformance {
namespace {

struct InstanceFree {
    void operator()(void* h) const { Mivo_Dec_Destroy(h); }
};

// What the library made of the units: the pictures, and for each unit whether
// its call gave one.
struct Decoded {
    std::vector<Picture> pictures;
    std::vector<bool> gave;
    int failures = 0;
};

Decoded DecodeUnits(const std::vector<Unit>& units)
{
    Decoded run;
    std::unique_ptr<void, InstanceFree> dec(Mivo_Dec_Create(120, 80));
    if (!dec)
        return run;
    DecOutput out;
    for (const Unit& u : units) {
        const int32_t rc =
            Mivo_Dec_Frame(dec.get(), u.bytes.data(), int32_t(u.bytes.size()), 0, 0, &out);
        run.gave.push_back(rc == MIVO_DEC_OK);
        run.failures += rc < 0 ? 1 : 0;
        if (rc == MIVO_DEC_OK)
            run.pictures.push_back(PictureOf(out));
    }
    while (Mivo_Dec_Drain(dec.get(), &out) == MIVO_DEC_OK)
        run.pictures.push_back(PictureOf(out));
    return run;
}

struct StreamCase {
    const char* name;
    const char* file;
    int pictures;   // as libavcodec gives them
    bool noReorder; // the stream states it: each picture in its own frame's call
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class ConformanceStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(ConformanceStreams, EveryPictureAsLibavcodecGivesIt)
{
    const StreamCase& c = GetParam();
    const Bytes stream = ReadStream(c.file);
    ASSERT_FALSE(stream.empty()) << c.file;
    const auto units = AccessUnits(CodecOf(c.file), stream);
    ASSERT_TRUE(units.front().key);
    const Reference ref = ReferenceDecode(CodecOf(c.file), units);
    ASSERT_EQ(ref.otherFormats, 0);
    ASSERT_EQ(int(ref.pictures.size()), c.pictures);
    const Decoded run = DecodeUnits(units);
    EXPECT_EQ(run.failures, 0);
    ASSERT_EQ(run.pictures.size(), ref.pictures.size())
        << "alike up to picture " << SamePrefix(run.pictures, ref.pictures);
    for (size_t i = 0; i < ref.pictures.size(); ++i)
        EXPECT_TRUE(run.pictures[i] == ref.pictures[i]) << "picture " << i;
    if (c.noReorder) {
        EXPECT_EQ(ref.reorderDelay, 0);
        for (size_t i = 0; i < run.gave.size(); ++i)
            EXPECT_TRUE(run.gave[i]) << "frame " << i << " gave no picture in its call";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ConformanceStreams,
    testing::Values(
        StreamCase{"baseline_cavlc", "SVA_BA2_D.264", 17, true},
        StreamCase{"baseline_3_slices", "SVA_Base_B.264", 17, true},
        StreamCase{"baseline_non_idr_i_pictures", "MIDR_MW_D.264", 100, true},
        StreamCase{"main_cabac", "test_qcif_cabac.264", 30, false},
        StreamCase{"main_b_frames_without_vui", "Cisco_Men_whisper_640x320_CABAC_Bframe_9.264", 9,
                   false},
        StreamCase{"high_scaling_lists", "test_scalinglist_jm.264", 5, false},
        StreamCase{"high_pcm", "QCIF_2P_I_allIPCM.264", 2, false},
        StreamCase{"h265_b_frames_cra", "b_qcif_10f.265", 10, false}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// The parameter sets of the stream's first unit before the later units.
std::vector<Unit> StartingAt(const std::vector<Unit>& units, size_t from, codec::StreamCodec codec)
{
    const Bytes sets = ParameterSetsOf(codec, units[0].bytes);
    std::vector<Unit> out(units.begin() + long(from), units.end());
    out.front().bytes.insert(out.front().bytes.begin(), sets.begin(), sets.end());
    return out;
}

struct StartCase {
    const char* name;
    const char* file;
    size_t from;      // the unit the stream starts at
    size_t units = 0; // 0: to the end
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ConformanceStarts : public testing::TestWithParam<StartCase> {};

// A stream that starts elsewhere than at its first IDR, or that is very short:
// the pictures libavcodec gives from there, bit-exact, and at least one.
TEST_P(ConformanceStarts, ThePicturesLibavcodecGivesFromThere)
{
    const StartCase& c = GetParam();
    const codec::StreamCodec codec = CodecOf(c.file);
    const Bytes stream = ReadStream(c.file);
    ASSERT_FALSE(stream.empty()) << c.file;
    std::vector<Unit> units = StartingAt(AccessUnits(codec, stream), c.from, codec);
    if (c.units > 0)
        units.resize(c.units);
    const Reference ref = ReferenceDecode(codec, units);
    ASSERT_FALSE(ref.pictures.empty());
    const Decoded run = DecodeUnits(units);
    ASSERT_EQ(run.pictures.size(), ref.pictures.size())
        << "alike up to picture " << SamePrefix(run.pictures, ref.pictures);
    for (size_t i = 0; i < ref.pictures.size(); ++i)
        EXPECT_TRUE(run.pictures[i] == ref.pictures[i]) << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ConformanceStarts,
    testing::Values(StartCase{"h264_at_non_idr_i_picture", "MIDR_MW_D.264", 30},
                    StartCase{"h265_at_cra_picture", "b_qcif_10f.265", 1},
                    StartCase{"h265_one_picture", "b_qcif_10f.265", 0, 1},
                    StartCase{"h265_two_pictures", "b_qcif_10f.265", 0, 2}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// A buffering-period SEI ahead of the sequence parameter set it names, in the
// first unit: libavcodec cannot read it yet and goes on; so does the library.
TEST(ConformanceSei, BufferingPeriodBeforeItsSequenceParameterSet)
{
    for (const char* file : {"SVA_BA2_D.264", "test_qcif_cabac.264"}) {
        SCOPED_TRACE(file);
        const Bytes stream = ReadStream(file);
        ASSERT_FALSE(stream.empty()) << file;
        std::vector<Unit> units = AccessUnits(codec::StreamCodec::H264, stream);
        // SEI: payload type 0, one byte: sequence parameter set 0, then the stop bit.
        const Bytes sei = {0, 0, 0, 1, 0x06, 0x00, 0x01, 0x80, 0x80};
        units[0].bytes.insert(units[0].bytes.begin(), sei.begin(), sei.end());
        const Reference ref = ReferenceDecode(codec::StreamCodec::H264, units);
        ASSERT_EQ(ref.pictures.size(), units.size());
        const Decoded run = DecodeUnits(units);
        EXPECT_EQ(run.failures, 0);
        ASSERT_EQ(run.pictures.size(), ref.pictures.size());
        for (size_t i = 0; i < ref.pictures.size(); ++i)
            EXPECT_TRUE(run.pictures[i] == ref.pictures[i]) << "picture " << i;
    }
}

} // namespace
} // namespace tavlo::conformance
