/*
 * Turns elapsed time into frame counts for the sink. The constructor starts a thread in Run, which
 * wakes at each tick and hands over the frames due since the last call; the destructor sets m_stop
 * under the mutex, wakes the thread and joins it.
 */
#include "platform/sound/ClockPump.h"

#include <chrono>

#include "platform/sound/SoundTypes.h"

namespace tavlo::platform {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::milliseconds(10);
} // namespace

ClockPump::ClockPump(Sink sink) : m_sink(std::move(sink)), m_thread([this] { Run(); }) {}

ClockPump::~ClockPump()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void ClockPump::Run()
{
    const auto start = Clock::now();
    uint64_t done = 0;
    for (uint64_t tick = 1;; ++tick) {
        {
            std::unique_lock lock(m_mutex);
            if (m_cv.wait_until(lock, start + tick * kTick, [this] { return m_stop; }))
                return;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        // Counted from the start, so rounding does not add up: at 8 kHz, 15 ms gives 120 frames in
        // total.
        const uint64_t due = uint64_t(elapsed.count()) * kMixRate / 1000000u;
        if (due > done) {
            m_sink(uint32_t(due - done));
            done = due;
        }
    }
}

} // namespace tavlo::platform
