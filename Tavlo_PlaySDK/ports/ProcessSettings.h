#pragma once
// Process-wide settings beside the port table.

#include <atomic>
#include <cstdint>

namespace tavlo {

// 1: pictures shown at a quarter or half size in small windows; other: full size.
extern std::atomic<int32_t> g_nDecoderMode;
// The port whose clocks audio/video synchronisation follows.
extern std::atomic<int32_t> g_nSoundPort;
extern std::atomic<int32_t> g_bAutoSync;
// Queued-frame thresholds of real-time pacing: low, middle, high.
extern std::atomic<uint32_t> g_nRealPlayDelay[3];

} // namespace tavlo
