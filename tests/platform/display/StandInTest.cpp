// The display stand-in: device enumeration, surfaces, locks, blits with clipping,
// the lost state, device contexts and capabilities.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "PictureFixture.h"
#include "TavloPlatform.h"
#include "platform/display/DirectDraw.h"

namespace tavlo::test {
namespace {

using namespace platform::ddraw;

// One enumeration callback as it was delivered. The GUID is copied by value, so the record can be
// used after EnumerateDevices has returned, and hasGuid keeps a null GUID pointer apart from a
// GUID that was given.
struct Device_ {
    bool hasGuid;
    Guid guid;
    MonitorHandle monitor;
};

// Enumeration callback: context must point to a std::vector<Device_>, to which one record is
// appended per call in the order of delivery. Returning 1 asks for the next device; the two
// strings are ignored.
int32_t Collect(const Guid* guid, const char*, const char*, void* context, MonitorHandle monitor)
{
    static_cast<std::vector<Device_>*>(context)->push_back(
        Device_{guid != nullptr, guid ? *guid : Guid{}, monitor});
    return 1;
}

class StandInTest : public ::testing::Test {
protected:
    // The monitor layout is set through a free function and not on an object, so it is shared by
    // all tests in the process. Every test starts from one 1920 x 1080 screen, and TearDown hands
    // over an empty layout. Null is accepted there only because the count is 0: null with a count
    // of 1 is refused.
    void SetUp() override { Layout({TavloRect{0, 0, 1920, 1080}}); }
    void TearDown() override { TavloPlatform_SetVirtualMonitors(nullptr, 0); }
    // Replaces the whole layout, so a test may call it again on top of the one from SetUp. A
    // failed ASSERT returns from this helper only; the calling test is marked as failed but runs
    // on.
    void Layout(const std::vector<TavloRect>& monitors)
    {
        ASSERT_EQ(TavloPlatform_SetVirtualMonitors(monitors.data(), int32_t(monitors.size())), 1);
    }

