// Recorded files: opening good, damaged, cut and replaced recordings and paths that
// are none, the totals and key-frame lookups, the end message and the open callback.

#include "Actions.h"
#include "Callbacks.h"
#include "Fixtures.h"

namespace tavlo::chaos {

namespace {

// The one answer GetFileHeadLength may give; it takes no port, so there is no refusal to allow
// for.
constexpr int32_t kHeadLength = 28;
constexpr uint32_t kEndMessage = 0x8456;

// Gives null 3 times in 100, then the replaced recording in a quarter of the remaining draws,
// about 24 in 100, and otherwise any listed path. The pointer belongs to the fixtures' strings, so
// it is good only as long as those stay unchanged.
const char* PickPath(Worker& k)
{
    const Fixtures& fx = k.world.fixtures;
    if (k.rng.Chance(3))
        return nullptr;
    if (k.rng.Chance(25))
        return fx.replacedPath.c_str();
    return fx.files[k.rng.Below(uint32_t(fx.files.size()))].c_str();
}

// Only a port out of range has a known answer. On a valid one the path may be bad, and another
// worker may have opened or closed the port meanwhile, so either result is accepted.
void OpenFile(Worker& k)
{
    const uint32_t p = PickPort(k.rng);
    const char* path = PickPath(k);
    const int32_t r = Call(k.world, "Tavlo_MP4Play_OpenFile", Args(p, path), kJoin,
                           [&] { return Tavlo_MP4Play_OpenFile(p, path); });
    CheckRefusedPort(k.world, "Tavlo_MP4Play_OpenFile", p, r);
}

// Also called on ports that have no file open, and while other workers may be using the port.
void CloseFile(Worker& k)
{
    const uint32_t p = PickPort(k.rng);
    const int32_t r = Call(k.world, "Tavlo_MP4Play_CloseFile", Args(p), kJoin,
                           [&] { return Tavlo_MP4Play_CloseFile(p); });
    CheckRefusedPort(k.world, "Tavlo_MP4Play_CloseFile", p, r);
}

// The totals of a valid port are not compared with anything, since which recording it holds, if
// any, depends on the other workers.
void Totals(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    switch (k.rng.Below(3)) {
    case 0: {
        const uint32_t r = Call(w, "Tavlo_MP4Play_GetFileTime", Args(p), kQuick,
                                [&] { return Tavlo_MP4Play_GetFileTime(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetFileTime", p, r);
        break;
    }
    case 1: {
        const uint32_t r = Call(w, "Tavlo_MP4Play_GetFileTotalFrames", Args(p), kQuick,
                                [&] { return Tavlo_MP4Play_GetFileTotalFrames(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetFileTotalFrames", p, r);
        break;
    }
    default: {
        const int32_t r = Call(w, "Tavlo_MP4Play_GetFileHeadLength", Args(), kQuick,
                               [] { return Tavlo_MP4Play_GetFileHeadLength(); });
        Expect(w, r == kHeadLength, "Tavlo_MP4Play_GetFileHeadLength", "", std::to_string(r));
        break;
    }
    }
}

void KeyFrames(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    // Four in five values stay below 12000, and the rest may be any 32-bit word.
    const uint32_t value = k.rng.Chance(80) ? k.rng.Below(12000) : k.rng.Word();
    const uint32_t type = k.rng.Below(4);
    FramePos pos{};
    // One call in ten passes no place for the answer, to be checked after the switch. The entry is
    // a local of this call, so the library must not write to it once the export has returned.
    FramePos* out = k.rng.Chance(10) ? nullptr : &pos;
    int32_t r = 0;
    // Each branch sets the name before its call, because the checks after the switch use it for
    // all three exports.
    const char* name = nullptr;
    switch (k.rng.Below(3)) {
    case 0:
        name = "Tavlo_MP4Play_GetKeyFramePos";
        r = Call(w, name, Args(p, value, type, out), kQuick,
                 [&] { return Tavlo_MP4Play_GetKeyFramePos(p, value, type, out); });
        break;
    case 1:
        name = "Tavlo_MP4Play_GetNextKeyFramePos";
        r = Call(w, name, Args(p, value, type, out), kQuick,
                 [&] { return Tavlo_MP4Play_GetNextKeyFramePos(p, value, type, out); });
        break;
    default: {
        name = "Tavlo_MP4Play_GetKeyFramePosEx";
        const uint32_t reserved = k.rng.Word();
        r = Call(w, name, Args(p, value, type, reserved, out), kQuick,
                 [&] { return Tavlo_MP4Play_GetKeyFramePosEx(p, value, type, reserved, out); });
        break;
    }
    }
    CheckRefusedPort(w, name, p, r);
    // Holds for valid ports too: without a place to write the entry, each of the three lookups
    // must answer 0.
    if (out == nullptr)
        Expect(w, r == 0, name, Args(p, value, type), "a null entry pointer accepted");
}

void EndMessageAndOpenCallback(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    if (k.rng.Chance(50)) {
        const TAVLO_HWND window = PickWindow(w, k.rng);
        // Mostly the usual message number, otherwise any word. The window comes from PickWindow.
        const uint32_t message = k.rng.Chance(80) ? kEndMessage : k.rng.Word();
        const int32_t r = Call(w, "Tavlo_MP4Play_SetFileEndMsg", Args(p, window, message),
                               kQuick,
                               [&] { return Tavlo_MP4Play_SetFileEndMsg(p, window, message); });
        CheckRefusedPort(w, "Tavlo_MP4Play_SetFileEndMsg", p, r);
        return;
    }
    FileRefCallBack cb = k.rng.Chance(80) ? &OnFileRef : nullptr;
    // Passed also when the callback is null, so taking the callback off still hands over the user
    // value that belongs to the port.
    const TAVLO_USER user = UserFor(p);
    const int32_t r = Call(w, "Tavlo_MP4Play_SetFileRefCallBack", Args(p, (void*)cb, user),
                           kQuick, [&] { return Tavlo_MP4Play_SetFileRefCallBack(p, cb, user); });
    // The export answers 0 also when it stored the callback.
    Expect(w, r == 0, "Tavlo_MP4Play_SetFileRefCallBack", Args(p), "gave " + std::to_string(r));
}

// The file is rewritten without stopping the ports that may be reading it or opening it at that
// moment. It runs through Call, so it is timed like an export.
void Replace(Worker& k)
{
    Call(k.world, "(client) replace the recording", k.world.fixtures.replacedPath, kQuick,
         [&] { ReplaceRecording(k.world.fixtures, k.rng); });
}

} // namespace

std::vector<ActionRow> FileActions()
{
    return {
        {"OpenFile", 45, OpenFile},
        {"CloseFile", 15, CloseFile},
        {"File totals", 15, Totals},
        {"Key-frame lookups", 20, KeyFrames},
        {"End message and open callback", 10, EndMessageAndOpenCallback},
        {"Replace the recording", 8, Replace},
    };
}

} // namespace tavlo::chaos
