#include "VideoSource.h"

namespace tavlo::rec {

// An interval of 0 becomes 1, making every unit a key unit and keeping the modulo in Next defined.
PatternVideoSource::PatternVideoSource(uint16_t width, uint16_t height, uint32_t keyInterval,
                                       uint32_t keyBytes, uint32_t deltaBytes)
    : m_width(width), m_height(height), m_keyInterval(keyInterval == 0 ? 1 : keyInterval),
      m_keyBytes(keyBytes), m_deltaBytes(deltaBytes)
{
}

bool PatternVideoSource::Next(AccessUnit& out)
{
    out.key = m_index % m_keyInterval == 0;
    const uint32_t size = out.key ? m_keyBytes : m_deltaBytes;
    out.bytes.assign(size, 0);
    // 00 00 00 01, then an IDR (0x65) or non-IDR (0x41) slice header byte.
    static constexpr uint8_t kPrefix[5] = {0x00, 0x00, 0x00, 0x01, 0x65};
    uint32_t i = 0;
    for (; i < size && i < 5; ++i)
        out.bytes[i] = kPrefix[i];
    if (size >= 5 && !out.key)
        out.bytes[4] = 0x41;
    // Never zero behind the prefix, so no start code can appear in the body.
    uint32_t x = 0x9E3779B9u ^ m_index;
    for (; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The remainder is 0 to 254, so the byte is 1 to 255.
        out.bytes[i] = uint8_t(1 + x % 255);
    }
    ++m_index;
    return true;
}

// An unknown name returns false and leaves codec as it was.
bool ParseVideoCodec(const std::string& name, VideoCodec& codec)
{
    if (name == "pattern")
        codec = VideoCodec::Pattern;
    else if (name == "h264")
        codec = VideoCodec::H264;
    else if (name == "h265")
        codec = VideoCodec::H265;
    else
        return false;
    return true;
}

} // namespace tavlo::rec
