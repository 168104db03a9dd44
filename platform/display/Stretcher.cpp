/*
 * Produces the RGB32 pixels of a blit, choosing between direct conversion or copying and a pass
 * through libswscale. Run is the entry point; when sizes differ it has ScaleYuv or ScaleRgb scale
 * the whole destination picture into m_scaled, then writes out just the requested part. Both
 * scalers share that buffer and keep their contexts between calls, so calls on one Stretcher must
 * not overlap; Surface makes them under its mutex.
 */
#include "platform/display/Stretcher.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace tavlo::platform::ddraw {

namespace {

constexpr size_t kAlign = 64;
// Planes are scaled bilinearly in their own SIMD paths; the colours then come from
// one conversion, within a level of BT.601.
constexpr int kYuvScaleFlags = SWS_BILINEAR;
// RGB32 goes through the scaler's own colour round trip, which keeps within a level
// or so only with chroma at full horizontal resolution.
constexpr int kRgbScaleFlags = SWS_BILINEAR | SWS_FULL_CHR_H_INT;

// Rounds up to a multiple of 64: 100 becomes 128, while 128 stays. With the buffer's aligned
// start, this aligns each scaled row as well.
size_t AlignUp(size_t value)
{
    return (value + kAlign - 1) / kAlign * kAlign;
}

// Rows of 0x00RRGGBB: the unused byte, which a drawing callback may have set, is cleared.
void CopyRgb(const uint8_t* src, size_t srcPitch, int32_t width, int32_t height, uint8_t* dst,
             size_t dstPitch)
{
    for (int32_t row = 0; row < height; ++row) {
        const auto* from = reinterpret_cast<const uint32_t*>(src + size_t(row) * srcPitch);
        auto* to = reinterpret_cast<uint32_t*>(dst + size_t(row) * dstPitch);
        for (int32_t x = 0; x < width; ++x)
            to[x] = from[x] & 0x00FFFFFFu;
    }
}

} // namespace

Stretcher::~Stretcher()
{
    // sws_freeContext accepts null, so a scaler that was never needed takes no special case.
    sws_freeContext(m_yuvScaler);
    sws_freeContext(m_rgbScaler);
}

bool Stretcher::Run(const StretchSource& src, const TavloRect& rect, int32_t width,
                    int32_t height, const TavloRect& part, uint8_t* dst, size_t dstPitch)
{
    const int32_t partWidth = part.right - part.left;
    const int32_t partHeight = part.bottom - part.top;
    // An empty part counts as success and leaves dst untouched.
    if (partWidth <= 0 || partHeight <= 0)
        return true;
    // The rectangle's size is compared, not the source's, so a plain crop needs no scaler. With
    // rect {100, 50, 740, 530} over 640 x 480, a part starting at 10, 20 is read from 110, 70 in
    // the source.
    const bool sameSize = rect.right - rect.left == width && rect.bottom - rect.top == height;
    if (src.yv12) {
        if (sameSize) {
            Yuv420ToRgb32(src.planes, rect.left + part.left, rect.top + part.top,
                          partWidth, partHeight, dst, dstPitch);
            return true;
        }
        Yuv420Planes scaled;
        if (!ScaleYuv(src, rect, width, height, scaled))
            return false;
        // The scaled picture starts at 0, 0, so part applies without the offset of rect.
        Yuv420ToRgb32(scaled, part.left, part.top, partWidth, partHeight, dst, dstPitch);
        return true;
    }
    if (sameSize) {
        CopyRgb(src.bits + size_t(rect.top + part.top) * src.pitch +
                    size_t(rect.left + part.left) * 4,
                src.pitch, partWidth, partHeight, dst, dstPitch);
        return true;
    }
    const uint8_t* scaled = nullptr;
    size_t scaledPitch = 0;
    if (!ScaleRgb(src, rect, width, height, scaled, scaledPitch))
        return false;
    CopyRgb(scaled + size_t(part.top) * scaledPitch + size_t(part.left) * 4, scaledPitch,
            partWidth, partHeight, dst, dstPitch);
    return true;
}

