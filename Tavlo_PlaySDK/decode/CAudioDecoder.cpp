/*
 * Decodes voice frames through one HI_VOICE state, which Decode resets only when the frame type
 * changes, so each other frame continues from where the last left it.
 */
#include "CAudioDecoder.h"

#include "Tavlo_PlaySDK.h"

namespace tavlo {

uint16_t CAudioDecoder::ModeOf(int32_t type)
{
    switch (type) {
    case kTypeALaw:
        return 1;
    case kTypeMuLaw:
        return 2;
    case kTypeDvi4:
        return 3;
    case kTypeG726_16:
        return 4;
    case kTypeG726_24:
        return 5;
    default:
        return 0;
    }
}

void CAudioDecoder::PutVoiceHeader(uint8_t* slot, uint32_t header)
{
    // Lowest byte first: 0x00A00100 is written as 00 01 A0 00.
    for (uint32_t i = 0; i < kVoiceHeaderBytes; ++i)
        slot[i] = uint8_t(header >> (8 * i));
}

void CAudioDecoder::Reset(int32_t type)
{
    // A refused mode leaves a state that refuses every frame; nothing more to do.
    HI_VOICE_DecReset(m_State, ModeOf(type));
    // Stored for an unknown type too, so its next frame does not reset again.
    m_nCodec = type;
}

void CAudioDecoder::Decode(int32_t type, const uint8_t* frame, int16_t* out, uint16_t& length)
{
    if (m_nCodec != type)
        Reset(type);
    HI_VOICE_DecodeFrame(m_State, frame, out, &length);
    length = kBlockBytes;
}

} // namespace tavlo
