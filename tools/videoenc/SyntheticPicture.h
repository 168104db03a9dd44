#pragma once
// Deterministic synthetic I420 pictures and the picture-quality measure used to
// compare a decoded picture with its source.

#include <cstdint>
#include <vector>

namespace tavlo::videoenc {

// One I420 picture with tightly packed planes: luma rows are `width` bytes apart,
// chroma rows ChromaWidth() bytes apart; chroma is half the size, rounded up.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;

    int ChromaWidth() const { return (width + 1) / 2; }
    int ChromaHeight() const { return (height + 1) / 2; }
};

// Picture number `index` of a moving test scene of any size (width, height >= 1):
// diagonal luma gradients and chroma ramps that drift with the index, a box of
// inverted gradient that moves across the picture, and (from 32 x 8 up) the index
// itself drawn at the top left, which ReadPictureIndex reads back. The same
// arguments always give the same bytes.
Picture SyntheticPicture(int width, int height, int index);

// The index drawn into a synthetic picture of width x height (luma rows `stride`
// bytes apart), read from a decoded copy: the low 16 bits of the index, or -1
// when the picture is too small to carry one or the drawing is unreadable.
int ReadPictureIndex(const uint8_t* y, int stride, int width, int height);

// Peak signal-to-noise ratio in dB of `width` x `height` bytes of plane `b`
// against plane `a` (rows `strideA` and `strideB` bytes apart). Identical planes
// give +infinity.
double PlanePsnr(const uint8_t* a, int strideA, const uint8_t* b, int strideB,
                 int width, int height);

// PSNR of the three planes of an I420 picture (chroma rows `uvStride` apart)
// against the source picture, taken over all samples together.
double PicturePsnr(const Picture& source, const uint8_t* y, const uint8_t* u,
                   const uint8_t* v, int yStride, int uvStride);

} // namespace tavlo::videoenc
