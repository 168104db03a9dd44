#include "ports/HoldGate.h"

#include "ports/RunStop.h"

namespace tavlo {

void HoldGate::Close()
{
    std::lock_guard lock(m_mutex);
    m_bOpen = false;
}

void HoldGate::Open()
{
    {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
    }
    m_cv.notify_all();
}

bool HoldGate::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_bOpen;
}

template <typename Asked>
bool HoldGate::PassUnless(Asked asked)
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_bOpen || asked(); });
    return m_bOpen;
}

bool HoldGate::Pass(const std::atomic<int32_t>& stop)
{
    return PassUnless([&] { return stop.load(std::memory_order_acquire) != 0; });
}

bool HoldGate::Pass(const RunStop& stop)
{
    return PassUnless([&] { return stop.Asked(); });
}

void HoldGate::Wake()
{
    // Taking the mutex orders the flag the caller raised before a waiter's next test:
    // a waiter is either before its test (and sees the flag) or blocked (and is woken).
    { std::lock_guard lock(m_mutex); }
    m_cv.notify_all();
}

} // namespace tavlo
