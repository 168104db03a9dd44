/*
 * Gives the bytes of one audio frame for a codec value, either as a fixed pattern or as an encoded
 * tone. The size table decides the pattern's length, and two codec values get a voice header
 * written over part of it. The tone source falls back to the pattern where it has nothing to give.
 */
#include "AudioPayload.h"

#include "VoiceEncoder.h"

namespace tavlo::rec {

namespace {
constexpr uint8_t kPrefixedDvi4 = 10;
constexpr uint8_t kOwnHeaderG726 = 11;
constexpr uint32_t kPrefixBytes = 8;
constexpr uint32_t kVoiceHeaderBytes = 4;
constexpr uint32_t kDvi4Bytes = 164;
constexpr uint32_t kG726At16Bytes = 80;

void PutVoiceHeader(std::vector<uint8_t>& out, uint32_t at, uint32_t dataBytes)
{
    out[at] = 0x00;
    out[at + 1] = 0x01;
    // The length counts 16-bit words, so 164 data bytes give 82 and 80 give 40; dataBytes must be
    // even and at most 510.
    out[at + 2] = uint8_t(dataBytes / 2);
    out[at + 3] = 0x00;
}
} // namespace

uint32_t AudioPayloadSize(uint8_t audioCodec)
{
    switch (audioCodec) {
    case 1:
    case 2:
        return 320;
    case 4:
        return 120;
    case 8:
        return kDvi4Bytes;
    case 9:
        return 640;
    case kPrefixedDvi4:
        return kPrefixBytes + kVoiceHeaderBytes + kDvi4Bytes;
    case kOwnHeaderG726:
        return kVoiceHeaderBytes + kG726At16Bytes;
    default:
        return 320;
    }
}

std::vector<uint8_t> DefaultAudioPayload(uint8_t audioCodec, uint32_t index)
{
    std::vector<uint8_t> out(AudioPayloadSize(audioCodec));
    // Values run from 0x55 to 0xD4.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(0x55 + ((i * 7 + index * 13) & 0x7F)); // never 00 00 01
    if (audioCodec == kPrefixedDvi4)
        PutVoiceHeader(out, kPrefixBytes, kDvi4Bytes);
    else if (audioCodec == kOwnHeaderG726)
        PutVoiceHeader(out, 0, kG726At16Bytes);
    return out;
}

AudioPayloadSource VoiceAudioPayloads()
{
    return [tone = voiceenc::ToneAudioPayloads()](uint8_t audioCodec, uint32_t index) {
        std::vector<uint8_t> payload = tone(audioCodec, index);
        return payload.empty() ? DefaultAudioPayload(audioCodec, index) : payload;
    };
}

} // namespace tavlo::rec
