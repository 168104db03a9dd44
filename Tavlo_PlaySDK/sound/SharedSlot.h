#pragma once
// A shared_ptr that threads load, store and exchange at once, under a mutex of its own.
// Takes the place of std::atomic<std::shared_ptr>, whose libstdc++ 12 form unlocks a
// load with a relaxed store, so that a load is not ordered before the next store and
// ThreadSanitizer rightly reports the pair.

#include <memory>
#include <mutex>
#include <utility>

namespace tavlo {

template <typename T>
class SharedSlot {
public:
    std::shared_ptr<T> load() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void store(std::shared_ptr<T> value)
    {
        std::lock_guard lock(m_mutex);
        m_value.swap(value); // the old value is released outside the lock
    }
    std::shared_ptr<T> exchange(std::shared_ptr<T> value)
    {
        std::lock_guard lock(m_mutex);
        m_value.swap(value);
        return value;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<T> m_value;
};

} // namespace tavlo
