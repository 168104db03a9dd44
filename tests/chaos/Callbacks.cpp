/*
 * Receives what the library hands its client, checks it, and calls back into the library from
 * there. Each callback first checks the port and then its data: planes and sound are read to the
 * last byte, device contexts are drawn on, and user or reserved values are compared, with
 * mismatches going to the world's findings. The decoding, display, drawing and fast-back callbacks
 * end in FromInside, whose calls depend on the behaviour bits SetBehaviour stored for the port.
 * Those bits and the two counters are atomic because callbacks and client threads share them.
 */
#include "Callbacks.h"

#include <atomic>
#include <string>

#include "ChaosWorld.h"

namespace tavlo::chaos {

namespace {

constexpr TAVLO_USER kUserTag = 0xC4A05;
constexpr int32_t kSoundType = 101;
constexpr int32_t kSoundTypeEx = 102;
constexpr int32_t kFrameRate = 25;
constexpr uint32_t kSnapshotEvery = 40;

// One set of behaviour bits per port, all zero at the start, which means that callbacks only
// check.
std::atomic<uint32_t> g_behaviour[TAVLO_PORT_COUNT];
// Counts the snapshot chances of all ports together, not per port.
std::atomic<uint32_t> g_snapshotTurn{0};
std::atomic<uint64_t> g_callbackSeed{1};

uint32_t BehaviourOf(int32_t port)
{
    // A port outside the table has no behaviour, so the index stays in range whatever the caller
    // passes.
    return port >= 0 && port < TAVLO_PORT_COUNT ? g_behaviour[port].load() : 0;
}

// The generator of a library thread, for what its callbacks do.
Rng& CallbackRng()
{
    // Made on a thread's first callback and kept for that thread, so no lock is needed; the
    // counter gives each new thread a different seed number.
    thread_local Rng rng(ThreadSeed(g_callbackSeed.fetch_add(1), 1000));
    return rng;
}

// Reads every byte: the sanitizer build reports a plane that is shorter than told or
// already freed.
void Touch(const uint8_t* p, size_t n)
{
    // The volatile store makes the sum count as used, so the compiler cannot drop the reads.
    volatile uint8_t sink = 0;
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum = uint8_t(sum + p[i]);
    sink = sum;
    (void)sink;
}

void TouchRows(const uint8_t* p, int32_t rows, int32_t rowBytes, int64_t pitch)
{
    // Only rowBytes of each row are read, and the padding up to the pitch is left alone. The
    // 64-bit pitch keeps the product from overflowing.
    for (int32_t r = 0; r < rows; ++r)
        Touch(p + r * pitch, size_t(rowBytes));
}

bool CheckPort(World& w, const char* callback, int32_t port)
{
    // The counted port is refused too, as its decode callback reports to the ledger instead.
    // Callers return on false, before they use the port as an unsigned number.
    if (port >= 0 && port < int32_t(TAVLO_PORT_COUNT) && uint32_t(port) != kAccountPort)
        return true;
    w.findings.Fail(std::string(callback) + " called with port " + std::to_string(port));
    return false;
}

void CheckUser(World& w, const char* callback, int32_t port, TAVLO_USER user)
{
    // A wrong value means that a registration of one port reached another, or that the value was
    // changed on the way.
    if (user != UserFor(uint32_t(port)))
        w.findings.Fail(std::string(callback) + " on port " + std::to_string(port) +
                        " got user value " + std::to_string(user) + ", not its port's " +
                        std::to_string(UserFor(uint32_t(port))));
}

// A 4:2:0 picture handed with stride x height x 3 / 2: its planes read as the output
// type lays them.
void CheckPicture(World& w, const char* callback, int32_t port, const uint8_t* y,
                  const uint8_t* u, const uint8_t* v, int32_t size, int32_t width,
                  int32_t height, int32_t type)
{
    const std::string what = std::string(callback) + " on port " + std::to_string(port);
    // Nothing is read after this failure. The height test also protects the division that follows.
    if (y == nullptr || u == nullptr || v == nullptr || width < 1 || width > 4096 || height < 1 ||
        height > 2048) {
        w.findings.Fail(what + ": picture " + std::to_string(width) + " x " +
                        std::to_string(height) + " with planes " + ArgText(y) + ", " +
                        ArgText(u) + ", " + ArgText(v));
        return;
    }
    // The stride is not handed over, so it is worked out from the size: 608256 bytes at height 576
    // give 405504 bytes of luma and a stride of 704. A picture 700 wide may have that stride too,
    // with 4 bytes of padding a row. Widening to 64 bits first keeps the doubling from
    // overflowing.
    const int64_t stride = int64_t(size) * 2 / 3 / height;
    // Multiplying back catches sizes that the divisions rounded: 608257 also gives a stride of
    // 704, but 704 x 576 x 3 / 2 is 608256, so it fails.
    if (stride < width || stride * height * 3 / 2 != size) {
        w.findings.Fail(what + ": size " + std::to_string(size) + " for " +
                        std::to_string(width) + " x " + std::to_string(height));
        return;
    }
    TouchRows(y, height, width, stride);
    // In type 1 the rows of u and v lie a full stride apart, otherwise half of one: 704 or 352
    // bytes in the example above.
    const int64_t chromaPitch = type == 1 ? stride : stride / 2;
    TouchRows(u, height / 2, width / 2, chromaPitch);
    TouchRows(v, height / 2, width / 2, chromaPitch);
}

void SoundInfo(World& w, const char* callback, int32_t port, const uint8_t* buf, int32_t size,
               const FrameInfo* info, int32_t type)
{
    const std::string what = std::string(callback) + " (sound) on port " + std::to_string(port);
    // Sound must carry no picture size, yet still the stream's frame rate. A mismatch is only
    // noted, and the bytes are read all the same.
    if (info->width != 0 || info->height != 0 || info->frameRate != kFrameRate ||
        info->type != type)
        w.findings.Fail(what + ": frame info " + std::to_string(info->width) + " x " +
                        std::to_string(info->height) + ", type " + std::to_string(info->type) +
                        ", rate " + std::to_string(info->frameRate));
    // An empty buffer may have a null pointer, because Touch then reads nothing.
    if (size < 0 || (size > 0 && buf == nullptr)) {
        w.findings.Fail(what + ": " + std::to_string(size) + " bytes at " + ArgText(buf));
        return;
    }
    Touch(buf, size_t(size));
    w.figures.soundCalledBack.fetch_add(1);
}

// Takes v before u, the order of the export it calls and the reverse of CheckPicture.
void Snapshot(World& w, int32_t port, uint8_t* y, int32_t size, int32_t width, int32_t height,
              int32_t type, uint8_t* v, uint8_t* u)
{
    // fetch_add gives the count before the increase, so turns 0, 40, 80 and so on save a picture,
    // the first one included.
    if (g_snapshotTurn.fetch_add(1) % kSnapshotEvery != 0)
        return;
    // The name holds only the port, so later snapshots of a port go to the same file.
    const std::string path = w.fixtures.dir + "/snap" + std::to_string(port) + ".bmp";
    const int32_t r = Call(w, "Tavlo_MP4Play_ConvertToBmpFileEx",
                           Args(y, size, width, height, type, v, u, path.c_str()), kLibraryCall,
                           [&] {
                               return Tavlo_MP4Play_ConvertToBmpFileEx(y, size, width, height,
                                                                       type, v, u, path.c_str());
                           });
    Expect(w, r == 1, "Tavlo_MP4Play_ConvertToBmpFileEx", path, "a decoded picture not saved");
}

// Where a callback runs: on its port's thread, or there inside the presenter's locks
// (the drawing callbacks), where the zoom is not changed: the zoomed blit takes the zoom
// mutex before those locks.
enum class Inside { PortThread, Drawing };

// Calls into the library from a callback on its own port's thread.
void FromInside(World& w, int32_t port, Inside where)
{
    // Read once, so that a SetBehaviour from another thread in the meantime does not change the
    // choice halfway through this callback.
    const uint32_t behaviour = BehaviourOf(port);
    const uint32_t p = uint32_t(port);
    Rng& rng = CallbackRng();
    if (behaviour & kQueries) {
        int32_t width = 0, height = 0;
        Call(w, "Tavlo_MP4Play_GetPictureSize", Args(p), kQuick,
             [&] { return Tavlo_MP4Play_GetPictureSize(p, &width, &height); });
        Call(w, "Tavlo_MP4Play_GetSourceBufferRemain", Args(p), kQuick,
             [&] { return Tavlo_MP4Play_GetSourceBufferRemain(p); });
        int32_t speed = 0;
        Call(w, "Tavlo_MP4Play_GetPlaySpeed", Args(p), kQuick,
             [&] { return Tavlo_MP4Play_GetPlaySpeed(p, &speed); });
        // The variable starts at 0, which is in range, so a query that leaves it unset passes.
        Expect(w, speed >= -4 && speed <= 4, "Tavlo_MP4Play_GetPlaySpeed", Args(p),
               "speed " + std::to_string(speed));
    }
    if ((behaviour & kStopOwn) && rng.Chance(20)) {
        // A port's thread cannot wait for its own end, so Stop called here has to return 0. That
        // is also why the quick bound applies rather than the one for joins.
        const int32_t r = Call(w, "Tavlo_MP4Play_Stop", Args(p) + " from its own callback",
                               kQuick, [&] { return Tavlo_MP4Play_Stop(p); });
        Expect(w, r == 0, "Tavlo_MP4Play_Stop", Args(p),
               "on the port's own thread gave " + std::to_string(r));
    }
    if (behaviour & kControl) {
        const uint32_t pick = rng.Below(5);
        // While drawing, pick 0 is turned into 1, so the zoom is never touched under the
        // presenter's locks and the colour call gets two picks of five.
        switch (where == Inside::Drawing && pick == 0 ? 1 : pick) {
        case 0: {
            const int32_t r = Call(w, "Tavlo_MP4Play_LocalZoom", Args(p, 1, 100, 100, 500, 500),
                                   kQuick, [&] {
                                       return Tavlo_MP4Play_LocalZoom(p, rng.Below(2), 100, 100,
                                                                      500, 500);
                                   });
            Expect(w, r == 1, "Tavlo_MP4Play_LocalZoom", Args(p), "refused from a callback");
            break;
        }
        case 1:
            Call(w, "Tavlo_MP4Play_SetColor", Args(p, 0, 9, 7, 8, 8), kQuick,
                 [&] { return Tavlo_MP4Play_SetColor(p, 0, rng.Range(1, 17), 7, 8, 8); });
            break;
        case 2:
            // Registers with the port's own user value, so CheckUser still holds for the drawings
            // that follow.
            Call(w, "Tavlo_MP4Play_RigisterDrawFun", Args(p, "OnDraw"), kQuick,
                 [&] { return Tavlo_MP4Play_RigisterDrawFun(p, &OnDraw, UserFor(p)); });
            break;
        case 3:
            Call(w, "Tavlo_MP4Play_Pause", Args(p, 0), kQuick,
                 [&] { return Tavlo_MP4Play_Pause(p, 0); });
            break;
        default:
            Call(w, "Tavlo_MP4Play_SetDisplayCallBack", Args(p, "OnDisplay"), kQuick,
                 [&] { return Tavlo_MP4Play_SetDisplayCallBack(p, &OnDisplay); });
            break;
        }
    }
}

} // namespace

void SetBehaviour(uint32_t port, uint32_t behaviour)
{
    // Ports outside the table are ignored, so callers may pass one picked at random.
    if (port < TAVLO_PORT_COUNT)
        g_behaviour[port] = behaviour;
}

TAVLO_USER UserFor(uint32_t port)
{
    // The tag sits above the low eight bits, which hold the port: port 5 gives 0xC4A0505. Ports up
    // to 255 therefore get different values, and a stray number is unlikely to match.
    return (kUserTag << 8) | (port & 0xFF);
}

// Serves pictures and sound alike, told apart by the type in the frame info, so a missing info
// ends the check. For a picture buf is the luma plane; for sound it is the samples, and u and v
// are not looked at.
void TAVLO_CALL OnDecoded(int32_t port, uint8_t* buf, int32_t size, FrameInfo* info, uint8_t* u,
                          uint8_t* v)
{
    World& w = TheWorld();
    if (!CheckPort(w, "DecCallBack", port))
        return;
    if (info == nullptr) {
        w.findings.Fail("DecCallBack on port " + std::to_string(port) + " without frame info");
        return;
    }
    if (info->type == kSoundType) {
        SoundInfo(w, "DecCallBack", port, buf, size, info, kSoundType);
    } else {
        CheckPicture(w, "DecCallBack", port, buf, u, v, size, info->width, info->height,
                     info->type);
        Expect(w, info->frameRate == kFrameRate, "DecCallBack", Args(port),
               "frame rate " + std::to_string(info->frameRate));
        // Pictures are counted here and sound in SoundInfo, so the world's figures show whether
        // both kinds arrived.
        w.figures.picturesCalledBack.fetch_add(1);
        if (BehaviourOf(port) & kSnapshot)
            Snapshot(w, port, buf, size, info->width, info->height, info->type, v, u);
    }
    FromInside(w, port, Inside::PortThread);
}

// Takes sound only, under its own type number 102 where OnDecoded expects 101. A picture delivered
// here would fail the checks in SoundInfo.
void TAVLO_CALL OnDecodedEx(int32_t port, uint8_t* buf, int32_t size, FrameInfo* info,
                            uintptr_t reserved)
{
    World& w = TheWorld();
    if (!CheckPort(w, "DecCallBackEx", port))
        return;
    if (info == nullptr) {
        w.findings.Fail("DecCallBackEx on port " + std::to_string(port) + " without frame info");
        return;
    }
    SoundInfo(w, "DecCallBackEx", port, buf, size, info, kSoundTypeEx);
    Expect(w, reserved == 0, "DecCallBackEx", Args(port), "reserved " + ArgText(reserved));
    FromInside(w, port, Inside::PortThread);
}

// The library passes v before u here; the two are swapped back for CheckPicture and kept as they
// come for Snapshot.
void TAVLO_CALL OnDisplay(int32_t port, uint8_t* y, int32_t size, int32_t width, int32_t height,
                          int32_t type, uint8_t* v, uint8_t* u)
{
    World& w = TheWorld();
    if (!CheckPort(w, "DisplayCallBack", port))
        return;
    CheckPicture(w, "DisplayCallBack", port, y, u, v, size, width, height, type);
    if (BehaviourOf(port) & kSnapshot)
        Snapshot(w, port, y, size, width, height, type, v, u);
    FromInside(w, port, Inside::PortThread);
}

namespace {

void CheckContext(World& w, const char* callback, int32_t port, TAVLO_HDC dc)
{
    // Each pixel takes four bytes, so a pitch below four times the width would make rows overlap.
    // The null tests come first because the others read through the pointer.
    if (dc == nullptr || dc->bits == nullptr || dc->width < 1 || dc->height < 1 ||
        dc->pitch < dc->width * 4) {
        w.findings.Fail(std::string(callback) + " on port " + std::to_string(port) +
                        ": device context " + ArgText(dc));
        return;
    }
    // The client draws: a line across the top row and the last pixel.
    auto* top = reinterpret_cast<uint32_t*>(dc->bits);
    for (int32_t x = 0; x < dc->width; ++x)
        top[x] = 0x00FF00FF;
    // At 100 x 2 with a pitch of 400 this row starts at byte 400 and its last pixel fills bytes
    // 796 to 799. Writing there reaches the end of the picture, so a buffer that is too short
    // shows up in a sanitizer build.
    auto* last = reinterpret_cast<uint32_t*>(dc->bits + int64_t(dc->height - 1) * dc->pitch);
    last[dc->width - 1] = 0x0000FF00;
}

} // namespace

void TAVLO_CALL OnDraw(int32_t port, TAVLO_HDC dc, TAVLO_USER user)
{
    World& w = TheWorld();
    if (!CheckPort(w, "DrawFun", port))
        return;
    CheckUser(w, "DrawFun", port, user);
    CheckContext(w, "DrawFun", port, dc);
    // Marked as drawing, because the presenter's locks are held here and the zoom must be left
    // alone.
    FromInside(w, port, Inside::Drawing);
}

void TAVLO_CALL OnDrawEx(int32_t port, TAVLO_HDC dc, int32_t width, int32_t height,
                         TAVLO_USER user)
{
    World& w = TheWorld();
    if (!CheckPort(w, "DrawFunEx", port))
        return;
    CheckUser(w, "DrawFunEx", port, user);
    CheckContext(w, "DrawFunEx", port, dc);
    // CheckContext has already reported a null context; this test only keeps the size comparison
    // from reading through it.
    if (dc != nullptr)
        Expect(w, width == dc->width && height == dc->height, "DrawFunEx", Args(port),
               "size " + std::to_string(width) + " x " + std::to_string(height) +
                   " for a context of " + std::to_string(dc->width) + " x " +
                   std::to_string(dc->height));
}

// Does not end in FromInside, whose calls are meant for the port's own thread, while this runs on
// the opening one. Only two queries are made, and their results are not judged.
void TAVLO_CALL OnFileRef(int32_t port, TAVLO_USER user)
{
    World& w = TheWorld();
    if (!CheckPort(w, "FileRefCallBack", port))
        return;
    CheckUser(w, "FileRefCallBack", port, user);
    const uint32_t p = uint32_t(port);
    // Runs on the opening thread, the reader's lock held: the totals already answer.
    Call(w, "Tavlo_MP4Play_GetFileTotalFrames", Args(p), kQuick,
         [&] { return Tavlo_MP4Play_GetFileTotalFrames(p); });
    Call(w, "Tavlo_MP4Play_GetFileTime", Args(p), kQuick,
         [&] { return Tavlo_MP4Play_GetFileTime(p); });
}

void TAVLO_CALL OnSourceBuf(int32_t port, uint32_t bytes, TAVLO_USER user, uintptr_t reserved)
{
    World& w = TheWorld();
    if (!CheckPort(w, "SourceBufCallBack", port))
        return;
    CheckUser(w, "SourceBufCallBack", port, user);
    // The reserved value has to be the port plus 7, so port 3 must bring back 10; this shows that
    // it travels with its own port.
    Expect(w, reserved == uintptr_t(port) + 7, "SourceBufCallBack", Args(port),
           "reserved value " + ArgText(reserved));
    Expect(w, bytes <= 4000000, "SourceBufCallBack", Args(port),
           std::to_string(bytes) + " bytes queued");
    const uint32_t p = uint32_t(port);
    // Input from inside, with the buffer's lock held: it is re-entrant.
    static const uint8_t kNoise[64] = {0x13, 0x37, 0, 0, 1};
    // The bytes are no valid frame, so the parser gets rubbish in the middle of the stream as
    // well. The result is ignored, since the buffer may refuse them.
    Call(w, "Tavlo_MP4Play_InputData", Args(p, kNoise, 64) + " from SourceBufCallBack", kQuick,
         [&] { return Tavlo_MP4Play_InputData(p, kNoise, sizeof kNoise); });
    Call(w, "Tavlo_MP4Play_ResetSourceBufFlag", Args(p), kQuick,
         [&] { return Tavlo_MP4Play_ResetSourceBufFlag(p); });
}

void TAVLO_CALL OnFastBackEnd(int32_t port)
{
    World& w = TheWorld();
    if (!CheckPort(w, "FastBackEndCallBack", port))
        return;
    const uint32_t p = uint32_t(port);
    Rng& rng = CallbackRng();
    // The empty test guards front(), which needs at least one window.
    if (rng.Chance(30) && !w.fixtures.windows.empty()) {
        // Leaving fast-back play from its own callback, as a client would.
        const TAVLO_HWND window = w.fixtures.windows.front();
        Call(w, "Tavlo_MP4Play_Play", Args(p, window) + " from FastBackEndCallBack", kQuick,
             [&] { return Tavlo_MP4Play_Play(p, window); });
    }
    // Runs after the possible Play, so a stop or another control call may follow directly on the
    // restarted play.
    FromInside(w, port, Inside::PortThread);
}

} // namespace tavlo::chaos
