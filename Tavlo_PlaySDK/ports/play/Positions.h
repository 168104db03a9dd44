#pragma once
// Where a port stands, as plain values: the current frame's measures against the origin
// (the header from which the port counts), the frame that a fraction of the file names,
// and the queries' quotients. All in unsigned 32-bit arithmetic that wraps, as the
// headers carry their numbers.

#include <cstdint>

namespace tavlo {

// The current frame's number counted from the origin's (wrapping).
inline uint32_t RelativeFrame(uint32_t frameNum, uint32_t originFrameNum)
{
    return frameNum - originFrameNum;
}

// The position rule: totalFrames x position, truncated toward zero in 64 bits, its low
// 32 bits; 0 for a product that is not a number or does not fit. A position above 1 or
// below 0 thus names a frame beyond the total, which the seek limits to it.
uint32_t PositionFrame(uint32_t totalFrames, float position);

// The current frame over the total, in double precision rounded to single: 0 for a frame
// before the origin and for a file of no frames counted.
float PlayPosition(uint32_t frameNum, uint32_t originFrameNum, uint32_t totalFrames);

// Whole frames per whole second: 0 while no whole second has been played.
inline uint32_t FrameRate(uint32_t frames, uint32_t seconds)
{
    return seconds != 0 ? frames / seconds : 0;
}

// The frame a step back goes to: the one before the current frame, or the origin itself
// when the current frame is at or before it.
inline uint32_t StepBackTarget(uint32_t frameNum, uint32_t originFrameNum)
{
    return frameNum > originFrameNum ? frameNum - originFrameNum - 1 : 0;
}

} // namespace tavlo
