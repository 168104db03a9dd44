#pragma once
// Whole voice frames, header and data, in and out of one codec instance.

#include <cstdint>

#include "VoiceCodec.h"

namespace tavlo::voice {

// Checks the frame's header and length for the mode, then decodes it into out
// (SamplesForWords samples, at most kMaxSamples) and gives the count. A refusal
// writes nothing and leaves the codec as it was.
Result DecodeFrame(CodecState& codec, Mode mode, const uint8_t* frame, int16_t* out,
                   uint32_t& samples);

// Encodes samples samples into a frame with its header and gives the frame's size in
// bytes. A count that the mode cannot carry writes nothing.
Result EncodeFrame(CodecState& codec, Mode mode, const int16_t* in, uint32_t samples,
                   uint8_t* frame, uint32_t& frameBytes);

} // namespace tavlo::voice
