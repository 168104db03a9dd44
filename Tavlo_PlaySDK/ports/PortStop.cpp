#include "ports/PortStop.h"

#include <mutex>

#include "ports/PlayerPort.h"

namespace tavlo {

void StopPort(PlayerPort& port)
{
    port.m_bStopPlay.store(1, std::memory_order_release);
    if (port.m_hPlayThread.joinable())
        port.m_hPlayThread.join();
    port.m_bStopSound.store(1, std::memory_order_release);
    if (port.m_hSoundThread.joinable())
        port.m_hSoundThread.join();
    if (port.m_nStreamOpenMode.load() == 0)
        port.m_MP4File.Rewind();
    port.m_bDecCallBack = 0;
    port.m_nSpeed = 0;
    port.m_bFastBack = 0;
    {
        std::lock_guard lock(port.m_csLastFrame);
        port.m_LastVideoHeader.timeSec = 0;
    }
    port.m_bZoom = 0;
    port.m_Draw.ReleaseAll();
}

} // namespace tavlo
