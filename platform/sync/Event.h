#pragma once
// Events with auto or manual reset, and a wait on either of two.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tavlo::platform {

// Wait times in milliseconds; kInfinite waits without a limit.
inline constexpr int32_t kInfinite = -1;

class Event {
public:
    enum class Mode { AutoReset, ManualReset };

    explicit Event(Mode mode, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event();

    void Set();
    void Reset();
    bool IsSet() const;

    // True when the event was signalled within the time; an auto-reset event is
    // consumed by the waiter that sees it.
    bool Wait(int32_t timeoutMs);

    // 0 when a was signalled, 1 when b was, -1 on timeout. When both are signalled
    // a wins, as the first handle of a multiple-object wait does.
    static int WaitAny(Event& a, Event& b, int32_t timeoutMs);

private:
    struct Waiter;

    bool TryConsumeLocked();
    bool TryConsume();
    void AddWaiter(Waiter* w);
    void RemoveWaiter(Waiter* w);

    const Mode m_mode;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signaled;
    std::vector<Waiter*> m_waiters;
};

} // namespace tavlo::platform
