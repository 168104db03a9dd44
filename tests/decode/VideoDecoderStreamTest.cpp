// The decoder wrapper over the real decoder library: streams decode frame by
// frame, a damaged frame replaces the instance, and the kept picture survives it.

#include <gtest/gtest.h>

#include "CountedCodec.h"
#include "KeptPicture.h"
#include "VideoEncoder.h"

namespace tavlo {
namespace videoenc {
void PrintTo(Codec codec, std::ostream* os)
{
    *os << (codec == Codec::H264 ? "H.264" : "H.265");
}
} // namespace videoenc

namespace {

using videoenc::Codec;

DecodeResult Decode(CVideoDecoder& d, const std::vector<uint8_t>& payload, PictureView& k)
{
    return test::DecodeInto(d, payload, k);
}

double Psnr(const PictureView& k, int index)
{
    const auto src = videoenc::SyntheticPicture(k.nWidth, k.nHeight, index);
    return videoenc::PicturePsnr(src, k.pY, k.pU, k.pV, k.nStride, k.nStride / 2);
}

class VideoDecoderStreams : public testing::TestWithParam<Codec> {};

TEST_P(VideoDecoderStreams, DecodeRecoverAndKeepTheLastPicture)
{
    const Codec codec = GetParam();
    const int w = 320, h = 192, gop = 6;
    const auto frames = videoenc::EncodeSynthetic(codec, w, h, 3 * gop, gop, 25);
    ASSERT_EQ(frames.size(), size_t(3 * gop));
    CVideoDecoder dec;
    dec.SetCodecCalls(test::CountedCodec::Calls());
    dec.CreateInstance();
    ASSERT_EQ(dec.m_bCreated, 1);
    PictureView k;
    for (int i = 0; i < gop + 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Decode(dec, frames[size_t(i)].data, k), DecodeResult::Picture);
        EXPECT_EQ(k.nWidth, w);
        EXPECT_EQ(k.nHeight, h);
        EXPECT_EQ(k.nOutputType, 0);
        EXPECT_GT(Psnr(k, i), 35.0);
    }
    const int last = gop + 1;
    ASSERT_EQ(test::CountedCodec::creates, 1);
    const std::vector<uint8_t> garbage(4000, 0x5A);
    EXPECT_EQ(Decode(dec, garbage, k), DecodeResult::Failed);
    EXPECT_EQ(dec.m_bCreated, 1);
    // Replaced: the old instance ended and a fresh one made in the same call.
    EXPECT_EQ(test::CountedCodec::destroys, 1);
    EXPECT_EQ(test::CountedCodec::creates, 2);
    // The kept picture is the player's copy of the last good one.
    EXPECT_EQ(k.nWidth, w);
    EXPECT_EQ(k.nHeight, h);
    ASSERT_NE(k.pY, nullptr);
    EXPECT_GT(Psnr(k, last), 35.0);
    const PictureView copy = k;
    // The fresh instance has no references until the next key frame: no picture,
    // and each refusal replaces it again; the copy stays the kept picture.
    for (int i = last + 1; i < 2 * gop; ++i) {
        EXPECT_EQ(Decode(dec, frames[size_t(i)].data, k), DecodeResult::Failed) << i;
        EXPECT_EQ(k.pY, copy.pY);
    }
    EXPECT_EQ(test::CountedCodec::creates, 2 + (2 * gop - last - 1));
    EXPECT_GT(Psnr(k, last), 35.0);
    for (int i = 2 * gop; i < 3 * gop; ++i) {
        ASSERT_EQ(Decode(dec, frames[size_t(i)].data, k), DecodeResult::Picture) << i;
        EXPECT_GT(Psnr(k, i), 35.0);
    }
    dec.DestroyInstance();
    EXPECT_EQ(dec.m_bCreated, 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoDecoderStreams, testing::Values(Codec::H264, Codec::H265),
                         [](const testing::TestParamInfo<Codec>& i) {
                             return std::string(i.param == Codec::H264 ? "H264" : "H265");
                         });

// The largest picture the player takes decodes; one beyond is refused by the
// wrapper's checks.
TEST(VideoDecoderSizes, LargestPictureAndOneBeyond)
{
    struct Case {
        int w, h;
        DecodeResult expected;
    };
    for (const Case c :
         {Case{4096, 2048, DecodeResult::Picture}, Case{4098, 2048, DecodeResult::Failed},
          Case{4096, 2050, DecodeResult::Failed}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto frames = videoenc::EncodeSynthetic(Codec::H264, c.w, c.h, 1, 1, 25);
        ASSERT_EQ(frames.size(), 1u);
        CVideoDecoder dec;
        PictureView k;
        EXPECT_EQ(Decode(dec, frames[0].data, k), c.expected);
        EXPECT_EQ(k.nWidth, c.w);
        EXPECT_EQ(k.nHeight, c.h);
        EXPECT_EQ(dec.m_bCreated, 1); // a refused picture keeps the instance
        if (c.expected == DecodeResult::Picture) {
            EXPECT_GT(Psnr(k, 0), 35.0);
        }
        dec.DestroyInstance();
    }
}

} // namespace
} // namespace tavlo
