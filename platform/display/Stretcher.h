#pragma once
// The conversion and scaling of a blit: a rectangle of a YV12 or RGB32 picture
// stretched over a width x height RGB32 picture (0x00RRGGBB), of which one part is
// written out. Equal sizes take no scaler: YV12 is converted straight into the
// destination and RGB32 is copied. Otherwise YV12 is scaled as planes and then
// converted once at the destination size.

#include <cstddef>
#include <cstdint>

#include "TavloPlatform.h"
#include "platform/display/PixelBuffer.h"
#include "platform/display/YuvToRgb.h"

struct SwsContext;

namespace tavlo::platform::ddraw {

// Pixels as a blit reads them: YV12 as three planes (a surface's, or a picture's
// outside any surface), RGB32 as rows of pitch bytes from bits.
struct StretchSource {
    bool yv12 = false;
    const uint8_t* bits = nullptr;
    size_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    Yuv420Planes planes{}; // YV12 only
};

class Stretcher {
public:
    Stretcher() = default;
    ~Stretcher();
    Stretcher(const Stretcher&) = delete;
    Stretcher& operator=(const Stretcher&) = delete;

    // Stretches rect (inside the source) over width x height pixels and writes their
    // rectangle part (inside those) at dst, rows dstPitch bytes apart.
    bool Run(const StretchSource& src, const TavloRect& rect, int32_t width, int32_t height,
             const TavloRect& part, uint8_t* dst, size_t dstPitch);

private:
    bool ScaleYuv(const StretchSource& src, const TavloRect& rect, int32_t width, int32_t height,
                  Yuv420Planes& out);
    bool ScaleRgb(const StretchSource& src, const TavloRect& rect, int32_t width, int32_t height,
                  const uint8_t*& out, size_t& outPitch);

    SwsContext* m_yuvScaler = nullptr;
    SwsContext* m_rgbScaler = nullptr;
    PixelBuffer m_scaled; // the scaled planes or pixels
};

} // namespace tavlo::platform::ddraw
