// Sound of the client ports, volume, and the talk-back output (whose exports the
// client calls from one thread at a time).

#include <mutex>

#include "Actions.h"

namespace tavlo::chaos {

namespace {

// The volume read back: the reverse of the set mapping, 65535 at most; a muted
// buffer reads -131070.
constexpr int32_t kMutedVolume = -131070;
constexpr int32_t kLoudest = 65535;

// Serves the port volume and the talk-back volume alike.
uint32_t PickVolume(Rng& rng)
{
    // The values stand around the top of the range: 65535 is the last one in it, 65536 the first
    // beyond, and 0xFFFFFFFF turns into -1 if it is read as signed. The ordinary draw stays within
    // 0 to 65535.
    const uint32_t special[] = {0, 1, 32768, 65535, 65536, 0xFFFFFFFFu};
    return rng.Chance(30) ? special[rng.Below(std::size(special))] : rng.Below(65536);
}

// Checks the range only, both ends included: -131070 and 65535 pass, 65536 fails. The value is not
// compared with the one last set.
void CheckVolume(World& w, const char* name, const std::string& args, int32_t v)
{
    Expect(w, v >= kMutedVolume && v <= kLoudest, name, args, "volume " + std::to_string(v));
}

// Starts or stops sound on a drawn port. The limit handed to Call follows the work: kEveryPort for
// the two exports that are not confined to one port's sharing, kJoin for the shared pair.
void Sound(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    switch (k.rng.Below(4)) {
    case 0: {
        // Ends the sound threads of every port one after the other.
        const int32_t r = Call(w, "Tavlo_MP4Play_PlaySound", Args(p), kEveryPort,
                               [&] { return Tavlo_MP4Play_PlaySound(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_PlaySound", p, r);
        break;
    }
    case 1: {
        const int32_t r = Call(w, "Tavlo_MP4Play_PlaySoundShare", Args(p), kJoin,
                               [&] { return Tavlo_MP4Play_PlaySoundShare(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_PlaySoundShare", p, r);
        break;
    }
    case 2: {
        const int32_t r = Call(w, "Tavlo_MP4Play_StopSoundShare", Args(p), kJoin,
                               [&] { return Tavlo_MP4Play_StopSoundShare(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_StopSoundShare", p, r);
        break;
    }
    default: {
        // This export takes no port, so there is none to refuse, and 1 is expected whether or not
        // anything was playing.
        const int32_t r = Call(w, "Tavlo_MP4Play_StopSound", Args(), kEveryPort,
                               [] { return Tavlo_MP4Play_StopSound(); });
        Expect(w, r == 1, "Tavlo_MP4Play_StopSound", "", "gave " + std::to_string(r));
        break;
    }
    }
}

void Volume(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    // A run either sets or reads. The two draw their ports apart, so a reading says nothing about
    // an earlier set.
    if (k.rng.Chance(50)) {
        const uint32_t v = PickVolume(k.rng);
        const int32_t r = Call(w, "Tavlo_MP4Play_SetVolume", Args(p, v), kQuick,
                               [&] { return Tavlo_MP4Play_SetVolume(p, v); });
        CheckRefusedPort(w, "Tavlo_MP4Play_SetVolume", p, r);
        return;
    }
    const int32_t v = Call(w, "Tavlo_MP4Play_GetVolume", Args(p), kQuick,
                           [&] { return Tavlo_MP4Play_GetVolume(p); });
    // Both checks apply to every port, so the value given for a refused port must lie in the
    // volume range as well.
    CheckRefusedPort(w, "Tavlo_MP4Play_GetVolume", p, v);
    CheckVolume(w, "Tavlo_MP4Play_GetVolume", Args(p), v);
}

void TalkBack(Worker& k)
{
    World& w = k.world;
    // Held until the function returns, so that only one thread at a time is inside the talk-back
    // exports. CleanupSound takes the same mutex; a new caller of these exports must do so too.
    std::lock_guard one(w.talkBack);
    // Draws 3 and 4 both fall to the default case, so a voice frame comes up in two runs of five.
    switch (k.rng.Below(5)) {
    case 0:
        Call(w, "Tavlo_MP4Play_PlaySoundEX", Args(), kJoin,
             [] { return Tavlo_MP4Play_PlaySoundEX(); });
        break;
    case 1:
        Call(w, "Tavlo_MP4Play_StopSoundEX", Args(), kJoin,
             [] { return Tavlo_MP4Play_StopSoundEX(); });
        break;
    case 2: {
        // The set and the reading happen under one hold of the lock, so no other action that takes
        // it comes between them. The reading is still checked for range alone.
        const uint32_t v = PickVolume(k.rng);
        Call(w, "Tavlo_MP4Play_SetVolumeEX", Args(v), kQuick,
             [&] { return Tavlo_MP4Play_SetVolumeEX(v); });
        const int32_t got = Call(w, "Tavlo_MP4Play_GetVolumeEX", Args(), kQuick,
                                 [] { return Tavlo_MP4Play_GetVolumeEX(); });
        CheckVolume(w, "Tavlo_MP4Play_GetVolumeEX", "", got);
        break;
    }
    default: {
        // One voice frame, in an honest buffer of the length given.
        const uint32_t sizes[] = {0, 1, 160, 319, 320, 321, 640, 641, 2000};
        // Mostly 320 bytes. The other sizes include the neighbours of 320 and 640, one byte less
        // or more, and an empty frame.
        const uint32_t size = k.rng.Chance(70) ? 320 : sizes[k.rng.Below(std::size(sizes))];
        // At least one byte is allocated, so a size of 0 still goes with a real pointer and stays
        // distinct from the null case below.
        std::vector<uint8_t> voice(std::max<uint32_t>(size, 1));
        for (uint8_t& b : voice)
            b = uint8_t(k.rng.Word());
        // The usual draw gives 1 or 2, the two codecs the check below leaves open; PickSmall may
        // give others.
        const int32_t codec = k.rng.Chance(80) ? 1 + int32_t(k.rng.Below(2)) : PickSmall(k.rng);
        // A null pointer keeps the drawn size, so the export can be told of 320 bytes and given
        // none.
        const uint8_t* bytes = k.rng.Chance(5) ? nullptr : voice.data();
        const int32_t r = Call(w, "Tavlo_MP4Play_InputAudioEX", Args(bytes, size, codec), kQuick,
                               [&] { return Tavlo_MP4Play_InputAudioEX(bytes, size, codec); });
        // Any other codec must be refused whatever the size or pointer. For codecs 1 and 2 the
        // result is not judged, as size and pointer vary.
        if (codec != 1 && codec != 2)
            Expect(w, r == 0, "Tavlo_MP4Play_InputAudioEX", Args(size, codec),
                   "a codec other than G.711 taken");
        break;
    }
    }
}

} // namespace

std::vector<ActionRow> SoundActions()
{
    return {
        {"Sound", 25, Sound},
        {"Volume", 15, Volume},
        {"Talk-back", 15, TalkBack},
    };
}

// Stops the port sound before taking the talk-back lock, which that export does not need; the lock
// then covers the talk-back stop. The results are not checked.
void CleanupSound(World& w)
{
    Call(w, "Tavlo_MP4Play_StopSound", Args(), kEveryPort, [] { return Tavlo_MP4Play_StopSound(); });
    std::lock_guard one(w.talkBack);
    Call(w, "Tavlo_MP4Play_StopSoundEX", Args(), kJoin, [] { return Tavlo_MP4Play_StopSoundEX(); });
}

} // namespace tavlo::chaos
