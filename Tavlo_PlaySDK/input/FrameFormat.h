#pragma once
// The head and frame records of recordings and streams, and the helpers every
// reader of them shares: the start-code search and the two time rules.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Tavlo_PlaySDK.h"

namespace tavlo {

inline constexpr uint32_t kSysHeadLen = sizeof(SysHead);         // 28
inline constexpr uint32_t kFrameHeaderLen = sizeof(FrameHeader); // 36
static_assert(kSysHeadLen == 28 && kFrameHeaderLen == 36);

inline constexpr uint32_t kFrameTypeKey = 1;
inline constexpr uint32_t kFrameTypeAudio = 8;
inline constexpr uint8_t kStampType90k = 8;

// Largest payload the stream cutter accepts behind a header it found.
inline constexpr uint32_t kMaxCutPayload = 1024000;     // 0xFA000
// Largest video payload a reader delivers: the play thread's frame buffer.
inline constexpr uint32_t kMaxVideoPayload = 1048576;   // 0x100000
// Largest audio payload a reader delivers.
inline constexpr uint32_t kMaxAudioPayload = 640;

// The pause of a file lookup or a stream taker while nothing is open, so that a
// thread that asks in a loop does not spin.
inline constexpr std::chrono::milliseconds kClosedPause{40};

// The start codes in file order, as the bytes a search compares.
inline constexpr uint8_t kHeadStartCode[4] = {0x00, 0x00, 0x01, 0xAA};
inline constexpr uint8_t kFrameStartCode[4] = {0x00, 0x00, 0x01, 0xAB};

// A malloc'ed payload block, freed with its owner.
struct FreeBlock {
    void operator()(uint8_t* block) const { std::free(block); }
};
using PayloadBlock = std::unique_ptr<uint8_t[], FreeBlock>;

// A block of bytes bytes (at least one, so that an empty payload is not mistaken
// for a failed allocation); null when the allocation fails.
inline PayloadBlock AllocPayload(uint32_t bytes)
{
    return PayloadBlock(static_cast<uint8_t*>(std::malloc(bytes != 0 ? bytes : 1)));
}

// One queued frame of the stream buffer: its header and its payload block of
// header.dataLen bytes. The record owns the block: whoever holds the frame (the
// cutter, then the queue, then the taker) frees it by letting it go.
struct _frame {
    FrameHeader header{};
    PayloadBlock payload;
};

// Searches length bytes for the four bytes of code. Offsets 0 to length - 5 are
// tried, so a code whose first byte lies in the last four bytes is not found, and a
// buffer of fewer than 5 bytes holds no match. 1 with position at the first match,
// or 0 with position 0.
int FindStartCode(const uint8_t* buffer, uint32_t length, const uint8_t code[4],
                  uint32_t& position);

// The header's stamp in milliseconds: seconds x 1000 + microseconds / 1000 (wraps).
uint32_t StampMs(const FrameHeader& header);

// Milliseconds from the origin header: the seconds are subtracted before they are
// scaled, so the size of the absolute stamps does not matter (wraps).
uint32_t RelativeMs(const FrameHeader& header, const FrameHeader& origin);

inline bool IsFrameHeader(const FrameHeader& header)
{
    return header.magic == TAVLO_FRAME_MAGIC;
}
inline bool IsAudioFrame(const FrameHeader& header)
{
    return header.frameType == kFrameTypeAudio;
}
inline bool IsKeyFrame(const FrameHeader& header)
{
    return header.frameType == kFrameTypeKey;
}
// Audio frames carry their codec in the low byte of the width field.
inline uint8_t AudioCodec(const FrameHeader& header)
{
    return uint8_t(header.width & 0xFF);
}

// Records from raw bytes (the formats are little-endian, as is the host).
inline FrameHeader LoadFrameHeader(const uint8_t* bytes)
{
    FrameHeader h;
    std::memcpy(&h, bytes, sizeof h);
    return h;
}
inline SysHead LoadSysHead(const uint8_t* bytes)
{
    SysHead h;
    std::memcpy(&h, bytes, sizeof h);
    return h;
}

} // namespace tavlo
