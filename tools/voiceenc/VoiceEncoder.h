#pragma once
// Audio payloads for recordings: 8 kHz 16-bit mono sound, cut into blocks of 320
// samples (40 ms) and encoded as the payload of one audio frame for an audioCodec
// value of the frame header. The payload sizes are those the player reads:
//
//   audioCodec  payload                                                 bytes
//   1           G.711 A-law, one byte a sample                          320
//   2           G.711 mu-law                                            320
//   4           G.726 at 24 kbit/s voice data (no frame header)         120
//   8           DVI4 voice data: the 4-byte state, then the codes       164
//   9           16-bit PCM, little-endian                               640
//   10          8 zero bytes, then a DVI4 voice frame with its header   176
//   11          a G.726 16 kbit/s voice frame with its header           84
//
// The voice data and frames are those of the HI_VOICE encoders (the layout is
// described in platform/voice/VoiceFormat.h). An encoder keeps its adaptive state
// from block to block, as one continuous recording would.
//
//   tavlo::voiceenc::TonePayloadSource source(8, 440.0, 8000.0);
//   std::vector<uint8_t> payload = source.Next(); // the next 40 ms, DVI4
//   // frame header: frameType 8, audioCodec 8, dataLen payload.size()
//
//   writer options: audio source tavlo::voiceenc::ToneAudioPayloads(440.0)

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tavlo::voiceenc {

inline constexpr uint32_t kSampleRate = 8000;
inline constexpr uint32_t kBlockSamples = 320;
inline constexpr size_t kCodec10PrefixBytes = 8;

// A sine tone of a frequency and peak amplitude, continuous across calls.
class Tone {
public:
    Tone(double frequencyHz, double amplitude);
    void Fill(int16_t* samples, size_t count);

private:
    double m_phase = 0.0;
    double m_step;
    double m_amplitude;
};

// Signal-to-noise ratio in dB of decoded sound against the sound that was encoded.
double SnrDb(const int16_t* reference, const int16_t* decoded, size_t count);

// True for the audioCodec values listed above.
bool IsSupportedCodec(uint8_t audioCodec);

// Payload size of one block for a supported audioCodec value; 0 for any other.
size_t PayloadBytes(uint8_t audioCodec);

// Encodes blocks of kBlockSamples samples into payloads of one audioCodec value.
class AudioPayloadEncoder {
public:
    explicit AudioPayloadEncoder(uint8_t audioCodec);

    uint8_t Codec() const { return m_codec; }
    bool IsSupported() const { return IsSupportedCodec(m_codec); }

    // The payload of one block; empty for an unsupported codec.
    std::vector<uint8_t> Encode(const int16_t* block);

private:
    uint8_t m_codec;
    alignas(8) uint8_t m_state[1024];
};

// Payloads of a tone, one block after the other.
class TonePayloadSource {
public:
    explicit TonePayloadSource(uint8_t audioCodec, double frequencyHz = 1000.0,
                               double amplitude = 8000.0);

    uint8_t Codec() const { return m_encoder.Codec(); }

    // The payload of the tone's next block (empty for an unsupported codec).
    std::vector<uint8_t> Next();

    // The samples of the block that the last Next encoded.
    const int16_t* LastBlock() const { return m_block; }

private:
    Tone m_tone;
    AudioPayloadEncoder m_encoder;
    int16_t m_block[kBlockSamples] = {};
};

// The recording writer's audio source: the payload of the index-th block of a tone
// for a codec, in the form std::vector<uint8_t>(uint8_t audioCodec, uint32_t index).
// Blocks are encoded in order, one encoder per codec, so the bytes of a block do not
// depend on the order they are asked for in (an earlier block starts the codec's
// tone again). Copies share their encoders. Empty for an unsupported codec.
class ToneAudioPayloads {
public:
    explicit ToneAudioPayloads(double frequencyHz = 1000.0, double amplitude = 8000.0);

    std::vector<uint8_t> operator()(uint8_t audioCodec, uint32_t index) const;

private:
    struct Track {
        TonePayloadSource source;
        uint32_t next = 0; // index of the block source.Next gives
        std::vector<uint8_t> last;
    };
    double m_frequencyHz;
    double m_amplitude;
    std::shared_ptr<std::map<uint8_t, Track>> m_tracks;
};

} // namespace tavlo::voiceenc
