// The stabilization C interface on the handle frame: lifecycle, handles, the
// first pictures, refusals and their log lines.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "VideoStabApi.h"
#include "VideoStabManager.h"
#include "VideoStabTestSupport.h"

using namespace stab_test;
using mivo_videostab::CApiSingleton;

namespace {

// The library lives in one process-wide singleton, so state left by one test would reach the next.
// Resetting before and after each test gives it an uninitialised library with no handle in use.
class VideoStabApiTest : public testing::Test {
protected:
    void SetUp() override { ResetLibrary(); }
    void TearDown() override { ResetLibrary(); }
    static void ResetLibrary()
    {
        // Goes to the singleton and checks first, because the C call MIVO_VideoStab_UnInit on an
        // uninitialised library is refused and writes a log line.
        if (CApiSingleton::GetInstance().IsInited())
            CApiSingleton::GetInstance().UnInit();
    }
    static EngineHandle StartOne()
    {
        // If Start fails, the caller gets -1, which every per-handle call refuses, rather than a
        // number that could be a live handle. EXPECT is used since ASSERT needs a function
        // returning void.
        EngineHandle h = -1;
        EXPECT_EQ(MIVO_VideoStab_Start(&h), ENH_OK);
        return h;
    }
    static EnhanceResult Frame(EngineHandle h, Picture& in, Picture& out)
    {
        // Only the start address of out is passed, with no size or stride of its own, so out must
        // be built with the same size as in.
        return MIVO_VideoStab_Yuv420(h, in.y(), in.u(), in.v(), in.width, in.height, in.yStride,
                                     in.uvStride, out.data());
    }
};

TEST_F(VideoStabApiTest, InitAndUnInitAlternate)
{
    EXPECT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    const std::string log = Captured([] { EXPECT_EQ(MIVO_VideoStab_Init(), ENH_ERR_ALREADY); });
    ExpectLines(log, {PlainLine("EnhanceApi.h", "MIVO_VideoStab_Init")});
    EXPECT_EQ(MIVO_VideoStab_UnInit(), ENH_OK);
    Captured([] { EXPECT_EQ(MIVO_VideoStab_UnInit(), ENH_ERR_NOT_INIT); });
    EXPECT_EQ(MIVO_VideoStab_Init(), ENH_OK);
}

TEST_F(VideoStabApiTest, EveryCallButInitIsRefusedWhileNotInitialised)
{
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    // The handle is taken while the library is up, so the refusals below come from the missing
    // Init and not from a handle that never existed.
    const EngineHandle h = StartOne();
    ASSERT_EQ(MIVO_VideoStab_UnInit(), ENH_OK);
    Picture pic(16, 16);
    // A marker value: still finding 77 at the end proves that a refused Start leaves the caller's
    // variable alone.
    EngineHandle out = 77;
    const std::string log = Captured([&] {
        EXPECT_EQ(MIVO_VideoStab_Start(&out), ENH_ERR_NOT_INIT);
        EXPECT_EQ(MIVO_VideoStab_SetStabLevel(h, 2), ENH_ERR_NOT_INIT);
        EXPECT_EQ(Frame(h, pic, pic), ENH_ERR_NOT_INIT);
        EXPECT_EQ(MIVO_VideoStab_UnInit(), ENH_ERR_NOT_INIT);
    });
    EXPECT_EQ(out, 77);
    ExpectLines(log, {PlainLine("EnhanceApi.h", "MIVO_VideoStab_Start"),
                      PlainLine("EnhanceApi.h", "MIVO_VideoStab_SetStabLevel"),
                      PlainLine("EnhanceApi.h", "MIVO_VideoStab_Yuv420"),
                      PlainLine("EnhanceApi.h", "MIVO_VideoStab_UnInit")});
}

TEST_F(VideoStabApiTest, TwoStartsGiveTwoIndependentStabilizers)
{
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    EXPECT_EQ(StartOne(), 0);
    EXPECT_EQ(StartOne(), 1);
    // Each keeps its own sequence, of its own size.
    Picture a = FlatPicture(64, 48, 50, 100, 150), outA(64, 48);
    Picture b = FlatPicture(40, 30, 200, 90, 80), outB(40, 30);
    // The calls alternate between the handles, so a sequence shared by both would meet a new size
    // and colour at each call. Flat pictures look the same when shifted, which allows an exact
    // comparison of the last outputs.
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

TEST_F(VideoStabApiTest, StartWithoutOutPointerCreatesNothing)
{
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    const std::string log =
        Captured([] { EXPECT_EQ(MIVO_VideoStab_Start(nullptr), ENH_ERR_PARAM); });
    ExpectLines(log, {PlainLine("EnhanceApi.h", "MIVO_VideoStab_Start")});
    // Handle 0 is still the next one given, so the refused Start took no place in the table.
    EXPECT_EQ(StartOne(), 0);
}

TEST_F(VideoStabApiTest, TheFirstPicturesAreWrittenOut)
{
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    const EngineHandle h = StartOne();
    ASSERT_EQ(MIVO_VideoStab_SetStabLevel(h, 0), ENH_OK);
    const cv::Mat scene = TexturedScene(400, 340, 81);
    Picture first = CutPicture(scene, 10, 10, 352, 288);
    // This cut lies 3 pixels right of and 2 above the first (13 - 10, 8 - 10), so an output held
    // back at the first position would differ from its input.
    Picture second = CutPicture(scene, 13, 8, 352, 288);
    Picture out(352, 288);
    ASSERT_EQ(Frame(h, first, out), ENH_OK);
    EXPECT_TRUE(SamePicture(out, first));
    // n counts calls on this handle; the first picture was call 1.
    for (int n = 2; n <= 5; ++n) {
        ASSERT_EQ(Frame(h, second, out), ENH_OK);
        EXPECT_TRUE(SamePicture(out, second)) << "call " << n;
    }
}

class VideoStabBadHandleTest : public VideoStabApiTest,
                               public testing::WithParamInterface<EngineHandle> {};

TEST_P(VideoStabBadHandleTest, IsRefusedByEveryPerHandleCall)
{
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    // Handle 0 is live, so the refusals depend on the value passed and not on an empty table.
    ASSERT_EQ(StartOne(), 0);
    Picture pic(16, 16);
    const std::string log = Captured([&] {
        EXPECT_EQ(MIVO_VideoStab_SetStabLevel(GetParam(), 1), ENH_ERR_HANDLE);
        EXPECT_EQ(Frame(GetParam(), pic, pic), ENH_ERR_HANDLE);
    });
    // Only the C functions log here: a handle outside the table is turned away before the manager
    // is reached, unlike the free handle in AFreeHandleIsNotReady.
    ExpectLines(log, {PlainLine("EnhanceApi.h", "MIVO_VideoStab_SetStabLevel"),
                      PlainLine("EnhanceApi.h", "MIVO_VideoStab_Yuv420")});
}

INSTANTIATE_TEST_SUITE_P(OutsideTheTable, VideoStabBadHandleTest,
                         testing::Values(-1, -2, 128, INT_MIN, INT_MAX),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so -2
                             // becomes Minus2. The wider type is needed because negating INT_MIN
                             // overflows an int.
                             const long long h = info.param;
                             return (h < 0 ? "Minus" : "") + std::to_string(h < 0 ? -h : h);
                         });

TEST_F(VideoStabApiTest, AFreeHandleIsNotReady)
{
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    ASSERT_EQ(StartOne(), 0);
    Picture pic(16, 16);
    const std::string log = Captured([&] {
        // 7 is inside the table but was never started, so the answer is NOT_READY and not HANDLE.
        EXPECT_EQ(MIVO_VideoStab_SetStabLevel(7, 1), ENH_ERR_NOT_READY);
        EXPECT_EQ(Frame(7, pic, pic), ENH_ERR_NOT_READY);
    });
    // Two lines per call, the manager's before that of the C function that called it.
    ExpectLines(log, {PlainLine("EngineMngr.h", "mivo_videostab::CVideoStabMngr::SetStabLevel"),
                      PlainLine("EnhanceApi.h", "MIVO_VideoStab_SetStabLevel"),
                      PlainLine("EngineMngr.h", "mivo_videostab::CVideoStabMngr::VideoStabYuv420"),
                      PlainLine("EnhanceApi.h", "MIVO_VideoStab_Yuv420")});
}

TEST_F(VideoStabApiTest, ARefusedPictureWritesALineInEachFunction)
{
    ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
    const EngineHandle h = StartOne();
    Picture pic(16, 16);
    const std::string log = Captured([&] {
        // The null output is the only bad argument; the strides 16 and 8 fit a picture 16 wide.
        EXPECT_EQ(MIVO_VideoStab_Yuv420(h, pic.y(), pic.u(), pic.v(), 16, 16, 16, 8, nullptr),
                  ENH_ERR_PARAM);
    });
    // The lines run from the innermost function outwards, as each level logs the failure it got
    // from below.
    ExpectLines(log,
                {EngineLine("init"),
                 EngineLine("videoStabYuv420"),
                 PlainLine("EngineMngr.h", "mivo_videostab::CVideoStabMngr::VideoStabYuv420"),
                 PlainLine("EnhanceApi.h", "MIVO_VideoStab_Yuv420")});
}

} // namespace
