/*
 * Serves real X11 windows over one connection that the process opens on first need and shares.
 * Operations pass through WithConnection, which takes the connection's mutex and refuses once the
 * server is lost. Inside, an operation notes the error count, sends its requests and makes a round
 * trip; an unchanged count means no request failed, since X can report an error later than the
 * call that caused it. Present clips to the window and sends pixels through a shared memory
 * segment, or inline when that fails. The hooks that count errors find the connection through a
 * global pointer.
 */
#include "platform/window/X11Window.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/window/WindowBackend.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h> // xError, for the connection's own error hook
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#undef min
#undef max

namespace tavlo::platform {

namespace {

// X window ids have their top three bits clear.
constexpr TAVLO_HWND kMaxX11Id = 0x1FFFFFFF;

// The layer's connection. Every request is made under the mutex and every operation
// ends with a round trip, so its errors are read inside that round trip, where the
// connection's own error hook (not the process-wide handler) takes them.
class Connection {
public:
    static Connection* Get();
    ~Connection();

    std::mutex mutex;
    Display* display = nullptr;
    Atom messageAtom = None;
    int errors = 0; // errors seen on this connection, under the mutex
    bool broken = false;

    // True when no error arrived since the mark.
    bool SyncClean(int mark)
    {
        XSync(display, False);
        return !broken && errors == mark;
    }

    bool Present(Window window, const uint32_t* pixels, int32_t pitch, const TavloRect& area);

private:
    Connection() = default;
    bool Open();
    bool EnsureShm(size_t bytes);
    void ReleaseShm();
    bool PutShm(Window window, GC gc, Visual* visual, int depth, const uint32_t* pixels,
                int32_t pitch, int32_t x, int32_t y, int32_t w, int32_t h);
    bool Put(Window window, GC gc, Visual* visual, int depth, const uint32_t* pixels,
             int32_t pitch, int32_t x, int32_t y, int32_t w, int32_t h);

    bool m_shmUsable = false;
    XShmSegmentInfo m_shm{};
    size_t m_shmBytes = 0;
};

Connection* g_connection = nullptr; // set once, under the open mutex below

// Xlib offers this hook the errors it reads while waiting for a reply. Counting them is what lets
// SyncClean tell failure, and the zero result is handed to the waiting Xlib call as its failure.
int OnError(Display* display, xError*, XExtCodes*, int* result)
{
    if (g_connection && g_connection->display == display)
        ++g_connection->errors;
    *result = 0;
    return 1; // handled: the process-wide handler is not called
}

// The process-wide handler, installed only around requests big enough that Xlib may
// read the server's answers before our round trip does (an image sent inline): our
// connection's errors are counted, any other connection's go to the handler we replaced.
XErrorHandler g_replacedHandler = nullptr;

int OnGlobalError(Display* display, XErrorEvent* event)
{
    if (g_connection && g_connection->display == display) {
        ++g_connection->errors;
        return 0;
    }
    return g_replacedHandler ? g_replacedHandler(display, event) : 0;
}

class GlobalErrorTrap {
public:
    explicit GlobalErrorTrap(Display* display) : m_display(display)
    {
        // Errors of earlier requests are drained first, so that the connection's own hook takes
        // them and not this handler.
        XSync(m_display, False);
        g_replacedHandler = XSetErrorHandler(OnGlobalError);
    }
    ~GlobalErrorTrap()
    {
        // The trapped requests are answered before the old handler returns; restoring it earlier
        // could send their errors to it.
        XSync(m_display, False);
        XSetErrorHandler(g_replacedHandler);
        g_replacedHandler = nullptr;
    }
    GlobalErrorTrap(const GlobalErrorTrap&) = delete;
    GlobalErrorTrap& operator=(const GlobalErrorTrap&) = delete;

private:
    Display* m_display;
};

// Once this returns, Xlib lets the failed call return as well; its default at this point would end
// the process.
void OnConnectionLost(Display*, void*)
{
    if (g_connection)
        g_connection->broken = true;
}

Connection* Connection::Get()
{
    static std::mutex openMutex;
    static bool tried = false;
    static Connection* connection = nullptr;
    std::lock_guard lock(openMutex);
    // One attempt per process: when it fails, later calls return null without trying again.
    if (!tried) {
        tried = true;
        static Connection instance;
        // Set before Open so that the hooks Open registers can already find the connection.
        g_connection = &instance;
        if (instance.Open())
            connection = &instance;
    }
    return connection;
}

bool Connection::Open()
{
    if (!std::getenv("DISPLAY"))
        return false;
    display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // Reserves an extension slot in the client alone, with no counterpart on the server; it is
    // there to carry the error hook.
    XExtCodes* codes = XAddExtension(display);
    if (!codes) {
        XCloseDisplay(display);
        display = nullptr;
        return false;
    }
    XESetError(display, codes->extension, OnError);
    XSetIOErrorExitHandler(display, OnConnectionLost, nullptr);
    messageAtom = XInternAtom(display, kX11MessageAtom, False);
    // Says only that the server has the extension; whether it can reach our memory shows at the
    // first attach.
    m_shmUsable = XShmQueryExtension(display);
    return true;
}

Connection::~Connection()
{
    std::lock_guard lock(mutex);
    if (!display)
        return;
    if (!broken) {
        ReleaseShm();
        XCloseDisplay(display);
    }
    display = nullptr;
    broken = true;
}

void Connection::ReleaseShm()
{
    if (!m_shmBytes)
        return;
    XShmDetach(display, &m_shm);
    // Waits until the server has let go of the segment before our side unmaps it.
    XSync(display, False);
    shmdt(m_shm.shmaddr);
    m_shm = XShmSegmentInfo{};
    m_shmBytes = 0;
}

bool Connection::EnsureShm(size_t bytes)
{
    // The segment grows and is not shrunk: a 640 x 480 picture takes 1228800 bytes, and a later
    // 320 x 240 one (307200) fits in the same memory.
    if (bytes <= m_shmBytes)
        return true;
    // The old segment goes first, so a failure below leaves m_shmBytes at zero, which tells
    // Present that sharing does not work.
    ReleaseShm();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    m_shm.shmid = id;
    m_shm.shmaddr = static_cast<char*>(address);
    m_shm.readOnly = False;
    const int mark = errors;
    // The round trip confirms the attach, so on success the server already holds the segment when
    // it is marked for removal below.
    const bool attached = XShmAttach(display, &m_shm) && SyncClean(mark);
    // Marked for removal now: it goes once both sides have detached.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(m_shm.shmaddr);
        m_shm = XShmSegmentInfo{};
        return false;
    }
    m_shmBytes = bytes;
    return true;
}

bool Connection::PutShm(Window window, GC gc, Visual* visual, int depth, const uint32_t* pixels,
                        int32_t pitch, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const size_t rowBytes = size_t(w) * 4;
    if (!EnsureShm(rowBytes * size_t(h)))
        return false;
    XImage* image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, m_shm.shmaddr,
                                    &m_shm, unsigned(w), unsigned(h));
    if (!image)
        return false;
    // Rows are copied tightly packed, so an image with another pixel size or row length cannot be
    // used; Present then sends inline but keeps the segment.
    bool ok = image->bits_per_pixel == 32 && size_t(image->bytes_per_line) == rowBytes;
    if (ok) {
        const auto* from = reinterpret_cast<const uint8_t*>(pixels);
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(m_shm.shmaddr + size_t(row) * rowBytes, from + size_t(row) * size_t(pitch),
                        rowBytes);
        const int mark = errors;
        // The round trip also keeps the segment untouched until the server has read it.
        ok = XShmPutImage(display, window, gc, image, 0, 0, x, y, unsigned(w), unsigned(h), False) &&
             SyncClean(mark);
    }
    image->data = nullptr;
    XDestroyImage(image);
    return ok;
}

