#pragma once
// A looping secondary buffer: memory of a given size whose play cursor moves at the
// mix rate while it plays, locked in one or two parts, with a volume and position
// notifications.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/SoundTypes.h"

namespace tavlo::platform {

class Mixer;

class SoundBuffer {
public:
    // Made by SoundDevice::CreateSoundBuffer, which has checked the description.
    SoundBuffer(std::shared_ptr<Mixer> mixer, const SoundBufferDesc& desc);
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Gives bytes from offset as one part, or as two when the region passes the end of
    // the buffer (the second starting at 0). The parts are written back by Unlock.
    // One lock at a time; flags must be 0.
    SoundResult Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                     void** part2, uint32_t* bytes2, uint32_t flags);
    // Writes back the first bytes1 and bytes2 bytes of the parts of the lock.
    SoundResult Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);

    // Plays looping from the cursor; reserved must be 0 and flags hold kPlayLooping.
    SoundResult Play(uint32_t reserved, uint32_t priority, uint32_t flags);
    // Stops; the cursor stays where it is.
    SoundResult Stop();
    // The play cursor in bytes; the write cursor is the same (either may be null).
    SoundResult GetCurrentPosition(uint32_t* play, uint32_t* write) const;

    SoundResult SetVolume(int32_t volume);
    SoundResult GetVolume(int32_t* volume) const;

    // Replaces the notification positions; not while playing.
    SoundResult SetNotificationPositions(const NotifyPosition* positions, uint32_t count);

    // Gives a lost buffer its memory back, cleared to silence.
    SoundResult Restore();

    bool IsPlaying() const;
    bool IsLost() const;
    uint32_t Bytes() const { return m_bytes; }

    // Mixer side: adds frames samples from the cursor into acc at the buffer's gain
    // (a lost buffer adds silence), moves the cursor on and sets the event of every
    // position it passed.
    void MixInto(int32_t* acc, uint32_t frames);
    void MarkLost();

private:
    // Whether the cursor passes position when it moves on by advance bytes.
    bool Passed(uint32_t position, uint64_t advance) const;

    const std::shared_ptr<Mixer> m_mixer;
    const uint32_t m_flags;
    const uint32_t m_bytes;

    mutable std::mutex m_mutex; // guards every field below
    std::vector<uint8_t> m_data;
    uint32_t m_cursor = 0;
    bool m_playing = false;
    bool m_lost = false;
    int32_t m_volume = kVolumeMax;
    int64_t m_gainQ16 = 1 << 16;
    std::vector<NotifyPosition> m_notify;
    bool m_locked = false;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockBytes1 = 0;
    std::vector<uint8_t> m_lockData; // the locked bytes, handed out and written back
};

} // namespace tavlo::platform
