// The tone payloads of the recording writer: what a codec's payload holds and that
// a block's bytes do not depend on the order the blocks are asked for in.

#include <gtest/gtest.h>

#include <vector>

#include "VoiceEncoder.h"

namespace {

TEST(VoicePayloads, PcmIsTheToneLittleEndian)
{
    tavlo::voiceenc::TonePayloadSource source(9, 500.0, 9000.0);
    for (int block = 0; block < 3; ++block) {
        const std::vector<uint8_t> payload = source.Next();
        ASSERT_EQ(payload.size(), 640u);
        for (size_t i = 0; i < 320; ++i) {
            const auto sample = static_cast<int16_t>(payload[2 * i] | (payload[2 * i + 1] << 8));
            ASSERT_EQ(sample, source.LastBlock()[i]) << "block " << block << " sample " << i;
        }
    }
}

TEST(VoicePayloads, OtherCodecsHaveNoPayload)
{
    for (const uint8_t codec : {0, 3, 5, 6, 7, 12, 255}) {
        tavlo::voiceenc::TonePayloadSource source(codec);
        EXPECT_TRUE(source.Next().empty()) << int{codec};
        EXPECT_EQ(tavlo::voiceenc::PayloadBytes(codec), 0u) << int{codec};
    }
}

std::vector<int16_t> ToneBlock(uint32_t index)
{
    std::vector<int16_t> block(320);
    tavlo::voiceenc::Tone tone(440.0, 7000.0);
    tone.Seek(uint64_t{index} * 320);
    tone.Fill(block.data(), block.size());
    return block;
}

// Frames of one codec are one continuous encoding of the tone; a recording written
// again from frame 0 gets the same bytes again.
TEST(VoicePayloads, OneCodecIsOneContinuousEncoding)
{
    for (const uint8_t codec : {1, 2, 4, 8, 9, 10, 11}) {
        tavlo::voiceenc::TonePayloadSource source(codec, 440.0, 7000.0);
        std::vector<std::vector<uint8_t>> inOrder;
        for (int i = 0; i < 8; ++i)
            inOrder.push_back(source.Next());
        ASSERT_NE(inOrder[3], inOrder[4]) << int{codec};

        const tavlo::voiceenc::ToneAudioPayloads payloads(440.0, 7000.0);
        const auto copy = payloads; // shares the encoder
        for (int pass = 0; pass < 2; ++pass)
            for (uint32_t index = 0; index < inOrder.size(); ++index) {
                const auto& source = index % 2 ? copy : payloads;
                EXPECT_EQ(source(codec, index), inOrder[index])
                    << int{codec} << " pass " << pass << " frame " << index;
            }
    }
    EXPECT_TRUE(tavlo::voiceenc::ToneAudioPayloads()(7, 0).empty());
}

// The encoder starts afresh where the player's decoder is reset: at a change of voice
// mode, not at PCM or unsupported frames between, nor between codecs 8 and 10.
TEST(VoicePayloads, CodecChangesFollowThePlayersDecoder)
{
    using tavlo::voiceenc::AudioPayloadEncoder;
    const auto fresh = [](uint8_t codec, uint32_t index) {
        return AudioPayloadEncoder(codec).Encode(ToneBlock(index).data());
    };
    const auto continued = [](uint8_t codec, uint32_t first, uint32_t index) {
        AudioPayloadEncoder encoder(codec);
        encoder.Encode(ToneBlock(first).data());
        return encoder.Encode(ToneBlock(index).data());
    };
    ASSERT_NE(fresh(4, 2), continued(4, 0, 2)); // the cases below tell reset from kept
    std::vector<uint8_t> dvi4After8(8, 0);
    for (const uint8_t b : {0x00, 0x01, 0x52, 0x00})
        dvi4After8.push_back(b);
    const auto data = continued(8, 0, 1);
    dvi4After8.insert(dvi4After8.end(), data.begin(), data.end());

    struct Case {
        const char* name;
        std::vector<uint8_t> codecs; // frames 0, 1, ...
        std::vector<uint8_t> last;   // the last frame's payload
    };
    const Case cases[] = {
        {"G726AfterALaw", {4, 1, 4}, fresh(4, 2)},
        {"G726AfterPcm", {4, 9, 4}, continued(4, 0, 2)},
        {"G726AfterUnsupported", {4, 7, 4}, continued(4, 0, 2)},
        {"Codec10After8", {8, 10}, dvi4After8},
        {"G726_16AfterG726_24", {11, 4, 11}, fresh(11, 2)},
    };
    for (const Case& c : cases) {
        const tavlo::voiceenc::ToneAudioPayloads payloads(440.0, 7000.0);
        std::vector<uint8_t> last;
        for (uint32_t index = 0; index < c.codecs.size(); ++index)
            last = payloads(c.codecs[index], index);
        EXPECT_EQ(last, c.last) << c.name;
    }
}

// A reader that searches a recording for a head or frame start code must not find one
// inside the default tone's payloads (10 s of each codec).
TEST(VoicePayloads, DefaultToneHoldsNoStartCode)
{
    for (const uint8_t codec : {1, 2, 4, 8, 9, 10, 11}) {
        const tavlo::voiceenc::ToneAudioPayloads payloads;
        for (uint32_t index = 0; index < 250; ++index) {
            const std::vector<uint8_t> p = payloads(codec, index);
            for (size_t i = 0; i + 4 <= p.size(); ++i) {
                const bool startCode = p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 &&
                                       (p[i + 3] == 0xAA || p[i + 3] == 0xAB);
                ASSERT_FALSE(startCode) << int{codec} << " frame " << index << " at " << i;
            }
        }
    }
}

} // namespace
