#pragma once
// X11 windows: a window handle that is not a memory window is an X11 window id on the
// display that DISPLAY names, reached through a connection of the calling thread's own.

#include <vector>

#include "TavloPlatform.h"

namespace tavlo::platform {

// The X server's monitors (XRandR), in screen coordinates; false without a server.
bool X11Monitors(std::vector<TavloRect>& monitors);

// The atom of the client messages that posted window messages become: data.l[0] is
// the message, l[1] wParam, l[2] lParam.
inline constexpr const char* kX11MessageAtom = "TAVLO_WINDOW_MESSAGE";

} // namespace tavlo::platform
