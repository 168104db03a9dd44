/*
 * Sums the registered buffers into 32-bit accumulators and clamps each sum to 16 bits. The list
 * holds plain pointers, so a buffer must be removed before it dies; Remove waits for the mutex
 * that Mix holds, so no mix is using the buffer once it returns.
 */
#include "platform/sound/Mixer.h"

#include <algorithm>
#include <limits>

#include "platform/sound/SoundBuffer.h"

namespace tavlo::platform {

void Mixer::Add(SoundBuffer* buffer)
{
    std::lock_guard lock(m_mutex);
    m_buffers.push_back(buffer);
}

void Mixer::Remove(SoundBuffer* buffer)
{
    std::lock_guard lock(m_mutex);
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
}

void Mixer::Mix(int16_t* out, uint32_t frames)
{
    std::lock_guard lock(m_mutex);
    m_acc.resize(kMixChunkFrames);
    while (frames > 0) {
        // 200 frames go as 80, 80 and 40, which keeps the buffers' cursors within one chunk of
        // each other.
        const uint32_t n = std::min(frames, kMixChunkFrames);
        std::fill_n(m_acc.begin(), n, 0);
        for (SoundBuffer* buffer : m_buffers)
            buffer->MixInto(m_acc.data(), n);
        if (out) {
            for (uint32_t i = 0; i < n; ++i)
                out[i] = int16_t(std::clamp<int32_t>(m_acc[i], std::numeric_limits<int16_t>::min(),
                                                     std::numeric_limits<int16_t>::max()));
            out += n;
        }
        frames -= n;
    }
}

void Mixer::LoseAll()
{
    std::lock_guard lock(m_mutex);
    for (SoundBuffer* buffer : m_buffers)
        buffer->MarkLost();
}

} // namespace tavlo::platform
