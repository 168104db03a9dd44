#pragma once
// Copy of a decoded I420 picture into a locked YV12 surface, at full, half or quarter
// size, with the port's brightness and contrast applied to the luma plane.

#include <cstdint>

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

// The picture's chroma rows are a whole stride apart for output type 1, half a
// stride for any other type. The surface holds luma at its start, then V at
// surfaceHeight x pitch, then U at surfaceHeight x pitch x 5 / 4.
void CopyPictureToSurface(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                          int32_t height, int32_t stride, uint8_t* bits, int32_t surfaceWidth,
                          int32_t surfaceHeight, int32_t surfacePitch, int32_t bright,
                          int32_t contrast, int32_t outputType);

// The copy at steps 1, 2 and 4 (every pixel, every second, every fourth), taking the
// adjustment values b and c.
void CopyPictureFull(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                     int32_t height, int32_t stride, uint8_t* bits, int32_t surfaceWidth,
                     int32_t surfaceHeight, int32_t surfacePitch, int32_t b, int32_t c,
                     int32_t outputType);
void CopyPictureHalf(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                     int32_t height, int32_t stride, uint8_t* bits, int32_t surfaceWidth,
                     int32_t surfaceHeight, int32_t surfacePitch, int32_t b, int32_t c,
                     int32_t outputType);
void CopyPictureQuarter(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                        int32_t height, int32_t stride, uint8_t* bits, int32_t surfaceWidth,
                        int32_t surfaceHeight, int32_t surfacePitch, int32_t b, int32_t c,
                        int32_t outputType);

} // namespace tavlo
