// G.711 A-law and mu-law decoding and encoding against the levels of the
// standard's tables, computed here from the segment and quantisation rule.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "VoiceTestSupport.h"

namespace {

using voicetest::DecodeFrames;
using voicetest::EncodeBlocks;

struct Law {
    const char* name;
    uint16_t mode;
    int16_t (*level)(uint8_t code); // decoder output, scaled to 16 bits
    int32_t (*step)(uint8_t code);  // width of the code's decision interval, 16 bits
    int32_t unit;                   // 16-bit units per unit of the law's scale
    int32_t overload;               // the last decision level, 16 bits
    int32_t maxLevel;               // the outermost level, 16 bits
};

// A-law: even bits inverted; bit 7 set for positive values; segment 0 and 1 steps of
// 2 (12-bit scale), then doubling; the output is the middle of the interval.
int16_t ALawLevel(uint8_t code)
{
    const int x = code ^ 0x55;
    const int segment = (x >> 4) & 7;
    const int q = x & 15;
    const int magnitude =
        segment == 0 ? 2 * q + 1 : (1 << (segment + 4)) + (q << segment) + (1 << (segment - 1));
    return static_cast<int16_t>((x & 0x80) ? 8 * magnitude : -8 * magnitude);
}

int32_t ALawStep(uint8_t code)
{
    const int segment = ((code ^ 0x55) >> 4) & 7;
    return 8 * (segment <= 1 ? 2 : 1 << segment);
}

// mu-law: all bits inverted; bit 7 set for negative values; output
// ((2q + 33) << segment) - 33 on the 8,159 scale.
int16_t MuLawLevel(uint8_t code)
{
    const int x = static_cast<uint8_t>(~code);
    const int segment = (x >> 4) & 7;
    const int q = x & 15;
    const int magnitude = ((2 * q + 33) << segment) - 33;
    return static_cast<int16_t>((x & 0x80) ? -4 * magnitude : 4 * magnitude);
}

int32_t MuLawStep(uint8_t code)
{
    const int segment = (static_cast<uint8_t>(~code) >> 4) & 7;
    return 4 * (2 << segment);
}

const Law kALaw{"ALaw", 1, ALawLevel, ALawStep, 8, 8 * 4096, 8 * 4032};
const Law kMuLaw{"MuLaw", 2, MuLawLevel, MuLawStep, 4, 4 * 8159, 4 * 8031};

void PrintTo(const Law& law, std::ostream* os)
{
    *os << law.name;
}

class G711 : public testing::TestWithParam<Law> {};

// The reference rule itself, at entries read off the standard's tables.
TEST(G711Reference, MatchesTableEntries)
{
    struct Entry {
        const Law* law;
        uint8_t code;
        int table; // decoder output on the standard's scale
        int scale; // 16-bit units per unit of that scale
    };
    const Entry entries[] = {
        {&kALaw, 0xD5, 1, 8},      {&kALaw, 0x55, -1, 8},  {&kALaw, 0xAA, 4032, 8},
        {&kALaw, 0x2A, -4032, 8},  {&kALaw, 0xC5, 33, 8},  {&kALaw, 0xF5, 66, 8},
        {&kMuLaw, 0xFF, 0, 4},     {&kMuLaw, 0x7F, 0, 4},  {&kMuLaw, 0x80, 8031, 4},
        {&kMuLaw, 0x00, -8031, 4}, {&kMuLaw, 0xEF, 33, 4}, {&kMuLaw, 0xFE, 2, 4},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(e.law->level(e.code), e.table * e.scale)
            << e.law->name << " code " << int{e.code};
}

TEST_P(G711, DecodesEveryCodeToItsLevel)
{
    const Law& law = GetParam();
    std::vector<uint8_t> codes(320);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<uint8_t>(i * 7 + 3); // every code, in a shuffled order
    const std::vector<int16_t> pcm =
        DecodeFrames(law.mode, {voicetest::MakeFrame(0x00, 0x01, 160, codes)});
    ASSERT_EQ(pcm.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
        ASSERT_EQ(pcm[i], law.level(codes[i])) << "code " << int{codes[i]};
}

TEST_P(G711, EncodesEveryLevelToItsCode)
{
    const Law& law = GetParam();
    std::vector<int16_t> levels(320);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = law.level(static_cast<uint8_t>(i));
    const auto frames = EncodeBlocks(law.mode, levels, levels.size());
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<uint8_t>& frame = frames[0];
    ASSERT_EQ(frame.size(), 4u + 320u);
    for (size_t i = 0; i < levels.size(); ++i) {
        const auto code = static_cast<uint8_t>(i);
        // mu-law's negative zero encodes as positive zero.
        const uint8_t expected = (law.mode == 2 && code == 0x7F) ? 0xFF : code;
        ASSERT_EQ(frame[4 + i], expected) << "level " << levels[i];
    }
}

// Every 16-bit input falls into the decision interval of its code: within half the
// code's step of its level, give or take the 16-bit units below the law's resolution
// (13 bits A-law, 14 bits mu-law), one more for negative inputs, which are cut off in
// one's complement. Inputs beyond the last decision level take the outermost code.
TEST_P(G711, QuantisesEveryInputIntoItsInterval)
{
    const Law& law = GetParam();
    const int32_t slack = 2 * law.unit;
    std::vector<int16_t> input;
    for (int32_t v = -32768; v <= 32767; ++v)
        input.push_back(static_cast<int16_t>(v));
    input.resize((input.size() + 319) / 320 * 320, 32767);
    const auto frames = EncodeBlocks(law.mode, input, 320);
    ASSERT_EQ(frames.size(), input.size() / 320);
    size_t i = 0;
    for (const auto& frame : frames) {
        for (size_t k = 4; k < frame.size(); ++k, ++i) {
            const int32_t x = input[i];
            const uint8_t code = frame[k];
            const int32_t level = law.level(code);
            if (std::abs(x) >= law.overload) {
                ASSERT_EQ(level, x > 0 ? law.maxLevel : -law.maxLevel) << "input " << x;
                continue;
            }
            ASSERT_LE(std::abs(x - level), law.step(code) / 2 + slack)
                << "input " << x << " code " << int{code};
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Laws, G711, testing::Values(kALaw, kMuLaw),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
