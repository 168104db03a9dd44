#pragma once
// The layout of the enhancement chain's work buffer: 2 x stride x height bytes, the
// planes back to back as the enhancement libraries write them (Y at 0, U after the
// height luma rows, V after height / 2 chroma rows), with the decoded picture's luma
// stride and its chroma rows as far apart as the output type says.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "decode/PictureView.h"

namespace tavlo {

struct EnhanceLayout {
    int32_t size = 0;     // bytes of the work buffer
    int32_t uvStride = 0; // bytes from one chroma row to the next
    size_t uOffset = 0;
    size_t vOffset = 0;
};

// The work buffer for the picture, or nothing when the picture cannot be laid out in
// one: luma rows longer than the stride, or a size beyond 32 bits.
std::optional<EnhanceLayout> EnhanceLayoutOf(const PictureView& pic);

// The picture as it lies in the work buffer: the buffer's planes, the decoded
// picture's size, stride and output type.
PictureView WorkPicture(uint8_t* buffer, const EnhanceLayout& layout, const PictureView& pic);

} // namespace tavlo
