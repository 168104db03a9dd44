// The decoder wrapper over a scripted decoder library: its checks, its calls,
// the replacement of a failed instance and the picture its caller keeps.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "FakeCodec.h"
#include "KeptPicture.h"

namespace tavlo {
namespace {

using test::DecodeInto;
using test::FakeCodec;

// Drives one wrapper against a fake library that answers from a queue, then compares what the fake
// recorded with what the wrapper returned. A test pushes answers to script, decodes, and reads
// creates (arguments of creation attempts, failed ones included), frames (the instance number of
// each frame call) and destroys. The fake is shared state, so it is reset before its calls are
// handed to the wrapper and again after the test. Results split three ways: a good picture, a
// picture refused by the wrapper's checks, which keeps the instance, and a library failure, which
// replaces it.
class VideoDecoderTest : public testing::Test {
protected:
    void SetUp() override
    {
        FakeCodec::Reset();
        dec.SetCodecCalls(FakeCodec::Calls());
    }
    void TearDown() override { FakeCodec::Reset(); }

    DecodeResult Decode(int32_t len = 100)
    {
        // The content is irrelevant because the script decides the answer; only len matters, and a
        // positive len must stay within these 256 bytes.
        static const uint8_t payload[256] = {};
        return DecodeInto(dec, payload, len, kept);
    }
    FakeCodec& fake() { return FakeCodec::Current(); }
    // Instance numbers start at 1 while the vector starts at 0, so instance 1 is instances[0]. A
    // destroyed instance can still be looked up here.
    FakeCodec::Instance& instance(int id) { return *fake().instances[size_t(id - 1)]; }
    bool PointsInto(const uint8_t* p, int id)
    {
        // The range is half open: a pointer just past the last byte does not count as inside.
        const auto& m = instance(id).memory;
        return p >= m.data() && p < m.data() + m.size();
    }

    CVideoDecoder dec;
    // Passed to every Decode() and carried over between calls, so the wrapper sees the picture its
    // caller still holds when a later frame fails.
    PictureView kept;
};

// A fresh wrapper holds no instance: ending it calls nothing, and the first payload
// creates the one it decodes with.
TEST_F(VideoDecoderTest, AFreshWrapperHoldsNoInstance)
{
    dec.DestroyInstance();
    EXPECT_TRUE(fake().destroys.empty());
    fake().script.push_back(FakeCodec::Picture(64, 64, 64, 0));
    EXPECT_EQ(Decode(), DecodeResult::Picture);
    ASSERT_EQ(fake().creates.size(), 1u);
    // The same pair of arguments is expected wherever an instance is made: here, at a replacement
    // and in CreateInstance.
    EXPECT_EQ(fake().creates[0], std::make_pair(int32_t{120}, int32_t{80}));
    EXPECT_EQ(fake().frames, std::vector<int>{1});
}

TEST_F(VideoDecoderTest, EmptyPayloadCallsNothingAndLeavesThePlaces)
{
    // Zero and both ends of the negative range, so that a length turned unsigned by mistake would
    // show up as a call to the library.
    for (int32_t len : {0, -1, INT32_MIN}) {
        uint8_t marker[3];
        // Seven different values, so that a cleared or swapped place is noticed. The pointers are
        // only compared, not read through.
        kept = PictureView{&marker[0], &marker[1], &marker[2], 11, 22, 33, 44};
        EXPECT_EQ(Decode(len), DecodeResult::Failed) << len;
        EXPECT_EQ(kept.pY, &marker[0]);
        EXPECT_EQ(kept.pU, &marker[1]);
        EXPECT_EQ(kept.pV, &marker[2]);
        EXPECT_EQ(kept.nWidth, 11);
        EXPECT_EQ(kept.nHeight, 22);
        EXPECT_EQ(kept.nStride, 33);
        EXPECT_EQ(kept.nOutputType, 44);
    }
    EXPECT_TRUE(fake().creates.empty());
    EXPECT_TRUE(fake().frames.empty());
}

TEST_F(VideoDecoderTest, CreationFailureIsRetriedOnEveryCall)
{
    fake().createFails = true;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Decode(), DecodeResult::Failed);
        // Counts attempts: after the third call there are three, though no instance exists.
        EXPECT_EQ(fake().creates.size(), size_t(i));
        EXPECT_EQ(dec.m_bCreated, 0);
        EXPECT_EQ(dec.m_hDecoder, nullptr);
    }
    EXPECT_TRUE(fake().frames.empty());
    fake().createFails = false;
    // Queued only now, since the three failed calls reached no frame call and would have left it
    // unused.
    fake().script.push_back(FakeCodec::Picture(352, 288, 352, 0));
    EXPECT_EQ(Decode(), DecodeResult::Picture);
    EXPECT_EQ(dec.m_bCreated, 1);
    // Failed creations use up no number: the fourth attempt is the first to succeed and yields
    // instance 1.
    EXPECT_EQ(fake().frames, std::vector<int>{1});
}

