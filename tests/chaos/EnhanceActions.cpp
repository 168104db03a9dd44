// The enhancement switches and levels, the exports kept for compatibility, and the
// voice codec's own exports.

#include <cstring>

#include "Actions.h"

namespace tavlo::chaos {

namespace {

constexpr char kVoiceVersion[] = "HI_VOICE_VERSION=Hi3511_VOICELIB_V1.0.0.0";
// One above the largest regular count Voice tries, 480, so that encoding 481 samples still reads
// inside the array.
constexpr uint32_t kMostSamples = 481;

using PortExport = TAVLO_BOOL (*)(uint32_t);
using LevelExport = TAVLO_BOOL (*)(uint32_t, int32_t);

struct Switch {
    const char* name;
    PortExport call;
};
struct Level {
    const char* name;
    LevelExport call;
};

// Every entry takes a port alone and is held to the same answer, so a new switch needs only a row
// here. Starts and stops are drawn independently, so a stop may well come without a start.
const Switch kSwitches[] = {
    {"Tavlo_MP4Play_StartDefog", Tavlo_MP4Play_StartDefog},
    {"Tavlo_MP4Play_StoptDefog", Tavlo_MP4Play_StoptDefog},
    {"Tavlo_MP4Play_StartVideoStab", Tavlo_MP4Play_StartVideoStab},
    {"Tavlo_MP4Play_StopVideoStab", Tavlo_MP4Play_StopVideoStab},
    {"Tavlo_MP4Play_StartHDReady", Tavlo_MP4Play_StartHDReady},
    {"Tavlo_MP4Play_StopHDReady", Tavlo_MP4Play_StopHDReady},
};
const Level kLevels[] = {
    {"Tavlo_MP4Play_SetDefogLevel", Tavlo_MP4Play_SetDefogLevel},
    {"Tavlo_MP4Play_SetVideoStabLevel", Tavlo_MP4Play_SetVideoStabLevel},
    {"Tavlo_MP4Play_SetHDReadyLevel", Tavlo_MP4Play_SetHDReadyLevel},
};

// A valid port must answer 1 and an invalid one 0, whatever the port is doing: open or not,
// already started or never started.
void Enhancements(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    if (k.rng.Chance(60)) {
        const Switch& s = kSwitches[k.rng.Below(std::size(kSwitches))];
        const int32_t r = Call(w, s.name, Args(p), kLibraryCall, [&] { return s.call(p); });
        Expect(w, r == (ValidPort(p) ? 1 : 0), s.name, Args(p), "gave " + std::to_string(r));
        return;
    }
    const Level& l = kLevels[k.rng.Below(std::size(kLevels))];
    // Four in five levels lie from -1 to 5 and the rest come from PickSmall. The level has no part
    // in the expected answer, so even -1 must give 1 on a valid port.
    const int32_t level = k.rng.Chance(80) ? k.rng.Range(-1, 5) : PickSmall(k.rng);
    const int32_t r = Call(w, l.name, Args(p, level), kLibraryCall, [&] { return l.call(p, level); });
    Expect(w, r == (ValidPort(p) ? 1 : 0), l.name, Args(p, level), "gave " + std::to_string(r));
}

// These exports must give one fixed answer whatever they are handed. ValidPort is therefore not
// asked, unlike in Enhancements: even a port far out of range gets the same result.
void Inert(Worker& k)
{
    World& w = k.world;
    // Half the ports are any 32-bit word, which PickPort alone might not cover.
    const uint32_t p = k.rng.Chance(50) ? PickPort(k.rng) : k.rng.Word();
    const int32_t a = int32_t(k.rng.Word());
    const uint32_t b = k.rng.Word();
    struct Fixed {
        const char* name;
        int32_t expected;
        // The exports differ in their parameters, so each row wraps its own in a lambda that drops
        // what it does not need. The lambdas capture nothing, which is what lets them become plain
        // function pointers.
        int32_t (*call)(uint32_t, int32_t, uint32_t);
    };
    static const Fixed kFixed[] = {
        {"Tavlo_MP4Play_SetOverlayMode", 1,
         [](uint32_t p, int32_t a, uint32_t b) { return Tavlo_MP4Play_SetOverlayMode(p, a, b); }},
        {"Tavlo_MP4Play_RefreshPlay", 1,
         [](uint32_t p, int32_t, uint32_t) { return Tavlo_MP4Play_RefreshPlay(p); }},
        {"Tavlo_MP4Play_SetAudioMode", 1,
         [](uint32_t p, int32_t, uint32_t) { return Tavlo_MP4Play_SetAudioMode(p); }},
        {"Tavlo_MP4Play_StopRecord", 1,
         [](uint32_t p, int32_t, uint32_t) { return Tavlo_MP4Play_StopRecord(p); }},
        {"Tavlo_MP4Play_SetDisplayBuf", 1,
         [](uint32_t p, int32_t, uint32_t b) { return Tavlo_MP4Play_SetDisplayBuf(p, b); }},
        {"Tavlo_MP4Play_StartRecord", 1,
         [](uint32_t p, int32_t, uint32_t) { return Tavlo_MP4Play_StartRecord(p, "/x"); }},
        {"Tavlo_MP4Play_StopVideoAnalysis", 1,
         [](uint32_t p, int32_t a, uint32_t) { return Tavlo_MP4Play_StopVideoAnalysis(p, a); }},
        {"Tavlo_MP4Play_GetOverlayMode", 0,
         [](uint32_t p, int32_t, uint32_t) { return Tavlo_MP4Play_GetOverlayMode(p); }},
        {"Tavlo_MP4Play_GetColorKey", 0,
         [](uint32_t p, int32_t, uint32_t) { return Tavlo_MP4Play_GetColorKey(p); }},
        {"Tavlo_MP4Play_GetDisplayBuf", 0,
         [](uint32_t p, int32_t, uint32_t) { return Tavlo_MP4Play_GetDisplayBuf(p); }},
        {"Tavlo_MP4Play_Refresh", 0,
         [](uint32_t p, int32_t, uint32_t) { return Tavlo_MP4Play_Refresh(p); }},
    };
    const Fixed& f = kFixed[k.rng.Below(std::size(kFixed))];
    // All three values are shown in the call's text, also for exports that take only the port.
    const int32_t r = Call(w, f.name, Args(p, a, b), kQuick, [&] { return f.call(p, a, b); });
    Expect(w, r == f.expected, f.name, Args(p, a, b), "gave " + std::to_string(r));
}

// The voice codec on the thread's own 1,024-byte state, with honest buffers: a frame
// buffer large enough for any frame the header can announce.
void Voice(Worker& k)
{
    World& w = k.world;
    // Mostly 0 to 6, otherwise any 16-bit value. The results of the resets are not checked, so a
    // refused mode is no fault.
    const uint16_t mode = uint16_t(k.rng.Chance(85) ? k.rng.Below(7) : k.rng.Word());
    int16_t samples[kMostSamples] = {};
    // Comes to 580 bytes. The transcoder's output buffer below is four times that, 2,320 bytes.
    uint8_t frame[4 + 2 * 256 + 64] = {};
    for (int16_t& s : samples)
        s = int16_t(k.rng.Word());
    // The cases share one state per worker and come in any order, so a frame may be coded after a
    // reset of another kind or before any reset in this run.
    switch (k.rng.Below(5)) {
    case 0: {
        char version[64] = {};
        const int32_t r = Call(w, "HI_VOICE_GetVersion", Args(), kQuick,
                               [&] { return HI_VOICE_GetVersion(version); });
        // The whole string must match, and the buffer starts zeroed so that a call that writes
        // nothing compares as empty text.
        Expect(w, r == 0 && std::strcmp(version, kVoiceVersion) == 0, "HI_VOICE_GetVersion", "",
               std::string("gave ") + version);
        break;
    }
    case 1:
        if (k.rng.Chance(50))
            Call(w, "HI_VOICE_EncReset", Args(mode), kQuick,
                 [&] { return HI_VOICE_EncReset(k.voiceState, mode); });
        else
            Call(w, "HI_VOICE_DecReset", Args(mode), kQuick,
                 [&] { return HI_VOICE_DecReset(k.voiceState, mode); });
        break;
    case 2: {
        // The lengths step by 80 or 160, with 0, 1 and 481 to try the edges around them.
        const uint16_t counts[] = {0, 1, 80, 160, 240, 320, 480, 481};
        const uint16_t n = counts[k.rng.Below(std::size(counts))];
        Call(w, "HI_VOICE_EncodeFrame", Args(n), kQuick,
             [&] { return HI_VOICE_EncodeFrame(k.voiceState, samples, frame, n); });
        break;
    }
    case 3: {
        // The frame starts as zeros and each byte has one chance in ten of being replaced, so
        // about 58 of the 580 are drawn afresh.
        for (size_t i = 0; i < sizeof frame; ++i)
            frame[i] = k.rng.Chance(90) ? frame[i] : uint8_t(k.rng.Word());
        // Most frames get the same first two bytes as the transcoder case always sets; the others
        // keep what the loop above left there.
        if (k.rng.Chance(60)) {
            frame[0] = 0;
            frame[1] = 1;
        }
        // Starts at 0 so that a decode that fails without writing it passes the check. Only the
        // count is judged, as it tells how far into samples the codec claims to have written.
        uint16_t count = 0;
        Call(w, "HI_VOICE_DecodeFrame", Args(frame[2]), kQuick,
             [&] { return HI_VOICE_DecodeFrame(k.voiceState, frame, samples, &count); });
        Expect(w, count <= kMostSamples, "HI_VOICE_DecodeFrame", Args(frame[2]),
               std::to_string(count) + " samples");
        break;
    }
    default: {
        const uint16_t out = uint16_t(k.rng.Below(7));
        Call(w, "HI_VOICE_TransCodeReset", Args(mode, out), kQuick,
             [&] { return HI_VOICE_TransCodeReset(k.voiceState, mode, out); });
        uint8_t outFrame[sizeof frame * 4] = {};
        frame[0] = 0;
        frame[1] = 1;
        // The third byte takes its whole range, 0 to 255, while the rest of the frame stays zero.
        frame[2] = uint8_t(k.rng.Below(256));
        Call(w, "HI_VOICE_TransCodeFrame", Args(frame[2]), kQuick,
             [&] { return HI_VOICE_TransCodeFrame(k.voiceState, frame, outFrame); });
        break;
    }
    }
}

} // namespace

std::vector<ActionRow> EnhanceActions()
{
    return {
        {"Enhancement switches and levels", 45, Enhancements},
        {"Compatibility exports", 8, Inert},
        {"Voice codec", 12, Voice},
    };
}

} // namespace tavlo::chaos
