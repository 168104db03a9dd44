// Parameter sets outlive a replaced instance: the wrapper takes them from the
// instance it destroys and gives them to the ones it makes again, so that a
// stream that sends its sets once decodes again from its next key frame.

#include <gtest/gtest.h>

#include "CountedCodec.h"
#include "FakeCodec.h"
#include "KeptPicture.h"
#include "VideoEncoder.h"

namespace tavlo {
namespace {

using test::FakeCodec;

class VideoDecoderSets : public testing::Test {
protected:
    void SetUp() override
    {
        FakeCodec::Reset();
        dec.SetCodecCalls(FakeCodec::Calls());
    }
    void TearDown() override { FakeCodec::Reset(); }

    DecodeResult Decode()
    {
        static const uint8_t payload[16] = {9, 9, 9};
        return test::DecodeInto(dec, payload, int32_t(sizeof payload), kept);
    }
    FakeCodec& fake() { return FakeCodec::Current(); }

    CVideoDecoder dec;
    PictureView kept;
};

TEST_F(VideoDecoderSets, AReplacedInstanceHandsItsSetsToTheNext)
{
    fake().sets = {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x68, 4};
    fake().script.push_back(FakeCodec::Picture(64, 64, 64, 0));
    fake().script.push_back(FakeCodec::Answer{MIVO_DEC_NO_PICTURE, {}, {}});
    fake().script.push_back(FakeCodec::Answer{MIVO_DEC_NO_PICTURE_YET, {}, {}}); // the sets
    fake().script.push_back(FakeCodec::Picture(64, 64, 64, 0));
    ASSERT_EQ(Decode(), DecodeResult::Picture);
    EXPECT_EQ(Decode(), DecodeResult::Failed);
    // Taken from instance 1 before its end; given to instance 2 as its first
    // payload; the next frame follows them.
    EXPECT_EQ(fake().destroys, std::vector<int>{1});
    ASSERT_FALSE(fake().setCalls.empty());
    EXPECT_EQ(fake().setCalls.front(), 1);
    ASSERT_EQ(fake().frames, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(fake().payloads[2], fake().sets);
    EXPECT_EQ(Decode(), DecodeResult::Picture);
    EXPECT_EQ(fake().frames, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_NE(fake().payloads[3], fake().sets);
}

// An instance without sets to hand out leaves the ones taken before; the sets
// reach an instance whose creation had to wait for a later call; a thread's end
// forgets them.
TEST_F(VideoDecoderSets, EarlierSetsStayAndAThreadEndForgetsThem)
{
    const std::vector<uint8_t> sets = {0, 0, 1, 0x67, 7};
    fake().sets = sets;
    fake().script.push_back(FakeCodec::Answer{MIVO_DEC_NO_PICTURE, {}, {}});
    fake().script.push_back(FakeCodec::Answer{MIVO_DEC_NO_PICTURE_YET, {}, {}});
    EXPECT_EQ(Decode(), DecodeResult::Failed); // instance 1 replaced by 2, given the sets
    fake().sets.clear();
    fake().createFails = true;
    fake().script.push_back(FakeCodec::Answer{MIVO_DEC_NO_PICTURE, {}, {}});
    // Instance 2 has none: those of 1 stay; no instance 3.
    EXPECT_EQ(Decode(), DecodeResult::Failed);
    EXPECT_EQ(dec.m_bCreated, 0);
    fake().createFails = false;
    fake().script.push_back(FakeCodec::Answer{MIVO_DEC_NO_PICTURE_YET, {}, {}});
    fake().script.push_back(FakeCodec::Picture(32, 32, 32, 0));
    EXPECT_EQ(Decode(), DecodeResult::Picture);
    ASSERT_EQ(fake().frames, (std::vector<int>{1, 2, 2, 3, 3}));
    EXPECT_EQ(fake().payloads[1], sets);
    EXPECT_EQ(fake().payloads[3], sets);

    dec.DestroyInstance();
    dec.CreateInstance();
    EXPECT_EQ(fake().frames.size(), 5u); // nothing given to the new thread's instance
}

// Over the real library: a stream whose parameter sets come only with its first
// frame. Garbage replaces the instance; the frames up to the next key frame are
// refused (their references are gone), and from that key frame, which carries
// no sets, every picture comes again.
TEST(VideoDecoderSetsStream, SetsSentOnceSurviveAReplacement)
{
    for (const videoenc::Codec codec : {videoenc::Codec::H264, videoenc::Codec::H265}) {
        SCOPED_TRACE(codec == videoenc::Codec::H264 ? "H.264" : "H.265");
        const bool h264 = codec == videoenc::Codec::H264;
        auto frames = videoenc::EncodeSynthetic(codec, 160, 96, 24, 8, 25);
        ASSERT_EQ(frames.size(), 24u);
        // The sets left out of every key frame but the first.
        for (size_t i = 1; i < frames.size(); ++i) {
            if (!frames[i].key)
                continue;
            std::vector<uint8_t> kept;
            size_t at = 0;
            const auto& d = frames[i].data;
            while (at + 3 < d.size()) {
                size_t next = at + 3;
                while (next + 3 < d.size() && !(d[next] == 0 && d[next + 1] == 0 && d[next + 2] == 1))
                    ++next;
                if (next + 3 >= d.size())
                    next = d.size();
                const uint8_t h = d[at + 2] == 1 ? d[at + 3] : d[at + 4];
                const int type = h264 ? h & 0x1F : (h >> 1) & 0x3F;
                const bool set = h264 ? type == 7 || type == 8 : type >= 32 && type <= 34;
                if (!set)
                    kept.insert(kept.end(), d.begin() + long(at), d.begin() + long(next));
                at = next;
            }
            ASSERT_LT(kept.size(), d.size());
            frames[i].data = kept;
        }
        CVideoDecoder dec;
        dec.SetCodecCalls(test::CountedCodec::Calls());
        PictureView k;
        for (size_t i = 0; i < 12; ++i)
            ASSERT_EQ(test::DecodeInto(dec, frames[i].data, k), DecodeResult::Picture) << i;
        const std::vector<uint8_t> garbage(3000, 0x5A);
        EXPECT_EQ(test::DecodeInto(dec, garbage, k), DecodeResult::Failed);
        EXPECT_EQ(test::CountedCodec::destroys, 1);
        for (size_t i = 12; i < 16; ++i)
            EXPECT_EQ(test::DecodeInto(dec, frames[i].data, k), DecodeResult::Failed) << i;
        ASSERT_TRUE(frames[16].key);
        for (size_t i = 16; i < frames.size(); ++i) {
            ASSERT_EQ(test::DecodeInto(dec, frames[i].data, k), DecodeResult::Picture) << i;
            EXPECT_EQ(videoenc::ReadPictureIndex(k.pY, k.nStride, k.nWidth, k.nHeight), int(i));
        }
        dec.DestroyInstance();
    }
}

} // namespace
} // namespace tavlo
