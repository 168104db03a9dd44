/*
 * Enumeration fills a global table, and a stateless layout object reads it back for the two
 * containment queries. Nothing locks the table, so EnumerateMonitors must finish before other
 * threads query it.
 */
#include "display/Monitors.h"

#include <algorithm>

namespace tavlo {

MonitorEntry g_MonitorTable[kMaxMonitors];
int32_t g_nMonitorCount = 0;

int32_t EnumMonitorCallback(const platform::ddraw::Guid* guid, const char*, const char*, void*,
                            platform::ddraw::MonitorHandle monitor)
{
    // A skipped entry returns 1, so the enumeration goes on to the next device.
    if (!guid || !monitor)
        return 1;
    if (g_nMonitorCount >= kMaxMonitors)
        return 0;
    g_MonitorTable[g_nMonitorCount] = MonitorEntry{*guid, monitor};
    ++g_nMonitorCount;
    // Storing the 64th entry already returns 0, which ends the enumeration.
    return g_nMonitorCount < kMaxMonitors ? 1 : 0;
}

void EnumerateMonitors()
{
    g_nMonitorCount = 0;
    platform::ddraw::EnumerateDevices(EnumMonitorCallback, nullptr);
}

namespace {

class LoadedMonitorTable final : public MonitorLayout {
public:
    int32_t Count() const override { return std::clamp(g_nMonitorCount, 0, kMaxMonitors); }

    bool Rect(int32_t index, TavloRect& rect) const override
    {
        return index >= 0 && index < Count() &&
               platform::ddraw::GetMonitorRect(g_MonitorTable[index].monitor, rect);
    }

    platform::ddraw::Guid DeviceGuid(int32_t index) const override
    {
        return index >= 0 && index < Count() ? g_MonitorTable[index].guid : platform::ddraw::Guid{};
    }
};

bool Inside(const TavloRect& window, const TavloRect& monitor)
{
    // Touching edges count as inside: a window spanning 0 to 1920 fits a monitor spanning 0 to
    // 1920, but one spanning 1900 to 2000 does not.
    return window.left >= monitor.left && window.top >= monitor.top &&
           window.right <= monitor.right && window.bottom <= monitor.bottom;
}

} // namespace

const MonitorLayout& LoadedMonitors()
{
    static const LoadedMonitorTable table;
    return table;
}

bool MonitorHolds(const MonitorLayout& monitors, int32_t index, const TavloRect& window)
{
    TavloRect monitor{};
    // With the loaded table, index -1 (no monitor found) fails in Rect and gives false.
    return monitors.Rect(index, monitor) && Inside(window, monitor);
}

int32_t MonitorHolding(const MonitorLayout& monitors, const TavloRect& window, TavloRect* rect)
{
    for (int32_t i = 0; i < monitors.Count(); ++i) {
        TavloRect monitor{};
        if (monitors.Rect(i, monitor) && Inside(window, monitor)) {
            if (rect)
                *rect = monitor;
            return i;
        }
    }
    return -1;
}

} // namespace tavlo
