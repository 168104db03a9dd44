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
    // Whether the window lives and where it is, learnt in one query; false when gone.
    bool (*getRect)(TAVLO_HWND window, TavloRect& rect);
    // The same for a present, which must not wait on a busy server: a backend told of
    // the window's changes answers from what it was told, and asks only for a window
    // it has not watched yet or one it was told had changed.
    bool (*presentRect)(TAVLO_HWND window, TavloRect& rect);
    bool (*post)(TAVLO_HWND window, const TavloWindowMessage& message);
    // Paints the part of the screen rectangle `to` that the window shows straight into
    // the pixels the window keeps or sends, windowRect being the window's rectangle as
    // getRect just read it (a window that keeps its pixels reads it again under its
    // lock). 1 painted (or nothing visible), 0 the painter or the sending failed, -1 no
    // window.
    int (*paint)(TAVLO_HWND window, const TavloRect& windowRect, const TavloRect& to,
                 const InPlacePainter& paint);
};

// The backend that owns the handle, or null for a handle of no kind.
const WindowBackend* ChooseWindowBackend(TAVLO_HWND window);

extern const WindowBackend g_MemoryWindowBackend;
extern const WindowBackend g_X11WindowBackend;

} // namespace tavlo::platform
