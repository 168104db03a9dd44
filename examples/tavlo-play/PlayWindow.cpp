/*
 * Opens an X11 window for the player to draw in and turns its key presses and close request into
 * commands. Open has to succeed before the other calls, as they use the display connection without
 * checking it. After that the main loop calls Poll each turn, which drains the event queue through
 * OnEvent, and Resize when the picture size changes.
 */
#include "PlayWindow.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>

#include "Keys.h"

namespace tavlo_play {

namespace {

constexpr auto kMapWait = std::chrono::seconds(5);

} // namespace

PlayWindow::~PlayWindow()
{
    // Open can fail with no display, or with both display and window made; either state is taken
    // down here. The window goes first because destroying it needs the connection.
    if (m_display == nullptr)
        return;
    if (m_window != 0)
        XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

bool PlayWindow::Open(const std::string& title, int width, int height, std::string& error)
{
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        error = std::string("cannot open the display \"") + (name ? name : "") + "\"";
        return false;
    }
    const int screen = DefaultScreen(m_display);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0,
                                   unsigned(width), unsigned(height), 0,
                                   BlackPixel(m_display, screen), BlackPixel(m_display, screen));
    XStoreName(m_display, m_window, title.c_str());
    // XStoreName sets the older title property; this one is marked as UTF-8, so window managers
    // can show file names beyond ASCII.
    const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    XChangeProperty(m_display, m_window, netName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XClassHint hint{const_cast<char*>("tavlo-play"), const_cast<char*>("tavlo-play")};
    XSetClassHint(m_display, m_window, &hint);
    // With WM_DELETE_WINDOW registered, closing the window arrives as a client message instead of
    // the connection being cut. OnEvent compares with both atoms.
    m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(m_display, m_window, &m_deleteWindow, 1);
    // Selected before mapping: without StructureNotifyMask in place the MapNotify awaited below
    // would not be delivered.
    XSelectInput(m_display, m_window, KeyPressMask | StructureNotifyMask);
    XMapWindow(m_display, m_window);
    XFlush(m_display);

    // The player takes the window's place on the screen: wait until it has one.
    const auto giveUp = std::chrono::steady_clock::now() + kMapWait;
    XEvent event{};
    // Takes only MapNotify off the queue; a key pressed meanwhile stays there for Poll.
    while (!XCheckTypedWindowEvent(m_display, m_window, MapNotify, &event)) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            error = "the window was not shown on the display";
            return false;
        }
        // Sleeps until the server sends something, but 20 ms at most, so that the deadline is
        // still checked.
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        ::poll(&fd, 1, 20);
    }
    return true;
}

void PlayWindow::Resize(int width, int height)
{
    XResizeWindow(m_display, m_window, unsigned(width), unsigned(height));
    XFlush(m_display);
}

PlayWindow::Events PlayWindow::Poll(int timeoutMs)
{
    Events events;
    // Events that Xlib has already read no longer make the socket readable, so waiting without
    // this check could leave a key lying for the whole timeout.
    if (XPending(m_display) == 0) {
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        ::poll(&fd, 1, timeoutMs);
    }
    while (XPending(m_display) > 0) {
        XEvent event{};
        XNextEvent(m_display, &event);
        OnEvent(event, events);
    }
    return events;
}

void PlayWindow::OnEvent(const XEvent& event, Events& events)
{
    if (event.type == KeyPress) {
        // XLookupString wants a non-const event, hence the copy. It applies Shift to the symbol,
        // which is what matters here; the text is not used.
        XKeyEvent key = event.xkey;
        char text[16];
        KeySym sym = NoSymbol;
        XLookupString(&key, text, sizeof text, &sym, nullptr);
        if (const auto command = CommandOfKey(sym))
            events.commands.push_back(*command);
    } else if (event.type == ClientMessage && event.xclient.format == 32 &&
               event.xclient.message_type == m_protocols) {
        // Other protocols use the same message type, so the first data word decides. Once set,
        // closed stays set for this batch.
        events.closed = events.closed || Atom(event.xclient.data.l[0]) == m_deleteWindow;
    }
}

} // namespace tavlo_play
