// Streams with B-frames: nothing for the first frames (the reorder delay), then one
// picture per frame in display order; payloads without a picture are answered
// "no picture yet" and their parameter sets are kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "codecs/video/MivoDec.h"
#include "VideoEncoder.h"

namespace tavlo::codec {
namespace {

using namespace test;
using videoenc::Codec;
using videoenc::kEncoderBFrames;

// The longest reorder delay of the fixture encoders' streams, in frames.
constexpr size_t kMaxDelay = 4;

// What one instance made of a sequence of payloads: the result of each, and the
// index drawn into each picture that came out, in the order they came.
struct Decoded {
    std::vector<int32_t> results;
    std::vector<int> pictures;
    std::vector<double> psnr;
};

Decoded DecodeAll(const std::vector<Bytes>& payloads)
{
    Decoded run;
    Instance dec = NewInstance();
    if (!dec)
        return run;
    for (const Bytes& p : payloads) {
        DecOutput out;
        const int32_t rc = DecodeFrame(dec.get(), p, out);
        run.results.push_back(rc);
        if (rc != MIVO_DEC_OK)
            continue;
        const int index = videoenc::ReadPictureIndex(out.pY, out.nStride, out.nWidth, out.nHeight);
        run.pictures.push_back(index);
        const auto source = videoenc::SyntheticPicture(out.nWidth, out.nHeight, index < 0 ? 0 : index);
        run.psnr.push_back(
            videoenc::PicturePsnr(source, out.pY, out.pU, out.pV, out.nStride, out.nStride / 2));
    }
    return run;
}

std::vector<Bytes> Payloads(const std::vector<videoenc::EncodedFrame>& frames)
{
    std::vector<Bytes> payloads;
    for (const auto& f : frames)
        payloads.push_back(f.data);
    return payloads;
}

// Results: "no picture yet" for the first `delay` payloads that hold a picture,
// then a picture for every one; the pictures are the stream's from `first` on,
// each once, in display order, close to their source.
void ExpectDisplayOrder(const Decoded& run, const std::vector<bool>& holdsPicture, int first,
                        size_t maxDelay)
{
    size_t delay = 0;
    bool started = false;
    for (size_t i = 0; i < run.results.size(); ++i) {
        SCOPED_TRACE("payload " + std::to_string(i));
        if (!holdsPicture[i]) {
            EXPECT_EQ(run.results[i], MIVO_DEC_NO_PICTURE_YET);
            continue;
        }
        if (!started && run.results[i] == MIVO_DEC_NO_PICTURE_YET) {
            ++delay;
            continue;
        }
        started = true;
        EXPECT_EQ(run.results[i], MIVO_DEC_OK);
    }
    EXPECT_LE(delay, maxDelay);
    const size_t withPicture = size_t(std::count(holdsPicture.begin(), holdsPicture.end(), true));
    ASSERT_EQ(run.pictures.size(), withPicture - delay);
    for (size_t j = 0; j < run.pictures.size(); ++j) {
        EXPECT_EQ(run.pictures[j], first + int(j)) << "picture " << j;
        EXPECT_GT(run.psnr[j], 35.0) << "picture " << j;
    }
}

struct ReorderCase : test::NamedCase {
    Codec codec;
    int bframes;
    int slices;
};

class ReorderStreams : public testing::TestWithParam<ReorderCase> {};

TEST_P(ReorderStreams, OnePicturePerFrameInDisplayOrderAfterTheDelay)
{
    const ReorderCase c = GetParam();
    constexpr int kFrames = 40;
    const auto frames = videoenc::EncodeSynthetic(c.codec, 192, 112, kFrames, 12, 25, c.slices,
                                                  videoenc::Chroma::k420, c.bframes);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    // The stream really is in another order than its pictures (or not at all).
    bool reordered = false;
    for (size_t i = 0; i < frames.size(); ++i)
        reordered = reordered || frames[i].index != int(i);
    EXPECT_EQ(reordered, c.bframes != 0);

    const Decoded run = DecodeAll(Payloads(frames));
    ExpectDisplayOrder(run, std::vector<bool>(frames.size(), true), 0,
                       c.bframes == 0 ? 0 : kMaxDelay);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, ReorderStreams,
    testing::Values(ReorderCase{"H264_no_bframes", Codec::H264, 0, 1},
                    ReorderCase{"H264_2_bframes", Codec::H264, 2, 1},
                    ReorderCase{"H264_3_bframes", Codec::H264, 3, 1},
                    ReorderCase{"H264_encoder_default", Codec::H264, kEncoderBFrames, 1},
                    ReorderCase{"H264_2_bframes_4_slices", Codec::H264, 2, 4},
                    ReorderCase{"H265_no_bframes", Codec::H265, 0, 1},
                    ReorderCase{"H265_2_bframes", Codec::H265, 2, 1},
                    ReorderCase{"H265_3_bframes", Codec::H265, 3, 1},
                    ReorderCase{"H265_encoder_default", Codec::H265, kEncoderBFrames, 1}),
    test::CaseName());

// Parameter sets (and delimiters) in payloads of their own, before the slices of
// each key frame: all together, or each set alone. The first set chooses the
// codec; the stream decodes from its first key frame.
struct SeparateCase : test::NamedCase {
    Codec codec;
    int bframes;
    bool eachAlone;
};

class SeparateParameterSets : public testing::TestWithParam<SeparateCase> {};

TEST_P(SeparateParameterSets, DecodeFromTheFirstKeyFrame)
{
    const SeparateCase c = GetParam();
    const auto frames =
        videoenc::EncodeSynthetic(c.codec, 160, 96, 20, 8, 25, 1, videoenc::Chroma::k420, c.bframes);
    ASSERT_EQ(frames.size(), 20u);
    const bool h264 = c.codec == Codec::H264;
    const auto isParameterSetOrSei = [h264](const Bytes& nal) {
        const int type = h264 ? nal[0] & 0x1F : (nal[0] >> 1) & 0x3F;
        return h264 ? type >= 6 && type <= 8 : type >= 32 && type <= 40;
    };
    // An access unit delimiter of either codec, alone in its payload.
    const Bytes delimiter = h264 ? Bytes{0, 0, 0, 1, 0x09, 0xF0} : Bytes{0, 0, 0, 1, 0x46, 0x01, 0x50};
    std::vector<Bytes> payloads;
    std::vector<bool> holdsPicture;
    for (const auto& f : frames) {
        std::vector<Bytes> sets;
        std::vector<Bytes> slices;
        for (const Bytes& nal : test::NalUnits(f.data))
            (isParameterSetOrSei(nal) ? sets : slices).push_back(nal);
        EXPECT_EQ(sets.empty(), !f.key);
        if (c.eachAlone) {
            for (const Bytes& s : sets)
                payloads.push_back(test::WithStartCodes({s}));
        } else if (!sets.empty()) {
            payloads.push_back(test::WithStartCodes(sets));
        }
        holdsPicture.resize(payloads.size(), false);
        if (f.key) {
            payloads.push_back(delimiter);
            holdsPicture.push_back(false);
        }
        payloads.push_back(test::WithStartCodes(slices));
        holdsPicture.push_back(true);
    }
    const Decoded run = DecodeAll(payloads);
    ExpectDisplayOrder(run, holdsPicture, 0, c.bframes == 0 ? 0 : kMaxDelay);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, SeparateParameterSets,
    testing::Values(SeparateCase{"H264_together", Codec::H264, 0, false},
                    SeparateCase{"H264_each_alone", Codec::H264, 0, true},
                    SeparateCase{"H264_each_alone_2_bframes", Codec::H264, 2, true},
                    SeparateCase{"H265_together", Codec::H265, 0, false},
                    SeparateCase{"H265_each_alone", Codec::H265, 0, true},
                    SeparateCase{"H265_together_2_bframes", Codec::H265, 2, false}),
    test::CaseName());

// A fresh instance that starts at a later key frame of a B-frame stream (as after
// a failure): nothing before it, "no picture yet" for its delay and for leading
// pictures it cannot have (an open group of pictures), then the pictures from the
// key frame's on, in display order.
TEST(ReorderStreams, AFreshInstanceStartsAtALaterKeyFrame)
{
    for (Codec codec : {Codec::H264, Codec::H265}) {
        SCOPED_TRACE(codec == Codec::H264 ? "H.264" : "H.265");
        // Groups of 8 and B-frames in threes: libx265 leaves the last B-frames
        // before each later key frame to lead it, referring across it.
        const auto frames =
            videoenc::EncodeSynthetic(codec, 160, 96, 30, 8, 25, 1, videoenc::Chroma::k420, 2);
        ASSERT_EQ(frames.size(), 30u);
        size_t key = 1;
        while (key < frames.size() && !frames[key].key)
            ++key;
        ASSERT_LT(key, frames.size());
        const std::vector<videoenc::EncodedFrame> tail(frames.begin() + long(key), frames.end());
        const Decoded run = DecodeAll(Payloads(tail));
        // Leading pictures count as payloads without a picture here.
        std::vector<bool> holdsPicture;
        for (const auto& f : tail)
            holdsPicture.push_back(f.index >= frames[key].index);
        const auto leading = std::count(holdsPicture.begin(), holdsPicture.end(), false);
        EXPECT_EQ(leading > 0, codec == Codec::H265);
        ExpectDisplayOrder(run, holdsPicture, frames[key].index, kMaxDelay);
    }
}

} // namespace
} // namespace tavlo::codec
