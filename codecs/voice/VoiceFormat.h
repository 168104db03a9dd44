#pragma once
// The voice frame of the HI_VOICE codec: modes, the 4-byte frame header, the
// layout of the voice data behind it and the sample counts that each mode allows.
//
// A voice frame is a 4-byte header, then 2 x lengthWords bytes of voice data:
//
//   offset 0  uint16 frameWord    written 0x0100 (bytes 00 01); a decoder requires
//                                 (frameWord & 0x0300) == 0x0100
//   offset 2  uint8  lengthWords  voice data behind the header in 16-bit words, not 0
//   offset 3  uint8  reserved     written 0, not read
//
// Voice data of each mode (samples are 8 kHz, 16-bit, signed):
//   kModeALaw, kModeMuLaw   G.711, one code byte per sample.
//   kModeDvi4               IMA/DVI4 ADPCM. The data opens with a 4-byte state:
//                           the predicted sample as a signed 16-bit number, most
//                           significant byte first, then the step index (0 to 88),
//                           then one byte written 0 and not read. Two samples per
//                           byte follow, the first in the high nibble.
//   kModeG726_16,           G.726 at 16 kbit/s (2 bits a sample) and 24 kbit/s
//   kModeG726_24            (3 bits a sample). Code words are packed from the least
//                           significant bit up: the first sample's code takes the
//                           lowest bits of the first byte, and a code that does not
//                           fit in what is left of a byte continues in the low bits
//                           of the next one.
//
// A frame decodes to at most 481 samples; G.711 and G.726 frames to a multiple of
// 80 samples, DVI4 frames to a multiple of 4 (at least 4). The player's frames all
// carry 320 samples: 160 words of G.711, 60 words of G.726 at 24 kbit/s, 40 words
// of G.726 at 16 kbit/s, 82 words of DVI4.

#include <cstddef>
#include <cstdint>

namespace tavlo::voice {

enum Mode : uint16_t {
    kModeNone = 0, // refused on every frame
    kModeALaw = 1,
    kModeMuLaw = 2,
    kModeDvi4 = 3,
    kModeG726_16 = 4,
    kModeG726_24 = 5,
};

// Results of the HI_VOICE calls: 0 on success, a negative code on refusal.
enum Result : int32_t {
    kOk = 0,
    kErrNull = -1,   // a pointer argument is null
    kErrMode = -2,   // the mode is none of the above
    kErrState = -3,  // the state was not reset for this direction, or reset to no mode
    kErrHeader = -4, // the frame word or the length word is refused
    kErrLength = -5, // the sample count does not suit the mode
    kErrData = -6,   // the voice data is refused (a DVI4 step index above 88)
};

inline constexpr size_t kHeaderBytes = 4;
inline constexpr uint16_t kFrameWord = 0x0100;
inline constexpr uint16_t kFrameWordMask = 0x0300;
inline constexpr uint32_t kMaxSamples = 481;
inline constexpr size_t kDvi4StateBytes = 4;
inline constexpr int kDvi4MaxStepIndex = 88;
// The largest frame a decoder reads: a header and 255 words.
inline constexpr size_t kMaxFrameBytes = kHeaderBytes + 2 * 255;

bool IsMode(uint32_t mode);

// Sample count of a frame of lengthWords words in a mode, or 0 when the mode
// refuses that length.
uint32_t SamplesForWords(Mode mode, uint32_t lengthWords);

// Length word of a frame of a sample count in a mode, or 0 when the mode cannot
// carry that count in one frame.
uint32_t WordsForSamples(Mode mode, uint32_t samples);

// Checks the header at frame; on success gives the length word.
Result ReadHeader(const uint8_t* frame, uint32_t& lengthWords);

// Writes a header for lengthWords words (1 to 255).
void WriteHeader(uint8_t* frame, uint32_t lengthWords);

} // namespace tavlo::voice
