#include "ports/LastHeaders.h"

#include <mutex>

#include "ports/FrameClock.h"
#include "ports/PlayerPort.h"

namespace tavlo {

namespace {

void PublishVideo(PortPlay& play) // under m_csLastFrame
{
    play.m_nLastFrameNum.store(play.m_LastVideoHeader.frameNum, std::memory_order_release);
    play.m_nLastVideoClock.store(ClockOf(play.m_LastVideoHeader), std::memory_order_release);
}

} // namespace

void SetLastVideoHeader(PortPlay& play, const FrameHeader& header)
{
    std::lock_guard lock(play.m_csLastFrame);
    play.m_LastVideoHeader = header;
    PublishVideo(play);
}

FrameHeader LastVideoHeader(PortPlay& play)
{
    std::lock_guard lock(play.m_csLastFrame);
    return play.m_LastVideoHeader;
}

void ClearLastVideoSeconds(PortPlay& play)
{
    std::lock_guard lock(play.m_csLastFrame);
    // Microseconds and frame number stay: a clock of 5 s 250000 us is published as 0 s 250000 us.
    play.m_LastVideoHeader.timeSec = 0;
    PublishVideo(play);
}

void SetLastAudioHeader(PortAudio& audio, const FrameHeader& header)
{
    std::lock_guard lock(audio.m_csLastAudio);
    audio.m_LastAudioHeader = header;
    audio.m_nLastAudioClock.store(ClockOf(header), std::memory_order_release);
}

FrameHeader LastAudioHeader(PortAudio& audio)
{
    std::lock_guard lock(audio.m_csLastAudio);
    return audio.m_LastAudioHeader;
}

void ZeroLastHeaders(PortPlay& play, PortAudio& audio)
{
    // The two locks are taken one after the other, never nested, so no lock order arises here.
    SetLastAudioHeader(audio, FrameHeader{});
    SetLastVideoHeader(play, FrameHeader{});
}

} // namespace tavlo
