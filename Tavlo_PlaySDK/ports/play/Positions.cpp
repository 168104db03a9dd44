/*
 * Converts between a fraction of the file and a frame number, from arguments alone.
 */
#include "ports/play/Positions.h"

#include <cmath>

namespace tavlo {

uint32_t PositionFrame(uint32_t totalFrames, float position)
{
    const double product = double(totalFrames) * double(position);
    // -2^63 <= product < 2^63: the range of a signed 64-bit integer (NaN fails both).
    constexpr double kLimit = 9223372036854775808.0;
    if (!(product >= -kLimit && product < kLimit))
        return 0;
    // Going through a signed integer lets negatives wrap: 100 x -0.5 gives 4294967246.
    return uint32_t(uint64_t(int64_t(std::trunc(product))));
}

float PlayPosition(uint32_t frameNum, uint32_t originFrameNum, uint32_t totalFrames)
{
    // Without this test an earlier frame would wrap to a huge quotient.
    if (frameNum < originFrameNum || totalFrames == 0)
        return 0.0f;
    return float(double(RelativeFrame(frameNum, originFrameNum)) / double(totalFrames));
}

} // namespace tavlo