    // Returns null when the device refuses the request, which lets the size tests use the same
    // helper for good and bad sizes. Other callers have to check the result before using it.
    static std::shared_ptr<Surface> Offscreen(Device& device, bool yv12, int32_t w, int32_t h)
    {
        SurfaceDesc desc{};
        // The flags name the fields of the descriptor that are filled in below; the rest stays
        // zero.
        desc.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
        desc.width = w;
        desc.height = h;
        desc.caps = kCapsOffscreenPlain | kCapsVideoMemory;
        // YV12 is named by its FourCC alone, with bit count and masks zero. RGB32 has 32 bits and
        // one mask per channel: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7, with the
        // fourth mask over the top byte.
        desc.format = yv12 ? PixelFormat{kPfFourCC, kFourCCYV12, 0, 0, 0, 0, 0}
                           : PixelFormat{kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        std::shared_ptr<Surface> s;
        return device.CreateSurface(desc, s) == kOk ? s : nullptr;
    }

    // Makes a primary surface whose output is clipped to the given window. No size is passed: the
    // surface takes that of the device's screen, which the enumeration test relies on. Window 0 is
    // accepted too and serves where nothing is drawn.
    static std::shared_ptr<Surface> Primary(Device& device, TAVLO_HWND window)
    {
        SurfaceDesc desc{};
        desc.flags = kSdCaps;
        desc.caps = kCapsPrimarySurface | kCapsVideoMemory;
        std::shared_ptr<Surface> s;
        std::shared_ptr<Clipper> clipper;
        // The order matters: the clipper must exist before a window can be bound to it, and it is
        // attached to the surface last. The first step that fails ends the chain and gives null.
        if (device.CreateSurface(desc, s) != kOk || device.CreateClipper(0, clipper) != kOk ||
            clipper->SetHWnd(0, window) != kOk || s->SetClipper(clipper) != kOk)
            return nullptr;
        return s;
    }

    // An RGB32 surface filled with one colour.
    static std::shared_ptr<Surface> Filled(Device& device, int32_t w, int32_t h, uint32_t colour)
    {
        // Null comes back both when the surface is refused and when it can't be locked. The colour
        // is stored as given, top byte included, so a caller can plant a set unused byte.
        auto s = Offscreen(device, false, w, h);
        SurfaceDesc desc{};
        if (!s || s->Lock(nullptr, desc, kLockWait) != kOk)
            return nullptr;
        // Rows are reached through the pitch, which may be larger than w * 4 bytes.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(desc.surface + size_t(y) * size_t(desc.pitch))[x] = colour;
        // Without this unlock the surface could not serve as a blit source: Blt answers
        // kErrSurfaceBusy for a locked one.
        s->Unlock(nullptr);
        return s;
    }

    // Empty after SetUp; a test that needs it creates it first. As a fixture member it outlives
    // the surfaces held by local variables in the test body.
    std::shared_ptr<Device> m_device;
};

TEST_F(StandInTest, EnumerationGivesThePrimaryDriverThenOneDevicePerMonitor)
{
    // The last layout has a monitor left of the origin, so negative coordinates must come through
    // unchanged.
    const std::vector<std::vector<TavloRect>> layouts = {
        {{0, 0, 1920, 1080}},
        {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}},
        {{0, 0, 800, 600}, {800, 0, 1600, 600}, {-640, 0, 0, 480}},
    };
    for (const auto& layout : layouts) {
        Layout(layout);
        std::vector<Device_> devices;
        ASSERT_EQ(EnumerateDevices(Collect, &devices), kOk);
        // One entry more than there are monitors: entry 0 is the primary driver, with a null GUID
        // and monitor 0, so monitor i is found at entry i + 1. Three monitors give four entries.
        ASSERT_EQ(devices.size(), layout.size() + 1);
        EXPECT_FALSE(devices[0].hasGuid);
        EXPECT_EQ(devices[0].monitor, 0u);
        // Collects the GUID bytes of the monitors. Equal GUIDs would merge in the set, so its size
        // matches the layout only if they are all different.
        std::set<std::vector<uint8_t>> guids;
        for (size_t i = 0; i < layout.size(); ++i) {
            const Device_& d = devices[i + 1];
            ASSERT_TRUE(d.hasGuid);
            guids.insert(std::vector<uint8_t>(d.guid.bytes, d.guid.bytes + 16));
            TavloRect rect{};
            ASSERT_TRUE(GetMonitorRect(d.monitor, rect));
            EXPECT_EQ(rect.left, layout[i].left);
            EXPECT_EQ(rect.top, layout[i].top);
            EXPECT_EQ(rect.right, layout[i].right);
            EXPECT_EQ(rect.bottom, layout[i].bottom);
            // A device made for the GUID stands for that monitor's screen.
            std::shared_ptr<Device> device;
            ASSERT_EQ(Device::Create(&d.guid, device), kOk);
            auto primary = Primary(*device, 0);
            ASSERT_TRUE(primary);
            SurfaceDesc desc{};
            primary->GetSurfaceDesc(desc);
            // Sizes are differences of edges, not the right and bottom edges themselves: the
            // monitor {-640, 0, 0, 480} must give a width of 0 - (-640) = 640 and a height of 480.
            EXPECT_EQ(desc.width, layout[i].right - layout[i].left);
            EXPECT_EQ(desc.height, layout[i].bottom - layout[i].top);
        }
        EXPECT_EQ(guids.size(), layout.size());
    }
    // Handle 0, which the primary driver's entry carries, stands for no monitor and has no
    // rectangle.
    TavloRect rect{};
    EXPECT_FALSE(GetMonitorRect(0, rect));
    Guid unknown{};
    std::shared_ptr<Device> device;
    EXPECT_EQ(Device::Create(&unknown, device), kErrNoDevice);
}

TEST_F(StandInTest, BadVirtualLayoutsAreRefusedAndChangeNothing)
{
    // This rectangle is valid in itself, so the refusals that use it come from the count: -1 and
    // 257. The empty one has left equal to right, which is a width of zero.
    const TavloRect good{0, 0, 100, 100};
    const TavloRect empty{10, 10, 10, 50};
    std::vector<TavloRect> tooMany(257, good);
    EXPECT_EQ(TavloPlatform_SetVirtualMonitors(&good, -1), 0);
    EXPECT_EQ(TavloPlatform_SetVirtualMonitors(nullptr, 1), 0);
    EXPECT_EQ(TavloPlatform_SetVirtualMonitors(&empty, 1), 0);
    EXPECT_EQ(TavloPlatform_SetVirtualMonitors(tooMany.data(), 257), 0);
    // The layout from SetUp must still be in force: two entries, the primary driver and one
    // monitor, whose right edge is 1920. Had a call with the good rectangle taken effect, the edge
    // would be 100.
    std::vector<Device_> devices;
    EnumerateDevices(Collect, &devices);
    ASSERT_EQ(devices.size(), 2u);
    TavloRect rect{};
    ASSERT_TRUE(GetMonitorRect(devices[1].monitor, rect));
    EXPECT_EQ(rect.right, 1920);
}

TEST_F(StandInTest, EnumerationStopsWhenTheCallbackSaysSo)
{
    Layout({{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}});
    struct Stop {
        static int32_t AfterTwo(const Guid*, const char*, const char*, void* context, MonitorHandle)
        {
            // The counter is raised before the comparison: the first call makes it 1 and returns 1
            // to go on, the second makes it 2 and returns 0. With three monitors there are four
            // entries, so a count of 2 shows that the rest were skipped.
            return ++*static_cast<int*>(context) < 2 ? 1 : 0;
        }
    };
    int calls = 0;
    EnumerateDevices(Stop::AfterTwo, &calls);
    EXPECT_EQ(calls, 2);
}

TEST_F(StandInTest, OffscreenSurfacesReportTheirPitchAndRefuseBadRequests)
{
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    struct Case {
        bool yv12;
        int32_t width, height;
        bool made;
    };
    // Odd sizes and a single pixel are valid, zero and negative sizes are not. 16385 is refused as
    // a width and as a height, once for each format.
    for (const Case c : {Case{true, 352, 288, true}, Case{true, 701, 333, true},
                         Case{false, 352, 288, true}, Case{false, 1, 1, true},
                         Case{true, 0, 288, false}, Case{false, 352, -1, false},
                         Case{true, 16385, 16, false}, Case{false, 16, 16385, false}}) {
        auto s = Offscreen(*m_device, c.yv12, c.width, c.height);
        ASSERT_EQ(s != nullptr, c.made) << c.width << "x" << c.height;
        if (!s)
            continue;
        SurfaceDesc desc{};
        ASSERT_EQ(s->Lock(nullptr, desc, kLockWait), kOk);
        EXPECT_NE(desc.surface, nullptr);
        EXPECT_EQ(desc.width, c.width);
        EXPECT_EQ(desc.height, c.height);
        // The pitch has a lower bound only. For YV12 it must also be a multiple of 4, so a width
        // of 701 needs at least 704; RGB32 with a width of 352 needs at least 1408.
        EXPECT_GE(desc.pitch, c.yv12 ? c.width : c.width * 4);
        if (c.yv12) {
            // The tests below place chroma rows pitch / 2 bytes apart and the second chroma plane
            // at 5/4 of the luma size. A pitch divisible by 4 keeps both divisions exact.
            EXPECT_EQ(desc.pitch % 4, 0);
        }
        // Locks don't nest: a second lock fails and leaves the first in place, so one unlock
        // succeeds and the next finds nothing locked.
        SurfaceDesc again{};
        EXPECT_EQ(s->Lock(nullptr, again, kLockWait), kErrSurfaceBusy);
        EXPECT_EQ(s->Unlock(nullptr), kOk);
        EXPECT_EQ(s->Unlock(nullptr), kErrNotLocked);
    }
    SurfaceDesc desc{};
    desc.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
    desc.width = desc.height = 16;
    desc.caps = kCapsOffscreenPlain;
    // Masks of 5, 6 and 5 bits describe a 16-bit RGB format, which is turned down where the 32-bit
    // one is accepted.
    desc.format = PixelFormat{kPfRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
    std::shared_ptr<Surface> s;
    EXPECT_EQ(m_device->CreateSurface(desc, s), kErrUnsupported);
    EXPECT_EQ(m_device->SetCooperativeLevel(0, 0x11), kErrUnsupported);
}

TEST_F(StandInTest, BlitToThePrimaryIsClippedToTheWindow)
{
    const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(100, 100, 200, 100);
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    auto primary = Primary(*m_device, window);
    // One uniform colour, so scaling 64 x 64 to 100 x 60 can't alter it and the pixels can be
    // compared exactly.
    auto red = Filled(*m_device, 64, 64, 0x00E01010);
    ASSERT_TRUE(primary && red);
    // Half the destination lies left of the window and above it.
    const TavloRect dst{50, 80, 150, 140};
    // Destinations on the primary are in screen coordinates. The window covers 100 to 300 across
    // and 100 to 200 down, so of 50..150 by 80..140 there remains 100..150 by 100..140. In the
    // window that is columns 0 to 49 and rows 0 to 39, and the pixels just past them stay 0.
    ASSERT_EQ(primary->Blt(&dst, red.get(), nullptr, kBltWait), kOk);
    const Pixels shown = ReadMemoryWindow(window);
    EXPECT_EQ(shown.At(0, 0), 0x00E01010u);
    EXPECT_EQ(shown.At(49, 39), 0x00E01010u);
    EXPECT_EQ(shown.At(50, 0), 0u);
    EXPECT_EQ(shown.At(0, 40), 0u);
    EXPECT_EQ(shown.At(199, 99), 0u);
    // Wholly outside: nothing drawn, no failure.
    const TavloRect away{1000, 1000, 1100, 1100};
    EXPECT_EQ(primary->Blt(&away, red.get(), nullptr, kBltWait), kOk);
    TavloPlatform_DestroyMemoryWindow(window);
}

TEST_F(StandInTest, BlitRefusesBadRectanglesAndMissingClippers)
{
    const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, 64, 64);
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    auto primary = Primary(*m_device, window);
    auto source = Filled(*m_device, 32, 32, 0x00102030);
    auto target = Offscreen(*m_device, false, 32, 32);
    auto yv12 = Offscreen(*m_device, true, 32, 32);
    ASSERT_TRUE(primary && source && target && yv12);
    // For a 32 x 32 surface these are a negative edge, a right edge one too far, a zero width and
    // reversed edges. They are tried as a source part and as a destination on an offscreen
    // surface, which must lie inside that surface; only the primary clips its destination.
    for (const TavloRect bad : {TavloRect{-1, 0, 10, 10}, TavloRect{0, 0, 33, 10},
                                TavloRect{5, 5, 5, 10}, TavloRect{10, 0, 4, 8}}) {
        EXPECT_EQ(primary->Blt(nullptr, source.get(), &bad, kBltWait), kErrInvalidRect);
        EXPECT_EQ(target->Blt(&bad, source.get(), nullptr, kBltWait), kErrInvalidRect);
    }
    // Clipping does not excuse any size: a destination 20000 wide is refused, although one wholly
    // outside the window is accepted.
    const TavloRect huge{0, 0, 20000, 10};
    EXPECT_EQ(primary->Blt(&huge, source.get(), nullptr, kBltWait), kErrInvalidRect);
    EXPECT_EQ(yv12->Blt(nullptr, source.get(), nullptr, kBltWait), kErrUnsupported);
    EXPECT_EQ(target->Blt(nullptr, target.get(), nullptr, kBltWait), kErrInvalidParams);
    SurfaceDesc desc{};
    // The lock is on the source, not the target, and is enough to stop the blit. It is released
    // before the clipper checks below, which use the same source and expect another error.
    ASSERT_EQ(source->Lock(nullptr, desc, kLockWait), kOk);
    EXPECT_EQ(target->Blt(nullptr, source.get(), nullptr, kBltWait), kErrSurfaceBusy);
    source->Unlock(nullptr);

    // A primary surface can be created without a clipper; the error comes only when something is
    // blitted to it. Locking the primary is refused as well.
    SurfaceDesc primaryDesc{};
    primaryDesc.flags = kSdCaps;
    primaryDesc.caps = kCapsPrimarySurface;
    std::shared_ptr<Surface> unclipped;
    ASSERT_EQ(m_device->CreateSurface(primaryDesc, unclipped), kOk);
    EXPECT_EQ(unclipped->Blt(nullptr, source.get(), nullptr, kBltWait), kErrNoClipper);
    EXPECT_EQ(unclipped->Lock(nullptr, desc, kLockWait), kErrNotAllowed);
    TavloPlatform_DestroyMemoryWindow(window);
}

TEST_F(StandInTest, SurfacesAreLostWithTheirWindowAndRestoreOnlyWhenItIsBack)
{
    const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, 64, 64);
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    // Ties the whole device to the window. That is why the offscreen picture, which has no
    // clipper, is lost along with the primary when the window is destroyed.
    ASSERT_EQ(m_device->SetCooperativeLevel(window, kCoopNormal), kOk);
    auto primary = Primary(*m_device, window);
    auto picture = Offscreen(*m_device, true, 32, 32);
    ASSERT_TRUE(primary && picture);
    EXPECT_EQ(primary->IsLost(), kOk);
    EXPECT_EQ(picture->IsLost(), kOk);
    TavloPlatform_DestroyMemoryWindow(window);
    EXPECT_EQ(primary->IsLost(), kErrSurfaceLost);
    EXPECT_EQ(picture->IsLost(), kErrSurfaceLost);
    SurfaceDesc desc{};
    // Once lost, a surface refuses locks and blits until it is restored, and Restore itself fails
    // while the device's window is gone.
    EXPECT_EQ(picture->Lock(nullptr, desc, kLockWait), kErrSurfaceLost);
    EXPECT_EQ(primary->Blt(nullptr, picture.get(), nullptr, kBltWait), kErrSurfaceLost);
    EXPECT_EQ(picture->Restore(), kErrWrongMode);

