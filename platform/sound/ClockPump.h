#pragma once
// Drives an output without a device of its own: a thread hands the sink the frames
// that the steady clock says have played, every 10 ms.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tavlo::platform {

class ClockPump {
public:
    using Sink = std::function<void(uint32_t frames)>;

    explicit ClockPump(Sink sink);
    ~ClockPump(); // the sink is not called after this returns
    ClockPump(const ClockPump&) = delete;
    ClockPump& operator=(const ClockPump&) = delete;

private:
    void Run();

    const Sink m_sink;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace tavlo::platform
