/*
 * Works out which frame lengths and sample counts belong together in each mode, and reads and
 * writes the frame header. Both conversions draw on one layout table, and WordsForSamples confirms
 * its answer through SamplesForWords, so encoder and decoder accept the same pairs.
 */
#include "VoiceFormat.h"

namespace tavlo::voice {
namespace {

struct Layout {
    uint32_t bitsPerSample;
    uint32_t stateBits;     // bits of codec state that open the voice data
    uint32_t sampleQuantum; // the sample count must be a multiple of this
};

// Layout of the voice data of a mode; the mode must be valid.
Layout LayoutOf(Mode mode)
{
    switch (mode) {
    case kModeALaw:
    case kModeMuLaw:
        return {8, 0, 80};
    case kModeDvi4:
        // A quantum of 1 is enough here, since whole 16-bit words of 4-bit codes already force a
        // multiple of 4.
        return {4, 8 * kDvi4StateBytes, 1};
    case kModeG726_16:
        return {2, 0, 80};
    case kModeG726_24:
        return {3, 0, 80};
    case kModeNone:
        break;
    }
    // Callers check IsMode first, because SamplesForWords divides by bitsPerSample.
    return {0, 0, 0};
}

} // namespace

bool IsMode(uint32_t mode)
{
    // Relies on the valid modes being numbered without gaps.
    return mode >= kModeALaw && mode <= kModeG726_24;
}

uint32_t SamplesForWords(Mode mode, uint32_t lengthWords)
{
    if (!IsMode(mode) || lengthWords == 0 || lengthWords > 255)
        return 0;
    const Layout layout = LayoutOf(mode);
    const uint32_t dataBits = 16 * lengthWords;
    // Keeps the unsigned subtraction below from wrapping, and refuses a DVI4 frame that holds only
    // its state.
    if (dataBits <= layout.stateBits)
        return 0;
    // For 82 words of DVI4, 1312 bits less 32 of state leave 1280, which is 320 samples of 4 bits.
    const uint32_t codeBits = dataBits - layout.stateBits;
    if (codeBits % layout.bitsPerSample != 0)
        return 0;
    const uint32_t samples = codeBits / layout.bitsPerSample;
    if (samples > kMaxSamples || samples % layout.sampleQuantum != 0)
        return 0;
    return samples;
}

uint32_t WordsForSamples(Mode mode, uint32_t samples)
{
    if (!IsMode(mode) || samples == 0 || samples > kMaxSamples)
        return 0;
    const Layout layout = LayoutOf(mode);
    const uint32_t dataBits = samples * layout.bitsPerSample + layout.stateBits;
    if (dataBits % 16 != 0)
        return 0;
    const uint32_t words = dataBits / 16;
    // The way back applies the quantum: 100 A-law samples fill exactly 50 words, but 100 is no
    // multiple of 80, so the result is 0.
    return SamplesForWords(mode, words) == samples ? words : 0;
}

Result ReadHeader(const uint8_t* frame, uint32_t& lengthWords)
{
    const uint16_t frameWord = static_cast<uint16_t>(frame[0] | (frame[1] << 8));
    // Only the two masked bits count: 0x0534 passes, 0x0300 does not.
    if ((frameWord & kFrameWordMask) != kFrameWord || frame[2] == 0)
        return kErrHeader;
    lengthWords = frame[2];
    return kOk;
}

void WriteHeader(uint8_t* frame, uint32_t lengthWords)
{
    frame[0] = static_cast<uint8_t>(kFrameWord & 0xFF);
    frame[1] = static_cast<uint8_t>(kFrameWord >> 8);
    frame[2] = static_cast<uint8_t>(lengthWords);
    frame[3] = 0;
}

} // namespace tavlo::voice
