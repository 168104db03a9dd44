#pragma once
// What a lock of the picture surface makes again before it locks: the first reason
// that holds decides, from the surfaces' state, the picture size, the window and the
// display device the window lies on.

#include <cstdint>

#include "TavloPlatform.h"
#include "display/Monitors.h"

namespace tavlo {

enum class Rebuild : uint8_t {
    Nothing,   // lock as set up
    Offscreen, // a new picture size: new off-screen surfaces (with several devices a new device)
    Clipper,   // a new window: every object kept, the clipper bound to the window
    Device,    // surfaces missing or lost, or the window on another device: everything anew
};

struct RebuildDecision {
    Rebuild rebuild = Rebuild::Nothing;
    // The surfaces were missing or lost: the lock is tried whatever the set-up gives.
    bool lost = false;

    bool operator==(const RebuildDecision&) const = default;
};

// The presenter's objects as a lock finds them.
struct HeldObjects {
    bool usable = false;    // picture and primary surfaces exist, neither lost as last found
    TavloRect surface{};    // {0, 0, width, height} of the off-screen surfaces
    TAVLO_HWND window = 0;  // the window they are set up for
    int32_t monitor = 0;    // the layout entry of their device; -1 for the default device
};

RebuildDecision DecideRebuild(const HeldObjects& held, TAVLO_HWND window, int32_t width,
                              int32_t height, const MonitorLayout& monitors);

// Whether the window still lies on the device of a layout entry. Always with fewer than
// two devices, and for a window whose rectangle cannot be read (the lost test finds it).
// The default device (-1), taken while the window straddled, is kept until one monitor
// holds the window wholly.
bool IsOnSameMonitor(TAVLO_HWND window, int32_t monitor, const MonitorLayout& monitors);

} // namespace tavlo
