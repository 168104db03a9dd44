// The fixture encoder: deterministic pictures and streams, key frames where the
// group of pictures says, parameter sets in-band, refusal of unusable settings.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <set>

#include "VideoEncoder.h"

namespace tavlo::videoenc {
namespace {

// NAL unit types of an Annex B access unit, in order.
std::vector<int> NalTypes(const std::vector<uint8_t>& au, Codec codec)
{
    std::vector<int> types;
    // The bound leaves room for the NAL header byte after the prefix, so a prefix at the very end
    // adds no type and nothing is read past the buffer.
    for (size_t i = 0; i + 3 < au.size(); ++i) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            const uint8_t h = au[i + 3];
            // For example, an H.264 header of 0x65 gives 5, an IDR slice, and an H.265 header of
            // 0x26 gives 19, also an IDR slice.
            types.push_back(codec == Codec::H264 ? (h & 0x1F) : ((h >> 1) & 0x3F));
            // With the loop's own step this moves past the prefix to the header byte. Emulation
            // prevention keeps the prefix out of NAL payloads, so each match is a real start.
            i += 2;
        }
    }
    return types;
}

TEST(SyntheticPicture, IsDeterministicMovesAndHasAnySize)
{
    struct Case {
        int w, h;
    };
    // Besides a common size, these take odd sides, a single pixel and a picture only two rows
    // high.
    for (const Case c : {Case{352, 288}, Case{17, 9}, Case{1, 1}, Case{64, 2}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Picture a = SyntheticPicture(c.w, c.h, 7);
        const Picture b = SyntheticPicture(c.w, c.h, 7);
        ASSERT_EQ(a.width, c.w);
        ASSERT_EQ(a.height, c.h);
        ASSERT_EQ(a.y.size(), size_t(c.w) * c.h);
        // Chroma is half the luma size each way, rounded up: 17x9 luma has 9x5 chroma, and 1x1
        // still has one sample.
        ASSERT_EQ(a.u.size(), size_t((c.w + 1) / 2) * ((c.h + 1) / 2));
        ASSERT_EQ(a.v.size(), a.u.size());
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.u, b.u);
        EXPECT_EQ(a.v, b.v);
        const Picture next = SyntheticPicture(c.w, c.h, 8);
        // The next index must change the luma even in the 1x1 picture.
        EXPECT_NE(a.y, next.y);
        for (uint8_t s : a.y) {
            // 16 to 235 is the limited range of 8-bit video luma.
            ASSERT_GE(s, 16);
            ASSERT_LE(s, 235);
        }
    }
    // A zero side gives an empty picture, not a failure.
    EXPECT_TRUE(SyntheticPicture(0, 10, 0).y.empty());
}

