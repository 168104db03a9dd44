// The writer thread: one block into the looping buffer per notification.

#include <cstring>

#include "sound/Sound.h"

namespace tavlo {

int32_t CSound::WriterThreadProc(CSound* sound)
{
    for (;;) {
        if (platform::Event::WaitAny(*sound->m_Writer.m_hNotifyEvent, *sound->m_Writer.m_hStopEvent,
                                     platform::kInfinite) == 0) {
            sound->WriteBlock(false);
            continue;
        }
        // Stop: 16 blocks of silence overwrite the whole buffer and bring the write
        // offset back to where it was.
        for (uint32_t i = 0; i < kRingBlocks; ++i)
            sound->WriteBlock(true);
        return 0;
    }
}

int32_t CSound::WriteBlock(bool silence)
{
    auto buffer = m_Device.m_pDSBuffer.load();
    if (!buffer)
        return 0;
    const uint32_t offset = m_Writer.m_nWriteOffset.load(std::memory_order_relaxed);
    if (!silence) {
        uint32_t play = 0;
        buffer->GetCurrentPosition(&play, nullptr);
        // Written only once the cursor has reached the end of the block about to be
        // overwritten; for the last block of the buffer the sum wraps to 0 and the
        // test always passes.
        if ((offset + m_Device.m_nBlockBytes) % m_Device.m_nBufferBytes > play) {
            m_Writer.m_hNotifyEvent->Reset();
            return 0;
        }
    }
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    const platform::SoundResult locked =
        buffer->Lock(offset, m_Device.m_nBlockBytes, &part1, &bytes1, &part2, &bytes2, 0);
    if (locked == platform::SoundResult::BufferLost) {
        buffer->Restore();
        return 0;
    }
    if (locked != platform::SoundResult::Ok)
        return 0;
    if (silence) {
        std::memset(part1, 0, bytes1);
        if (part2)
            std::memset(part2, 0, bytes2);
    } else {
        PopBlock(m_Writer.m_StagingBlock.data());
        std::memcpy(part1, m_Writer.m_StagingBlock.data(), bytes1);
        if (part2)
            std::memcpy(part2, m_Writer.m_StagingBlock.data() + bytes1, bytes2);
    }
    m_Writer.m_nWriteOffset.store((offset + bytes1 + bytes2) % m_Device.m_nBufferBytes,
                                  std::memory_order_relaxed);
    buffer->Unlock(part1, bytes1, part2, bytes2);
    return 1;
}

} // namespace tavlo
