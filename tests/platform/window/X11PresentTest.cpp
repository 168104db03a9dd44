// Ports presenting side by side into X11 windows while one window is destroyed, moved,
// resized or covered: the first picture each port begins after the change handles it,
// and the other ports go on showing theirs; with the copy into the picture surface and
// the rectangle asked of the server, and as the play thread shows (in one pass, with
// the rectangle the present path keeps). Skipped without a display.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TestWaits.h"
#include "X11Fixture.h"

namespace tavlo::test {
namespace {

constexpr int kPorts = 4;
constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 240;
// Each port's window lies inside a frame of its own, as in a viewer's layout.
constexpr int kInset = 8;
constexpr unsigned kFrameWidth = 500;
constexpr unsigned kFrameHeight = 380;

struct Frame {
    int generation = 0; // of the test's changes, when the picture was begun
    int32_t result = 0; // Show's: 1 shown, 0 not presented, -1 not locked
    TavloRect target{};
};

// A port's presenter showing one picture over and over on a thread of its own.
class Port {
public:
    Port(TAVLO_HWND window, const Picture& pic, bool onePass, const std::atomic<int>& generation)
        : m_window(window), m_pic(pic), m_onePass(onePass), m_generation(generation),
          m_thread([this] { Run(); })
    {
    }
    ~Port()
    {
        m_stop = true;
        m_thread.join();
        m_draw.ReleaseAll();
    }

    // The first picture begun at the generation or later, waited for a bounded time.
    bool FirstOf(int generation, Frame& out) { return NthOf(generation, 1, out); }

    // The same once a second picture has been shown after it: that one waited, where it
    // had to, for the server to take the first's image before writing its own.
    bool SettledOf(int generation, Frame& out) { return NthOf(generation, 2, out); }

private:
    bool NthOf(int generation, size_t n, Frame& out)
    {
        return WaitFor(
            [&] {
                std::lock_guard lock(m_mutex);
                size_t seen = 0;
                for (const Frame& f : m_frames)
                    if (f.generation >= generation && ++seen == 1)
                        out = f;
                return seen >= n;
            },
            std::chrono::seconds(10));
    }

    void Run()
    {
        while (!m_stop) {
            Frame f;
            f.generation = m_generation.load();
            f.result = m_onePass ? ShowInOne(m_draw, m_window, m_pic, nullptr, &f.target)
                                 : Show(m_draw, m_window, m_pic, nullptr, &f.target);
            {
                std::lock_guard lock(m_mutex);
                m_frames.push_back(f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }

    CDraw m_draw;
    const TAVLO_HWND m_window;
    const Picture& m_pic;
    const bool m_onePass;
    const std::atomic<int>& m_generation;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Frame> m_frames;
    std::thread m_thread;
};

enum class Change { Destroyed, Moved, Resized, Covered };

struct Case {
    const char* name;
    Change change;
    bool onePass;
};

class X11PresentTest : public X11Test, public ::testing::WithParamInterface<Case> {
protected:
    // Applies a change to the server and starts a new generation after it.
    void Changed()
    {
        XSync(m_display, False);
        ++m_generation;
    }

    std::atomic<int> m_generation{0};
};

TEST_P(X11PresentTest, ChangedWindowIsHandledByTheNextPictureAndTheOtherPortsGoOn)
{
    const Picture pic = MakeGrid(352, 288, 4);
    Window frames[kPorts];
    Window windows[kPorts];
    for (int i = 0; i < kPorts; ++i) {
        frames[i] = MakeWindow(20 + (i % 2) * 520, 20 + (i / 2) * 400, kFrameWidth, kFrameHeight);
        windows[i] = MakeWindow(kInset, kInset, kWidth, kHeight, frames[i]);
    }
    std::unique_ptr<Port> ports[kPorts];
    for (int i = 0; i < kPorts; ++i)
        ports[i] = std::make_unique<Port>(TAVLO_HWND(windows[i]), pic, GetParam().onePass,
                                          m_generation);
    Frame frame;
    for (auto& port : ports) {
        ASSERT_TRUE(port->FirstOf(0, frame));
        ASSERT_EQ(frame.result, 1);
    }

    const Window changed = windows[0];
    Window cover = None;
    switch (GetParam().change) {
    case Change::Destroyed:
        XDestroyWindow(m_display, changed);
        Forget(changed);
        break;
    case Change::Moved:
        // The frame moves: the window's place on the screen changes, not its place in
        // its parent.
        XMoveWindow(m_display, frames[0], 60, 50);
        break;
    case Change::Resized:
        XResizeWindow(m_display, changed, 400, 300);
        break;
    case Change::Covered:
        cover = MakeWindow(20 + kInset + 100, 20 + kInset + 80, 200, 200);
        break;
    }
    Changed();

    ASSERT_TRUE(ports[0]->FirstOf(m_generation, frame));
    if (GetParam().change == Change::Destroyed) {
        EXPECT_NE(frame.result, 1);
        // And every picture after it.
        ++m_generation;
        ASSERT_TRUE(ports[0]->FirstOf(m_generation, frame));
        EXPECT_NE(frame.result, 1);
    } else {
        ASSERT_TRUE(ports[0]->SettledOf(m_generation, frame));
        EXPECT_EQ(frame.result, 1);
        ExpectRect(frame.target, ScreenRect(changed));
        if (cover != None) {
            // Uncovered: the part the cover hid is painted again by the next picture.
            XDestroyWindow(m_display, cover);
            Forget(cover);
            Changed();
            ASSERT_TRUE(ports[0]->SettledOf(m_generation, frame));
            EXPECT_EQ(frame.result, 1);
        }
        ExpectShows(ReadBack(changed), pic, WholePicture(pic));
    }
    for (int i = 1; i < kPorts; ++i) {
        ASSERT_TRUE(ports[i]->SettledOf(m_generation, frame)) << "port " << i;
        EXPECT_EQ(frame.result, 1) << "port " << i;
        ExpectShows(ReadBack(windows[i]), pic, WholePicture(pic));
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, X11PresentTest,
                         ::testing::Values(Case{"destroyed", Change::Destroyed, false},
                                           Case{"moved", Change::Moved, false},
                                           Case{"resized", Change::Resized, false},
                                           Case{"covered", Change::Covered, false},
                                           Case{"destroyed_one_pass", Change::Destroyed, true},
                                           Case{"moved_one_pass", Change::Moved, true},
                                           Case{"resized_one_pass", Change::Resized, true},
                                           Case{"covered_one_pass", Change::Covered, true}),
                         ByName());

} // namespace
} // namespace tavlo::test
