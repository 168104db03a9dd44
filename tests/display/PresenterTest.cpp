// The presenter on memory windows: colours, stretching, zoom, drawing callbacks, and
// which objects each kind of change rebuilds.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "MonitorFixture.h"
#include "PresenterFixture.h"

namespace tavlo::test {
namespace {

// Shows coloured test pictures in memory windows through CDraw and compares the window's pixels
// with reference colours. Show does a whole round of lock, copy, unlock and present; some tests
// call those steps singly to put a release, a set-up or a vanished window between them. Objects()
// gives ids of the device, primary, clipper and surfaces, and comparing ids before and after a
// change tells what was rebuilt. The PresenterTest fixture sets one 1920 x 1080 monitor, and tests
// that need another layout set it before the first lock.
struct WindowSize {
    int32_t width;
    int32_t height;
};

void PrintTo(const WindowSize& c, std::ostream* os)
{
    *os << c.width << "x" << c.height;
}

class StretchTest : public PresenterTest, public ::testing::WithParamInterface<WindowSize> {};

TEST_P(StretchTest, PictureFillsTheWindowInItsColours)
{
    const WindowSize size = GetParam();
    // The window lies away from the screen's origin, so a picture drawn without regard to its
    // position would miss it.
    MemoryWindow window(100, 50, size.width, size.height);
    const Picture pic = MakeGrid(352, 288, 4);
    ASSERT_EQ(Show(m_draw, window.Handle(), pic), 1);
    ExpectShows(window.Read(), pic, WholePicture(pic));
}

// Same size, doubled, shrunk, and stretched unevenly: 1000 x 300 scales a 352 x 288 picture by
// about 2.84 across and 1.04 down.
INSTANTIATE_TEST_SUITE_P(Sizes, StretchTest,
                         ::testing::Values(WindowSize{352, 288}, WindowSize{704, 576},
                                           WindowSize{200, 150}, WindowSize{1000, 300}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             // gtest takes only letters, digits and underscores in these names,
                             // hence the plain x.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

struct ZoomCase {
    const char* name;
    TavloRect zoom;   // thousandths
    TavloRect source; // the picture's pixels it must show
};

void PrintTo(const ZoomCase& c, std::ostream* os)
{
    *os << "zoom " << c.zoom.left << "," << c.zoom.top << "," << c.zoom.right << "," << c.zoom.bottom;
}

class ZoomTest : public PresenterTest, public ::testing::WithParamInterface<ZoomCase> {};

// The window's 640 x 480 matches neither the picture nor any zoomed part, so each case has to
// stretch as well as cut.
TEST_P(ZoomTest, ZoomedPartFillsTheWindow)
{
    const ZoomCase c = GetParam();
    MemoryWindow window(0, 0, 640, 480);
    const Picture pic = MakeGrid(704, 576, 4);
    ASSERT_EQ(Show(m_draw, window.Handle(), pic, &c.zoom), 1);
    ExpectShows(window.Read(), pic, c.source);
}

// Source edges are zoom x size / 1000: for LowerRightPart, 250 x 704 / 1000 = 176 and 500 x 576 /
// 1000 = 288.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, ZoomTest,
    ::testing::Values(ZoomCase{"TopLeftQuarter", {0, 0, 500, 500}, {0, 0, 352, 288}},
                      ZoomCase{"LowerRightPart", {250, 500, 1000, 1000}, {176, 288, 704, 576}},
                      ZoomCase{"WholePicture", {0, 0, 1000, 1000}, {0, 0, 704, 576}}),
    ByName());

TEST_F(PresenterTest, ZoomBeyondThePictureDrawsNothing)
{
    MemoryWindow window(0, 0, 640, 480);
    const Picture first = MakeGrid(704, 576, 4);
    // The shift of 5 gives every cell another colour, so the window can be seen to hold the first
    // picture and not this one.
    const Picture second = MakeGrid(704, 576, 4, 5);
    ASSERT_EQ(Show(m_draw, window.Handle(), first), 1);
    // Right edge 1100 x 704 / 1000 = 774, beyond 704; then a bottom edge of 691, beyond 576.
    for (const TavloRect zoom : {TavloRect{600, 0, 1100, 1000}, TavloRect{0, 600, 1000, 1200}}) {
        // Present still reports 1 although nothing is drawn; only the pixels tell the difference.
        EXPECT_EQ(Show(m_draw, window.Handle(), second, &zoom), 1);
        ExpectShows(window.Read(), first, WholePicture(first));
    }
}

// What the drawing callbacks saw, and a square each paints.
struct DrawLog {
    int calls = 0;
    int callsEx = 0;
    int32_t port = -1;
    TAVLO_USER user = 0;
    TAVLO_USER userEx = 0;
    int32_t width = 0;
    int32_t height = 0;
    // A copy of the context, so its size and pitch can be read after the callback has returned.
    TavloDeviceContext dc{};
};
// The two callbacks write here. It outlasts a test, so a test that counts calls must reset it
// first.
DrawLog g_log;

// Fills a 40 x 40 square without clipping, so the caller keeps it inside the surface. The pitch
// counts bytes, so the row offset is added before the cast to 32-bit pixels.
void Paint(TAVLO_HDC dc, int32_t x0, int32_t y0, uint32_t colour)
{
    for (int32_t y = y0; y < y0 + 40; ++y)
        for (int32_t x = x0; x < x0 + 40; ++x)
            reinterpret_cast<uint32_t*>(dc->bits + size_t(y) * size_t(dc->pitch))[x] = colour;
}

void OnDraw(int32_t port, TAVLO_HDC dc, TAVLO_USER user)
{
    ++g_log.calls;
    g_log.port = port;
    g_log.user = user;
    g_log.dc = *dc;
    Paint(dc, 10, 10, 0x00FF00FF);
}

// Places its square by the size it is handed: for 352 x 288 it covers columns 302 to 341 and rows
// 238 to 277.
void OnDrawEx(int32_t, TAVLO_HDC dc, int32_t width, int32_t height, TAVLO_USER user)
{
    ++g_log.callsEx;
    g_log.userEx = user;
    g_log.width = width;
    g_log.height = height;
    Paint(dc, width - 50, height - 50, 0x0000FFFF);
}

TEST_F(PresenterTest, DrawingCallbacksPaintOnThePictureWithTheLaterUserValue)
{
    g_log = DrawLog{};
    MemoryWindow window(0, 0, 704, 576);
    const Picture pic = MakeGrid(352, 288, 4);
    // The presenter keeps one user value for both callbacks. 11 is set first and 22 second, so
    // both callbacks must receive 22.
    m_draw.SetDrawFun(OnDraw, 11, 3);
    m_draw.SetDrawFunEx(OnDrawEx, 22, 3);
    ASSERT_EQ(Show(m_draw, window.Handle(), pic), 1);

    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.callsEx, 1);
    EXPECT_EQ(g_log.port, 3);
    EXPECT_EQ(g_log.user, 22u);
    EXPECT_EQ(g_log.userEx, 22u);
    // The callbacks work in the picture's size, 352 x 288, although the window is 704 x 576;
    // stretching comes after them.
    EXPECT_EQ(g_log.width, 352);
    EXPECT_EQ(g_log.height, 288);
    EXPECT_EQ(g_log.dc.width, 352);
    EXPECT_EQ(g_log.dc.height, 288);
    // At least four bytes for each pixel of a row, as Paint assumes.
    EXPECT_GE(g_log.dc.pitch, 352 * 4);

    // The squares, stretched twice over, and the picture around them.
    const Pixels shown = window.Read();
    // Squares at 10 to 49 in the picture cover 20 to 99 in the window, so 60, 60 is well inside.
    // The second square covers 604 to 683 across and 476 to 555 down, around 644, 516.
    EXPECT_LE(ChannelDistance(shown.At(60, 60), 0x00FF00FF), 2);
    EXPECT_LE(ChannelDistance(shown.At(704 - 60, 576 - 60), 0x0000FFFF), 2);
    // Window pixel 300, 200 is picture pixel 150, 100. Cells are 88 x 72, so that lies in row 1,
    // column 1, clear of both squares.
    EXPECT_LE(ChannelDistance(shown.At(300, 200), Bt601(pic.Cell(1, 1))), 2);

    // Both unregistered: the picture goes straight to the window again.
    m_draw.SetDrawFun(nullptr, 0, 3);
    m_draw.SetDrawFunEx(nullptr, 0, 3);
    ASSERT_EQ(Show(m_draw, window.Handle(), pic), 1);
    // The counts stay at 1: the second picture was shown without either callback.
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.callsEx, 1);
    ExpectShows(window.Read(), pic, WholePicture(pic));
}

TEST_F(PresenterTest, DrawingCallbacksSeeTheConvertedPicture)
{
    // A callback is a plain function pointer and cannot capture, so the address of the result
    // travels in the user value.
    struct Seen {
        static void Draw(int32_t, TAVLO_HDC dc, TAVLO_USER user)
        {
            auto* out = reinterpret_cast<uint32_t*>(user);
            *out = reinterpret_cast<const uint32_t*>(dc->bits + size_t(100) * size_t(dc->pitch))[100];
        }
    };
    MemoryWindow window(0, 0, 352, 288);
    const Picture pic = MakeGrid(352, 288, 4);
    // If the callback never ran, the set top byte would differ from the reference colour's 0 and
    // ChannelDistance would add 256, failing the check.
    uint32_t seen = 0xFFFFFFFF;
    m_draw.SetDrawFun(Seen::Draw, reinterpret_cast<TAVLO_USER>(&seen), 0);
    ASSERT_EQ(Show(m_draw, window.Handle(), pic), 1);
    // Pixel 100, 100 falls in row 100 / 72 = 1 and column 100 / 88 = 1. It must already be RGB
    // when the callback reads it.
    EXPECT_LE(ChannelDistance(seen, Bt601(pic.Cell(100 / 72, 100 / 88))), 2);
}

TEST_F(PresenterTest, DrawingCallbackMayReleaseOrSetUpThePresenter)
{
    // What a display release or a second play call made from inside the callback does.
    struct Inside {
        CDraw* draw;
        TAVLO_HWND other;
        int calls = 0;
    };
    struct Callback {
        static void Draw(int32_t, TAVLO_HDC, TAVLO_USER user)
        {
            auto* inside = reinterpret_cast<Inside*>(user);
            // The first picture's callback drops all objects, the second's sets up for another
            // window and a larger size. The picture being shown must reach its own window both
            // times.
            if (inside->calls++ == 0)
                inside->draw->ReleaseAll();
            else
                inside->draw->Init(inside->other, 704, 576);
        }
    };
    MemoryWindow window(0, 0, 352, 288);
    MemoryWindow other(400, 0, 352, 288);
    const Picture pic = MakeGrid(352, 288, 4);
    Inside inside{&m_draw, other.Handle()};
    m_draw.SetDrawFun(Callback::Draw, reinterpret_cast<TAVLO_USER>(&inside), 0);
    for (int i = 0; i < 2; ++i) {
        // The second pass starts with nothing set up, because the first callback released it.
        ASSERT_EQ(Show(m_draw, window.Handle(), pic), 1);
        ExpectShows(window.Read(), pic, WholePicture(pic));
    }
    // One call for each picture: neither the release nor the set-up may cause a repeat.
    EXPECT_EQ(inside.calls, 2);
    m_draw.SetDrawFun(nullptr, 0, 0);
    // The last callback left the presenter set up for the other window at 704 x 576, so this lock
    // has to come back to the first window and size.
    ASSERT_EQ(Show(m_draw, window.Handle(), pic), 1);
    ExpectShows(window.Read(), pic, WholePicture(pic));
}

class MonitorCountTest : public PresenterTest, public ::testing::WithParamInterface<int> {};

TEST_P(MonitorCountTest, NewPictureSizeRebuildsTheOffscreenSurfaces)
{
    const bool two = GetParam() == 2;
    if (two)
        UseMonitors({TavloRect{0, 0, 1920, 1080}, TavloRect{1920, 0, 3840, 1080}});
    MemoryWindow window(100, 100, 640, 480);
    ASSERT_EQ(Show(m_draw, window.Handle(), MakeGrid(352, 288, 4)), 1);
    // Ids are taken after a complete show, when each object this picture needs exists.
    const CDraw::ObjectIds before = m_draw.Objects();
    // A shift of 3 changes the colours along with the size, so leftovers of the first picture
    // cannot pass for the new one.
    const Picture bigger = MakeGrid(704, 576, 4, 3);
    ASSERT_EQ(Show(m_draw, window.Handle(), bigger), 1);
    const CDraw::ObjectIds after = m_draw.Objects();

    EXPECT_NE(after.picture, before.picture);
    EXPECT_NE(after.drawing, before.drawing);
    // Id 0 means there is no object, so a surface that was merely dropped would not count as
    // rebuilt.
    EXPECT_NE(after.picture, 0u);
    // The clipper stays in both layouts, even where the device is made again.
    EXPECT_EQ(after.clipper, before.clipper);
    // With several devices the device is made again for the window, and its primary with it.
    EXPECT_EQ(after.device == before.device, !two);
    EXPECT_EQ(after.primary == before.primary, !two);
    ExpectShows(window.Read(), bigger, WholePicture(bigger));
}

INSTANTIATE_TEST_SUITE_P(Monitors, MonitorCountTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? "OneMonitor" : "TwoMonitors";
                         });

