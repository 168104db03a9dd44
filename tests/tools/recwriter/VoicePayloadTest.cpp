// The writer's audio frames are real voice frames: decoded as the player decodes
// each codec value, they give back the writer's tone.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AudioPayload.h"
#include "decode/CAudioDecoder.h"

namespace {

using tavlo::CAudioDecoder;

constexpr double kPi = 3.14159265358979323846;

// Signal power at one frequency (Goertzel), 8 kHz sampling.
double PowerAt(const std::vector<int16_t>& s, double hz)
{
    const double w = 2 * kPi * hz / 8000.0, coeff = 2 * std::cos(w);
    double a = 0, b = 0;
    for (int16_t x : s) {
        const double v = x + coeff * a - b;
        b = a;
        a = v;
    }
    return a * a + b * b - coeff * a * b;
}

struct CodecCase {
    uint8_t audioCodec;
    int32_t decoderType;
    // Where the voice frame starts in the payload, or -1 when the player writes the
    // header itself (lengthWords given).
    int32_t ownHeaderAt;
    uint8_t lengthWords;
};

void PrintTo(const CodecCase& c, std::ostream* os)
{
    *os << "audioCodec " << int(c.audioCodec);
}

class WriterVoice : public ::testing::TestWithParam<CodecCase> {};

TEST_P(WriterVoice, DecodesToTheTone)
{
    const CodecCase c = GetParam();
    const tavlo::rec::AudioPayloadSource source = tavlo::rec::VoiceAudioPayloads();
    CAudioDecoder decoder;
    std::vector<int16_t> sound;
    for (uint32_t i = 0; i < 25; ++i) {
        const std::vector<uint8_t> payload = source(c.audioCodec, i);
        ASSERT_EQ(payload.size(), tavlo::rec::AudioPayloadSize(c.audioCodec));
        std::vector<uint8_t> frame;
        if (c.ownHeaderAt >= 0) {
            frame.assign(payload.begin() + c.ownHeaderAt, payload.end());
        } else {
            frame = {0x00, 0x01, c.lengthWords, 0x00};
            frame.insert(frame.end(), payload.begin(), payload.end());
        }
        int16_t out[481] = {};
        uint16_t length = 0;
        decoder.Decode(c.decoderType, frame.data(), out, length);
        ASSERT_EQ(length, 640);
        sound.insert(sound.end(), out, out + 320);
    }
    // One second of sound: the writer's 1 kHz tone stands far above its neighbours.
    const double tone = PowerAt(sound, 1000.0);
    EXPECT_GT(tone, 100.0 * PowerAt(sound, 600.0));
    EXPECT_GT(tone, 100.0 * PowerAt(sound, 1500.0));
    EXPECT_GT(tone, 1e12);
}

INSTANTIATE_TEST_SUITE_P(Codecs, WriterVoice,
                         ::testing::Values(CodecCase{1, 1, -1, 0xA0}, CodecCase{2, 2, -1, 0xA0},
                                           CodecCase{4, 4, -1, 0x3C}, CodecCase{8, 8, -1, 0x52},
                                           CodecCase{10, 8, 8, 0}, CodecCase{11, 11, 0, 0}),
                         [](const auto& info) { return "codec" + std::to_string(info.param.audioCodec); });

} // namespace
