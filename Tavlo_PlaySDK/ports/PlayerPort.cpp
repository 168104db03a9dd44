#include "ports/PlayerPort.h"

#include <algorithm>
#include <cstring>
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

SysHead PortStream::StoreHead(const void* bytes, size_t count, uint32_t kind)
{
    std::lock_guard lock(m_csHead);
    std::memcpy(&m_SysHead, bytes, std::min(count, sizeof m_SysHead));
    if (kind != 0)
        m_SysHead.streamKind = kind;
    PublishStreamKind();
    return m_SysHead;
}

SysHead PortStream::LoadHead() const
{
    std::lock_guard lock(m_csHead);
    return m_SysHead;
}

PlayerPort::PlayerPort() = default;

PlayerPort::~PlayerPort()
{
    // A client stops every port before unloading; a thread still running here
    // is left to the process's end rather than terminating it.
    if (m_Play.m_hPlayThread.joinable())
        m_Play.m_hPlayThread.detach();
    if (m_Audio.m_hSoundThread.joinable())
        m_Audio.m_hSoundThread.detach();
}

void PlayerPort::SetDefaults(int32_t index)
{
    m_Id.m_nPort = index;
    m_View.m_hZoomMutex.Open();
}

} // namespace tavlo
