// The one-pass present into X11 windows: the copy's pixels, bit for bit, through the
// shared image (and, under without_shm.sh, through the inline images). Skipped without
// a display.

#include "OnePassCases.h"
#include "X11Fixture.h"

namespace tavlo::test {
namespace {

class X11OnePassTest : public X11Test, public ::testing::WithParamInterface<OnePassCase> {};

TEST_P(X11OnePassTest, ShowsTheCopysPixelsAndSkipsOnlyACopyThatChangesNothing)
{
    const OnePassCase& c = GetParam();
    // A window reaching past the screen could not be read back whole.
    const int screen = DefaultScreen(m_display);
    if (c.windowWidth > DisplayWidth(m_display, screen) ||
        c.windowHeight > DisplayHeight(m_display, screen))
        GTEST_SKIP() << "the screen is smaller than the window";
    const Window window = MakeWindow(0, 0, unsigned(c.windowWidth), unsigned(c.windowHeight));
    ExpectOnePassShowsAsTheCopy(
        c, TAVLO_HWND(window), [&] { return ReadBack(window); }, [&] { Presented(window); });
}

INSTANTIATE_TEST_SUITE_P(Cases, X11OnePassTest, ::testing::ValuesIn(OnePassCases()), ByName());

} // namespace
} // namespace tavlo::test