struct SecondMonitorCase {
    const char* name;
    TavloRect second;
    int32_t x, y; // the window's position on it
};

void PrintTo(const SecondMonitorCase& c, std::ostream* os)
{
    *os << "monitor at " << c.second.left << "," << c.second.top << ", window at " << c.x << "," << c.y;
}

class SecondMonitorTest : public PresenterTest,
                          public ::testing::WithParamInterface<SecondMonitorCase> {};

// The target comes back relative to its monitor. For RightAndLower, left is 2500 - 1920 = 580 and
// top 700 - 300 = 400; for LeftAndAbove, -1000 + 1280 = 280 and 0 + 200 = 200.
TEST_P(SecondMonitorTest, OriginIsSubtractedAndAMoveRebuildsEverything)
{
    const SecondMonitorCase c = GetParam();
    UseMonitors({TavloRect{0, 0, 1920, 1080}, c.second});
    MemoryWindow window(c.x, c.y, 640, 360);
    const Picture pic = MakeGrid(352, 288, 4);
    TavloRect target{};
    ASSERT_EQ(Show(m_draw, window.Handle(), pic, nullptr, &target), 1);
    EXPECT_EQ(target.left, c.x - c.second.left);
    EXPECT_EQ(target.top, c.y - c.second.top);
    EXPECT_EQ(target.right, c.x + 640 - c.second.left);
    EXPECT_EQ(target.bottom, c.y + 360 - c.second.top);
    ExpectShows(window.Read(), pic, WholePicture(pic));

    const CDraw::ObjectIds before = m_draw.Objects();
    // Moves the window to the first monitor, whose origin is 0, 0, so the target then equals the
    // screen position 200, 100.
    ASSERT_TRUE(window.Move(200, 100, 640, 360));
    const Picture other = MakeGrid(352, 288, 4, 7);
    ASSERT_EQ(Show(m_draw, window.Handle(), other, nullptr, &target), 1);
    const CDraw::ObjectIds after = m_draw.Objects();
    // Moving to another monitor changes the device, and the objects that belonged to the old one
    // are made again with it.
    EXPECT_NE(after.device, before.device);
    EXPECT_NE(after.primary, before.primary);
    EXPECT_NE(after.clipper, before.clipper);
    EXPECT_NE(after.picture, before.picture);
    EXPECT_EQ(target.left, 200);
    EXPECT_EQ(target.top, 100);
    ExpectShows(window.Read(), other, WholePicture(other));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SecondMonitorTest,
    ::testing::Values(SecondMonitorCase{"RightOfTheFirst", {1920, 0, 3200, 1024}, 2000, 100},
                      SecondMonitorCase{"RightAndLower", {1920, 300, 3840, 1380}, 2500, 700},
                      SecondMonitorCase{"LeftAndAbove", {-1280, -200, 0, 824}, -1000, 0}),
    ByName());

