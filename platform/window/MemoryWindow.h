#pragma once
// Memory windows: a pixel buffer at a screen position, and a message queue.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "TavloPlatform.h"

namespace tavlo::platform {

struct MemoryWindow {
    std::mutex mutex; // guards every field below
    TavloRect rect{};
    std::vector<uint32_t> pixels; // width x height, 0x00RRGGBB
    std::deque<TavloWindowMessage> messages;

    int32_t Width() const { return rect.right - rect.left; }
    int32_t Height() const { return rect.bottom - rect.top; }
};

// Memory window handles carry this tag bit, which no X11 window id has.
inline constexpr uintptr_t kMemoryWindowTag = uintptr_t(1) << 62;

inline bool IsMemoryWindowHandle(TAVLO_HWND window)
{
    return (window & kMemoryWindowTag) != 0;
}

// The window behind a handle, kept alive while the caller uses it; null when unknown.
std::shared_ptr<MemoryWindow> FindMemoryWindow(TAVLO_HWND window);

} // namespace tavlo::platform
