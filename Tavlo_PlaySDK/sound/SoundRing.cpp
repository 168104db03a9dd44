// The ring of 16 blocks between the producer and the writer thread.

#include <algorithm>
#include <cstring>

#include "sound/Sound.h"

namespace tavlo {

int32_t CSound::PushBlock(const uint8_t* data, int32_t length, int32_t noWait)
{
    if (!m_Device.m_bInited.load(std::memory_order_acquire))
        return 0;
    if (length < 0 || (length > 0 && !data))
        return 0;
    const size_t bytes = std::min<size_t>(size_t(length), kPcmBlockBytes);
    RingState& r = m_RingState;
    // The wait comes before m_csRing, which is never held while waiting.
    if (!noWait && !r.m_hFreeSem.Wait(kPushWaitMs))
        return 0;
    std::lock_guard ring(r.m_csRing);
    const int32_t i = (r.m_nLastWritten + 1) % int32_t(kRingBlocks);
    if (!r.m_bBlockFull[i]) {
        // A short block is filled up with silence rather than with an older block's sound.
        std::memcpy(r.m_Ring[i].data(), data, bytes);
        std::fill(r.m_Ring[i].begin() + bytes, r.m_Ring[i].end(), uint8_t(0));
        r.m_bBlockFull[i] = 1;
        r.m_nLastWritten = i;
    }
    return 1;
}

int32_t CSound::PopBlock(uint8_t* out)
{
    if (!m_Device.m_bInited.load(std::memory_order_acquire))
        return 0;
    RingState& r = m_RingState;
    {
        std::lock_guard ring(r.m_csRing);
        const int32_t i = (r.m_nLastRead + 1) % int32_t(kRingBlocks);
        if (r.m_bBlockFull[i]) {
            std::memcpy(out, r.m_Ring[i].data(), kPcmBlockBytes);
            r.m_bBlockFull[i] = 0;
            r.m_nLastRead = i;
        } else {
            std::memset(out, 0, kPcmBlockBytes);
        }
    }
    // Also for silence, so that a producer that fell behind is not held back; beyond
    // the maximum of 16 the release fails and is not counted.
    r.m_hFreeSem.Release(1);
    return 1;
}

} // namespace tavlo