TEST_F(PresenterTest, StraddlingWindowIsShownOnTheDefaultDeviceWithoutRebuilds)
{
    UseMonitors({TavloRect{0, 0, 1920, 1080}, TavloRect{1920, 0, 3840, 1080}});
    // Runs from 1700 to 2180 and so crosses the edge at 1920; neither monitor contains it whole.
    MemoryWindow window(1700, 200, 480, 360);
    const Picture pic = MakeGrid(352, 288, 4);
    TavloRect target{};
    ASSERT_EQ(Show(m_draw, window.Handle(), pic, nullptr, &target), 1);
    // No monitor's origin is subtracted for a straddling window.
    EXPECT_EQ(target.left, 1700);
    ExpectShows(window.Read(), pic, WholePicture(pic));
    const CDraw::ObjectIds first = m_draw.Objects();
    // With no single monitor to match, a second show must not take that for a move and rebuild
    // each time.
    ASSERT_EQ(Show(m_draw, window.Handle(), pic), 1);
    const CDraw::ObjectIds second = m_draw.Objects();
    EXPECT_EQ(second.device, first.device);
    EXPECT_EQ(second.picture, first.picture);

    // Wholly on the second monitor now: set up again on that device.
    ASSERT_TRUE(window.Move(2000, 200, 480, 360));
    ASSERT_EQ(Show(m_draw, window.Handle(), pic, nullptr, &target), 1);
    EXPECT_NE(m_draw.Objects().device, first.device);
    // 2000 - 1920 = 80, now measured from the second monitor.
    EXPECT_EQ(target.left, 80);
    ExpectShows(window.Read(), pic, WholePicture(pic));
}

