#include "ports/PlayerPort.h"

#include <new>

namespace tavlo {

PortTable g_PlayerPorts;

void PortTable::Construct()
{
    for (uint32_t i = 0; i < kPortTableSize; ++i)
        new (&(*this)[i]) PlayerPort();
}

void PortTable::Destroy()
{
    for (uint32_t i = kPortTableSize; i-- > 0;)
        (*this)[i].~PlayerPort();
}

PlayerPort::PlayerPort() = default;

PlayerPort::~PlayerPort()
{
    // A client stops every port before unloading; a thread still running here
    // is left to the process's end rather than terminating it.
    if (m_hPlayThread.joinable())
        m_hPlayThread.detach();
    if (m_hSoundThread.joinable())
        m_hSoundThread.detach();
}

void PlayerPort::SetDefaults(int32_t index)
{
    m_bStopPlay = 1;
    m_bStopSound = 1;
    m_bSoundHold = 1;
    m_nStreamOpenMode = -1;
    m_bSpeedCtrl = 1;
    m_nWidth = 352;
    m_nHeight = 288;
    m_nBright = 8;
    m_nContrast = 8;
    m_nSaturation = 8;
    m_nHue = 8;
    m_nPort = index;
    m_hZoomMutex.Open();
}

} // namespace tavlo
