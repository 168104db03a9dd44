// The voice frame header and length checks, the modes a state can be reset to, and
// what a refused call leaves behind.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VoiceTestSupport.h"

namespace {

using voicetest::GuardedState;
using voicetest::MakeFrame;

// Filler for sample buffers: a sample that still has this value counts as not written.
constexpr int16_t kUntouched = 0x5A5A;

struct DecodeCase {
    const char* name;
    uint16_t mode;
    // The first three header bytes. b1 is the high byte of the frame word: 0xFF, 0xFD make 0xFDFF,
    // whose bits 8 and 9 are 01 just as in 0x0100. words counts the 16-bit units of data behind
    // the 4-byte header.
    uint8_t b0, b1, words;
    int expectedSamples; // 0: the frame is refused
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameCheck : public testing::TestWithParam<DecodeCase> {};

TEST_P(FrameCheck, DecodesOrRefusesWithoutTouchingOutput)
{
    const DecodeCase& c = GetParam();
    GuardedState state;
    ASSERT_EQ(HI_VOICE_DecReset(state.get(), c.mode), 0);
    // Data that decodes in every mode: a DVI4 state with step index 0, then codes.
    std::vector<uint8_t> data(510, 0x37);
    // The predictor is 0x0100, high byte first, and the step index is 0. The plain filler 0x37
    // would be 55, also in range; the other modes read these bytes as ordinary codes.
    data[0] = 0x01;
    data[1] = 0x00;
    data[2] = 0x00;
    const std::vector<uint8_t> frame = MakeFrame(c.b0, c.b1, c.words, data);
    const std::vector<uint8_t> before = state.Snapshot();

    // Longer than the 480 samples of the largest accepted case, so at least 120 filler samples
    // remain to show an overrun.
    std::vector<int16_t> out(600, kUntouched);
    // Far above any count a frame can give, and not zero, so a refused call that merely clears the
    // count is caught too.
    uint16_t count = 0xBEEF;
    const int32_t result = HI_VOICE_DecodeFrame(state.get(), frame.data(), out.data(), &count);

    EXPECT_TRUE(state.GuardsIntact());
    // A refusal has to be complete: error result, count, state and samples all as they were before
    // the call.
    if (c.expectedSamples == 0) {
        EXPECT_NE(result, 0);
        EXPECT_EQ(count, 0xBEEF);
        EXPECT_EQ(state.Snapshot(), before);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == kUntouched; }));
        return;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(count, c.expectedSamples);
    // Exactly count samples written, nothing behind them.
    EXPECT_TRUE(
        std::all_of(out.begin() + count, out.end(), [](int16_t s) { return s == kUntouched; }));
    // Catches a call that reports success and a count but writes no samples.
    EXPECT_FALSE(
        std::all_of(out.begin(), out.begin() + count, [](int16_t s) { return s == kUntouched; }));
}

// Sample counts follow from the words. G.711 has two codes per word, 160 giving 320. G.726 divides
// the bits by the code size: 60 * 16 / 3 = 320 and 40 * 16 / 2 = 320. DVI4 first takes off 4 bytes
// of state, then has two samples per byte: (82 * 2 - 4) * 2 = 320. With 123 words that makes 484,
// above the limit.
const DecodeCase kDecodeCases[] = {
    // The frames the player builds: 320 samples each.
    {"ALaw160", 1, 0x00, 0x01, 160, 320},
    {"MuLaw160", 2, 0x00, 0x01, 160, 320},
    {"G726_24_60", 5, 0x00, 0x01, 60, 320},
    {"Dvi4_82", 3, 0x00, 0x01, 82, 320},
    {"G726_16_40", 4, 0x00, 0x01, 40, 320},
    // Only bits 8 and 9 of the frame word count.
    {"FrameWordOtherBits", 1, 0xFF, 0xFD, 160, 320},
    {"FrameWord0000", 1, 0x00, 0x00, 160, 0},
    {"FrameWord0200", 1, 0x00, 0x02, 160, 0},
    {"FrameWord0300", 1, 0x00, 0x03, 160, 0},
    {"FrameWordBytesSwapped", 1, 0x01, 0x00, 160, 0},
    {"LengthZero", 1, 0x00, 0x01, 0, 0},
    // Lengths: at most 481 samples, a multiple of 80 for G.711 and G.726.
    {"ALaw40", 1, 0x00, 0x01, 40, 80},
    {"ALaw240", 1, 0x00, 0x01, 240, 480},
    {"ALaw241", 1, 0x00, 0x01, 241, 0},
    {"ALaw161", 1, 0x00, 0x01, 161, 0},
    {"MuLaw255", 2, 0x00, 0x01, 255, 0},
    {"G726_24_15", 5, 0x00, 0x01, 15, 80},
    {"G726_24_90", 5, 0x00, 0x01, 90, 480},
    {"G726_24_105", 5, 0x00, 0x01, 105, 0},
    {"G726_24_61", 5, 0x00, 0x01, 61, 0},
    {"G726_24_20", 5, 0x00, 0x01, 20, 0},
    {"G726_16_10", 4, 0x00, 0x01, 10, 80},
    {"G726_16_60", 4, 0x00, 0x01, 60, 480},
    {"G726_16_70", 4, 0x00, 0x01, 70, 0},
    {"G726_16_41", 4, 0x00, 0x01, 41, 0},
    {"Dvi4StateOnly", 3, 0x00, 0x01, 2, 0},
    {"Dvi4Shortest", 3, 0x00, 0x01, 3, 4},
    {"Dvi4Longest", 3, 0x00, 0x01, 122, 480},
    {"Dvi4TooLong", 3, 0x00, 0x01, 123, 0},
};

