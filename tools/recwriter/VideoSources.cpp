#include "VideoSource.h"

namespace tavlo::rec {

std::unique_ptr<VideoSource> MakeVideoSource(VideoCodec codec, uint16_t width, uint16_t height,
                                             uint32_t keyInterval, uint32_t keyBytes,
                                             uint32_t deltaBytes)
{
    switch (codec) {
    case VideoCodec::Pattern:
        return std::make_unique<PatternVideoSource>(width, height, keyInterval, keyBytes,
                                                    deltaBytes);
    case VideoCodec::H264:
    case VideoCodec::H265:
        return nullptr;
    }
    return nullptr;
}

} // namespace tavlo::rec