    // A device whose window comes and goes through a clipper only: the primary is lost
    // and restored once bound to a live window again.
    const TAVLO_HWND other = TavloPlatform_CreateMemoryWindow(0, 0, 64, 64);
    // No cooperative level is set on this device, so its only link to a window is the primary's
    // clipper.
    std::shared_ptr<Device> second;
    ASSERT_EQ(Device::Create(nullptr, second), kOk);
    auto primary2 = Primary(*second, other);
    ASSERT_TRUE(primary2);
    TavloPlatform_DestroyMemoryWindow(other);
    EXPECT_EQ(primary2->IsLost(), kErrSurfaceLost);
    const TAVLO_HWND third = TavloPlatform_CreateMemoryWindow(0, 0, 64, 64);
    std::shared_ptr<Clipper> clipper;
    // The new clipper replaces the one that still names the destroyed window. Binding a live
    // window makes Restore possible but does not restore by itself.
    ASSERT_EQ(second->CreateClipper(0, clipper), kOk);
    ASSERT_EQ(clipper->SetHWnd(0, third), kOk);
    ASSERT_EQ(primary2->SetClipper(clipper), kOk);
    EXPECT_EQ(primary2->IsLost(), kErrSurfaceLost); // stays lost until restored
    EXPECT_EQ(primary2->Restore(), kOk);
    EXPECT_EQ(primary2->IsLost(), kOk);
    // The handle of a destroyed window can't be bound. This also requires that the window created
    // afterwards did not receive the same handle.
    EXPECT_EQ(clipper->SetHWnd(0, other), kErrInvalidParams);
    TavloPlatform_DestroyMemoryWindow(third);
}

TEST_F(StandInTest, DeviceContextCoversTheRgbSurfaceOnly)
{
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    auto rgb = Offscreen(*m_device, false, 100, 50);
    auto yv12 = Offscreen(*m_device, true, 100, 50);
    ASSERT_TRUE(rgb && yv12);
    TAVLO_HDC dc = nullptr;
    EXPECT_EQ(yv12->GetDC(dc), kErrUnsupported);
    ASSERT_EQ(rgb->GetDC(dc), kOk);
    EXPECT_EQ(dc->width, 100);
    EXPECT_EQ(dc->height, 50);
    // 100 pixels of 4 bytes each make 400 bytes the smallest possible pitch.
    EXPECT_GE(dc->pitch, 400);
    TAVLO_HDC again = nullptr;
    // A held device context blocks a second one and a lock alike. Releasing null fails and leaves
    // the context held, so the proper release after it still succeeds; a repeated release does
    // not.
    EXPECT_EQ(rgb->GetDC(again), kErrSurfaceBusy);
    SurfaceDesc desc{};
    EXPECT_EQ(rgb->Lock(nullptr, desc, kLockWait), kErrSurfaceBusy);
    EXPECT_EQ(rgb->ReleaseDC(nullptr), kErrInvalidParams);
    EXPECT_EQ(rgb->ReleaseDC(dc), kOk);
    EXPECT_EQ(rgb->ReleaseDC(dc), kErrInvalidParams);
}

TEST_F(StandInTest, YuvBlitConvertsAndScalesWithTheUnusedByteClear)
{
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    auto yv12 = Offscreen(*m_device, true, 64, 48);
    // Twice the width and half the height of the picture, so the blit stretches one way and
    // shrinks the other while it converts.
    auto rgb = Offscreen(*m_device, false, 128, 24);
    ASSERT_TRUE(yv12 && rgb);
    SurfaceDesc desc{};
    ASSERT_EQ(yv12->Lock(nullptr, desc, kLockWait), kOk);
    const Yuv colour = CellColour(5);
    // The planes follow each other in the locked memory: 48 luma rows, then V, then U, each with
    // 24 rows of half the pitch. With a pitch of 64 the luma takes 3072 bytes, V starts at 3072
    // and U at 3840. Swapping the two chroma planes would give a wrong colour.
    const size_t ySize = size_t(desc.pitch) * 48;
    for (int32_t y = 0; y < 48; ++y)
        std::fill_n(desc.surface + size_t(y) * size_t(desc.pitch), 64, colour.y);
    for (int32_t y = 0; y < 24; ++y) {
        std::fill_n(desc.surface + ySize + size_t(y) * size_t(desc.pitch / 2), 32, colour.v);
        std::fill_n(desc.surface + ySize * 5 / 4 + size_t(y) * size_t(desc.pitch / 2), 32, colour.u);
    }
    yv12->Unlock(nullptr);
    ASSERT_EQ(rgb->Blt(nullptr, yv12.get(), nullptr, kBltWait), kOk);
    // The second lock fills the descriptor anew, so the pitch used below is that of the RGB
    // surface.
    ASSERT_EQ(rgb->Lock(nullptr, desc, kLockWait), kOk);
    // The first pixel, the last pixel of the 128 x 24 result and one in the middle; each may
    // differ from the reference conversion by at most 2.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{127, 23}, std::pair{64, 12}}) {
        const uint32_t p = reinterpret_cast<const uint32_t*>(desc.surface + size_t(y) * size_t(desc.pitch))[x];
        EXPECT_LE(ChannelDistance(p, Bt601(colour)), 2) << x << "," << y;
    }
    rgb->Unlock(nullptr);
}

