/*
 * Keeps a ring of 16-bit samples that a client fills through Lock and Unlock while the mixer plays
 * it through MixInto. Lock hands out a copy, so the mixer goes on reading the old bytes until
 * Unlock stores the new ones. Client calls and the mixer's thread meet at m_mutex, and MixInto
 * runs with the mixer's mutex already held, so nothing here may call the mixer while holding
 * m_mutex. Losing a buffer stops its sound but not its cursor or its notifications.
 */
#include "platform/sound/SoundBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sound/Mixer.h"
#include "platform/sync/Event.h"

namespace tavlo::platform {

namespace {
// 10^(volume / 2000) in 16.16 fixed point; -10000 rounds to 1, which silences every sample.
int64_t GainQ16(int32_t volume)
{
    return std::llround(65536.0 * std::pow(10.0, double(volume) / 2000.0));
}
} // namespace

SoundBuffer::SoundBuffer(std::shared_ptr<Mixer> mixer, const SoundBufferDesc& desc)
    : m_mixer(std::move(mixer)), m_flags(desc.flags), m_bytes(desc.bufferBytes), m_data(desc.bufferBytes, 0)
{
    // From here the mixer's thread may call MixInto; the fields already have their values, and
    // m_playing is false, so it adds nothing until Play.
    m_mixer->Add(this);
}

SoundBuffer::~SoundBuffer()
{
    // Must come before any field goes: it waits for a mix in progress, after which the mixer no
    // longer knows this buffer.
    m_mixer->Remove(this);
}

SoundResult SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                              void** part2, uint32_t* bytes2, uint32_t flags)
{
    if (!part1 || !bytes1 || flags != 0 || offset >= m_bytes || bytes == 0 || bytes > m_bytes)
        return SoundResult::InvalidParam;
    // In a buffer of 640 bytes, offset 600 and bytes 100 give a first part of 40 and a second of
    // 60. The check above keeps offset below m_bytes, so first is at least 1.
    const uint32_t first = std::min(bytes, m_bytes - offset);
    const uint32_t second = bytes - first;
    if (second > 0 && (!part2 || !bytes2))
        return SoundResult::InvalidParam;

    std::lock_guard lock(m_mutex);
    if (m_locked)
        return SoundResult::InvalidCall;
    if (m_lost)
        return SoundResult::BufferLost;
    // Both parts lie end to end in m_lockData, the second starting at index m_lockBytes1. Unlock
    // relies on this layout to find and verify the pointers.
    m_lockData.assign(m_data.begin() + offset, m_data.begin() + offset + first);
    m_lockData.insert(m_lockData.end(), m_data.begin(), m_data.begin() + second);
    m_locked = true;
    m_lockOffset = offset;
    m_lockBytes1 = first;
    *part1 = m_lockData.data();
    *bytes1 = first;
    if (part2)
        *part2 = second > 0 ? m_lockData.data() + first : nullptr;
    if (bytes2)
        *bytes2 = second;
    return SoundResult::Ok;
}

SoundResult SoundBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2)
{
    std::lock_guard lock(m_mutex);
    if (!m_locked)
        return SoundResult::InvalidCall;
    const uint32_t lockedSecond = uint32_t(m_lockData.size()) - m_lockBytes1;
    uint8_t* second = lockedSecond > 0 ? m_lockData.data() + m_lockBytes1 : nullptr;
    // A refused call leaves the lock in place, so the client can call again with the right parts.
    // Smaller byte counts are accepted, and the bytes beyond them keep their old contents.
    if (part1 != m_lockData.data() || bytes1 > m_lockBytes1 || bytes2 > lockedSecond ||
        (bytes2 > 0 && part2 != second))
        return SoundResult::InvalidParam;
    m_locked = false;
    // A buffer lost while locked has no memory to take the bytes.
    if (!m_lost) {
        std::memcpy(m_data.data() + m_lockOffset, m_lockData.data(), bytes1);
        std::memcpy(m_data.data(), m_lockData.data() + m_lockBytes1, bytes2);
    }
    return SoundResult::Ok;
}

SoundResult SoundBuffer::Play(uint32_t reserved, uint32_t /*priority*/, uint32_t flags)
{
    if (reserved != 0 || (flags & kPlayLooping) == 0)
        return SoundResult::InvalidParam;
    std::lock_guard lock(m_mutex);
    // A lost buffer may be started too; it runs silently until Restore.
    m_playing = true;
    return SoundResult::Ok;
}

SoundResult SoundBuffer::Stop()
{
    std::lock_guard lock(m_mutex);
    m_playing = false;
    return SoundResult::Ok;
}

