/*
 * Picks the smallest rebuild that fits the held objects, testing their state, then size, window
 * and monitor, and returning at the first mismatch.
 */
#include "display/Rebuild.h"

#include "platform/window/Window.h"

namespace tavlo {

RebuildDecision DecideRebuild(const HeldObjects& held, TAVLO_HWND window, int32_t width,
                              int32_t height, const MonitorLayout& monitors)
{
    if (!held.usable)
        return {Rebuild::Device, true};
    if (held.surface.right != width || held.surface.bottom != height)
        return {Rebuild::Offscreen, false};
    // Reached only with an unchanged size: a new window that also brings a new size yields
    // Offscreen.
    if (window != held.window)
        return {Rebuild::Clipper, false};
    if (!IsOnSameMonitor(window, held.monitor, monitors))
        return {Rebuild::Device, false};
    return {};
}

bool IsOnSameMonitor(TAVLO_HWND window, int32_t monitor, const MonitorLayout& monitors)
{
    if (monitors.Count() < 2)
        return true;
    TavloRect rect{};
    if (!platform::GetWindowRect(window, rect))
        return true;
    // -1 is no layout entry, so it is settled before MonitorHolds is asked.
    if (monitor < 0)
        return MonitorHolding(monitors, rect) < 0;
    return MonitorHolds(monitors, monitor, rect);
}

} // namespace tavlo
