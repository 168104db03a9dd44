/*
 * Finds start codes in raw bytes and turns header stamps into milliseconds, in unsigned arithmetic
 * that wraps.
 */
#include "input/FrameFormat.h"

namespace tavlo {

int FindStartCode(const uint8_t* buffer, uint32_t length, const uint8_t code[4],
                  uint32_t& position)
{
    position = 0;
    if (buffer == nullptr || length < 5)
        return 0;
    // The length check above keeps this from wrapping; length 5 leaves offset 0 alone.
    const uint32_t last = length - 5;
    for (uint32_t p = 0; p <= last; ++p) {
        // memchr-like skip to the next candidate first byte keeps the search fast.
        const void* next = std::memchr(buffer + p, code[0], last - p + 1);
        if (next == nullptr)
            return 0;
        // After a mismatch the search resumes one byte on, so 00 00 00 01 AB followed by more data
        // matches at 1.
        p = uint32_t(static_cast<const uint8_t*>(next) - buffer);
        if (buffer[p + 1] == code[1] && buffer[p + 2] == code[2] && buffer[p + 3] == code[3]) {
            position = p;
            return 1;
        }
    }
    return 0;
}

uint32_t StampMs(const FrameHeader& header)
{
    return header.timeSec * 1000u + header.timeUsec / 1000u;
}

uint32_t RelativeMs(const FrameHeader& header, const FrameHeader& origin)
{
    // From 10 s 900000 us to 11 s 100000 us: 1000 - 900 + 100 = 200.
    return (header.timeSec - origin.timeSec) * 1000u - origin.timeUsec / 1000u +
           header.timeUsec / 1000u;
}

} // namespace tavlo
