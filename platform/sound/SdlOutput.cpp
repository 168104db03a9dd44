// The real device through SDL audio, which picks the system's sound server or driver
// and converts the 8 kHz mono mix to the device's format.

#include <SDL.h>

#include <memory>

#include "platform/sound/Mixer.h"
#include "platform/sound/SdlQuiet.h"
#include "platform/sound/SoundOutput.h"
#include "platform/sound/SoundTypes.h"

namespace tavlo::platform {

namespace {

// 32 ms per callback: less than one 40 ms block, so a callback passes at most one
// block end of a buffer of such blocks.
constexpr Uint16 kCallbackFrames = 256;

struct SdlOutput {
    std::shared_ptr<Mixer> mixer;
    SDL_AudioDeviceID device = 0;
};

void SDLCALL SdlCallback(void* user, Uint8* stream, int len)
{
    auto* sdl = static_cast<SdlOutput*>(user);
    sdl->mixer->Mix(reinterpret_cast<int16_t*>(stream), uint32_t(len) / sizeof(int16_t));
}

bool SdlOpen(SoundOutput& output)
{
    const SdlQuiet quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    auto sdl = std::make_shared<SdlOutput>();
    sdl->mixer = output.mixer;
    SDL_AudioSpec want{};
    want.freq = int(kMixRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kCallbackFrames;
    want.callback = SdlCallback;
    want.userdata = sdl.get();
    SDL_AudioSpec have{};
    sdl->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sdl->device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    output.state = sdl;
    SDL_PauseAudioDevice(sdl->device, 0);
    return true;
}

void SdlClose(SoundOutput& output)
{
    const SdlQuiet quiet;
    if (auto* sdl = static_cast<SdlOutput*>(output.state.get())) {
        SDL_CloseAudioDevice(sdl->device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    output.state.reset();
}

} // namespace

const SoundOutputOps g_SdlSoundOutput = {
    "sdl", SoundOutputKind::Sdl, SdlOpen, SdlClose, nullptr, nullptr, nullptr,
};

} // namespace tavlo::platform