TEST_F(VideoDecoderTest, HandsBackTheDecoderWordsUnchanged)
{
    struct Case {
        int32_t w, h, stride, type;
    };
    int frame = 0;
    // Types 7 and -3 and a stride of 10 under a width of 100 show that neither word leads to a
    // refusal.
    for (const Case c : {Case{352, 288, 352, 0}, Case{704, 576, 768, 1}, Case{1, 1, 64, 7},
                         Case{100, 50, 10, -3}}) {
        fake().script.push_back(FakeCodec::Picture(c.w, c.h, c.stride, c.type));
        ASSERT_EQ(Decode(), DecodeResult::Picture);
        ++frame;
        // Looked up after the decode, because the first decode is what creates instance 1.
        const uint8_t* base = instance(1).memory.data();
        // The fake spaces its planes by stride times height whatever the type: 352 * 288 = 101376,
        // so U starts at 101376 and V at 202752.
        const size_t plane = size_t(c.stride) * size_t(c.h);
        EXPECT_EQ(kept.pY, base);
        EXPECT_EQ(kept.pU, base + plane);
        EXPECT_EQ(kept.pV, base + 2 * plane);
        EXPECT_EQ(kept.nWidth, c.w);
        EXPECT_EQ(kept.nHeight, c.h);
        EXPECT_EQ(kept.nStride, c.stride); // not examined
        EXPECT_EQ(kept.nOutputType, c.type);
    }
    EXPECT_EQ(fake().creates.size(), 1u);
    // All four frames went to instance 1, one call per payload.
    EXPECT_EQ(fake().frames, std::vector<int>(size_t(frame), 1));
}