TEST(SyntheticPicture, CarriesItsIndexFromThirtyTwoByEightUp)
{
    struct Case {
        int w, h;
        bool readable;
    };
    // The last two sizes each miss the minimum by one, 31 in width and 7 in height, and must read
    // as -1.
    for (const Case c : {Case{352, 288, true}, Case{64, 64, true}, Case{32, 8, true},
                         Case{31, 8, false}, Case{64, 7, false}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        for (int index : {0, 1, 255, 40000, 65535}) {
            const Picture p = SyntheticPicture(c.w, c.h, index);
            // The width is passed twice, the first time as the stride, because the picture's rows
            // are packed without padding.
            EXPECT_EQ(ReadPictureIndex(p.y.data(), p.width, p.width, p.height),
                      c.readable ? index : -1)
                << index;
        }
    }
    // Only the low 16 bits are drawn; a flat grey picture carries no index.
    const Picture big = SyntheticPicture(64, 64, 65536 + 7);
    // 65543 keeps only its low 16 bits, which are 7.
    EXPECT_EQ(ReadPictureIndex(big.y.data(), 64, 64, 64), 7);
    const std::vector<uint8_t> grey(64 * 64, 128);
    EXPECT_EQ(ReadPictureIndex(grey.data(), 64, 64, 64), -1);
}

TEST(SyntheticPicture, PsnrMeasuresDifference)
{
    const Picture a = SyntheticPicture(64, 32, 0);
    // Identical pictures have an error of zero, for which the ratio is infinite.
    EXPECT_TRUE(std::isinf(PicturePsnr(a, a.y.data(), a.u.data(), a.v.data(), 64, 32)));
    Picture b = a;
    // Luma is at most 235, so adding 4 cannot wrap. A squared error of 16 on every second sample
    // gives a mean of 8, the divisor in the expected value below.
    for (size_t i = 0; i < b.y.size(); i += 2)
        b.y[i] = static_cast<uint8_t>(b.y[i] + 4); // error 4 on half the luma samples
    const double luma = PlanePsnr(a.y.data(), 64, b.y.data(), 64, 64, 32);
    EXPECT_NEAR(luma, 10 * std::log10(255.0 * 255.0 / 8.0), 1e-9);
    const double all = PicturePsnr(a, b.y.data(), b.u.data(), b.v.data(), 64, 32);
    EXPECT_GT(all, luma); // exact chroma lowers the mean error
}

struct StreamCase {
    Codec codec;
    int w, h, gop, slices;
    Chroma chroma;
    // Zero means pictures come out in their own order. The order check takes any other value,
    // kEncoderBFrames included, as having B-frames.
    int bframes = 0;
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << (c.codec == Codec::H264 ? "H.264 " : "H.265 ") << c.w << "x" << c.h << " gop " << c.gop
        << " slices " << c.slices << " bframes " << c.bframes;
}

class EncoderStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(EncoderStreams, KeyFramesCarryParameterSetsAndOutputIsRepeatable)
{
    const StreamCase c = GetParam();
    // Two whole groups and the start of a third: a gop of 5 gives 11 pictures with keys at 0, 5
    // and 10.
    const int count = 2 * c.gop + 1;
    const auto first =
        EncodeSynthetic(c.codec, c.w, c.h, count, c.gop, 25, c.slices, c.chroma, c.bframes);
    const auto second =
        EncodeSynthetic(c.codec, c.w, c.h, count, c.gop, 25, c.slices, c.chroma, c.bframes);
    ASSERT_EQ(first.size(), size_t(count));
    ASSERT_EQ(second.size(), first.size());
    const std::set<int> params = c.codec == Codec::H264 ? std::set<int>{7, 8}
                                                        : std::set<int>{32, 33, 34};
    // Slice types run from 1 to 5 in H.264 and from 0 to 21 in H.265. Both ranges stay below the
    // parameter sets, so no NAL unit counts as both.
    const int firstSlice = c.codec == Codec::H264 ? 1 : 0;
    const int lastSlice = c.codec == Codec::H264 ? 5 : 21;
    // Every picture coded once; in their own order exactly when there are no
    // B-frames.
    std::vector<int> indices;
    for (const EncodedFrame& f : first)
        indices.push_back(f.index);
    EXPECT_EQ(std::is_sorted(indices.begin(), indices.end()), c.bframes == 0);
    std::sort(indices.begin(), indices.end());
    // Once sorted, the indices must be exactly 0 to count - 1, which rules out a lost picture as
    // well as one coded twice.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(indices[size_t(i)], i);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const EncodedFrame& f = first[size_t(i)];
        EXPECT_EQ(f.data, second[size_t(i)].data);
        // Goes by the picture's own index, not by i: with B-frames the access units come in decode
        // order, and the two differ.
        EXPECT_EQ(f.key, f.index % c.gop == 0);
        EXPECT_EQ(f.width, c.w);
        EXPECT_EQ(f.height, c.h);
        const auto types = NalTypes(f.data, c.codec);
        ASSERT_FALSE(types.empty());
        std::set<int> seenParams;
        int slices = 0;
        for (int t : types) {
            if (params.count(t)) {
                // A decoder needs the parameter sets before the slices that refer to them, so
                // within an access unit they must come first.
                EXPECT_EQ(slices, 0) << "parameter set after a slice";
                seenParams.insert(t);
            }
            if (t >= firstSlice && t <= lastSlice)
                ++slices;
        }
        // Key frames carry the full set and others none. Being a set, it does not mind a parameter
        // set that is repeated.
        EXPECT_EQ(seenParams, f.key ? params : std::set<int>{});
        EXPECT_EQ(slices, c.slices);
    }
}

