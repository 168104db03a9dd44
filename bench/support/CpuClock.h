#pragma once
// The process's CPU time, so that the machine's other load counts as little as it can.

#include <time.h>

namespace tavlo::bench {

inline double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

} // namespace tavlo::bench
