// Pictures: size, colours, quality, zoom and regions, the display and drawing
// callbacks, and snapshots of pictures the client holds.

#include "Actions.h"
#include "Callbacks.h"

namespace tavlo::chaos {

namespace {

// Mostly 0 to 1000, the range Zoom treats as valid. One draw in ten falls just outside it, from -5
// to -1 or from 1001 to 1005, and a few of the rest are the extremes of int32_t.
int32_t PickZoom(Rng& rng)
{
    if (rng.Chance(10))
        return rng.Chance(50) ? -1 - int32_t(rng.Below(5)) : 1001 + int32_t(rng.Below(5));
    if (rng.Chance(3))
        return rng.Chance(50) ? INT32_MIN : INT32_MAX;
    return int32_t(rng.Below(1001));
}

void PictureSize(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    int32_t width = 0, height = 0;
    // Either pointer may be null on its own, so a call with only one usable output is covered as
    // well.
    int32_t* outW = k.rng.Chance(10) ? nullptr : &width;
    int32_t* outH = k.rng.Chance(10) ? nullptr : &height;
    const int32_t r = Call(w, "Tavlo_MP4Play_GetPictureSize", Args(p, outW, outH), kQuick,
                           [&] { return Tavlo_MP4Play_GetPictureSize(p, outW, outH); });
    CheckRefusedPort(w, "Tavlo_MP4Play_GetPictureSize", p, r);
    // Success needs both outputs; one null pointer has to turn the answer into 0.
    if (ValidPort(p))
        Expect(w, r == ((outW && outH) ? 1 : 0), "Tavlo_MP4Play_GetPictureSize",
               Args(p, outW, outH), "gave " + std::to_string(r));
}

// Sets, reads or nudges the colours, or handles the picture quality. Where a value is set, only
// the answer for an invalid port is judged, so for a valid port either result passes.
void Colours(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    switch (k.rng.Below(4)) {
    case 0: {
        const uint32_t region = k.rng.Below(3);
        const int32_t b = PickSmall(k.rng), c = PickSmall(k.rng), s = PickSmall(k.rng),
                      h = PickSmall(k.rng);
        const int32_t r = Call(w, "Tavlo_MP4Play_SetColor", Args(p, region, b, c, s, h), kQuick,
                               [&] { return Tavlo_MP4Play_SetColor(p, region, b, c, s, h); });
        CheckRefusedPort(w, "Tavlo_MP4Play_SetColor", p, r);
        break;
    }
    case 1: {
        // Zero lies outside the accepted 1 to 17, so an output that the call left unfilled fails
        // the check below.
        int32_t v[4] = {};
        int32_t* out = k.rng.Chance(10) ? nullptr : v;
        // One null makes all four outputs null, which avoids doing arithmetic on a null pointer.
        const int32_t r = Call(w, "Tavlo_MP4Play_GetColor", Args(p, 0, out), kQuick, [&] {
            return Tavlo_MP4Play_GetColor(p, 0, out, out ? out + 1 : nullptr,
                                          out ? out + 2 : nullptr, out ? out + 3 : nullptr);
        });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetColor", p, r);
        // The settings are checked by range and not by value, since another worker may set the
        // same port between two calls.
        if (ValidPort(p) && out != nullptr)
            for (int32_t x : v)
                Expect(w, r == 1 && x >= 1 && x <= 17, "Tavlo_MP4Play_GetColor", Args(p),
                       "a setting of " + std::to_string(x));
        break;
    }
    case 2: {
        const int32_t value = PickSmall(k.rng);
        // The flag picks both the export and the name reported for it, so the two have to be kept
        // in step.
        const bool bright = k.rng.Chance(50);
        const int32_t r =
            bright ? Call(w, "Tavlo_MP4Play_ChangeBright", Args(p, value), kQuick,
                          [&] { return Tavlo_MP4Play_ChangeBright(p, value); })
                   : Call(w, "Tavlo_MP4Play_ChangeContrast", Args(p, value), kQuick,
                          [&] { return Tavlo_MP4Play_ChangeContrast(p, value); });
        CheckRefusedPort(w, bright ? "Tavlo_MP4Play_ChangeBright" : "Tavlo_MP4Play_ChangeContrast",
                         p, r);
        break;
    }
    default: {
        if (k.rng.Chance(50)) {
            // Mostly 0, with other small values now and then.
            const int32_t q = k.rng.Chance(80) ? 0 : PickSmall(k.rng);
            const int32_t r = Call(w, "Tavlo_MP4Play_SetPicQuality", Args(p, q), kQuick,
                                   [&] { return Tavlo_MP4Play_SetPicQuality(p, q); });
            CheckRefusedPort(w, "Tavlo_MP4Play_SetPicQuality", p, r);
        } else {
            int32_t q = 0;
            int32_t* out = k.rng.Chance(10) ? nullptr : &q;
            const int32_t r = Call(w, "Tavlo_MP4Play_GetPictureQuality", Args(p, out), kQuick,
                                   [&] { return Tavlo_MP4Play_GetPictureQuality(p, out); });
            CheckRefusedPort(w, "Tavlo_MP4Play_GetPictureQuality", p, r);
            if (ValidPort(p))
                Expect(w, r == (out ? 1 : 0), "Tavlo_MP4Play_GetPictureQuality", Args(p, out),
                       "gave " + std::to_string(r));
        }
        break;
    }
    }
}

void Zoom(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    // About 60% are 1, 28% are 0 and the remaining 12% come from PickSmall.
    const int32_t enable = k.rng.Chance(60) ? 1 : (k.rng.Chance(70) ? 0 : PickSmall(k.rng));
    if (k.rng.Chance(60)) {
        const int32_t l = PickZoom(k.rng), t = PickZoom(k.rng), wd = PickZoom(k.rng),
                      h = PickZoom(k.rng);
        const int32_t r = Call(w, "Tavlo_MP4Play_LocalZoom", Args(p, enable, l, t, wd, h), kQuick,
                               [&] { return Tavlo_MP4Play_LocalZoom(p, enable, l, t, wd, h); });
        CheckRefusedPort(w, "Tavlo_MP4Play_LocalZoom", p, r);
        if (ValidPort(p)) {
            // Only these four bounds refuse a call. A left of 1001 or a width of -3 is expected to
            // be accepted, and the enable flag plays no part.
            const bool refused = l < 0 || t < 0 || wd > 1000 || h > 1000;
            Expect(w, r == (refused ? 0 : 1), "Tavlo_MP4Play_LocalZoom",
                   Args(p, enable, l, t, wd, h), "gave " + std::to_string(r));
        }
        return;
    }
    // Regions 0 and 1 are the valid ones; one draw in ten takes a whole random word, which is
    // nearly always out of range.
    const uint32_t region = k.rng.Chance(90) ? k.rng.Below(2) : k.rng.Word();
    TavloRect rect{PickZoom(k.rng), PickZoom(k.rng), PickZoom(k.rng), PickZoom(k.rng)};
    const TavloRect* pRect = k.rng.Chance(10) ? nullptr : &rect;
    const TAVLO_HWND window = PickWindow(w, k.rng);
    const int32_t r =
        Call(w, "Tavlo_MP4Play_SetDisplayRegion", Args(p, region, pRect, window, enable), kQuick,
             [&] { return Tavlo_MP4Play_SetDisplayRegion(p, region, pRect, window, enable); });
    CheckRefusedPort(w, "Tavlo_MP4Play_SetDisplayRegion", p, r);
    // Only the region number and the null rectangle decide the expected answer. The rectangle's
    // values, the window and the enable flag may be anything.
    if (ValidPort(p))
        Expect(w, r == ((region > 1 || pRect == nullptr) ? 0 : 1), "Tavlo_MP4Play_SetDisplayRegion",
               Args(p, region, pRect, window, enable), "gave " + std::to_string(r));
}

// Installs or clears one of three callbacks, or changes how the port's callbacks behave. Null is
// passed in about 40% of the calls, so callbacks come and go while pictures may be shown.
void DisplayCallbacks(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    const TAVLO_USER user = UserFor(p);
    switch (k.rng.Below(4)) {
    case 0: {
        DisplayCallBack cb = k.rng.Chance(60) ? &OnDisplay : nullptr;
        const int32_t r = Call(w, "Tavlo_MP4Play_SetDisplayCallBack", Args(p, (void*)cb), kQuick,
                               [&] { return Tavlo_MP4Play_SetDisplayCallBack(p, cb); });
        CheckRefusedPort(w, "Tavlo_MP4Play_SetDisplayCallBack", p, r);
        break;
    }
    case 1: {
        DrawFun cb = k.rng.Chance(60) ? &OnDraw : nullptr;
        const int32_t r = Call(w, "Tavlo_MP4Play_RigisterDrawFun", Args(p, (void*)cb, user),
                               kQuick, [&] { return Tavlo_MP4Play_RigisterDrawFun(p, cb, user); });
        CheckRefusedPort(w, "Tavlo_MP4Play_RigisterDrawFun", p, r);
        break;
    }
    case 2: {
        DrawFunEx cb = k.rng.Chance(60) ? &OnDrawEx : nullptr;
        const int32_t r = Call(w, "Tavlo_MP4Play_RigisterDrawFunEx", Args(p, (void*)cb, user),
                               kQuick, [&] { return Tavlo_MP4Play_RigisterDrawFunEx(p, cb, user); });
        CheckRefusedPort(w, "Tavlo_MP4Play_RigisterDrawFunEx", p, r);
        break;
    }
    default:
        // What the port's callbacks do from inside.
        SetBehaviour(p, k.rng.Below(16));
        break;
    }
}

// A picture the client holds, in honest buffers: every byte that the size, height
// and type say the export may read is there.
void Snapshot(Worker& k)
{
    World& w = k.world;
    // The sizes include negative, zero and odd values, and 175 sits just below the recordings' own
    // width of 176.
    const int32_t widths[] = {-4, 0, 1, 2, 3, 16, 175, 176, 640};
    const int32_t heights[] = {-2, 0, 1, 2, 3, 144, 480};
    const int32_t width = widths[k.rng.Below(std::size(widths))];
    const int32_t height = heights[k.rng.Below(std::size(heights))];
    // Pads the row by 0, 16 or 32 bytes; the floor of 1 keeps the stride positive for widths of
    // zero or less.
    int32_t stride = std::max(width, 1) + int32_t(k.rng.Below(3)) * 16;
    if (k.rng.Chance(15))
        stride = std::max(width - 2, 1); // narrower than the picture: refused
    // One luma plane and two quarter-size chroma planes: 176 x 144 gives 38016 bytes. A negative
    // height counts as 0 and gives size 0.
    int32_t size = int32_t(int64_t(stride) * std::max(height, 0) * 3 / 2);
    // Adds up to 3 stray bytes, so the size need not divide evenly by the height.
    if (k.rng.Chance(10))
        size += int32_t(k.rng.Below(4));
    // What the export reads: luma rows (2 x (size / height)) / 3 apart.
    const int64_t readStride = height > 0 ? (2 * (size / height)) / 3 : 0;
    // The buffers follow readStride and not stride, because the divisions round down: 38016 / 144
    // = 264 and 2 x 264 / 3 = 176, but a stride of 3 at height 1 gives size 4 and a readStride of
    // only 2. With a height of zero or less, readStride is 0 and the minimum of one byte applies.
    const int64_t rows = std::max(height, 1);
    std::vector<uint8_t> y(size_t(std::max<int64_t>(readStride * rows, 1)));
    // Chroma has half the rows, rounded up for odd heights, and each gets the full luma stride.
    std::vector<uint8_t> u(size_t(std::max<int64_t>(readStride * ((rows + 1) / 2), 1)));
    std::vector<uint8_t> v(u.size());
    // Every seventh byte is random and the rest stay zero, which varies the picture at little
    // cost.
    for (size_t i = 0; i < y.size(); i += 7)
        y[i] = uint8_t(k.rng.Word());

    // The worker's index is part of the name, so workers do not write over each other's snapshot.
    std::string path = w.fixtures.dir + "/snapshot" + std::to_string(k.index) + ".bmp";
    switch (k.rng.Below(10)) {
    case 0: path = w.fixtures.dir; break;                   // a folder
    case 1: path = w.fixtures.dir + "/no/such/folder.bmp"; break;
    case 2: path.clear(); break;
    default: break;
    }
    // The pointer refers to path's own buffer, so path must not change from here until the call
    // returns.
    const char* name = k.rng.Chance(5) ? nullptr : path.c_str();
    // The result is not judged in either branch, so refusals and successes both pass. The V plane
    // goes in before the U plane.
    if (k.rng.Chance(50)) {
        Call(w, "Tavlo_MP4Play_ConvertToBmpFile", Args(size, width, height, name), kLibraryCall,
             [&] {
                 return Tavlo_MP4Play_ConvertToBmpFile(y.data(), size, width, height, v.data(),
                                                       u.data(), name);
             });
    } else {
        // The types reach from -1 to 3, so a negative type is tried too.
        const int32_t type = k.rng.Range(-1, 3);
        Call(w, "Tavlo_MP4Play_ConvertToBmpFileEx", Args(size, width, height, type, name),
             kLibraryCall, [&] {
                 return Tavlo_MP4Play_ConvertToBmpFileEx(y.data(), size, width, height, type,
                                                         v.data(), u.data(), name);
             });
    }
}

} // namespace

// The actions above are local to this file, so one that is not listed here is never run.
std::vector<ActionRow> PictureActions()
{
    return {
        {"Picture size", 10, PictureSize},
        {"Colours and quality", 20, Colours},
        {"Zoom and regions", 30, Zoom},
        {"Display and drawing callbacks", 30, DisplayCallbacks},
        {"Snapshots", 12, Snapshot},
    };
}

} // namespace tavlo::chaos
