// The show sequence on memory windows: the display callback's arguments, the target
// window (the second region's when it is chosen), the reduced surfaces of decoder mode 1,
// the zoom, brightness, and a surface that cannot be locked (normal play gives up at
// once, a step retries for a bounded time or until a stop).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "ports/Lifecycle.h"
#include "ports/play/ShowSequence.h"
#include "ports/PlayerPort.h"
#include "ports/ProcessSettings.h"
#include "ports/RunStop.h"
#include "TavloPlatform.h"

using namespace tavlo;
using Clock = std::chrono::steady_clock;

namespace {

// ---- Surface size and picture bytes ----------------------------------------------------

struct SizeCase {
    const char* name;
    int32_t mode;
    int32_t width, height, targetHeight;
    SurfaceSize expected;
};

class SurfaceSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SurfaceSizes, FollowTheDecoderModeAndTheWindowHeight)
{
    const SizeCase& c = GetParam();
    EXPECT_EQ(ShowSurfaceSize(c.mode, c.width, c.height, c.targetHeight), c.expected);
}

// In mode 1 the window height is compared with a quarter and then half of the picture height, both
// inclusive. For 576 lines, 144 still gives the quarter and 288 the half, while 289 needs the full
// size. The division truncates: 286 / 4 is 71, so a 71-high window takes the quarter, 87 x 71.
INSTANTIATE_TEST_SUITE_P(
    Modes, SurfaceSizes,
    ::testing::Values(SizeCase{"mode1_quarter_high_window", 1, 704, 576, 144, {176, 144}},
                      SizeCase{"mode1_half_high_window", 1, 704, 576, 288, {352, 288}},
                      SizeCase{"mode1_taller_window_full", 1, 704, 576, 289, {704, 576}},
                      SizeCase{"mode1_tiny_window_quarter", 1, 704, 576, 1, {176, 144}},
                      SizeCase{"mode1_odd_sizes_truncate", 1, 350, 286, 71, {87, 71}},
                      SizeCase{"mode0_full", 0, 704, 576, 144, {704, 576}},
                      SizeCase{"mode2_full", 2, 704, 576, 144, {704, 576}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureBytes, StrideTimesHeightTimesThreeHalves)
{
    PictureView p;
    p.nStride = 768;
    p.nHeight = 576;
    EXPECT_EQ(PictureBytes(p), 663552);
    p.nStride = 353;
    p.nHeight = 3;
    EXPECT_EQ(PictureBytes(p), 1588); // 3,177 / 2, truncated
}

// ---- Showing on memory windows -----------------------------------------------------------

// A flat I420 picture of one luma value, neutral chroma.
struct FlatPicture {
    // The stride is 16 more than the width, so code that steps or counts by width where it needs
    // the stride gives a wrong result. The initialiser of v reads u.size(), which relies on u
    // being declared before v.
    FlatPicture(int32_t w, int32_t h, uint8_t luma)
        : y(size_t(w + 16) * size_t(h), luma), u(size_t((w + 16) / 2) * size_t(h / 2), 128),
          v(u.size(), 128)
    {
        view = PictureView{y.data(), u.data(), v.data(), w, h, w + 16, 0};
    }
    std::vector<uint8_t> y, u, v;
    // Points into the three vectors above, so the picture must outlive its use, and a copy's view
    // would still point at the original's bytes.
    PictureView view;
};

// Owns its memory window from constructor to destructor. Pass it by reference: a copy would
// destroy the same handle a second time.
struct Window {
    Window(int32_t w, int32_t h, int32_t x = 0, int32_t yPos = 0)
        : handle(TavloPlatform_CreateMemoryWindow(x, yPos, w, h)), width(w), height(h)
    {
    }
    ~Window() { TavloPlatform_DestroyMemoryWindow(handle); }
    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> p(size_t(width) * size_t(height));
        TavloPlatform_ReadMemoryWindowPixels(handle, p.data(), width * 4);
        return p;
    }
    // The green channel of the centre pixel.
    int32_t CentreLevel() const
    {
        // With neutral chroma the picture is grey, so one colour channel is enough to follow the
        // luma. In a 176 x 144 window this reads row 72, column 88.
        return int32_t((Pixels()[size_t(height / 2) * size_t(width) + size_t(width / 2)] >> 8) &
                       0xFF);
    }
    TAVLO_HWND handle;
    int32_t width, height;
};

// A window that no longer exists: nothing can be set up for it.
TAVLO_HWND GoneWindow()
{
    // The handle is a real one that has been destroyed, which makes the surface impossible to lock
    // in the tests that use it.
    const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, 64, 64);
    TavloPlatform_DestroyMemoryWindow(window);
    return window;
}