TEST_F(PresenterTest, PresenterFollowsTheLayoutItIsGivenRatherThanTheLoadedOne)
{
    // Two monitors recorded at load; the presenter is given one that covers both.
    UseMonitors({TavloRect{0, 0, 1920, 1080}, TavloRect{1920, 0, 3840, 1080}});
    // Declared before the presenter, so it is destroyed after it.
    const GivenMonitors one({TavloRect{0, 0, 3840, 1080}});
    CDraw draw(one);
    MemoryWindow window(2000, 100, 640, 360);
    const Picture pic = MakeGrid(352, 288, 4);
    TavloRect target{};
    ASSERT_EQ(Show(draw, window.Handle(), pic, nullptr, &target), 1);
    EXPECT_EQ(target.left, 2000); // the default device: no monitor origin subtracted
    ExpectShows(window.Read(), pic, WholePicture(pic));
    const CDraw::ObjectIds before = draw.Objects();

    // Onto the other recorded monitor, then a new picture size: one device throughout.
    ASSERT_TRUE(window.Move(200, 100, 640, 360));
    ASSERT_EQ(Show(draw, window.Handle(), pic), 1);
    // By the table recorded at load this is a move between monitors; by the given layout it is
    // not, so the device stays.
    EXPECT_EQ(draw.Objects().device, before.device);
    const Picture bigger = MakeGrid(704, 576, 4, 3);
    ASSERT_EQ(Show(draw, window.Handle(), bigger, nullptr, &target), 1);
    const CDraw::ObjectIds after = draw.Objects();
    EXPECT_EQ(after.device, before.device);
    // A new size replaces the surfaces only. Had the presenter counted the two loaded monitors,
    // device and primary would have been made again too.
    EXPECT_EQ(after.primary, before.primary);
    EXPECT_NE(after.picture, before.picture);
    EXPECT_EQ(target.left, 200);
    ExpectShows(window.Read(), bigger, WholePicture(bigger));
}

