// A frame that gives no picture yet (the decoder's reorder delay, a payload
// without a picture) is nothing to show: the wrapper keeps its instance and the
// caller's picture, and answers 1. Streams with B-frames decode through the
// wrapper with one instance, in display order; a damaged frame still replaces
// the instance and the stream recovers at its next key frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CountedCodec.h"
#include "FakeCodec.h"
#include "KeptPicture.h"
#include "VideoEncoder.h"

namespace tavlo {
namespace {

using test::DecodeInto;
using test::FakeCodec;
using Kept = PictureView;
using videoenc::Codec;

// A wrapper over the scripted library, with the caller's kept picture.
struct OverFake {
    OverFake()
    {
        FakeCodec::Reset();
        dec.SetCodecCalls(FakeCodec::Calls());
    }
    ~OverFake() { FakeCodec::Reset(); }
    DecodeResult Decode(const FakeCodec::Answer& answer)
    {
        static const uint8_t payload[64] = {};
        FakeCodec::Current().script.push_back(answer);
        return DecodeInto(dec, payload, int32_t(sizeof payload), kept);
    }

    CVideoDecoder dec;
    Kept kept;
};

const FakeCodec::Answer kNotYet{MIVO_DEC_NO_PICTURE_YET, {}, {}};

void ExpectSame(const Kept& a, const Kept& b)
{
    EXPECT_EQ(a.pY, b.pY);
    EXPECT_EQ(a.pU, b.pU);
    EXPECT_EQ(a.pV, b.pV);
    EXPECT_EQ(a.nWidth, b.nWidth);
    EXPECT_EQ(a.nHeight, b.nHeight);
    EXPECT_EQ(a.nStride, b.nStride);
    EXPECT_EQ(a.nOutputType, b.nOutputType);
}

TEST(VideoDecoderNoPicture, NothingToShowBeforeTheFirstPicture)
{
    OverFake w;
    uint8_t marker[3];
    w.kept = Kept{&marker[0], &marker[1], &marker[2], 11, 22, 33, 44};
    const Kept before = w.kept;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.Decode(kNotYet), DecodeResult::NoPicture);
        ExpectSame(w.kept, before);
    }
    EXPECT_EQ(w.Decode(FakeCodec::Picture(352, 288, 352, 0)), DecodeResult::Picture);
    EXPECT_EQ(w.kept.nWidth, 352);
    const FakeCodec& fake = FakeCodec::Current();
    EXPECT_EQ(fake.creates.size(), 1u);
    EXPECT_TRUE(fake.destroys.empty());
    EXPECT_EQ(fake.frames, (std::vector<int>{1, 1, 1, 1}));
}

