#pragma once
// The sound device: one per process. It mixes every playing buffer into the output
// chosen when it is made.

#include <atomic>
#include <cstdint>
#include <memory>

#include "TavloPlatform.h"
#include "platform/sound/SoundBuffer.h"
#include "platform/sound/SoundOutput.h"
#include "platform/sound/SoundTypes.h"

namespace tavlo::platform {

class Mixer;

class SoundDevice {
public:
    // The process's device, made with the selected output on the first call; null
    // when no output opens, and a later call tries again.
    static std::shared_ptr<SoundDevice> Create();
    // The device when it has been made, else null.
    static std::shared_ptr<SoundDevice> Existing();
    // Chooses the output that the device is made with (Auto unless chosen); false
    // once the device has been made with another.
    static bool SelectOutput(SoundOutputKind kind);

    SoundDevice(std::shared_ptr<Mixer> mixer, std::unique_ptr<SoundOutput> output);
    ~SoundDevice(); // closes the output before the mixer goes
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Levels 1 to 4 (kLevelNormal to kLevelWritePrimary); the window is recorded with it.
    SoundResult SetCooperativeLevel(TAVLO_HWND window, uint32_t level);
    uint32_t CooperativeLevel() const { return m_level.load(std::memory_order_acquire); }

    // A secondary buffer of the mix format (MixFormat), of 4 bytes or more, a whole
    // number of samples.
    SoundResult CreateSoundBuffer(const SoundBufferDesc& desc, std::shared_ptr<SoundBuffer>& buffer);

    SoundOutputKind OutputKind() const { return m_output->ops->kind; }
    SoundOutput& Output() { return *m_output; }

    // Every buffer loses its memory, as when the output is taken away.
    void LoseBuffers();

private:
    const std::shared_ptr<Mixer> m_mixer;
    const std::unique_ptr<SoundOutput> m_output;
    std::atomic<uint32_t> m_level{0};
    std::atomic<TAVLO_HWND> m_levelWindow{0};
};

} // namespace tavlo::platform