INSTANTIATE_TEST_SUITE_P(Frames, FrameCheck, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameCheck, RefusesDvi4StepIndexOutOfRange)
{
    struct Case {
        uint8_t index;
        bool accepted;
    };
    // 88 is the last index accepted and 89 the first refused; 255 is the largest the byte can
    // hold.
    for (const Case c : {Case{0, true}, Case{88, true}, Case{89, false}, Case{255, false}}) {
        GuardedState state;
        ASSERT_EQ(HI_VOICE_DecReset(state.get(), 3), 0);
        // 4 bytes of state and 160 of codes, the 82 words given in the header below.
        std::vector<uint8_t> data(164, 0x5C);
        data[0] = 0x10;
        data[1] = 0x00;
        data[2] = c.index;
        const auto frame = MakeFrame(0x00, 0x01, 82, data);
        std::vector<int16_t> out(481, kUntouched);
        uint16_t count = 0;
        const int32_t result = HI_VOICE_DecodeFrame(state.get(), frame.data(), out.data(), &count);
        EXPECT_EQ(result == 0, c.accepted) << "index " << int{c.index};
        EXPECT_EQ(count, c.accepted ? 320 : 0) << "index " << int{c.index};
    }
}

// A state that was never reset, reset for the other direction or reset to a mode
// outside 1 to 5 refuses every frame.
TEST(FrameCheck, RefusesStatesWithoutADecoderMode)
{
    // A-law 0xD5 decodes to 8, which differs from kUntouched, so looking at out[0] alone is enough
    // to tell whether samples were written.
    const auto frame = MakeFrame(0x00, 0x01, 160, std::vector<uint8_t>(320, 0xD5));
    struct Case {
        const char* name;
        // Brings the state into the condition under test; the lambdas capture nothing and so
        // convert to this plain function pointer.
        void (*prepare)(void* state);
        bool accepted;
    };
    // DecReset1 is the control: the same frame is accepted there, so the other refusals come from
    // the state and not from the frame. The memset cases stand for memory that no reset has filled
    // in.
    const Case cases[] = {
        {"DecReset1", [](void* s) { HI_VOICE_DecReset(s, 1); }, true},
        {"NeverReset", [](void* s) { std::memset(s, 0x11, 1024); }, false},
        {"Zeroed", [](void* s) { std::memset(s, 0, 1024); }, false},
        {"EncReset1", [](void* s) { HI_VOICE_EncReset(s, 1); }, false},
        {"TransCodeReset", [](void* s) { HI_VOICE_TransCodeReset(s, 1, 2); }, false},
        {"DecReset0", [](void* s) { HI_VOICE_DecReset(s, 0); }, false},
        {"DecReset6", [](void* s) { HI_VOICE_DecReset(s, 6); }, false},
        {"DecReset0xFFFF", [](void* s) { HI_VOICE_DecReset(s, 0xFFFF); }, false},
        // A valid reset followed by a refused one: the old mode is gone.
        {"DecReset1Then0",
         [](void* s) {
             HI_VOICE_DecReset(s, 1);
             HI_VOICE_DecReset(s, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        GuardedState state;
        c.prepare(state.get());
        std::vector<int16_t> out(481, kUntouched);
        uint16_t count = 0;
        const int32_t result = HI_VOICE_DecodeFrame(state.get(), frame.data(), out.data(), &count);
        EXPECT_EQ(result == 0, c.accepted) << c.name;
        // Ties the output to the result in both directions: written when accepted, left alone when
        // refused.
        EXPECT_EQ(out[0] == kUntouched, !c.accepted) << c.name;
        EXPECT_TRUE(state.GuardsIntact()) << c.name;
    }
}

TEST(FrameCheck, ResetReportsTheModesItRefuses)
{
    // Covers both edges of the valid range, 0 and 6, and a little beyond.
    for (uint32_t mode = 0; mode <= 8; ++mode) {
        GuardedState state;
        const bool valid = mode >= 1 && mode <= 5;
        EXPECT_EQ(HI_VOICE_DecReset(state.get(), static_cast<uint16_t>(mode)) == 0, valid) << mode;
        EXPECT_EQ(HI_VOICE_EncReset(state.get(), static_cast<uint16_t>(mode)) == 0, valid) << mode;
        EXPECT_TRUE(state.GuardsIntact());
    }
}

TEST(FrameCheck, RefusesNullArguments)
{
    alignas(8) uint8_t state[1024];
    // The state is properly reset first, so that each refused frame call below has a null pointer
    // as its only reason.
    ASSERT_EQ(HI_VOICE_DecReset(state, 1), 0);
    const auto frame = MakeFrame(0x00, 0x01, 160);
    int16_t out[481];
    uint16_t count = 0;
    EXPECT_NE(HI_VOICE_DecReset(nullptr, 1), 0);
    EXPECT_NE(HI_VOICE_DecodeFrame(nullptr, frame.data(), out, &count), 0);
    EXPECT_NE(HI_VOICE_DecodeFrame(state, nullptr, out, &count), 0);
    EXPECT_NE(HI_VOICE_DecodeFrame(state, frame.data(), nullptr, &count), 0);
    EXPECT_NE(HI_VOICE_DecodeFrame(state, frame.data(), out, nullptr), 0);
    // The same arguments with none of them null are accepted, which shows that the refusals above
    // were due to the nulls.
    EXPECT_EQ(HI_VOICE_DecodeFrame(state, frame.data(), out, &count), 0);
}

struct EncodeCase {
    uint16_t mode;
    uint16_t samples;
    // Data words expected in the header, for example (480 / 2 + 4) / 2 = 122 for 480 DVI4 samples
    // and 80 * 3 / 16 = 15 for 80 samples at 3 bits.
    int expectedWords; // 0: the count is refused
};

TEST(EncodeCheck, WritesTheHeaderOrRefusesTheCount)
{
    // The refused counts fail for different reasons. 560 is a multiple of 80 but too long, while
    // 79, 100 and 330 are no multiples. For DVI4, 322 samples give 161 code bytes, which with 4 of
    // state make 165, not a whole number of words.
    const EncodeCase cases[] = {
        {1, 320, 160}, {2, 320, 160}, {5, 320, 60}, {3, 320, 82},  {4, 320, 40},
        {1, 80, 40},   {1, 480, 240}, {3, 4, 3},    {3, 480, 122}, {5, 80, 15},
        {1, 0, 0},     {1, 79, 0},    {1, 481, 0},  {1, 560, 0},   {5, 100, 0},
        {4, 330, 0},   {3, 2, 0},     {3, 322, 0},  {3, 484, 0},   {3, 0, 0},
    };
    // More samples than the largest count asked for, 560, so even the refused calls name a length
    // that the buffer really has.
    const std::vector<int16_t> pcm(600, 1234);
    for (const EncodeCase& c : cases) {
        GuardedState state;
        ASSERT_EQ(HI_VOICE_EncReset(state.get(), c.mode), 0);
        const std::vector<uint8_t> before = state.Snapshot();
        // The largest frame the word count can describe plus 8 bytes, so filler remains behind
        // every frame.
        std::vector<uint8_t> frame(4 + 2 * 255 + 8, 0xEE);
        const int32_t result =
            HI_VOICE_EncodeFrame(state.get(), pcm.data(), frame.data(), c.samples);
        const std::string what =
            "mode " + std::to_string(c.mode) + " samples " + std::to_string(c.samples);
        EXPECT_TRUE(state.GuardsIntact()) << what;
        if (c.expectedWords == 0) {
            EXPECT_NE(result, 0) << what;
            EXPECT_EQ(state.Snapshot(), before) << what;
            EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) {
                return b == 0xEE;
            })) << what;
            // A refused count has no frame to look at, so the header and decoding checks are
            // skipped.
            continue;
        }
        ASSERT_EQ(result, 0) << what;
        EXPECT_EQ(frame[0], 0x00) << what;
        EXPECT_EQ(frame[1], 0x01) << what;
        EXPECT_EQ(frame[2], c.expectedWords) << what;
        EXPECT_EQ(frame[3], 0x00) << what;
        // Header plus data: 160 words end at 4 + 320 = 324, and from there on the filler must be
        // intact.
        const size_t end = 4 + 2 * size_t(c.expectedWords);
        EXPECT_TRUE(std::all_of(frame.begin() + end, frame.end(), [](uint8_t b) {
            return b == 0xEE;
        })) << what;

        // What was encoded decodes to as many samples.
        GuardedState decoder;
        // Decoding needs a state of its own, since one reset for encoding refuses to decode.
        ASSERT_EQ(HI_VOICE_DecReset(decoder.get(), c.mode), 0);
        int16_t out[481];
        uint16_t count = 0;
        ASSERT_EQ(HI_VOICE_DecodeFrame(decoder.get(), frame.data(), out, &count), 0) << what;
        EXPECT_EQ(count, c.samples) << what;
    }
}

TEST(Version, GivesTheLibraryVersion)
{
    char version[64];
    // With no zero byte in the buffer beforehand, the string compares equal only if the call
    // writes the terminator itself.
    std::memset(version, 'x', sizeof version);
    ASSERT_EQ(HI_VOICE_GetVersion(version), 0);
    EXPECT_STREQ(version, "HI_VOICE_VERSION=Hi3511_VOICELIB_V1.0.0.0");
}

} // namespace