TEST_F(PresenterTest, NewWindowKeepsTheObjectsAndRebindsTheClipper)
{
    MemoryWindow first(0, 0, 352, 288);
    MemoryWindow second(400, 0, 704, 576);
    const Picture pic = MakeGrid(352, 288, 4);
    ASSERT_EQ(Show(m_draw, first.Handle(), pic), 1);
    const CDraw::ObjectIds before = m_draw.Objects();
    const Picture other = MakeGrid(352, 288, 4, 9);
    // Same picture size, another window: every object keeps its id, and the clipper is only bound
    // to the new window.
    ASSERT_EQ(Show(m_draw, second.Handle(), other), 1);
    const CDraw::ObjectIds after = m_draw.Objects();
    EXPECT_EQ(after.device, before.device);
    EXPECT_EQ(after.primary, before.primary);
    EXPECT_EQ(after.clipper, before.clipper);
    EXPECT_EQ(after.picture, before.picture);
    ExpectShows(second.Read(), other, WholePicture(other));
    ExpectShows(first.Read(), pic, WholePicture(pic)); // the old window keeps its picture
}

TEST_F(PresenterTest, LockAfterAFailedMoveToABadWindowGivesASurfaceOfTheNewSize)
{
    // Starts with working 352 x 288 surfaces, which the failed lock below leaves in place.
    MemoryWindow window(0, 0, 704, 576);
    ASSERT_EQ(Show(m_draw, window.Handle(), MakeGrid(352, 288, 4)), 1);
    const CDraw::ObjectIds before = m_draw.Objects();
    // A second window that is gone: the clipper cannot bind to it, the surfaces stay.
    const TAVLO_HWND gone = (uintptr_t(1) << 62) | 0xFFFFFE;
    uint8_t* bits = nullptr;
    ASSERT_EQ(m_draw.LockSurface(gone, 352, 288, &bits), 0);

    // Back to the play window with a bigger picture: the copy writes 704 x 576.
    ASSERT_EQ(m_draw.LockSurface(window.Handle(), 704, 576, &bits), 1);
    // Pitch and id are read while the surface is locked, so they describe the one that bits points
    // into.
    const int32_t pitch = m_draw.Pitch();
    const uint64_t picture = m_draw.Objects().picture;
    m_draw.UnlockSurface();
    EXPECT_GE(pitch, 704);
    // A new id proves the surface was made again and not just reported with another size.
    EXPECT_NE(picture, before.picture);
    if (pitch < 704)
        return; // the copy would write past the surface
    const Picture bigger = MakeGrid(704, 576, 4, 3);
    ASSERT_EQ(Show(m_draw, window.Handle(), bigger), 1);
    ExpectShows(window.Read(), bigger, WholePicture(bigger));
}

