/*
 * Keeps windows that exist only inside the process, with pixels, a screen rectangle and a message
 * queue behind a tagged handle. A process-wide registry maps handles to shared windows. The C
 * functions create, move, read and destroy them, while the backend table lets the general window
 * services reach the same objects. A call first looks the window up under the registry's lock,
 * then works on it under the window's own lock. No function here holds both locks at once, so
 * their order cannot deadlock.
 */
#include "platform/window/MemoryWindow.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "platform/window/WindowBackend.h"

namespace tavlo::platform {

namespace {

struct Registry {
    std::mutex mutex;
    // Counts up and never goes back, so the handle of a destroyed window is not given to a later
    // one.
    uintptr_t next = 1;
    std::map<uintptr_t, std::shared_ptr<MemoryWindow>> windows;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// A positive size of at most 2^28 pixels whose far edges stay within 32 bits.
bool ValidPlace(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Multiplied and added in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass. 16384 x
    // 16384 is exactly 2^28 and is still accepted.
    return width > 0 && height > 0 && int64_t(width) * height <= (int64_t(1) << 28) &&
           int64_t(x) + width <= INT32_MAX && int64_t(y) + height <= INT32_MAX;
}

// The caller holds the window's lock, or is the only one to know the window yet. A plain move
// keeps the picture; a new width or height clears it to 0, so that pixels always holds width x
// height entries.
void Place(MemoryWindow& w, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const bool resized = w.Width() != width || w.Height() != height;
    w.rect = TavloRect{x, y, x + width, y + height};
    if (resized)
        w.pixels.assign(size_t(width) * size_t(height), 0);
}

bool MemoryOwns(TAVLO_HWND window)
{
    return IsMemoryWindowHandle(window);
}

bool MemoryAlive(TAVLO_HWND window)
{
    return FindMemoryWindow(window) != nullptr;
}

bool MemoryGetRect(TAVLO_HWND window, TavloRect& rect)
{
    auto w = FindMemoryWindow(window);
    if (!w)
        return false;
    std::lock_guard lock(w->mutex);
    rect = w->rect;
    return true;
}

bool MemoryPost(TAVLO_HWND window, const TavloWindowMessage& message)
{
    auto w = FindMemoryWindow(window);
    if (!w)
        return false;
    // The window may be destroyed between the lookup and this lock; the shared pointer keeps it
    // valid until the call returns.
    std::lock_guard lock(w->mutex);
    w->messages.push_back(message);
    return true;
}

// The window's pixels are painted in place, under its lock, so that its rectangle and
// pixels cannot change in between.
int MemoryPaint(TAVLO_HWND window, const TavloRect&, const TavloRect& to, const InPlacePainter& paint)
{
    auto w = FindMemoryWindow(window);
    if (!w)
        return -1;
    std::lock_guard lock(w->mutex);
    const TavloRect visible{std::max(to.left, w->rect.left), std::max(to.top, w->rect.top),
                            std::min(to.right, w->rect.right), std::min(to.bottom, w->rect.bottom)};
    if (visible.left >= visible.right || visible.top >= visible.bottom)
        return 1;
    const size_t pitch = size_t(w->Width()) * 4;
    // With the window at (100,50)-(300,200) and to at (80,60)-(180,100), the visible part is
    // (100,60)-(180,100). The pitch is 800, painting starts 10 rows down at byte 8000, and the
    // painter is asked for (20,0)-(100,40) of its picture.
    auto* first = reinterpret_cast<uint8_t*>(w->pixels.data()) +
                  size_t(visible.top - w->rect.top) * pitch + size_t(visible.left - w->rect.left) * 4;
    const TavloRect part{visible.left - to.left, visible.top - to.top, visible.right - to.left,
                         visible.bottom - to.top};
    return paint(first, pitch, part) ? 1 : 0;
}

} // namespace

// One function serves both rectangle queries, since reading it needs no server.
const WindowBackend g_MemoryWindowBackend = {
    "memory", MemoryOwns, MemoryAlive, MemoryGetRect, MemoryGetRect, MemoryPost, MemoryPaint,
};

std::shared_ptr<MemoryWindow> FindMemoryWindow(TAVLO_HWND window)
{
    if (!IsMemoryWindowHandle(window))
        return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(window);
    return it == r.windows.end() ? nullptr : it->second;
}

} // namespace tavlo::platform

using namespace tavlo::platform;

extern "C" {

TAVLO_HWND TavloPlatform_CreateMemoryWindow(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!ValidPlace(x, y, width, height))
        return 0;
    auto w = std::make_shared<MemoryWindow>();
    // No lock is needed here: the window is not in the registry yet.
    Place(*w, x, y, width, height);
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const TAVLO_HWND handle = kMemoryWindowTag | r.next++;
    r.windows.emplace(handle, std::move(w));
    return handle;
}

int32_t TavloPlatform_MoveMemoryWindow(TAVLO_HWND window, int32_t x, int32_t y, int32_t width,
                                       int32_t height)
{
    auto w = FindMemoryWindow(window);
    if (!w || !ValidPlace(x, y, width, height))
        return 0;
    std::lock_guard lock(w->mutex);
    Place(*w, x, y, width, height);
    return 1;
}

int32_t TavloPlatform_DestroyMemoryWindow(TAVLO_HWND window)
{
    if (!IsMemoryWindowHandle(window))
        return 0;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // Drops only the registry's reference; a call that has already found the window finishes on
    // it.
    return r.windows.erase(window) ? 1 : 0;
}

int32_t TavloPlatform_ReadMemoryWindowPixels(TAVLO_HWND window, uint32_t* dst, int32_t dstPitch)
{
    auto w = FindMemoryWindow(window);
    if (!w || !dst)
        return 0;
    std::lock_guard lock(w->mutex);
    const int32_t width = w->Width();
    // The pitch is in bytes and may exceed the row, in which case the bytes between rows are left
    // as they were.
    if (dstPitch < width * 4)
        return 0;
    auto* out = reinterpret_cast<uint8_t*>(dst);
    for (int32_t row = 0; row < w->Height(); ++row)
        std::memcpy(out + size_t(row) * size_t(dstPitch), &w->pixels[size_t(row) * size_t(width)],
                    size_t(width) * 4);
    return 1;
}

int32_t TavloPlatform_TakeWindowMessage(TAVLO_HWND window, TavloWindowMessage* out)
{
    auto w = FindMemoryWindow(window);
    if (!w || !out)
        return 0;
    std::lock_guard lock(w->mutex);
    if (w->messages.empty())
        return 0;
    *out = w->messages.front();
    w->messages.pop_front();
    return 1;
}

} // extern "C"
