#pragma once
// The port's play thread. A run (PlayRun) owns the port's decoder instance and what its
// steps share, and passes it to every step; each turn of its loop serves the requests
// that client threads leave in the port, the pause and fast-back play, and otherwise
// plays on.

namespace tavlo {

struct PlayerPort;
class RunStop;

// The thread's body (PortThreads starts it): it ends when a stop is asked or a step
// reports that it saw one.
void PlayThreadProc(PlayerPort& port, const RunStop& stop);

} // namespace tavlo
