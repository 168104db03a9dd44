// Play control, decode callbacks and the process-wide exports.

#include <atomic>

#include "Actions.h"
#include "Callbacks.h"

namespace tavlo::chaos {

namespace {

// Compared for equality in ProcessSettings, so it has to change together with the version the
// library reports.
constexpr int32_t kSdkVersion = 16;
// The display teardown of every port takes about 5 s: once in a while only.
constexpr auto kReleaseEvery = std::chrono::seconds(12);

// Only the answer for an invalid port is judged. A valid port may accept or refuse, depending on
// what other workers have done with it.
void Play(Worker& k)
{
    const uint32_t p = PickPort(k.rng);
    const TAVLO_HWND window = PickWindow(k.world, k.rng);
    const int32_t r = Call(k.world, "Tavlo_MP4Play_Play", Args(p, window), kQuick,
                           [&] { return Tavlo_MP4Play_Play(p, window); });
    CheckRefusedPort(k.world, "Tavlo_MP4Play_Play", p, r);
}

void Stop(Worker& k)
{
    const uint32_t p = PickPort(k.rng);
    const int32_t r = Call(k.world, "Tavlo_MP4Play_Stop", Args(p), kJoin,
                           [&] { return Tavlo_MP4Play_Stop(p); });
    CheckRefusedPort(k.world, "Tavlo_MP4Play_Stop", p, r);
    // A valid port has to answer 1 whatever state it is in, because the worker does not know
    // whether it is playing.
    if (ValidPort(p))
        Expect(k.world, r == 1, "Tavlo_MP4Play_Stop", Args(p), "a client thread's stop refused");
}

void Pause(Worker& k)
{
    const uint32_t p = PickPort(k.rng);
    // Half the calls pass 0; the others take a small value, which need not be 1.
    const int32_t pause = k.rng.Chance(50) ? 0 : PickSmall(k.rng);
    const int32_t r = Call(k.world, "Tavlo_MP4Play_Pause", Args(p, pause), kQuick,
                           [&] { return Tavlo_MP4Play_Pause(p, pause); });
    CheckRefusedPort(k.world, "Tavlo_MP4Play_Pause", p, r);
    if (ValidPort(p))
        Expect(k.world, r == 1, "Tavlo_MP4Play_Pause", Args(p, pause), "refused");
}

void FastSlow(Worker& k)
{
    const uint32_t p = PickPort(k.rng);
    // The same flag selects the export here and its name in the checks below, so a failure is
    // reported under the right one.
    const bool fast = k.rng.Chance(50);
    const int32_t r = fast ? Call(k.world, "Tavlo_MP4Play_Fast", Args(p), kQuick,
                                  [&] { return Tavlo_MP4Play_Fast(p); })
                           : Call(k.world, "Tavlo_MP4Play_Slow", Args(p), kQuick,
                                  [&] { return Tavlo_MP4Play_Slow(p); });
    CheckRefusedPort(k.world, fast ? "Tavlo_MP4Play_Fast" : "Tavlo_MP4Play_Slow", p, r);
    if (ValidPort(p))
        Expect(k.world, r == 1, fast ? "Tavlo_MP4Play_Fast" : "Tavlo_MP4Play_Slow", Args(p),
               "refused");
}

void Speed(Worker& k)
{
    const uint32_t p = PickPort(k.rng);
    if (k.rng.Chance(50)) {
        // Goes past the -4 to 4 that the getter may report. The result for a valid port is left
        // unjudged.
        const int32_t speed = k.rng.Range(-6, 6);
        const int32_t r = Call(k.world, "Tavlo_MP4Play_SetPlaySpeed", Args(p, speed), kQuick,
                               [&] { return Tavlo_MP4Play_SetPlaySpeed(p, speed); });
        CheckRefusedPort(k.world, "Tavlo_MP4Play_SetPlaySpeed", p, r);
        return;
    }
    // 99 is no legal speed, so a call that returns 1 without writing the output fails the range
    // check below.
    int32_t speed = 99;
    int32_t* out = k.rng.Chance(10) ? nullptr : &speed;
    const int32_t r = Call(k.world, "Tavlo_MP4Play_GetPlaySpeed", Args(p, out), kQuick,
                           [&] { return Tavlo_MP4Play_GetPlaySpeed(p, out); });
    CheckRefusedPort(k.world, "Tavlo_MP4Play_GetPlaySpeed", p, r);
    if (ValidPort(p) && out == nullptr)
        Expect(k.world, r == 0, "Tavlo_MP4Play_GetPlaySpeed", Args(p, out), "null accepted");
    // The exact speed cannot be predicted while other workers change it, so only its range is
    // checked.
    if (ValidPort(p) && out != nullptr)
        Expect(k.world, r == 1 && speed >= -4 && speed <= 4, "Tavlo_MP4Play_GetPlaySpeed",
               Args(p), "gave " + std::to_string(r) + " with speed " + std::to_string(speed));
}

// Of all calls, about 36% install the plain callback and 24% the extended one; the remaining 40%
// pass null to one or the other.
void DecodeCallbacks(Worker& k)
{
    const uint32_t p = PickPort(k.rng);
    if (k.rng.Chance(60)) {
        DecCallBack cb = k.rng.Chance(60) ? &OnDecoded : nullptr;
        const int32_t r = Call(k.world, "Tavlo_MP4Play_SetDecCallBack", Args(p, (void*)cb),
                               kQuick, [&] { return Tavlo_MP4Play_SetDecCallBack(p, cb); });
        CheckRefusedPort(k.world, "Tavlo_MP4Play_SetDecCallBack", p, r);
    } else {
        DecCallBackEx cb = k.rng.Chance(60) ? &OnDecodedEx : nullptr;
        const int32_t r = Call(k.world, "Tavlo_MP4Play_SetDecCallBackEx", Args(p, (void*)cb),
                               kQuick, [&] { return Tavlo_MP4Play_SetDecCallBackEx(p, cb); });
        CheckRefusedPort(k.world, "Tavlo_MP4Play_SetDecCallBackEx", p, r);
    }
}

void ThrowBFrames(Worker& k)
{
    const uint32_t p = PickPort(k.rng);
    // Seven draws in ten are 0, 1 or 2; the rest may lie outside that range. As with the
    // callbacks, only an invalid port's answer is judged.
    const int32_t rule = k.rng.Chance(70) ? int32_t(k.rng.Below(3)) : PickSmall(k.rng);
    const int32_t r = Call(k.world, "Tavlo_MP4Play_ThrowBFrameNum", Args(p, rule), kQuick,
                           [&] { return Tavlo_MP4Play_ThrowBFrameNum(p, rule); });
    CheckRefusedPort(k.world, "Tavlo_MP4Play_ThrowBFrameNum", p, r);
}

// These exports take no port and their settings are shared by the whole process. Each answer is
// therefore judged from its own arguments alone, never from a value that an earlier call set.
void ProcessSettings(Worker& k)
{
    World& w = k.world;
    switch (k.rng.Below(4)) {
    case 0: {
        const uint32_t lo = k.rng.Below(40), mid = k.rng.Below(40), hi = k.rng.Below(40);
        const int32_t r = Call(w, "Tavlo_MP4Play_SetRealPlayDelay", Args(lo, mid, hi), kQuick,
                               [&] { return Tavlo_MP4Play_SetRealPlayDelay(lo, mid, hi); });
        // The three delays must not decrease: 5, 10, 10 expects 1, while 5, 3, 10 expects 0. Equal
        // values are allowed.
        const bool ordered = lo <= hi && lo <= mid && mid <= hi;
        Expect(w, r == (ordered ? 1 : 0), "Tavlo_MP4Play_SetRealPlayDelay", Args(lo, mid, hi),
               "gave " + std::to_string(r));
        break;
    }
    case 1: {
        const int32_t flag = k.rng.Chance(70) ? 0 : PickSmall(k.rng);
        const int32_t r = Call(w, "Tavlo_MP4Play_AutoSync", Args(flag), kQuick,
                               [&] { return Tavlo_MP4Play_AutoSync(flag); });
        // The call has to give back the flag it was passed, even an unusual one. SetDecoderMode
        // below is held to the same rule.
        Expect(w, r == flag, "Tavlo_MP4Play_AutoSync", Args(flag), "gave " + std::to_string(r));
        break;
    }
    case 2: {
        const int32_t mode = k.rng.Chance(70) ? int32_t(k.rng.Below(2)) : PickSmall(k.rng);
        const int32_t r = Call(w, "Tavlo_MP4Play_SetDecoderMode", Args(mode), kQuick,
                               [&] { return Tavlo_MP4Play_SetDecoderMode(mode); });
        Expect(w, r == mode, "Tavlo_MP4Play_SetDecoderMode", Args(mode),
               "gave " + std::to_string(r));
        break;
    }
    default: {
        const int32_t v = Call(w, "Tavlo_MP4Play_GetSdkVersion", Args(), kQuick,
                               [] { return Tavlo_MP4Play_GetSdkVersion(); });
        Expect(w, v == kSdkVersion, "Tavlo_MP4Play_GetSdkVersion", "", std::to_string(v));
        // Only called, not checked: its value is not compared with anything.
        Call(w, "Tavlo_MP4Play_GetCaps", Args(), kQuick, [] { return Tavlo_MP4Play_GetCaps(); });
        break;
    }
    }
}

void PortQueries(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    switch (k.rng.Below(3)) {
    case 0: {
        const int32_t r = Call(w, "Tavlo_MP4Play_GetFreePort", Args(), kQuick,
                               [] { return Tavlo_MP4Play_GetFreePort(); });
        // -1 is accepted as an answer besides the port numbers 0 to TAVLO_PORT_COUNT - 1.
        Expect(w, r >= -1 && r < int32_t(TAVLO_PORT_COUNT), "Tavlo_MP4Play_GetFreePort", "",
               "gave " + std::to_string(r));
        break;
    }
    case 1: {
        const int32_t r = Call(w, "Tavlo_MP4Play_IsFreePort", Args(p), kQuick,
                               [&] { return Tavlo_MP4Play_IsFreePort(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_IsFreePort", p, r);
        // Either answer passes for a valid port, as another worker may open or close it at any
        // moment. An invalid port still has to answer 0 or 1.
        Expect(w, r == 0 || r == 1, "Tavlo_MP4Play_IsFreePort", Args(p),
               "gave " + std::to_string(r));
        break;
    }
    default: {
        const int32_t r = Call(w, "Tavlo_MP4Play_GetLastError", Args(p), kQuick,
                               [&] { return Tavlo_MP4Play_GetLastError(p); });
        // A valid port reports 0 even after refused calls, and an invalid one reports -1.
        Expect(w, r == (ValidPort(p) ? 0 : -1), "Tavlo_MP4Play_GetLastError", Args(p),
               "gave " + std::to_string(r));
        break;
    }
    }
}

// Four calls in five initialise with some window. The rest try the release, which is held back by
// a time shared between all workers.
void DirectDraw(Worker& k)
{
    // Holds the start of the last release in clock ticks. It is static so that the limit applies
    // to the process and not to each worker.
    static std::atomic<Clock::rep> lastRelease{0};
    World& w = k.world;
    if (k.rng.Chance(80)) {
        const TAVLO_HWND window = PickWindow(w, k.rng);
        const int32_t r = Call(w, "Tavlo_MP4Play_InitDDraw", Args(window), kLibraryCall,
                               [&] { return Tavlo_MP4Play_InitDDraw(window); });
        Expect(w, r == 1, "Tavlo_MP4Play_InitDDraw", Args(window), "refused");
        return;
    }
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep last = lastRelease.load();
    // Converts the 12 seconds into the clock's own ticks: after a release at 100 s, a try at 111 s
    // returns and one at 112 s goes on. If two workers read the same last time, the exchange
    // succeeds for only one and the other returns without a call.
    if (now - last < Clock::duration(kReleaseEvery).count() ||
        !lastRelease.compare_exchange_strong(last, now))
        return;
    // The time was stored before this call, so the interval runs from the start of a release and
    // not from its end.
    const int32_t r = Call(w, "Tavlo_MP4Play_RealeseDDraw", Args(), kEveryPort,
                           [] { return Tavlo_MP4Play_RealeseDDraw(); });
    Expect(w, r == 1, "Tavlo_MP4Play_RealeseDDraw", "", "refused");
}

} // namespace

// Gives the play, callback and process actions to the caller as one table. A new action in this
// file takes effect only once it has a row here.
std::vector<ActionRow> PlayActions()
{
    return {
        {"Play", 60, Play},
        {"Stop", 35, Stop},
        {"Pause", 40, Pause},
        {"Fast/Slow", 30, FastSlow},
        {"Speed", 30, Speed},
        {"Decode callbacks", 30, DecodeCallbacks},
        {"ThrowBFrameNum", 15, ThrowBFrames},
        {"Process settings", 10, ProcessSettings},
        {"Port queries", 15, PortQueries},
        {"DirectDraw", 3, DirectDraw},
    };
}

} // namespace tavlo::chaos
