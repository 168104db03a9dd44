#pragma once
// One table of operations per kind of window; the window services know only the table.

#include <cstdint>

#include "TavloPlatform.h"

namespace tavlo::platform {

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
};

// The backend that owns the handle, or null for a handle of no kind.
const WindowBackend* ChooseWindowBackend(TAVLO_HWND window);

extern const WindowBackend g_MemoryWindowBackend;
extern const WindowBackend g_X11WindowBackend;

} // namespace tavlo::platform
