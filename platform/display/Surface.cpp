/*
 * Implements surfaces: their pixel memory, the exclusion between locks, device contexts and blits,
 * and the lost state that follows a window's disappearance. A blit checks its arguments and state,
 * then BltLocked validates the source rectangle and sends it either into this surface's memory or,
 * for the primary surface, to the clipper window's backend. IsLost does the asking about windows
 * and leaves the rectangle it learnt for the next primary blit. The private helpers that touch
 * changing state expect m_mutex to be held already.
 */
#include <algorithm>
#include <cstring>

#include "platform/display/DeviceState.h"
#include "platform/display/DirectDraw.h"
#include "platform/window/WindowBackend.h"

namespace tavlo::platform::ddraw {

namespace {

constexpr int32_t kPitchAlign = 64;

int32_t AlignUp(int32_t value, int32_t align)
{
    return (value + align - 1) / align * align;
}

// Right and bottom are exclusive, so a rectangle may end exactly at the width and height. Empty
// and reversed rectangles fail, which lets callers subtract edges and get positive sizes.
bool ValidSubRect(const TavloRect& r, int32_t width, int32_t height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= width && r.bottom <= height;
}

} // namespace

Surface::Surface(std::shared_ptr<DeviceState> device, Kind kind, int32_t width, int32_t height)
    : m_device(std::move(device)), m_kind(kind), m_width(width), m_height(height)
{
    switch (kind) {
    case Kind::Primary:
        // The primary surface owns no pixels and its pitch stays 0; Lock and GetDC refuse it, and
        // blits go to the window instead.
        break;
    case Kind::YV12: {
        // Y rows, then V and U at a quarter of the Y plane each, rows half the pitch.
        m_pitch = AlignUp(width, kPitchAlign);
        const size_t yBytes = size_t(height) * size_t(m_pitch);
        const size_t chromaRows = size_t(height + 1) / 2;
        // For 720 x 576 the pitch is 768 and the Y plane takes 442,368 bytes; V starts there and U
        // at 552,960. U's 288 rows of 384 bytes and one spare row of 768 bring the total to
        // 664,320.
        const size_t bytes = yBytes * 5 / 4 + chromaRows * size_t(m_pitch / 2) + size_t(m_pitch);
        m_pixels.Resize(bytes);
        // Black until the first picture is copied in.
        std::memset(m_pixels.Data(), 16, yBytes);
        std::memset(m_pixels.Data() + yBytes, 128, bytes - yBytes);
        break;
    }
    case Kind::Rgb32:
        // Four bytes a pixel, then rounded: width 100 needs 400 bytes and gets a pitch of 448.
        // Walk rows by the pitch, not by the width.
        m_pitch = AlignUp(width * 4, kPitchAlign);
        m_pixels.Resize(size_t(height) * size_t(m_pitch) + size_t(m_pitch));
        break;
    }
}

Surface::~Surface() = default;

// Takes no lock, as it reads only fields that stay fixed after construction. Lock relies on this:
// it calls here with m_mutex held, and that mutex cannot be taken twice by one thread.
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

// Copies the device-wide flag into m_lost the first time it is seen. The surface then stays lost
// until Restore clears its own flag, and is lost again at the next look if the device's flag is
// still set.
bool Surface::LostLocked()
{
    if (!m_lost && m_device->windowGone.load())
        m_lost = true;
    return m_lost;
}

void Surface::WindowGone(TAVLO_HWND window)
{
    m_lost = true;
    m_windowRectKnown = false;
    // Only the cooperative level's window takes the whole device down. When another window bound
    // to the clipper goes, just this surface is lost.
    if (window == m_device->window.load())
        m_device->windowGone.store(true);
}

void Surface::CheckWindow()
{
    if (m_kind != Kind::Primary || LostLocked())
        return;
    const Clipper::Binding bound = m_clipper ? m_clipper->Bound() : Clipper::Binding{};
    if (bound.backend) {
        // One call answers both questions: success means the window lives, and its rectangle is
        // kept for the next blit.
        m_windowRectKnown = bound.backend->presentRect(bound.window, m_windowRect);
        if (!m_windowRectKnown) {
            WindowGone(bound.window);
            return;
        }
    }
    // The window of the cooperative level, when the clipper is bound to another.
    const TAVLO_HWND cooperative = m_device->window.load();
    // Skipped when the clipper has the same window, which has just been asked above.
    if (cooperative != 0 && cooperative != bound.window) {
        const platform::WindowBackend* backend = m_device->backend.load();
        if (!backend || !backend->alive(cooperative))
            WindowGone(cooperative);
    }
}

Result Surface::IsLost()
{
    std::lock_guard lock(m_mutex);
    CheckWindow();
    return LostLocked() ? kErrSurfaceLost : kOk;
}

Result Surface::IsLostKnown()
{
    std::lock_guard lock(m_mutex);
    return LostLocked() ? kErrSurfaceLost : kOk;
}

Result Surface::Restore()
{
    std::lock_guard lock(m_mutex);
    // Cleared before the check because CheckWindow returns early on a lost surface. The pixels are
    // left as they were, and a device whose window is gone makes LostLocked set the flag again,
    // giving kErrWrongMode.
    m_lost = false;
    CheckWindow();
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
    // kLockWait is accepted but nothing waits: a surface that is locked or has a device context
    // out is reported busy at once.
    if (m_locked || m_dcOut)
        return kErrSurfaceBusy;
    GetSurfaceDesc(desc);
    desc.surface = m_pixels.Data();
    // The mutex is released on return, so this flag is what keeps blits and GetDC away from the
    // pixels until Unlock.
    m_locked = true;
    return kOk;
}

Result Surface::Unlock(const TavloRect* rect)
{
    if (rect)
        return kErrInvalidParams;
    std::lock_guard lock(m_mutex);
    // The lost state is not checked, so a surface lost while locked can still be unlocked.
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
    // The handle is the address of a member, so it must not outlive the surface. ReleaseDC
    // compares against that address and refuses a handle from another surface.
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
    // A surface cannot be its own source: besides the overlap, the lock below would take the same
    // mutex twice.
    if (!src || src == this || (flags & ~kBltWait))
        return kErrInvalidParams;
    if (src->m_kind == Kind::Primary || m_kind == Kind::YV12)
        return kErrUnsupported;
    // Both mutexes are taken together without risk of deadlock, so two threads may blit between
    // the same pair of surfaces in opposite directions.
    std::scoped_lock lock(m_mutex, src->m_mutex);
    if (LostLocked() || src->LostLocked())
        return kErrSurfaceLost;
    if (m_locked || m_dcOut || src->m_locked || src->m_dcOut)
        return kErrSurfaceBusy;
    return BltLocked(dstRect, src->Pixels(), srcRect);
}

Result Surface::BltPlanes(const TavloRect* dstRect, const Yuv420Planes& planes, int32_t width,
                          int32_t height, const TavloRect* srcRect, uint32_t flags)
{
    if (!planes.y || !planes.u || !planes.v || width <= 0 || height <= 0 ||
        width > kMaxSurfaceSide || height > kMaxSurfaceSide || (flags & ~kBltWait))
        return kErrInvalidParams;
    if (m_kind == Kind::YV12)
        return kErrUnsupported;
    std::lock_guard lock(m_mutex);
    if (LostLocked())
        return kErrSurfaceLost;
    if (m_locked || m_dcOut)
        return kErrSurfaceBusy;
    // The planes stay the caller's and are not copied, so they must remain readable until the call
    // returns.
    StretchSource from{true, planes.y, planes.yPitch, width, height};
    from.planes = planes;
    return BltLocked(dstRect, from, srcRect);
}

Result Surface::BltLocked(const TavloRect* dstRect, const StretchSource& src,
                          const TavloRect* srcRect)
{
    const TavloRect from = srcRect ? *srcRect : TavloRect{0, 0, src.width, src.height};
    // A source rectangle reaching outside the picture is refused, not clipped, so the scaler never
    // reads beyond it.
    if (!ValidSubRect(from, src.width, src.height))
        return kErrInvalidRect;
    return m_kind == Kind::Primary ? BltToPrimary(dstRect, src, from)
                                   : BltToOffscreen(dstRect, src, from);
}

StretchSource Surface::Pixels() const
{
    StretchSource pixels{m_kind == Kind::YV12, m_pixels.Data(), size_t(m_pitch), m_width, m_height};
    if (pixels.yv12) {
        const uint8_t* y = m_pixels.Data();
        const size_t yBytes = size_t(m_height) * size_t(m_pitch);
        // The planes are listed as Y, U, V while memory holds Y, V, U, hence the larger offset
        // comes first. These offsets must match the constructor's layout.
        pixels.planes = Yuv420Planes{y, y + yBytes * 5 / 4, y + yBytes, size_t(m_pitch),
                                     size_t(m_pitch / 2)};
    }
    return pixels;
}

Result Surface::BltToOffscreen(const TavloRect* dstRect, const StretchSource& src,
                               const TavloRect& srcRect)
{
    const TavloRect to = dstRect ? *dstRect : TavloRect{0, 0, m_width, m_height};
    if (!ValidSubRect(to, m_width, m_height))
        return kErrInvalidRect;
    uint8_t* dst = m_pixels.Data() + size_t(to.top) * size_t(m_pitch) + size_t(to.left) * 4;
    const int32_t width = to.right - to.left;
    const int32_t height = to.bottom - to.top;
    // The part is the whole destination, so the result lands directly in this surface's rows.
    return m_stretcher.Run(src, srcRect, width, height, TavloRect{0, 0, width, height},
                           dst, size_t(m_pitch))
               ? kOk
               : kErrGeneric;
}

Result Surface::BltToPrimary(const TavloRect* dstRect, const StretchSource& src,
                             const TavloRect& srcRect)
{
    const Clipper::Binding bound = m_clipper ? m_clipper->Bound() : Clipper::Binding{};
    if (!bound.backend)
        return kErrNoClipper;
    TavloRect to = dstRect ? *dstRect : TavloRect{0, 0, m_width, m_height};
    const int32_t width = to.right - to.left;
    const int32_t height = to.bottom - to.top;
    // Only the size is limited here; the position may lie partly or wholly off the screen, or be
    // negative.
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return kErrInvalidRect;
    // Device coordinates to screen coordinates.
    const TavloRect& screen = m_device->screen;
    // On a monitor whose origin is 1920, 0, the destination {100, 50, 740, 530} becomes {2020, 50,
    // 2660, 530}. The width and height taken above are unaffected.
    to = TavloRect{to.left + screen.left, to.top + screen.top, to.right + screen.left,
                   to.bottom + screen.top};
    // The window as IsLost just learnt it, else asked now.
    TavloRect windowRect = m_windowRect;
    const bool known = m_windowRectKnown;
    // The remembered rectangle serves one blit only, as the window may move afterwards; a later
    // blit without a fresh IsLost asks again.
    m_windowRectKnown = false;
    if (!known && !bound.backend->getRect(bound.window, windowRect)) {
        WindowGone(bound.window);
        return kErrSurfaceLost;
    }
    // The callback receives the part of the stretched picture to write and where to put it. It
    // captures locals by reference and uses m_stretcher, so it must run only during this call,
    // while m_mutex is held.
    const int painted = bound.backend->paint(
        bound.window, windowRect, to, [&](uint8_t* dst, size_t pitch, const TavloRect& part) {
            return m_stretcher.Run(src, srcRect, width, height, part, dst, pitch);
        });
    // A negative result means the window is gone and loses the surface; zero is a failed paint
    // that leaves it usable.
    if (painted < 0) {
        WindowGone(bound.window);
        return kErrSurfaceLost;
    }
    return painted ? kOk : kErrGeneric;
}

} // namespace tavlo::platform::ddraw
