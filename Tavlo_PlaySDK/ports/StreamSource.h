#pragma once
// The frame source of the stream modes: the port's stream buffer. Stamped and real-time
// streams read alike; they differ only in how normal play paces them.

#include "input/Buffer.h"
#include "ports/FrameSource.h"

namespace tavlo {

class StreamSource final : public FrameSource {
public:
    StreamSource(CBuffer& buffer, SharedPictureSize& size) : FrameSource(size), m_Buffer(buffer)
    {
    }

    // Waits up to 500 ms for a frame of an open stream.
    VideoRead NextVideoFrame(uint8_t* payload, uint32_t& length, FrameHeader& header) override;
    bool NextAudioFrame(uint8_t* payload, uint32_t& length, FrameHeader& header) override;
    FrameHeader Origin() override { return m_Buffer.FirstHeader(); }
    void PlayRunEnded() override { m_Buffer.ClearVideo(); }
    void SoundRunEnded() override { m_Buffer.ClearAudio(); }

private:
    CBuffer& m_Buffer;
};

} // namespace tavlo
