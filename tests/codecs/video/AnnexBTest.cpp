// Start codes, NAL units and the codec that an access unit's parameter sets name.

#include <gtest/gtest.h>

#include "codecs/video/AnnexB.h"
#include "CodecTestSupport.h"
#include "VideoEncoder.h"

namespace tavlo::codec {
namespace {

using test::Bytes;

TEST(AnnexB, FindsStartCodesAndCutsUnits)
{
    struct Case {
        const char* name;
        Bytes data;
        std::vector<Bytes> units;
    };
    // Units are expected without their start codes. In the four-byte case the zero at offset 4
    // belongs to the code 0, 0, 0, 1, so the first unit is {5} and not {5, 0}. In the last case
    // the lone zero at offset 2 starts nothing; the code is at offset 4 and leaves {2}.
    const Case cases[] = {
        {"empty", {}, {}},
        {"no start code", {1, 2, 3, 0, 0, 2, 1}, {}},
        {"three-byte codes", {0, 0, 1, 9, 8, 0, 0, 1, 7}, {{9, 8}, {7}}},
        {"four-byte code's zero not in the unit", {0, 0, 1, 5, 0, 0, 0, 1, 6, 6}, {{5}, {6, 6}}},
        {"leading garbage", {7, 7, 0, 0, 0, 1, 0x67, 1}, {{0x67, 1}}},
        {"code at the very end", {0, 0, 1, 4, 0, 0, 1}, {{4}}},
        {"empty units skipped", {0, 0, 1, 0, 0, 1, 3}, {{3}}},
        {"truncated code", {0, 0}, {}},
        {"ones without zeros", {1, 1, 0, 1, 0, 0, 1, 2}, {{2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::NalUnits(c.data), c.units);
    }
    const Bytes d = {0, 0, 1, 5, 0, 0, 1, 6};
    EXPECT_EQ(FindStartCode(d.data(), d.size(), 0), 0u);
    EXPECT_EQ(FindStartCode(d.data(), d.size(), 1), 4u);
    // Offset 5 lies inside the second code, where only one zero is left before the 1. Nothing
    // matches, and the answer is the size, 8, which is how "not found" is told from a code at
    // offset 0.
    EXPECT_EQ(FindStartCode(d.data(), d.size(), 5), d.size());
}

// A key frame and the frame after it, of each codec.
class AnnexBFrames : public testing::Test {
protected:
    // The tests index frames 0 and 1 of both streams without looking at the sizes. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_EQ(h264.size(), 2u);
        ASSERT_EQ(h265.size(), 2u);
    }
    // Member initializers run before SetUp, and gtest builds a new fixture for each test, so every
    // test encodes its own streams.
    const std::vector<videoenc::EncodedFrame> h264 =
        videoenc::EncodeSynthetic(videoenc::Codec::H264, 64, 64, 2, 10, 25);
    const std::vector<videoenc::EncodedFrame> h265 =
        videoenc::EncodeSynthetic(videoenc::Codec::H265, 64, 64, 2, 10, 25);
};

TEST_F(AnnexBFrames, ParameterSetsNameTheCodec)
{
    struct Case {
        const char* name;
        Bytes data;
        StreamCodec codec;
    };
    // The H.264 type is the low five bits of the first byte: 0x67 gives 7, an SPS, and so does
    // 0x07, but with nal_ref_idc 0, which an SPS may not have. The H.265 type is the byte shifted
    // right by one, masked to six bits: 0x40 gives 32, a VPS, and 0x42 gives 33, an SPS. A second
    // byte of 0x09 means layer 1, where 0x01 means layer 0. A VPS names the codec alone or with an
    // SPS, but not with just a slice.
    const Case cases[] = {
        {"H.264 key frame", h264[0].data, StreamCodec::H264},
        {"H.264 later frame", h264[1].data, StreamCodec::None},
        {"H.265 key frame", h265[0].data, StreamCodec::H265},
        {"H.265 later frame", h265[1].data, StreamCodec::None},
        {"H.264 SPS alone", {0, 0, 1, 0x67, 0x42, 0x00, 0x1e}, StreamCodec::H264},
        {"H.264 SPS with nal_ref_idc 0", {0, 0, 1, 0x07, 0x42, 0x00, 0x1e}, StreamCodec::None},
        {"H.265 VPS alone", {0, 0, 1, 0x40, 0x01, 0x0c}, StreamCodec::H265},
        {"H.265 SPS alone", {0, 0, 1, 0x42, 0x01, 0x01}, StreamCodec::H265},
        {"H.265 VPS beside a slice", {0, 0, 1, 0x40, 0x01, 0x0c, 0, 0, 1, 0x02, 0x01, 0xd0},
         StreamCodec::None},
        {"H.265 VPS and SPS", {0, 0, 1, 0x40, 0x01, 0x0c, 0, 0, 1, 0x42, 0x01, 0x01}, StreamCodec::H265},
        {"H.265 sets of another layer", {0, 0, 1, 0x40, 0x09, 0x0c, 0, 0, 1, 0x42, 0x09, 0x01},
         StreamCodec::None},
        {"garbage", test::Noise(4096, 7), StreamCodec::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParameterSetCodec(c.data.data(), c.data.size()), c.codec);
    }
}

// What a payload holds, read as units of the instance's codec: slices of a
// picture (and which are leading pictures), units without a picture, and units
// the codec does not know.
TEST_F(AnnexBFrames, PayloadContentSortsTheUnits)
{
    struct Case {
        const char* name;
        StreamCodec codec;
        Bytes data;
        // Leading units are counted among the picture units too: two leading slices give picture 2
        // and leading 2.
        int picture, leading, other, unknown;
        bool noPicture;
    };
    // Some headers worked out: in H.264, 0x14 is type 20, a slice extension, counted as other, and
    // 0x18 is type 24, unspecified. 0xe5 has the top bit set, which must be zero. In H.265, 0x10
    // and 0x12 are types 8 and 9, leading pictures, and 0x54 is type 42, reserved. A second byte
    // of 0x00 has a zero in the temporal id field, which stores the id plus one.
    const Case cases[] = {
        {"H.264 key frame", StreamCodec::H264, h264[0].data, 1, 0, 3, 0, false},
        {"H.264 later frame", StreamCodec::H264, h264[1].data, 1, 0, 0, 0, false},
        {"H.264 parameter sets", StreamCodec::H264, {0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xce},
         0, 0, 2, 0, true},
        {"H.264 delimiter", StreamCodec::H264, {0, 0, 0, 1, 0x09, 0xf0}, 0, 0, 1, 0, true},
        {"H.264 SEI and a slice of another view", StreamCodec::H264,
         {0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x14, 0x80}, 0, 0, 2, 0, true},
        {"H.264 unspecified type", StreamCodec::H264, {0, 0, 1, 0x18, 0x01}, 0, 0, 0, 1, false},
        {"H.264 forbidden bit", StreamCodec::H264, {0, 0, 1, 0xe5, 0x88}, 0, 0, 0, 1, false},
        {"H.265 key frame", StreamCodec::H265, h265[0].data, 1, 0, 3, 0, false},
        {"H.265 later frame", StreamCodec::H265, h265[1].data, 1, 0, 0, 0, false},
        {"H.265 leading slices", StreamCodec::H265, {0, 0, 1, 0x10, 0x01, 0x80, 0, 0, 1, 0x12, 0x01, 0x80},
         2, 2, 0, 0, false},
        {"H.265 delimiter and SEI", StreamCodec::H265,
         {0, 0, 1, 0x46, 0x01, 0x50, 0, 0, 1, 0x4e, 0x01, 0x05}, 0, 0, 2, 0, true},
        {"H.265 slice of another layer", StreamCodec::H265, {0, 0, 1, 0x02, 0x09, 0x80}, 0, 0, 1, 0,
         true},
        {"H.265 temporal id 0", StreamCodec::H265, {0, 0, 1, 0x02, 0x00, 0x80}, 0, 0, 0, 1, false},
        {"H.265 reserved type", StreamCodec::H265, {0, 0, 1, 0x54, 0x01}, 0, 0, 0, 1, false},
        {"no units", StreamCodec::H264, test::Noise(512, 3), 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PayloadContent content = ReadPayloadContent(c.codec, c.data.data(), c.data.size());
        EXPECT_EQ(content.pictureUnits, c.picture);
        EXPECT_EQ(content.leadingUnits, c.leading);
        EXPECT_EQ(content.otherUnits, c.other);
        EXPECT_EQ(content.unknownUnits, c.unknown);
        // True needs at least one known unit without a picture and nothing else. An unknown unit
        // makes it false, and so does a payload with no units at all.
        EXPECT_EQ(content.HoldsNoPicture(), c.noPicture);
    }
}

} // namespace
} // namespace tavlo::codec
