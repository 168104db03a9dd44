/*
 * Fills the window backend table for X11 by forwarding each call to the calling thread's own
 * X11Connection. Each function looks the connection up anew, so one handle goes through a
 * different connection on each thread, and without a server the answer is false, or -1 from a
 * paint.
 */
#include "platform/window/X11Window.h"

#include "platform/window/WindowBackend.h"
#include "platform/window/X11Connection.h"

namespace tavlo::platform {

namespace {

// X window ids have their top three bits clear.
constexpr TAVLO_HWND kMaxX11Id = 0x1FFFFFFF;

bool X11Owns(TAVLO_HWND window)
{
    // The id range is tested first, so 0 or a handle above 0x1FFFFFFF is turned down without
    // opening a connection.
    return window != 0 && window <= kMaxX11Id && X11Connection::ForThisThread() != nullptr;
}

bool X11GetRect(TAVLO_HWND window, TavloRect& rect)
{
    X11Connection* c = X11Connection::ForThisThread();
    return c && c->Query(xcb_window_t(window), rect);
}

bool X11PresentRect(TAVLO_HWND window, TavloRect& rect)
{
    X11Connection* c = X11Connection::ForThisThread();
    return c && c->QueryForPresent(xcb_window_t(window), rect);
}

bool X11Alive(TAVLO_HWND window)
{
    TavloRect ignored{};
    return X11GetRect(window, ignored);
}

bool X11Post(TAVLO_HWND window, const TavloWindowMessage& message)
{
    X11Connection* c = X11Connection::ForThisThread();
    return c && c->Post(xcb_window_t(window), message);
}

int X11Paint(TAVLO_HWND window, const TavloRect& windowRect, const TavloRect& to,
             const InPlacePainter& paint)
{
    X11Connection* c = X11Connection::ForThisThread();
    return c ? c->Paint(xcb_window_t(window), windowRect, to, paint) : -1;
}

} // namespace

// Filled by position: X11GetRect and X11PresentRect share a signature, so swapping them would
// still compile.
const WindowBackend g_X11WindowBackend = {
    "x11", X11Owns, X11Alive, X11GetRect, X11PresentRect, X11Post, X11Paint,
};

bool X11Monitors(std::vector<TavloRect>& monitors)
{
    X11Connection* c = X11Connection::ForThisThread();
    return c && c->Monitors(monitors);
}

} // namespace tavlo::platform