bool Connection::Put(Window window, GC gc, Visual* visual, int depth, const uint32_t* pixels,
                     int32_t pitch, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The image wraps the caller's pixels without a copy; the const_cast is for Xlib's signature,
    // and XPutImage only reads them.
    XImage* image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)),
                                 unsigned(w), unsigned(h), 32, pitch);
    if (!image)
        return false;
    bool ok = image->bits_per_pixel == 32;
    if (ok) {
        const int mark = errors;
        {
            // Scoped so that the trap's closing round trip is done, and its handler removed,
            // before the errors are compared with the mark.
            GlobalErrorTrap trap(display);
            XPutImage(display, window, gc, image, 0, 0, x, y, unsigned(w), unsigned(h));
        }
        ok = SyncClean(mark);
    }
    // Detached first because XDestroyImage would free the data, which belongs to the caller.
    image->data = nullptr;
    XDestroyImage(image);
    return ok;
}

// The mutex must be held, as it is under WithConnection, because the segment and the error count
// are shared.
bool Connection::Present(Window window, const uint32_t* pixels, int32_t pitch,
                         const TavloRect& area)
{
    int mark = errors;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || !SyncClean(mark))
        return false;
    const Visual* v = attributes.visual;
    // The pixels are sent unconverted, so the visual must lay out colours as 0x00RRGGBB.
    if ((attributes.depth != 24 && attributes.depth != 32) || !v || v->red_mask != 0xFF0000 ||
        v->green_mask != 0xFF00 || v->blue_mask != 0xFF)
        return false;
    const TavloRect clipped{std::max(area.left, 0), std::max(area.top, 0),
                            std::min(area.right, int32_t(attributes.width)),
                            std::min(area.bottom, int32_t(attributes.height))};
    const int32_t w = clipped.right - clipped.left;
    const int32_t h = clipped.bottom - clipped.top;
    if (w <= 0 || h <= 0)
        return true;
    // Moves to the first visible pixel: an area at left -10, top -5 skips 5 rows of pitch bytes
    // and then 10 pixels.
    const uint32_t* first = reinterpret_cast<const uint32_t*>(
                                reinterpret_cast<const uint8_t*>(pixels) +
                                size_t(clipped.top - area.top) * size_t(pitch)) +
                            (clipped.left - area.left);
    mark = errors;
    GC gc = XCreateGC(display, window, 0, nullptr);
    // XCreateGC returns before the server has judged the request, so the round trip is what finds
    // a bad window.
    if (!SyncClean(mark)) {
        // The window went away mid-call; the client-side GC is freed all the same.
        XFreeGC(display, gc);
        XSync(display, False);
        return false;
    }
    bool ok = false;
    if (m_shmUsable) {
        ok = PutShm(window, gc, attributes.visual, attributes.depth, first, pitch, clipped.left,
                    clipped.top, w, h);
        // A server that cannot reach our memory (a remote display) takes the pixels inline.
        if (!ok && !m_shmBytes)
            m_shmUsable = false;
    }
    if (!ok)
        ok = Put(window, gc, attributes.visual, attributes.depth, first, pitch, clipped.left,
                 clipped.top, w, h);
    XFreeGC(display, gc);
    XSync(display, False);
    return ok && !broken;
}

