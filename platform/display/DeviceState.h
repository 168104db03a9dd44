#pragma once
// What a device's surfaces share: the screen area the device stands for and the
// window of its cooperative level.

#include <atomic>

#include "TavloPlatform.h"

namespace tavlo::platform::ddraw {

struct DeviceState {
    TavloRect screen{};                 // the device's screen, in screen coordinates
    std::atomic<TAVLO_HWND> window{0};  // cooperative level; 0 before it is set
};

} // namespace tavlo::platform::ddraw
