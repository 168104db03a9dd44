// The decoder wrapper's last step over a scripted decoder library: a picture that
// passed the checks goes through the chain and the chain's picture is handed back;
// one refused by the checks, or no picture yet, never reaches it.

#include <gtest/gtest.h>

#include "CountedEnhance.h"
#include "EnhanceTestSupport.h"
#include "FakeCodec.h"
#include "decode/CVideoDecoder.h"

namespace tavlo {
namespace {

using test::CountedEnhance;
using test::FakeCodec;
using test::Lib;
using test::Op;

class EnhanceDecode : public testing::Test {
protected:
    void SetUp() override
    {
        FakeCodec::Reset();
        dec.SetCodecCalls(FakeCodec::Calls());
        dec.SetEnhanceCalls(CountedEnhance::Calls());
    }
    void TearDown() override
    {
        FakeCodec::Reset();
        CountedEnhance::Clear();
    }
    DecodeResult Decode()
    {
        static const uint8_t payload[64] = {};
        return dec.Decode(payload, sizeof payload, kept);
    }

    CVideoDecoder dec;
    PictureView kept;
};

TEST_F(EnhanceDecode, APictureComesBackFromTheWorkBufferWithTheDecodersValues)
{
    dec.m_bHDReady = 1;
    FakeCodec::Current().script.push_back(FakeCodec::Picture(120, 90, 128, 0));
    ASSERT_EQ(Decode(), DecodeResult::Picture);
    ASSERT_NE(dec.m_pEnhanceBuf, nullptr);
    EXPECT_EQ(kept.pY, dec.m_pEnhanceBuf.get());
    EXPECT_EQ(kept.pU, kept.pY + 128 * 90);
    EXPECT_EQ(kept.pV, kept.pU + 45 * 64);
    EXPECT_EQ(kept.nWidth, 120);
    EXPECT_EQ(kept.nHeight, 90);
    EXPECT_EQ(kept.nStride, 128);
    EXPECT_EQ(kept.nOutputType, 0);
    EXPECT_EQ(CountedEnhance::Count(Lib::HD, Op::Picture), 1u);

    // All off again: the decoder's words themselves, the buffer released.
    dec.m_bHDReady = 0;
    FakeCodec::Current().script.push_back(FakeCodec::Picture(120, 90, 128, 0));
    ASSERT_EQ(Decode(), DecodeResult::Picture);
    const uint8_t* memory = FakeCodec::Current().instances[0]->memory.data();
    EXPECT_EQ(kept.pY, memory);
    EXPECT_EQ(kept.pU, memory + 128 * 90);
    EXPECT_EQ(kept.pV, memory + 2 * 128 * 90);
    EXPECT_EQ(dec.m_pEnhanceBuf, nullptr);
}

TEST_F(EnhanceDecode, PicturesThatAreNotGoodNeverReachTheChain)
{
    dec.m_bStab = dec.m_bDefog = dec.m_bHDReady = 1;
    FakeCodec::Answer none;
    none.result = MIVO_DEC_NO_PICTURE_YET;
    FakeCodec::Current().script.push_back(none);
    EXPECT_EQ(Decode(), DecodeResult::NoPicture);
    FakeCodec::Current().script.push_back(FakeCodec::Picture(0, 90, 128, 0));
    EXPECT_EQ(Decode(), DecodeResult::Failed);
    FakeCodec::Current().script.push_back(FakeCodec::Picture(4097, 90, 4160, 0));
    EXPECT_EQ(Decode(), DecodeResult::Failed);
    FakeCodec::Answer nullPlane = FakeCodec::Picture(120, 90, 128, 0);
    nullPlane.planesNull[2] = true;
    FakeCodec::Current().script.push_back(nullPlane);
    EXPECT_EQ(Decode(), DecodeResult::Failed);
    EXPECT_TRUE(CountedEnhance::Noted().empty());
}

} // namespace
} // namespace tavlo
