#pragma once
// The X connection of one thread (XCB), opened at its first use of an X11 window and
// closed when the thread ends. Each presenting thread has its own, so no port waits
// for another's round trip or image: the server serves each connection in turn, and
// no lock is shared between threads.
//
// No error handler is installed: a request whose failure matters is checked (its
// error comes back with its reply or check), and the errors of the unchecked image
// requests arrive on this connection's own queue, which each operation drains.
//
// A window presented into is watched: the connection asks for the server's notices of
// changes to it and to each of its ancestors (destroyed, moved, resized, reparented),
// so that a present asks the server nothing while the window stays as it was, and asks
// again with the first present after a notice.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "TavloPlatform.h"
#include "platform/window/WindowBackend.h"

namespace tavlo::platform {

class X11Connection {
public:
    // This thread's connection; null without a server (tried once per thread).
    static X11Connection* ForThisThread();

    explicit X11Connection(xcb_connection_t* connection);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // One round trip: whether the window lives, and its screen rectangle. What a picture
    // needs to be drawn into it (depth, visual) is kept for Paint.
    bool Query(xcb_window_t window, TavloRect& rect);
    // Query for a present: the rectangle of a watched window, after the notices the
    // server has sent are read, without a round trip; a window not watched yet, or one
    // a notice was about, is watched (anew) and queried.
    bool QueryForPresent(xcb_window_t window, TavloRect& rect);
    // Paints the part of the screen rectangle `to` that the window shows, windowRect
    // being its rectangle as Query or QueryForPresent just gave it, and sends it without
    // waiting for the server: 1 painted or nothing visible, 0 failed, -1 no window.
    int Paint(xcb_window_t window, const TavloRect& windowRect, const TavloRect& to,
              const InPlacePainter& paint);
    bool Post(xcb_window_t window, const TavloWindowMessage& message);
    bool Monitors(std::vector<TavloRect>& monitors);

private:
    struct Target {
        uint8_t depth = 0;
        bool drawable = false; // 32-bit 0x00RRGGBB pixels fit its visual
    };

    // A watched window: its rectangle as last queried and its ancestors below the root,
    // whose notices concern it too.
    struct Watched {
        TavloRect rect{};
        std::vector<xcb_window_t> ancestors;
    };

    bool Broken() const;
    // Reads what the server has sent: notices of watched windows forget them, errors of
    // unchecked requests are dropped, and anything sent after the last image was
    // requested shows that the server has read it.
    void ReadEvents();
    void Forget(xcb_window_t changed);
    bool Watch(xcb_window_t window, TavloRect& rect);
    bool IsRgb32Visual(xcb_visualid_t visual, uint8_t depth) const;
    xcb_gcontext_t GcFor(xcb_window_t window, uint8_t depth);
    bool EnsureShm(size_t bytes);
    void ReleaseShm();
    void WaitForLastPut();
    bool SendShm(xcb_window_t window, xcb_gcontext_t gc, uint8_t depth, const TavloRect& area);
    void SendInline(xcb_window_t window, xcb_gcontext_t gc, uint8_t depth, const TavloRect& area,
                    size_t pitch);

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_messageAtom = 0;
    std::map<xcb_window_t, Target> m_targets; // learnt by Query
    std::map<xcb_window_t, Watched> m_watched;
    std::map<uint8_t, xcb_gcontext_t> m_gcs;  // one per depth
    bool m_shmUsable = false;
    xcb_shm_seg_t m_shmSeg = 0;
    uint8_t* m_shmAddr = nullptr;
    size_t m_shmBytes = 0;
    bool m_putPending = false; // an image sent that the server may still be reading
    uint32_t m_putSequence = 0; // the request that sent it
    std::vector<uint8_t> m_scratch; // pixels of an inline image
};

} // namespace tavlo::platform