// Runs an operation on the connection; false without a server or once it is lost.
template <typename Op>
bool WithConnection(Op op)
{
    Connection* c = Connection::Get();
    if (!c)
        return false;
    // op runs with the mutex held, so it must not call WithConnection again.
    std::lock_guard lock(c->mutex);
    if (c->broken)
        return false;
    return op(*c);
}

bool X11Owns(TAVLO_HWND window)
{
    // Tells that the id is in range, not that the window exists, which X11Alive asks the server.
    // The range is tested first so that a handle outside it does not open the connection.
    return window != 0 && window <= kMaxX11Id && Connection::Get() != nullptr;
}

bool X11Alive(TAVLO_HWND window)
{
    return WithConnection([&](Connection& c) {
        const int mark = c.errors;
        XWindowAttributes attributes{};
        return XGetWindowAttributes(c.display, Window(window), &attributes) && c.SyncClean(mark);
    });
}

bool X11GetRect(TAVLO_HWND window, TavloRect& rect)
{
    return WithConnection([&](Connection& c) {
        const int mark = c.errors;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(c.display, Window(window), &attributes) || !c.SyncClean(mark))
            return false;
        int x = 0;
        int y = 0;
        Window child = None;
        // The attributes give a position relative to the parent window, so the corner (0, 0) is
        // translated to the root. A result of 120, 80 for a 640 x 480 window gives the rectangle
        // 120, 80, 760, 560.
        if (!XTranslateCoordinates(c.display, Window(window), attributes.root, 0, 0, &x, &y,
                                   &child) ||
            !c.SyncClean(mark))
            return false;
        rect = TavloRect{x, y, x + attributes.width, y + attributes.height};
        return true;
    });
}

bool X11Post(TAVLO_HWND window, const TavloWindowMessage& message)
{
    return WithConnection([&](Connection& c) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(window);
        event.xclient.message_type = c.messageAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(message.message);
        event.xclient.data.l[1] = long(message.wParam);
        event.xclient.data.l[2] = long(message.lParam);
        const int mark = c.errors;
        // With an empty event mask the server sends the event to the client that created the
        // window. True means the server took it, not that the client has read it.
        return XSendEvent(c.display, Window(window), False, NoEventMask, &event) &&
               c.SyncClean(mark);
    });
}

bool X11Present(TAVLO_HWND window, const uint32_t* pixels, int32_t pitch, const TavloRect& area)
{
    return pixels &&
           WithConnection([&](Connection& c) { return c.Present(Window(window), pixels, pitch, area); });
}

} // namespace

const WindowBackend g_X11WindowBackend = {
    "x11", X11Owns, X11Alive, X11GetRect, X11Post, X11Present, nullptr,
};

bool X11Monitors(std::vector<TavloRect>& monitors)
{
    return WithConnection([&](Connection& c) {
        const int mark = c.errors;
        const Window root = DefaultRootWindow(c.display);
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(c.display, root, True, &count);
        monitors.clear();
        for (int i = 0; info && i < count; ++i)
            monitors.push_back(TavloRect{info[i].x, info[i].y, info[i].x + info[i].width,
                                         info[i].y + info[i].height});
        if (info)
            XRRFreeMonitors(info);
        // A failed request and an empty answer both end in the fallback, so success gives at least
        // one rectangle.
        if (!c.SyncClean(mark) || monitors.empty()) {
            // Without RandR the screen is one monitor.
            const int screen = DefaultScreen(c.display);
            monitors.assign(1, TavloRect{0, 0, DisplayWidth(c.display, screen),
                                         DisplayHeight(c.display, screen)});
        }
        return true;
    });
}

} // namespace tavlo::platform
