#include "ports/threads/PortThreads.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "ports/PlayerPort.h"
#include "ports/RunStop.h"

namespace tavlo {

namespace {

using ThreadLock = std::lock_guard<std::mutex>;

// The port whose sound thread, or play thread, this is; null on every other thread.
// Each stays set while a stop that has taken the thread object joins it.
thread_local const PlayerPort* t_pSoundPort = nullptr;
thread_local const PlayerPort* t_pPlayPort = nullptr;
// The port whose file this thread opens, whose FileRefCallBack may run here.
thread_local const PlayerPort* t_pOpeningPort = nullptr;

// The port's own play or sound thread.
bool OnOwnThread(PlayerPort& port)
{
    if (t_pSoundPort == &port || t_pPlayPort == &port)
        return true;
    const std::thread::id self = std::this_thread::get_id();
    ThreadLock lock(port.m_Play.m_csThreads);
    return port.m_Play.m_hPlayThread.get_id() == self ||
           port.m_Audio.m_hSoundThread.get_id() == self;
}

// Where one kind of thread of a port lives: its object, its run's stop signal and the
// end of the last run started (all under the port's thread lock), and the stop flag
// that ends it.
struct ThreadSlot {
    std::thread& thread;
    std::shared_ptr<StopSignal>& signal;
    std::atomic<int32_t>& stopFlag;
    std::shared_ptr<RunEnd>& lastRun;
};

// Marks the run's end however its body leaves.
struct FinishOnExit {
    RunEnd& end;
    ~FinishOnExit() { end.Finish(); }
};

ThreadSlot PlaySlot(PlayerPort& port)
{
    PortPlay& play = port.m_Play;
    return {play.m_hPlayThread, play.m_pRunStop, play.m_bStopPlay, play.m_pLastRun};
}

ThreadSlot SoundSlot(PlayerPort& port)
{
    PortAudio& audio = port.m_Audio;
    return {audio.m_hSoundThread, audio.m_pSoundRunStop, audio.m_bStopSound, audio.m_pLastSoundRun};
}

StartResult Start(PlayerPort& port, ThreadSlot slot, PlayThreadBody body,
                  const std::function<void()>& prepare, bool sound)
{
    ThreadLock lock(port.m_Play.m_csThreads);
    if (slot.thread.joinable())
        return StartResult::AlreadyThere;
    prepare();
    auto signal = std::make_shared<StopSignal>();
    const RunStop stop(slot.stopFlag, signal);
    auto end = std::make_shared<RunEnd>();
    if (!sound)
        ++port.m_Play.m_nPlayStarts;
    try {
        slot.thread = std::thread([&port, body, stop, sound, before = slot.lastRun, end]() mutable {
            (sound ? t_pSoundPort : t_pPlayPort) = &port;
            const FinishOnExit finish{*end};
            if (before) {
                before->Wait();
                before.reset();
            }
            body(port, stop);
        });
    } catch (const std::system_error&) {
        return StartResult::Failed;
    }
    slot.signal = std::move(signal);
    slot.lastRun = std::move(end);
    return StartResult::Started;
}

// Takes the thread and its signal out under the lock (after before, run there too),
// raises the signal and joins the thread outside it.
template <typename Before>
void Stop(PlayerPort& port, ThreadSlot slot, Before before)
{
    std::thread thread;
    std::shared_ptr<StopSignal> signal;
    {
        ThreadLock lock(port.m_Play.m_csThreads);
        before();
        thread = std::move(slot.thread);
        signal = std::move(slot.signal);
    }
    if (signal)
        signal->Raise();
    if (thread.joinable())
        thread.join();
}

} // namespace

StartResult StartPlayThread(PlayerPort& port, PlayThreadBody body,
                            const std::function<void()>& prepare)
{
    return Start(port, PlaySlot(port), body, prepare, false);
}

PlayThreadStop::PlayThreadStop(PlayerPort& port) : m_port(port), m_done(std::make_shared<RunEnd>())
{
    PortPlay& play = port.m_Play;
    play.m_bStopPlay.store(1, std::memory_order_release);
    std::shared_ptr<StopSignal> signal;
    {
        ThreadLock lock(play.m_csThreads);
        m_thread = std::move(play.m_hPlayThread);
        signal = std::move(play.m_pRunStop);
        // The taken run's end, or a stop before this one that took it.
        m_before = std::move(play.m_pLastRun);
        play.m_pLastRun = m_done;
        m_nStartsAtTake = play.m_nPlayStarts;
    }
    if (signal)
        signal->Raise();
}

void PlayThreadStop::Join()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_before)
        m_before->Wait();
    m_before.reset();
}

