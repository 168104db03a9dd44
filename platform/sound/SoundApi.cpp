// The sound section of the platform's C API.

#include "TavloPlatform.h"
#include "platform/sound/SoundDevice.h"

using tavlo::platform::SoundDevice;
using tavlo::platform::SoundOutputKind;

namespace {

// The bounds admit every value from AUTO to CAPTURE_REALTIME, and the cast in SelectSoundOutput
// needs SoundOutputKind to number its kinds the same way.
bool IsOutputKind(int32_t output)
{
    return output >= TAVLO_SOUND_OUTPUT_AUTO && output <= TAVLO_SOUND_OUTPUT_CAPTURE_REALTIME;
}

} // namespace

extern "C" {

int32_t TavloPlatform_SelectSoundOutput(int32_t output)
{
    if (!IsOutputKind(output))
        return 0;
    return SoundDevice::SelectOutput(SoundOutputKind(output)) ? 1 : 0;
}

int32_t TavloPlatform_GetSoundOutput(void)
{
    auto device = SoundDevice::Existing();
    return device ? int32_t(device->OutputKind()) : -1;
}

int32_t TavloPlatform_AdvanceSoundCapture(int32_t frames)
{
    auto device = SoundDevice::Existing();
    // An output without an advance function, such as capture-realtime, keeps its own time and
    // gives 0 here.
    if (!device || frames < 0 || !device->Output().ops->advance)
        return 0;
    return device->Output().ops->advance(device->Output(), uint32_t(frames)) ? 1 : 0;
}

int64_t TavloPlatform_GetSoundCaptureLength(void)
{
    auto device = SoundDevice::Existing();
    // -1 means there is no recording to measure; 0 is a capture that has mixed nothing yet.
    if (!device || !device->Output().ops->recorded)
        return -1;
    return device->Output().ops->recorded(device->Output());
}

int32_t TavloPlatform_ReadSoundCapture(int64_t from, int16_t* dst, int32_t count)
{
    auto device = SoundDevice::Existing();
    if (!device || !dst || !device->Output().ops->read)
        return 0;
    // The capture output's read does the range checks on from and count, and returns how many
    // samples it copied.
    return device->Output().ops->read(device->Output(), from, dst, count);
}

int32_t TavloPlatform_LoseSoundBuffers(void)
{
    auto device = SoundDevice::Existing();
    if (!device)
        return 0;
    device->LoseBuffers();
    return 1;
}

} // extern "C"
