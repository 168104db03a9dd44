/*
 * Supplies the monitor layout and translates between a monitor's index, its handle and its device
 * GUID. A virtual layout set through TavloPlatform_SetVirtualMonitors takes precedence over the
 * X11 one, and a fixed single monitor stands in when neither has entries. The layout is read
 * afresh on each query, so handles and GUIDs name a position in the list, not a particular
 * monitor, and may resolve to another rectangle after a change.
 */
#include "platform/display/MonitorLayout.h"

#include <algorithm>
#include <mutex>

#include "platform/window/X11Window.h"

namespace tavlo::platform::ddraw {

namespace {

constexpr MonitorHandle kMonitorHandleBase = 0x4D000000;
constexpr size_t kMaxVirtualMonitors = 256;
// The first 12 bytes of every monitor's device GUID; the last 4 are the index.
constexpr uint8_t kGuidPrefix[12] = {0x7a, 0x61, 0x9e, 0x3c, 0x51, 0x0b, 0x4d, 0x2f,
                                     0xa4, 0x86, 0x13, 0xd0};

struct VirtualLayout {
    std::mutex mutex;
    std::vector<TavloRect> monitors; // empty: none set
};

VirtualLayout& TheVirtualLayout()
{
    static VirtualLayout layout;
    return layout;
}

bool ValidRect(const TavloRect& r)
{
    return r.right > r.left && r.bottom > r.top;
}

} // namespace

std::vector<TavloRect> CurrentMonitors()
{
    {
        // The inner scope releases the mutex before X11 is queried; the list is returned by value,
        // so callers hold no lock.
        VirtualLayout& v = TheVirtualLayout();
        std::lock_guard lock(v.mutex);
        if (!v.monitors.empty())
            return v.monitors;
    }
    std::vector<TavloRect> monitors;
    if (platform::X11Monitors(monitors) && !monitors.empty())
        return monitors;
    return {TavloRect{0, 0, 1920, 1080}};
}

MonitorHandle MonitorHandleAt(size_t index)
{
    return kMonitorHandleBase + index;
}

Guid MonitorGuidAt(size_t index)
{
    Guid g{};
    std::copy(std::begin(kGuidPrefix), std::end(kGuidPrefix), g.bytes);
    // The index is stored low byte first: 258 becomes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        g.bytes[12 + i] = uint8_t(index >> (8 * i));
    return g;
}

bool MonitorIndexOf(const Guid& guid, size_t& index)
{
    if (!std::equal(std::begin(kGuidPrefix), std::end(kGuidPrefix), guid.bytes))
        return false;
    // Must be cleared before the bytes are OR-ed in. Only the prefix is verified, so callers have
    // to range-check the result.
    index = 0;
    for (int i = 0; i < 4; ++i)
        index |= size_t(guid.bytes[12 + i]) << (8 * i);
    return true;
}

TavloRect BoundingRect(const std::vector<TavloRect>& monitors)
{
    // Starting from the first monitor rather than a zero rectangle keeps the origin out of the box
    // unless a monitor reaches it.
    TavloRect box = monitors.empty() ? TavloRect{} : monitors.front();
    for (const TavloRect& m : monitors) {
        box.left = std::min(box.left, m.left);
        box.top = std::min(box.top, m.top);
        box.right = std::max(box.right, m.right);
        box.bottom = std::max(box.bottom, m.bottom);
    }
    return box;
}

bool GetMonitorRect(MonitorHandle monitor, TavloRect& rect)
{
    // Rejects 0 and keeps the unsigned subtraction below from wrapping.
    if (monitor < kMonitorHandleBase)
        return false;
    const std::vector<TavloRect> monitors = CurrentMonitors();
    const size_t index = monitor - kMonitorHandleBase;
    if (index >= monitors.size())
        return false;
    rect = monitors[index];
    return true;
}

Result EnumerateDevices(EnumCallback callback, void* context)
{
    if (!callback)
        return kErrInvalidParams;
    if (!callback(nullptr, "Primary Display Driver", "display", context, 0))
        return kOk;
    // The callback runs on a copy with no lock held, so it may query or replace the layout itself.
    const std::vector<TavloRect> monitors = CurrentMonitors();
    for (size_t i = 0; i < monitors.size(); ++i) {
        const Guid guid = MonitorGuidAt(i);
        if (!callback(&guid, "Display", "display", context, MonitorHandleAt(i)))
            break;
    }
    return kOk;
}

} // namespace tavlo::platform::ddraw

extern "C" int32_t TavloPlatform_SetVirtualMonitors(const TavloRect* rects, int32_t count)
{
    using namespace tavlo::platform::ddraw;
    // A count of 0 is valid, even with null rects: it empties the virtual layout and so brings
    // back the X11 one.
    if (count < 0 || size_t(count) > kMaxVirtualMonitors || (count > 0 && !rects))
        return 0;
    std::vector<TavloRect> monitors(rects, rects + count);
    // One empty or inverted rectangle rejects the whole list, before the stored layout is touched.
    if (!std::all_of(monitors.begin(), monitors.end(), ValidRect))
        return 0;
    VirtualLayout& v = TheVirtualLayout();
    std::lock_guard lock(v.mutex);
    v.monitors = std::move(monitors);
    return 1;
}
