// Which rebuild a lock makes first: lost surfaces, then the picture size, then the
// window, then the display device the window lies on.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "MonitorFixture.h"
#include "PresenterFixture.h"
#include "display/Rebuild.h"

namespace tavlo::test {
namespace {

const TavloRect kLeft{0, 0, 1920, 1080};
const TavloRect kRight{1920, 0, 3840, 1080};
const TavloRect kGone{}; // a window that no longer exists

struct DecisionCase {
    const char* name;
    std::vector<TavloRect> monitors;
    bool usable;           // the surfaces the lock finds
    int32_t width, height; // asked for; the surfaces are 352 x 288
    bool sameWindow;       // asked for the window they are set up for
    int32_t monitor;       // the entry of their device
    TavloRect window;      // the window's screen rectangle
    RebuildDecision want;
};

void PrintTo(const DecisionCase& c, std::ostream* os)
{
    *os << c.name;
}

class RebuildDecisionTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(RebuildDecisionTest, FirstReasonThatHoldsDecides)
{
    const DecisionCase& c = GetParam();
    const GivenMonitors monitors(c.monitors);
    std::unique_ptr<MemoryWindow> window;
    TAVLO_HWND handle = (uintptr_t(1) << 62) | 0xFFFFFD;
    if (c.window.right > c.window.left) {
        window = std::make_unique<MemoryWindow>(c.window.left, c.window.top,
                                                c.window.right - c.window.left,
                                                c.window.bottom - c.window.top);
        handle = window->Handle();
    }
    HeldObjects held;
    held.usable = c.usable;
    held.surface = TavloRect{0, 0, 352, 288};
    held.window = c.sameWindow ? handle : handle + 1;
    held.monitor = c.monitor;
    const RebuildDecision got = DecideRebuild(held, handle, c.width, c.height, monitors);
    EXPECT_EQ(int(got.rebuild), int(c.want.rebuild));
    EXPECT_EQ(got.lost, c.want.lost);
}

constexpr RebuildDecision kNothing{Rebuild::Nothing, false};
constexpr RebuildDecision kLost{Rebuild::Device, true};
constexpr RebuildDecision kOffscreen{Rebuild::Offscreen, false};
constexpr RebuildDecision kClipper{Rebuild::Clipper, false};
constexpr RebuildDecision kMoved{Rebuild::Device, false};

INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildDecisionTest,
    ::testing::Values(
        DecisionCase{"Unchanged", {kLeft, kRight}, true, 352, 288, true, 0, {100, 100, 740, 580}, kNothing},
        // Lost surfaces come first, whatever else changed.
        DecisionCase{"LostBeforeAllElse", {kLeft, kRight}, false, 704, 576, false, 0, {2000, 100, 2640, 580}, kLost},
        DecisionCase{"NewSizeBeforeNewWindow", {kLeft, kRight}, true, 704, 576, false, 0, {100, 100, 740, 580}, kOffscreen},
        DecisionCase{"NewHeightOnly", {kLeft}, true, 352, 144, true, 0, {100, 100, 740, 580}, kOffscreen},
        DecisionCase{"NewWindowBeforeMonitor", {kLeft, kRight}, true, 352, 288, false, 0, {2000, 100, 2640, 580}, kClipper},
        DecisionCase{"MovedToTheOtherMonitor", {kLeft, kRight}, true, 352, 288, true, 0, {2000, 100, 2640, 580}, kMoved},
        DecisionCase{"MovedOntoTheFirstMonitor", {kLeft, kRight}, true, 352, 288, true, 1, {100, 100, 740, 580}, kMoved},
        DecisionCase{"OneMonitorNeverMoves", {kLeft}, true, 352, 288, true, 0, {2000, 100, 2640, 580}, kNothing},
        DecisionCase{"StraddlingLeavesItsMonitor", {kLeft, kRight}, true, 352, 288, true, 0, {1700, 200, 2180, 560}, kMoved},
        DecisionCase{"StraddlingStaysOnTheDefaultDevice", {kLeft, kRight}, true, 352, 288, true, -1, {1700, 200, 2180, 560}, kNothing},
        DecisionCase{"DefaultDeviceLeftForOneMonitor", {kLeft, kRight}, true, 352, 288, true, -1, {2000, 200, 2480, 560}, kMoved},
        DecisionCase{"DeviceBeyondTheLayout", {kLeft, kRight}, true, 352, 288, true, 5, {100, 100, 740, 580}, kMoved},
        // A window gone is for the lost test to find, not the monitor test.
        DecisionCase{"GoneWindowStays", {kLeft, kRight}, true, 352, 288, true, 0, kGone, kNothing}),
    ByName());

} // namespace
} // namespace tavlo::test
