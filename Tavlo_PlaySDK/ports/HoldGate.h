#pragma once
// The hold gate of a port's sound thread, which stands in for suspending it: the speed
// exports close the gate, the thread waits at it at the head of its pass (where it holds
// no lock) and goes on from there when the gate opens. A stop ends the wait too.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tavlo {

class RunStop;

class HoldGate {
public:
    void Close();
    void Open();
    bool IsOpen() const;

    // Waits while the gate is closed and stop is 0. True when the gate let the waiter
    // through, false when a stop ended the wait.
    bool Pass(const std::atomic<int32_t>& stop);
    // The same for a run of the sound thread: its port's stop flag or its own signal.
    bool Pass(const RunStop& stop);

    // A stop flag has been raised: the waiters look at it again.
    void Wake();

private:
    template <typename Asked>
    bool PassUnless(Asked asked);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = true;
};

} // namespace tavlo
