#pragma once
// The port's sound thread. Each pass takes one audio frame of the port's recorded file or
// stream, decodes it by its codec into 16-bit sound at 8 kHz and hands the sound to the
// client's decode callbacks or to the port's output. It plays only in normal play at
// normal speed, for recordings and streams of video and audio, and while not paused;
// the speed exports hold it at its gate at the head of the pass.

#include <cstdint>

#include "input/FrameFormat.h"

namespace tavlo {

struct PlayerPort;
class CAudioDecoder;
class RunStop;

// The values of a frame header's audioCodec byte that decode.
inline constexpr uint8_t kCodecALaw = 1;
inline constexpr uint8_t kCodecMuLaw = 2;
inline constexpr uint8_t kCodecG726At24 = 4;
inline constexpr uint8_t kCodecDvi4 = 8;
inline constexpr uint8_t kCodecPcm = 9;           // 16-bit sound as it is, not decoded
inline constexpr uint8_t kCodecPrefixedDvi4 = 10; // 8 bytes, then DVI4 with its own header
inline constexpr uint8_t kCodecG726At16 = 11;     // G.726 at 16 kbit/s with its own header

// The thread's own buffers: the input holds the 4-byte voice frame header slot, then
// the frame's payload; the output takes the decoded sound (at most 481 samples).
inline constexpr uint32_t kVoiceSlotBytes = 4;
inline constexpr uint32_t kSoundInputBytes = kVoiceSlotBytes + kMaxAudioPayload; // 644
inline constexpr uint32_t kSoundOutputBytes = 2000;

// Decodes the audio frame that header describes, whose got payload bytes lie behind the
// header slot of input, into output by its audioCodec; the byte count to hand on.
// Codecs whose data carries no voice frame header get theirs written into the slot, in
// front of the payload. A codec outside the table decodes nothing: output keeps the
// previous frame's sound, and (dataLen & 0xFFFF) bytes of it are handed on.
uint16_t DecodeVoiceFrame(CAudioDecoder& decoder, const FrameHeader& header, uint32_t got,
                          uint8_t* input, uint8_t* output);

// What decides whether a pass holds: the play thread is not in normal play, the stream
// is not video and audio, the speed is not 0, or the sound of a recorded file would go
// nowhere (no window and no decode callbacks). A held pass stops the output and reads
// nothing. A stream's pass is paced by its wait for a frame and goes on without a
// window, so that its queue drains and its clock moves.
struct SoundPassState {
    bool hold = false;
    uint32_t streamKind = 3;
    int32_t speed = 0;
    bool window = true;
    bool decodeCallbacks = false;
    bool file = true;
};
bool IsHeldPass(const SoundPassState& state);

// The thread's body (PortThreads starts it): passes until its run's stop is asked.
void SoundThreadProc(PlayerPort& port, const RunStop& stop);

} // namespace tavlo
