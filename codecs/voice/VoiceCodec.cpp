/*
 * Turns voice data into 16-bit samples and back for one codec instance, choosing the G.711, DVI4
 * or G.726 routines of spandsp by mode. ResetCodec has to run before the first frame, and the same
 * mode must be passed from then on, because the mode decides which member of the union is live.
 * Lengths are taken as given, so callers settle them first.
 */
#include "VoiceCodec.h"

#include <cstring>

namespace tavlo::voice {
namespace {

int G726Rate(Mode mode)
{
    return mode == kModeG726_16 ? 16000 : 24000;
}

} // namespace

void ResetCodec(CodecState& codec, Mode mode)
{
    std::memset(&codec, 0, sizeof codec);
    switch (mode) {
    case kModeDvi4:
        // Chunk size 0: every frame opens with the 4-byte state.
        ima_adpcm_init(&codec.dvi4, IMA_ADPCM_DVI4, 0);
        break;
    case kModeG726_16:
    case kModeG726_24:
        g726_init(&codec.g726, G726Rate(mode), G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
        break;
    case kModeALaw:
    case kModeMuLaw:
    case kModeNone:
        break;
    }
}

Result DecodeData(CodecState& codec, Mode mode, const uint8_t* data, uint32_t bytes, int16_t* out)
{
    switch (mode) {
    case kModeALaw:
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] = alaw_to_linear(data[i]);
        return kOk;
    case kModeMuLaw:
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] = ulaw_to_linear(data[i]);
        return kOk;
    // Reading data[2] needs at least three bytes, which SamplesForWords ensures by refusing DVI4
    // frames of one or two words. The test comes before the decoder runs, so a refusal changes
    // neither out nor codec.
    case kModeDvi4:
        // spandsp indexes its step table with the frame's index unchecked.
        if (data[2] > kDvi4MaxStepIndex)
            return kErrData;
        ima_adpcm_decode(&codec.dvi4, out, data, static_cast<int>(bytes));
        return kOk;
    case kModeG726_16:
    case kModeG726_24:
        g726_decode(&codec.g726, out, data, static_cast<int>(bytes));
        return kOk;
    case kModeNone:
        break;
    }
    return kErrMode;
}

void EncodeData(CodecState& codec, Mode mode, const int16_t* in, uint32_t samples, uint8_t* data)
{
    switch (mode) {
    case kModeALaw:
        for (uint32_t i = 0; i < samples; ++i)
            data[i] = linear_to_alaw(in[i]);
        break;
    case kModeMuLaw:
        for (uint32_t i = 0; i < samples; ++i)
            data[i] = linear_to_ulaw(in[i]);
        break;
    case kModeDvi4:
        // Writes the state (predictor high byte first, index, 0), then the codes.
        ima_adpcm_encode(&codec.dvi4, data, in, static_cast<int>(samples));
        break;
    // G.726 adapts from frame to frame, so frames must be coded in order. Counts in multiples of
    // 80 end on a whole byte: 80 samples of 3 bits fill 30 bytes.
    case kModeG726_16:
    case kModeG726_24:
        g726_encode(&codec.g726, data, in, static_cast<int>(samples));
        break;
    case kModeNone:
        break;
    }
}

} // namespace tavlo::voice
