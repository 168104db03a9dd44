// Bad input gives a failure, never a picture that is not the frame's, a crash or
// a read beyond the payload; the instance recovers at the next key frame.

#include <gtest/gtest.h>

#include <memory>

#include "CodecTestSupport.h"
#include "codecs/video/MivoDec.h"
#include "VideoEncoder.h"

namespace tavlo::codec {
namespace {

using namespace test;
using videoenc::Codec;

// The payload as its own heap block of exactly its size, so that a read past its
// end would land outside the block (visible to the sanitizer builds).
int32_t DecodeExact(void* h, const Bytes& payload, DecOutput& out)
{
    if (payload.empty())
        return DecodeFrame(h, payload, out);
    std::unique_ptr<uint8_t[]> block(new uint8_t[payload.size()]);
    std::copy(payload.begin(), payload.end(), block.get());
    return Mivo_Dec_Frame(h, block.get(), static_cast<int32_t>(payload.size()), 0, 0, &out);
}

Bytes Prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)); }

// Where the first slice of an access unit begins (its start code), past the
// parameter sets and SEI.
size_t FirstSliceAt(Codec codec, const Bytes& au)
{
    for (size_t i = 0; i + 4 < au.size(); ++i) {
        if (au[i] != 0 || au[i + 1] != 0 || au[i + 2] != 1)
            continue;
        const int type = codec == Codec::H264 ? au[i + 3] & 0x1F : (au[i + 3] >> 1) & 0x3F;
        if (codec == Codec::H264 ? type >= 1 && type <= 5 : type < 32)
            return i;
    }
    return au.size();
}

TEST(DecodeBadInput, ArgumentsAreChecked)
{
    Instance dec(Mivo_Dec_Create(120, 80));
    ASSERT_TRUE(dec);
    const Bytes data = {0, 0, 1, 0x65, 0x88};
    DecOutput out{};
    EXPECT_EQ(Mivo_Dec_Frame(nullptr, data.data(), 5, 0, 0, &out), MIVO_DEC_BAD_ARGUMENT);
    EXPECT_EQ(Mivo_Dec_Frame(dec.get(), nullptr, 5, 0, 0, &out), MIVO_DEC_BAD_ARGUMENT);
    EXPECT_EQ(Mivo_Dec_Frame(dec.get(), data.data(), 0, 0, 0, &out), MIVO_DEC_BAD_ARGUMENT);
    EXPECT_EQ(Mivo_Dec_Frame(dec.get(), data.data(), -5, 0, 0, &out), MIVO_DEC_BAD_ARGUMENT);
    EXPECT_EQ(Mivo_Dec_Frame(dec.get(), data.data(), 5, 0, 0, nullptr), MIVO_DEC_BAD_ARGUMENT);
    Mivo_Dec_Destroy(nullptr);
}

struct BadCase : test::NamedCase {
    Codec codec;
};

class DecodeBadPayloads : public testing::TestWithParam<BadCase> {};

