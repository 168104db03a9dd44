#pragma once
// Starting, stopping and joining a port's threads, and the hold of its sound thread by
// the speed exports. Client threads call these at any time: every test, creation and
// taking of a thread object is made under the port's thread lock, which is never held
// while a thread is joined, so two stops never join one thread and a stop never waits
// for a thread that a play on another client thread keeps going.

#include <functional>

namespace tavlo {

struct PlayerPort;
class RunStop;

// The body of a port's play or sound thread, given its run's stop.
using PlayThreadBody = void (*)(PlayerPort& port, const RunStop& stop);
using SoundThreadBody = PlayThreadBody;

enum class StartResult { Started, AlreadyThere, Failed };

// Starts body as the port's play thread with a stop signal of its own, unless the port
// has a thread object (one that ended by itself counts until a stop takes it). prepare
// runs under the thread lock just before the thread is made, and only then. Runs of the
// port's thread begin in the order they were started, each once the one before it has
// ended.
StartResult StartPlayThread(PlayerPort& port, PlayThreadBody body,
                            const std::function<void()>& prepare);

// Raises the stop flag and the signal of the run it takes, then joins that run.
void StopPlayThread(PlayerPort& port);

// The same for the port's sound thread. A run waits for the end of the run before it
// (which a stop may still be joining), so that two runs never share the port's output.
StartResult StartSoundThread(PlayerPort& port, SoundThreadBody body,
                             const std::function<void()>& prepare);

// Releases a sound thread held by the speed exports, raises the sound stop flag and the
// signal of the run it takes (either ends a wait at the gate), then joins that run.
void StopSoundThread(PlayerPort& port);

// True on the port's own play or sound thread (a callback of that port): such a
// thread cannot wait for itself, so the exports that stop the port refuse there. A run
// that a stop has already taken and is joining is still the port's own.
bool OnPortThread(PlayerPort& port);

// True on the sound thread of any port, whose exports that end every port's sound
// would wait for it.
bool OnSoundThread();
// True on this port's sound thread.
bool OnSoundThreadOf(const PlayerPort& port);

bool HasPlayThread(PlayerPort& port);
bool HasSoundThread(PlayerPort& port);

// The speed exports: a sound thread that exists is held at its gate (and
// m_bSoundSuspended set), or let go (and m_bSoundSuspended cleared).
void SuspendSound(PlayerPort& port);
void ResumeSound(PlayerPort& port);

} // namespace tavlo
