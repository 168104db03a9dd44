/*
 * Reads a port's frames from its stream buffer; a video read passes the shared picture size in and
 * stores it back only when a frame came, while audio leaves it alone.
 */
#include "ports/StreamSource.h"

namespace tavlo {

VideoRead StreamSource::NextVideoFrame(uint8_t* payload, uint32_t& length, FrameHeader& header)
{
    if (!m_Buffer.IsOpen())
        return VideoRead::Closed;
    PictureSize size = m_Size.Load();
    if (!m_Buffer.GetVideoFrame(&header, &size.width, payload, &length, &size.height))
        return VideoRead::NoFrame;
    m_Size.Store(size);
    return VideoRead::Frame;
}

bool StreamSource::NextAudioFrame(uint8_t* payload, uint32_t& length, FrameHeader& header)
{
    return m_Buffer.GetAudioFrame(&header, payload, &length) != 0;
}

} // namespace tavlo
