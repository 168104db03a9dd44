#include "display/PictureCopy.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tavlo {

namespace {

// Output count of a plane dimension at step k: ceil(source / k), at most the limit.
inline int32_t StepCount(int32_t source, int32_t k, int32_t limit)
{
    if (source <= 0 || limit <= 0)
        return 0;
    return std::min((source + k - 1) / k, limit);
}

using LumaTable = std::array<uint8_t, 256>;

// The adjustment depends on the byte alone, so it is tabulated once per copy.
LumaTable MakeLumaTable(int32_t b, int32_t c)
{
    LumaTable t{};
    for (int32_t p = 0; p < 256; ++p)
        t[size_t(p)] = AdjustLuma(p, b, c);
    return t;
}

// One output row: count bytes taken every k source bytes, through the table when
// given, stored four at a time as one 32-bit word.
template <int32_t K>
void CopyRow(const uint8_t* src, uint8_t* dst, int32_t count, const LumaTable* table)
{
    if (K == 1 && !table) {
        std::memcpy(dst, src, size_t(count));
        return;
    }
    auto take = [&](int32_t j) -> uint32_t {
        const uint8_t s = src[size_t(j) * K];
        return table ? (*table)[s] : s;
    };
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const uint32_t word = take(j) | (take(j + 1) << 8) | (take(j + 2) << 16) | (take(j + 3) << 24);
        std::memcpy(dst + j, &word, 4);
    }
    for (; j < count; ++j)
        dst[j] = uint8_t(take(j));
}

template <int32_t K>
void CopyPlane(const uint8_t* src, size_t srcRowStep, int32_t srcWidth, int32_t srcHeight,
               uint8_t* dst, size_t dstRowStep, int32_t dstWidth, int32_t dstHeight,
               const LumaTable* table)
{
    const int32_t rows = StepCount(srcHeight, K, dstHeight);
    const int32_t columns = StepCount(srcWidth, K, dstWidth);
    if (!src || columns == 0)
        return;
    for (int32_t r = 0; r < rows; ++r)
        CopyRow<K>(src + size_t(r) * K * srcRowStep, dst + size_t(r) * dstRowStep, columns, table);
}

template <int32_t K>
void CopyPictureStep(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                     int32_t height, int32_t stride, uint8_t* bits, int32_t surfaceWidth,
                     int32_t surfaceHeight, int32_t surfacePitch, int32_t b, int32_t c,
                     int32_t outputType)
{
    if (!bits || stride <= 0 || surfacePitch <= 0)
        return;
    const bool neutral = b == 0 && c == 8;
    const LumaTable table = neutral ? LumaTable{} : MakeLumaTable(b, c);

    const size_t lumaPitch = size_t(surfacePitch) & ~size_t(3);
    CopyPlane<K>(y, size_t(stride), width, height, bits, lumaPitch, surfaceWidth, surfaceHeight,
                 neutral ? nullptr : &table);

    const size_t chromaStep = outputType == 1 ? size_t(stride) : size_t(stride / 2);
    const size_t chromaPitch = size_t(surfacePitch / 2) & ~size_t(3);
    const size_t vOffset = size_t(surfaceHeight) * size_t(surfacePitch);
    const size_t uOffset = size_t(int64_t(surfaceHeight) * surfacePitch * 5 / 4);
    CopyPlane<K>(v, chromaStep, width / 2, height / 2, bits + vOffset, chromaPitch,
                 surfaceWidth / 2, surfaceHeight / 2, nullptr);
    CopyPlane<K>(u, chromaStep, width / 2, height / 2, bits + uOffset, chromaPitch,
                 surfaceWidth / 2, surfaceHeight / 2, nullptr);
}

} // namespace

int32_t BrightnessOffset(int32_t bright)
{
    return (bright - 8) * 15;
}

int32_t ContrastGain(int32_t contrast)
{
    return contrast == 8 ? 8 : (contrast - 8) * 880;
}

void CopyPictureFull(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                     int32_t height, int32_t stride, uint8_t* bits, int32_t surfaceWidth,
                     int32_t surfaceHeight, int32_t surfacePitch, int32_t b, int32_t c,
                     int32_t outputType)
{
    CopyPictureStep<1>(y, u, v, width, height, stride, bits, surfaceWidth, surfaceHeight,
                       surfacePitch, b, c, outputType);
}

void CopyPictureHalf(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                     int32_t height, int32_t stride, uint8_t* bits, int32_t surfaceWidth,
                     int32_t surfaceHeight, int32_t surfacePitch, int32_t b, int32_t c,
                     int32_t outputType)
{
    CopyPictureStep<2>(y, u, v, width, height, stride, bits, surfaceWidth, surfaceHeight,
                       surfacePitch, b, c, outputType);
}

void CopyPictureQuarter(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                        int32_t height, int32_t stride, uint8_t* bits, int32_t surfaceWidth,
                        int32_t surfaceHeight, int32_t surfacePitch, int32_t b, int32_t c,
                        int32_t outputType)
{
    CopyPictureStep<4>(y, u, v, width, height, stride, bits, surfaceWidth, surfaceHeight,
                       surfacePitch, b, c, outputType);
}

void CopyPictureToSurface(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                          int32_t height, int32_t stride, uint8_t* bits, int32_t surfaceWidth,
                          int32_t surfaceHeight, int32_t surfacePitch, int32_t bright,
                          int32_t contrast, int32_t outputType)
{
    if (surfaceWidth <= 0)
        return;
    const int32_t b = BrightnessOffset(bright);
    const int32_t c = ContrastGain(contrast);
    switch (width / surfaceWidth) {
    case 2:
        CopyPictureHalf(y, u, v, width, height, stride, bits, surfaceWidth, surfaceHeight,
                        surfacePitch, b, c, outputType);
        break;
    case 4:
        CopyPictureQuarter(y, u, v, width, height, stride, bits, surfaceWidth, surfaceHeight,
                           surfacePitch, b, c, outputType);
        break;
    default:
        CopyPictureFull(y, u, v, width, height, stride, bits, surfaceWidth, surfaceHeight,
                        surfacePitch, b, c, outputType);
        break;
    }
}

} // namespace tavlo
