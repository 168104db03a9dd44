#pragma once
// What a device's surfaces share: the screen area the device stands for, the window
// of its cooperative level with the backend bound to it, and whether that window has
// been found gone (which loses every surface of the device).

#include <atomic>

#include "TavloPlatform.h"
#include "platform/window/WindowBackend.h"

namespace tavlo::platform::ddraw {

struct DeviceState {
    TavloRect screen{};                 // the device's screen, in screen coordinates
    std::atomic<TAVLO_HWND> window{0};  // cooperative level; 0 before it is set
    std::atomic<const WindowBackend*> backend{nullptr}; // the window's, stored before it
    std::atomic<bool> windowGone{false};
};

} // namespace tavlo::platform::ddraw
