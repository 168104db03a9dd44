#pragma once
// Stopping a port: its threads ended, a recorded file rewound, the play settings
// that a stop clears cleared. Refused (false, nothing done) on the port's own play or
// sound thread, which cannot wait for itself.

namespace tavlo {

struct PlayerPort;

bool StopPort(PlayerPort& port);

} // namespace tavlo
