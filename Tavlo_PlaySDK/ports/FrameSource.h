#pragma once
// What a port's threads read frames from, one source for each open mode: the recorded
// file, or the stream buffer in every other mode. A video read that gives a frame
// stores the picture size the reader took from key frames into the port's.

#include <atomic>
#include <cstdint>

#include "input/FrameFormat.h"

namespace tavlo {

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The port's picture size: one for both sources, so that it carries over from a file
// to a stream and back. Written by the play thread, read by any thread.
class SharedPictureSize {
public:
    PictureSize Load() const { return PictureSize{m_nWidth.load(), m_nHeight.load()}; }
    void Store(PictureSize size)
    {
        m_nWidth = size.width;
        m_nHeight = size.height;
    }

private:
    std::atomic<int32_t> m_nWidth{352};
    std::atomic<int32_t> m_nHeight{288};
};

// What a video read met.
enum class VideoRead {
    Frame,      // a frame, its picture size stored
    NoFrame,    // no frame came in time
    Unreadable, // the file's next frame cannot be read
    Closed,     // the stream is not open
    End,        // the end of the file, its message held back until PostFileEndMsg
};

class FrameSource {
public:
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // payload holds kMaxVideoPayload bytes; header and length as the reader leaves them.
    virtual VideoRead NextVideoFrame(uint8_t* payload, uint32_t& length, FrameHeader& header) = 0;
    // payload holds kMaxAudioPayload bytes; header as the reader leaves it. False when
    // no frame came.
    virtual bool NextAudioFrame(uint8_t* payload, uint32_t& length, FrameHeader& header) = 0;
    // The frame that positions count from: the file's first key frame, the stream's
    // first frame.
    virtual FrameHeader Origin() = 0;
    PictureSize Size() const { return m_Size.Load(); }

    // What each run's end leaves of the source: a stream drops the frames queued for
    // the thread that ended; a file goes back to its start once the port has stopped.
    virtual void PlayRunEnded() {}
    virtual void SoundRunEnded() {}
    virtual void PortStopped() {}

protected:
    explicit FrameSource(SharedPictureSize& size) : m_Size(size) {}
    ~FrameSource() = default;

    SharedPictureSize& m_Size;
};

} // namespace tavlo
