/*
 * Defines the process-wide atomics with the values they hold at program start.
 */
#include "ports/ProcessSettings.h"

namespace tavlo {

std::atomic<int32_t> g_nDecoderMode{0};
std::atomic<int32_t> g_nSoundPort{0};
std::atomic<int32_t> g_bAutoSync{0};
std::atomic<uint32_t> g_nRealPlayDelay[3] = {5, 10, 25};

} // namespace tavlo
