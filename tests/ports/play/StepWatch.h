#pragma once
// The display and decode callbacks of one port of the static port table, noting the
// number of each picture they are handed (read back from the synthetic picture).

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Tavlo_PlaySDK.h"

namespace tavlo::steptest {

class StepWatch {
public:
    // Watches port's display callback from construction; its decode callback on request.
    explicit StepWatch(uint32_t port);
    ~StepWatch();
    StepWatch(const StepWatch&) = delete;
    StepWatch& operator=(const StepWatch&) = delete;

    void WatchDecoded();

    std::vector<int> Shown() const;
    std::vector<int> Decoded() const;
    // The pictures noted since the mark was taken.
    size_t Mark() const;
    std::vector<int> ShownSince(size_t mark) const;
    // A picture handed to the display callback: its number, its luma plane, and when it
    // came (seconds since the watch began).
    struct Picture {
        int number = -1;
        const uint8_t* y = nullptr;
        double t = 0;
    };
    std::vector<Picture> PicturesSince(size_t mark) const;
    // Waits up to limit for a picture numbered number to be shown after the mark.
    bool WaitShownSince(size_t mark, int number, std::chrono::duration<double> limit) const;
    bool WaitShownCount(size_t count, std::chrono::duration<double> limit) const;

    // Runs on the play thread inside the display callback, after the picture is noted.
    std::function<void(int number)> onShown;

private:
    static void TAVLO_CALL Display(int32_t port, uint8_t* y, int32_t size, int32_t width,
                                   int32_t height, int32_t type, uint8_t* v, uint8_t* u);
    static void TAVLO_CALL Decode(int32_t port, uint8_t* y, int32_t size, FrameInfo* info,
                                  uint8_t* u, uint8_t* v);

    uint32_t m_port;
    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::vector<Picture> m_shown;
    std::vector<int> m_decoded;
};

// Waits up to limit for the condition; true when it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::duration<double> limit);

} // namespace tavlo::steptest
