/*
 * Computes how long a turn of normal play should last, from frame headers, port settings and clock
 * readings passed in as values. IntervalRule yields the starting interval; SpeedRule, RealTimeRule
 * and SyncRule each take an interval and return an adjusted one, so their results can be chained.
 * ElapsedMs and RestMs then turn the interval into the sleep still owed. Nothing here keeps state
 * between calls, so a result depends on its arguments alone.
 */
#include "ports/play/Pacing.h"

#include <cstdlib>
#include <limits>

#include "input/FrameFormat.h"

namespace tavlo {

namespace {

constexpr uint32_t kTicksPerMs90k = 90;
constexpr int64_t kSyncLeadMs = 650;  // the sound output's latency behind the audio clock
constexpr int64_t kSyncResyncMs = 1000;
constexpr int64_t kSyncToleranceMs = 200;
constexpr int64_t kSyncStepMs = 10;
constexpr int64_t kRealTimeCapMs = 40;
constexpr int64_t kRealTimeStepMs = 5;
constexpr int64_t kRealTimeFloorMs = 10;

// base to the power exp by repeated squaring, in single precision.
float PowerBySquaring(float base, uint32_t exp)
{
    float result = 1.0f;
    // For exp 5 (binary 101) the result takes in base, skips base squared, then takes in base to
    // the 4th.
    while (exp != 0) {
        if (exp & 1u)
            result *= base;
        base *= base;
        exp >>= 1;
    }
    return result;
}

// The single-precision factor 1 / base^exp of the speed table (1/2, 1/9, 1/27, 1/256).
float InverseFactor(uint32_t base, uint32_t exp)
{
    return float(1.0 / double(PowerBySquaring(float(base), exp)));
}

// 2 to the power of -speed, in single precision.
float HalvingFactor(int32_t speed)
{
    // Widening before the negation keeps the lowest int32_t value from overflowing.
    const uint32_t magnitude = speed < 0 ? uint32_t(-int64_t(speed)) : uint32_t(speed);
    const float power = PowerBySquaring(2.0f, magnitude);
    // Speed 2 gives 0.25, speed -1 gives 2 and speed 0 gives 1.
    return speed > 0 ? float(1.0 / double(power)) : power;
}

int64_t Scale(int64_t iv, float factor, int64_t addend = 0)
{
    // The addend goes in before the truncation: 40 x 1/27 + 4 = 5.48 becomes 5.
    return int64_t(double(iv) * double(factor) + double(addend));
}

// The speed table for stream kinds 3 (video and audio) and 1 (video only).
int64_t ByKindTable(int64_t iv, int32_t speed, uint32_t kind)
{
    const bool audio = kind == 3;
    switch (speed) {
    case 1:
        return Scale(iv, InverseFactor(2, 1));
    case 2:
        // An interval of 40 becomes 5 with audio and 4 without.
        return audio ? Scale(iv, InverseFactor(3, 3), 4) : Scale(iv, InverseFactor(3, 2));
    case 3:
        return audio ? Scale(iv, InverseFactor(3, 3), 1) : Scale(2 * iv, InverseFactor(3, 3));
    case 4:
        return Scale(iv, InverseFactor(4, 4));
    default:
        // Speed 0 in real time lands here with factor 1; speed -1 turns 40 into 80.
        return Scale(iv, HalvingFactor(speed));
    }
}

} // namespace

int64_t ClockDifferenceMs(uint64_t a, uint64_t b)
{
    // Each clock holds seconds in its high half and microseconds in its low half. 5 s 100,000 less
    // 4 s 900,000 is 1000 + (100 - 900) = 200.
    const int64_t seconds = int64_t(uint32_t(a >> 32)) - int64_t(uint32_t(b >> 32));
    const int64_t millis = int64_t(uint32_t(a) / 1000) - int64_t(uint32_t(b) / 1000);
    return seconds * 1000 + millis;
}

bool FollowsLast(const FrameHeader& h, const FrameHeader& last)
{
    // The unsigned difference lets frame 0 follow frame 4294967295.
    return uint32_t(h.frameNum - last.frameNum) == 1 && h.width == last.width &&
           h.height == last.height;
}

std::optional<int64_t> IntervalRule(const FrameHeader& h, const FrameHeader& last, OpenMode mode)
{
    const bool follows = FollowsLast(h, last);
    if (!follows && !IsKeyFrame(h))
        return std::nullopt;
    int64_t iv = 0;
    // Subtracting unsigned keeps the interval right when the 90 kHz stamp wraps; 3600 ticks give
    // 40 ms.
    if (h.stampType == kStampType90k)
        iv = int64_t(uint32_t(h.pts90k - last.pts90k) / kTicksPerMs90k);
    else
        iv = int64_t(StampMs(h)) - int64_t(StampMs(last));
    // Repeated stamps (0) and millisecond stamps that run backwards (negative) also end here.
    if (iv < 1 || iv > kMaxIntervalMs)
        iv = kDefaultIntervalMs;
    // A live stream that starts again at a key frame takes a plain frame's time.
    if (!follows && mode == OpenMode::RealTime)
        iv = kDefaultIntervalMs;
    return iv;
}

int64_t SpeedRule(int64_t iv, OpenMode mode, int32_t speed, uint32_t streamKind)
{
    const bool byKind = (mode == OpenMode::File && speed != 0) || mode == OpenMode::RealTime;
    if (byKind)
        return streamKind == 1 || streamKind == 3 ? ByKindTable(iv, speed, streamKind) : iv;
    if (mode == OpenMode::Stamped)
        return Scale(iv, HalvingFactor(speed));
    return iv;
}

bool ShownByDropRule(int32_t rule, uint32_t frameNum)
{
    // Of frames 3, 4 and 5, rule 1 shows 4 and 5, rule 2 shows only 3.
    switch (rule) {
    case 0:
        return true;
    case 1:
        return frameNum % 3 != 0;
    case 2:
        return frameNum % 3 == 0;
    default:
        return false;
    }
}

int64_t RealTimeRule(int64_t iv, uint32_t queued, uint32_t low, uint32_t middle, uint32_t high)
{
    // Capped before the queue is looked at, so a shallow queue can still raise the result to 45.
    if (iv > kRealTimeCapMs)
        iv = kRealTimeCapMs;
    if (queued <= low)
        iv += kRealTimeStepMs; // a shallow queue: a little slower
    else if (queued > high)
        iv = kRealTimeFloorMs; // far behind: catch up
    else if (queued > middle && iv > kRealTimeFloorMs)
        iv -= kRealTimeStepMs; // behind: a little faster
    // Tested last so that it overrides whatever the queue branches chose.
    if (low == 0 && middle == 0 && high == 0)
        iv = 0;
    return iv;
}

SyncResult SyncRule(int64_t iv, const SyncClocks& c)
{
    SyncResult result{iv, false};
    if (!c.autoSync || c.soundSuspended || c.speed != 0)
        return result;
    int64_t d = 0;
    if (c.soundPortHasAudio) {
        // Zero means the video clock stands 650 ms behind the audio clock; equal clocks give 650
        // and slow the picture.
        d = ClockDifferenceMs(c.video, c.soundPortAudio) + kSyncLeadMs;
        result.syncAudioReader = std::llabs(d) > kSyncResyncMs;
    } else if (c.soundPortPlays) {
        // A port that is its own sound port has nothing to catch up with, so its interval stays.
        d = c.soundPortIsThis ? 0 : ClockDifferenceMs(c.video, c.soundPortVideo);
    } else {
        return result;
    }
    // Positive means the picture is ahead and waits longer; within 200 ms either way nothing
    // changes.
    if (d > kSyncToleranceMs)
        result.iv = iv + kSyncStepMs;
    else if (d < -kSyncToleranceMs)
        result.iv = iv <= kSyncStepMs ? 0 : iv - kSyncStepMs;
    return result;
}

int64_t ElapsedMs(int64_t ticks, int64_t frequency)
{
    if (frequency <= 0)
        return 0;
    // Multiplying in double avoids overflowing 64-bit ticks; 30,000 ticks at 10,000,000 per second
    // give 3.
    const double ms = double(ticks) * 1000.0 / double(frequency);
    if (!(ms > 0.0))
        return 0;
    // Clamping comes first because converting an out-of-range double to an integer is undefined.
    constexpr double kMax = double(std::numeric_limits<int32_t>::max());
    return ms >= kMax ? int64_t(std::numeric_limits<int32_t>::max()) : int64_t(int32_t(ms));
}

int64_t RestMs(int64_t iv, int64_t elapsed)
{
    if (iv <= elapsed)
        return 0;
    const int64_t rest = iv - elapsed;
    // A 15,000 ms interval doubled by speed -1 can leave nearly 30,000, and 30 is slept instead.
    return rest > kMaxIntervalMs ? kOverlongSleepMs : rest;
}

} // namespace tavlo
