// X11 windows: the picture shown in a window of the X server and read back from it,
// the window's rectangle, posted messages, the server's monitors, and windows that
// are gone. Skipped without a display.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <tuple>

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include "TestWaits.h"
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

// A window presented into stays as it was: a present on a port's thread asks the
// server nothing and waits for none of its work, so that it goes through while the
// server serves another client alone (here: while the test's connection grabs it). A
// small picture, whose pixels fit in the connection's socket also where they are sent
// inline (a server without shared memory).
TEST_F(X11WindowTest, APresentWaitsForNothingOfTheServerWhileTheWindowStaysAsItWas)
{
    const Window w = MakeWindow(60, 40, 96, 64);
    const Picture pic = MakeGrid(96, 64, 4);
    // 1 watched and shown once, 2 grabbed, 3 shown under the grab, 4 let go. Every wait
    // is bounded, and the port's thread is joined on every path.
    std::atomic<int> stage{0};
    std::atomic<int32_t> result{0};
    std::thread port([&] {
        CDraw draw;
        result = ShowInOne(draw, TAVLO_HWND(w), pic);
        stage = 1;
        WaitFor([&] { return stage.load() == 2; }, std::chrono::seconds(10));
        result = ShowInOne(draw, TAVLO_HWND(w), pic);
        stage = 3;
        // Waits for the grab's end; then the server has read the picture.
        WaitFor([&] { return stage.load() == 4; }, std::chrono::seconds(10));
        Presented(w);
        draw.ReleaseAll();
    });
    EXPECT_TRUE(WaitFor([&] { return stage.load() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(result.load(), 1);
    // The server has taken the first picture's image once it answers a later request.
    XSync(m_display, False);
    XGrabServer(m_display);
    XSync(m_display, False);
    stage = 2;
    const bool shownUnderTheGrab = WaitFor([&] { return stage.load() == 3; }, std::chrono::seconds(2));
    XUngrabServer(m_display);
    XSync(m_display, False);
    WaitFor([&] { return stage.load() == 3; }, std::chrono::seconds(10));
    stage = 4;
    port.join();
    EXPECT_TRUE(shownUnderTheGrab) << "the present waited for the server";
    EXPECT_EQ(result.load(), 1);
    ExpectShows(ReadBack(w), pic, WholePicture(pic));
}

// What the present learns from the server's notices: a window moved, resized or given
// another parent, or an ancestor moved, is asked for again by the first present after
// the change, and a destroyed window is gone for it.
enum class Change { MovedItself, ParentMoved, Resized, Reparented, Destroyed };

struct ChangeCase {
    const char* name;
    Change change;
};

class X11NoticeTest : public X11Test, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(X11NoticeTest, FirstPresentAfterAChangeHasTheServersRectangle)
{
    using platform::X11Connection;
    const Window frame = MakeWindow(40, 30, 500, 400);
    const Window other = MakeWindow(600, 300, 500, 400);
    const Window w = MakeWindow(8, 8, 320, 240, frame);
    X11Connection* c = X11Connection::ForThisThread();
    ASSERT_NE(c, nullptr);
    TavloRect before{}, after{};
    ASSERT_TRUE(c->QueryForPresent(xcb_window_t(w), before));
    ExpectRect(before, ScreenRect(w));
    // Asked again with nothing changed: the same answer.
    ASSERT_TRUE(c->QueryForPresent(xcb_window_t(w), after));
    ExpectRect(after, before);
    switch (GetParam().change) {
    case Change::MovedItself:
        XMoveWindow(m_display, w, 20, 30);
        break;
    case Change::ParentMoved:
        XMoveWindow(m_display, frame, 140, 90);
        break;
    case Change::Resized:
        XResizeWindow(m_display, w, 200, 100);
        break;
    case Change::Reparented:
        XReparentWindow(m_display, w, other, 16, 4);
        break;
    case Change::Destroyed:
        XDestroyWindow(m_display, w);
        Forget(w);
        break;
    }
    XSync(m_display, False);
    if (GetParam().change == Change::Destroyed) {
        EXPECT_FALSE(c->QueryForPresent(xcb_window_t(w), after));
        return;
    }
    ASSERT_TRUE(c->QueryForPresent(xcb_window_t(w), after));
    const TavloRect server = ScreenRect(w);
    ExpectRect(after, server);
    EXPECT_NE(std::tie(after.left, after.top, after.right, after.bottom),
              std::tie(before.left, before.top, before.right, before.bottom));
    if (GetParam().change == Change::Reparented) {
        // The new parent is watched: its move is noticed too.
        XMoveWindow(m_display, other, 500, 200);
        XSync(m_display, False);
        ASSERT_TRUE(c->QueryForPresent(xcb_window_t(w), after));
        ExpectRect(after, ScreenRect(w));
        EXPECT_EQ(after.left, 516);
    }
}

INSTANTIATE_TEST_SUITE_P(Notices, X11NoticeTest,
                         ::testing::Values(ChangeCase{"moved_itself", Change::MovedItself},
                                           ChangeCase{"parent_moved", Change::ParentMoved},
                                           ChangeCase{"resized", Change::Resized},
                                           ChangeCase{"reparented", Change::Reparented},
                                           ChangeCase{"destroyed", Change::Destroyed}),
                         ByName());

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
