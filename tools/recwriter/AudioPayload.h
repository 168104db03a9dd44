#pragma once
// Audio payloads for the recording writer.

#include <cstdint>
#include <functional>
#include <vector>

namespace tavlo::rec {

// The payload of the index-th audio frame of a codec.
using AudioPayloadSource = std::function<std::vector<uint8_t>(uint8_t audioCodec, uint32_t index)>;

// The size of one 40 ms frame (320 samples at 8 kHz) of each codec value: G.711
// 320, G.726 at 24 kbit/s 120, DVI4 164 (4-byte state + 160), PCM 640, the two
// kinds that carry their own voice frame header 176 (8-byte prefix, header, DVI4)
// and 84 (header, G.726 at 16 kbit/s); 320 for any other value.
uint32_t AudioPayloadSize(uint8_t audioCodec);

// Payloads of the right size: the voice frame header where the codec carries one,
// then a deterministic pattern. Not meant to sound like anything.
std::vector<uint8_t> DefaultAudioPayload(uint8_t audioCodec, uint32_t index);

// Real sound: a tone encoded with the voice codec for every codec value the player
// decodes (the pattern above for any other value). The writer's default.
AudioPayloadSource VoiceAudioPayloads();

} // namespace tavlo::rec
