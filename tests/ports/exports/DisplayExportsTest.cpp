// The display exports on the port table: argument checks, what they store, the zoom
// mutex across closing, and the capability bits.

#include <gtest/gtest.h>

#include <cpuid.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>

#include "PresenterFixture.h"
#include "Tavlo_PlaySDK.h"
#include "ports/Lifecycle.h"
#include "ports/PlayerPort.h"

namespace tavlo::test {
namespace {

// Calls the display exports with a port number, then reads what they stored straight from
// g_PlayerPorts. Before each test SetUp marks port 5 with the rectangle {1, 2, 3, 4} and zoom flag
// 7, so a refused call shows as the marks left in place, which ExpectZoom compares. SetUp resets
// nothing else, so a callback or picture quality that a test leaves behind reaches later tests in
// the same process. The mutex test adds threads that write, close and read around one zoom
// rectangle.
class DisplayExportsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LibraryLoad(); }
    void SetUp() override
    {
        PlayerPort& p = g_PlayerPorts[5];
        p.m_View.m_rcZoom = TavloRect{1, 2, 3, 4};
        p.m_View.m_bZoom = 7;
    }
    static PlayerPort& Port() { return g_PlayerPorts[5]; }
};

// Reads the rectangle without taking the zoom mutex, so call it only while no other thread is
// zooming port 5.
void ExpectZoom(const TavloRect& want, int32_t enable)
{
    const PlayerPort& p = g_PlayerPorts[5];
    EXPECT_EQ(p.m_View.m_rcZoom.left, want.left);
    EXPECT_EQ(p.m_View.m_rcZoom.top, want.top);
    EXPECT_EQ(p.m_View.m_rcZoom.right, want.right);
    EXPECT_EQ(p.m_View.m_rcZoom.bottom, want.bottom);
    EXPECT_EQ(p.m_View.m_bZoom.load(), enable);
}

TEST_F(DisplayExportsTest, LocalZoomChecksItsRectangleAndStoresIt)
{
    struct Case {
        int32_t enable, left, top, width, height;
        int32_t result;
        TavloRect stored;
        int32_t zoom;
    };
    const TavloRect before{1, 2, 3, 4};
    // Width and height may be at most 1000 and left and top may not be negative, but the right
    // edge may pass 1000: left 600 with width 500 is stored as right 1100.
    const Case cases[] = {
        {1, 0, 0, 500, 500, 1, {0, 0, 500, 500}, 1},
        {1, 600, 0, 500, 1000, 1, {600, 0, 1100, 1000}, 1},
        {0, 100, 200, 300, 400, 1, {100, 200, 400, 600}, 0},
        {1, -1, 0, 500, 500, 0, before, 7},
        {1, 0, -1, 500, 500, 0, before, 7},
        {1, 0, 0, 1001, 500, 0, before, 7},
        {1, 0, 0, 500, 1001, 0, before, 7},
        // Far beyond any picture; the sum does not wrap round.
        {1, INT_MAX, 0, 1000, 10, 1, {INT_MAX, 0, INT_MAX, 10}, 1},
    };
    for (const Case& c : cases) {
        // Puts the marks back for each case; otherwise a refused case would be compared with the
        // rectangle that the last accepted case stored.
        SetUp();
        EXPECT_EQ(Tavlo_MP4Play_LocalZoom(5, c.enable, c.left, c.top, c.width, c.height), c.result)
            << c.left << "," << c.top << "," << c.width << "," << c.height;
        ExpectZoom(c.stored, c.zoom);
    }
}

TEST_F(DisplayExportsTest, SetDisplayRegionChoosesTheWindowAndTheZoom)
{
    const TavloRect rect{100, 100, 600, 900};
    // Region number 2, the largest unsigned number and a null rectangle are each refused before
    // the window, the rectangle or the flag is touched.
    EXPECT_EQ(Tavlo_MP4Play_SetDisplayRegion(5, 2, &rect, 77, 1), 0);
    EXPECT_EQ(Tavlo_MP4Play_SetDisplayRegion(5, 0xFFFFFFFFu, &rect, 77, 1), 0);
    EXPECT_EQ(Tavlo_MP4Play_SetDisplayRegion(5, 1, nullptr, 77, 1), 0);
    ExpectZoom(TavloRect{1, 2, 3, 4}, 7);

    ASSERT_EQ(Tavlo_MP4Play_SetDisplayRegion(5, 1, &rect, 77, 1), 1);
    ExpectZoom(rect, 1);
    EXPECT_EQ(Port().m_View.m_hRegionWnd.load(), 77u);
    EXPECT_EQ(Port().m_View.m_nRegion.load(), 1);

    const TavloRect whole{0, 0, 1000, 1000};
    // With the last argument 0 the rectangle and the zoom flag are still stored, but window 88 is
    // not, and m_nRegion drops to 0 although the region number passed is still 1.
    ASSERT_EQ(Tavlo_MP4Play_SetDisplayRegion(5, 1, &whole, 88, 0), 1);
    ExpectZoom(whole, 0);
    EXPECT_EQ(Port().m_View.m_hRegionWnd.load(), 77u); // the second window stays
    EXPECT_EQ(Port().m_View.m_nRegion.load(), 0);
}

