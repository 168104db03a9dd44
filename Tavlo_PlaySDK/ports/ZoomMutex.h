#pragma once
// The port's zoom mutex, guarding the zoom rectangle while it is written or copied for a
// zoomed picture (never while the picture is drawn).
// The display release closes it and the next zoom or zoomed picture opens it again.
// The lock underneath lives as long as the port, so a closing and reopening never
// lets a rectangle be read while another thread writes it.

#include <atomic>
#include <mutex>

namespace tavlo {

class ZoomMutex {
public:
    void Open() { m_open.store(true, std::memory_order_release); }
    void Close() { m_open.store(false, std::memory_order_release); }
    bool IsOpen() const { return m_open.load(std::memory_order_acquire); }

    // Waits without a time limit, opening a closed mutex first.
    std::unique_lock<std::recursive_mutex> Lock()
    {
        Open();
        return std::unique_lock(m_mutex);
    }

private:
    std::recursive_mutex m_mutex;
    std::atomic<bool> m_open{false};
};

} // namespace tavlo
