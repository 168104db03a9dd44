#pragma once
// The keys of the window and the commands they give.

#include <X11/Xlib.h>

#include <optional>

#include "Session.h"

namespace tavlo_play {

// The command of a key symbol, with the modifiers already applied (XLookupString).
std::optional<Command> CommandOfKey(KeySym key);

} // namespace tavlo_play
