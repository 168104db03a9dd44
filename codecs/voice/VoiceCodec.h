#pragma once
// One codec instance of a mode over spandsp: reset, then the voice data of frame
// after frame in one direction. The frame header is not seen here (VoiceFormat.h
// gives the layout of the data).

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#include "VoiceFormat.h"

namespace tavlo::voice {

// The adaptive state of one direction of a codec. G.711 has none.
union CodecState {
    g726_state_t g726;
    ima_adpcm_state_t dvi4;
};

// Puts the codec into its initial state for a valid mode.
void ResetCodec(CodecState& codec, Mode mode);

// Decodes voice data of bytes bytes into samples samples, the pair as
// SamplesForWords allows it. kErrData leaves out and codec as they were.
Result DecodeData(CodecState& codec, Mode mode, const uint8_t* data, uint32_t bytes, int16_t* out);

// Encodes samples samples (a count that WordsForSamples accepts) into data.
void EncodeData(CodecState& codec, Mode mode, const int16_t* in, uint32_t samples, uint8_t* data);

} // namespace tavlo::voice
