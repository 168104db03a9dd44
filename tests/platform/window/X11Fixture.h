#pragma once
// Windows of the X server for the X11 tests: made by the test's own Xlib connection,
// mapped, read back, and destroyed at the end. Skipped without a display.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "PresenterFixture.h"

namespace tavlo::test {

using Clock = std::chrono::steady_clock;

class X11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        // The server's own monitors.
        TavloPlatform_SetVirtualMonitors(nullptr, 0);
        EnumerateMonitors();
    }
    void TearDown() override
    {
        if (m_display) {
            // Children before their parents, which take them along.
            for (auto w = m_windows.rbegin(); w != m_windows.rend(); ++w)
                XDestroyWindow(m_display, *w);
            XCloseDisplay(m_display);
        }
    }

    // A mapped window, a child of parent (the root by default), black until drawn into.
    Window MakeWindow(int x, int y, unsigned width, unsigned height, Window parent = None)
    {
        if (parent == None)
            parent = DefaultRootWindow(m_display);
        const Window w = XCreateSimpleWindow(m_display, parent, x, y, width, height, 0, 0, 0);
        m_windows.push_back(w);
        XMapWindow(m_display, w);
        XSync(m_display, False);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        XWindowAttributes a{};
        while (XGetWindowAttributes(m_display, w, &a) && a.map_state != IsViewable &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(a.map_state, IsViewable);
        return w;
    }

    // The presenter sends its images without waiting for the server: a round trip on the
    // presenting thread's own connection has the server take them all before a read.
    static void Presented(Window w)
    {
        TavloRect rect{};
        TavloPlatform_GetWindowRect(TAVLO_HWND(w), &rect);
    }

    Pixels ReadBack(Window w)
    {
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, w, &a);
        XImage* image = XGetImage(m_display, w, 0, 0, unsigned(a.width), unsigned(a.height),
                                  AllPlanes, ZPixmap);
        Pixels p;
        if (!image)
            return p;
        p.width = a.width;
        p.height = a.height;
        p.data.resize(size_t(p.width) * size_t(p.height));
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.data[size_t(y) * size_t(p.width) + size_t(x)] =
                    uint32_t(XGetPixel(image, x, y)) & 0x00FFFFFFu;
        XDestroyImage(image);
        return p;
    }

    // The window's rectangle on the screen, as the server has it.
    TavloRect ScreenRect(Window w)
    {
        int x = 0;
        int y = 0;
        Window child = None;
        XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, w, &a);
        return TavloRect{x, y, x + a.width, y + a.height};
    }

    // Destroyed by the test itself: not again at the end.
    void Forget(Window w) { std::erase(m_windows, w); }

    Display* m_display = nullptr;
    std::vector<Window> m_windows; // in the order made
};

inline void ExpectRect(const TavloRect& got, const TavloRect& want)
{
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

} // namespace tavlo::test
