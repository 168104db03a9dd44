// Start codes, NAL units and the codec that an access unit's parameter sets name.

#include <gtest/gtest.h>

#include "codecs/video/AnnexB.h"
#include "CodecTestSupport.h"
#include "VideoEncoder.h"

namespace tavlo::codec {
namespace {

using test::Bytes;

// Checks how a byte stream is cut at its start codes, which codec its parameter sets name, and how
// its units are sorted into pictures and the rest. The tests run over tables of short byte
// strings, each with the answer expected. The fixture adds a key frame and a later frame from the
// encoder for each codec, so the same functions also meet real access units. Noise stands in for
// data that holds nothing usable.
TEST(AnnexB, FindsStartCodesAndCutsUnits)
{
    struct Case {
        const char* name;
        Bytes data;
        std::vector<Bytes> units;
    };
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
        // Names the case in a failure message. The expectations do not stop the loop, so several
        // cases may fail in one run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::NalUnits(c.data), c.units);
    }
    // Start codes lie at offsets 0 and 4. A search from 0 finds the first and a search from 1
    // passes on to 4. From 5 no whole code is left, and the size, 8, is the answer for not found.
    const Bytes d = {0, 0, 1, 5, 0, 0, 1, 6};
    EXPECT_EQ(FindStartCode(d.data(), d.size(), 0), 0u);
    EXPECT_EQ(FindStartCode(d.data(), d.size(), 1), 4u);
    EXPECT_EQ(FindStartCode(d.data(), d.size(), 5), d.size());
}

TEST(AnnexB, ParameterSetsNameTheCodec)
{
    using videoenc::Codec;
    const auto h264 = videoenc::EncodeSynthetic(Codec::H264, 64, 64, 2, 10, 25);
    const auto h265 = videoenc::EncodeSynthetic(Codec::H265, 64, 64, 2, 10, 25);
    ASSERT_EQ(h264.size(), 2u);
    ASSERT_EQ(h265.size(), 2u);
    struct Case {
        const char* name;
        Bytes data;
        StreamCodec codec;
    };
    const Case cases[] = {
        {"H.264 key frame", h264[0].data, StreamCodec::H264},
        {"H.264 later frame", h264[1].data, StreamCodec::None},
        {"H.265 key frame", h265[0].data, StreamCodec::H265},
        {"H.265 later frame", h265[1].data, StreamCodec::None},
        {"H.264 SPS alone", {0, 0, 1, 0x67, 0x42, 0x00, 0x1e}, StreamCodec::H264},
        {"H.264 SPS with nal_ref_idc 0", {0, 0, 1, 0x07, 0x42, 0x00, 0x1e}, StreamCodec::None},
        {"H.265 VPS without SPS", {0, 0, 1, 0x40, 0x01, 0x0c}, StreamCodec::None},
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

} // namespace
} // namespace tavlo::codec
