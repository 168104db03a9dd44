#pragma once
// The port's last video and audio headers: the records, and beside them, as atomics
// stored while the record's lock is held, what other threads read without that lock
// (the frame number; the seconds and microseconds together as one clock).

#include <cstdint>

#include "Tavlo_PlaySDK.h"

namespace tavlo {

struct PortPlay;
struct PortAudio;

// The current frame: m_LastVideoHeader under m_csLastFrame, its number and clock
// published.
void SetLastVideoHeader(PortPlay& play, const FrameHeader& header);
FrameHeader LastVideoHeader(PortPlay& play);
// Tavlo_MP4Play_Stop: the seconds cleared.
void ClearLastVideoSeconds(PortPlay& play);

// The last audio frame read: the audio clock.
void SetLastAudioHeader(PortAudio& audio, const FrameHeader& header);
FrameHeader LastAudioHeader(PortAudio& audio);

// Tavlo_MP4Play_Play starting a thread: both headers zero.
void ZeroLastHeaders(PortPlay& play, PortAudio& audio);

} // namespace tavlo