// Each case: what the instance has been given before, the bad payload, and the
// failure it must give. Afterwards the same instance decodes the next key frame.
TEST_P(DecodeBadPayloads, FailWithoutPictureAndRecoverAtKeyFrame)
{
    const Codec codec = GetParam().codec;
    const auto frames = videoenc::EncodeSynthetic(codec, 160, 96, 8, 4, 25);
    ASSERT_EQ(frames.size(), 8u);
    const Bytes& key = frames[0].data;
    const Bytes& p1 = frames[1].data;
    const Bytes& key2 = frames[4].data;
    const int paramSets = codec == Codec::H264 ? 2 : 3;
    const auto keyUnits = test::NalUnits(key);
    std::vector<Bytes> params(keyUnits.begin(), keyUnits.begin() + paramSets);
    std::vector<Bytes> keySlices(keyUnits.begin() + paramSets, keyUnits.end());
    const Bytes paramOnly = test::WithStartCodes(params);
    Bytes startCodeNoise = test::Noise(64 * 1024, 11);
    for (size_t i = 0; i + 8 < startCodeNoise.size(); i += 997) {
        startCodeNoise[i] = 0;
        startCodeNoise[i + 1] = 0;
        startCodeNoise[i + 2] = 1;
    }
    Bytes keyThenOther = key;
    const auto other = videoenc::EncodeSynthetic(codec == Codec::H264 ? Codec::H265 : Codec::H264,
                                                 160, 96, 1, 4, 25);
    ASSERT_EQ(other.size(), 1u);

    // Damage that the decoders may or may not notice: a failure, or else a new
    // picture of the stream's size (never the previous picture again).
    constexpr int32_t kFailOrFresh = 100; // no result of the library has this value
    struct Step {
        const char* name;
        std::vector<Bytes> before; // decoded first, results not checked
        Bytes bad;
        int32_t expected;
    };
    const Step steps[] = {
        {"later frame before any key frame", {}, p1, MIVO_DEC_NO_STREAM},
        {"garbage before any key frame", {}, test::Noise(1000, 5), MIVO_DEC_NO_STREAM},
        {"1 MiB of garbage first", {}, test::Noise(1 << 20, 9), MIVO_DEC_NO_STREAM},
        {"parameter sets only", {}, paramOnly, MIVO_DEC_NO_PICTURE_YET},
        {"missing reference", {paramOnly}, p1, MIVO_DEC_NO_PICTURE},
        {"key slices without their parameter sets", {}, test::WithStartCodes(keySlices),
         MIVO_DEC_NO_STREAM},
        {"key frame cut in its first slice", {},
         Prefix(key, (FirstSliceAt(codec, key) + key.size()) / 2), kFailOrFresh},
        {"key frame cut near its end", {}, Prefix(key, key.size() - 5), kFailOrFresh},
        {"later frame cut", {key}, Prefix(p1, p1.size() / 2), kFailOrFresh},
        {"later frame's header alone", {key}, Prefix(p1, 6), MIVO_DEC_NO_PICTURE},
        {"1 MiB of garbage", {key}, test::Noise(1 << 20, 9), MIVO_DEC_NO_PICTURE},
        {"garbage with start codes", {key}, startCodeNoise, MIVO_DEC_NO_PICTURE},
        {"the other codec's key frame", {key}, other[0].data, MIVO_DEC_NO_PICTURE},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Instance dec(Mivo_Dec_Create(120, 80));
        ASSERT_TRUE(dec);
        DecOutput out{};
        for (const Bytes& b : s.before)
            DecodeExact(dec.get(), b, out);
        const DecOutput previous = out;
        const int32_t rc = DecodeExact(dec.get(), s.bad, out);
        if (s.expected != kFailOrFresh) {
            EXPECT_EQ(rc, s.expected);
        } else if (rc == MIVO_DEC_OK) {
            EXPECT_EQ(out.nWidth, 160);
            EXPECT_EQ(out.nHeight, 96);
            EXPECT_NE(out.pY, previous.pY);
        } else {
            EXPECT_LT(rc, 0);
        }
        out = DecOutput{};
        ASSERT_EQ(DecodeExact(dec.get(), key2, out), MIVO_DEC_OK);
        EXPECT_EQ(out.nWidth, 160);
        EXPECT_EQ(out.nHeight, 96);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecodeBadPayloads,
                         testing::Values(BadCase{"H264", Codec::H264}, BadCase{"H265", Codec::H265}),
                         test::CaseName());

// Damaged slice data (the last three quarters of every frame, past the parameter
// sets): every call returns, and a picture that comes out has the stream's size.
TEST(DecodeBadInput, DamagedStreamsNeverCrash)
{
    for (Codec codec : {Codec::H264, Codec::H265}) {
        const auto frames = videoenc::EncodeSynthetic(codec, 128, 64, 12, 4, 25);
        ASSERT_EQ(frames.size(), 12u);
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            Instance dec(Mivo_Dec_Create(120, 80));
            const Bytes noise = test::Noise(4096, seed);
            for (size_t i = 0; i < frames.size(); ++i) {
                Bytes f = frames[i].data;
                for (size_t k = 0; k < 4; ++k) {
                    const size_t at = f.size() / 4 + noise[k * 2] * 7919u % (f.size() - f.size() / 4);
                    f[at] ^= noise[k * 2 + 1] | 1;
                }
                DecOutput out{};
                if (DecodeExact(dec.get(), f, out) == MIVO_DEC_OK) {
                    EXPECT_EQ(out.nWidth, 128);
                    EXPECT_EQ(out.nHeight, 64);
                }
            }
        }
    }
}

} // namespace
} // namespace tavlo::codec
