/*
 * Records which numbered pictures a port hands to its display and decode callbacks, so that tests
 * can wait for them and compare them. The callbacks are static and find their watch through one
 * global pointer, then append to lists guarded by that watch's own mutex. Tests read copies of
 * those lists, or poll them through WaitUntil. A mark is the length of the shown list at one
 * moment, and it stays valid because the list only grows.
 */
#include "StepWatch.h"

#include <thread>

#include "SyntheticPicture.h"

namespace tavlo::steptest {

namespace {

StepWatch* g_watch = nullptr; // one watched port per test program at a time
std::mutex g_watchMutex;

// The stride is worked back from the buffer size, taking it as 4:2:0 with luma two thirds of the
// whole: 38016 bytes at height 144 give 25344 / 144 = 176. A height of 0 gives stride 0 instead of
// a division by zero.
int NumberOf(const uint8_t* y, int32_t size, int32_t width, int32_t height)
{
    const int stride = height > 0 ? int(int64_t(size) * 2 / 3 / height) : 0;
    return videoenc::ReadPictureIndex(y, stride, width, height);
}

} // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::duration<double> limit)
{
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last check after the deadline, so a condition met during the final sleep counts and a
    // zero limit still tests once.
    return condition();
}

StepWatch::StepWatch(uint32_t port) : m_port(port)
{
    {
        // Published before the callback is registered, so the first picture already finds its
        // watch.
        std::lock_guard lock(g_watchMutex);
        g_watch = this;
    }
    Tavlo_MP4Play_SetDisplayCallBack(port, &StepWatch::Display);
}

StepWatch::~StepWatch()
{
    Tavlo_MP4Play_SetDisplayCallBack(m_port, nullptr);
    Tavlo_MP4Play_SetDecCallBack(m_port, nullptr);
    std::lock_guard lock(g_watchMutex);
    g_watch = nullptr;
}

void StepWatch::WatchDecoded()
{
    Tavlo_MP4Play_SetDecCallBack(m_port, &StepWatch::Decode);
}

void TAVLO_CALL StepWatch::Display(int32_t port, uint8_t* y, int32_t size, int32_t width,
                                   int32_t height, int32_t, uint8_t*, uint8_t*)
{
    // The watch outlives the port's play thread: the fixture stops the port first.
    StepWatch* w = nullptr;
    {
        std::lock_guard lock(g_watchMutex);
        w = g_watch;
    }
    if (w == nullptr || uint32_t(port) != w->m_port)
        return;
    const int number = NumberOf(y, size, width, height);
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w->m_start).count();
    {
        std::lock_guard lock(w->m_mutex);
        w->m_shown.push_back(Picture{number, y, t});
    }
    // Called with neither mutex held, so the handler may itself query the watch.
    if (w->onShown)
        w->onShown(number);
}

void TAVLO_CALL StepWatch::Decode(int32_t port, uint8_t* y, int32_t size, FrameInfo* info,
                                  uint8_t*, uint8_t*)
{
    // Held to the end, so the destructor waits for a decode callback in progress. The order is
    // g_watchMutex, then m_mutex.
    std::lock_guard lock(g_watchMutex);
    StepWatch* w = g_watch;
    if (w == nullptr || uint32_t(port) != w->m_port)
        return;
    const int number = NumberOf(y, size, info->width, info->height);
    std::lock_guard own(w->m_mutex);
    w->m_decoded.push_back(number);
}

std::vector<int> StepWatch::Shown() const
{
    return ShownSince(0);
}

std::vector<int> StepWatch::Decoded() const
{
    std::lock_guard lock(m_mutex);
    return m_decoded;
}

size_t StepWatch::Mark() const
{
    std::lock_guard lock(m_mutex);
    return m_shown.size();
}

std::vector<int> StepWatch::ShownSince(size_t mark) const
{
    // Takes no lock here: PicturesSince locks m_mutex, which is not recursive.
    std::vector<int> numbers;
    for (const Picture& p : PicturesSince(mark))
        numbers.push_back(p.number);
    return numbers;
}

std::vector<StepWatch::Picture> StepWatch::PicturesSince(size_t mark) const
{
    std::lock_guard lock(m_mutex);
    return mark < m_shown.size()
               ? std::vector<Picture>(m_shown.begin() + long(mark), m_shown.end())
               : std::vector<Picture>();
}

bool StepWatch::WaitShownSince(size_t mark, int number, std::chrono::duration<double> limit) const
{
    return WaitUntil(
        [&] {
            for (int n : ShownSince(mark))
                if (n == number)
                    return true;
            return false;
        },
        limit);
}

// Counts from the watch's construction; to wait for three more pictures, pass a mark plus 3.
bool StepWatch::WaitShownCount(size_t count, std::chrono::duration<double> limit) const
{
    return WaitUntil([&] { return Mark() >= count; }, limit);
}

} // namespace tavlo::steptest
