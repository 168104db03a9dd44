#pragma once
// The display devices attached at load: a GUID and a monitor per device.

#include <cstdint>

#include "platform/display/DirectDraw.h"

namespace tavlo {

inline constexpr int32_t kMaxMonitors = 64;

struct MonitorEntry {
    platform::ddraw::Guid guid;
    platform::ddraw::MonitorHandle monitor;
};

// Filled once at load, read-only afterwards.
extern MonitorEntry g_MonitorTable[kMaxMonitors];
extern int32_t g_nMonitorCount;

// Records a device that has both a GUID and a monitor; 0 (stop) once the table is full.
int32_t EnumMonitorCallback(const platform::ddraw::Guid* guid, const char* description,
                            const char* driverName, void* context, platform::ddraw::MonitorHandle monitor);

// Fills the table from the display-device enumeration (load).
void EnumerateMonitors();

} // namespace tavlo
