#pragma once
// The stop signal of one run of a port's play thread, shared by the run and the port.
//
// Tavlo_MP4Play_Stop raises the signal of the run it takes, so that a Tavlo_MP4Play_Play
// on another client thread, which clears the port's stop flag, never makes a run that is
// being stopped go on. Every pause of the play thread waits on the signal, so a stop
// ends it at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/sync/Event.h"

namespace tavlo {

class RunStop {
public:
    RunStop(const std::atomic<int32_t>& stopFlag, std::shared_ptr<platform::Event> signal)
        : m_stopFlag(&stopFlag), m_signal(std::move(signal))
    {
    }

    // The port's stop flag or this run's own signal is set.
    bool Asked() const
    {
        return m_stopFlag->load(std::memory_order_acquire) != 0 || m_signal->IsSet();
    }

    // Pauses ms milliseconds, less when a stop is asked meanwhile. True when it is.
    bool Sleep(int64_t ms) const
    {
        if (ms > 0 && !Asked())
            m_signal->Wait(int32_t(ms));
        return Asked();
    }

private:
    const std::atomic<int32_t>* m_stopFlag;
    std::shared_ptr<platform::Event> m_signal;
};

} // namespace tavlo
