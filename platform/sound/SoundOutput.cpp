/*
 * Opens an output by trying a list of operation tables in order and keeping the first whose open
 * succeeds; the destructor closes through that same table.
 */
#include "platform/sound/SoundOutput.h"

#include <vector>

namespace tavlo::platform {

SoundOutput::~SoundOutput()
{
    // ops is set only after a successful open, so a candidate that failed is destroyed without a
    // close.
    if (ops)
        ops->close(*this);
}

std::unique_ptr<SoundOutput> OpenSoundOutput(SoundOutputKind kind, std::shared_ptr<Mixer> mixer)
{
    std::vector<const SoundOutputOps*> candidates;
    switch (kind) {
    case SoundOutputKind::Auto:
        candidates = {&g_SdlSoundOutput, &g_NullSoundOutput};
        break;
    case SoundOutputKind::Sdl:
        candidates = {&g_SdlSoundOutput};
        break;
    case SoundOutputKind::Null:
        candidates = {&g_NullSoundOutput};
        break;
    case SoundOutputKind::Capture:
        candidates = {&g_CaptureSoundOutput};
        break;
    case SoundOutputKind::CaptureRealTime:
        candidates = {&g_CaptureRealTimeSoundOutput};
        break;
    }
    for (const SoundOutputOps* ops : candidates) {
        auto output = std::make_unique<SoundOutput>();
        // Set before open, which may start pulling from it at once.
        output->mixer = mixer;
        if (ops->open(*output)) {
            output->ops = ops;
            return output;
        }
    }
    return nullptr;
}

} // namespace tavlo::platform
