#pragma once
// A frame's clock packed into one word: a header's seconds in the high half, its
// microseconds in the low half, so that the two are stored and read together.

#include <cstdint>

#include "Tavlo_PlaySDK.h"

namespace tavlo {

inline uint64_t PackClock(uint32_t timeSec, uint32_t timeUsec)
{
    return (uint64_t(timeSec) << 32) | timeUsec;
}
inline uint64_t ClockOf(const FrameHeader& h)
{
    return PackClock(h.timeSec, h.timeUsec);
}

} // namespace tavlo
