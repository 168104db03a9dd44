#pragma once
// Stopping a port: its threads ended, a recorded file rewound, the play settings
// that a stop clears cleared.

namespace tavlo {

struct PlayerPort;

void StopPort(PlayerPort& port);

} // namespace tavlo
