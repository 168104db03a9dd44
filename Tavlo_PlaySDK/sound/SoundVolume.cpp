// Volume: the player's scale 0 to 65535 against hundredths of a decibel.

#include "sound/Sound.h"

namespace tavlo {

// The player's scale covers the top third of the device's range, down to about -33 dB.
int32_t CSound::ToDeviceVolume(uint16_t volume)
{
    return ((int32_t(volume) / 3 + 43690) * 10000) / 65535 - 10000;
}

// The reverse up to rounding: 65535 reads back as 65535, 32768 as 32760, 0 as -15, and
// a muted buffer (-10000) as -131070.
int32_t CSound::FromDeviceVolume(int32_t deviceVolume)
{
    return ((deviceVolume + 10000) * 65535 / 10000 - 43690) * 3;
}

int32_t CSound::SetVolume(uint16_t volume)
{
    auto buffer = m_Device.m_pDSBuffer.load();
    if (!m_Device.m_bInited.load(std::memory_order_acquire) || !buffer)
        return 0;
    const int32_t deviceVolume = ToDeviceVolume(volume);
    m_Volume.m_nVolume.store(deviceVolume);
    return buffer->SetVolume(deviceVolume) == platform::SoundResult::Ok ? 1 : 0;
}

bool CSound::GetVolume(int32_t& volume) const
{
    auto buffer = m_Device.m_pDSBuffer.load();
    if (!m_Device.m_bInited.load(std::memory_order_acquire) || !buffer)
        return false;
    int32_t deviceVolume = 0; // a failed read leaves 0
    buffer->GetVolume(&deviceVolume);
    volume = FromDeviceVolume(deviceVolume);
    return true;
}

void CSound::Mute()
{
    auto buffer = m_Device.m_pDSBuffer.load();
    if (m_Device.m_bInited.load(std::memory_order_acquire) && buffer)
        buffer->SetVolume(platform::kVolumeMin);
}

} // namespace tavlo
