// The picture description handed to the enhancement libraries and the layout of
// the single output buffer they write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo_frame {

// A planar 4:2:0 picture: Y, U (Cb), V (Cr); chroma is width / 2 by height / 2.
struct Yuv420Frame {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uvStride = 0;
};

// The caller's output buffer: the three planes back to back with the input's
// strides (Y at 0, U after height luma rows, V after height / 2 chroma rows).
struct Yuv420Buffer {
    static ptrdiff_t UOffset(const Yuv420Frame& f)
    {
        return ptrdiff_t(f.yStride) * f.height;
    }
    static ptrdiff_t VOffset(const Yuv420Frame& f)
    {
        return UOffset(f) + ptrdiff_t(f.height / 2) * f.uvStride;
    }
    static size_t Size(const Yuv420Frame& f)
    {
        return size_t(VOffset(f) + ptrdiff_t(f.height / 2) * f.uvStride);
    }
};

// A frame is accepted when its planes exist, no value is negative and each row
// fits in its stride, so that writing it into a buffer of Yuv420Buffer::Size
// stays inside that buffer.
inline bool IsAcceptedFrame(const Yuv420Frame& f)
{
    if (!f.y || !f.u || !f.v)
        return false;
    if (f.width < 0 || f.height < 0 || f.yStride < 0 || f.uvStride < 0)
        return false;
    return f.yStride >= f.width && f.uvStride >= f.width / 2;
}

} // namespace mivo_frame
