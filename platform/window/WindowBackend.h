#pragma once
// One table of operations per kind of window; the window services know only the table.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "TavloPlatform.h"

namespace tavlo::platform {

// Writes the part `part` of a picture (relative to the top-left corner of the screen
// rectangle being painted) at dst, rows pitch bytes apart; false when it cannot.
using InPlacePainter = std::function<bool(uint8_t* dst, size_t pitch, const TavloRect& part)>;

struct WindowBackend {
    const char* name;
    bool (*owns)(TAVLO_HWND window);
    bool (*alive)(TAVLO_HWND window);
    bool (*getRect)(TAVLO_HWND window, TavloRect& rect);
    bool (*post)(TAVLO_HWND window, const TavloWindowMessage& message);
    // Puts RGB32 pixels (0x00RRGGBB; the unused byte is ignored) at a rectangle given
    // relative to the window's top-left corner; the part outside the window is dropped.
    // pixels is the rectangle's top-left pixel, rows pitch bytes apart.
    bool (*present)(TAVLO_HWND window, const uint32_t* pixels, int32_t pitch, const TavloRect& area);
    // For a window that keeps its own pixels, else null: paints the part of the screen
    // rectangle `to` that the window shows straight into those pixels, under the
    // window's lock. 1 painted (or nothing visible), 0 the painter failed, -1 no window.
    int (*paintInPlace)(TAVLO_HWND window, const TavloRect& to, const InPlacePainter& paint);
};

// The backend that owns the handle, or null for a handle of no kind.
const WindowBackend* ChooseWindowBackend(TAVLO_HWND window);

extern const WindowBackend g_MemoryWindowBackend;
extern const WindowBackend g_X11WindowBackend;

} // namespace tavlo::platform
