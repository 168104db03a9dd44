#pragma once
// A port's audio decoder: one HI_VOICE decoder state, reset whenever the decoder type
// of the frames changes and kept otherwise, so the ADPCM predictors run on from
// frame to frame (also across stops and starts of the sound thread).

#include <cstdint>

namespace tavlo {

class CAudioDecoder {
public:
    // Decoder types: the audio codec of a frame as the sound thread decodes it.
    static constexpr int32_t kTypeALaw = 1;
    static constexpr int32_t kTypeMuLaw = 2;
    static constexpr int32_t kTypeG726_24 = 4;
    static constexpr int32_t kTypeDvi4 = 8;
    static constexpr int32_t kTypeG726_16 = 11;
    static constexpr uint32_t kStateBytes = 1024;
    // What Decode always hands on: one 640-byte block of 16-bit sound.
    static constexpr uint16_t kBlockBytes = 640;

    // The voice frame header written in front of voice data that carries none, as one
    // little-endian value: the frame word 0x0100, then the length of the data behind
    // it in 16-bit words (fixed by the codec; each length decodes to 320 samples).
    static constexpr uint32_t kVoiceHeaderBytes = 4;
    static constexpr uint32_t kHeaderG711 = 0x00A00100;     // 160 words
    static constexpr uint32_t kHeaderG726At24 = 0x003C0100; // 60 words
    static constexpr uint32_t kHeaderDvi4 = 0x00520100;     // 82 words
    static void PutVoiceHeader(uint8_t* slot, uint32_t header);

    CAudioDecoder() = default;
    virtual ~CAudioDecoder() = default;
    CAudioDecoder(const CAudioDecoder&) = delete;
    CAudioDecoder& operator=(const CAudioDecoder&) = delete;

    // Resets the state for a decoder type; a type outside the five above gets the
    // mode that refuses every frame.
    void Reset(int32_t type);

    // Decodes one voice frame (its 4-byte header, then the voice data) into out, which
    // takes up to 481 samples, resetting first when the type changed. length is then 640 whatever the decoder
    // did: a refused frame leaves out as it was, and its old sound is played again.
    void Decode(int32_t type, const uint8_t* frame, int16_t* out, uint16_t& length);

    // The HI_VOICE mode of a decoder type (0 for an unknown type).
    static uint16_t ModeOf(int32_t type);

    int32_t m_nCodec = -1; // the type m_State was last reset for
    alignas(8) uint8_t m_State[kStateBytes] = {};
};

} // namespace tavlo
