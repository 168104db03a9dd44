/*
 * Counts permits between zero and the maximum under one mutex: Release adds and wakes, Wait sleeps
 * until the count is positive and takes one.
 */
#include "platform/sync/Semaphore.h"

#include <chrono>

namespace tavlo::platform {

Semaphore::Semaphore(int32_t initial, int32_t maximum)
    : m_count(initial < 0 ? 0 : (initial > maximum ? maximum : initial)), m_maximum(maximum)
{
}

bool Semaphore::Release(int32_t count)
{
    if (count <= 0)
        return false;
    std::lock_guard lock(m_mutex);
    // Subtracting keeps the test from overflowing; with 2 of 3 counted, a release of 2 fails as 2
    // > 1.
    if (count > m_maximum - m_count)
        return false;
    m_count += count;
    if (count == 1)
        m_cv.notify_one();
    else
        m_cv.notify_all();
    return true;
}

bool Semaphore::Wait(int32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    auto ready = [this] { return m_count > 0; };
    if (timeoutMs < 0)
        m_cv.wait(lock, ready);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return false;
    --m_count;
    return true;
}

int32_t Semaphore::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

void Semaphore::Drain()
{
    // Waiters stay asleep until the next Release.
    std::lock_guard lock(m_mutex);
    m_count = 0;
}

} // namespace tavlo::platform
