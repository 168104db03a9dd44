/*
 * Turns blocks of 16-bit samples into audio payloads, and makes the sine tone that feeds them. A
 * table maps each audioCodec value to a voice mode, a framing and a payload size; the size queries
 * and the encoder both look it up, so they agree. Encoding runs a block through HI_VOICE, or
 * straight to bytes for PCM, then copies the part of the voice frame that the framing asks for.
 * Encoder state carries over from block to block, so blocks must be encoded in playing order.
 */
#include "VoiceEncoder.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "Tavlo_PlaySDK.h"

namespace tavlo::voiceenc {
namespace {

constexpr size_t kVoiceHeaderBytes = 4;

// How a codec's payload is made: the HI_VOICE mode (0: raw PCM), then what of the
// voice frame goes into the payload.
enum class Framing { Pcm, DataOnly, PrefixedFrame, Frame };

struct CodecPlan {
    uint8_t audioCodec;
    uint16_t mode;
    Framing framing;
    size_t payloadBytes;
};

// payloadBytes counts the whole payload, prefix and header included: codec 10 has 8 + 4 + 164 =
// 176. Codecs 8 and 10 share mode 3, which lets SetCodec move between them without a reset.
constexpr CodecPlan kPlans[] = {
    {1, 1, Framing::DataOnly, 320},
    {2, 2, Framing::DataOnly, 320},
    {4, 5, Framing::DataOnly, 120},
    {8, 3, Framing::DataOnly, 164},
    {9, 0, Framing::Pcm, 2 * kBlockSamples},
    {10, 3, Framing::PrefixedFrame, kCodec10PrefixBytes + kVoiceHeaderBytes + 164},
    {11, 4, Framing::Frame, kVoiceHeaderBytes + 80},
};

const CodecPlan* PlanOf(uint8_t audioCodec)
{
    for (const CodecPlan& plan : kPlans)
        if (plan.audioCodec == audioCodec)
            return &plan;
    return nullptr;
}

} // namespace

Tone::Tone(double frequencyHz, double amplitude)
    : m_step(2.0 * std::numbers::pi * frequencyHz / kSampleRate), m_amplitude(amplitude)
{
}

void Tone::Fill(int16_t* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i, ++m_next) {
        // The phase comes from the absolute sample number, not from a running sum, so a Seek gives
        // the same samples as filling up to that point. At 1000 Hz the step is pi / 4, eight
        // samples a cycle. The amplitude must fit int16_t.
        const double phase =
            std::fmod(m_step * static_cast<double>(m_next), 2.0 * std::numbers::pi);
        samples[i] = static_cast<int16_t>(std::lround(m_amplitude * std::sin(phase)));
    }
}

double SnrDb(const int16_t* reference, const int16_t* decoded, size_t count)
{
    double signal = 0.0;
    double noise = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double error = static_cast<double>(reference[i]) - decoded[i];
        signal += static_cast<double>(reference[i]) * reference[i];
        noise += error * error;
    }
    // Identical sound, or a count of 0, gives infinity instead of a division by zero.
    if (noise == 0.0)
        return INFINITY;
    return 10.0 * std::log10(signal / noise);
}

bool IsSupportedCodec(uint8_t audioCodec)
{
    return PlanOf(audioCodec) != nullptr;
}

size_t PayloadBytes(uint8_t audioCodec)
{
    const CodecPlan* plan = PlanOf(audioCodec);
    return plan ? plan->payloadBytes : 0;
}

AudioPayloadEncoder::AudioPayloadEncoder(uint8_t audioCodec) : m_codec(0)
{
    // SetCodec does no reset for PCM or an unsupported value, so the state is given defined bytes
    // first.
    std::memset(m_state, 0, sizeof m_state);
    SetCodec(audioCodec);
}

void AudioPayloadEncoder::SetCodec(uint8_t audioCodec)
{
    m_codec = audioCodec;
    const CodecPlan* plan = PlanOf(audioCodec);
    // m_mode outlives codecs that use no voice mode: going 8, 9, 10 resets once, at 8, and codec
    // 10 carries on from the state codec 8 left.
    if (plan == nullptr || plan->mode == 0 || plan->mode == m_mode)
        return;
    HI_VOICE_EncReset(m_state, plan->mode);
    m_mode = plan->mode;
}

std::vector<uint8_t> AudioPayloadEncoder::Encode(const int16_t* block)
{
    const CodecPlan* plan = PlanOf(m_codec);
    if (plan == nullptr)
        return {};
    std::vector<uint8_t> payload(plan->payloadBytes);
    if (plan->framing == Framing::Pcm) {
        for (uint32_t i = 0; i < kBlockSamples; ++i) {
            // The unsigned copy makes the byte split well defined for negative samples: -2 becomes
            // FFFE, stored as FE FF.
            const auto sample = static_cast<uint16_t>(block[i]);
            payload[2 * i] = static_cast<uint8_t>(sample & 0xFF);
            payload[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
        }
        return payload;
    }
    uint8_t frame[kVoiceHeaderBytes + 2 * 255];
    if (HI_VOICE_EncodeFrame(m_state, block, frame, kBlockSamples) != 0)
        return {};
    switch (plan->framing) {
    case Framing::DataOnly:
        std::memcpy(payload.data(), frame + kVoiceHeaderBytes, payload.size());
        break;
    case Framing::PrefixedFrame:
        // The vector starts zeroed, so skipping the prefix leaves its 8 bytes zero; the 168 bytes
        // after it are header and data.
        std::memcpy(payload.data() + kCodec10PrefixBytes, frame,
                    payload.size() - kCodec10PrefixBytes);
        break;
    case Framing::Frame:
        std::memcpy(payload.data(), frame, payload.size());
        break;
    case Framing::Pcm:
        break;
    }
    return payload;
}

TonePayloadSource::TonePayloadSource(uint8_t audioCodec, double frequencyHz, double amplitude)
    : m_tone(frequencyHz, amplitude), m_encoder(audioCodec)
{
}

std::vector<uint8_t> TonePayloadSource::Next()
{
    m_tone.Fill(m_block, kBlockSamples);
    return m_encoder.Encode(m_block);
}

ToneAudioPayloads::ToneAudioPayloads(double frequencyHz, double amplitude)
    : m_run(std::make_shared<Run>(Run{Tone(frequencyHz, amplitude), AudioPayloadEncoder(0), 0}))
{
}

std::vector<uint8_t> ToneAudioPayloads::operator()(uint8_t audioCodec, uint32_t index) const
{
    Run& run = *m_run;
    // Indexes 0, 1, 2 share one running encoder; a jump from 2 to 5 starts a new one at 5.
    if (index == 0 || index != run.nextIndex)
        run.encoder = AudioPayloadEncoder(audioCodec);
    else
        run.encoder.SetCodec(audioCodec);
    run.nextIndex = index + 1;
    int16_t block[kBlockSamples];
    // The product is taken in 64 bits because it passes the 32-bit range from index 13421773 on.
    run.tone.Seek(uint64_t{index} * kBlockSamples);
    run.tone.Fill(block, kBlockSamples);
    return run.encoder.Encode(block);
}

} // namespace tavlo::voiceenc
