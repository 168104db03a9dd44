#pragma once
// What the benchmarks of ports playing through the exports share: the process's CPU
// time, the pictures each port has shown (counted by its display callback), and the
// picture and window sizes of their arguments.

#include <time.h>

#include <atomic>
#include <cstdint>

#include "Tavlo_PlaySDK.h"

namespace tavlo::bench {

inline double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

constexpr uint32_t kMaxPorts = 16;
inline std::atomic<uint32_t> g_shown[kMaxPorts];

inline void TAVLO_CALL CountShown(int32_t port, uint8_t*, int32_t, int32_t, int32_t, int32_t,
                                  uint8_t*, uint8_t*)
{
    if (port >= 0 && uint32_t(port) < kMaxPorts)
        ++g_shown[port];
}

struct Size {
    int32_t width, height;
};
// The sizes of the benchmarks' arguments: D1, CIF, 720p, 1080p.
constexpr Size kSizes[] = {{704, 576}, {352, 288}, {1280, 720}, {1920, 1080}};

} // namespace tavlo::bench
