#include "ports/soundthread/SoundPort.h"

#include "ports/PlayerPort.h"
#include "ports/ProcessSettings.h"
#include "ports/threads/PortThreads.h"

namespace tavlo {

void ChooseSoundPort(PlayerPort& port)
{
    if (HasSoundThread(port))
        for (uint32_t i = 0; i < kClientPortCount; ++i)
            if (g_PlayerPorts[i].m_Stream.m_nStreamKind.load() == 3) {
                g_nSoundPort = int32_t(i);
                return;
            }
    g_nSoundPort = port.m_Id.m_nPort;
}

} // namespace tavlo
