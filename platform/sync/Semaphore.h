#pragma once
// A counting semaphore with a maximum: a release beyond it fails and is not counted.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tavlo::platform {

class Semaphore {
public:
    Semaphore(int32_t initial, int32_t maximum);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds count; false, and nothing added, when the maximum would be passed.
    bool Release(int32_t count = 1);
    // True when a count was taken within the time (negative: no limit).
    bool Wait(int32_t timeoutMs);
    int32_t Count() const;
    int32_t Maximum() const { return m_maximum; }
    // Takes every count at once (used when a queue is cleared).
    void Drain();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int32_t m_count;
    const int32_t m_maximum;
};

} // namespace tavlo::platform