// Random planes of a 64 x 48 picture, luma rows 80 bytes apart, and a YV12 surface
// holding the same picture.
struct PlaneSource {
    // Rows are longer than the picture is wide: 80 bytes for 64 luma samples, 40 for 32 chroma
    // samples. The extra bytes are random too, so code that took the width for the stride would
    // produce a different picture.
    std::vector<uint8_t> y = std::vector<uint8_t>(80 * 48), u = std::vector<uint8_t>(40 * 24),
                         v = std::vector<uint8_t>(40 * 24);
    // Points into the three vectors above. The vectors must not be resized after Fill, and a copy
    // of the struct would still point at the vectors of the original.
    Yuv420Planes planes{};
    std::shared_ptr<Surface> surface;
};

// Fills the planes, then copies the visible part of each row into the surface, which must be YV12,
// 64 x 48 and unlocked. The surface ends unlocked and shared with the source.
void Fill(PlaneSource& source, const std::shared_ptr<Surface>& yv12)
{
    // A fixed seed gives the same bytes in every run. Bits 16 to 23 are taken because the low bits
    // of such a generator repeat after a short period; the unsigned overflow is part of the
    // arithmetic.
    uint32_t seed = 99;
    for (auto* plane : {&source.y, &source.u, &source.v})
        for (auto& byte : *plane)
            byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    source.planes = Yuv420Planes{source.y.data(), source.u.data(), source.v.data(), 80, 40};
    SurfaceDesc desc{};
    ASSERT_EQ(yv12->Lock(nullptr, desc, kLockWait), kOk);
    const size_t ySize = size_t(desc.pitch) * 48;
    for (int32_t row = 0; row < 48; ++row)
        std::copy_n(&source.y[size_t(row) * 80], 64, desc.surface + size_t(row) * size_t(desc.pitch));
    // Chroma has half the rows and half the samples per row. V goes first in the surface, whereas
    // the plane record above takes U before V.
    for (int32_t row = 0; row < 24; ++row) {
        const size_t at = size_t(row) * size_t(desc.pitch / 2);
        std::copy_n(&source.v[size_t(row) * 40], 32, desc.surface + ySize + at);
        std::copy_n(&source.u[size_t(row) * 40], 32, desc.surface + ySize * 5 / 4 + at);
    }
    yv12->Unlock(nullptr);
    source.surface = yv12;
}

