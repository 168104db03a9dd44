// Conversions between planar 4:2:0 pictures and the stabilizer's packed pictures
// of 3-byte pixels (Y, U, V), rows back to back. Each returns 0, or 1 when it
// refuses its arguments.
#pragma once

#include <cstdint>

#include "VideoStabLib.h"

namespace mivo_videostab {

// Full size: every pixel its own luma and the chroma of its 2 x 2 block. An odd
// last column or row takes the chroma of the block beside it, so every packed
// pixel is written. Refuses null pointers, pictures of width or height 1 (which
// have no chroma), a step shorter than the row and a buffer shorter than the rows.
int yuv420ToPackedYuv(uint8_t* dst, int dstSize, int dstStep, const Yuv420Frame* src);

// Half size: one pixel per 2 x 2 block, its luma the mean of the four rounded down.
int yuv420ToPackedYuvHalf(uint8_t* dst, int dstSize, int dstStep, const Yuv420Frame* src);

// Full-size packed picture of height x width to the planes that dst names: every
// luma sample (an odd last row or column too), U from each whole 2 x 2 block's
// top-left pixel, V from its bottom-left pixel.
int packedYuvToYuv420(const Yuv420Frame* dst, const uint8_t* src, int height, int width,
                      int srcStep);

// Packed picture of height x width to three planes of that size each: Y with the
// luma stride, U and V with the chroma stride.
int packedYuvToPlanes(const Yuv420Frame* dst, const uint8_t* src, int height, int width,
                      int srcStep);

} // namespace mivo_videostab
