#pragma once
// The monitors: a virtual layout set through the platform API, else the X server's,
// else one 1920 x 1080 monitor at 0, 0.

#include <cstdint>
#include <vector>

#include "TavloPlatform.h"
#include "platform/display/DirectDraw.h"

namespace tavlo::platform::ddraw {

std::vector<TavloRect> CurrentMonitors();

// The handle and GUID of the monitor at an index of the layout, and back.
MonitorHandle MonitorHandleAt(size_t index);
Guid MonitorGuidAt(size_t index);
bool MonitorIndexOf(const Guid& guid, size_t& index);

// The rectangle that holds every monitor.
TavloRect BoundingRect(const std::vector<TavloRect>& monitors);

} // namespace tavlo::platform::ddraw
