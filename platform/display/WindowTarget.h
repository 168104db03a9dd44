#pragma once
// Where a blit onto the primary surface puts its pixels: only the part of the
// destination rectangle that the window shows is painted. A window whose backend keeps
// its pixels (a memory window) is painted in place; any other window through a scratch
// picture of that part, which its backend presents.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "TavloPlatform.h"
#include "platform/display/DirectDraw.h"
#include "platform/display/PixelBuffer.h"
#include "platform/window/WindowBackend.h"


namespace tavlo::platform::ddraw {

// Writes the rectangle part (relative to the destination's top-left corner) of the
// blit at dst, rows pitch bytes apart; false when it cannot.
using PaintFunction = InPlacePainter;

// to is the destination in screen coordinates; backend is the window's. Nothing
// visible: kOk, nothing painted. A window without a rectangle: kErrNoClipper.
Result PaintWindow(const WindowBackend& backend, TAVLO_HWND window, const TavloRect& to,
                   PixelBuffer& scratch, const PaintFunction& paint);

} // namespace tavlo::platform::ddraw
