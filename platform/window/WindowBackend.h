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
};

// The backend that owns the handle, or null for a handle of no kind.
const WindowBackend* ChooseWindowBackend(TAVLO_HWND window);

extern const WindowBackend g_MemoryWindowBackend;

} // namespace tavlo::platform
