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

// The copy at step K (1 full size, 2 half, 4 quarter): every K-th pixel of every
// K-th row of each plane, the luma through the adjustment values b and c.
template <int32_t K>
void CopyPictureStep(const PictureView& pic, const SurfaceView& surface, int32_t b, int32_t c)
{
    if (!surface.bits || pic.nStride <= 0 || surface.pitch <= 0)
        return;
    const bool neutral = b == 0 && c == 8;
    const LumaTable table = neutral ? LumaTable{} : MakeLumaTable(b, c);

    const size_t lumaPitch = size_t(surface.pitch) & ~size_t(3);
    CopyPlane<K>(pic.pY, size_t(pic.nStride), pic.nWidth, pic.nHeight, surface.bits, lumaPitch,
                 surface.width, surface.height, neutral ? nullptr : &table);

    const size_t chromaStep = size_t(pic.ChromaStride());
    const size_t chromaPitch = size_t(surface.pitch / 2) & ~size_t(3);
    const size_t vOffset = size_t(surface.height) * size_t(surface.pitch);
    const size_t uOffset = size_t(int64_t(surface.height) * surface.pitch * 5 / 4);
    CopyPlane<K>(pic.pV, chromaStep, pic.nWidth / 2, pic.nHeight / 2, surface.bits + vOffset,
                 chromaPitch, surface.width / 2, surface.height / 2, nullptr);
    CopyPlane<K>(pic.pU, chromaStep, pic.nWidth / 2, pic.nHeight / 2, surface.bits + uOffset,
                 chromaPitch, surface.width / 2, surface.height / 2, nullptr);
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

void CopyPictureToSurface(const PictureView& picture, const SurfaceView& surface, int32_t bright,
                          int32_t contrast)
{
    if (surface.width <= 0)
        return;
    const int32_t b = BrightnessOffset(bright);
    const int32_t c = ContrastGain(contrast);
    switch (picture.nWidth / surface.width) {
    case 2:
        CopyPictureStep<2>(picture, surface, b, c);
        break;
    case 4:
        CopyPictureStep<4>(picture, surface, b, c);
        break;
    default:
        CopyPictureStep<1>(picture, surface, b, c);
        break;
    }
}

} // namespace tavlo
