#pragma once
// What the benchmarks of ports playing through the exports share: the process's CPU
// time, the pictures each port has shown (counted by its display callback), one
// measured run of ports playing, and the picture and window sizes of their arguments.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "CpuClock.h"
#include "Tavlo_PlaySDK.h"

namespace tavlo::bench {

constexpr uint32_t kMaxPorts = 16;
inline std::atomic<uint32_t> g_shown[kMaxPorts];

inline void TAVLO_CALL CountShown(int32_t port, uint8_t*, int32_t, int32_t, int32_t, int32_t,
                                  uint8_t*, uint8_t*)
{
    if (port >= 0 && uint32_t(port) < kMaxPorts)
        ++g_shown[port];
}

// What one measured run of ports playing gives: the wall time measured, the process's
// CPU time over it (a share of one core), the pictures shown per port per second, and
// the growth of other() over it (another process's CPU seconds, say) over the wall time.
struct PortsMeasure {
    double wall = 0;
    double cpuShare = 0;
    double picturesPerPortPerS = 0;
    double otherShare = 0;
};

// Opens path on ports 0 to windows.size() - 1, plays each into its window, lets them all
// start, measures for the given time, then stops and closes them.
template <class Other>
PortsMeasure PlayAndMeasure(const std::vector<TAVLO_HWND>& windows, const std::string& path,
                            std::chrono::milliseconds measure, Other other)
{
    using Clock = std::chrono::steady_clock;
    const auto ports = uint32_t(windows.size());
    for (uint32_t p = 0; p < ports; ++p) {
        Tavlo_MP4Play_OpenFile(p, path.c_str());
        Tavlo_MP4Play_SetDisplayCallBack(p, CountShown);
        g_shown[p] = 0;
    }
    for (uint32_t p = 0; p < ports; ++p)
        Tavlo_MP4Play_Play(p, windows[p]);
    std::this_thread::sleep_for(std::chrono::milliseconds(700)); // all playing
    uint32_t shown0 = 0;
    for (auto& s : g_shown)
        shown0 += s.load();
    const double cpu0 = ProcessCpuSeconds();
    const double other0 = other();
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(measure);
    PortsMeasure m;
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double otherCpu = other() - other0;
    m.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    uint32_t shown1 = 0;
    for (auto& s : g_shown)
        shown1 += s.load();
    m.cpuShare = cpu / m.wall;
    m.otherShare = otherCpu / m.wall;
    m.picturesPerPortPerS = double(shown1 - shown0) / m.wall / ports;
    for (uint32_t p = 0; p < ports; ++p) {
        Tavlo_MP4Play_Stop(p);
        Tavlo_MP4Play_CloseFile(p);
        Tavlo_MP4Play_SetDisplayCallBack(p, nullptr);
    }
    return m;
}

struct Size {
    int32_t width, height;
};
// The sizes of the benchmarks' arguments: D1, CIF, 720p, 1080p.
constexpr Size kSizes[] = {{704, 576}, {352, 288}, {1280, 720}, {1920, 1080}};

} // namespace tavlo::bench
