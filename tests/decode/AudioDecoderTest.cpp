// CAudioDecoder: decoder types to HI_VOICE modes, the state reset on a type change,
// the 640 bytes it always hands on, and the payloads of recordings decoded as the
// sound thread decodes them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Tavlo_PlaySDK.h"
#include "VoiceEncoder.h"
#include "decode/CAudioDecoder.h"

namespace {

using tavlo::CAudioDecoder;

constexpr int16_t kUntouched = 0x1357;

std::vector<int16_t> TonePcm(size_t samples, double hz = 600.0)
{
    std::vector<int16_t> pcm(samples);
    tavlo::voiceenc::Tone(hz, 9000).Fill(pcm.data(), pcm.size());
    return pcm;
}

// Voice frames of 320 samples in a HI_VOICE mode, one encoder state for all.
std::vector<std::vector<uint8_t>> Frames(uint16_t mode, const std::vector<int16_t>& pcm)
{
    alignas(8) uint8_t state[1024];
    EXPECT_EQ(HI_VOICE_EncReset(state, mode), 0);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + 320 <= pcm.size(); at += 320) {
        std::vector<uint8_t> frame(4 + 2 * 255);
        EXPECT_EQ(HI_VOICE_EncodeFrame(state, pcm.data() + at, frame.data(), 320), 0);
        frame.resize(4 + 2 * size_t{frame[2]});
        frames.push_back(frame);
    }
    return frames;
}

std::vector<int16_t> DirectDecode(uint16_t mode, const std::vector<uint8_t>& frame)
{
    alignas(8) uint8_t state[1024];
    std::vector<int16_t> out(481, kUntouched);
    uint16_t count = 0;
    EXPECT_EQ(HI_VOICE_DecReset(state, mode), 0);
    EXPECT_EQ(HI_VOICE_DecodeFrame(state, frame.data(), out.data(), &count), 0);
    return out;
}

struct TypeCase {
    int32_t type;
    uint16_t mode; // 0: every frame is refused
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << "type " << c.type;
}

class DecoderType : public testing::TestWithParam<TypeCase> {};

