// The chain's work buffer cannot be allocated: the picture is not good (-1), the
// output places hold the decoder's picture, and the next picture tries again; and
// the bytes of the buffer that no library writes never show older memory. This
// program replaces the non-throwing array allocation with one that fails on request
// and otherwise gives memory that holds old bytes.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>

#include "CountedEnhance.h"
#include "EnhanceTestSupport.h"
#include "FakeCodec.h"
#include "decode/CVideoDecoder.h"

namespace {
// Allocations of exactly this many bytes fail while it is not 0.
std::atomic<size_t> g_failSize{0};
// Every other allocation comes filled with this byte, as reused memory might.
constexpr uint8_t kOldMemory = 0xEE;
} // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (size == g_failSize.load())
        return nullptr;
    try {
        void* p = ::operator new[](size);
        std::memset(p, kOldMemory, size);
        return p;
    } catch (...) {
        return nullptr;
    }
}

namespace tavlo {
namespace {

using test::CountedEnhance;
using test::DecodedPicture;
using test::FakeCodec;
using test::Lib;
using test::Op;

class EnhanceMemory : public testing::Test {
protected:
    void SetUp() override { dec.SetEnhanceCalls(CountedEnhance::Calls()); }
    void TearDown() override
    {
        g_failSize = 0;
        CountedEnhance::Clear();
        FakeCodec::Reset();
    }
    CVideoDecoder dec;
};

TEST_F(EnhanceMemory, NoWorkBufferFailsWithTheDecodersPicture)
{
    dec.m_bHDReady = 1;
    DecodedPicture decoded(64, 48, 72);
    decoded.Scene(1);
    g_failSize = 2 * 72 * 48;
    PictureView pic = decoded.View();
    EXPECT_EQ(dec.Enhance(pic), DecodeResult::Failed);
    EXPECT_EQ(pic.pY, decoded.View().pY);
    EXPECT_EQ(pic.pU, decoded.View().pU);
    EXPECT_EQ(pic.pV, decoded.View().pV);
    EXPECT_EQ(dec.m_pEnhanceBuf, nullptr);
    EXPECT_EQ(dec.m_nEnhanceBufSize, 0);
    EXPECT_EQ(CountedEnhance::Count(Lib::HD, Op::Picture), 0u);

    // The next picture allocates it.
    g_failSize = 0;
    pic = decoded.View();
    EXPECT_EQ(dec.Enhance(pic), DecodeResult::Picture);
    EXPECT_EQ(pic.pY, dec.m_pEnhanceBuf.get());
    EXPECT_EQ(dec.m_nEnhanceBufSize, 2 * 72 * 48);
}

// A new size whose buffer cannot be had releases the old one all the same.
TEST_F(EnhanceMemory, ABiggerPictureWithoutItsBufferLeavesNoneBehind)
{
    dec.m_bDefog = 1;
    DecodedPicture small(64, 48, 64), big(128, 96, 128);
    PictureView pic = small.Scene(2).View();
    ASSERT_EQ(dec.Enhance(pic), DecodeResult::Picture);
    g_failSize = 2 * 128 * 96;
    pic = big.Scene(3).View();
    EXPECT_EQ(dec.Enhance(pic), DecodeResult::Failed);
    EXPECT_EQ(pic.pY, big.View().pY);
    EXPECT_EQ(dec.m_pEnhanceBuf, nullptr);
}

// Within the stride x height x 3 / 2 bytes that the callbacks are given from the luma
// plane, the row padding and what lies past the V plane of an odd height are written
// by no library: they are cleared, not what the memory held.
TEST_F(EnhanceMemory, BytesThatNoLibraryWritesAreClearedNotOlderMemory)
{
    dec.m_bDefog = 1;
    const int32_t w = 97, h = 71, s = 104, uvs = s / 2;
    DecodedPicture decoded(w, h, s);
    PictureView pic = decoded.Scene(4).View();
    ASSERT_EQ(dec.Enhance(pic), DecodeResult::Picture);
    ASSERT_EQ(pic.pY, dec.m_pEnhanceBuf.get());
    const uint8_t* b = pic.pY;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = w; c < s; ++c)
            ASSERT_EQ(b[r * s + c], 0) << "luma padding " << r << ", " << c;
    for (int32_t r = 0; r < h / 2; ++r)
        for (int32_t c = w / 2; c < uvs; ++c) {
            ASSERT_EQ(pic.pU[r * uvs + c], 0) << "U padding " << r << ", " << c;
            ASSERT_EQ(pic.pV[r * uvs + c], 0) << "V padding " << r << ", " << c;
        }
    const int32_t end = int32_t(pic.pV - b) + (h / 2) * uvs;
    ASSERT_LT(end, s * h * 3 / 2);
    for (int32_t i = end; i < s * h * 3 / 2; ++i)
        ASSERT_EQ(b[i], 0) << "past V " << i;
}

TEST_F(EnhanceMemory, DecodeFailsWithTheDecodersWords)
{
    FakeCodec::Reset();
    dec.SetCodecCalls(FakeCodec::Calls());
    dec.m_bStab = 1;
    FakeCodec::Current().script.push_back(FakeCodec::Picture(64, 48, 64, 0));
    g_failSize = 2 * 64 * 48;
    static const uint8_t payload[16] = {};
    PictureView kept;
    EXPECT_EQ(dec.Decode(payload, sizeof payload, kept), DecodeResult::Failed);
    const uint8_t* memory = FakeCodec::Current().instances[0]->memory.data();
    EXPECT_EQ(kept.pY, memory);
    EXPECT_EQ(kept.pU, memory + 64 * 48);
    EXPECT_EQ(kept.pV, memory + 2 * 64 * 48);
    EXPECT_EQ(kept.nWidth, 64);
}

} // namespace
} // namespace tavlo
