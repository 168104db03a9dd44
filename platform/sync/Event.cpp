/*
 * Implements events on a mutex and a condition variable, plus a wait on two events at once. Wait
 * sleeps on the event's own condition variable, while WaitAny registers one stack-held waiter with
 * both events and sleeps on that. Set marks the event first and then wakes both sorts of sleeper;
 * being woken only means looking again, since the signal itself is taken under the event's mutex.
 */
#include "platform/sync/Event.h"

#include <algorithm>
#include <chrono>

namespace tavlo::platform {

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineFor(int32_t timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}
} // namespace

// A multi-object waiter: registered with both events, poked by either Set.
// Lock order: an event's mutex, then the waiter's; WaitAny never holds the waiter's
// mutex while it takes an event's.
struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool poked = false;
};

Event::Event(Mode mode, bool initiallySet) : m_mode(mode), m_signaled(initiallySet) {}

Event::~Event() = default;

void Event::Set()
{
    std::lock_guard lock(m_mutex);
    m_signaled = true;
    if (m_mode == Mode::ManualReset)
        m_cv.notify_all();
    else
        m_cv.notify_one();
    // Done under m_mutex, so RemoveWaiter cannot finish, nor the waiter's stack frame end, while
    // it is being poked.
    for (Waiter* w : m_waiters) {
        std::lock_guard wl(w->mutex);
        w->poked = true;
        w->cv.notify_one();
    }
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    m_signaled = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_signaled;
}

bool Event::TryConsumeLocked()
{
    if (!m_signaled)
        return false;
    if (m_mode == Mode::AutoReset)
        m_signaled = false;
    return true;
}

bool Event::TryConsume()
{
    std::lock_guard lock(m_mutex);
    return TryConsumeLocked();
}

bool Event::Wait(int32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (timeoutMs < 0) {
        m_cv.wait(lock, [this] { return m_signaled; });
    } else if (!m_cv.wait_until(lock, DeadlineFor(timeoutMs), [this] { return m_signaled; })) {
        return false;
    }
    // The predicate held and the lock is still owned, so this returns true.
    return TryConsumeLocked();
}

void Event::AddWaiter(Waiter* w)
{
    std::lock_guard lock(m_mutex);
    m_waiters.push_back(w);
}

void Event::RemoveWaiter(Waiter* w)
{
    std::lock_guard lock(m_mutex);
    // Erases every entry of w, since WaitAny given the same event twice adds two.
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), w), m_waiters.end());
}

int Event::WaitAny(Event& a, Event& b, int32_t timeoutMs)
{
    Waiter waiter;
    a.AddWaiter(&waiter);
    b.AddWaiter(&waiter);
    const auto deadline = DeadlineFor(timeoutMs);
    int result = -1;
    for (;;) {
        {
            std::lock_guard wl(waiter.mutex);
            // Cleared before the events are tested: a Set after the tests leaves it true, and the
            // wait below returns at once.
            waiter.poked = false;
        }
        if (a.TryConsume()) {
            result = 0;
            break;
        }
        if (b.TryConsume()) {
            result = 1;
            break;
        }
        // Another waiter may have taken the signal after a poke, in which case the loop comes back
        // here with the same deadline.
        std::unique_lock wl(waiter.mutex);
        if (timeoutMs < 0) {
            waiter.cv.wait(wl, [&] { return waiter.poked; });
        } else if (!waiter.cv.wait_until(wl, deadline, [&] { return waiter.poked; })) {
            break;
        }
    }
    a.RemoveWaiter(&waiter);
    b.RemoveWaiter(&waiter);
    return result;
}

} // namespace tavlo::platform
