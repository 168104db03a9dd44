#pragma once
// Copy of a decoded I420 picture into a locked YV12 surface, at full, half or quarter
// size, with the port's brightness and contrast applied to the luma plane.

#include <cstdint>

#include "decode/PictureView.h"

namespace tavlo {

// Brightness offset and contrast gain of the settings 1..17 (8 is neutral; a contrast
// gain of 8 means no change).
int32_t BrightnessOffset(int32_t bright);
int32_t ContrastGain(int32_t contrast);

// One luma byte through brightness b, then contrast c.
inline uint8_t AdjustLuma(int32_t p, int32_t b, int32_t c)
{
    if (b != 0) {
        p += b;
        p = p < 0 ? 0 : (p > 255 ? 255 : p);
    }
    if (c != 8) {
        p += ((p - 128) * c) >> 13;
        p = p < 0 ? 0 : (p > 255 ? 255 : p);
    }
    return uint8_t(p);
}

// A locked YV12 surface: luma from bits, rows pitch apart; then V at height x pitch
// and U at height x pitch x 5 / 4, their rows half the pitch apart.
struct SurfaceView {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};

// Copies the picture into the surface with the port's brightness and contrast
// settings: every pixel, or every second or fourth when the picture is two or four
// times the surface's width. Nothing is copied into a surface of width 0 or less.
void CopyPictureToSurface(const PictureView& picture, const SurfaceView& surface, int32_t bright,
                          int32_t contrast);

// The copy runs 32 bytes at a time with AVX2 where the processor has it, else 16 with
// SSE2; the bytes are the same on every path, the byte-by-byte one included.
enum class CopyPath { Scalar, Sse2, Avx2 };
CopyPath BestCopyPath();
// The copy through a chosen path; a path this processor lacks runs as the best it has.
void CopyPictureToSurface(const PictureView& picture, const SurfaceView& surface, int32_t bright,
                          int32_t contrast, CopyPath path);

} // namespace tavlo
