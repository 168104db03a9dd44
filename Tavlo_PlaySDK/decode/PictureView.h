#pragma once
// A decoded picture as the player hands it on: plane pointers into memory that
// another owns (the decoder instance, the enhancement chain's work buffer, the
// player's own copy, or a client's planes), its size, its luma stride and its output
// type. Decode fills one, the play thread keeps the last one, the copy for display
// and the snapshots read one.

#include <cstdint>

namespace tavlo {

struct PictureView {
    uint8_t* pY = nullptr;
    uint8_t* pU = nullptr; // Cb
    uint8_t* pV = nullptr; // Cr
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nStride = 0; // bytes from one luma row to the next
    // How the chroma rows lie: 1, a whole stride apart; any other value, half a stride.
    int32_t nOutputType = 0;

    // Bytes from one chroma row to the next.
    int32_t ChromaStride() const { return nOutputType == 1 ? nStride : nStride / 2; }
};

} // namespace tavlo
