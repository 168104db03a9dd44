#pragma once
// Holding a callback's thread where a test wants it, with bounded waits on both sides.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavlo::test {

// A callback thread held until released, once armed.
struct Hold {
    // Called on the thread to hold: once armed, waits there (bounded) until released.
    // True when it held.
    bool Enter()
    {
        std::unique_lock lock(mutex);
        if (!armed)
            return false;
        armed = false;
        inside = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
        return true;
    }
    void Arm()
    {
        std::lock_guard lock(mutex);
        armed = true;
        released = false;
        inside = false;
    }
    bool WaitInside()
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside; });
    }
    void Release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
    }

    std::mutex mutex;
    std::condition_variable cv;
    bool armed = false;
    bool inside = false;
    bool released = false;
};

} // namespace tavlo::test
