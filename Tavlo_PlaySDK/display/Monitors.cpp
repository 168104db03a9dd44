#include "display/Monitors.h"

namespace tavlo {

MonitorEntry g_MonitorTable[kMaxMonitors];
int32_t g_nMonitorCount = 0;

int32_t EnumMonitorCallback(const platform::ddraw::Guid* guid, const char*, const char*, void*,
                            platform::ddraw::MonitorHandle monitor)
{
    if (!guid || !monitor)
        return 1;
    if (g_nMonitorCount >= kMaxMonitors)
        return 0;
    g_MonitorTable[g_nMonitorCount] = MonitorEntry{*guid, monitor};
    ++g_nMonitorCount;
    return g_nMonitorCount < kMaxMonitors ? 1 : 0;
}

void EnumerateMonitors()
{
    g_nMonitorCount = 0;
    platform::ddraw::EnumerateDevices(EnumMonitorCallback, nullptr);
}

} // namespace tavlo
