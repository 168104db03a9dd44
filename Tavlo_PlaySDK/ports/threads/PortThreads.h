#pragma once
// Starting, stopping and joining a port's threads, and the hold of its sound thread by
// the speed exports. Client threads call these at any time: every test, creation and
// taking of a thread object is made under the port's thread lock, which is never held
// while a thread is joined, so two stops never join one thread and a stop never waits
// for a thread that a play on another client thread keeps going.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tavlo {

struct PlayerPort;
class RunStop;
class RunEnd;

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

// A stop of the port's play thread in two halves. The constructor raises the stop flag
// and the signal of the run it takes, and takes that run; the runs started after it
// begin only once the stop is done (Done, or the end of the object), so that what the
// stop does after the join comes before them.
class PlayThreadStop {
public:
    explicit PlayThreadStop(PlayerPort& port);
    ~PlayThreadStop() { Done(); }
    PlayThreadStop(const PlayThreadStop&) = delete;
    PlayThreadStop& operator=(const PlayThreadStop&) = delete;

    // Joins the run taken, then waits for a stop before this one that is still ending.
    void Join();
    // A play thread was started since the take.
    bool StartedSince() const;
    void Done();

private:
    PlayerPort& m_port;
    std::thread m_thread;
    std::shared_ptr<RunEnd> m_before;
    std::shared_ptr<RunEnd> m_done;
    uint32_t m_nStartsAtTake = 0;
};

// A whole stop: raised, taken, joined and done.
void StopPlayThread(PlayerPort& port);

// The port's start lock, which orders the client threads' starts of the play thread with
// the parts of a stop around its joins. Not taken on the port's own threads (a callback
// that starts its port), which a stop may be joining: empty there.
std::unique_lock<std::mutex> LockStarts(PlayerPort& port);

// The same for the port's sound thread. A run waits for the end of the run before it
// (which a stop may still be joining), so that two runs never share the port's output.
StartResult StartSoundThread(PlayerPort& port, SoundThreadBody body,
                             const std::function<void()>& prepare);

// Releases a sound thread held by the speed exports, raises the sound stop flag and the
// signal of the run it takes (either ends a wait at the gate), then joins that run.
void StopSoundThread(PlayerPort& port);

// True on the port's own play or sound thread (a callback of that port): such a
// thread cannot wait for itself, so the exports that stop the port refuse there. A run
// that a stop has already taken and is joining is still the port's own. True also in
// the port's FileRefCallBack, which runs holding the reader's mutex that the port's sound
// thread waits on for its next frame.
bool OnPortThread(PlayerPort& port);

// True on the sound thread of any port, or in any port's FileRefCallBack: the exports
// that end every port's sound would wait there for a thread that waits for this one.
bool OnSoundThread();
// True on this port's sound thread, or in its FileRefCallBack.
bool OnSoundThreadOf(const PlayerPort& port);

// Marks the calling thread, for the length of a scope, as the one that opens the
// port's recorded file (whose FileRefCallBack runs on it).
class FileOpening {
public:
    explicit FileOpening(const PlayerPort& port);
    ~FileOpening();
    FileOpening(const FileOpening&) = delete;
    FileOpening& operator=(const FileOpening&) = delete;

private:
    const PlayerPort* m_pBefore;
};

bool HasPlayThread(PlayerPort& port);
bool HasSoundThread(PlayerPort& port);

// The speed exports: a sound thread that exists is held at its gate (and
// m_bSoundSuspended set), or let go (and m_bSoundSuspended cleared).
void SuspendSound(PlayerPort& port);
void ResumeSound(PlayerPort& port);
// The same, decided under the thread lock: decide may change the speed, and gives
// whether the sound thread is held (true), let go (false) or left as it is, so that a
// change of the speed and the hold that goes with it are one step for other threads.
void DecideSoundHold(PlayerPort& port, const std::function<std::optional<bool>()>& decide);

} // namespace tavlo
