#pragma once
// The stop signal of one run of a port's play thread, shared by the run and the port.
//
// Tavlo_MP4Play_Stop raises the signal of the run it takes, so that a Tavlo_MP4Play_Play
// on another client thread, which clears the port's stop flag, never makes a run that is
// being stopped go on. Every pause of the play thread waits on the signal, so a stop
// ends it at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tavlo {

class StopSignal {
public:
    void Raise();
    bool IsRaised() const { return m_bRaised.load(std::memory_order_acquire); }
    // Waits until the deadline or the raise, whichever comes first.
    void WaitUntil(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_bRaised{false};
};

// The end of one run of a port's thread, which the next run of that thread waits for:
// runs of one thread follow one another in the order they were started, so a stopped
// run that has not begun yet never waits for a later one that goes on.
class RunEnd {
public:
    void Finish();
    // Waits without a time limit: the run is stopped or ends by itself.
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bDone = false;
};

class RunStop {
public:
    RunStop(const std::atomic<int32_t>& stopFlag, std::shared_ptr<StopSignal> signal)
        : m_stopFlag(&stopFlag), m_signal(std::move(signal))
    {
    }

    // The port's stop flag or this run's own signal is set.
    bool Asked() const
    {
        return m_stopFlag->load(std::memory_order_acquire) != 0 || m_signal->IsRaised();
    }

    // Pauses ms milliseconds, or until the deadline, less when a stop is asked meanwhile.
    // True when one is.
    bool Sleep(int64_t ms) const;
    bool SleepUntil(std::chrono::steady_clock::time_point deadline) const;

private:
    const std::atomic<int32_t>* m_stopFlag;
    std::shared_ptr<StopSignal> m_signal;
};

} // namespace tavlo
