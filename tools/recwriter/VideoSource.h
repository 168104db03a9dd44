#pragma once
// Where the recording writer takes its video frames from.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavlo::rec {

// One coded picture, in decode order.
struct AccessUnit {
    std::vector<uint8_t> bytes;
    bool key = false;
};

class VideoSource {
public:
    virtual ~VideoSource() = default;
    virtual uint16_t Width() const = 0;
    virtual uint16_t Height() const = 0;
    // The next access unit; false when the source has no more.
    virtual bool Next(AccessUnit& out) = 0;
};

// Access units shaped like Annex B (a start code and a slice NAL header) but not
// decodable, of fixed sizes, a key frame every keyInterval frames. For readers'
// tests, where the payload's content does not matter; fast at any size.
class PatternVideoSource : public VideoSource {
public:
    PatternVideoSource(uint16_t width, uint16_t height, uint32_t keyInterval, uint32_t keyBytes,
                       uint32_t deltaBytes);
    uint16_t Width() const override { return m_width; }
    uint16_t Height() const override { return m_height; }
    bool Next(AccessUnit& out) override;

private:
    uint16_t m_width;
    uint16_t m_height;
    uint32_t m_keyInterval;
    uint32_t m_keyBytes;
    uint32_t m_deltaBytes;
    uint32_t m_index = 0;
};

enum class VideoCodec { Pattern, H264, H265 };

// The most B-frames an encoded source puts between its reference pictures.
inline constexpr uint32_t kMaxBFrames = 16;

// A source of the chosen kind: Pattern as above; H264 and H265 encode a
// synthetic moving picture with fixed settings, with `bframes` B-frames between
// reference pictures (0: none; access units then come in decode order, the
// encoder holding pictures back). Null when the codec is not available in this
// build, or for B-frames with the pattern or more than kMaxBFrames.
std::unique_ptr<VideoSource> MakeVideoSource(VideoCodec codec, uint16_t width, uint16_t height,
                                             uint32_t keyInterval, uint32_t keyBytes = 4000,
                                             uint32_t deltaBytes = 1000, uint32_t bframes = 0);

// "pattern", "h264", "h265"; false for other names.
bool ParseVideoCodec(const std::string& name, VideoCodec& codec);

} // namespace tavlo::rec
