// The child process of the silent-opening test: sets up every port's sound with
// Tavlo_MP4Play_InitDDraw in a fresh process (with handlers of its own set
// first, as a client would), or, as the test's control, opens SDL audio
// directly. Prints on stdout the sound output it ended with, whether its
// handlers are still in place and still reached (or whether SDL opened a
// device); the test reads its stderr.
//
//   sound_silent_open_child player|player-with-handlers|sdl

#include <SDL.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "TavloPlatform.h"
#include "Tavlo_PlaySDK.h"

namespace {

void SDLCALL Silence(void*, Uint8* stream, int len) { std::memset(stream, 0, size_t(len)); }

int OpenSdlDirectly()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::printf("no audio\n");
        return 0;
    }
    SDL_AudioSpec want{};
    want.freq = 8000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 256;
    want.callback = Silence;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    std::printf(device ? "opened\n" : "not opened\n");
    if (device)
        SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
}

// The client's own handlers, set before the player opens the device: an ALSA
// handler of this thread and an SDL log output function, both counting what
// reaches them.
using AlsaLocalHandler = void (*)(const char*, int, const char*, int, const char*, va_list);
using AlsaSetLocal = AlsaLocalHandler (*)(AlsaLocalHandler);

int g_alsaMessages = 0;
int g_sdlMessages = 0;
int g_sdlTag = 0;

void ClientAlsa(const char*, int, const char*, int, const char*, va_list) { ++g_alsaMessages; }

void SDLCALL ClientSdlOutput(void* data, int, SDL_LogPriority, const char*)
{
    if (data == &g_sdlTag)
        ++g_sdlMessages;
}

int SetUpThePlayer(bool withHandlers)
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    const auto setLocal =
        alsa ? reinterpret_cast<AlsaSetLocal>(dlsym(alsa, "snd_lib_error_set_local")) : nullptr;
    if (withHandlers) {
        if (!setLocal)
            return 3;
        setLocal(ClientAlsa);
        SDL_LogSetOutputFunction(ClientSdlOutput, &g_sdlTag);
    }

    const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, 64, 48);
    if (!window || Tavlo_MP4Play_InitDDraw(window) != 1)
        return 1;
    std::printf("output %d\n", static_cast<int>(TavloPlatform_GetSoundOutput()));
    if (!withHandlers)
        return 0;

    std::printf("alsa messages %d\n", g_alsaMessages);
    std::printf(setLocal(nullptr) == ClientAlsa ? "alsa handler kept\n" : "alsa handler lost\n");
    SDL_LogOutputFunction output = nullptr;
    void* data = nullptr;
    SDL_LogGetOutputFunction(&output, &data);
    std::printf(output == ClientSdlOutput && data == &g_sdlTag ? "sdl output kept\n"
                                                                : "sdl output lost\n");
    SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "the client's own message");
    std::printf("sdl messages %d\n", g_sdlMessages);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    if (std::strcmp(argv[1], "sdl") == 0)
        return OpenSdlDirectly();
    if (std::strcmp(argv[1], "player") == 0)
        return SetUpThePlayer(false);
    if (std::strcmp(argv[1], "player-with-handlers") == 0)
        return SetUpThePlayer(true);
    return 2;
}