TEST_F(VideoDecoderTest, SizeAndPlaneChecks)
{
    struct Case {
        const char* name;
        int32_t w, h;
        int nullPlane; // -1 none
        DecodeResult expected;
    };
    constexpr DecodeResult kGood = DecodeResult::Picture;
    constexpr DecodeResult kRefused = DecodeResult::Failed;
    // The limits are inclusive, 4096 by 2048, and hold for each side separately. A test of the
    // product alone would let two negative sides through, as their product is positive.
    const Case cases[] = {
        {"largest", 4096, 2048, -1, kGood},
        {"smallest", 1, 1, -1, kGood},
        {"too wide", 4097, 2048, -1, kRefused},
        {"too high", 4096, 2049, -1, kRefused},
        {"zero width", 0, 100, -1, kRefused},
        {"zero height", 100, 0, -1, kRefused},
        {"negative width", -1, 100, -1, kRefused},
        {"negative height", 100, -2048, -1, kRefused},
        {"most negative", INT32_MIN, INT32_MIN, -1, kRefused},
        {"null Y", 64, 64, 0, kRefused},
        {"null U", 64, 64, 1, kRefused},
        {"null V", 64, 64, 2, kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stride stays 4096 even for the width of 4097; since strides are not examined, the
        // width alone causes that refusal.
        FakeCodec::Answer a = FakeCodec::Picture(c.w, c.h, 4096, 0);
        if (c.nullPlane >= 0)
            a.planesNull[c.nullPlane] = true;
        fake().script.push_back(a);
        EXPECT_EQ(Decode(), c.expected);
        // Refused values stay in the places.
        EXPECT_EQ(kept.nWidth, c.w);
        EXPECT_EQ(kept.nHeight, c.h);
        // Only the plane asked for is null; the other two pointers are handed over even when the
        // picture is refused.
        EXPECT_EQ(kept.pY == nullptr, c.nullPlane == 0);
        EXPECT_EQ(kept.pU == nullptr, c.nullPlane == 1);
        EXPECT_EQ(kept.pV == nullptr, c.nullPlane == 2);
    }
    // A refused picture keeps the instance.
    EXPECT_EQ(fake().creates.size(), 1u);
    // Twelve pictures, ten of them refused, and still the first instance: a refusal by the checks
    // is not a library failure.
    EXPECT_TRUE(fake().destroys.empty());
    EXPECT_EQ(dec.m_bCreated, 1);
}

TEST_F(VideoDecoderTest, FailedFrameReplacesTheInstanceOnce)
{
    fake().script.push_back(FakeCodec::Picture(352, 288, 352, 0));
    ASSERT_EQ(Decode(), DecodeResult::Picture);
    // Kept to show below that the replacement has a handle of its own.
    void* first = dec.m_hDecoder;
    fake().script.push_back(FakeCodec::Answer{-3, {}, {}});
    EXPECT_EQ(Decode(), DecodeResult::Failed);
    EXPECT_EQ(fake().destroys, std::vector<int>{1});
    ASSERT_EQ(fake().creates.size(), 2u);
    EXPECT_EQ(fake().creates[1], std::make_pair(int32_t{120}, int32_t{80}));
    EXPECT_EQ(fake().frames, (std::vector<int>{1, 1})); // the failed frame is not retried
    EXPECT_EQ(dec.m_bCreated, 1);
    EXPECT_NE(dec.m_hDecoder, first);
    fake().script.push_back(FakeCodec::Picture(352, 288, 352, 0));
    EXPECT_EQ(Decode(), DecodeResult::Picture);
    EXPECT_EQ(fake().frames, (std::vector<int>{1, 1, 2}));
    // The new picture lies in the memory of instance 2, so nothing of the old instance is handed
    // out.
    EXPECT_TRUE(PointsInto(kept.pY, 2));
    EXPECT_EQ(fake().destroys.size(), 1u);
    EXPECT_EQ(fake().creates.size(), 2u);
}

TEST_F(VideoDecoderTest, FailedFrameWithFailingCreationLeavesNoInstance)
{
    fake().script.push_back(FakeCodec::Picture(64, 64, 64, 0));
    ASSERT_EQ(Decode(), DecodeResult::Picture);
    // No answer is queued for the next frame; the fake then reports a failure, which ends instance
    // 1 and leads to the refused creation.
    fake().createFails = true;
    EXPECT_EQ(Decode(), DecodeResult::Failed);
    EXPECT_EQ(dec.m_bCreated, 0);
    EXPECT_EQ(dec.m_hDecoder, nullptr);
    EXPECT_EQ(fake().destroys, std::vector<int>{1});
    EXPECT_EQ(fake().creates.size(), 2u);
    EXPECT_EQ(Decode(), DecodeResult::Failed); // tries again, calls no frame
    EXPECT_EQ(fake().creates.size(), 3u);
    // Two frame calls for three payloads: the last one stopped at the failed creation.
    EXPECT_EQ(fake().frames.size(), 2u);
}

// After a failed frame the caller's kept picture no longer points into the
// released instance: a good picture is copied, a refused one dropped.
TEST_F(VideoDecoderTest, KeptPictureOutlivesTheReplacedInstance)
{
    struct Case {
        const char* name;
        int32_t w, h, stride, type;
        bool refusedByChecks;
    };
    const Case cases[] = {
        {"chroma at half stride", 352, 288, 384, 0, false},
        {"chroma at full stride", 176, 144, 192, 1, false},
        {"odd size", 175, 143, 176, 0, false},
        {"refused size", 5000, 16, 5120, 0, true},
        {"stride below width", 64, 64, 32, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset fake and a new wrapper, so its first instance is number 1
        // again.
        FakeCodec::Reset();
        CVideoDecoder d;
        d.SetCodecCalls(FakeCodec::Calls());
        PictureView k;
        const uint8_t payload[8] = {};
        fake().script.push_back(FakeCodec::Picture(c.w, c.h, c.stride, c.type));
        ASSERT_EQ(DecodeInto(d, payload, 8, k),
                  c.refusedByChecks ? DecodeResult::Failed : DecodeResult::Picture);
        // Copies the pointers and words, not the pixels; those are collected in y, u and v.
        const PictureView before = k;
        // Chroma sides round up: 175 by 143 gives 88 by 72.
        const size_t cw = size_t(c.w + 1) / 2, ch = size_t(c.h + 1) / 2;
        // Type 1 has chroma rows a full stride apart, the other types here half of it: stride 384
        // with type 0 gives 192.
        const size_t cs = c.type == 1 ? size_t(c.stride) : size_t(c.stride) / 2;
        // Gathers only the visible bytes of each row, so padding between width and stride takes no
        // part in the comparison.
        auto rows = [](const uint8_t* p, size_t stride, size_t w, size_t h) {
            std::vector<uint8_t> out;
            for (size_t r = 0; r < h; ++r)
                out.insert(out.end(), p + r * stride, p + r * stride + w);
            return out;
        };
        // A stride of 32 under a width of 64 passes the wrapper's checks, yet such a picture is
        // dropped, not copied, when its instance ends.
        const bool copyable = !c.refusedByChecks && c.stride >= c.w;
        // Must be read before the failing decode, which ends the instance that owns these planes.
        std::vector<uint8_t> y, u, v;
        if (copyable) {
            y = rows(k.pY, size_t(c.stride), size_t(c.w), size_t(c.h));
            u = rows(k.pU, cs, cw, ch);
            v = rows(k.pV, cs, cw, ch);
        }
        fake().script.push_back(FakeCodec::Answer{-3, {}, {}});
        EXPECT_EQ(DecodeInto(d, payload, 8, k), DecodeResult::Failed);
        ASSERT_TRUE(fake().instances[0]->destroyed);
        // The four words survive in both outcomes; only the plane pointers change.
        EXPECT_EQ(k.nWidth, before.nWidth);
        EXPECT_EQ(k.nHeight, before.nHeight);
        EXPECT_EQ(k.nStride, before.nStride);
        EXPECT_EQ(k.nOutputType, before.nOutputType);
        if (copyable) {
            ASSERT_NE(k.pY, nullptr);
            EXPECT_FALSE(PointsInto(k.pY, 1));
            EXPECT_FALSE(PointsInto(k.pU, 1));
            EXPECT_FALSE(PointsInto(k.pV, 1));
            EXPECT_EQ(rows(k.pY, size_t(c.stride), size_t(c.w), size_t(c.h)), y);
            EXPECT_EQ(rows(k.pU, cs, cw, ch), u);
            EXPECT_EQ(rows(k.pV, cs, cw, ch), v);
        } else {
            EXPECT_EQ(k.pY, nullptr);
            EXPECT_EQ(k.pU, nullptr);
            EXPECT_EQ(k.pV, nullptr);
        }
    }
}

TEST_F(VideoDecoderTest, KeptPictureElsewhereIsLeftAlone)
{
    fake().script.push_back(FakeCodec::Picture(64, 64, 64, 0));
    ASSERT_EQ(Decode(), DecodeResult::Picture);
    // Three bytes stand in for whole planes. The pointers lie outside the instance, so the wrapper
    // must neither copy from them nor replace them.
    uint8_t own[3];
    kept = PictureView{&own[0], &own[1], &own[2], 64, 64, 64, 0}; // e.g. the chain's buffer
    fake().script.push_back(FakeCodec::Answer{-3, {}, {}});
    EXPECT_EQ(Decode(), DecodeResult::Failed);
    EXPECT_EQ(kept.pY, &own[0]);
    EXPECT_EQ(kept.pU, &own[1]);
    EXPECT_EQ(kept.pV, &own[2]);
    // Two failures in a row: the copy made at the first stays the kept picture.
    FakeCodec::Reset();
    CVideoDecoder d;
    d.SetCodecCalls(FakeCodec::Calls());
    PictureView k;
    const uint8_t payload[4] = {};
    fake().script.push_back(FakeCodec::Picture(32, 32, 32, 0));
    fake().script.push_back(FakeCodec::Answer{-3, {}, {}});
    fake().script.push_back(FakeCodec::Answer{-3, {}, {}});
    ASSERT_EQ(DecodeInto(d, payload, 4, k), DecodeResult::Picture);
    // A sample from the instance's own memory, taken before the first failure, to prove that the
    // copy holds its pixels.
    const uint8_t firstByte = k.pY[5];
    ASSERT_EQ(DecodeInto(d, payload, 4, k), DecodeResult::Failed);
    // From here the view points at the copy, outside instance 2, so the second failure has nothing
    // to rescue.
    uint8_t* copy = k.pY;
    ASSERT_EQ(DecodeInto(d, payload, 4, k), DecodeResult::Failed);
    EXPECT_EQ(k.pY, copy);
    EXPECT_EQ(k.pY[5], firstByte);
    EXPECT_EQ(fake().destroys, (std::vector<int>{1, 2}));
}

TEST_F(VideoDecoderTest, PlayThreadInstanceCalls)
{
    // An instance can be made ahead of the first payload; the decode below then uses it instead of
    // creating another.
    dec.CreateInstance();
    EXPECT_EQ(dec.m_bCreated, 1);
    dec.CreateInstance(); // live already: nothing
    EXPECT_EQ(fake().creates.size(), 1u);
    EXPECT_EQ(fake().creates[0], std::make_pair(int32_t{120}, int32_t{80}));
    fake().script.push_back(FakeCodec::Picture(64, 64, 64, 0));
    EXPECT_EQ(Decode(), DecodeResult::Picture);
    EXPECT_EQ(fake().creates.size(), 1u);
    dec.DestroyInstance();
    EXPECT_EQ(dec.m_bCreated, 0);
    EXPECT_EQ(fake().destroys, std::vector<int>{1});
    dec.DestroyInstance(); // none live: nothing
    EXPECT_EQ(fake().destroys.size(), 1u);
    fake().createFails = true;
    // CreateInstance gives no result to check here, so its failure is read from the two members.
    dec.CreateInstance();
    EXPECT_EQ(dec.m_bCreated, 0);
    EXPECT_EQ(dec.m_hDecoder, nullptr);
}

} // namespace
} // namespace tavlo