// Returns w * h pixels row by row without the padding, so surfaces with different pitches can be
// compared directly. The top byte is kept and takes part in the comparison. A failed lock gives an
// empty vector.
std::vector<uint32_t> ReadRgb(Surface& surface, int32_t w, int32_t h)
{
    SurfaceDesc desc{};
    std::vector<uint32_t> out;
    if (surface.Lock(nullptr, desc, kLockWait) != kOk)
        return out;
    for (int32_t row = 0; row < h; ++row) {
        const auto* p = reinterpret_cast<const uint32_t*>(desc.surface + size_t(row) * size_t(desc.pitch));
        out.insert(out.end(), p, p + w);
    }
    surface.Unlock(nullptr);
    return out;
}

TEST_F(StandInTest, PlanesBlitGivesTheBytesOfTheSurfaceHoldingThePicture)
{
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    PlaneSource source;
    Fill(source, Offscreen(*m_device, true, 64, 48));
    // 47 x 32 pixels starting at an odd column and row. One chroma sample serves a 2 x 2 block of
    // luma, so this part begins in the middle of a block.
    const TavloRect oddPart{3, 5, 50, 37};
    struct Blit {
        const char* name;
        int32_t width, height;
        const TavloRect* part;
    };
    // Whole picture and odd part, each once at its own size and once scaled; 47 x 32 is exactly
    // the size of the odd part.
    for (const Blit& b : {Blit{"same size", 64, 48, nullptr}, Blit{"scaled", 128, 24, nullptr},
                          Blit{"odd part at size", 47, 32, &oddPart},
                          Blit{"odd part scaled", 90, 70, &oddPart}}) {
        SCOPED_TRACE(b.name);
        auto fromSurface = Offscreen(*m_device, false, b.width, b.height);
        auto fromPlanes = Offscreen(*m_device, false, b.width, b.height);
        ASSERT_TRUE(fromSurface && fromPlanes);
        ASSERT_EQ(fromSurface->Blt(nullptr, source.surface.get(), b.part, kBltWait), kOk);
        ASSERT_EQ(fromPlanes->BltPlanes(nullptr, source.planes, 64, 48, b.part, kBltWait), kOk);
        EXPECT_EQ(ReadRgb(*fromPlanes, b.width, b.height), ReadRgb(*fromSurface, b.width, b.height));

        // Onto the screen: a memory window of the blit's size.
        std::vector<Pixels> shown;
        // The surface blit runs first, so shown[0] comes from the surface and shown[1] from the
        // planes. Each gets a fresh window, so nothing can remain from the other.
        for (bool planes : {false, true}) {
            const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, b.width, b.height);
            auto primary = Primary(*m_device, window);
            ASSERT_TRUE(primary);
            // The window sits at the screen's origin, so screen and window coordinates are the
            // same here.
            const TavloRect to{0, 0, b.width, b.height};
            ASSERT_EQ(planes ? primary->BltPlanes(&to, source.planes, 64, 48, b.part, kBltWait)
                             : primary->Blt(&to, source.surface.get(), b.part, kBltWait),
                      kOk);
            shown.push_back(ReadMemoryWindow(window));
            TavloPlatform_DestroyMemoryWindow(window);
        }
        EXPECT_EQ(shown[1].data, shown[0].data);
        // The primary and an offscreen RGB surface must also agree with each other, not just the
        // two kinds of source.
        EXPECT_EQ(shown[1].data, ReadRgb(*fromSurface, b.width, b.height));
    }
}

