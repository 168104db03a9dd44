// The one-pass present into memory windows: the copy's pixels, bit for bit.

#include <tuple>

#include "OnePassCases.h"

namespace tavlo::test {
namespace {

// The presenter fixture joined with a case parameter, which TEST_P needs; TEST_F tests below use
// the plain fixture.
class OnePassTest : public PresenterTest, public ::testing::WithParamInterface<OnePassCase> {};

TEST_P(OnePassTest, ShowsTheCopysPixelsAndSkipsOnlyACopyThatChangesNothing)
{
    const OnePassCase& c = GetParam();
    // The window takes the case's size because the shared check compares the width it reads back
    // with windowWidth. The empty last argument means nothing has to happen between a present and
    // the read.
    MemoryWindow window(0, 0, c.windowWidth, c.windowHeight);
    ExpectOnePassShowsAsTheCopy(c, window.Handle(), [&] { return window.Read(); }, [] {});
}

INSTANTIATE_TEST_SUITE_P(Cases, OnePassTest, ::testing::ValuesIn(OnePassCases()), ByName());

TEST_F(PresenterTest, OnePassWithoutALockedSurfacePresentsNothing)
{
    MemoryWindow window(0, 0, 352, 288);
    const PlanePicture picture(352, 288, 0, 0, 3);
    ASSERT_TRUE(m_draw.Init(window.Handle(), 352, 288));
    TavloRect rect{0, 0, 352, 288};
    // Init alone is not enough: without LockSurface the call returns 0. The random picture would
    // leave differing pixels, so a window of one value shows that nothing was drawn.
    EXPECT_EQ(m_draw.PresentPicture(picture.view, 8, 8, nullptr, rect, 0), 0);
    const Pixels shown = window.Read();
    EXPECT_EQ(shown.data, std::vector<uint32_t>(shown.data.size(), shown.data[0]));
}

TEST_F(PresenterTest, OnePassForAPictureOfAnotherSizeCopiesTheSurfacesPart)
{
    // The lock's surface decides the copy, as the play thread's shown size does.
    MemoryWindow reference(0, 0, 352, 288), window(0, 0, 352, 288);
    const PlanePicture picture(704, 576, 0, 0, 4);
    CDraw copying;
    // Each way has its own presenter and window, so neither result can overwrite the other before
    // the comparison.
    for (auto [draw, w, onePass] :
         {std::tuple{&copying, reference.Handle(), false}, std::tuple{&m_draw, window.Handle(), true}}) {
        uint8_t* bits = nullptr;
        ASSERT_TRUE(draw->LockSurface(w, 352, 288, &bits));
        TavloRect rect{0, 0, 352, 288};
        // The one pass is called with the lock still held, whereas the copy must finish writing
        // through bits before UnlockSurface and Present.
        if (onePass) {
            ASSERT_EQ(draw->PresentPicture(picture.view, 8, 8, nullptr, rect, 0), 1);
        } else {
            CopyPictureToSurface(picture.view, SurfaceView{bits, 352, 288, draw->Pitch()}, 8, 8);
            draw->UnlockSurface();
            ASSERT_EQ(draw->Present(nullptr, rect, 0), 1);
        }
    }
    EXPECT_EQ(window.Read().data, reference.Read().data);
    copying.ReleaseAll();
}

} // namespace
} // namespace tavlo::test
