#pragma once
// The X11 window the player shows the pictures in, and its keys.

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "Session.h"

namespace tavlo_play {

class PlayWindow {
public:
    PlayWindow() = default;
    ~PlayWindow();
    PlayWindow(const PlayWindow&) = delete;
    PlayWindow& operator=(const PlayWindow&) = delete;

    // Connects to the display DISPLAY names and maps a window of the size with the
    // title. False with a one-line reason.
    bool Open(const std::string& title, int width, int height, std::string& error);
    TAVLO_HWND Handle() const { return TAVLO_HWND(m_window); }

    struct Events {
        std::vector<Command> commands;
        bool closed = false; // the window manager's close
    };
    // Waits up to timeoutMs for events and returns what they asked for.
    Events Poll(int timeoutMs);
    // Takes a new size (the picture's).
    void Resize(int width, int height);

private:
    void OnEvent(const XEvent& event, Events& events);

    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_protocols = 0;
    Atom m_deleteWindow = 0;
};

} // namespace tavlo_play
