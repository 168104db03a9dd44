#pragma once
// Stand-ins for a port's play and sound threads, started through the port's own starts
// (StartPlayThread, StartSoundThread), so that the port's stops end and join them as
// they do the real ones.

#include "ports/threads/PortThreads.h"

namespace tavlo {
class RunStop;
}

namespace tavlo::test {

// Does nothing until its run is stopped: the port plays, and nothing serves its
// requests.
void IdleUntilStopped(PlayerPort& port, const RunStop& stop);

// Passes the port's sound gate at the head of every pass, and counts the pass, until
// its run is stopped.
void PassSoundGate(PlayerPort& port, const RunStop& stop);
// The passes that PassSoundGate has made on the port.
int SoundGatePasses(PlayerPort& port);

// The port's stop flag cleared, body started as its play or sound thread.
StartResult StartPlayStandIn(PlayerPort& port, PlayThreadBody body = IdleUntilStopped);
StartResult StartSoundStandIn(PlayerPort& port, SoundThreadBody body = PassSoundGate);

} // namespace tavlo::test
