// Transcoding: a frame decoded in one mode and encoded in another, with the state of
// both sides kept in one 1,024-byte state.

#include <gtest/gtest.h>

#include <string>

#include "VoiceEncoder.h"
#include "VoiceTestSupport.h"

namespace {

using voicetest::GuardedState;

// The two mode numbers of one run; both suites below print them as "5 to 3" or name the case
// "5to3".
struct Pair {
    uint16_t in;
    uint16_t out;
};

void PrintTo(const Pair& p, std::ostream* os)
{
    *os << p.in << " to " << p.out;
}

class Transcode : public testing::TestWithParam<Pair> {};

// Frame by frame, transcoding gives what a decoder and a separate encoder give.
TEST_P(Transcode, EqualsDecodingThenEncoding)
{
    const Pair p = GetParam();
    // Six blocks of 320 samples, so that adaptive state has to carry over from one frame to the
    // next on both sides.
    std::vector<int16_t> tone(320 * 6);
    tavlo::voiceenc::Tone(650, 9000).Fill(tone.data(), tone.size());
    const auto input = voicetest::EncodeBlocks(p.in, tone, 320);
    ASSERT_EQ(input.size(), 6u);

    // The reference runs decoder and encoder one after the other over the whole tone, each keeping
    // its own state from frame to frame.
    const std::vector<int16_t> decoded = voicetest::DecodeFrames(p.in, input);
    ASSERT_EQ(decoded.size(), tone.size());
    const auto expected = voicetest::EncodeBlocks(p.out, decoded, 320);
    ASSERT_EQ(expected.size(), input.size());

    GuardedState state;
    ASSERT_EQ(HI_VOICE_TransCodeReset(state.get(), p.in, p.out), 0);
    for (size_t f = 0; f < input.size(); ++f) {
        // Room for the 4-byte header and 255 data words, the most that the one-byte word count can
        // give.
        std::vector<uint8_t> out(4 + 2 * 255, 0xEE);
        ASSERT_EQ(HI_VOICE_TransCodeFrame(state.get(), input[f].data(), out.data()), 0) << f;
        EXPECT_TRUE(std::equal(expected[f].begin(), expected[f].end(), out.begin()))
            << "frame " << f;
        // The first byte behind the expected frame still holds the filler, so a frame that came
        // out too long is noticed.
        EXPECT_EQ(out[expected[f].size()], 0xEE) << "frame " << f;
    }
    EXPECT_TRUE(state.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Modes, Transcode,
                         testing::Values(Pair{1, 2}, Pair{2, 1}, Pair{5, 3}, Pair{3, 4}, Pair{4, 5},
                                         Pair{3, 3}),
                         [](const auto& info) {
                             return std::to_string(info.param.in) + "to" +
                                    std::to_string(info.param.out);
                         });

TEST(TranscodeCheck, RefusesWhatEitherSideRefuses)
{
    struct Case {
        const char* name;
        uint16_t in, out;
        std::vector<uint8_t> frame;
        int32_t resetResult; // 0 when the reset is accepted
    };
    // 23 words are 46 bytes: 4 of DVI4 state and 42 of codes at two samples each. The decoder
    // takes 84 samples, but A-law wants a multiple of 80, so the refusal comes from the encoding
    // side.
    std::vector<uint8_t> dvi4Short(4 + 2 * 23, 0); // 84 samples: not a G.711 frame
    dvi4Short[1] = 0x01;
    dvi4Short[2] = 23;
    std::vector<uint8_t> badHeader(4 + 320, 0xD5);
    badHeader[1] = 0x02;
    badHeader[2] = 160;
    std::vector<uint8_t> alaw(4 + 320, 0xD5);
    alaw[1] = 0x01;
    alaw[2] = 160;
    const Case cases[] = {
        {"EncoderRefusesCount", 3, 1, dvi4Short, 0},
        {"DecoderRefusesHeader", 1, 2, badHeader, 0},
        {"InModeRefused", 0, 2, alaw, 1},
        {"OutModeRefused", 1, 9, alaw, 1},
    };
    for (const Case& c : cases) {
        GuardedState state;
        const int32_t reset = HI_VOICE_TransCodeReset(state.get(), c.in, c.out);
        // Only zero against nonzero is compared; the 1 in the table stands for any refusal.
        EXPECT_EQ(reset != 0, c.resetResult != 0) << c.name;
        // Taken after the reset, because a refused reset may itself change the state; the
        // comparison is about the frame call alone.
        const std::vector<uint8_t> before = state.Snapshot();
        std::vector<uint8_t> out(4 + 2 * 255, 0xEE);
        EXPECT_NE(HI_VOICE_TransCodeFrame(state.get(), c.frame.data(), out.data()), 0) << c.name;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }))
            << c.name;
        // In EncoderRefusesCount the decoding side could accept the frame, so this also demands
        // that a call refused halfway leaves no advanced decoder state behind.
        EXPECT_EQ(state.Snapshot(), before) << c.name;
    }
}

} // namespace
