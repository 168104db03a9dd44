/*
 * Joins the header, the length rules and the codec into whole frames. Both directions settle the
 * length before the codec runs, so a refused header or count leaves its adaptive state alone.
 */
#include "VoiceFrame.h"

namespace tavlo::voice {

Result DecodeFrame(CodecState& codec, Mode mode, const uint8_t* frame, int16_t* out,
                   uint32_t& samples)
{
    uint32_t lengthWords = 0;
    if (const Result header = ReadHeader(frame, lengthWords); header != kOk)
        return header;
    const uint32_t count = SamplesForWords(mode, lengthWords);
    if (count == 0)
        return kErrLength;
    // SamplesForWords has already capped the count, so out needs room for no more than
    // kMaxSamples.
    if (const Result data = DecodeData(codec, mode, frame + kHeaderBytes, 2 * lengthWords, out);
        data != kOk)
        return data;
    samples = count;
    return kOk;
}

Result EncodeFrame(CodecState& codec, Mode mode, const int16_t* in, uint32_t samples,
                   uint8_t* frame, uint32_t& frameBytes)
{
    const uint32_t lengthWords = WordsForSamples(mode, samples);
    if (lengthWords == 0)
        return kErrLength;
    WriteHeader(frame, lengthWords);
    EncodeData(codec, mode, in, samples, frame + kHeaderBytes);
    // For 320 A-law samples this is 4 + 2 * 160 = 324 bytes.
    frameBytes = static_cast<uint32_t>(kHeaderBytes + 2 * lengthWords);
    return kOk;
}

} // namespace tavlo::voice
