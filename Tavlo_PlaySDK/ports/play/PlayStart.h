#pragma once
// What Tavlo_MP4Play_Play and Tavlo_MP4Play_FastBack share: the window taken, the display
// and the sound set up for it, the stop and the pause cleared, and the play thread started
// unless the port has one.

#include <functional>

#include "TavloPlatform.h"

namespace tavlo {

struct PlayerPort;

// The display and sound set-up failures are made good when the play thread next locks
// the picture surface. modes sets what the export sets after the stop and pause are
// cleared; prepare runs when the port has no thread, just before one is made (outside
// the thread lock). A new thread chooses the sound port. False only when the thread
// cannot be made. All of it is one step against a stop's work after its joins.
bool StartPlay(PlayerPort& port, TAVLO_HWND window, const std::function<void()>& modes,
               const std::function<void()>& prepare);

} // namespace tavlo