TEST_F(StandInTest, PlanesBlitRefusesWhatASurfaceBlitRefuses)
{
    const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, 64, 64);
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    PlaneSource source;
    Fill(source, Offscreen(*m_device, true, 64, 48));
    auto primary = Primary(*m_device, window);
    auto target = Offscreen(*m_device, false, 32, 32);
    auto yv12 = Offscreen(*m_device, true, 32, 32);
    ASSERT_TRUE(primary && target && yv12);
    // A copy with a single pointer cleared; the other planes and the strides stay valid, so the
    // missing plane is the only cause of the refusal.
    Yuv420Planes missing = source.planes;
    missing.u = nullptr;
    EXPECT_EQ(target->BltPlanes(nullptr, missing, 64, 48, nullptr, kBltWait), kErrInvalidParams);
    EXPECT_EQ(target->BltPlanes(nullptr, source.planes, 0, 48, nullptr, kBltWait), kErrInvalidParams);
    EXPECT_EQ(target->BltPlanes(nullptr, source.planes, 64, 48, nullptr, 0x2), kErrInvalidParams);
    EXPECT_EQ(yv12->BltPlanes(nullptr, source.planes, 64, 48, nullptr, kBltWait), kErrUnsupported);
    // Measured against the 64 x 48 picture passed in the call: a right edge of 65 and a bottom
    // edge of 49 are each one too far.
    for (const TavloRect bad : {TavloRect{-1, 0, 10, 10}, TavloRect{0, 0, 65, 10},
                                TavloRect{5, 5, 5, 10}, TavloRect{0, 40, 8, 49}}) {
        EXPECT_EQ(primary->BltPlanes(nullptr, source.planes, 64, 48, &bad, kBltWait), kErrInvalidRect);
        EXPECT_EQ(target->BltPlanes(nullptr, source.planes, 64, 48, &bad, kBltWait), kErrInvalidRect);
    }
    SurfaceDesc desc{};
    ASSERT_EQ(target->Lock(nullptr, desc, kLockWait), kOk);
    EXPECT_EQ(target->BltPlanes(nullptr, source.planes, 64, 48, nullptr, kBltWait), kErrSurfaceBusy);
    target->Unlock(nullptr);
    // From here on the device depends on the window, so destroying it loses the primary. This
    // comes last because the checks above need surfaces that aren't lost.
    ASSERT_EQ(m_device->SetCooperativeLevel(window, kCoopNormal), kOk);
    TavloPlatform_DestroyMemoryWindow(window);
    EXPECT_EQ(primary->IsLost(), kErrSurfaceLost);
    EXPECT_EQ(primary->BltPlanes(nullptr, source.planes, 64, 48, nullptr, kBltWait), kErrSurfaceLost);
}

