/*
 * Lets a run pause in a way that its stop signal cuts short, and lets one run wait until another
 * has finished.
 */
#include "ports/RunStop.h"

namespace tavlo {

void StopSignal::Raise()
{
    {
        // Set under the mutex, so that a raise cannot fall between a waiter's test and its sleep
        // and be missed.
        std::lock_guard lock(m_mutex);
        m_bRaised.store(true, std::memory_order_release);
    }
    m_cv.notify_all();
}

void StopSignal::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    m_cv.wait_until(lock, deadline, [&] { return m_bRaised.load(std::memory_order_acquire); });
}

void RunEnd::Finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_bDone = true;
    }
    m_cv.notify_all();
}

void RunEnd::Wait()
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_bDone; });
}

bool RunStop::Sleep(int64_t ms) const
{
    return SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

bool RunStop::SleepUntil(std::chrono::steady_clock::time_point deadline) const
{
    // Only the signal wakes this wait; the port's stop flag is tested just before and after it.
    if (!Asked() && std::chrono::steady_clock::now() < deadline)
        m_signal->WaitUntil(deadline);
    return Asked();
}

} // namespace tavlo
