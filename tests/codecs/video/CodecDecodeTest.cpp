// Decoding whole streams frame by frame: one picture per frame, in the same call,
// at the right size and close to the encoder's input; codec chosen per instance.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "codecs/video/CodecInstance.h"
#include "CodecTestSupport.h"
#include "codecs/video/MivoDec.h"
#include "VideoEncoder.h"

namespace tavlo::codec {
namespace {

using namespace test;
using videoenc::Chroma;
using videoenc::Codec;

// The source is drawn again from the index and the decoded size, so the index must be that of the
// frame shown. The chroma planes are read at half the luma stride.
double Psnr(const DecOutput& out, int index)
{
    const videoenc::Picture src = videoenc::SyntheticPicture(out.nWidth, out.nHeight, index);
    return videoenc::PicturePsnr(src, out.pY, out.pU, out.pV, out.nStride, out.nStride / 2);
}

struct StreamCase : test::NamedCase {
    Codec codec;
    int w, h, frames, gop, slices;
    Chroma chroma;
};

class DecodeStreams : public testing::TestWithParam<StreamCase> {};

// Each call must return its own frame's picture, so the streams here must not reorder: with
// B-frames a call may answer MIVO_DEC_NO_PICTURE_YET and fail the test.
TEST_P(DecodeStreams, OnePictureForEveryFrameCloseToTheSource)
{
    const StreamCase c = GetParam();
    const auto frames =
        videoenc::EncodeSynthetic(c.codec, c.w, c.h, c.frames, c.gop, 25, c.slices, c.chroma);
    ASSERT_EQ(frames.size(), size_t(c.frames));
    Instance dec = NewInstance();
    ASSERT_TRUE(dec);
    for (int i = 0; i < c.frames; ++i) {
        SCOPED_TRACE(i);
        DecOutput out;
        // The fill is not zero, so the check of nOutputType against 0 passes only if the library
        // wrote the field.
        std::memset(&out, 0xA5, sizeof out); // the caller does not clear the record
        ASSERT_EQ(DecodeFrame(dec.get(), frames[size_t(i)].data, out), MIVO_DEC_OK);
        EXPECT_EQ(out.nWidth, c.w);
        EXPECT_EQ(out.nHeight, c.h);
        EXPECT_EQ(out.nOutputType, 0);
        EXPECT_GE(out.nStride, c.w);
        // The chroma stride is nStride / 2, which is exact only for an even stride.
        EXPECT_EQ(out.nStride % 2, 0);
        ASSERT_NE(out.pY, nullptr);
        ASSERT_NE(out.pU, nullptr);
        ASSERT_NE(out.pV, nullptr);
        EXPECT_GT(Psnr(out, i), 35.0);
    }
    // The instance is created without naming a codec, so it is asked only after frames have gone
    // in.
    EXPECT_EQ(static_cast<CodecInstance*>(dec.get())->Codec(),
              c.codec == Codec::H264 ? StreamCodec::H264 : StreamCodec::H265);
}

// H.264 codes whole 16x16 macroblocks, so sizes that do not divide by 16 test the cropping: 1080
// lines are coded as 1088, and 200x120 as 208x128. The 4:4:4 stream must come out with half-size
// chroma planes like the others.
INSTANTIATE_TEST_SUITE_P(
    Codecs, DecodeStreams,
    testing::Values(StreamCase{"H264_CIF", Codec::H264, 352, 288, 24, 10, 1, Chroma::k420},
                    StreamCase{"H264_CIF_4slices", Codec::H264, 352, 288, 12, 5, 4, Chroma::k420},
                    StreamCase{"H264_1080p_8slices", Codec::H264, 1920, 1080, 4, 2, 8, Chroma::k420},
                    StreamCase{"H264_444_converted", Codec::H264, 176, 144, 8, 4, 1, Chroma::k444},
                    StreamCase{"H265_CIF", Codec::H265, 352, 288, 24, 10, 1, Chroma::k420},
                    StreamCase{"H265_4096x2048", Codec::H265, 4096, 2048, 2, 1, 1, Chroma::k420},
                    StreamCase{"H264_odd_mb_size", Codec::H264, 200, 120, 6, 3, 1, Chroma::k420}),
    test::CaseName());

// The picture handed out last stays intact through failed calls, until the next
// picture or the instance's end.
TEST(DecodeInstance, PictureSurvivesFailedFrames)
{
    for (Chroma chroma : {Chroma::k420, Chroma::k444}) {
        SCOPED_TRACE(chroma == Chroma::k420 ? "as decoded" : "converted");
        const auto frames = videoenc::EncodeSynthetic(Codec::H264, 128, 96, 3, 10, 25, 1, chroma);
        ASSERT_EQ(frames.size(), 3u);
        Instance dec = NewInstance();
        DecOutput out{};
        ASSERT_EQ(DecodeFrame(dec.get(), frames[0].data, out), MIVO_DEC_OK);
        ASSERT_EQ(DecodeFrame(dec.get(), frames[1].data, out), MIVO_DEC_OK);
        // This copies the record, not the pixels: its pointers still lead to the library's memory,
        // which must not change. The vectors below hold the pixels to compare with.
        const DecOutput kept = out;
        const size_t ySize = size_t(kept.nStride) * kept.nHeight;
        // Chroma has half the stride and half the lines: with a stride of 128 and 96 lines, luma
        // takes 12288 bytes and each chroma plane 64 * 48 = 3072.
        const size_t cSize = size_t(kept.nStride / 2) * (kept.nHeight / 2);
        const Bytes y(kept.pY, kept.pY + ySize);
        const Bytes u(kept.pU, kept.pU + cSize);
        const Bytes v(kept.pV, kept.pV + cSize);
        // Garbage, and a frame cut before its first slice is whole enough to
        // conceal from (a longer cut gives a concealed picture).
        for (const Bytes& bad : {test::Noise(5000, 3), Bytes(frames[2].data.begin(),
                                                             frames[2].data.begin() + 6)}) {
            // The failing calls get a record of their own, so that kept goes on describing the
            // last good picture.
            DecOutput ignored{};
            EXPECT_NE(DecodeFrame(dec.get(), bad, ignored), MIVO_DEC_OK);
        }
        EXPECT_EQ(Bytes(kept.pY, kept.pY + ySize), y);
        EXPECT_EQ(Bytes(kept.pU, kept.pU + cSize), u);
        EXPECT_EQ(Bytes(kept.pV, kept.pV + cSize), v);
        // Index 1, since frame 1 was the last to decode; frame 0's picture was replaced by it.
        EXPECT_GT(Psnr(kept, 1), 35.0);
    }
}

// A new instance chooses again: H.264 then H.265 through one sequence of
// instances, as the player's wrapper uses them.
TEST(DecodeInstance, EachInstanceChoosesItsCodec)
{
    const auto h264 = videoenc::EncodeSynthetic(Codec::H264, 96, 64, 3, 10, 25);
    const auto h265 = videoenc::EncodeSynthetic(Codec::H265, 96, 64, 3, 10, 25);
    ASSERT_EQ(h264.size(), 3u);
    ASSERT_EQ(h265.size(), 3u);
    Instance dec = NewInstance();
    DecOutput out{};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(DecodeFrame(dec.get(), h264[size_t(i)].data, out), MIVO_DEC_OK);
    // The H.264 decoder gets nothing out of H.265 data, key frame or not.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(DecodeFrame(dec.get(), h265[size_t(i)].data, out), MIVO_DEC_OK) << i;
    // The H.265 key frame brought its own parameter sets, yet the choice made at the first H.264
    // frame stands for the instance's life.
    EXPECT_EQ(static_cast<CodecInstance*>(dec.get())->Codec(), StreamCodec::H264);
    // A picture lasts no longer than its instance, so out is not read again until the new instance
    // has filled it.
    dec = NewInstance();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DecodeFrame(dec.get(), h265[size_t(i)].data, out), MIVO_DEC_OK) << i;
        EXPECT_GT(Psnr(out, i), 35.0);
    }
    EXPECT_EQ(static_cast<CodecInstance*>(dec.get())->Codec(), StreamCodec::H265);
}

TEST(DecodeInstance, ThreadCountFollowsPictureSize)
{
    // The count for 1920x1080 serves as this machine's maximum, as no fixed number would fit every
    // machine.
    const int machine = DecoderThreadCount(1920, 1080);
    EXPECT_GE(machine, 1);
    EXPECT_LE(machine, 16);
    struct Case {
        int w, h;
    };
    // The sizes below must stay in order of area, since each count is compared with the one
    // before. 3840x2160 has 8294400 pixels and 4096x2048 has 8388608, so the latter comes last
    // although it has fewer lines.
    int previous = 1;
    for (const Case c : {Case{1, 1}, Case{176, 144}, Case{352, 288}, Case{704, 576},
                         Case{1280, 720}, Case{1920, 1080}, Case{3840, 2160}, Case{4096, 2048}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const int n = DecoderThreadCount(c.w, c.h);
        EXPECT_GE(n, previous);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, machine);
        // From 2073600 pixels up the full count is due, which holds for the last three sizes;
        // smaller ones may get fewer threads.
        if (int64_t{c.w} * c.h >= 1920 * 1080) {
            EXPECT_EQ(n, machine);
        }
        previous = n;
    }
}

} // namespace
} // namespace tavlo::codec
