#include "ports/FileSource.h"

namespace tavlo {

VideoRead FileSource::NextVideoFrame(uint8_t* payload, uint32_t& length, FrameHeader& header)
{
    PictureSize size = m_Size.Load();
    bool atEnd = false;
    if (!m_File.ReadVideoFrameHoldingEnd(payload, &length, &header, &size.width, &size.height,
                                         &atEnd))
        return atEnd ? VideoRead::End : VideoRead::Unreadable;
    m_Size.Store(size);
    return VideoRead::Frame;
}

bool FileSource::NextAudioFrame(uint8_t* payload, uint32_t& length, FrameHeader& header)
{
    return m_File.ReadAudioFrame(payload, &length, &header) != 0;
}

} // namespace tavlo
