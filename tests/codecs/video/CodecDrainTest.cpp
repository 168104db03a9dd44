// The end of a stream and a seek: the pictures an instance still holds come out
// by Drain in display order, Held counts them, Flush drops them; the parameter
// sets stay for the frames that follow.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "codecs/video/MivoDec.h"
#include "VideoEncoder.h"

namespace tavlo::codec {
namespace {

using namespace test;
using videoenc::Codec;

int IndexOf(const DecOutput& out)
{
    return videoenc::ReadPictureIndex(out.pY, out.nStride, out.nWidth, out.nHeight);
}

// The slices of an access unit, its parameter sets left out.
Bytes SlicesOnly(Codec codec, const Bytes& au)
{
    std::vector<Bytes> slices;
    for (const Bytes& nal : NalUnits(au)) {
        const int type = codec == Codec::H264 ? nal[0] & 0x1F : (nal[0] >> 1) & 0x3F;
        const bool set = codec == Codec::H264 ? type == 7 || type == 8 : type >= 32 && type <= 34;
        if (!set)
            slices.push_back(nal);
    }
    return WithStartCodes(slices);
}

struct DrainCase : NamedCase {
    Codec codec;
    int bframes;
    int frames;
};

class DrainStreams : public testing::TestWithParam<DrainCase> {};

// Every frame's picture comes out, in display order: by Frame as the delay
// allows, the rest by Drain; Held counts the frames whose pictures are still
// inside. After the drain the same instance decodes the stream again from its
// key frame without the parameter sets.
TEST_P(DrainStreams, EveryPictureByFrameThenDrain)
{
    const DrainCase c = GetParam();
    const auto frames = videoenc::EncodeSynthetic(c.codec, 160, 96, c.frames, 10, 25, 1,
                                                  videoenc::Chroma::k420, c.bframes);
    ASSERT_EQ(frames.size(), size_t(c.frames));
    Instance dec = NewInstance();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<int> pictures;
        int32_t taken = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const Bytes payload =
                round == 1 && i == 0 ? SlicesOnly(c.codec, frames[i].data) : frames[i].data;
            DecOutput out;
            const int32_t rc = DecodeFrame(dec.get(), payload, out);
            ASSERT_TRUE(rc == MIVO_DEC_OK || rc == MIVO_DEC_NO_PICTURE_YET) << i << ": " << rc;
            ++taken;
            if (rc == MIVO_DEC_OK)
                pictures.push_back(IndexOf(out));
            EXPECT_EQ(Mivo_Dec_Held(dec.get()), taken - int32_t(pictures.size())) << i;
        }
        if (c.bframes == 0) {
            EXPECT_EQ(Mivo_Dec_Held(dec.get()), 0);
        }
        DecOutput out;
        int32_t rc;
        while ((rc = Mivo_Dec_Drain(dec.get(), &out)) == MIVO_DEC_OK) {
            pictures.push_back(IndexOf(out));
            ASSERT_LE(pictures.size(), frames.size());
            EXPECT_EQ(Mivo_Dec_Held(dec.get()), c.frames - int32_t(pictures.size()));
        }
        EXPECT_EQ(rc, MIVO_DEC_NO_PICTURE_YET);
        EXPECT_EQ(Mivo_Dec_Held(dec.get()), 0);
        ASSERT_EQ(pictures.size(), frames.size());
        for (size_t j = 0; j < pictures.size(); ++j)
            EXPECT_EQ(pictures[j], int(j));
        EXPECT_EQ(Mivo_Dec_Drain(dec.get(), &out), MIVO_DEC_NO_PICTURE_YET);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, DrainStreams,
    testing::Values(DrainCase{"H264_no_bframes", Codec::H264, 0, 12},
                    DrainCase{"H264_2_bframes", Codec::H264, 2, 12},
                    DrainCase{"H264_encoder_default", Codec::H264, videoenc::kEncoderBFrames, 20},
                    DrainCase{"H264_one_frame", Codec::H264, 2, 1},
                    DrainCase{"H265_no_bframes", Codec::H265, 0, 12},
                    DrainCase{"H265_3_bframes", Codec::H265, 3, 12},
                    DrainCase{"H265_one_frame", Codec::H265, 3, 1},
                    DrainCase{"H265_two_frames", Codec::H265, 3, 2}),
    CaseName());

// A flush in the middle of a B-frame stream drops what the instance holds; the
// picture handed out last stays intact; the next key frame (without its
// parameter sets) decodes, and its pictures come out in order.
TEST(DrainInstance, FlushDropsTheHeldPicturesAndKeepsTheSets)
{
    for (Codec codec : {Codec::H264, Codec::H265}) {
        SCOPED_TRACE(codec == Codec::H264 ? "H.264" : "H.265");
        const auto frames =
            videoenc::EncodeSynthetic(codec, 160, 96, 24, 12, 25, 1, videoenc::Chroma::k420, 2);
        ASSERT_EQ(frames.size(), 24u);
        size_t key = 1;
        while (key < frames.size() && !frames[key].key)
            ++key;
        ASSERT_LT(key, frames.size());
        Instance dec = NewInstance();
        DecOutput out{};
        DecOutput last{};
        for (size_t i = 0; i < 8; ++i)
            if (DecodeFrame(dec.get(), frames[i].data, out) == MIVO_DEC_OK)
                last = out;
        ASSERT_NE(last.pY, nullptr);
        EXPECT_GT(Mivo_Dec_Held(dec.get()), 0);
        const size_t ySize = size_t(last.nStride) * size_t(last.nHeight);
        const Bytes y(last.pY, last.pY + ySize);
        const int shown = IndexOf(last);

        Mivo_Dec_Flush(dec.get());
        EXPECT_EQ(Mivo_Dec_Held(dec.get()), 0);
        EXPECT_EQ(Bytes(last.pY, last.pY + ySize), y);
        EXPECT_EQ(IndexOf(last), shown);
        EXPECT_EQ(Mivo_Dec_Drain(dec.get(), &out), MIVO_DEC_NO_PICTURE_YET);

        std::vector<int> pictures;
        for (size_t i = key; i < frames.size(); ++i) {
            const Bytes payload = i == key ? SlicesOnly(codec, frames[i].data) : frames[i].data;
            const int32_t rc = DecodeFrame(dec.get(), payload, out);
            ASSERT_TRUE(rc == MIVO_DEC_OK || rc == MIVO_DEC_NO_PICTURE_YET) << i << ": " << rc;
            if (rc == MIVO_DEC_OK)
                pictures.push_back(IndexOf(out));
        }
        while (Mivo_Dec_Drain(dec.get(), &out) == MIVO_DEC_OK)
            pictures.push_back(IndexOf(out));
        // Leading pictures of the key frame (an open group) refer across the
        // flush: they may be left out.
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(pictures.back(), int(frames.size()) - 1);
        for (size_t j = 1; j < pictures.size(); ++j)
            EXPECT_EQ(pictures[j], pictures[j - 1] + 1);
        EXPECT_LE(pictures.front(), frames[key].index);
        EXPECT_GT(pictures.front(), shown);
    }
}

TEST(DrainInstance, ArgumentsAndAFreshInstance)
{
    Instance dec = NewInstance();
    ASSERT_TRUE(dec);
    DecOutput out{};
    EXPECT_EQ(Mivo_Dec_Drain(nullptr, &out), MIVO_DEC_BAD_ARGUMENT);
    EXPECT_EQ(Mivo_Dec_Drain(dec.get(), nullptr), MIVO_DEC_BAD_ARGUMENT);
    EXPECT_EQ(Mivo_Dec_Held(nullptr), 0);
    Mivo_Dec_Flush(nullptr);
    // Nothing taken yet: nothing held, nothing to drain, a flush changes nothing.
    EXPECT_EQ(Mivo_Dec_Held(dec.get()), 0);
    EXPECT_EQ(Mivo_Dec_Drain(dec.get(), &out), MIVO_DEC_NO_PICTURE_YET);
    Mivo_Dec_Flush(dec.get());
    const auto frames = videoenc::EncodeSynthetic(Codec::H264, 96, 64, 2, 10, 25);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(DecodeFrame(dec.get(), frames[0].data, out), MIVO_DEC_OK);
    EXPECT_EQ(IndexOf(out), 0);
}

} // namespace
} // namespace tavlo::codec
