/*
 * Works out where the three planes lie in one work buffer and points a picture's planes there, its
 * other values unchanged.
 */
#include "decode/EnhanceBuffer.h"

#include <limits>

namespace tavlo {

std::optional<EnhanceLayout> EnhanceLayoutOf(const PictureView& pic)
{
    if (pic.nWidth < 1 || pic.nHeight < 1 || pic.nStride < pic.nWidth)
        return std::nullopt;
    // Computed in 64 bits, so that an oversized picture is refused instead of overflowing.
    const int64_t size = 2 * int64_t(pic.nStride) * pic.nHeight;
    if (size > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    EnhanceLayout layout;
    layout.size = int32_t(size);
    layout.uvStride = pic.ChromaStride();
    layout.uOffset = size_t(pic.nStride) * size_t(pic.nHeight);
    // Stride 1920, height 1080, output type 1: U at 2073600, V at 3110400, its end at 4147200,
    // exactly the size.
    layout.vOffset = layout.uOffset + size_t(pic.nHeight / 2) * size_t(layout.uvStride);
    return layout;
}

PictureView WorkPicture(uint8_t* buffer, const EnhanceLayout& layout, const PictureView& pic)
{
    PictureView work = pic;
    work.pY = buffer;
    work.pU = buffer + layout.uOffset;
    work.pV = buffer + layout.vOffset;
    return work;
}

} // namespace tavlo
