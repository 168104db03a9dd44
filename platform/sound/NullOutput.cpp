// The null output: nothing is heard, but the buffers play by the clock, so that a
// producer paced by them runs in real time on a machine without sound.

#include <memory>

#include "platform/sound/ClockPump.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/SoundOutput.h"

namespace tavlo::platform {

namespace {

bool NullOpen(SoundOutput& output)
{
    std::shared_ptr<Mixer> mixer = output.mixer;
    output.state = std::make_shared<ClockPump>([mixer](uint32_t frames) { mixer->Mix(nullptr, frames); });
    return true;
}

void NullClose(SoundOutput& output)
{
    output.state.reset();
}

} // namespace

const SoundOutputOps g_NullSoundOutput = {
    "null", SoundOutputKind::Null, NullOpen, NullClose, nullptr, nullptr, nullptr,
};

} // namespace tavlo::platform