// The H.265 cases stay with one slice and 4:2:0, since RefusesUnusableSettingsAndPictures expects
// two slices or 4:4:4 to be refused there.
INSTANTIATE_TEST_SUITE_P(
    Codecs, EncoderStreams,
    testing::Values(StreamCase{Codec::H264, 352, 288, 5, 1, Chroma::k420},
                    StreamCase{Codec::H264, 352, 288, 3, 4, Chroma::k420},
                    StreamCase{Codec::H264, 96, 64, 4, 1, Chroma::k444},
                    StreamCase{Codec::H264, 176, 144, 8, 2, Chroma::k420, 3},
                    StreamCase{Codec::H264, 176, 144, 8, 1, Chroma::k420, kEncoderBFrames},
                    StreamCase{Codec::H265, 352, 288, 5, 1, Chroma::k420},
                    StreamCase{Codec::H265, 128, 96, 3, 1, Chroma::k420},
                    StreamCase{Codec::H265, 176, 144, 8, 1, Chroma::k420, 2},
                    StreamCase{Codec::H265, 176, 144, 8, 1, Chroma::k420, kEncoderBFrames}),
    [](const testing::TestParamInfo<StreamCase>& info) {
        const StreamCase& c = info.param;
        // kEncoderBFrames is compared first, so it gets a name of its own and its value never
        // enters the test name, where only letters, digits and underscores may stand.
        const std::string bframes =
            c.bframes == kEncoderBFrames ? "_bframes_default"
            : c.bframes > 0              ? "_bframes" + std::to_string(c.bframes)
                                         : "";
        // The first case becomes H264_352x288_gop5_slices1_420. Cases that differ in none of these
        // parts would clash.
        return std::string(c.codec == Codec::H264 ? "H264_" : "H265_") + std::to_string(c.w) +
               "x" + std::to_string(c.h) + "_gop" + std::to_string(c.gop) + "_slices" +
               std::to_string(c.slices) + (c.chroma == Chroma::k444 ? "_444" : "_420") + bframes;
    });

// With B-frames the encoder holds pictures back: Encode fails, and Send, Receive
// and Flush give every access unit, in decode order, numbered by its picture.
TEST(VideoEncoder, HeldBackPicturesComeOutOfReceive)
{
    VideoEncoder enc(Codec::H264, 64, 64, 10, 25, 1, Chroma::k420, 2);
    ASSERT_TRUE(enc.Ok()) << enc.Error();
    EncodedFrame f;
    // Encode reports failure because no access unit came out, yet the encoder has taken the
    // picture: index 0 is among those collected below, though the loop sends only 1 to 5.
    EXPECT_FALSE(enc.Encode(SyntheticPicture(64, 64, 0), f));
    EXPECT_EQ(enc.Error(), "encoder held the picture back");
    std::vector<int> indices;
    for (int i = 1; i < 6; ++i) {
        ASSERT_TRUE(enc.Send(SyntheticPicture(64, 64, i))) << enc.Error();
        // One Send may release no access unit or several, so Receive is called until it has
        // nothing more to give.
        while (enc.Receive(f))
            indices.push_back(f.index);
    }
    // Flush ends the input. The pictures still held for reordering come out only through the
    // Receive calls after it.
    ASSERT_TRUE(enc.Flush()) << enc.Error();
    while (enc.Receive(f))
        indices.push_back(f.index);
    // The last Receive, which failed, must have cleared the frame and not left the previous access
    // unit in it.
    EXPECT_TRUE(f.data.empty());
    EXPECT_FALSE(std::is_sorted(indices.begin(), indices.end()));
    std::sort(indices.begin(), indices.end());
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Without B-frames every picture comes out at once.
    VideoEncoder now(Codec::H265, 64, 64, 10, 25);
    ASSERT_TRUE(now.Ok()) << now.Error();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(now.Encode(SyntheticPicture(64, 64, i), f)) << now.Error();
        EXPECT_EQ(f.index, i);
    }
}