// The fields stand in the callback's argument order, V before U, because RecordDisplay fills them
// by position.
struct DisplayCall {
    int calls = 0;
    int32_t port = -1, size = 0, width = 0, height = 0, type = -1;
    uint8_t *y = nullptr, *v = nullptr, *u = nullptr;
};
// Global because the callback is a plain function with no context argument; SetUp clears it for
// each test.
DisplayCall g_display;

void TAVLO_CALL RecordDisplay(int32_t nPort, uint8_t* pY, int32_t nSize, int32_t nWidth,
                              int32_t nHeight, int32_t nType, uint8_t* pV, uint8_t* pU)
{
    // The old count is read while the new value is being built, before the assignment replaces it,
    // so calls adds up over several shows.
    g_display = DisplayCall{g_display.calls + 1, nPort, nSize, nWidth, nHeight, nType, pY, pV, pU};
}

// The tests share one port of the global table, so whatever a test changes on it must be put back
// in TearDown, or it would reach the next test.
class ShowSequence : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LibraryLoad(); }
    void SetUp() override
    {
        g_display = DisplayCall{};
        port.m_View.m_hWnd = window.handle;
    }
    // Runs before the fixture's members are destroyed, so the drawing resources are released while
    // the fixture's window still exists. The decoder mode is reset here too, since it is global
    // and not part of the port.
    void TearDown() override
    {
        port.m_Callbacks.m_pfnDisplayCallBack = nullptr;
        port.m_View.m_nRegion = 0;
        port.m_View.m_bZoom = 0;
        port.m_View.m_hWnd = 0;
        port.m_Picture.m_nBright = 8;
        g_nDecoderMode = 0;
        port.m_Draw.ReleaseAll();
    }

    PlayerPort& port = g_PlayerPorts[11];
    Window window{176, 144};
};

TEST_F(ShowSequence, CallsTheDisplayCallbackThenDrawsIntoTheWindow)
{
    FlatPicture pic(176, 144, 200);
    port.m_Callbacks.m_pfnDisplayCallBack = RecordDisplay;
    // Starting from black proves that the level read afterwards came from this show.
    ASSERT_EQ(window.CentreLevel(), 0);
    EXPECT_EQ(ShowPicture(port, pic.view), ShowResult::Shown);
    EXPECT_GT(window.CentreLevel(), 180);
    EXPECT_EQ(g_display.calls, 1);
    EXPECT_EQ(g_display.port, 11);
    EXPECT_EQ(g_display.y, pic.view.pY);
    EXPECT_EQ(g_display.v, pic.view.pV); // V (Cr) before U
    EXPECT_EQ(g_display.u, pic.view.pU);
    EXPECT_EQ(g_display.width, 176);
    EXPECT_EQ(g_display.height, 144);
    // The size counts the padded rows: stride 192, not width 176, which gives 41,472 bytes.
    EXPECT_EQ(g_display.size, 192 * 144 * 3 / 2);
    EXPECT_EQ(g_display.type, 0);
}

TEST_F(ShowSequence, BrightnessActsInTheCopy)
{
    // A middle luma leaves room for a rise of more than 100 before the channel reaches 255.
    FlatPicture pic(176, 144, 100);
    ASSERT_EQ(ShowPicture(port, pic.view), ShowResult::Shown);
    const int32_t neutral = window.CentreLevel();
    port.m_Picture.m_nBright = 17;
    ASSERT_EQ(ShowPicture(port, pic.view), ShowResult::Shown);
    EXPECT_GT(window.CentreLevel(), neutral + 100);
}

TEST_F(ShowSequence, TheSecondRegionsWindowWhenChosen)
{
    // Placed at x = 300, clear of the first window, which is 176 wide from x = 0.
    Window second(176, 144, 300, 0);
    FlatPicture pic(176, 144, 200);
    port.m_View.m_hRegionWnd = second.handle;
    port.m_View.m_nRegion = 1;
    ASSERT_EQ(ShowPicture(port, pic.view), ShowResult::Shown);
    EXPECT_GT(second.CentreLevel(), 180);
    EXPECT_EQ(window.CentreLevel(), 0);
}

