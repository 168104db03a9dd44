#include "platform/sound/SdlQuiet.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>

namespace tavlo::platform {

namespace {

// alsa-lib's handler of one thread, as snd_lib_error_set_local takes it.
using AlsaLocalHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* fmt, va_list args);
using AlsaSetLocal = AlsaLocalHandler (*)(AlsaLocalHandler handler);

void AlsaSilence(const char*, int, const char*, int, const char*, va_list) {}

AlsaSetLocal FindSetLocal(void* alsa)
{
    return alsa ? reinterpret_cast<AlsaSetLocal>(dlsym(alsa, "snd_lib_error_set_local"))
                : nullptr;
}

// The SDL log filter's state lasts as long as the process: another thread may
// still be inside the filter when the opening thread has put the client's
// function back. Openings are one at a time (under the sound device's lock).
struct SdlFilter {
    std::atomic<SDL_threadID> quietThread{0};
    std::atomic<SDL_LogOutputFunction> previous{nullptr};
    std::atomic<void*> previousData{nullptr};
};

SdlFilter& Filter()
{
    static SdlFilter filter;
    return filter;
}

void SDLCALL FilterOutput(void* data, int category, SDL_LogPriority priority, const char* message)
{
    auto* filter = static_cast<SdlFilter*>(data);
    if (SDL_ThreadID() == filter->quietThread.load())
        return;
    if (const SDL_LogOutputFunction previous = filter->previous.load())
        previous(filter->previousData.load(), category, priority, message);
}

} // namespace

SdlQuiet::SdlQuiet()
{
    m_alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (const AlsaSetLocal setLocal = FindSetLocal(m_alsa))
        m_previousAlsa = reinterpret_cast<void*>(setLocal(AlsaSilence));
    SdlFilter& filter = Filter();
    SDL_LogOutputFunction previous = nullptr;
    void* previousData = nullptr;
    SDL_LogGetOutputFunction(&previous, &previousData);
    if (previous != FilterOutput) {
        filter.previous.store(previous);
        filter.previousData.store(previousData);
        filter.quietThread.store(SDL_ThreadID());
        SDL_LogSetOutputFunction(FilterOutput, &filter);
        m_sdlFiltered = true;
    }
}

SdlQuiet::~SdlQuiet()
{
    if (m_sdlFiltered) {
        SdlFilter& filter = Filter();
        SDL_LogOutputFunction current = nullptr;
        void* currentData = nullptr;
        SDL_LogGetOutputFunction(&current, &currentData);
        if (current == FilterOutput && currentData == &filter)
            SDL_LogSetOutputFunction(filter.previous.load(), filter.previousData.load());
        filter.quietThread.store(0);
    }
    if (const AlsaSetLocal setLocal = FindSetLocal(m_alsa))
        setLocal(reinterpret_cast<AlsaLocalHandler>(m_previousAlsa));
    if (m_alsa)
        dlclose(m_alsa);
}

} // namespace tavlo::platform