TEST(VideoEncoder, RefusesUnusableSettingsAndPictures)
{
    struct Case {
        Codec codec;
        int w, h, gop, fps, slices;
        Chroma chroma;
        int bframes = 0;
    };
    // The rows cover size, gop, frame rate, slices, chroma and B-frames. For B-frames, 17 lies
    // above the allowed range and -2 below it.
    for (const Case c : {Case{Codec::H264, 15, 16, 10, 25, 1, Chroma::k420},
                         Case{Codec::H264, 33, 32, 10, 25, 1, Chroma::k420},
                         Case{Codec::H264, 32, 32, 0, 25, 1, Chroma::k420},
                         Case{Codec::H264, 32, 32, 10, 0, 1, Chroma::k420},
                         Case{Codec::H264, 32, 32, 10, 25, 0, Chroma::k420},
                         Case{Codec::H265, 64, 64, 10, 25, 1, Chroma::k444},
                         Case{Codec::H265, 64, 64, 10, 25, 2, Chroma::k420},
                         Case{Codec::H264, 64, 64, 10, 25, 1, Chroma::k420, 17},
                         Case{Codec::H265, 64, 64, 10, 25, 1, Chroma::k420, -2}}) {
        VideoEncoder enc(c.codec, c.w, c.h, c.gop, c.fps, c.slices, c.chroma, c.bframes);
        EXPECT_FALSE(enc.Ok()) << c.w << "x" << c.h;
        EncodedFrame f;
        // The constructor reports bad settings through Ok, so an encoder that was refused still
        // exists. Encode on it must fail and leave an error text to read.
        EXPECT_FALSE(enc.Encode(SyntheticPicture(c.w, c.h, 0), f));
        EXPECT_FALSE(enc.Error().empty());
    }
    VideoEncoder enc(Codec::H264, 64, 64, 10, 25);
    ASSERT_TRUE(enc.Ok()) << enc.Error();
    EncodedFrame f;
    // A picture of another size than the encoder's is refused without spoiling the encoder: the
    // next one, of the right size, is coded.
    EXPECT_FALSE(enc.Encode(SyntheticPicture(64, 32, 0), f));
    EXPECT_TRUE(f.data.empty());
    EXPECT_TRUE(enc.Encode(SyntheticPicture(64, 64, 0), f)) << enc.Error();
    // The refused picture did not count, so this one is still the first of its group and a key
    // frame.
    EXPECT_TRUE(f.key);
}

TEST(VideoEncoder, JoinStreamConcatenatesAccessUnits)
{
    const auto frames = EncodeSynthetic(Codec::H264, 64, 64, 3, 10, 25);
    ASSERT_EQ(frames.size(), 3u);
    const auto stream = JoinStream(frames);
    // The sum leaves no room for separators or a header. Together with the check of the tail it
    // shows that the last access unit ends the stream unchanged.
    EXPECT_EQ(stream.size(), frames[0].data.size() + frames[1].data.size() + frames[2].data.size());
    EXPECT_TRUE(std::equal(frames[2].data.begin(), frames[2].data.end(),
                           stream.end() - std::ptrdiff_t(frames[2].data.size())));
}

} // namespace
} // namespace tavlo::videoenc
