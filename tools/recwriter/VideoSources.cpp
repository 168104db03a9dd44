/*
 * Chooses and builds the source of video frames for the recording writer. MakeVideoSource refuses
 * bad B-frame counts, then returns either the pattern source or, in builds with the encoder, a
 * source that encodes synthetic pictures. That source pulls: each Next asks the encoder for a
 * coded picture and feeds it new pictures until one comes out.
 */
#include "VideoSource.h"

#ifdef TAVLO_HAVE_VIDEOENC
#include "VideoEncoder.h"
#endif

namespace tavlo::rec {

#ifdef TAVLO_HAVE_VIDEOENC
namespace {

// The synthetic moving picture, encoded picture by picture: pictures go in
// until the encoder gives the next access unit.
class EncodedVideoSource : public VideoSource {
public:
    // An interval of 0 becomes 1, since the encoder refuses a smaller one. The fixed values are 25
    // frames per second and one slice.
    EncodedVideoSource(videoenc::Codec codec, uint16_t width, uint16_t height,
                       uint32_t keyInterval, uint32_t bframes)
        : m_width(width), m_height(height),
          m_encoder(codec, width, height, int(keyInterval == 0 ? 1 : keyInterval), 25, 1,
                    videoenc::Chroma::k420, int(bframes))
    {
    }
    bool Ok() const { return m_encoder.Ok(); }
    uint16_t Width() const override { return m_width; }
    uint16_t Height() const override { return m_height; }
    bool Next(AccessUnit& out) override
    {
        videoenc::EncodedFrame frame;
        // A false Receive means either an error or a need for more input, and only Error tells
        // them apart. The encoder is not flushed here, so the source has no end of its own.
        while (!m_encoder.Receive(frame)) {
            if (!m_encoder.Error().empty() ||
                !m_encoder.Send(videoenc::SyntheticPicture(m_width, m_height, m_index)))
                return false;
            ++m_index;
        }
        out.bytes = std::move(frame.data);
        out.key = frame.key;
        return true;
    }

private:
    uint16_t m_width;
    uint16_t m_height;
    videoenc::VideoEncoder m_encoder;
    // Counts pictures put in, which can run ahead of the access units given out.
    int m_index = 0;
};

std::unique_ptr<VideoSource> Encoded(videoenc::Codec codec, uint16_t width, uint16_t height,
                                     uint32_t keyInterval, uint32_t bframes)
{
    auto source = std::make_unique<EncodedVideoSource>(codec, width, height, keyInterval, bframes);
    // The constructor cannot report failure, so a refused setting, such as an odd width, shows up
    // here as null.
    if (!source->Ok())
        return nullptr;
    return source;
}

} // namespace
#endif

std::unique_ptr<VideoSource> MakeVideoSource(VideoCodec codec, uint16_t width, uint16_t height,
                                             uint32_t keyInterval, uint32_t keyBytes,
                                             uint32_t deltaBytes, uint32_t bframes)
{
    if (bframes > kMaxBFrames || (bframes != 0 && codec == VideoCodec::Pattern))
        return nullptr;
    switch (codec) {
    case VideoCodec::Pattern:
        return std::make_unique<PatternVideoSource>(width, height, keyInterval, keyBytes,
                                                    deltaBytes);
#ifdef TAVLO_HAVE_VIDEOENC
    case VideoCodec::H264:
        return Encoded(videoenc::Codec::H264, width, height, keyInterval, bframes);
    case VideoCodec::H265:
        return Encoded(videoenc::Codec::H265, width, height, keyInterval, bframes);
#else
    case VideoCodec::H264:
    case VideoCodec::H265:
        return nullptr;
#endif
    }
    return nullptr;
}

} // namespace tavlo::rec
