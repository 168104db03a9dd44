#include "ports/PortThreads.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "ports/PlayerPort.h"
#include "ports/RunStop.h"

namespace tavlo {

namespace {

using ThreadLock = std::lock_guard<std::mutex>;

// The port whose play or sound thread the calling thread is; null on other threads.
thread_local const PlayerPort* t_ownPort = nullptr;

// A play run's turn: waited for before the body, handed on after it.
class RunTurn {
public:
    RunTurn(PortPlay& play, uint64_t turn) : m_play(play)
    {
        std::unique_lock lock(play.m_csRun);
        play.m_cvRun.wait(lock, [&] { return play.m_nRunTurn == turn; });
    }
    ~RunTurn()
    {
        {
            std::lock_guard lock(m_play.m_csRun);
            ++m_play.m_nRunTurn;
        }
        m_play.m_cvRun.notify_all();
    }
    RunTurn(const RunTurn&) = delete;
    RunTurn& operator=(const RunTurn&) = delete;

private:
    PortPlay& m_play;
};

void Join(std::thread& thread)
{
    if (thread.joinable())
        thread.join();
}

} // namespace

StartResult StartPlayThread(PlayerPort& port, PlayThreadBody body,
                            const std::function<void()>& prepare)
{
    PortPlay& play = port.m_Play;
    ThreadLock lock(play.m_csThreads);
    if (play.m_hPlayThread.joinable())
        return StartResult::AlreadyThere;
    prepare();
    auto signal = std::make_shared<StopSignal>();
    const RunStop stop(play.m_bStopPlay, signal);
    const uint64_t turn = play.m_nRunsMade;
    try {
        play.m_hPlayThread = std::thread([&port, body, stop, turn] {
            const PortThreadMark mark(port);
            const RunTurn run(port.m_Play, turn);
            body(port, stop);
        });
    } catch (const std::system_error&) {
        return StartResult::Failed;
    }
    ++play.m_nRunsMade;
    play.m_pRunStop = std::move(signal);
    return StartResult::Started;
}

void StopPlayThread(PlayerPort& port)
{
    PortPlay& play = port.m_Play;
    play.m_bStopPlay.store(1, std::memory_order_release);
    std::thread thread;
    std::shared_ptr<StopSignal> signal;
    {
        ThreadLock lock(play.m_csThreads);
        thread = std::move(play.m_hPlayThread);
        signal = std::move(play.m_pRunStop);
    }
    if (signal)
        signal->Raise();
    Join(thread);
}

void StopSoundThread(PlayerPort& port)
{
    PortAudio& audio = port.m_Audio;
    std::thread thread;
    {
        ThreadLock lock(port.m_Play.m_csThreads);
        if (audio.m_bSoundSuspended.load() && audio.m_hSoundThread.joinable()) {
            audio.m_SoundGate.Open();
            audio.m_bSoundSuspended = 0;
        }
        audio.m_bStopSound.store(1, std::memory_order_release);
        audio.m_SoundGate.Wake();
        thread = std::move(audio.m_hSoundThread);
    }
    Join(thread);
}

PortThreadMark::PortThreadMark(const PlayerPort& port) : m_previous(t_ownPort)
{
    t_ownPort = &port;
}

PortThreadMark::~PortThreadMark()
{
    t_ownPort = m_previous;
}

bool OnPortThread(PlayerPort& port)
{
    // A stop moves the thread object out of the port before it joins it, so the run it
    // is waiting for must know itself by its mark.
    if (t_ownPort == &port)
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
