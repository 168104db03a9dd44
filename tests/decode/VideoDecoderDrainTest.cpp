// The wrapper's end-of-stream and seek calls over a scripted decoder library:
// the pictures drained, the flush and the count of held frames passed on.

#include <gtest/gtest.h>

#include "CountedCodec.h"
#include "FakeCodec.h"
#include "KeptPicture.h"
#include "VideoEncoder.h"

namespace tavlo {
namespace {

using test::FakeCodec;

class VideoDecoderDrain : public testing::Test {
protected:
    void SetUp() override
    {
        FakeCodec::Reset();
        dec.SetCodecCalls(FakeCodec::Calls());
    }
    void TearDown() override { FakeCodec::Reset(); }

    FakeCodec& fake() { return FakeCodec::Current(); }

    CVideoDecoder dec;
    PictureView kept;
};

// Without a live instance nothing is called: nothing to drain, flush or count.
TEST_F(VideoDecoderDrain, NoInstanceNothingCalled)
{
    fake().held = 3;
    EXPECT_EQ(dec.Drain(kept), DecodeResult::NoPicture);
    dec.Flush();
    EXPECT_EQ(dec.Held(), 0);
    EXPECT_TRUE(fake().creates.empty());
    EXPECT_TRUE(fake().drains.empty());
    EXPECT_TRUE(fake().flushes.empty());
    EXPECT_EQ(kept.pY, nullptr);
}

// Each drained picture goes through the checks as a decoded one; "none held"
// leaves the kept picture; the instance stays.
TEST_F(VideoDecoderDrain, HeldPicturesThenNothing)
{
    dec.CreateInstance();
    fake().drainScript.push_back(FakeCodec::Picture(352, 288, 384, 0));
    fake().drainScript.push_back(FakeCodec::Picture(176, 144, 192, 1));
    ASSERT_EQ(dec.Drain(kept), DecodeResult::Picture);
    EXPECT_EQ(kept.pY, fake().instances[0]->memory.data());
    EXPECT_EQ(kept.nWidth, 352);
    EXPECT_EQ(kept.nStride, 384);
    ASSERT_EQ(dec.Drain(kept), DecodeResult::Picture);
    EXPECT_EQ(kept.nWidth, 176);
    EXPECT_EQ(kept.nOutputType, 1);
    const PictureView last = kept;
    EXPECT_EQ(dec.Drain(kept), DecodeResult::NoPicture);
    EXPECT_EQ(kept.pY, last.pY);
    EXPECT_EQ(kept.nWidth, last.nWidth);
    EXPECT_EQ(fake().drains, (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(fake().destroys.empty());
    EXPECT_TRUE(fake().frames.empty());
}

TEST_F(VideoDecoderDrain, RefusedPictureAndFailure)
{
    dec.CreateInstance();
    fake().drainScript.push_back(FakeCodec::Picture(4097, 16, 4160, 0));
    EXPECT_EQ(dec.Drain(kept), DecodeResult::Failed);
    EXPECT_EQ(kept.nWidth, 4097); // the refused values stay, as for a decoded frame
    EXPECT_TRUE(fake().destroys.empty());

    fake().drainScript.push_back(FakeCodec::Picture(64, 64, 64, 0));
    ASSERT_EQ(dec.Drain(kept), DecodeResult::Picture);
    fake().drainScript.push_back(FakeCodec::Answer{MIVO_DEC_OUT_OF_MEMORY, {}, {}});
    EXPECT_EQ(dec.Drain(kept), DecodeResult::Failed);
    // A failure replaces the instance; the kept picture is the player's copy.
    EXPECT_EQ(fake().destroys, std::vector<int>{1});
    EXPECT_EQ(fake().creates.size(), 2u);
    ASSERT_NE(kept.pY, nullptr);
    const auto& old = fake().instances[0]->memory;
    EXPECT_TRUE(kept.pY < old.data() || kept.pY >= old.data() + old.size());
}

TEST_F(VideoDecoderDrain, FlushAndHeldReachTheInstance)
{
    dec.CreateInstance();
    fake().script.push_back(FakeCodec::Picture(64, 64, 64, 0));
    const uint8_t payload[4] = {};
    ASSERT_EQ(test::DecodeInto(dec, payload, 4, kept), DecodeResult::Picture);
    const PictureView before = kept;
    for (const int32_t held : {0, 2, 5}) {
        fake().held = held;
        EXPECT_EQ(dec.Held(), held);
    }
    dec.Flush();
    EXPECT_EQ(fake().flushes, std::vector<int>{1});
    // The flush keeps the instance and what the caller holds.
    EXPECT_TRUE(fake().destroys.empty());
    EXPECT_EQ(kept.pY, before.pY);
    dec.DestroyInstance();
    dec.Flush();
    EXPECT_EQ(fake().flushes.size(), 1u);
}

// A table of the three older calls only stands for a library that holds
// nothing.
TEST_F(VideoDecoderDrain, TableWithoutTheCallsHoldsNothing)
{
    VideoCodecCalls calls = FakeCodec::Calls();
    calls.drain = nullptr;
    calls.flush = nullptr;
    calls.held = nullptr;
    dec.SetCodecCalls(calls);
    dec.CreateInstance();
    fake().held = 4;
    EXPECT_EQ(dec.Drain(kept), DecodeResult::NoPicture);
    dec.Flush();
    EXPECT_EQ(dec.Held(), 0);
    EXPECT_TRUE(fake().drains.empty());
    EXPECT_TRUE(fake().flushes.empty());
}

// Over the real library: a B-frame stream gives all its pictures, in display
// order, by Decode and then Drain, with one instance.
TEST(VideoDecoderDrainStreams, EveryPictureOfAReorderedStream)
{
    for (const videoenc::Codec codec : {videoenc::Codec::H264, videoenc::Codec::H265}) {
        SCOPED_TRACE(codec == videoenc::Codec::H264 ? "H.264" : "H.265");
        const auto frames = videoenc::EncodeSynthetic(codec, 192, 112, 15, 10, 25, 1,
                                                      videoenc::Chroma::k420, 2);
        ASSERT_EQ(frames.size(), 15u);
        CVideoDecoder dec;
        dec.SetCodecCalls(test::CountedCodec::Calls());
        PictureView k;
        std::vector<int> pictures;
        const auto take = [&] {
            pictures.push_back(videoenc::ReadPictureIndex(k.pY, k.nStride, k.nWidth, k.nHeight));
        };
        for (const auto& f : frames) {
            const DecodeResult rc = test::DecodeInto(dec, f.data, k);
            ASSERT_TRUE(rc == DecodeResult::Picture || rc == DecodeResult::NoPicture) << int(rc);
            if (rc == DecodeResult::Picture)
                take();
        }
        EXPECT_EQ(dec.Held(), int32_t(frames.size() - pictures.size()));
        EXPECT_GT(dec.Held(), 0);
        DecodeResult rc;
        while ((rc = dec.Drain(k)) == DecodeResult::Picture && pictures.size() <= frames.size())
            take();
        EXPECT_EQ(rc, DecodeResult::NoPicture);
        EXPECT_EQ(dec.Held(), 0);
        std::vector<int> expected(frames.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = int(i);
        EXPECT_EQ(pictures, expected);
        EXPECT_EQ(test::CountedCodec::creates, 1);
        EXPECT_EQ(test::CountedCodec::destroys, 0);
        dec.DestroyInstance();
    }
}

} // namespace
} // namespace tavlo