TEST_F(PresenterTest, GoneWindowLosesTheSurfacesAndTheNextLockRebuilds)
{
    // Held by pointer so that the window can be destroyed in the middle of the test.
    auto first = std::make_unique<MemoryWindow>(0, 0, 352, 288);
    const Picture pic = MakeGrid(352, 288, 4);
    ASSERT_EQ(Show(m_draw, first->Handle(), pic), 1);
    const CDraw::ObjectIds before = m_draw.Objects();
    // Only the handle's value is kept; after the reset below no window stands behind it.
    const TAVLO_HWND gone = first->Handle();
    first.reset();

    TavloRect target{0, 0, 352, 288};
    // Presenting to the destroyed window fails, and a lock for it fails as well instead of setting
    // up again.
    EXPECT_EQ(m_draw.Present(nullptr, target, 0), 0);
    uint8_t* bits = nullptr;
    EXPECT_EQ(m_draw.LockSurface(gone, 352, 288, &bits), 0);

    MemoryWindow second(0, 0, 352, 288);
    ASSERT_EQ(Show(m_draw, second.Handle(), pic), 1);
    const CDraw::ObjectIds after = m_draw.Objects();
    // New ids throughout show that the next good window got a fresh set-up and not the objects of
    // the lost one.
    EXPECT_NE(after.device, before.device);
    EXPECT_NE(after.primary, before.primary);
    EXPECT_NE(after.picture, before.picture);
    ExpectShows(second.Read(), pic, WholePicture(pic));
}

