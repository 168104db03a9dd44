#include "ports/PortThreads.h"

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

void StopPlayThread(PlayerPort& port)
{
    port.m_Play.m_bStopPlay.store(1, std::memory_order_release);
    Stop(port, PlaySlot(port), [] {});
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
    return t_pSoundPort != nullptr;
}

bool OnSoundThreadOf(const PlayerPort& port)
{
    return t_pSoundPort == &port;
}

bool OnPortThread(PlayerPort& port)
{
    // A stop moves the thread object out of the port before it joins it: the run it
    // waits for knows itself by its mark.
    if (OnSoundThreadOf(port) || t_pPlayPort == &port)
        return true;
    const std::thread::id self = std::this_thread::get_id();
    ThreadLock lock(port.m_Play.m_csThreads);
    return port.m_Play.m_hPlayThread.get_id() == self ||
           port.m_Audio.m_hSoundThread.get_id() == self;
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

void SuspendSound(PlayerPort& port)
{
    PortAudio& audio = port.m_Audio;
    ThreadLock lock(port.m_Play.m_csThreads);
    if (audio.m_hSoundThread.joinable() && !audio.m_bSoundSuspended.load()) {
        audio.m_SoundGate.Close();
        audio.m_bSoundSuspended = 1;
    }
}

void ResumeSound(PlayerPort& port)
{
    PortAudio& audio = port.m_Audio;
    ThreadLock lock(port.m_Play.m_csThreads);
    if (audio.m_hSoundThread.joinable() && audio.m_bSoundSuspended.load()) {
        audio.m_SoundGate.Open();
        audio.m_bSoundSuspended = 0;
    }
}

} // namespace tavlo