TEST_F(StandInTest, BlitsClearTheUnusedByteAtEverySize)
{
    // A drawing callback may leave the unused byte set; the window never shows it.
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    // The top byte is set on purpose; the windows below must show 0x003060C0, up to the rounding
    // allowed.
    auto source = Filled(*m_device, 40, 30, 0xFF3060C0);
    auto yv12 = Offscreen(*m_device, true, 40, 30);
    auto same = Offscreen(*m_device, false, 40, 30);
    ASSERT_TRUE(source && yv12 && same);
    // The picture's own size and a scaled one, since copying and scaling must both clear the byte.
    for (const auto& [w, h] : {std::pair{40, 30}, std::pair{81, 47}}) {
        const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, w, h);
        auto primary = Primary(*m_device, window);
        ASSERT_TRUE(primary);
        const TavloRect to{0, 0, w, h};
        ASSERT_EQ(primary->Blt(&to, source.get(), nullptr, kBltWait), kOk);
        const Pixels shown = ReadMemoryWindow(window);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w / 2, h / 2}, std::pair{w - 1, h - 1}})
            EXPECT_LE(ChannelDistance(shown.At(x, y), 0x003060C0), 2) << w << "x" << h;
        TavloPlatform_DestroyMemoryWindow(window);
    }
    // A YV12 picture converted at its own size onto an RGB32 surface.
    SurfaceDesc desc{};
    ASSERT_EQ(yv12->Lock(nullptr, desc, kLockWait), kOk);
    const Yuv colour = CellColour(9);
    // Whole planes are filled, padding included. Each chroma plane has 15 rows of half the pitch,
    // a quarter of the luma size: with a pitch of 40 that is 1200 bytes of luma, V at 1200 and U
    // at 1500.
    const size_t ySize = size_t(desc.pitch) * 30;
    std::fill_n(desc.surface, ySize, colour.y);
    std::fill_n(desc.surface + ySize, ySize / 4, colour.v);
    std::fill_n(desc.surface + ySize * 5 / 4, ySize / 4, colour.u);
    yv12->Unlock(nullptr);
    ASSERT_EQ(same->Blt(nullptr, yv12.get(), nullptr, kBltWait), kOk);
    ASSERT_EQ(same->Lock(nullptr, desc, kLockWait), kOk);
    // Steps of 29 and 39 visit only the first and last row and column, which are the four corners.
    // Nothing is scaled here, and the tolerance is 1.
    for (int32_t y = 0; y < 30; y += 29)
        for (int32_t x = 0; x < 40; x += 39)
            EXPECT_LE(ChannelDistance(reinterpret_cast<const uint32_t*>(
                                          desc.surface + size_t(y) * size_t(desc.pitch))[x],
                                      Bt601(colour)),
                      1)
                << x << "," << y;
    same->Unlock(nullptr);
}

// One blit whose destination the 70 x 50 window shows only in part. Negative dx or dy puts the
// destination's corner left of or above the window.
struct CropCase {
    const char* name;
    bool yv12;
    TavloRect source;     // of a 64 x 48 picture
    int32_t width, height; // of the destination
    int32_t dx, dy;        // the destination's corner, relative to the window's
};

// Adds the case parameter to the fixture and keeps its single-screen layout, on which both windows
// of the test fit.
class BlitCropTest : public StandInTest, public ::testing::WithParamInterface<CropCase> {};

