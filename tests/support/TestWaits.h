#pragma once
// Bounded waits of the threaded tests.

#include <chrono>
#include <functional>
#include <thread>

namespace tavlo::test {

// Waits up to limit for the condition, looking every 2 ms; true when it held.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::duration<double> limit)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace tavlo::test
