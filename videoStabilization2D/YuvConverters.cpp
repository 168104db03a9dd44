/*
 * Converts pictures between planar YUV and a packed form of three bytes a pixel in Y, U, V order.
 * Packing repeats each chroma sample over its 2x2 block or, at half size, averages the luma
 * instead; unpacking goes back to 4:2:0 or to three full-size planes. Each converter checks its
 * arguments first and returns 1 with nothing written, or 0 when done. Steps and strides are in
 * bytes.
 */
#include "YuvConverters.h"

#include <cstddef>

namespace mivo_videostab {

namespace {

// Planes present and no size negative.
bool isUsableFrame(const Yuv420Frame* f)
{
    // A size of 0 passes; the packing loops then write nothing. Strides are not looked at, so they
    // must fit the planes.
    return f && f->y && f->u && f->v && f->width >= 0 && f->height >= 0;
}

// The record names the planes that an unpacking converter writes.
uint8_t* writable(const uint8_t* plane)
{
    return const_cast<uint8_t*>(plane);
}

// height and width give the picture's size; dst's own are only checked for sign, so its planes
// must have room for height rows of width. The step is compared in 64 bits because 3 * width can
// overflow an int.
bool unpackRefused(const Yuv420Frame* dst, const uint8_t* src, int height, int width,
                   int srcStep)
{
    return !src || !isUsableFrame(dst) || height < 1 || srcStep < 1 || width < 0 ||
           int64_t(srcStep) < 3 * int64_t(width);
}

} // namespace

int yuv420ToPackedYuv(uint8_t* dst, int dstSize, int dstStep, const Yuv420Frame* src)
{
    // A width or height of 1 has no whole chroma block, and the odd-edge handling below would then
    // index chroma at -1.
    if (!dst || !isUsableFrame(src) || src->width == 1 || src->height == 1 ||
        int64_t(dstStep) < 3 * int64_t(src->width) ||
        int64_t(dstSize) < int64_t(src->height) * dstStep)
        return 1;
    const int w = src->width;
    const int h = src->height;
    const int blockCols = w / 2;
    const int blockRows = h / 2;
    for (int r = 0; r < h; ++r) {
        // An odd last row shares the chroma of the row above it.
        const int i = r / 2 < blockRows ? r / 2 : blockRows - 1;
        // With h = 5 there are two block rows, so row 4 is held at chroma row 1. Offsets are
        // widened before multiplying, as a large picture's can exceed an int.
        const uint8_t* yRow = src->y + ptrdiff_t(r) * src->yStride;
        const uint8_t* uRow = src->u + ptrdiff_t(i) * src->uvStride;
        const uint8_t* vRow = src->v + ptrdiff_t(i) * src->uvStride;
        uint8_t* d = dst + ptrdiff_t(r) * dstStep;
        for (int j = 0; j < blockCols; ++j) {
            d[0] = yRow[2 * j];
            d[1] = uRow[j];
            d[2] = vRow[j];
            d[3] = yRow[2 * j + 1];
            d[4] = uRow[j];
            d[5] = vRow[j];
            d += 6;
        }
        // With w = 5 the loop has written four pixels, and d stands at byte 12; the fifth takes
        // the chroma of column 1, the last one.
        if (w & 1) {
            d[0] = yRow[w - 1];
            d[1] = uRow[blockCols - 1];
            d[2] = vRow[blockCols - 1];
        }
    }
    return 0;
}

int yuv420ToPackedYuvHalf(uint8_t* dst, int dstSize, int dstStep, const Yuv420Frame* src)
{
    // Halving rounds down: a 5x5 picture gives 2x2, its last row and column dropped, and a width
    // of 1 succeeds with no pixels.
    if (!dst || !isUsableFrame(src) || int64_t(dstStep) < 3 * int64_t(src->width / 2) ||
        int64_t(dstSize) < int64_t(src->height / 2) * dstStep)
        return 1;
    const int blockCols = src->width / 2;
    const int blockRows = src->height / 2;
    for (int i = 0; i < blockRows; ++i) {
        const uint8_t* y0 = src->y + ptrdiff_t(2 * i) * src->yStride;
        const uint8_t* y1 = y0 + src->yStride;
        const uint8_t* uRow = src->u + ptrdiff_t(i) * src->uvStride;
        const uint8_t* vRow = src->v + ptrdiff_t(i) * src->uvStride;
        uint8_t* d = dst + ptrdiff_t(i) * dstStep;
        for (int j = 0; j < blockCols; ++j) {
            // The sum is formed as int, at most 1020, and the shift rounds down: 10, 11, 11, 11
            // gives 43 >> 2 = 10.
            d[0] = uint8_t((y0[2 * j] + y0[2 * j + 1] + y1[2 * j] + y1[2 * j + 1]) >> 2);
            d[1] = uRow[j];
            d[2] = vRow[j];
            d += 3;
        }
    }
    return 0;
}

int packedYuvToYuv420(const Yuv420Frame* dst, const uint8_t* src, int height, int width,
                      int srcStep)
{
    if (unpackRefused(dst, src, height, width, srcStep))
        return 1;
    for (int i = 0; i < height / 2; ++i) {
        const uint8_t* s0 = src + ptrdiff_t(2 * i) * srcStep;
        const uint8_t* s1 = s0 + srcStep;
        uint8_t* y0 = writable(dst->y) + ptrdiff_t(2 * i) * dst->yStride;
        uint8_t* y1 = y0 + dst->yStride;
        uint8_t* uRow = writable(dst->u) + ptrdiff_t(i) * dst->uvStride;
        uint8_t* vRow = writable(dst->v) + ptrdiff_t(i) * dst->uvStride;
        for (int j = 0; j < width / 2; ++j) {
            const uint8_t* a = s0 + 6 * j; // (2i, 2j)
            const uint8_t* b = s1 + 6 * j; // (2i + 1, 2j)
            y0[2 * j] = a[0];
            y0[2 * j + 1] = a[3];
            y1[2 * j] = b[0];
            y1[2 * j + 1] = b[3];
            // Chroma is picked, not averaged: U from the block's top left pixel, V from the one
            // below it. Pictures packed by yuv420ToPackedYuv hold the same chroma all over a
            // block, so even-sized ones come back unchanged.
            uRow[j] = a[1];
            vRow[j] = b[2];
        }
        // An odd last column has luma only, as the chroma planes get width / 2 columns; the odd
        // last row below is treated alike.
        if (width & 1) {
            y0[width - 1] = s0[3 * (width - 1)];
            y1[width - 1] = s1[3 * (width - 1)];
        }
    }
    if (height & 1) {
        const uint8_t* s = src + ptrdiff_t(height - 1) * srcStep;
        uint8_t* yRow = writable(dst->y) + ptrdiff_t(height - 1) * dst->yStride;
        for (int c = 0; c < width; ++c)
            yRow[c] = s[3 * c];
    }
    return 0;
}

// Chroma is kept at full size here, so dst's u and v planes need height rows of width bytes,
// unlike a 4:2:0 frame's.
int packedYuvToPlanes(const Yuv420Frame* dst, const uint8_t* src, int height, int width,
                      int srcStep)
{
    if (unpackRefused(dst, src, height, width, srcStep))
        return 1;
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = src + ptrdiff_t(r) * srcStep;
        uint8_t* yRow = writable(dst->y) + ptrdiff_t(r) * dst->yStride;
        uint8_t* uRow = writable(dst->u) + ptrdiff_t(r) * dst->uvStride;
        uint8_t* vRow = writable(dst->v) + ptrdiff_t(r) * dst->uvStride;
        for (int c = 0; c < width; ++c) {
            yRow[c] = s[3 * c];
            uRow[c] = s[3 * c + 1];
            vRow[c] = s[3 * c + 2];
        }
    }
    return 0;
}

} // namespace mivo_videostab
