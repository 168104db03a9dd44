/*
 * Declares exported functions that reset and run a voice encoder, decoder and transcoder one frame
 * at a time on a state the caller passes in, plus a version query; the encoder takes its sample
 * count by value, the decoder through a pointer.
 */
#pragma once
// Provisional declarations of the HI_VOICE exports until the public header has them.
#include "Tavlo_PlaySDK.h"

TAVLO_API int32_t HI_VOICE_GetVersion(char *version);
TAVLO_API int32_t HI_VOICE_EncReset(void *state, uint16_t mode);
TAVLO_API int32_t HI_VOICE_DecReset(void *state, uint16_t mode);
TAVLO_API int32_t HI_VOICE_EncodeFrame(void *state, const int16_t *samples, uint8_t *frame,
                                       uint16_t sampleCount);
TAVLO_API int32_t HI_VOICE_DecodeFrame(void *state, const uint8_t *frame, int16_t *samples,
                                       uint16_t *sampleCount);
TAVLO_API int32_t HI_VOICE_TransCodeReset(void *state, uint16_t inMode, uint16_t outMode);
TAVLO_API int32_t HI_VOICE_TransCodeFrame(void *state, const uint8_t *inFrame, uint8_t *outFrame);
