#pragma once
// One table of operations per kind of output; the device knows only the table.

#include <cstdint>
#include <memory>

namespace tavlo::platform {

class Mixer;

// Values of the TAVLO_SOUND_OUTPUT_ constants of TavloPlatform.h.
enum class SoundOutputKind : int32_t {
    Auto = 0,            // SDL audio, or the null output when SDL opens nothing
    Sdl = 1,             // SDL audio only
    Null = 2,            // nothing heard; buffers play by the clock
    Capture = 3,         // recorded; time moves only when advanced
    CaptureRealTime = 4, // recorded, by the clock
};

struct SoundOutputOps;

// An open output: it pulls the mix from the mixer at the mix rate.
struct SoundOutput {
    const SoundOutputOps* ops = nullptr;
    std::shared_ptr<Mixer> mixer;
    std::shared_ptr<void> state; // the backend's own

    SoundOutput() = default;
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;
    ~SoundOutput();
};

struct SoundOutputOps {
    const char* name;
    SoundOutputKind kind;
    // Starts pulling the mix; false when the output cannot be opened.
    bool (*open)(SoundOutput& output);
    // Stops pulling; no call into the mixer follows.
    void (*close)(SoundOutput& output);
    // Outputs whose time is moved by the caller: mixes frames now. Null otherwise.
    bool (*advance)(SoundOutput& output, uint32_t frames);
    // Outputs that record: frames recorded so far, and a copy of count of them from
    // frame from (fewer at the end). Null otherwise.
    int64_t (*recorded)(SoundOutput& output);
    int32_t (*read)(SoundOutput& output, int64_t from, int16_t* dst, int32_t count);
};

extern const SoundOutputOps g_SdlSoundOutput;
extern const SoundOutputOps g_NullSoundOutput;
extern const SoundOutputOps g_CaptureSoundOutput;
extern const SoundOutputOps g_CaptureRealTimeSoundOutput;

// Opens the output of the kind asked for (for Auto, the first of SDL and null that
// opens); null when none opens.
std::unique_ptr<SoundOutput> OpenSoundOutput(SoundOutputKind kind, std::shared_ptr<Mixer> mixer);

} // namespace tavlo::platform
