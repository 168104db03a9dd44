/*
 * Brings a blit to a window, in whichever of two ways its backend offers. PaintWindow prefers the
 * in-place painter; otherwise the visible part is found, painted into the scratch buffer and
 * presented. The paint function gets coordinates relative to the blit, the backend ones relative
 * to the window.
 */
#include "platform/display/WindowTarget.h"

#include <algorithm>

#include "platform/window/WindowBackend.h"

namespace tavlo::platform::ddraw {

namespace {

constexpr size_t kPitchAlign = 64;

// Touching edges give an empty result and false; out is written either way.
bool Intersect(const TavloRect& a, const TavloRect& b, TavloRect& out)
{
    out = TavloRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

TavloRect Offset(const TavloRect& r, int32_t dx, int32_t dy)
{
    return TavloRect{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

// A window whose backend takes pixels: painted into a scratch picture of the visible
// part, which the backend then presents.
Result PaintThroughBackend(const WindowBackend& backend, TAVLO_HWND window, const TavloRect& to,
                           PixelBuffer& scratch, const PaintFunction& paint)
{
    TavloRect windowRect{};
    if (!backend.getRect(window, windowRect))
        return kErrNoClipper;
    TavloRect visible{};
    if (!Intersect(to, windowRect, visible))
        return kOk;
    // For a blit at 100, 100 to 500, 400 and a window at 300, 0 to 1000, 1000, the visible part is
    // 300, 100 to 500, 400. Relative to the blit it is 200, 0 to 400, 300; relative to the window,
    // 0, 100 to 200, 400.
    const TavloRect part = Offset(visible, to.left, to.top);
    const size_t width = size_t(part.right - part.left);
    const size_t pitch = (width * 4 + kPitchAlign - 1) / kPitchAlign * kPitchAlign;
    scratch.Resize(pitch * size_t(part.bottom - part.top));
    if (!paint(scratch.Data(), pitch, part))
        return kErrGeneric;
    const TavloRect area = Offset(visible, windowRect.left, windowRect.top);
    return backend.present(window, reinterpret_cast<const uint32_t*>(scratch.Data()),
                           int32_t(pitch), area)
               ? kOk
               : kErrGeneric;
}

} // namespace

Result PaintWindow(const WindowBackend& backend, TAVLO_HWND window, const TavloRect& to,
                   PixelBuffer& scratch, const PaintFunction& paint)
{
    if (backend.paintInPlace) {
        const int painted = backend.paintInPlace(window, to, paint);
        // Below zero is reported as a missing window, zero as failed painting, and above zero as
        // success.
        return painted < 0 ? kErrNoClipper : painted == 0 ? kErrGeneric : kOk;
    }
    return PaintThroughBackend(backend, window, to, scratch, paint);
}

} // namespace tavlo::platform::ddraw
