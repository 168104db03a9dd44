#pragma once
// Limited-range BT.601 YUV 4:2:0 to RGB32 (0x00RRGGBB), each chroma sample covering
// 2 x 2 luma pixels. Fixed point with 6 fraction bits: every result lies within one
// level of the exact colour. The SIMD paths give the same bytes as the scalar one.

#include <cstddef>
#include <cstdint>

namespace tavlo::platform::ddraw {

// Three planes; pixel (x, y) takes luma (x, y) and chroma (x / 2, y / 2).
struct Yuv420Planes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr; // Cb
    const uint8_t* v = nullptr; // Cr
    size_t yPitch = 0;
    size_t chromaPitch = 0;
};

// Avx512Vbmi: AVX-512 whose byte permutes lay the channels out as pixels.
enum class ConvertPath { Scalar, Sse2, Avx2, Avx512, Avx512Vbmi };

// The fastest path this processor runs.
ConvertPath BestConvertPath();

// Converts the width x height pixels whose top-left corner is (x, y) of the planes
// into rows dstPitch bytes apart.
void Yuv420ToRgb32(const Yuv420Planes& planes, int32_t x, int32_t y, int32_t width,
                   int32_t height, uint8_t* dst, size_t dstPitch);
// The same through a chosen path; a path this processor lacks runs as the best it has.
void Yuv420ToRgb32(const Yuv420Planes& planes, int32_t x, int32_t y, int32_t width,
                   int32_t height, uint8_t* dst, size_t dstPitch, ConvertPath path);

} // namespace tavlo::platform::ddraw