TEST_F(ShowSequence, AZoomBeyondThePictureDrawsNothing)
{
    FlatPicture pic(176, 144, 200);
    {
        // The zoom rectangle is written under its mutex, and the zoom is switched on once the
        // rectangle is complete.
        auto lock = port.m_View.m_hZoomMutex.Lock();
        port.m_View.m_rcZoom = TavloRect{600, 0, 1100, 1000};
    }
    port.m_View.m_bZoom = 1;
    // Shown is the result even though no pixel changed, so it does not prove that something was
    // drawn.
    EXPECT_EQ(ShowPicture(port, pic.view), ShowResult::Shown);
    EXPECT_EQ(window.CentreLevel(), 0);
}

TEST_F(ShowSequence, DecoderModeOneShowsAReducedPictureWholeInASmallWindow)
{
    // A 704 x 576 picture, dark on its left half: in a 144-high window through a quarter
    // surface, the left of the window is dark and the right bright.
    FlatPicture pic(704, 576, 220);
    // Rows are stepped by the stride of 720, not the width of 704; otherwise the dark half would
    // slant across the picture.
    for (int32_t row = 0; row < 576; ++row)
        for (int32_t col = 0; col < 352; ++col)
            pic.y[size_t(row) * size_t(pic.view.nStride) + size_t(col)] = 30;
    g_nDecoderMode = 1;
    port.m_Callbacks.m_pfnDisplayCallBack = RecordDisplay;
    ASSERT_EQ(ShowPicture(port, pic.view), ShowResult::Shown);
    const auto pixels = window.Pixels();
    // Row 72 is the middle of the window. At a quarter scale column 20 comes from source column
    // 80, in the dark half, and column 150 from column 600, in the bright half. Were the picture
    // cropped instead of reduced, column 150 would show source column 150 and be dark.
    const auto level = [&](int32_t col) { return int32_t((pixels[72 * 176 + col] >> 8) & 0xFF); };
    EXPECT_LT(level(20), 40);
    EXPECT_GT(level(150), 200);
    EXPECT_EQ(g_display.width, 704); // the callback sees the whole picture
}

TEST_F(ShowSequence, NormalPlayGivesUpAtOnceWhenNothingCanBeLocked)
{
    port.m_View.m_hWnd = GoneWindow();
    FlatPicture pic(176, 144, 200);
    port.m_Callbacks.m_pfnDisplayCallBack = RecordDisplay;
    EXPECT_EQ(ShowPicture(port, pic.view), ShowResult::NotShown);
    // The callback runs before the lock is tried, so it is called even for a picture that is not
    // shown.
    EXPECT_EQ(g_display.calls, 1);
}

TEST_F(ShowSequence, AStepRetriesTheLockForABoundedTime)
{
    port.m_View.m_hWnd = GoneWindow();
    FlatPicture pic(176, 144, 200);
    // The flag stays 0, so the retries must end by their own limit. The lower bound below shows
    // that more than one immediate attempt was made; the upper one is loose to allow for a slow
    // machine.
    std::atomic<int32_t> stopFlag{0};
    const RunStop stop(stopFlag, std::make_shared<StopSignal>());
    const auto t0 = Clock::now();
    EXPECT_EQ(ShowPictureForStep(port, pic.view, stop), ShowResult::NotShown);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_GE(seconds, 0.2);
    EXPECT_LT(seconds, 3.0);
}

TEST_F(ShowSequence, AStepEndsItsRetriesWhenAStopIsAsked)
{
    port.m_View.m_hWnd = GoneWindow();
    FlatPicture pic(176, 144, 200);
    // The stop is already asked before the call. The result tells the two endings apart: Stopped
    // here, NotShown when the retries run out.
    std::atomic<int32_t> stopFlag{1};
    const RunStop stop(stopFlag, std::make_shared<StopSignal>());
    const auto t0 = Clock::now();
    EXPECT_EQ(ShowPictureForStep(port, pic.view, stop), ShowResult::Stopped);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.0);
}

} // namespace
