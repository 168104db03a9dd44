/*
 * Finds the rectangles of X11 windows, puts pictures into them and posts messages, over a
 * connection that belongs to one thread and so needs no lock on its members. Query asks the server
 * and remembers how a window can be painted; QueryForPresent answers from watched rectangles,
 * which ReadEvents drops once a notice says they are stale. Paint has the painter write into
 * shared memory, or into a scratch buffer when there is none, and sends that. The shared segment
 * is reused, so a picture must wait until the server has read the one before.
 */
#include "platform/window/X11Connection.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <xcb/randr.h>

#include "platform/window/X11Window.h"

namespace tavlo::platform {

namespace {

// Segments grow in steps of this many bytes, so that a window growing a little does
// not make a new one for every picture.
constexpr size_t kShmStep = size_t(1) << 20;
// Limits both the remembered targets and the watched rectangles. A full map is emptied whole,
// which costs only new queries.
constexpr size_t kMaxRememberedWindows = 64;
// Ancestors watched above a window; deeper ones are not (no real tree is this deep).
constexpr size_t kMaxWatchedAncestors = 64;

// xcb allocates replies and events with malloc, so they must go back through free, not delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Waits for the reply to a request; an error in its place is freed (null reply).
template <typename T, typename Cookie>
Reply<T> Await(T* (*get)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* c,
               Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    T* reply = get(c, cookie, &error);
    std::free(error);
    return Reply<T>(reply, &std::free);
}

// False when the two only touch or lie apart; out is then no usable rectangle.
bool Intersect(const TavloRect& a, const TavloRect& b, TavloRect& out)
{
    out = TavloRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

// Subtracts the offset, giving r as seen from the point (dx, dy).
TavloRect Offset(const TavloRect& r, int32_t dx, int32_t dy)
{
    return TavloRect{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

bool HasExtension(xcb_connection_t* c, xcb_extension_t* extension)
{
    // This data belongs to the connection and must not be freed, unlike a reply.
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

} // namespace

X11Connection* X11Connection::ForThisThread()
{
    struct Holder {
        bool tried = false;
        std::unique_ptr<X11Connection> connection;
    };
    thread_local Holder holder;
    if (!holder.tried) {
        // Set before the attempt, so a thread that fails to connect does not try again. A
        // connection that breaks later is likewise not replaced: the thread gets null from then
        // on.
        holder.tried = true;
        if (std::getenv("DISPLAY")) {
            // One connection made at a time: the authority lookup inside (libXau) keeps
            // its file name in a static buffer.
            static std::mutex connecting;
            std::unique_lock lock(connecting);
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            lock.unlock();
            // xcb_connect returns an object even on failure, and that too has to be disconnected.
            if (xcb_connection_has_error(c))
                xcb_disconnect(c);
            else
                holder.connection = std::make_unique<X11Connection>(c);
        }
    }
    X11Connection* connection = holder.connection.get();
    return connection && !connection->Broken() ? connection : nullptr;
}

X11Connection::X11Connection(xcb_connection_t* connection) : m_c(connection)
{
    const xcb_setup_t* setup = xcb_get_setup(m_c);
    m_root = xcb_setup_roots_iterator(setup).data->root;
    const char* name = kX11MessageAtom;
    auto atom = Await(xcb_intern_atom_reply, m_c,
                      xcb_intern_atom(m_c, 0, uint16_t(std::char_traits<char>::length(name)), name));
    if (atom)
        m_messageAtom = atom->atom;
    // Only a first answer: the extension may be present and attaching still fail, upon which
    // EnsureShm clears this.
    m_shmUsable = HasExtension(m_c, &xcb_shm_id);
}

X11Connection::~X11Connection()
{
    if (!Broken()) {
        ReleaseShm();
        for (const auto& [depth, gc] : m_gcs)
            xcb_free_gc(m_c, gc);
        xcb_flush(m_c);
    }
    xcb_disconnect(m_c);
}

bool X11Connection::Broken() const
{
    return xcb_connection_has_error(m_c) != 0;
}

// Takes what has arrived without waiting for more. Errors of unchecked requests, such as the image
// puts, also turn up here, as type 0.
void X11Connection::ReadEvents()
{
    while (xcb_generic_event_t* next = xcb_poll_for_event(m_c)) {
        // The sequence numbers are compared by signed difference so that the order survives their
        // wrapping: an event at 2 after a put at 0xFFFFFFFE gives 4, hence later.
        const Reply<xcb_generic_event_t> event(next, &std::free);
        // Every event and error carries the last request the server had taken.
        if (m_putPending && int32_t(event->full_sequence - m_putSequence) >= 0)
            m_putPending = false;
        // The top bit marks an event sent by another client; it is masked off so that both sorts
        // are handled alike.
        switch (event->response_type & 0x7F) {
        case 0: {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(next);
            if (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE)
                Forget(error->resource_id);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            Forget(reinterpret_cast<const xcb_destroy_notify_event_t*>(next)->window);
            break;
        case XCB_CONFIGURE_NOTIFY:
            // The new place is not taken from the notice, whose coordinates may be relative to the
            // parent. The entry is dropped and the next present asks again.
            Forget(reinterpret_cast<const xcb_configure_notify_event_t*>(next)->window);
            break;
        case XCB_REPARENT_NOTIFY:
            Forget(reinterpret_cast<const xcb_reparent_notify_event_t*>(next)->window);
            break;
        case XCB_GRAVITY_NOTIFY:
            Forget(reinterpret_cast<const xcb_gravity_notify_event_t*>(next)->window);
            break;
        default: // the image completions, and notices that change no rectangle
            break;
        }
    }
}

// Matches ancestors as well, because moving a window manager's frame moves the window on the
// screen without changing its place in the frame. The targets are kept: a window's depth and
// visual do not change when it moves.
void X11Connection::Forget(xcb_window_t changed)
{
    std::erase_if(m_watched, [changed](const auto& entry) {
        const auto& ancestors = entry.second.ancestors;
        return entry.first == changed ||
               std::find(ancestors.begin(), ancestors.end(), changed) != ancestors.end();
    });
}

bool X11Connection::IsRgb32Visual(xcb_visualid_t visual, uint8_t depth) const
{
    if (depth != 24 && depth != 32)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(m_c);
    bool fourBytes = false;
    // A server may store depth 24 in 3 bytes per pixel, while the painter's rows have 4, so the
    // depth alone does not settle it.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        fourBytes |= f.data->depth == depth && f.data->bits_per_pixel == 32;
    if (!fourBytes)
        return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
                           v.data->blue_mask == 0xFF &&
                           (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                            v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
    return false;
}

bool X11Connection::Query(xcb_window_t window, TavloRect& rect)
{
    if (Broken())
        return false;
    ReadEvents();
    // Three requests, one wait.
    const auto geometryCookie = xcb_get_geometry(m_c, window);
    const auto attributesCookie = xcb_get_window_attributes(m_c, window);
    // The geometry's own x and y are relative to the parent, so the window's origin is translated
    // to the root instead.
    const auto originCookie = xcb_translate_coordinates(m_c, window, m_root, 0, 0);
    auto geometry = Await(xcb_get_geometry_reply, m_c, geometryCookie);
    auto attributes = Await(xcb_get_window_attributes_reply, m_c, attributesCookie);
    auto origin = Await(xcb_translate_coordinates_reply, m_c, originCookie);
    // The server has answered requests made after the last image: it has read it.
    m_putPending = false;
    // A missing reply is taken as a window that is gone. Both records are dropped, so that a later
    // window with the same id is asked about afresh.
    if (!geometry || !attributes || !origin) {
        m_targets.erase(window);
        Forget(window);
        return false;
    }
    int32_t x = origin->dst_x;
    int32_t y = origin->dst_y;
    // The window is on another screen than the first, so the translation to m_root does not give
    // its place; its own root is asked, at the cost of a second wait.
    if (geometry->root != m_root) {
        auto other = Await(xcb_translate_coordinates_reply, m_c,
                           xcb_translate_coordinates(m_c, window, geometry->root, 0, 0));
        if (!other)
            return false;
        x = other->dst_x;
        y = other->dst_y;
    }
    rect = TavloRect{x, y, x + geometry->width, y + geometry->height};
    // Emptied before the insertion and only for a new window, so the window just queried always
    // has its target afterwards, which Paint relies on.
    if (m_targets.size() >= kMaxRememberedWindows && !m_targets.count(window))
        m_targets.clear();
    m_targets[window] = Target{geometry->depth, IsRgb32Visual(attributes->visual, geometry->depth)};
    return true;
}

bool X11Connection::QueryForPresent(xcb_window_t window, TavloRect& rect)
{
    if (Broken())
        return false;
    ReadEvents();
    // A watched window costs no round trip. The events must be read first, or a rectangle already
    // reported as changed would be returned.
    if (auto it = m_watched.find(window); it != m_watched.end()) {
        rect = it->second.rect;
        return true;
    }
    return Watch(window, rect);
}

bool X11Connection::Watch(xcb_window_t window, TavloRect& rect)
{
    // Notices asked for before the window is queried: a change after the query is
    // noticed, one before it is in the answer.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    Watched watched;
    // Walks up from the window to just below the root. For a window inside a frame on the root,
    // both get the event mask and ancestors holds the frame alone.
    for (xcb_window_t current = window;;) {
        xcb_change_window_attributes(m_c, current, XCB_CW_EVENT_MASK, &mask);
        auto tree = Await(xcb_query_tree_reply, m_c, xcb_query_tree(m_c, current));
        if (!tree && current == window) {
            m_targets.erase(window);
            return false;
        }
        // An ancestor gone while walking up: the window has been reparented or is
        // going, which its own notices tell.
        if (!tree)
            break;
        // The root is not watched, as its children's places are measured from it.
        if (tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root ||
            watched.ancestors.size() == kMaxWatchedAncestors)
            break;
        current = tree->parent;
        watched.ancestors.push_back(current);
    }
    if (!Query(window, rect))
        return false;
    // Done after Query, whose reading of events may itself have removed entries.
    if (m_watched.size() >= kMaxRememberedWindows)
        m_watched.clear();
    watched.rect = rect;
    m_watched[window] = std::move(watched);
    return true;
}

xcb_gcontext_t X11Connection::GcFor(xcb_window_t window, uint8_t depth)
{
    // A context serves every window of its depth on the screen.
    if (auto it = m_gcs.find(depth); it != m_gcs.end())
        return it->second;
    const xcb_gcontext_t gc = xcb_generate_id(m_c);
    // Checked, so that a failure shows here and not as a later drawing error. The wait happens
    // once per depth; a failure is not remembered, and the next picture tries again.
    if (xcb_generic_error_t* error = xcb_request_check(m_c, xcb_create_gc_checked(m_c, gc, window, 0, nullptr))) {
        std::free(error);
        return 0;
    }
    m_gcs[depth] = gc;
    return gc;
}

void X11Connection::ReleaseShm()
{
    // m_shmBytes is nonzero exactly while a segment is attached.
    if (!m_shmBytes)
        return;
    // Requests are handled in order, so the server reads an image sent earlier before it detaches.
    xcb_shm_detach(m_c, m_shmSeg);
    shmdt(m_shmAddr);
    m_shmAddr = nullptr;
    m_shmBytes = 0;
}

bool X11Connection::EnsureShm(size_t bytes)
{
    if (bytes <= m_shmBytes)
        return true;
    // The server keeps its own attachment until it has read the last image.
    ReleaseShm();
    // A 1920 x 1080 picture needs 8294400 bytes and gets 8 steps, 8388608. A segment is replaced
    // only by a larger one, never shrunk.
    const size_t size = (bytes + kShmStep - 1) / kShmStep * kShmStep;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        // Without this the segment would outlive the process.
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(m_c);
    // The answer is awaited because the server must have attached before the segment is marked for
    // removal.
    xcb_generic_error_t* error = xcb_request_check(m_c, xcb_shm_attach_checked(m_c, seg, uint32_t(id), 0));
    // Marked for removal now: it goes once both sides have detached.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        // A server that cannot reach our memory (a remote display) takes the pixels inline.
        std::free(error);
        shmdt(address);
        // A refusal by the server holds for the life of the connection, whereas a failed shmget or
        // shmat above is tried again with the next picture.
        m_shmUsable = false;
        return false;
    }
    m_shmSeg = seg;
    m_shmAddr = static_cast<uint8_t*>(address);
    m_shmBytes = size;
    return true;
}

void X11Connection::WaitForLastPut()
{
    // An event that has already arrived may show that the image was read, which saves the round
    // trip below.
    if (m_putPending)
        ReadEvents();
    if (!m_putPending)
        return;
    // The focus itself is of no interest: any request with a reply would do, since its answer
    // proves that the server is past the image.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    m_putPending = false;
}

bool X11Connection::SendShm(xcb_window_t window, xcb_gcontext_t gc, uint8_t depth,
                            const TavloRect& area)
{
    const auto w = uint16_t(area.right - area.left);
    const auto h = uint16_t(area.bottom - area.top);
    // Sent with a completion event, so that the next picture learns without a round
    // trip that the server has read this one.
    m_putSequence = xcb_shm_put_image(m_c, window, gc, w, h, 0, 0, w, h, int16_t(area.left),
                                      int16_t(area.top), depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 1,
                                      m_shmSeg, 0)
                        .sequence;
    m_putPending = true;
    // Tells only that the request was sent. An error in drawing it arrives later through
    // ReadEvents.
    return xcb_flush(m_c) > 0;
}

void X11Connection::SendInline(xcb_window_t window, xcb_gcontext_t gc, uint8_t depth,
                               const TavloRect& area, size_t pitch)
{
    // Bands of rows that each fit in one request.
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(m_c)) * 4 - 64;
    const int32_t height = area.bottom - area.top;
    // The request limit counts units of 4 bytes. With a limit of 65535 units, 262076 bytes remain
    // for pixels; rows of 7680 bytes then go 34 at a time, and a picture 1080 rows high takes 32
    // requests, the last with 26 rows. The floor of 1 keeps the loop moving.
    const int32_t band = int32_t(std::max<size_t>(1, maxBytes / pitch));
    for (int32_t row = 0; row < height; row += band) {
        const int32_t rows = std::min(band, height - row);
        xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, uint16_t(area.right - area.left),
                      uint16_t(rows), int16_t(area.left), int16_t(area.top + row), 0, depth,
                      uint32_t(size_t(rows) * pitch), m_scratch.data() + size_t(row) * pitch);
    }
    xcb_flush(m_c);
}

int X11Connection::Paint(xcb_window_t window, const TavloRect& windowRect, const TavloRect& to,
                         const InPlacePainter& paint)
{
    if (Broken())
        return -1;
    // What the server has sent was read by the query of the window just made.
    auto target = m_targets.find(window);
    // The target may be missing because the map was emptied. Query is called only to record it
    // again; the caller's windowRect stays in use.
    if (target == m_targets.end()) {
        TavloRect ignored{};
        if (!Query(window, ignored))
            return -1;
        target = m_targets.find(window);
    }
    // The window's pixels are not 32-bit RGB as the painter writes them, so it is not called at
    // all.
    if (!target->second.drawable)
        return 0;
    TavloRect visible{};
    if (!Intersect(to, windowRect, visible))
        return 1;
    const uint8_t depth = target->second.depth;
    const xcb_gcontext_t gc = GcFor(window, depth);
    if (!gc)
        return -1;
    // part is the visible area within the picture, area the same within the window. With to at
    // (100,100)-(500,400) and the window at (200,50)-(400,300), (200,100)-(400,300) is visible:
    // part is (100,0)-(300,200), area (0,50)-(200,250), and the pitch is 800.
    const TavloRect part = Offset(visible, to.left, to.top);
    const TavloRect area = Offset(visible, windowRect.left, windowRect.top);
    const size_t pitch = size_t(visible.right - visible.left) * 4;
    const size_t bytes = pitch * size_t(visible.bottom - visible.top);
    if (m_shmUsable && EnsureShm(bytes)) {
        // Must come before the painter writes: the server may still be reading the last picture
        // from the same memory, and overwriting it would show a mix of the two.
        WaitForLastPut();
        // When the painter fails nothing is sent, so the window keeps what it showed.
        if (!paint(m_shmAddr, pitch, part))
            return 0;
        return SendShm(window, gc, depth, area) ? 1 : 0;
    }
    m_scratch.resize(bytes);
    if (!paint(m_scratch.data(), pitch, part))
        return 0;
    SendInline(window, gc, depth, area, pitch);
    // The inline puts are unchecked, so only a broken connection counts as failure here.
    return Broken() ? 0 : 1;
}

bool X11Connection::Post(xcb_window_t window, const TavloWindowMessage& message)
{
    if (Broken())
        return false;
    ReadEvents();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_messageAtom;
    event.data.data32[0] = message.message;
    // The event carries 32-bit values, so the upper half of a 64-bit parameter is lost:
    // 0x100000005 arrives as 5.
    event.data.data32[1] = uint32_t(message.wParam);
    event.data.data32[2] = uint32_t(message.lParam);
    // With an empty event mask the server delivers to the client that created the window. The
    // check waits for the server, so success means the window existed and the event was accepted,
    // not that anyone has read it.
    xcb_generic_error_t* error = xcb_request_check(
        m_c, xcb_send_event_checked(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                    reinterpret_cast<const char*>(&event)));
    std::free(error);
    return error == nullptr;
}

bool X11Connection::Monitors(std::vector<TavloRect>& monitors)
{
    if (Broken())
        return false;
    monitors.clear();
    if (HasExtension(m_c, &xcb_randr_id)) {
        // The last argument asks for active monitors only.
        auto reply = Await(xcb_randr_get_monitors_reply, m_c, xcb_randr_get_monitors(m_c, m_root, 1));
        if (reply)
            for (auto m = xcb_randr_get_monitors_monitors_iterator(reply.get()); m.rem;
                 xcb_randr_monitor_info_next(&m))
                monitors.push_back(TavloRect{m.data->x, m.data->y, m.data->x + m.data->width,
                                             m.data->y + m.data->height});
    }
    // Also reached when the request failed or listed nothing, so a true result always comes with
    // at least one rectangle.
    if (monitors.empty()) {
        // Without RandR the screen is one monitor.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        monitors.assign(1, TavloRect{0, 0, screen->width_in_pixels, screen->height_in_pixels});
    }
    return true;
}

} // namespace tavlo::platform