// A destination that the window shows only in part gets, in that part, exactly the
// pixels that a wholly shown destination of the same size gets.
TEST_P(BlitCropTest, PartlyShownDestinationShowsItsPartOfTheWholeBlit)
{
    const CropCase c = GetParam();
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    auto picture = Offscreen(*m_device, c.yv12, 64, 48);
    ASSERT_TRUE(picture);
    SurfaceDesc desc{};
    ASSERT_EQ(picture->Lock(nullptr, desc, kLockWait), kOk);
    uint32_t seed = 99;
    // YV12 takes half as much again as its luma plane. With a pitch of 64 that makes 4608 bytes,
    // while RGB32 with a pitch of 256 takes 12288. Padding is filled as well.
    const size_t bytes = c.yv12 ? size_t(desc.pitch) * 48 * 3 / 2 : size_t(desc.pitch) * 48;
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1664525u + 1013904223u;
        desc.surface[i] = uint8_t(seed >> 24);
    }
    picture->Unlock(nullptr);

    // The first window is exactly as large as the destination and so shows the whole blit as the
    // reference. It stands clear of the second window and of every destination aimed at that one.
    const TAVLO_HWND whole = TavloPlatform_CreateMemoryWindow(500, 400, c.width, c.height);
    const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(100, 100, 70, 50);
    auto wholePrimary = Primary(*m_device, whole);
    auto primary = Primary(*m_device, window);
    ASSERT_TRUE(wholePrimary && primary);
    const TavloRect all{500, 400, 500 + c.width, 400 + c.height};
    const TavloRect part{100 + c.dx, 100 + c.dy, 100 + c.dx + c.width, 100 + c.dy + c.height};
    ASSERT_EQ(wholePrimary->Blt(&all, picture.get(), &c.source, kBltWait), kOk);
    ASSERT_EQ(primary->Blt(&part, picture.get(), &c.source, kBltWait), kOk);
    const Pixels want = ReadMemoryWindow(whole);
    const Pixels shown = ReadMemoryWindow(window);
    int32_t covered = 0;
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 70; ++x) {
            // Turns a window pixel into a pixel of the destination. With dx = -3 and dy = -5,
            // window pixel (0, 0) must equal pixel (3, 5) of the whole blit; window pixels outside
            // the destination must still be 0.
            const int32_t wx = x - c.dx, wy = y - c.dy;
            const bool inside = wx >= 0 && wy >= 0 && wx < c.width && wy < c.height;
            covered += inside;
            ASSERT_EQ(shown.At(x, y), inside ? want.At(wx, wy) : 0u) << x << "," << y;
        }
    // Guards against a case that proves nothing because its destination misses the window. The
    // first case covers 61 x 43 = 2623 pixels.
    EXPECT_GT(covered, 0);
    TavloPlatform_DestroyMemoryWindow(whole);
    TavloPlatform_DestroyMemoryWindow(window);
}

// Together the cases cut the destination on all sides: 150 x 100 at (-7, -9) overhangs all four
// edges, while 31 x 21 at (51, -3) loses its top and its right. The name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlitCropTest,
    ::testing::Values(CropCase{"yv12_same_size_left_and_above", true, {0, 0, 64, 48}, 64, 48, -3, -5},
                      CropCase{"yv12_same_size_right_and_below", true, {0, 0, 64, 48}, 64, 48, 17, 9},
                      CropCase{"yv12_odd_source_corner", true, {5, 3, 45, 33}, 40, 30, -1, 27},
                      CropCase{"yv12_stretched", true, {0, 0, 64, 48}, 150, 100, -7, -9},
                      CropCase{"yv12_shrunk_zoom", true, {7, 5, 63, 47}, 31, 21, 51, -3},
                      CropCase{"yv12_odd_zoom_stretched", true, {3, 1, 44, 30}, 101, 69, -5, -3},
                      CropCase{"rgb_same_size", false, {0, 0, 64, 48}, 64, 48, -3, 11},
                      CropCase{"rgb_stretched", false, {3, 1, 40, 30}, 90, 77, -11, -13}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

TEST_F(StandInTest, CapabilitiesFillEitherRecordAndEachVerticalBlankWaitEndsAtTheNextBlank)
{
    ASSERT_EQ(Device::Create(nullptr, m_device), kOk);
    // Which bits are set is what the player's capability export reports and is
    // checked there; here both records are filled alike, and either alone.
    Caps driver{};
    Caps emulation{};
    Caps alone{};
    ASSERT_EQ(m_device->GetCaps(&driver, &emulation), kOk);
    EXPECT_EQ(emulation.caps, driver.caps);
    EXPECT_EQ(emulation.fxCaps, driver.fxCaps);
    // The first record may be left out, but at least one must be given. The check for nonzero caps
    // keeps the comparisons from passing on records that were never filled.
    ASSERT_EQ(m_device->GetCaps(nullptr, &alone), kOk);
    EXPECT_EQ(alone.caps, driver.caps);
    EXPECT_NE(driver.caps, 0u);
    EXPECT_EQ(m_device->GetCaps(nullptr, nullptr), kErrInvalidParams);

    // Blanks begin every 1/60 s: a wait ends at the next one, a second wait at the one after.
    using Clock = std::chrono::steady_clock;
    // Integer division gives 16666666 nanoseconds.
    constexpr auto kFrame = std::chrono::nanoseconds(1'000'000'000 / 60);
    // Numbers the current blank by the whole frames since the clock's epoch. A wait that ends at
    // the next blank therefore raises the number by at least one, however late in the frame it
    // began.
    auto blank = [&] { return Clock::now().time_since_epoch() / kFrame; };
    const auto before = blank();
    ASSERT_EQ(m_device->WaitForVerticalBlank(kWaitVbBlockBegin, nullptr), kOk);
    // Serves both as the result of the first wait and as the lower bound for the second. Only an
    // increase is required, so a delayed thread that misses a blank does not fail the test.
    const auto first = blank();
    ASSERT_EQ(m_device->WaitForVerticalBlank(kWaitVbBlockBegin, nullptr), kOk);
    EXPECT_GT(first, before);
    EXPECT_GT(blank(), first);
    EXPECT_EQ(m_device->WaitForVerticalBlank(4, nullptr), kErrUnsupported);
}

} // namespace
} // namespace tavlo::test