// A decoder type decodes the frames of its mode as the mode's own decoder does; a type
// outside the five refuses every frame. Either way 640 bytes are handed on.
TEST_P(DecoderType, DecodesItsModeAndHandsOn640Bytes)
{
    const TypeCase c = GetParam();
    const auto pcm = TonePcm(320);
    for (uint16_t mode = 1; mode <= 5; ++mode) {
        const auto frame = Frames(mode, pcm).at(0);
        CAudioDecoder decoder;
        std::vector<int16_t> out(481, kUntouched);
        uint16_t length = 0;
        decoder.Decode(c.type, frame.data(), out.data(), length);
        EXPECT_EQ(length, 640) << "mode " << mode;
        EXPECT_EQ(decoder.m_nCodec, c.type);
        if (mode == c.mode) {
            EXPECT_EQ(out, DirectDecode(mode, frame)) << "mode " << mode;
        }
        if (c.mode == 0) {
            EXPECT_TRUE(
                std::all_of(out.begin(), out.end(), [](int16_t s) { return s == kUntouched; }))
                << "mode " << mode;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, DecoderType,
                         testing::Values(TypeCase{1, 1}, TypeCase{2, 2}, TypeCase{4, 5},
                                         TypeCase{8, 3}, TypeCase{11, 4}, TypeCase{0, 0},
                                         TypeCase{3, 0}, TypeCase{5, 0}, TypeCase{9, 0},
                                         TypeCase{10, 0}, TypeCase{-1, 0}, TypeCase{12, 0}),
                         [](const auto& info) {
                             const int32_t t = info.param.type;
                             return "type" +
                                    (t < 0 ? "Minus" + std::to_string(-t) : std::to_string(t));
                         });

TEST(AudioDecoder, StartsWithNoType)
{
    CAudioDecoder decoder;
    EXPECT_EQ(decoder.m_nCodec, -1);
    decoder.Reset(7);
    EXPECT_EQ(decoder.m_nCodec, 7);
}

// A refused frame hands on 640 bytes of what the output held: the previous sound.
TEST(AudioDecoder, RefusedFrameHandsOnThePreviousSound)
{
    const auto frames = Frames(1, TonePcm(640));
    CAudioDecoder decoder;
    std::vector<int16_t> out(481, kUntouched);
    uint16_t length = 0;
    decoder.Decode(1, frames[0].data(), out.data(), length);
    const std::vector<int16_t> first = out;
    ASSERT_EQ(first, DirectDecode(1, frames[0]));

    struct Bad {
        const char* name;
        uint8_t b1, words;
    };
    for (const Bad bad :
         {Bad{"FrameWord", 0x02, 160}, Bad{"NoLength", 0x01, 0}, Bad{"Length", 0x01, 161}}) {
        std::vector<uint8_t> frame = frames[1];
        frame.resize(4 + 2 * 255, 0xD5);
        frame[1] = bad.b1;
        frame[2] = bad.words;
        length = 0;
        decoder.Decode(1, frame.data(), out.data(), length);
        EXPECT_EQ(length, 640) << bad.name;
        EXPECT_EQ(out, first) << bad.name;
    }
}

// The adaptive state carries on while the type stays and starts afresh when it
// changes, also when it changes back.
TEST(AudioDecoder, TypeChangeResetsTheState)
{
    for (const TypeCase c : {TypeCase{4, 5}, TypeCase{11, 4}}) {
        const auto frames = Frames(c.mode, TonePcm(320 * 3, 800));
        const std::vector<int16_t> fresh = DirectDecode(c.mode, frames[2]);
        const auto other = Frames(1, TonePcm(320)).at(0);

        struct Run {
            const char* name;
            bool interrupt; // an A-law frame between the second and the third
            bool expectFresh;
        };
        for (const Run run : {Run{"Steady", false, false}, Run{"Interrupted", true, true}}) {
            CAudioDecoder decoder;
            std::vector<int16_t> out(481, kUntouched);
            uint16_t length = 0;
            decoder.Decode(c.type, frames[0].data(), out.data(), length);
            decoder.Decode(c.type, frames[1].data(), out.data(), length);
            if (run.interrupt)
                decoder.Decode(CAudioDecoder::kTypeALaw, other.data(), out.data(), length);
            decoder.Decode(c.type, frames[2].data(), out.data(), length);
            EXPECT_EQ(out == fresh, run.expectFresh) << run.name << " type " << c.type;
        }
    }
}

struct PayloadCase {
    uint8_t audioCodec;
    int32_t type;         // decoder type the sound thread uses
    uint32_t builtHeader; // header the sound thread writes in front; 0: none
    size_t frameOffset;   // where the voice frame starts in the payload (with a header)
    size_t payloadBytes;
};

void PrintTo(const PayloadCase& c, std::ostream* os)
{
    *os << "codec " << int{c.audioCodec};
}

class RecordingPayload : public testing::TestWithParam<PayloadCase> {};

// The recording writer's payloads, read into a 644-byte buffer behind a 4-byte header
// slot and decoded as the sound thread does, give back the tone.
TEST_P(RecordingPayload, DecodesToTheTone)
{
    const PayloadCase c = GetParam();
    tavlo::voiceenc::TonePayloadSource source(c.audioCodec, 500.0, 9000.0);
    CAudioDecoder decoder;
    std::vector<int16_t> sent;
    std::vector<int16_t> heard;
    for (int block = 0; block < 10; ++block) {
        const std::vector<uint8_t> payload = source.Next();
        ASSERT_EQ(payload.size(), c.payloadBytes);
        ASSERT_EQ(payload.size(), tavlo::voiceenc::PayloadBytes(c.audioCodec));
        uint8_t input[644] = {};
        std::memcpy(input + 4, payload.data(), payload.size());
        const uint8_t* frame = input + 4 + c.frameOffset;
        if (c.builtHeader != 0) {
            for (int i = 0; i < 4; ++i)
                input[i] = static_cast<uint8_t>(c.builtHeader >> (8 * i));
            frame = input;
        }
        int16_t out[1000];
        uint16_t length = 0;
        decoder.Decode(c.type, frame, out, length);
        ASSERT_EQ(length, 640);
        if (block > 0) { // the step sizes adapt in the first block
            sent.insert(sent.end(), source.LastBlock(), source.LastBlock() + 320);
            heard.insert(heard.end(), out, out + 320);
        }
    }
    EXPECT_GT(tavlo::voiceenc::SnrDb(sent.data(), heard.data(), sent.size()), 20.0);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, RecordingPayload,
    testing::Values(PayloadCase{1, 1, 0x00A00100, 0, 320}, PayloadCase{2, 2, 0x00A00100, 0, 320},
                    PayloadCase{4, 4, 0x003C0100, 0, 120}, PayloadCase{8, 8, 0x00520100, 0, 164},
                    PayloadCase{10, 8, 0, 8, 176}, PayloadCase{11, 11, 0, 0, 84}),
    [](const auto& info) { return "codec" + std::to_string(info.param.audioCodec); });

} // namespace