TEST_F(PresenterTest, ReleaseAllForgetsEveryObjectAndTheNextLockSetsUpAgain)
{
    MemoryWindow window(0, 0, 352, 288);
    const Picture pic = MakeGrid(352, 288, 4);
    ASSERT_EQ(Show(m_draw, window.Handle(), pic), 1);
    EXPECT_EQ(m_draw.ReleaseAll(), 0);
    const CDraw::ObjectIds none = m_draw.Objects();
    // Ids are unsigned and 0 means no object, so a sum of 0 stands for five empty entries.
    EXPECT_EQ(none.device + none.primary + none.clipper + none.picture + none.drawing, 0u);
    TavloRect target{0, 0, 352, 288};
    // Present sets nothing up itself: after a release it returns 0 until a lock has made the
    // surfaces again.
    EXPECT_EQ(m_draw.Present(nullptr, target, 0), 0);
    ASSERT_EQ(Show(m_draw, window.Handle(), pic), 1);
    ExpectShows(window.Read(), pic, WholePicture(pic));
}

TEST_F(PresenterTest, LockFailsForABadSizeOrWindow)
{
    MemoryWindow window(0, 0, 352, 288);
    uint8_t* bits = nullptr;
    struct Case {
        TAVLO_HWND window;
        int32_t width, height;
    };
    const TAVLO_HWND unknown = (uintptr_t(1) << 62) | 0xFFFFFF;
    // One fault at a time: zero width, negative height, a width beyond the limit, and a handle
    // that names no window.
    for (const Case& c : {Case{window.Handle(), 0, 288}, Case{window.Handle(), 352, -2},
                          Case{window.Handle(), 20000, 16}, Case{unknown, 352, 288}}) {
        EXPECT_EQ(m_draw.LockSurface(c.window, c.width, c.height, &bits), 0)
            << c.width << "x" << c.height;
    }
    // And it recovers for a good one.
    EXPECT_EQ(Show(m_draw, window.Handle(), MakeGrid(352, 288, 4)), 1);
}

TEST_F(PresenterTest, InitSetsUpOnceForTheWindow)
{
    MemoryWindow window(0, 0, 352, 288);
    ASSERT_EQ(m_draw.Init(window.Handle(), 352, 288), 1);
    const CDraw::ObjectIds first = m_draw.Objects();
    EXPECT_NE(first.picture, 0u);
    EXPECT_GE(m_draw.Pitch(), 352);
    // The same window and size again succeeds without making new surfaces, as the unchanged id
    // shows.
    ASSERT_EQ(m_draw.Init(window.Handle(), 352, 288), 1);
    EXPECT_EQ(m_draw.Objects().picture, first.picture);
    EXPECT_EQ(m_draw.Init(0xABCDEF | (uintptr_t(1) << 62), 352, 288), 0);
}

// A size that a header claims beyond any decodable picture makes no surfaces (the set-up
// fails); the first picture's lock sets up at its own size.
TEST_F(PresenterTest, InitBeyondTheLargestPictureMakesNoSurfaces)
{
    MemoryWindow window(0, 0, 352, 288);
    // The last two pairs go over one limit by a single pixel, 4096 across or 2048 down, while the
    // other side stays small, so each limit is tested alone.
    for (const auto& [width, height] : {std::pair{16000, 16000}, std::pair{4097, 16},
                                        std::pair{16, 2049}}) {
        EXPECT_EQ(m_draw.Init(window.Handle(), width, height), 0) << width << "x" << height;
        // Checked after each failure, since a refused size must not leave a surface behind.
        EXPECT_EQ(m_draw.Objects().picture, 0u) << width << "x" << height;
    }
    EXPECT_EQ(Show(m_draw, window.Handle(), MakeGrid(352, 288, 4)), 1);
    // Clears the 352 x 288 objects, so the surface id checked below can only come from the largest
    // size.
    m_draw.ReleaseAll();
    // Exactly at both limits the set-up succeeds.
    EXPECT_EQ(m_draw.Init(window.Handle(), 4096, 2048), 1);
    EXPECT_NE(m_draw.Objects().picture, 0u);
}

