#pragma once
// Start-up and shut-down of the player.

namespace tavlo {

// Loading: constructs the port table and registers its destruction, runs
// OnProcessAttach (which brings up the enhancement libraries, whose managers register
// their own destruction), then registers OnProcessDetach. Exit handlers run in the
// reverse order, so unloading runs the detach steps, then destroys the managers,
// then the port table. Runs once per process; later calls do nothing.
void LibraryLoad();

// Defaults for all 129 ports, display devices recorded, enhancement libraries up.
int OnProcessAttach();
// Every port torn down, enhancement libraries down. Neither stops nor waits for a
// port's threads: a client stops its ports before it unloads the library.
void OnProcessDetach();

} // namespace tavlo
