#pragma once
// The display devices attached at load: a GUID and a monitor per device, and the
// layout through which a presenter chooses among them.

#include <cstdint>

#include "TavloPlatform.h"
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

// The display devices a presenter chooses among, by index: how many there are, the
// screen rectangle of each one's monitor (read when asked, so it follows the monitor)
// and the GUID to create a device on it.
class MonitorLayout {
public:
    virtual int32_t Count() const = 0;
    virtual bool Rect(int32_t index, TavloRect& rect) const = 0;
    virtual platform::ddraw::Guid DeviceGuid(int32_t index) const = 0;

protected:
    ~MonitorLayout() = default;
};

// The table above as a layout.
const MonitorLayout& LoadedMonitors();

// Whether the monitor of an entry holds the window rectangle wholly.
bool MonitorHolds(const MonitorLayout& monitors, int32_t index, const TavloRect& window);

// The first entry whose monitor holds the window rectangle wholly, that monitor's
// rectangle in *rect; -1 when none does.
int32_t MonitorHolding(const MonitorLayout& monitors, const TavloRect& window,
                       TavloRect* rect = nullptr);

} // namespace tavlo
