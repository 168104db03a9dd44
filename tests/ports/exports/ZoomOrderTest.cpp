// Zoomed pictures of two ports whose drawing callbacks change each other's zoom: the
// zoom mutex and the presenter's locks are taken in one order, so neither waits for
// the other. The two ports run in a child process, which a deadlock would leave
// hanging: the parent waits for it a bounded time and ends it.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ports/Lifecycle.h"
#include "ports/play/ShowSequence.h"
#include "ports/PlayerPort.h"
#include "PresenterFixture.h"
#include "Tavlo_PlaySDK.h"
#include "TestWaits.h"

namespace tavlo::test {
namespace {

constexpr uint32_t kPorts[2] = {20, 21};
constexpr int kPictures = 20;

std::atomic<int> g_inside{0};

// Waits (bounded) until both ports are inside their callbacks, each holding what its
// zoomed picture holds, then zooms the other port.
void ZoomTheOther(int32_t, TAVLO_HDC, TAVLO_USER other)
{
    static thread_local bool met = false;
    if (!met) {
        met = true;
        ++g_inside;
        WaitFor([] { return g_inside.load() >= 2; }, std::chrono::seconds(5));
    }
    Tavlo_MP4Play_LocalZoom(uint32_t(other), 1, 0, 0, 1000, 1000);
}

// The child: two ports show zoomed pictures side by side. Exit code 0 when both ran
// every picture through their callbacks.
[[noreturn]] void RunTwoPorts()
{
    LibraryLoad();
    UseMonitors({TavloRect{0, 0, 1920, 1080}});
    const Picture pic = MakeGrid(352, 288, 4);
    MemoryWindow windows[2] = {{0, 0, 352, 288}, {400, 0, 352, 288}};
    std::atomic<int> shown{0};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        PlayerPort& port = g_PlayerPorts[kPorts[i]];
        port.m_View.m_hWnd.store(windows[i].Handle());
        Tavlo_MP4Play_LocalZoom(kPorts[i], 1, 0, 0, 1000, 1000);
        Tavlo_MP4Play_RigisterDrawFun(kPorts[i], ZoomTheOther, kPorts[1 - i]);
        threads[i] = std::thread([&port, &pic, &shown] {
            for (int n = 0; n < kPictures; ++n)
                if (ShowPicture(port, View(pic)) == ShowResult::Shown)
                    ++shown;
        });
    }
    for (std::thread& t : threads)
        t.join();
    _exit(shown.load() == 2 * kPictures && g_inside.load() == 2 ? 0 : 1);
}

TEST(ZoomOrderTest, DrawingCallbacksThatZoomEachOthersPortDoNotDeadlock)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        RunTwoPorts();
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; },
                               std::chrono::seconds(30));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the two ports deadlocked";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace tavlo::test
