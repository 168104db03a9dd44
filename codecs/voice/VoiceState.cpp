/*
 * Keeps a codec's record in the caller's raw memory between calls, copying it in and out whole. A
 * reset stamps the role and modes that LoadState later compares.
 */
#include "VoiceState.h"

#include <cstring>

namespace tavlo::voice {

Result ResetState(void* state, Role role, uint32_t mode, uint32_t outMode)
{
    if (state == nullptr)
        return kErrNull;
    // Clearing comes before the mode check, so a failed reset also disables a state that worked
    // before.
    std::memset(state, 0, kStateBytes);
    if (!IsMode(mode) || (role == Role::Transcoder && !IsMode(outMode)))
        return kErrMode; // the zeroed state has no role: every frame is refused
    VoiceState record{};
    record.role = role;
    record.mode = static_cast<uint16_t>(mode);
    record.outMode = static_cast<uint16_t>(outMode);
    ResetCodec(record.codec, static_cast<Mode>(mode));
    ResetCodec(record.outCodec, static_cast<Mode>(outMode));
    StoreState(state, record);
    return kOk;
}

Result LoadState(const void* state, Role role, VoiceState& record)
{
    // Copying the bytes puts no alignment demand on the caller's buffer.
    std::memcpy(&record, state, sizeof record);
    if (record.role != role || !IsMode(record.mode) ||
        (role == Role::Transcoder && !IsMode(record.outMode)))
        return kErrState;
    return kOk;
}

void StoreState(void* state, const VoiceState& record)
{
    std::memcpy(state, &record, sizeof record);
}

} // namespace tavlo::voice
