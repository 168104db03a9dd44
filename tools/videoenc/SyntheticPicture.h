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
// diagonal luma gradients and chroma ramps that drift with the index, and a box
// of inverted gradient that moves across the picture. The same arguments always
// give the same bytes.
Picture SyntheticPicture(int width, int height, int index);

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
