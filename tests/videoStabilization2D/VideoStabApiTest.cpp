// The stabilization C interface beyond the handle-frame cases that all three
// libraries share: independent stabilizers, the first pictures, a refused picture.
#include <gtest/gtest.h>

#include "LibraryTest.h"
#include "StabilizationLibrary.h"
#include "VideoStabApi.h"
#include "VideoStabManager.h"
#include "VideoStabTestSupport.h"

using namespace stab_test;

namespace {

class VideoStabApiTest : public frame_test::LibraryTest<frame_test::Stabilization> {
protected:
    // Only the input's strides are passed; the output goes in as a bare pointer with no size or
    // stride. The tests therefore give out the same width and height as in.
    static EnhanceResult Frame(EngineHandle h, Picture& in, Picture& out)
    {
        return MIVO_VideoStab_Yuv420(h, in.y(), in.u(), in.v(), in.width, in.height, in.yStride,
                                     in.uvStride, out.data());
    }
};

TEST_F(VideoStabApiTest, TwoStartsGiveTwoIndependentStabilizers)
{
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    EXPECT_EQ(StartOne(), 0);
    EXPECT_EQ(StartOne(), 1);
    // Each keeps its own sequence, of its own size.
    Picture a = FlatPicture(64, 48, 50, 100, 150), outA(64, 48);
    Picture b = FlatPicture(40, 30, 200, 90, 80), outB(40, 30);
    // The two handles take turns on pictures of different sizes, 64 x 48 and 40 x 30, so state
    // shared between them would meet the wrong size on the very next call. Each round overwrites
    // outA and outB, so the comparisons after the loop see only the eighth result of each.
    for (int n = 0; n < 8; ++n) {
        ASSERT_EQ(Frame(0, a, outA), ENH_OK);
        ASSERT_EQ(Frame(1, b, outB), ENH_OK);
    }
    EXPECT_TRUE(SamePicture(outA, a));
    EXPECT_TRUE(SamePicture(outB, b));
    // UnInit frees every handle: the next Start after Init gives 0 again.
    ASSERT_EQ(MIVO_VideoStab_UnInit(), ENH_OK);
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    EXPECT_EQ(StartOne(), 0);
}

TEST_F(VideoStabApiTest, TheFirstPicturesAreWrittenOut)
{
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    const EngineHandle h = StartOne();
    ASSERT_EQ(MIVO_VideoStab_SetStabLevel(h, 0), ENH_OK);
    const cv::Mat scene = TexturedScene(400, 340, 81);
    Picture first = CutPicture(scene, 10, 10, 352, 288);
    // The corner moves from (10, 10) to (13, 8), so the scene content shifts 3 pixels left and 2
    // down between the two pictures. The test expects that jump to reach the output uncorrected.
    Picture second = CutPicture(scene, 13, 8, 352, 288);
    Picture out(352, 288);
    ASSERT_EQ(Frame(h, first, out), ENH_OK);
    EXPECT_TRUE(SamePicture(out, first));
    // n is the number of the call on this handle, the first picture having been call 1. The same
    // picture is repeated, so the only motion in the sequence lies between calls 1 and 2.
    for (int n = 2; n <= 5; ++n) {
        ASSERT_EQ(Frame(h, second, out), ENH_OK);
        EXPECT_TRUE(SamePicture(out, second)) << "call " << n;
    }
}

TEST_F(VideoStabApiTest, ARefusedPictureWritesALineInEachFunction)
{
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    const EngineHandle h = StartOne();
    Picture pic(16, 16);
    // Init and Start run before the capture, so the engine's init line expected below has to come
    // from the frame call itself.
    const std::string log = Captured([&] {
        // The null output pointer is the one argument meant to be refused; size and strides
        // describe a plain 16 x 16 picture.
        EXPECT_EQ(MIVO_VideoStab_Yuv420(h, pic.y(), pic.u(), pic.v(), 16, 16, 16, 8, nullptr),
                  ENH_ERR_PARAM);
    });
    // The lines are listed from the innermost function outwards: engine, then manager, then the C
    // function.
    ExpectLines(log,
                {EngineLine("init"),
                 EngineLine("videoStabYuv420"),
                 PlainLine("EngineMngr.h", "mivo_videostab::CVideoStabMngr::VideoStabYuv420"),
                 PlainLine("EnhanceApi.h", "MIVO_VideoStab_Yuv420")});
}

} // namespace
