// tavlo-play in an X11 window, driven through its keys as a user would press them:
// pause, one frame back and forward, slower and faster, a snapshot, quit; the
// window's pixels say which picture it shows. Skipped without a display.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "PlayerFixture.h"

using namespace tavlo::examples;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

class WindowKeys : public PlayerTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || *std::getenv("DISPLAY") == '\0')
            GTEST_SKIP() << "skipped: no X display";
        PlayerTest::SetUp();
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr)
            GTEST_SKIP() << "skipped: the display cannot be opened";
    }
    void TearDown() override
    {
        m_program.reset();
        if (m_display)
            XCloseDisplay(m_display);
        PlayerTest::TearDown();
    }

    // Finds the top-level window of the title.
    Window FindWindow(const std::string& title, std::chrono::duration<double> limit)
    {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
        while (Clock::now() < end) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            Window found = 0;
            if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children,
                           &count)) {
                for (unsigned i = 0; i < count && found == 0; ++i) {
                    char* name = nullptr;
                    if (XFetchName(m_display, children[i], &name) && name) {
                        if (title == name)
                            found = children[i];
                        XFree(name);
                    }
                }
                if (children)
                    XFree(children);
            }
            if (found != 0)
                return found;
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }

    // The number of the picture the window shows; -1 when none can be read (or the
    // window has not yet the picture's size).
    int Shown()
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(m_display, m_window, &a) || a.width != kWidth ||
            a.height != kHeight || a.map_state != IsViewable)
            return -1;
        XImage* image = XGetImage(m_display, m_window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (image == nullptr)
            return -1;
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels[size_t(y) * kWidth + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
        return PictureNumberOfRgb(pixels, kWidth, kHeight);
    }

    // Waits for a picture number that the test accepts; the last one read.
    template <typename Accept>
    int WaitShown(Accept accept, std::chrono::duration<double> limit)
    {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
        int shown = Shown();
        while (!accept(shown) && Clock::now() < end) {
            std::this_thread::sleep_for(10ms);
            shown = Shown();
        }
        return shown;
    }

    // Waits until the picture stays the same for `steady`; that picture, or -1.
    int WaitSteady(std::chrono::duration<double> steady, std::chrono::duration<double> limit)
    {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
        int held = Shown();
        auto since = Clock::now();
        while (Clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            const int now = Shown();
            if (now != held || now < 0) {
                held = now;
                since = Clock::now();
            } else if (Clock::now() - since >= steady) {
                return held;
            }
        }
        return -1;
    }

    // How far the pictures move on over the time.
    int Advance(std::chrono::duration<double> over)
    {
        const int from = WaitShown([](int n) { return n >= 0; }, 5s);
        std::this_thread::sleep_for(over);
        const int to = WaitShown([](int n) { return n >= 0; }, 5s);
        return to - from;
    }

    void Press(KeySym key)
    {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = m_display;
        event.xkey.window = m_window;
        event.xkey.root = DefaultRootWindow(m_display);
        event.xkey.subwindow = None;
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(m_display, key);
        ASSERT_NE(event.xkey.keycode, 0) << "no key for " << XKeysymToString(key);
        ASSERT_TRUE(XSendEvent(m_display, m_window, True, KeyPressMask, &event));
        event.xkey.type = KeyRelease;
        XSendEvent(m_display, m_window, True, KeyReleaseMask, &event);
        XFlush(m_display);
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    std::unique_ptr<RunningProgram> m_program;
};

TEST_F(WindowKeys, PauseStepBackSpeedAndSnapshotShowInTheWindow)
{
    const std::string recording = WriteRecording("keys.rec", 750, 1);
    ProgramLaunch launch = Player({recording});
    m_program = std::make_unique<RunningProgram>(launch);
    ASSERT_TRUE(m_program->Started());
    m_window = FindWindow("tavlo-play: keys.rec", 20s);
    ASSERT_NE(m_window, 0u) << m_program->Err();

    // Play: the window takes the picture's size and the pictures move on.
    const int first = WaitShown([](int n) { return n >= 0; }, 20s);
    ASSERT_GE(first, 0) << m_program->Err();
    ASSERT_GE(WaitShown([&](int n) { return n >= first + 10; }, 10s), first + 10);

    // Pause holds the picture.
    Press(XK_space);
    const int held = WaitSteady(600ms, 10s);
    ASSERT_GE(held, 2);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(Shown(), held);
    EXPECT_TRUE(m_program->WaitOut("paused", 5s)) << m_program->Out();

    // One frame back, twice, then one forward.
    Press(XK_Left);
    EXPECT_EQ(WaitShown([&](int n) { return n == held - 1; }, 10s), held - 1);
    Press(XK_Left);
    EXPECT_EQ(WaitShown([&](int n) { return n == held - 2; }, 10s), held - 2);
    Press(XK_Right);
    const int stepped = WaitShown([&](int n) { return n == held - 1; }, 10s);
    EXPECT_EQ(stepped, held - 1);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Shown(), stepped) << "a step holds its frame";

    // A snapshot of the picture shown.
    Press(XK_p);
    const std::string name = "keys-frame-" + std::to_string(stepped) + ".bmp";
    ASSERT_TRUE(m_program->WaitOut(name, 10s)) << m_program->Out() << m_program->Err();
    EXPECT_EQ(BmpPictureNumber(dir + "/" + name), stepped);

    // Slower (a picture every 80 ms), then faster (every 20 ms): resumed first.
    Press(XK_space);
    Press(XK_Down);
    ASSERT_TRUE(m_program->WaitOut("speed -1", 5s)) << m_program->Out();
    const int slow = Advance(2s);
    Press(XK_Up);
    Press(XK_Up);
    ASSERT_TRUE(m_program->WaitOut("speed +1", 5s)) << m_program->Out();
    const int fast = Advance(2s);
    RecordProperty("slow_advance", slow);
    RecordProperty("fast_advance", fast);
    EXPECT_GT(slow, 5);
    EXPECT_LT(slow, 45); // about 25 in 2 s
    EXPECT_GT(fast, 2 * slow); // about 100 in 2 s

    // q ends the program.
    Press(XK_q);
    const ProgramResult result = m_program->Wait(30s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

} // namespace
