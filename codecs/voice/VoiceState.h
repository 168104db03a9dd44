#pragma once
// The record kept in the caller's 1,024-byte HI_VOICE state. The caller's bytes
// need no alignment: a call copies the record out, works on the copy and copies it
// back only when the frame was taken, so a refused frame changes nothing.
// The record holds the codec's function pointers: a state serves the process that
// reset it, and is not to be saved or handed to another process.

#include <cstddef>
#include <cstdint>

#include "VoiceCodec.h"

namespace tavlo::voice {

inline constexpr size_t kStateBytes = 1024;

// What a state was reset for; a state serves only the calls of its direction.
enum class Role : uint32_t {
    None = 0,
    Decoder = 0x43454456,    // "VDEC"
    Encoder = 0x434E4556,    // "VENC"
    Transcoder = 0x53524556, // "VERS"
};

struct VoiceState {
    Role role;
    uint16_t mode;       // the decoder's or the encoder's mode
    uint16_t outMode;    // a transcoder's encoder mode
    CodecState codec;    // decoder or encoder; a transcoder's decoder
    CodecState outCodec; // a transcoder's encoder
};

static_assert(sizeof(g726_state_t) + sizeof(ima_adpcm_state_t) <= kStateBytes);
static_assert(sizeof(VoiceState) <= kStateBytes, "the codec states fit the caller's state");

// Resets the caller's state for a role (outMode: a transcoder's only). A mode that is
// not valid leaves a state that refuses every frame, and gives kErrMode.
Result ResetState(void* state, Role role, uint32_t mode, uint32_t outMode = kModeNone);

// Copies the record out of the caller's state; kErrState unless it was reset for role
// with a valid mode.
Result LoadState(const void* state, Role role, VoiceState& record);

void StoreState(void* state, const VoiceState& record);

} // namespace tavlo::voice
