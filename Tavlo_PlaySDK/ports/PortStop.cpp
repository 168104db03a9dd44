#include "ports/PortStop.h"

#include <mutex>

#include "ports/PlayerPort.h"

namespace tavlo {

void StopPort(PlayerPort& port)
{
    PortPlay& play = port.m_Play;
    play.m_bStopPlay.store(1, std::memory_order_release);
    if (play.m_hPlayThread.joinable())
        play.m_hPlayThread.join();
    PortAudio& audio = port.m_Audio;
    audio.m_bStopSound.store(1, std::memory_order_release);
    if (audio.m_hSoundThread.joinable())
        audio.m_hSoundThread.join();
    if (port.m_Stream.m_nStreamOpenMode.load() == 0)
        port.m_MP4File.Rewind();
    port.m_Callbacks.m_bDecCallBack = 0;
    play.m_nSpeed = 0;
    play.m_bFastBack = 0;
    {
        std::lock_guard lock(play.m_csLastFrame);
        play.m_LastVideoHeader.timeSec = 0;
    }
    port.m_View.m_bZoom = 0;
    port.m_Draw.ReleaseAll();
}

} // namespace tavlo
