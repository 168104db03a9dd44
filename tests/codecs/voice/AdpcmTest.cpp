// G.726 and DVI4 ADPCM: tone round trips, the layout of their voice data, and the
// adaptive state that a reset starts afresh.

#include <gtest/gtest.h>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#include <string>

#include "VoiceEncoder.h"
#include "VoiceTestSupport.h"

namespace {

using tavlo::voiceenc::SnrDb;
using tavlo::voiceenc::Tone;
using voicetest::DecodeFrames;
using voicetest::EncodeBlocks;

std::vector<int16_t> MakeTone(double hz, double amplitude, size_t samples)
{
    std::vector<int16_t> pcm(samples);
    Tone(hz, amplitude).Fill(pcm.data(), pcm.size());
    return pcm;
}

struct RoundTrip {
    const char* name;
    uint16_t mode;
    double hz;
    double amplitude;
    size_t blockSamples;
};

void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

class AdpcmRoundTrip : public testing::TestWithParam<RoundTrip> {};

// One second of a tone through the encoder and the decoder; the first block, where
// the step sizes adapt, is left out of the measure.
TEST_P(AdpcmRoundTrip, KeepsAToneAbove20dB)
{
    const RoundTrip& c = GetParam();
    const std::vector<int16_t> tone =
        MakeTone(c.hz, c.amplitude, 8000 / c.blockSamples * c.blockSamples);
    const auto frames = EncodeBlocks(c.mode, tone, c.blockSamples);
    ASSERT_EQ(frames.size(), tone.size() / c.blockSamples);
    const std::vector<int16_t> decoded = DecodeFrames(c.mode, frames);
    ASSERT_EQ(decoded.size(), tone.size());
    const size_t skip = c.blockSamples;
    EXPECT_GT(SnrDb(tone.data() + skip, decoded.data() + skip, tone.size() - skip), 20.0);
}

const RoundTrip kRoundTrips[] = {
    {"Dvi4_300Hz", 3, 300, 10000, 320},     {"Dvi4_500Hz", 3, 500, 8000, 320},
    {"Dvi4_800Hz", 3, 800, 12000, 320},     {"Dvi4_Blocks80", 3, 440, 8000, 80},
    {"G726_24_500Hz", 5, 500, 8000, 320},   {"G726_24_1kHz", 5, 1000, 10000, 320},
    {"G726_24_2kHz", 5, 2000, 6000, 320},   {"G726_24_Blocks480", 5, 700, 8000, 480},
    {"G726_16_500Hz", 4, 500, 8000, 320},   {"G726_16_1kHz", 4, 1000, 10000, 320},
    {"G726_16_Blocks80", 4, 440, 8000, 80},
};

INSTANTIATE_TEST_SUITE_P(Tones, AdpcmRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Each DVI4 frame opens with the state the decoder starts it from: the previous
// frame's last sample, high byte first, the step index (at most 88) and a zero byte.
// So a frame decodes the same alone as in sequence.
TEST(Dvi4, FramesCarryTheirState)
{
    const auto tone = MakeTone(600, 9000, 320 * 10);
    const auto frames = EncodeBlocks(3, tone, 320);
    ASSERT_EQ(frames.size(), 10u);
    const std::vector<int16_t> sequence = DecodeFrames(3, frames);
    ASSERT_EQ(sequence.size(), tone.size());
    for (size_t f = 1; f < frames.size(); ++f) {
        const auto& frame = frames[f];
        const auto predictor = static_cast<int16_t>((frame[4] << 8) | frame[5]);
        EXPECT_EQ(predictor, sequence[320 * f - 1]) << "frame " << f;
        EXPECT_LE(frame[6], 88) << "frame " << f;
        EXPECT_EQ(frame[7], 0) << "frame " << f;
        const std::vector<int16_t> alone = DecodeFrames(3, {frame});
        EXPECT_TRUE(std::equal(alone.begin(), alone.end(), sequence.begin() + 320 * f))
            << "frame " << f;
    }
}

// G.726 code words are packed from the least significant bit up; the reference codes
// come from a codec instance that gives one code per byte.
TEST(G726, PacksCodesFromTheLowBitUp)
{
    for (const int bits : {2, 3}) {
        const uint16_t mode = bits == 2 ? 4 : 5;
        const auto tone = MakeTone(900, 9000, 320);
        const auto frames = EncodeBlocks(mode, tone, 320);
        ASSERT_EQ(frames.size(), 1u);

        g726_state_t reference;
        g726_init(&reference, 8000 * bits, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        std::vector<uint8_t> codes(320);
        g726_encode(&reference, codes.data(), tone.data(), 320);

        std::vector<uint8_t> packed(320 * bits / 8, 0);
        size_t bit = 0;
        for (uint8_t code : codes)
            for (int k = 0; k < bits; ++k, ++bit)
                if ((code >> k) & 1)
                    packed[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
        ASSERT_EQ(frames[0].size(), 4 + packed.size());
        EXPECT_TRUE(std::equal(packed.begin(), packed.end(), frames[0].begin() + 4))
            << bits << " bits";
    }
}

// A reset throws the adaptive state away; without one it carries on from frame to
// frame, also when the mode is reset to another and back.
TEST(G726, ResetStartsTheAdaptiveStateAfresh)
{
    for (const uint16_t mode : {uint16_t{4}, uint16_t{5}}) {
        const auto tone = MakeTone(750, 9000, 320 * 3);
        const auto frames = EncodeBlocks(mode, tone, 320);
        ASSERT_EQ(frames.size(), 3u);
        const std::vector<int16_t> fresh = DecodeFrames(mode, {frames[2]});
        ASSERT_EQ(fresh.size(), 320u);

        alignas(8) uint8_t state[1024];
        int16_t out[481];
        uint16_t count = 0;
        ASSERT_EQ(HI_VOICE_DecReset(state, mode), 0);
        ASSERT_EQ(HI_VOICE_DecodeFrame(state, frames[0].data(), out, &count), 0);
        ASSERT_EQ(HI_VOICE_DecodeFrame(state, frames[1].data(), out, &count), 0);
        ASSERT_EQ(HI_VOICE_DecodeFrame(state, frames[2].data(), out, &count), 0);
        EXPECT_FALSE(std::equal(fresh.begin(), fresh.end(), out)) << "mode " << mode;

        const uint16_t other = mode == 4 ? 5 : 4;
        ASSERT_EQ(HI_VOICE_DecReset(state, other), 0);
        ASSERT_EQ(HI_VOICE_DecReset(state, mode), 0);
        ASSERT_EQ(HI_VOICE_DecodeFrame(state, frames[2].data(), out, &count), 0);
        ASSERT_EQ(count, 320);
        EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), out)) << "mode " << mode;
    }
}

} // namespace
