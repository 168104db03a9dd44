#pragma once
// The rules by which normal play paces its frames, each a function of plain values:
// the frame interval from two headers, its scaling by the speed, the frame-dropping
// rule, the real-time rule of live streams, the synchronisation rule, the measured
// time of a turn and the sleep that is left.

#include <cstdint>
#include <optional>

#include "Tavlo_PlaySDK.h"
#include "ports/OpenMode.h"

namespace tavlo {

inline constexpr int64_t kDefaultIntervalMs = 40;
inline constexpr int64_t kMaxIntervalMs = 20000;
// What is slept instead of a rest above kMaxIntervalMs.
inline constexpr int64_t kOverlongSleepMs = 30;

// (a's seconds - b's) x 1000 + (a's microseconds / 1000 - b's / 1000), signed.
int64_t ClockDifferenceMs(uint64_t a, uint64_t b);

// h follows last: its number is last's + 1 (wrapping) and its picture size is last's.
bool FollowsLast(const FrameHeader& h, const FrameHeader& last);

// The interval rule for the header h read after last, in open mode mode: the
// frame interval in milliseconds (90 kHz stamps for stamp type 8, else the millisecond
// stamps; outside 1..20,000 it is 40; a key frame that does not follow is 40 in the
// real-time mode), or nothing for a non-key frame that does not follow, which is
// skipped until the next key frame.
std::optional<int64_t> IntervalRule(const FrameHeader& h, const FrameHeader& last, OpenMode mode);

// The interval scaled by the speed: by the stream kind's table for a file away from
// speed 0 and in real time; by 2 to the power of -speed for a stamped stream; unscaled
// otherwise (any other stored mode). The factors are single-precision, the product is
// taken in double and truncated.
int64_t SpeedRule(int64_t iv, OpenMode mode, int32_t speed, uint32_t streamKind);

// Whether the frame-dropping rule shows the frame numbered frameNum (a frame that is not
// shown is still decoded and paced).
bool ShownByDropRule(int32_t rule, uint32_t frameNum);

// The real-time rule: the interval against the video frames queued and the thresholds
// low, middle and high (all three 0: no pacing).
int64_t RealTimeRule(int64_t iv, uint32_t queued, uint32_t low, uint32_t middle, uint32_t high);

// What the synchronisation rule looks at, read from this port and the sound port.
struct SyncClocks {
    bool autoSync = false;
    bool soundSuspended = false; // this port's sound thread is held by the speed exports
    int32_t speed = 0;           // this port's speed
    bool soundPortIsThis = false;
    bool soundPortHasAudio = false; // its stream kind is 3 and its sound thread runs
    bool soundPortPlays = false;    // its play thread has not been asked to stop
    uint64_t video = 0;             // this port's video clock
    uint64_t soundPortAudio = 0;    // the sound port's audio clock
    uint64_t soundPortVideo = 0;    // the sound port's video clock
};

struct SyncResult {
    int64_t iv = 0;
    // The picture is more than a second away from the sound: the audio reader is
    // brought to the video reader.
    bool syncAudioReader = false;
};

// The synchronisation rule. Off with synchronisation off, while this port's sound is
// held by the speed exports, and at any speed but 0 (the sound holds then and its
// clock stands still).
SyncResult SyncRule(int64_t iv, const SyncClocks& clocks);

// A turn's measured time: ticks of a counter of the given frequency, in whole
// milliseconds, truncated; 0 when negative.
int64_t ElapsedMs(int64_t ticks, int64_t frequency);

// The rest of the interval to sleep after elapsed milliseconds: 0 when none is left,
// 30 in place of a rest above 20,000.
int64_t RestMs(int64_t iv, int64_t elapsed);

} // namespace tavlo