// What each answer of the library makes of the picture the caller keeps: only
// "no picture yet" leaves instance and picture as they are; any other answer
// that is not a picture is a failure, which replaces the instance.
TEST(VideoDecoderNoPicture, OnlyNoPictureYetKeepsTheInstance)
{
    struct Case {
        const char* name;
        int32_t answer;
        DecodeResult expected;
        bool replaced;
    };
    const Case cases[] = {
        {"no picture yet", MIVO_DEC_NO_PICTURE_YET, DecodeResult::NoPicture, false},
        {"no picture", MIVO_DEC_NO_PICTURE, DecodeResult::Failed, true},
        {"no stream", MIVO_DEC_NO_STREAM, DecodeResult::Failed, true},
        {"an unknown positive answer", 2, DecodeResult::Failed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverFake w;
        ASSERT_EQ(w.Decode(FakeCodec::Picture(64, 48, 64, 0)), DecodeResult::Picture);
        const Kept shown = w.kept;
        EXPECT_EQ(w.Decode(FakeCodec::Answer{c.answer, {}, {}}), c.expected);
        const FakeCodec& fake = FakeCodec::Current();
        EXPECT_EQ(fake.destroys.size(), c.replaced ? 1u : 0u);
        EXPECT_EQ(fake.creates.size(), c.replaced ? 2u : 1u);
        if (!c.replaced) {
            ExpectSame(w.kept, shown);
        } else {
            // The caller's picture was moved onto the wrapper's copy.
            EXPECT_NE(w.kept.pY, shown.pY);
            EXPECT_EQ(w.kept.nWidth, 64);
        }
    }
}

using Counted = test::CountedCodec;

// The longest reorder delay of the fixture encoders' streams, in frames.
constexpr int kMaxDelay = 4;

// Frames through the wrapper: 1 for the first ones of the stream (no more than
// the reorder delay) and for those that hold no picture of it, then 0 with the
// stream's pictures from `first` on, in display order.
void ExpectPicturesInOrder(CVideoDecoder& dec, const std::vector<std::vector<uint8_t>>& payloads,
                           const std::vector<bool>& holdsPicture, int first)
{
    Kept k;
    int delay = 0;
    int next = first;
    for (size_t i = 0; i < payloads.size(); ++i) {
        SCOPED_TRACE("payload " + std::to_string(i));
        const DecodeResult rc = DecodeInto(dec, payloads[i], k);
        if (!holdsPicture[i] || (next == first && rc == DecodeResult::NoPicture)) {
            EXPECT_EQ(rc, DecodeResult::NoPicture);
            delay += holdsPicture[i] ? 1 : 0;
            continue;
        }
        ASSERT_EQ(rc, DecodeResult::Picture);
        EXPECT_EQ(videoenc::ReadPictureIndex(k.pY, k.nStride, k.nWidth, k.nHeight), next);
        ++next;
    }
    EXPECT_LE(delay, kMaxDelay);
    EXPECT_GT(next, first);
}

std::vector<std::vector<uint8_t>> Payloads(const std::vector<videoenc::EncodedFrame>& frames,
                                           size_t from = 0)
{
    std::vector<std::vector<uint8_t>> payloads;
    for (size_t i = from; i < frames.size(); ++i)
        payloads.push_back(frames[i].data);
    return payloads;
}

struct StreamCase {
    const char* name;
    Codec codec;
    int bframes;
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoDecoderBFrames : public testing::TestWithParam<StreamCase> {};

TEST_P(VideoDecoderBFrames, OneInstanceGivesThePicturesInDisplayOrder)
{
    const StreamCase c = GetParam();
    const auto frames = videoenc::EncodeSynthetic(c.codec, 192, 112, 30, 10, 25, 1,
                                                  videoenc::Chroma::k420, c.bframes);
    ASSERT_EQ(frames.size(), 30u);
    CVideoDecoder dec;
    dec.SetCodecCalls(Counted::Calls());
    ExpectPicturesInOrder(dec, Payloads(frames), std::vector<bool>(frames.size(), true), 0);
    EXPECT_EQ(Counted::creates, 1);
    EXPECT_EQ(Counted::destroys, 0);
    dec.DestroyInstance();
}

// A frame that gives no picture at all replaces the instance (once, in its own
// call) and the caller keeps a copy of the last picture; frames the fresh
// instance cannot place (it has the stream's parameter sets, not the references)
// show nothing until the next key frame, from which the pictures come in display
// order again, with no further replacement.
TEST_P(VideoDecoderBFrames, ADamagedFrameReplacesTheInstanceAndTheStreamRecovers)
{
    const StreamCase c = GetParam();
    const auto frames = videoenc::EncodeSynthetic(c.codec, 192, 112, 40, 12, 25, 1,
                                                  videoenc::Chroma::k420, c.bframes);
    ASSERT_EQ(frames.size(), 40u);
    size_t nextKey = 13;
    while (nextKey < frames.size() && !frames[nextKey].key)
        ++nextKey;
    ASSERT_LT(nextKey, frames.size());
    const size_t damagedAt = 16;
    ASSERT_LT(damagedAt, nextKey);
    ASSERT_FALSE(frames[damagedAt].key);

    CVideoDecoder dec;
    dec.SetCodecCalls(Counted::Calls());
    Kept k;
    int shown = -1;
    for (size_t i = 0; i < damagedAt; ++i)
        if (DecodeInto(dec, frames[i].data, k) == DecodeResult::Picture)
            shown = videoenc::ReadPictureIndex(k.pY, k.nStride, k.nWidth, k.nHeight);
    ASSERT_GE(shown, 8);
    ASSERT_EQ(Counted::creates, 1);

    // The frame cut short after its first bytes.
    const std::vector<uint8_t> damaged(frames[damagedAt].data.begin(),
                                       frames[damagedAt].data.begin() + 6);
    EXPECT_EQ(DecodeInto(dec, damaged, k), DecodeResult::Failed);
    EXPECT_EQ(Counted::creates, 2);
    EXPECT_EQ(Counted::destroys, 1);
    EXPECT_EQ(videoenc::ReadPictureIndex(k.pY, k.nStride, k.nWidth, k.nHeight), shown);
    const Kept copy = k;
    for (size_t i = damagedAt + 1; i < nextKey; ++i) {
        EXPECT_NE(DecodeInto(dec, frames[i].data, k), DecodeResult::Picture) << i;
        EXPECT_EQ(k.pY, copy.pY);
    }

    const int creates = Counted::creates;
    std::vector<bool> holdsPicture;
    // Leading pictures (an open group of pictures) refer to frames the fresh
    // instance never had: they give nothing.
    for (size_t i = nextKey; i < frames.size(); ++i)
        holdsPicture.push_back(frames[i].index >= frames[nextKey].index);
    ExpectPicturesInOrder(dec, Payloads(frames, nextKey), holdsPicture, frames[nextKey].index);
    EXPECT_EQ(Counted::creates, creates);
    dec.DestroyInstance();
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoDecoderBFrames,
                         testing::Values(StreamCase{"H264_2_bframes", Codec::H264, 2},
                                         StreamCase{"H264_encoder_default", Codec::H264,
                                                    videoenc::kEncoderBFrames},
                                         StreamCase{"H265_2_bframes", Codec::H265, 2},
                                         StreamCase{"H265_encoder_default", Codec::H265,
                                                    videoenc::kEncoderBFrames}),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                             return std::string(info.param.name);
                         });

// Parameter sets in a frame of their own before each key frame: that frame gives
// nothing to show and keeps the instance; the key frame that follows decodes.
TEST(VideoDecoderParameterSets, AFrameOfParameterSetsKeepsTheInstance)
{
    for (Codec codec : {Codec::H264, Codec::H265}) {
        SCOPED_TRACE(codec == Codec::H264 ? "H.264" : "H.265");
        const auto frames = videoenc::EncodeSynthetic(codec, 160, 96, 12, 6, 25);
        ASSERT_EQ(frames.size(), 12u);
        std::vector<std::vector<uint8_t>> payloads;
        std::vector<bool> holdsPicture;
        for (const auto& f : frames) {
            if (f.key) {
                // The parameter sets lead the key frame, up to its first slice.
                const bool h264 = codec == Codec::H264;
                size_t cut = 0;
                for (size_t i = 0; i + 4 < f.data.size(); ++i) {
                    if (f.data[i] != 0 || f.data[i + 1] != 0 || f.data[i + 2] != 1)
                        continue;
                    const uint8_t h = f.data[i + 3];
                    const int type = h264 ? h & 0x1F : (h >> 1) & 0x3F;
                    if (h264 ? type == 5 : type >= 16 && type <= 21) {
                        cut = i > 0 && f.data[i - 1] == 0 ? i - 1 : i;
                        break;
                    }
                }
                ASSERT_GT(cut, 0u);
                payloads.emplace_back(f.data.begin(), f.data.begin() + long(cut));
                holdsPicture.push_back(false);
                payloads.emplace_back(f.data.begin() + long(cut), f.data.end());
            } else {
                payloads.push_back(f.data);
            }
            holdsPicture.push_back(true);
        }
        CVideoDecoder dec;
        dec.SetCodecCalls(Counted::Calls());
        ExpectPicturesInOrder(dec, payloads, holdsPicture, 0);
        EXPECT_EQ(Counted::creates, 1);
        EXPECT_EQ(Counted::destroys, 0);
        dec.DestroyInstance();
    }
}

} // namespace
} // namespace tavlo
