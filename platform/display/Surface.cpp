#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/display/DeviceState.h"
#include "platform/display/DirectDraw.h"
#include "platform/window/Window.h"
#include "platform/window/WindowBackend.h"

namespace tavlo::platform::ddraw {

namespace {

constexpr int32_t kPitchAlign = 64;
constexpr size_t kPadding = 64;

int32_t AlignUp(int32_t value, int32_t align)
{
    return (value + align - 1) / align * align;
}

bool ValidSubRect(const TavloRect& r, int32_t width, int32_t height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= width && r.bottom <= height;
}

bool Intersect(const TavloRect& a, const TavloRect& b, TavloRect& out)
{
    out = TavloRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

// Pixels are 0x00RRGGBB; the scaler fills the unused byte.
void ClearUnusedByte(uint8_t* rows, int32_t pitch, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        auto* p = reinterpret_cast<uint32_t*>(rows + size_t(y) * size_t(pitch));
        for (int32_t x = 0; x < width; ++x)
            p[x] &= 0x00FFFFFFu;
    }
}

} // namespace

void PixelBuffer::Resize(size_t bytes)
{
    if (bytes <= m_size)
        return;
    m_storage = std::make_unique<uint8_t[]>(bytes + kPadding);
    const auto address = reinterpret_cast<uintptr_t>(m_storage.get());
    m_data = m_storage.get() + (kPadding - address % kPadding) % kPadding;
    m_size = bytes;
}

Surface::Surface(std::shared_ptr<DeviceState> device, Kind kind, int32_t width, int32_t height)
    : m_device(std::move(device)), m_kind(kind), m_width(width), m_height(height)
{
    switch (kind) {
    case Kind::Primary:
        break;
    case Kind::YV12: {
        // Y rows, then V and U at a quarter of the Y plane each, rows half the pitch.
        m_pitch = AlignUp(width, kPitchAlign);
        const size_t yBytes = size_t(height) * size_t(m_pitch);
        const size_t chromaRows = size_t(height + 1) / 2;
        const size_t bytes = yBytes * 5 / 4 + chromaRows * size_t(m_pitch / 2) + size_t(m_pitch);
        m_pixels.Resize(bytes);
        // Black until the first picture is copied in.
        std::memset(m_pixels.Data(), 16, yBytes);
        std::memset(m_pixels.Data() + yBytes, 128, bytes - yBytes);
        break;
    }
    case Kind::Rgb32:
        m_pitch = AlignUp(width * 4, kPitchAlign);
        m_pixels.Resize(size_t(height) * size_t(m_pitch) + size_t(m_pitch));
        break;
    }
}

Surface::~Surface()
{
    sws_freeContext(m_sws);
}

Result Surface::GetSurfaceDesc(SurfaceDesc& desc) const
{
    desc.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
    desc.width = m_width;
    desc.height = m_height;
    desc.pitch = m_pitch;
    desc.surface = nullptr;
    desc.format = PixelFormat{};
    switch (m_kind) {
    case Kind::Primary:
        desc.caps = kCapsPrimarySurface | kCapsVideoMemory;
        desc.format = PixelFormat{kPfRgb, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
        break;
    case Kind::YV12:
        desc.caps = kCapsOffscreenPlain | kCapsVideoMemory;
        desc.format = PixelFormat{kPfFourCC, kFourCCYV12, 0, 0, 0, 0, 0};
        break;
    case Kind::Rgb32:
        desc.caps = kCapsOffscreenPlain | kCapsVideoMemory;
        desc.format = PixelFormat{kPfRgb, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        break;
    }
    return kOk;
}

bool Surface::LostLocked()
{
    if (m_lost)
        return true;
    const TAVLO_HWND cooperative = m_device->window.load();
    if (cooperative != 0 && !platform::IsWindow(cooperative))
        m_lost = true;
    else if (m_kind == Kind::Primary && m_clipper) {
        const TAVLO_HWND clipped = m_clipper->HWnd();
        if (clipped != 0 && !platform::IsWindow(clipped))
            m_lost = true;
    }
    return m_lost;
}

Result Surface::IsLost()
{
    std::lock_guard lock(m_mutex);
    return LostLocked() ? kErrSurfaceLost : kOk;
}

Result Surface::Restore()
{
    std::lock_guard lock(m_mutex);
    m_lost = false;
    return LostLocked() ? kErrWrongMode : kOk;
}

Result Surface::Lock(const TavloRect* rect, SurfaceDesc& desc, uint32_t flags)
{
    if (rect || (flags & ~kLockWait))
        return kErrInvalidParams;
    std::lock_guard lock(m_mutex);
    if (m_kind == Kind::Primary)
        return kErrNotAllowed;
    if (LostLocked())
        return kErrSurfaceLost;
    if (m_locked || m_dcOut)
        return kErrSurfaceBusy;
    GetSurfaceDesc(desc);
    desc.surface = m_pixels.Data();
    m_locked = true;
    return kOk;
}

Result Surface::Unlock(const TavloRect* rect)
{
    if (rect)
        return kErrInvalidParams;
    std::lock_guard lock(m_mutex);
    if (!m_locked)
        return kErrNotLocked;
    m_locked = false;
    return kOk;
}

Result Surface::SetClipper(std::shared_ptr<Clipper> clipper)
{
    std::lock_guard lock(m_mutex);
    if (m_kind != Kind::Primary)
        return kErrUnsupported;
    m_clipper = std::move(clipper);
    return kOk;
}

Result Surface::GetDC(TAVLO_HDC& dc)
{
    std::lock_guard lock(m_mutex);
    if (m_kind != Kind::Rgb32)
        return kErrUnsupported;
    if (LostLocked())
        return kErrSurfaceLost;
    if (m_locked || m_dcOut)
        return kErrSurfaceBusy;
    m_dc = TavloDeviceContext{m_pixels.Data(), m_width, m_height, m_pitch};
    m_dcOut = true;
    dc = &m_dc;
    return kOk;
}

Result Surface::ReleaseDC(TAVLO_HDC dc)
{
    std::lock_guard lock(m_mutex);
    if (!m_dcOut || dc != &m_dc)
        return kErrInvalidParams;
    m_dcOut = false;
    return kOk;
}

Result Surface::Blt(const TavloRect* dstRect, Surface* src, const TavloRect* srcRect,
                    uint32_t flags)
{
    if (!src || src == this || (flags & ~kBltWait))
        return kErrInvalidParams;
    if (src->m_kind == Kind::Primary || m_kind == Kind::YV12)
        return kErrUnsupported;
    std::scoped_lock lock(m_mutex, src->m_mutex);
    if (LostLocked() || src->LostLocked())
        return kErrSurfaceLost;
    if (m_locked || m_dcOut || src->m_locked || src->m_dcOut)
        return kErrSurfaceBusy;
    const TavloRect from = srcRect ? *srcRect : TavloRect{0, 0, src->m_width, src->m_height};
    if (!ValidSubRect(from, src->m_width, src->m_height))
        return kErrInvalidRect;
    return m_kind == Kind::Primary ? BltToPrimary(dstRect, *src, from)
                                   : BltToOffscreen(dstRect, *src, from);
}

Result Surface::BltToOffscreen(const TavloRect* dstRect, Surface& src, const TavloRect& srcRect)
{
    const TavloRect to = dstRect ? *dstRect : TavloRect{0, 0, m_width, m_height};
    if (!ValidSubRect(to, m_width, m_height))
        return kErrInvalidRect;
    uint8_t* dst = m_pixels.Data() + size_t(to.top) * size_t(m_pitch) + size_t(to.left) * 4;
    const int32_t width = to.right - to.left;
    const int32_t height = to.bottom - to.top;
    if (!Scale(src, srcRect, dst, m_pitch, width, height))
        return kErrGeneric;
    ClearUnusedByte(dst, m_pitch, width, height);
    return kOk;
}

Result Surface::BltToPrimary(const TavloRect* dstRect, Surface& src, const TavloRect& srcRect)
{
    const TAVLO_HWND window = m_clipper ? m_clipper->HWnd() : 0;
    const platform::WindowBackend* backend = platform::ChooseWindowBackend(window);
    if (!backend)
        return kErrNoClipper;
    // Device coordinates to screen coordinates.
    TavloRect to = dstRect ? *dstRect : TavloRect{0, 0, m_width, m_height};
    const int32_t width = to.right - to.left;
    const int32_t height = to.bottom - to.top;
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return kErrInvalidRect;
    const TavloRect& screen = m_device->screen;
    to = TavloRect{to.left + screen.left, to.top + screen.top, to.right + screen.left,
                   to.bottom + screen.top};
    TavloRect windowRect{};
    if (!backend->getRect(window, windowRect))
        return kErrNoClipper;
    TavloRect visible{};
    if (!Intersect(to, windowRect, visible))
        return kOk;
    const int32_t pitch = AlignUp(width * 4, kPitchAlign);
    m_scratch.Resize(size_t(pitch) * size_t(height));
    if (!Scale(src, srcRect, m_scratch.Data(), pitch, width, height))
        return kErrGeneric;
    const uint8_t* first = m_scratch.Data() + size_t(visible.top - to.top) * size_t(pitch) +
                           size_t(visible.left - to.left) * 4;
    const TavloRect area{visible.left - windowRect.left, visible.top - windowRect.top,
                         visible.right - windowRect.left, visible.bottom - windowRect.top};
    return backend->present(window, reinterpret_cast<const uint32_t*>(first), pitch, area)
               ? kOk
               : kErrGeneric;
}

bool Surface::Scale(Surface& src, const TavloRect& srcRect, uint8_t* dst, int32_t dstPitch,
                    int32_t dstWidth, int32_t dstHeight)
{
    const int32_t sw = srcRect.right - srcRect.left;
    const int32_t sh = srcRect.bottom - srcRect.top;
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    AVPixelFormat format;
    uint8_t* base = src.m_pixels.Data();
    const size_t pitch = size_t(src.m_pitch);
    if (src.m_kind == Kind::YV12) {
        const size_t yBytes = size_t(src.m_height) * pitch;
        const size_t chromaOffset = size_t(srcRect.top / 2) * (pitch / 2) + size_t(srcRect.left / 2);
        format = AV_PIX_FMT_YUV420P;
        planes[0] = base + size_t(srcRect.top) * pitch + size_t(srcRect.left);
        planes[1] = base + yBytes * 5 / 4 + chromaOffset; // U (Cb)
        planes[2] = base + yBytes + chromaOffset;         // V (Cr)
        strides[0] = int(pitch);
        strides[1] = strides[2] = int(pitch / 2);
    } else {
        format = AV_PIX_FMT_BGR0;
        planes[0] = base + size_t(srcRect.top) * pitch + size_t(srcRect.left) * 4;
        strides[0] = int(pitch);
    }
    // Chroma interpolated at full horizontal resolution: within a level or so of the
    // exact BT.601 colours, where the default path is off by up to three.
    m_sws = sws_getCachedContext(m_sws, sw, sh, format, dstWidth, dstHeight, AV_PIX_FMT_BGR0,
                                 SWS_BILINEAR | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!m_sws)
        return false;
    uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
    int dstStrides[4] = {dstPitch, 0, 0, 0};
    return sws_scale(m_sws, planes, strides, 0, sh, dstPlanes, dstStrides) == dstHeight;
}

} // namespace tavlo::platform::ddraw
