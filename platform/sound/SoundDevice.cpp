/*
 * Makes and hands out the process's shared sound device, and checks what callers ask of it. The
 * selected output kind and the device sit together behind one mutex, so choosing, opening and
 * looking up cannot interleave; a kind has to be selected before the first successful Create.
 * Buffers made here share the device's mixer, which the output pulls from.
 */
#include "platform/sound/SoundDevice.h"

#include <mutex>

#include "platform/sound/Mixer.h"

namespace tavlo::platform {

namespace {

struct ProcessDevice {
    std::mutex mutex; // guards both fields
    SoundOutputKind selected = SoundOutputKind::Auto;
    std::shared_ptr<SoundDevice> device;
};

ProcessDevice& Process()
{
    static ProcessDevice process;
    return process;
}

constexpr uint32_t kBufferPrimary = 0x1;

bool IsMixFormat(const WaveFormat& f)
{
    const WaveFormat mix = MixFormat();
    // extraSize is left out of the comparison; the byte rate must agree too, 8000 * 2 = 16000.
    return f.formatTag == mix.formatTag && f.channels == mix.channels &&
           f.samplesPerSec == mix.samplesPerSec && f.avgBytesPerSec == mix.avgBytesPerSec &&
           f.blockAlign == mix.blockAlign && f.bitsPerSample == mix.bitsPerSample;
}

} // namespace

std::shared_ptr<SoundDevice> SoundDevice::Create()
{
    ProcessDevice& process = Process();
    std::lock_guard lock(process.mutex);
    // A failed open leaves device null, so the next call starts afresh with a new mixer.
    if (!process.device) {
        auto mixer = std::make_shared<Mixer>();
        if (auto output = OpenSoundOutput(process.selected, mixer))
            process.device = std::make_shared<SoundDevice>(mixer, std::move(output));
    }
    return process.device;
}

std::shared_ptr<SoundDevice> SoundDevice::Existing()
{
    ProcessDevice& process = Process();
    std::lock_guard lock(process.mutex);
    return process.device;
}

bool SoundDevice::SelectOutput(SoundOutputKind kind)
{
    ProcessDevice& process = Process();
    std::lock_guard lock(process.mutex);
    // Compares with the kind selected, not the kind opened: after Auto opened SDL, asking for Sdl
    // gives false.
    if (process.device)
        return process.selected == kind;
    process.selected = kind;
    return true;
}

SoundDevice::SoundDevice(std::shared_ptr<Mixer> mixer, std::unique_ptr<SoundOutput> output)
    : m_mixer(std::move(mixer)), m_output(std::move(output))
{
}

// m_output is declared after m_mixer, hence destroyed first.
SoundDevice::~SoundDevice() = default;

SoundResult SoundDevice::SetCooperativeLevel(TAVLO_HWND window, uint32_t level)
{
    if (level < kLevelNormal || level > kLevelWritePrimary)
        return SoundResult::InvalidParam;
    m_levelWindow.store(window, std::memory_order_relaxed);
    // The release store comes last so that a reader acquiring the new level sees its window too.
    m_level.store(level, std::memory_order_release);
    return SoundResult::Ok;
}

SoundResult SoundDevice::CreateSoundBuffer(const SoundBufferDesc& desc, std::shared_ptr<SoundBuffer>& buffer)
{
    if ((desc.flags & kBufferPrimary) != 0 || desc.bufferBytes < kBufferMinBytes ||
        desc.bufferBytes > kBufferMaxBytes)
        return SoundResult::InvalidParam;
    if (!IsMixFormat(desc.format))
        return SoundResult::BadFormat;
    // The format check has already fixed blockAlign at 2, so this cannot divide by zero; 5 bytes
    // fail, 6 pass.
    if (desc.bufferBytes % desc.format.blockAlign != 0)
        return SoundResult::InvalidParam;
    buffer = std::make_shared<SoundBuffer>(m_mixer, desc);
    return SoundResult::Ok;
}

void SoundDevice::LoseBuffers()
{
    m_mixer->LoseAll();
}

} // namespace tavlo::platform