TEST_F(DisplayExportsTest, PictureQualityAndSize)
{
    int32_t quality = -1;
    ASSERT_EQ(Tavlo_MP4Play_SetPicQuality(5, 5), 1);
    ASSERT_EQ(Tavlo_MP4Play_GetPictureQuality(5, &quality), 1);
    EXPECT_EQ(quality, 5);
    EXPECT_EQ(Tavlo_MP4Play_GetPictureQuality(5, nullptr), 0);
    // Quality 5 would otherwise stay on port 5, as SetUp does not reset it.
    Tavlo_MP4Play_SetPicQuality(5, 0);

    int32_t width = -1;
    int32_t height = -1;
    ASSERT_EQ(Tavlo_MP4Play_GetPictureSize(9, &width, &height), 1);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 288);
    // Sets both outputs to -1 again, so the checks below prove that a call with one null pointer
    // does not fill in the other output either.
    width = height = -1;
    EXPECT_EQ(Tavlo_MP4Play_GetPictureSize(9, &width, nullptr), 0);
    EXPECT_EQ(Tavlo_MP4Play_GetPictureSize(9, nullptr, &height), 0);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
}

void NoDisplay(int32_t, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*) {}
void NoDraw(int32_t, TAVLO_HDC, TAVLO_USER) {}
void NoDrawEx(int32_t, TAVLO_HDC, int32_t, int32_t, TAVLO_USER) {}

TEST_F(DisplayExportsTest, PortNumbersAbove127Fail)
{
    const TavloRect rect{0, 0, 1000, 1000};
    int32_t value = 0;
    const std::function<int32_t(uint32_t)> calls[] = {
        [](uint32_t n) { return Tavlo_MP4Play_SetDisplayCallBack(n, NoDisplay); },
        [](uint32_t n) { return Tavlo_MP4Play_RigisterDrawFun(n, NoDraw, 1); },
        [](uint32_t n) { return Tavlo_MP4Play_RigisterDrawFunEx(n, NoDrawEx, 1); },
        [](uint32_t n) { return Tavlo_MP4Play_SetPicQuality(n, 1); },
        [&](uint32_t n) { return Tavlo_MP4Play_GetPictureQuality(n, &value); },
        [&](uint32_t n) { return Tavlo_MP4Play_GetPictureSize(n, &value, &value); },
        [](uint32_t n) { return Tavlo_MP4Play_LocalZoom(n, 1, 0, 0, 500, 500); },
        [&](uint32_t n) { return Tavlo_MP4Play_SetDisplayRegion(n, 0, &rect, 0, 1); },
    };
    for (const auto& call : calls) {
        // 128 is the first number refused and 127 the last accepted. uint32_t(-1) is 4294967295,
        // which a signed comparison would take for -1 and let through an upper limit check.
        EXPECT_EQ(call(128), 0);
        EXPECT_EQ(call(uint32_t(-1)), 0);
        EXPECT_EQ(call(127), 1);
    }
    // The quality export was called with 1 on 128, 4294967295 and 127. This entry of the table
    // still holds 0, so none of those calls reached it.
    EXPECT_EQ(g_PlayerPorts[kTalkBackPort].m_Picture.m_nPicQuality.load(), 0);
    Tavlo_MP4Play_SetDisplayCallBack(127, nullptr);
    Tavlo_MP4Play_RigisterDrawFun(127, nullptr, 0);
    Tavlo_MP4Play_RigisterDrawFunEx(127, nullptr, 0);
}

TEST_F(DisplayExportsTest, DisplayCallbackIsStoredAndCleared)
{
    ASSERT_EQ(Tavlo_MP4Play_SetDisplayCallBack(5, NoDisplay), 1);
    EXPECT_EQ(Port().m_Callbacks.m_pfnDisplayCallBack.load(), &NoDisplay);
    // Null is accepted and clears the stored pointer, unlike the decode callback exports, which
    // keep theirs.
    ASSERT_EQ(Tavlo_MP4Play_SetDisplayCallBack(5, nullptr), 1);
    EXPECT_EQ(Port().m_Callbacks.m_pfnDisplayCallBack.load(), nullptr);
}

