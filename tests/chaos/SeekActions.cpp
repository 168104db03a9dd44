// Seeks, steps, fast-back play and the position queries.

#include <cmath>
#include <limits>

#include "Actions.h"
#include "Callbacks.h"

namespace tavlo::chaos {

namespace {

// Drives the seek, step, fast-back and position exports with random arguments on random ports. An
// action draws its port and arguments first, makes its exports through Call, and hands the result
// to CheckRefusedPort or, for the one query that returns a float, to an Expect of its own.
// PickTarget and PickPosition supply the seek targets, mixing ordinary values with extreme ones.
// The actions keep no state of their own: what they need comes from the Worker, its random source
// and its world. SeekActions returns them as a table.
uint32_t PickTarget(Rng& rng)
{
    // A small share of targets ignores any plausible length: the largest 32-bit value, or an
    // arbitrary word.
    if (rng.Chance(10))
        return rng.Chance(50) ? 0xFFFFFFFFu : rng.Word();
    // The bound itself is drawn first, so about half of these targets lie in 0 to 259 and the rest
    // spread over 0 to 11999. The same number serves as a frame number in one seek and as
    // milliseconds in another.
    return rng.Below(rng.Chance(50) ? 260 : 12000);
}

float PickPosition(Rng& rng)
{
    // The edges of the 0 to 1 range, values on both sides of it, and the floats that break
    // ordinary comparisons: every ordered comparison with NaN is false, so a plain range test can
    // let it through.
    const float special[] = {0.0f, 1.0f, 1.5f, -0.5f, 1e30f, -1e30f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
    if (rng.Chance(20))
        return special[rng.Below(std::size(special))];
    // The bound is 1001 so that both ends can be drawn: 0 gives 0.0, 250 gives 0.25 and 1000 gives
    // 1.0.
    return float(rng.Below(1001)) / 1000.0f;
}

// One step forward or back on a drawn port. The steps are not paired, so a step back may come with
// no step forward before it.
void Steps(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    if (k.rng.Chance(60)) {
        const int32_t r = Call(w, "Tavlo_MP4Play_OneByOne", Args(p), kQuick,
                               [&] { return Tavlo_MP4Play_OneByOne(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_OneByOne", p, r);
    } else {
        const int32_t r = Call(w, "Tavlo_MP4Play_OneByOneBack", Args(p), kQuick,
                               [&] { return Tavlo_MP4Play_OneByOneBack(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_OneByOneBack", p, r);
    }
}

// The seeks wait at most ten 4 ms pauses for a request in hand.
void Seeks(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    // The default case takes the draw of 2. A further case needs a larger bound here, or it would
    // never be drawn.
    switch (k.rng.Below(3)) {
    case 0: {
        const uint32_t frame = PickTarget(k.rng);
        const int32_t r = Call(w, "Tavlo_MP4Play_SetCurrentFrameNum", Args(p, frame), kQuick,
                               [&] { return Tavlo_MP4Play_SetCurrentFrameNum(p, frame); });
        CheckRefusedPort(w, "Tavlo_MP4Play_SetCurrentFrameNum", p, r);
        break;
    }
    case 1: {
        const uint32_t ms = PickTarget(k.rng);
        const int32_t r = Call(w, "Tavlo_MP4Play_SetPlayedTimeEx", Args(p, ms), kQuick,
                               [&] { return Tavlo_MP4Play_SetPlayedTimeEx(p, ms); });
        CheckRefusedPort(w, "Tavlo_MP4Play_SetPlayedTimeEx", p, r);
        break;
    }
    default: {
        // Drawn once and kept, so that the arguments recorded and the call itself carry the same
        // value.
        const float pos = PickPosition(k.rng);
        const int32_t r = Call(w, "Tavlo_MP4Play_SetPlayPos", Args(p, pos), kQuick,
                               [&] { return Tavlo_MP4Play_SetPlayPos(p, pos); });
        CheckRefusedPort(w, "Tavlo_MP4Play_SetPlayPos", p, r);
        break;
    }
    }
}

void FastBack(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    const TAVLO_HWND window = PickWindow(w, k.rng);
    // Mostly 0 or 1; otherwise whatever PickSmall gives, to try values outside that pair.
    const int32_t fast = k.rng.Chance(70) ? int32_t(k.rng.Below(2)) : PickSmall(k.rng);
    // A null callback is passed at times, so the export is also tried with nothing to call back.
    FastBackEndCallBack cb = k.rng.Chance(70) ? &OnFastBackEnd : nullptr;
    const int32_t r = Call(w, "Tavlo_MP4Play_FastBack", Args(p, window, fast, (void*)cb), kQuick,
                           [&] { return Tavlo_MP4Play_FastBack(p, window, fast, cb); });
    CheckRefusedPort(w, "Tavlo_MP4Play_FastBack", p, r);
}

// Makes one of six queries in a run. The answers are not compared with each other or with an
// earlier seek.
void Position(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    switch (k.rng.Below(6)) {
    case 0: {
        const float pos = Call(w, "Tavlo_MP4Play_GetPlayPos", Args(p), kQuick,
                               [&] { return Tavlo_MP4Play_GetPlayPos(p); });
        // This export returns a float, so the refusal is checked here: an invalid port must give
        // exactly zero. A NaN would fail the comparison too. On a valid port the position is not
        // judged.
        if (!ValidPort(p))
            Expect(w, pos == 0.0f, "Tavlo_MP4Play_GetPlayPos", Args(p), "gave " + ArgText(pos));
        break;
    }
    case 1: {
        const uint32_t r = Call(w, "Tavlo_MP4Play_GetPlayedTime", Args(p), kQuick,
                                [&] { return Tavlo_MP4Play_GetPlayedTime(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetPlayedTime", p, r);
        break;
    }
    case 2: {
        const uint32_t r = Call(w, "Tavlo_MP4Play_GetPlayedTimeEx", Args(p), kQuick,
                                [&] { return Tavlo_MP4Play_GetPlayedTimeEx(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetPlayedTimeEx", p, r);
        break;
    }
    case 3: {
        const uint32_t r = Call(w, "Tavlo_MP4Play_GetPlayedOSDTime", Args(p), kQuick,
                                [&] { return Tavlo_MP4Play_GetPlayedOSDTime(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetPlayedOSDTime", p, r);
        break;
    }
    case 4: {
        const uint32_t r = Call(w, "Tavlo_MP4Play_GetCurrentFrameNum", Args(p), kQuick,
                                [&] { return Tavlo_MP4Play_GetCurrentFrameNum(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetCurrentFrameNum", p, r);
        break;
    }
    default: {
        const uint32_t r = Call(w, "Tavlo_MP4Play_GetCurrentFrameRate", Args(p), kQuick,
                                [&] { return Tavlo_MP4Play_GetCurrentFrameRate(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetCurrentFrameRate", p, r);
        break;
    }
    }
}

} // namespace

// The actions have internal linkage, so the function pointers in these rows are the way to reach
// them from outside.
std::vector<ActionRow> SeekActions()
{
    return {
        {"Steps", 35, Steps},
        {"Seeks", 40, Seeks},
        {"FastBack", 15, FastBack},
        {"Position queries", 30, Position},
    };
}

} // namespace tavlo::chaos
