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
// The recording writer takes ToneAudioPayloads as its audio source.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavlo::voiceenc {

inline constexpr uint32_t kSampleRate = 8000;
inline constexpr uint32_t kBlockSamples = 320;
inline constexpr size_t kCodec10PrefixBytes = 8;

// A sine tone of a frequency and peak amplitude, sample after sample.
class Tone {
public:
    Tone(double frequencyHz, double amplitude);
    // The next count samples.
    void Fill(int16_t* samples, size_t count);
    // The next Fill starts at this sample of the tone.
    void Seek(uint64_t sample) { m_next = sample; }

private:
    uint64_t m_next = 0;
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

    // Goes on with another codec. As the player's decoder does, the encoder state is
    // kept when the new codec encodes with the voice mode of the last encoded one (DVI4
    // for 8 and 10) or with none (PCM, unsupported values), and reset otherwise.
    void SetCodec(uint8_t audioCodec);

    // The payload of one block; empty for an unsupported codec.
    std::vector<uint8_t> Encode(const int16_t* block);

private:
    uint8_t m_codec;
    uint16_t m_mode = 0; // the voice mode m_state was reset for; 0: none yet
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

// The recording writer's audio source, std::vector<uint8_t>(uint8_t audioCodec,
// uint32_t index): the payload of the index-th audio frame of a recording, asked for
// in recording order. Frame index carries the tone's samples from index x 320 on, so
// the sound runs on in time whatever codecs the frames cycle through. One encoder
// serves the frames as the player's one decoder does (SetCodec above); it starts
// afresh at an index that does not follow the previous one, so each recording
// begins anew. Copies share the encoder. Empty for an unsupported codec. The default
// tone's payloads hold no start code (00 00 01 AA or AB) for a reader to stumble on.
class ToneAudioPayloads {
public:
    explicit ToneAudioPayloads(double frequencyHz = 1000.0, double amplitude = 8000.0);

    std::vector<uint8_t> operator()(uint8_t audioCodec, uint32_t index) const;

private:
    struct Run {
        Tone tone;
        AudioPayloadEncoder encoder;
        uint32_t nextIndex = 0;
    };
    std::shared_ptr<Run> m_run;
};

} // namespace tavlo::voiceenc
