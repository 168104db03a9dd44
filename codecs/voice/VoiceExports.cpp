// The HI_VOICE exports: G.711, G.726 and DVI4 voice frames in and out of a
// caller-owned 1,024-byte state (VoiceFormat.h gives the frame layout).

#include <cstring>

#include "Tavlo_PlaySDK.h"
#include "VoiceFrame.h"
#include "VoiceState.h"

using namespace tavlo::voice;

namespace {

constexpr char kVersion[] = "HI_VOICE_VERSION=Hi3511_VOICELIB_V1.0.0.0";

} // namespace

TAVLO_API int32_t HI_VOICE_GetVersion(char* version)
{
    if (version == nullptr)
        return kErrNull;
    // The size includes the terminating zero, so the caller's buffer must hold 42 bytes.
    std::memcpy(version, kVersion, sizeof kVersion);
    return kOk;
}

TAVLO_API int32_t HI_VOICE_EncReset(void* state, uint16_t mode)
{
    // The mode goes on as the caller's raw number; ResetState checks it before it is cast to Mode.
    return ResetState(state, Role::Encoder, mode);
}

TAVLO_API int32_t HI_VOICE_DecReset(void* state, uint16_t mode)
{
    return ResetState(state, Role::Decoder, mode);
}

TAVLO_API int32_t HI_VOICE_TransCodeReset(void* state, uint16_t inMode, uint16_t outMode)
{
    return ResetState(state, Role::Transcoder, inMode, outMode);
}

TAVLO_API int32_t HI_VOICE_DecodeFrame(void* state, const uint8_t* frame, int16_t* samples,
                                       uint16_t* sampleCount)
{
    if (state == nullptr || frame == nullptr || samples == nullptr || sampleCount == nullptr)
        return kErrNull;
    // The frame is decoded with a local copy of the state. The early returns below skip
    // StoreState, so after a refused frame the caller's state is unchanged and the next frame
    // continues from the last good one.
    VoiceState record;
    if (const Result loaded = LoadState(state, Role::Decoder, record); loaded != kOk)
        return loaded;
    uint32_t count = 0;
    const Result decoded =
        DecodeFrame(record.codec, static_cast<Mode>(record.mode), frame, samples, count);
    if (decoded != kOk)
        return decoded;
    // The sample count is handed over only on success, and at most 481 fits its 16 bits.
    StoreState(state, record);
    *sampleCount = static_cast<uint16_t>(count);
    return kOk;
}

TAVLO_API int32_t HI_VOICE_EncodeFrame(void* state, const int16_t* samples, uint8_t* frame,
                                       uint16_t sampleCount)
{
    if (state == nullptr || frame == nullptr || samples == nullptr)
        return kErrNull;
    VoiceState record;
    if (const Result loaded = LoadState(state, Role::Encoder, record); loaded != kOk)
        return loaded;
    // The frame size is not passed to the caller, who can work it out from the length byte as 4 +
    // 2 * frame[2]: 320 samples of DVI4 give 82 words, so 168 bytes.
    uint32_t frameBytes = 0;
    const Result encoded = EncodeFrame(record.codec, static_cast<Mode>(record.mode), samples,
                                       sampleCount, frame, frameBytes);
    if (encoded != kOk)
        return encoded;
    StoreState(state, record);
    return kOk;
}

TAVLO_API int32_t HI_VOICE_TransCodeFrame(void* state, const uint8_t* inFrame, uint8_t* outFrame)
{
    if (state == nullptr || inFrame == nullptr || outFrame == nullptr)
        return kErrNull;
    VoiceState record;
    if (const Result loaded = LoadState(state, Role::Transcoder, record); loaded != kOk)
        return loaded;
    // Holds the largest count that SamplesForWords allows, so no accepted input frame can overrun
    // it.
    int16_t pcm[kMaxSamples];
    uint32_t count = 0;
    if (const Result decoded =
            DecodeFrame(record.codec, static_cast<Mode>(record.mode), inFrame, pcm, count);
        decoded != kOk)
        return decoded;
    uint32_t frameBytes = 0;
    // The output mode may refuse a count that the input mode allows: a DVI4 frame of 3 words gives
    // 4 samples, which G.711 cannot carry. The copy is then dropped, so the decoder's progress on
    // this frame is lost along with the encoder's.
    if (const Result encoded = EncodeFrame(record.outCodec, static_cast<Mode>(record.outMode), pcm,
                                           count, outFrame, frameBytes);
        encoded != kOk)
        return encoded;
    StoreState(state, record);
    return kOk;
}
