// X11 windows: the picture shown in a window of the X server and read back from it,
// the window's rectangle, posted messages, the server's monitors, and windows that
// are gone. Skipped without a display.

#include <gtest/gtest.h>

#include <cstring>

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include "X11Fixture.h"
#include "platform/display/DirectDraw.h"
#include "platform/window/X11Connection.h"

namespace tavlo::test {
namespace {

class X11WindowTest : public X11Test {
protected:
    void TearDown() override
    {
        m_draw.ReleaseAll();
        X11Test::TearDown();
    }

    CDraw m_draw;
};

TEST_F(X11WindowTest, PictureIsShownInTheWindowStretchedToItsSize)
{
    struct Case {
        int x, y;
        unsigned width, height;
    };
    const Picture pic = MakeGrid(352, 288, 4);
    for (const Case c : {Case{60, 40, 640, 480}, Case{300, 200, 200, 150}}) {
        const Window w = MakeWindow(c.x, c.y, c.width, c.height);
        ASSERT_EQ(Show(m_draw, TAVLO_HWND(w), pic), 1);
        Presented(w);
        ExpectShows(ReadBack(w), pic, WholePicture(pic));
    }
}

TEST_F(X11WindowTest, ZoomedPartIsShown)
{
    const Window w = MakeWindow(10, 10, 400, 300);
    const Picture pic = MakeGrid(704, 576, 4);
    const TavloRect zoom{0, 0, 500, 500};
    ASSERT_EQ(Show(m_draw, TAVLO_HWND(w), pic, &zoom), 1);
    Presented(w);
    ExpectShows(ReadBack(w), pic, TavloRect{0, 0, 352, 288});
}

TEST_F(X11WindowTest, WindowRectangleComesFromTheServer)
{
    const Window w = MakeWindow(60, 40, 320, 240);
    TavloRect rect{};
    ASSERT_EQ(TavloPlatform_GetWindowRect(TAVLO_HWND(w), &rect), 1);
    EXPECT_EQ(rect.left, 60);
    EXPECT_EQ(rect.top, 40);
    EXPECT_EQ(rect.right, 380);
    EXPECT_EQ(rect.bottom, 280);
    XMoveResizeWindow(m_display, w, 500, 300, 200, 100);
    XSync(m_display, False);
    ASSERT_EQ(TavloPlatform_GetWindowRect(TAVLO_HWND(w), &rect), 1);
    EXPECT_EQ(rect.left, 500);
    EXPECT_EQ(rect.top, 300);
    EXPECT_EQ(rect.right, 700);
    EXPECT_EQ(rect.bottom, 400);
    EXPECT_EQ(TavloPlatform_IsWindow(TAVLO_HWND(w)), 1);
}

TEST_F(X11WindowTest, PostedMessageArrivesAsAClientMessage)
{
    const Window w = MakeWindow(0, 0, 64, 64);
    ASSERT_EQ(TavloPlatform_PostMessage(TAVLO_HWND(w), 0x0401, 42, 0x12345678), 1);
    const Atom type = XInternAtom(m_display, "TAVLO_WINDOW_MESSAGE", False);
    XEvent event{};
    bool got = false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!got && Clock::now() < deadline) {
        got = XCheckTypedWindowEvent(m_display, w, ClientMessage, &event);
        if (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(event.xclient.message_type, type);
    EXPECT_EQ(event.xclient.format, 32);
    EXPECT_EQ(event.xclient.data.l[0], 0x0401);
    EXPECT_EQ(event.xclient.data.l[1], 42);
    EXPECT_EQ(event.xclient.data.l[2], 0x12345678);
}

TEST_F(X11WindowTest, MonitorsAreTheServers)
{
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(m_display, DefaultRootWindow(m_display), True, &count);
    ASSERT_NE(info, nullptr);
    ASSERT_GT(count, 0);
    struct Seen {
        std::vector<TavloRect> rects;
        static int32_t Add(const platform::ddraw::Guid* guid, const char*, const char*, void* self,
                           platform::ddraw::MonitorHandle monitor)
        {
            TavloRect r{};
            if (guid && platform::ddraw::GetMonitorRect(monitor, r))
                static_cast<Seen*>(self)->rects.push_back(r);
            return 1;
        }
    } seen;
    platform::ddraw::EnumerateDevices(Seen::Add, &seen);
    ASSERT_EQ(seen.rects.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(seen.rects[size_t(i)].left, info[i].x);
        EXPECT_EQ(seen.rects[size_t(i)].top, info[i].y);
        EXPECT_EQ(seen.rects[size_t(i)].right, info[i].x + info[i].width);
        EXPECT_EQ(seen.rects[size_t(i)].bottom, info[i].y + info[i].height);
    }
    XRRFreeMonitors(info);
}

// The play thread reads the window's rectangle just before it presents: the present
// takes that answer again once, and asks anew after anything was sent or for a later
// present. Skipped when the test's own move takes longer than an answer stays fresh,
// which would have the present ask anew anyway.
TEST_F(X11WindowTest, PresentTakesTheAnswerJustGivenOnceAndNotAfterAnImage)
{
    using platform::X11Connection;
    const Window w = MakeWindow(60, 40, 320, 240);
    X11Connection* c = X11Connection::ForThisThread();
    ASSERT_NE(c, nullptr);
    auto moveTo = [&](int x) {
        XMoveWindow(m_display, w, x, 40);
        XSync(m_display, False);
    };
    for (const bool imageBetween : {false, true}) {
        SCOPED_TRACE(imageBetween ? "an image sent between" : "nothing sent between");
        TavloRect asked{}, forPresent{}, again{};
        const auto t0 = Clock::now();
        ASSERT_TRUE(c->Query(xcb_window_t(w), asked));
        if (imageBetween) {
            const TavloRect to{asked.left, asked.top, asked.left + 8, asked.top + 8};
            ASSERT_EQ(c->Paint(xcb_window_t(w), asked, to, [](uint8_t* dst, size_t pitch, const TavloRect& part) {
                for (int32_t row = part.top; row < part.bottom; ++row)
                    std::memset(dst + size_t(row - part.top) * pitch, 0x40, size_t(part.right - part.left) * 4);
                return true;
            }), 1);
        }
        moveTo(asked.left == 60 ? 200 : 60);
        ASSERT_TRUE(c->QueryForPresent(xcb_window_t(w), forPresent));
        if (Clock::now() - t0 >= X11Connection::kFreshAnswer)
            GTEST_SKIP() << "the move took longer than an answer stays fresh";
        const int32_t moved = asked.left == 60 ? 200 : 60;
        EXPECT_EQ(forPresent.left, imageBetween ? moved : asked.left);
        ASSERT_TRUE(c->QueryForPresent(xcb_window_t(w), again));
        EXPECT_EQ(again.left, moved);
    }
}

TEST_F(X11WindowTest, GoneWindowsFailWithoutHarm)
{
    const Window w = MakeWindow(0, 0, 352, 288);
    const Picture pic = MakeGrid(352, 288, 4);
    ASSERT_EQ(Show(m_draw, TAVLO_HWND(w), pic), 1);
    XDestroyWindow(m_display, w);
    m_windows.clear();
    XSync(m_display, False);

    TavloRect target{0, 0, 352, 288};
    EXPECT_EQ(m_draw.Present(nullptr, target, 0), 0);
    // A destroyed window and an id the server never issued.
    for (const TAVLO_HWND gone : {TAVLO_HWND(w), TAVLO_HWND(0x1FFFFF00)}) {
        TavloRect rect{};
        EXPECT_EQ(TavloPlatform_IsWindow(gone), 0);
        EXPECT_EQ(TavloPlatform_GetWindowRect(gone, &rect), 0);
        EXPECT_EQ(TavloPlatform_PostMessage(gone, 1, 2, 3), 0);
        uint8_t* bits = nullptr;
        EXPECT_EQ(m_draw.LockSurface(gone, 352, 288, &bits), 0);
    }
    // The layer's connection still serves a live window afterwards.
    const Window again = MakeWindow(0, 0, 352, 288);
    ASSERT_EQ(Show(m_draw, TAVLO_HWND(again), pic), 1);
    Presented(again);
    ExpectShows(ReadBack(again), pic, WholePicture(pic));
}

} // namespace
} // namespace tavlo::test