bool Stretcher::ScaleYuv(const StretchSource& src, const TavloRect& rect, int32_t width,
                         int32_t height, Yuv420Planes& out)
{
    const Yuv420Planes& in = src.planes;
    // Chroma has half the resolution each way, so the offsets are halved and rounded down: left
    // 101 starts at chroma column 50, which covers luma columns 100 and 101.
    const size_t chromaOffset = size_t(rect.top / 2) * in.chromaPitch + size_t(rect.left / 2);
    const uint8_t* planes[4] = {in.y + size_t(rect.top) * in.yPitch + size_t(rect.left),
                                in.u + chromaOffset, in.v + chromaOffset, nullptr};
    const int strides[4] = {int(in.yPitch), int(in.chromaPitch), int(in.chromaPitch), 0};

    const size_t yPitch = AlignUp(size_t(width));
    // An odd width still needs a chroma sample for its last column: width 641 has 321 samples,
    // giving pitches of 704 for luma and 384 for chroma.
    const size_t chromaPitch = AlignUp(size_t(width + 1) / 2);
    const size_t yBytes = yPitch * size_t(height);
    const size_t chromaBytes = chromaPitch * (size_t(height + 1) / 2);
    m_scaled.Resize(yBytes + 2 * chromaBytes);
    // Taken after Resize, since a growth can move the buffer. The planes handed out point into it
    // and hold only until the next scaling.
    uint8_t* base = m_scaled.Data();
    uint8_t* dstPlanes[4] = {base, base + yBytes, base + yBytes + chromaBytes, nullptr};
    const int dstStrides[4] = {int(yPitch), int(chromaPitch), int(chromaPitch), 0};

    const int32_t sw = rect.right - rect.left;
    const int32_t sh = rect.bottom - rect.top;
    // The context is reused while sizes and formats stay the same; otherwise the old one is freed
    // and another made. The result must go back into the member, as the previous pointer may no
    // longer be valid.
    m_yuvScaler = sws_getCachedContext(m_yuvScaler, sw, sh, AV_PIX_FMT_YUV420P, width, height,
                                       AV_PIX_FMT_YUV420P, kYuvScaleFlags, nullptr, nullptr,
                                       nullptr);
    // The source goes in as one slice, so anything but the full destination height coming back is
    // a failure.
    if (!m_yuvScaler || sws_scale(m_yuvScaler, planes, strides, 0, sh, dstPlanes, dstStrides) != height)
        return false;
    out = Yuv420Planes{dstPlanes[0], dstPlanes[1], dstPlanes[2], yPitch, chromaPitch};
    return true;
}

bool Stretcher::ScaleRgb(const StretchSource& src, const TavloRect& rect, int32_t width,
                         int32_t height, const uint8_t*& out, size_t& outPitch)
{
    const uint8_t* planes[4] = {
        src.bits + size_t(rect.top) * src.pitch + size_t(rect.left) * 4, nullptr, nullptr, nullptr};
    const int strides[4] = {int(src.pitch), 0, 0, 0};
    outPitch = AlignUp(size_t(width) * 4);
    m_scaled.Resize(outPitch * size_t(height));
    uint8_t* dstPlanes[4] = {m_scaled.Data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {int(outPitch), 0, 0, 0};

    const int32_t sw = rect.right - rect.left;
    const int32_t sh = rect.bottom - rect.top;
    // BGR0 names the byte order in memory, which is 0x00RRGGBB when read as a little-endian 32-bit
    // value. A context separate from the YUV one spares a rebuild when the source kinds alternate.
    m_rgbScaler = sws_getCachedContext(m_rgbScaler, sw, sh, AV_PIX_FMT_BGR0, width, height,
                                       AV_PIX_FMT_BGR0, kRgbScaleFlags, nullptr, nullptr, nullptr);
    if (!m_rgbScaler || sws_scale(m_rgbScaler, planes, strides, 0, sh, dstPlanes, dstStrides) != height)
        return false;
    out = m_scaled.Data();
    return true;
}

} // namespace tavlo::platform::ddraw
