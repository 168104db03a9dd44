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

// Blocks asked for out of order, again, or through a copy give the bytes of the same
// blocks made in order.
TEST(VoicePayloads, BlockBytesDoNotDependOnTheOrderAsked)
{
    for (const uint8_t codec : {1, 2, 4, 8, 9, 10, 11}) {
        tavlo::voiceenc::TonePayloadSource source(codec, 440.0, 7000.0);
        std::vector<std::vector<uint8_t>> inOrder;
        for (int i = 0; i < 8; ++i)
            inOrder.push_back(source.Next());
        ASSERT_NE(inOrder[3], inOrder[4]) << int{codec};

        const tavlo::voiceenc::ToneAudioPayloads payloads(440.0, 7000.0);
        const auto copy = payloads;
        for (const uint32_t index : {5u, 5u, 0u, 7u, 2u, 3u, 4u, 1u, 6u}) {
            EXPECT_EQ(payloads(codec, index), inOrder[index]) << int{codec} << " block " << index;
            EXPECT_EQ(copy(codec, index), inOrder[index]) << int{codec} << " block " << index;
        }
    }
    EXPECT_TRUE(tavlo::voiceenc::ToneAudioPayloads()(7, 0).empty());
}

} // namespace