SoundResult SoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const
{
    std::lock_guard lock(m_mutex);
    if (play)
        *play = m_cursor;
    if (write)
        *write = m_cursor;
    return SoundResult::Ok;
}

SoundResult SoundBuffer::SetVolume(int32_t volume)
{
    if ((m_flags & kBufferCtrlVolume) == 0)
        return SoundResult::ControlUnavailable;
    if (volume < kVolumeMin || volume > kVolumeMax)
        return SoundResult::InvalidParam;
    // Worked out before the lock, so the mixer does not wait for the power function. A volume of
    // -2000 gives 6554, a tenth of full amplitude.
    const int64_t gain = GainQ16(volume);
    std::lock_guard lock(m_mutex);
    m_volume = volume;
    m_gainQ16 = gain;
    return SoundResult::Ok;
}

SoundResult SoundBuffer::GetVolume(int32_t* volume) const
{
    if ((m_flags & kBufferCtrlVolume) == 0)
        return SoundResult::ControlUnavailable;
    if (!volume)
        return SoundResult::InvalidParam;
    std::lock_guard lock(m_mutex);
    *volume = m_volume;
    return SoundResult::Ok;
}

SoundResult SoundBuffer::SetNotificationPositions(const NotifyPosition* positions, uint32_t count)
{
    if ((m_flags & kBufferCtrlPositionNotify) == 0)
        return SoundResult::ControlUnavailable;
    if (count > 0 && !positions)
        return SoundResult::InvalidParam;
    // The whole list is checked before m_notify changes, so one bad entry leaves the old positions
    // in force. A count of 0 clears them.
    for (uint32_t i = 0; i < count; ++i) {
        if (positions[i].offset >= m_bytes || !positions[i].event)
            return SoundResult::InvalidParam;
    }
    std::lock_guard lock(m_mutex);
    if (m_playing)
        return SoundResult::InvalidCall;
    m_notify.assign(positions, positions + count);
    return SoundResult::Ok;
}

SoundResult SoundBuffer::Restore()
{
    std::lock_guard lock(m_mutex);
    if (m_lost) {
        // The old samples stay in m_data while the buffer is lost and are wiped only here.
        // Restoring a buffer that is not lost changes nothing.
        std::fill(m_data.begin(), m_data.end(), uint8_t(0));
        m_lost = false;
    }
    return SoundResult::Ok;
}

bool SoundBuffer::IsPlaying() const
{
    std::lock_guard lock(m_mutex);
    return m_playing;
}

bool SoundBuffer::IsLost() const
{
    std::lock_guard lock(m_mutex);
    return m_lost;
}

void SoundBuffer::MarkLost()
{
    std::lock_guard lock(m_mutex);
    m_lost = true;
}

bool SoundBuffer::Passed(uint32_t position, uint64_t advance) const
{
    if (advance >= m_bytes)
        return true;
    // Distance from the cursor going forward round the ring. With 640 bytes, cursor 600 and
    // position 20 it is 60, so an advance of 160 passes it. A position at the cursor counts as
    // passed, while one exactly where the step ends waits for the next step, so it is not
    // signalled twice.
    const uint64_t ahead = position >= m_cursor ? position - m_cursor : position + m_bytes - m_cursor;
    return ahead < advance;
}

void SoundBuffer::MixInto(int32_t* acc, uint32_t frames)
{
    std::lock_guard lock(m_mutex);
    if (!m_playing)
        return;
    // A lost buffer keeps time, so that its user is woken and can restore it.
    if (!m_lost) {
        uint32_t pos = m_cursor;
        for (uint32_t i = 0; i < frames; ++i) {
            int16_t sample;
            std::memcpy(&sample, m_data.data() + pos, sizeof sample);
            // Adding 0x8000 rounds to the nearest level: a sample of 1000 at gain 6554 adds 100.
            // The sum is left unclamped for the mixer to limit.
            acc[i] += int32_t((sample * m_gainQ16 + 0x8000) >> 16);
            pos += sizeof sample;
            if (pos >= m_bytes)
                pos = 0;
        }
    }
    const uint64_t advance = uint64_t(frames) * 2;
    // Tested against the old cursor, so this loop must run before m_cursor moves. An event is set
    // at most once per position in a call, even if the step covers several laps.
    for (const NotifyPosition& n : m_notify) {
        if (Passed(n.offset, advance))
            n.event->Set();
    }
    m_cursor = uint32_t((uint64_t(m_cursor) + advance) % m_bytes);
}

} // namespace tavlo::platform
