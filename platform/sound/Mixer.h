#pragma once
// Mixes every playing buffer of the device into one 16-bit mono stream.

#include <cstdint>
#include <mutex>
#include <vector>

namespace tavlo::platform {

class SoundBuffer;

// Cursors and notifications move in steps of at most this many frames (10 ms).
inline constexpr uint32_t kMixChunkFrames = 80;

class Mixer {
public:
    void Add(SoundBuffer* buffer);
    void Remove(SoundBuffer* buffer);

    // Fills out with the next frames of the mix, advancing every playing buffer.
    // out may be null when the output only keeps time.
    void Mix(int16_t* out, uint32_t frames);

    // Every buffer loses its memory, as when the output is taken away.
    void LoseAll();

private:
    std::mutex m_mutex; // guards the list and the accumulator; taken before a buffer's
    std::vector<SoundBuffer*> m_buffers;
    std::vector<int32_t> m_acc;
};

} // namespace tavlo::platform