TEST_F(PresenterTest, ReleaseBetweenLockAndUnlockLeavesTheCopyItsMemory)
{
    MemoryWindow window(0, 0, 352, 288);
    const Picture pic = MakeGrid(352, 288, 4);
    uint8_t* bits = nullptr;
    ASSERT_EQ(m_draw.LockSurface(window.Handle(), 352, 288, &bits), 1);
    // Read before the release, because the copy below needs the pitch of the surface it has
    // locked.
    const int32_t pitch = m_draw.Pitch();
    m_draw.ReleaseAll(); // a display release on another thread, mid-copy
    // Writes through bits after the release, so the locked surface's memory must last until the
    // unlock.
    CopyPictureToSurface(View(pic), SurfaceView{bits, 352, 288, pitch}, 8, 8);
    // The first unlock ends the lock that survived the release; the second finds nothing locked
    // and returns 0.
    EXPECT_EQ(m_draw.UnlockSurface(), 1);
    EXPECT_EQ(m_draw.UnlockSurface(), 0);
    TavloRect target{0, 0, 352, 288};
    // The unlock does not bring the released objects back, so there is nothing to present.
    EXPECT_EQ(m_draw.Present(nullptr, target, 0), 0);
    ASSERT_EQ(Show(m_draw, window.Handle(), pic), 1);
    ExpectShows(window.Read(), pic, WholePicture(pic));
}

TEST_F(PresenterTest, PitchIsTheLockedSurfacesUntilItsUnlock)
{
    MemoryWindow window(0, 0, 352, 288);
    MemoryWindow second(400, 0, 704, 576);
    uint8_t* bits = nullptr;
    // A quarter-size surface, as for a small window.
    ASSERT_EQ(m_draw.LockSurface(window.Handle(), 176, 144, &bits), 1);
    const int32_t locked = m_draw.Pitch();
    // The two surfaces need different pitches, or the check after Init could not tell which one
    // Pitch() reports.
    ASSERT_LT(locked, 704);
    // Mid-copy, a play call on the client's thread sets up for another window at full size.
    ASSERT_EQ(m_draw.Init(second.Handle(), 704, 576), 1);
    EXPECT_EQ(m_draw.Pitch(), locked);
    const Picture small = MakeGrid(176, 144, 4);
    // Copying 144 rows with the larger surface's pitch would run past the small one, so the copy
    // depends on the check above.
    if (m_draw.Pitch() == locked)
        CopyPictureToSurface(View(small), SurfaceView{bits, 176, 144, m_draw.Pitch()}, 8, 8);
    EXPECT_EQ(m_draw.UnlockSurface(), 1);
    // Once the lock is gone, Pitch() reports the surface that Init made in the meantime.
    EXPECT_GE(m_draw.Pitch(), 704);
}

TEST_F(PresenterTest, ClientSetUpAndReleaseNeverPullObjectsFromUnderThePlayThread)
{
    MemoryWindow first(0, 0, 352, 288);
    MemoryWindow second(400, 0, 352, 288);
    const Picture pic = MakeGrid(352, 288, 4);
    std::atomic<bool> stop{false};
    std::atomic<int> shown{0};
    // Stands in for the play thread. A release can come between its lock and its present, so a
    // Show that does not return 1 is expected and simply not counted.
    std::thread play([&] {
        while (!stop) {
            if (Show(m_draw, first.Handle(), pic) == 1)
                ++shown;
        }
    });
    // What a second play call and a display release do on the client's thread.
    for (int i = 0; i < 8; ++i) {
        // Alternates between the two windows, so the play thread also meets set-ups made for a
        // window that is not its own.
        m_draw.Init(i % 2 ? second.Handle() : first.Handle(), 352, 288);
        m_draw.ReleaseAll();
    }
    // Generous: the play thread gets a few pictures through between the releases.
    for (int wait = 0; wait < 1000 && shown < 3; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Must come before the join, as the play thread loops until it sees this flag.
    stop = true;
    play.join();
    EXPECT_GE(shown.load(), 3);
    // With the other thread gone, one more picture shows that the contention left the presenter
    // usable.
    ASSERT_EQ(Show(m_draw, first.Handle(), pic), 1);
    ExpectShows(first.Read(), pic, WholePicture(pic));
}

} // namespace
} // namespace tavlo::test
