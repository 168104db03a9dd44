#pragma once
// The frame source of file mode: the port's recorded-file reader.

#include "input/MP4File.h"
#include "ports/FrameSource.h"

namespace tavlo {

class FileSource final : public FrameSource {
public:
    FileSource(CMP4File& file, SharedPictureSize& size) : FrameSource(size), m_File(file) {}

    VideoRead NextVideoFrame(uint8_t* payload, uint32_t& length, FrameHeader& header) override;
    bool NextAudioFrame(uint8_t* payload, uint32_t& length, FrameHeader& header) override;
    FrameHeader Origin() override { return m_File.FirstHeader(); }
    void PortStopped() override { m_File.Rewind(); }

private:
    CMP4File& m_File;
};

} // namespace tavlo