std::atomic<int32_t> g_drawPort{-1};
std::atomic<TAVLO_USER> g_drawUser{0};
void RecordDraw(int32_t port, TAVLO_HDC, TAVLO_USER user)
{
    g_drawPort = port;
    g_drawUser = user;
}

TEST_F(DisplayExportsTest, RegisteredDrawingCallbackGetsThePortAndUserValue)
{
    UseMonitors({TavloRect{0, 0, 1920, 1080}});
    MemoryWindow window(0, 0, 352, 288);
    ASSERT_EQ(Tavlo_MP4Play_RigisterDrawFun(6, RecordDraw, 0x5151), 1);
    ASSERT_EQ(Show(g_PlayerPorts[6].m_Draw, window.Handle(), MakeGrid(352, 288, 4)), 1);
    EXPECT_EQ(g_drawPort.load(), 6);
    EXPECT_EQ(g_drawUser.load(), 0x5151u);
    Tavlo_MP4Play_RigisterDrawFun(6, nullptr, 0);
    // Runs while the window still exists, since window is a local that is destroyed only when the
    // test returns.
    g_PlayerPorts[6].m_Draw.ReleaseAll();
    TavloPlatform_SetVirtualMonitors(nullptr, 0);
}

TEST_F(DisplayExportsTest, ZoomMutexReopensAndKeepsTheRectangleWhole)
{
    PlayerPort& p = Port();
    EXPECT_TRUE(p.m_View.m_hZoomMutex.IsOpen());
    p.m_View.m_hZoomMutex.Close();
    EXPECT_FALSE(p.m_View.m_hZoomMutex.IsOpen());
    ASSERT_EQ(Tavlo_MP4Play_LocalZoom(5, 1, 10, 20, 30, 40), 1);
    EXPECT_TRUE(p.m_View.m_hZoomMutex.IsOpen());
    ExpectZoom(TavloRect{10, 20, 40, 60}, 1);

    // A writer, a reader that holds the mutex as a zoomed picture does, and closings
    // in between: the reader never sees a half-written rectangle. Every loop has a
    // generous time limit; the writer's 20000 zooms take well under a second.
    ASSERT_EQ(Tavlo_MP4Play_LocalZoom(5, 1, 0, 0, 1000, 1000), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto running = [&deadline] { return std::chrono::steady_clock::now() < deadline; };
    std::atomic<bool> done{false};
    std::atomic<int32_t> written{0};
    std::atomic<int> torn{0};
    std::thread writer([&] {
        int32_t i = 0;
        for (; i < 20000 && running(); ++i)
            Tavlo_MP4Play_LocalZoom(5, 1, i, i, 1000, 1000);
        written = i;
        done = true;
    });
    std::thread closer([&] {
        while (!done && running())
            p.m_View.m_hZoomMutex.Close();
    });
    while (!done && running()) {
        auto lock = p.m_View.m_hZoomMutex.Lock();
        const TavloRect r = p.m_View.m_rcZoom;
        // The writer stores {i, i, i + 1000, i + 1000}, so 7 gives {7, 7, 1007, 1007}. A mix of
        // two writes, such as {8, 7, 1007, 1007}, breaks one of these equalities. The zoom to {0,
        // 0, 1000, 1000} before the threads start matters too: the earlier {10, 20, 40, 60} would
        // count as torn.
        if (r.top != r.left || r.right != r.left + 1000 || r.bottom != r.top + 1000)
            ++torn;
    }
    writer.join();
    closer.join();
    EXPECT_EQ(written.load(), 20000);
    EXPECT_EQ(torn.load(), 0);
    // The closer may have had the last word. SetUp does not reopen the mutex, and this test starts
    // by expecting it open, so a repeated run would fail without this.
    p.m_View.m_hZoomMutex.Open();
}

TEST_F(DisplayExportsTest, CapsHaveEveryDisplayBitAndTheProcessorsMmxBit)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
    // Bit 23 of EDX in CPUID leaf 1 reports MMX. The expected value is 127 | 128 = 255 with it and
    // 127 without.
    const int32_t mmx = (edx >> 23) & 1 ? 128 : 0;
    EXPECT_EQ(Tavlo_MP4Play_GetCaps(), 127 | mmx);
}

} // namespace
} // namespace tavlo::test