bool PlayThreadStop::StartedSince() const
{
    ThreadLock lock(m_port.m_Play.m_csThreads);
    return m_port.m_Play.m_nPlayStarts != m_nStartsAtTake;
}

void PlayThreadStop::Done()
{
    if (m_done) {
        m_done->Finish();
        m_done.reset();
    }
}

void StopPlayThread(PlayerPort& port)
{
    PlayThreadStop stop(port);
    stop.Join();
}

std::unique_lock<std::mutex> LockStarts(PlayerPort& port)
{
    if (OnOwnThread(port))
        return {};
    return std::unique_lock(port.m_Play.m_csStarts);
}

StartResult StartSoundThread(PlayerPort& port, SoundThreadBody body,
                             const std::function<void()>& prepare)
{
    return Start(port, SoundSlot(port), body, prepare, true);
}

void StopSoundThread(PlayerPort& port)
{
    PortAudio& audio = port.m_Audio;
    Stop(port, SoundSlot(port), [&] {
        if (audio.m_bSoundSuspended.load() && audio.m_hSoundThread.joinable()) {
            audio.m_SoundGate.Open();
            audio.m_bSoundSuspended = 0;
        }
        audio.m_bStopSound.store(1, std::memory_order_release);
        audio.m_SoundGate.Wake();
    });
    // The run's signal is raised now: a run at the gate looks at it again.
    audio.m_SoundGate.Wake();
}

bool OnSoundThread()
{
    return t_pSoundPort != nullptr || t_pOpeningPort != nullptr;
}

bool OnSoundThreadOf(const PlayerPort& port)
{
    return t_pSoundPort == &port || t_pOpeningPort == &port;
}

bool OnPortThread(PlayerPort& port)
{
    // A stop moves the thread object out of the port before it joins it: the run it
    // waits for knows itself by its mark.
    return t_pOpeningPort == &port || OnOwnThread(port);
}

FileOpening::FileOpening(const PlayerPort& port) : m_pBefore(t_pOpeningPort)
{
    t_pOpeningPort = &port;
}

FileOpening::~FileOpening()
{
    t_pOpeningPort = m_pBefore;
}

bool HasPlayThread(PlayerPort& port)
{
    ThreadLock lock(port.m_Play.m_csThreads);
    return port.m_Play.m_hPlayThread.joinable();
}

bool HasSoundThread(PlayerPort& port)
{
    ThreadLock lock(port.m_Play.m_csThreads);
    return port.m_Audio.m_hSoundThread.joinable();
}

void DecideSoundHold(PlayerPort& port, const std::function<std::optional<bool>()>& decide)
{
    PortAudio& audio = port.m_Audio;
    ThreadLock lock(port.m_Play.m_csThreads);
    const std::optional<bool> hold = decide();
    if (!hold || !audio.m_hSoundThread.joinable() || (audio.m_bSoundSuspended.load() != 0) == *hold)
        return;
    if (*hold)
        audio.m_SoundGate.Close();
    else
        audio.m_SoundGate.Open();
    audio.m_bSoundSuspended = *hold ? 1 : 0;
}

void SuspendSound(PlayerPort& port)
{
    DecideSoundHold(port, [] { return true; });
}

void ResumeSound(PlayerPort& port)
{
    DecideSoundHold(port, [] { return false; });
}

} // namespace tavlo
