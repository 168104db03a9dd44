#pragma once
// The process-wide sound port, whose clocks the synchronisation rule follows, chosen when
// a port starts to play.

namespace tavlo {

struct PlayerPort;

// With a sound thread on the port: the lowest client port whose stream is video and
// audio, or this port when none is. Without: this port.
void ChooseSoundPort(PlayerPort& port);

} // namespace tavlo
