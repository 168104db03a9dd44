#pragma once
// Window services the player calls: the screen rectangle and posted messages.

#include <cstdint>

#include "TavloPlatform.h"

namespace tavlo::platform {

bool GetWindowRect(TAVLO_HWND window, TavloRect& rect);
// The rectangle to present into: the same, where the window system tells of changes
// learnt from what it told rather than asked anew (see WindowBackend::presentRect).
bool GetPresentRect(TAVLO_HWND window, TavloRect& rect);
bool PostWindowMessage(TAVLO_HWND window, uint32_t message, uintptr_t wParam, uintptr_t lParam);
bool IsWindow(TAVLO_HWND window);

} // namespace tavlo::platform
