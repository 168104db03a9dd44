// The HD enhancement C interface beyond the handle-frame cases that all three
// libraries share: the sharpen tables, the engine deleter, refused pictures and their
// log lines, grades, threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "HDLibrary.h"
#include "HDReadyApi.h"
#include "HDReadyManager.h"
#include "HDTestSupport.h"
#include "LibraryTest.h"
#include "SharpenTables.h"

using namespace hd_test;
using mivo_HDReady::CApiSingleton;

namespace {

// Exercises the C interface through real handles and compares what comes back with known results:
// table entries with worked numbers, refused pictures with their log lines and an untouched
// output, enhanced pictures with the model byte for byte. Tests that need a handle call Init
// first, then StartOne. Valid pictures go through Enhance, while the refused ones call the
// interface directly so that each argument can be spoiled on its own.
class HDApiTest : public frame_test::LibraryTest<frame_test::HD> {
protected:
    // The output is a single pointer with no strides of its own, so it must have room for all
    // three planes at the input's strides.
    static EnhanceResult Enhance(EngineHandle h, Picture& in, uint8_t* out)
    {
        return MIVO_HDReady_Yuv420(h, in.y(), in.u(), in.v(), in.width, in.height, in.yStride,
                                   in.uvStride, out);
    }
};

// --- Library lifecycle and the engine deleter -------------------------------

TEST_F(HDApiTest, InitBuildsTheSharpenTablesAndUnInitClearsThem)
{
    using namespace mivo_HDReady;
    ASSERT_EQ(MIVO_HDReady_Init(), ENH_OK);
    EXPECT_EQ(sharpenCenterTable[255], 53);
    EXPECT_EQ(sharpenCenterTable[2], 0);  // 0.41 + 0.5
    EXPECT_EQ(sharpenCenterTable[3], 1);  // 0.62 + 0.5
    // 1020 is four samples of 255, the largest sum a picture can give: 1020 x 0.123 = 125.46,
    // which rounds to 125.
    EXPECT_EQ(sharpenEdgeTable[1020], 125);
    // 1023 lies beyond any sum of four samples, yet the table is filled there too: 125.83 rounds
    // to 126.
    EXPECT_EQ(sharpenEdgeTable[1023], 126);
    EXPECT_EQ(sharpenDiagTable[1020], 77);
    EXPECT_EQ(sharpenDiagTable[400], 30);
    for (int i = 0; i < kSharpenSumSize; ++i) {
        ASSERT_EQ(sharpenEdgeTable[i], hd_model::EdgeWeight(i)) << i;
        ASSERT_EQ(sharpenDiagTable[i], hd_model::DiagWeight(i)) << i;
        // The centre table is indexed by one sample and the other two by a sum of four, so it
        // needs its own bound within the shared loop.
        if (i < kSharpenCenterSize) {
            ASSERT_EQ(sharpenCenterTable[i], hd_model::CenterWeight(i)) << i;
        }
    }

    ASSERT_EQ(MIVO_HDReady_UnInit(), ENH_OK);
    // Taking the table by reference keeps its array type, which std::begin and std::end need to
    // find its length.
    auto zero = [](const auto& table) {
        return std::all_of(std::begin(table), std::end(table), [](uint8_t b) { return b == 0; });
    };
    EXPECT_TRUE(zero(sharpenCenterTable));
    EXPECT_TRUE(zero(sharpenEdgeTable));
    EXPECT_TRUE(zero(sharpenDiagTable));
}

TEST_F(HDApiTest, EngineDeleterRefusesNothingAndDeletesAStartedEngine)
{
    auto& mngr = CApiSingleton::GetInstance().GetMngr();
    const std::string log = Captured([&] { EXPECT_EQ(mngr.delEnhancer(nullptr), ENH_ERR_PARAM); });
    ExpectLines(log, {PlainLine("EngineMngr.h", "mivo_HDReady::CHDReadyMngr::delEnhancer")});
    // Ownership passes to delEnhancer below, so the test must not delete the engine itself. It is
    // handed over still started, and that must not cause a log line.
    auto* engine = new mivo_HDReady::DravikEnhancer;
    ASSERT_EQ(engine->start(), ENH_OK);
    EXPECT_EQ(Captured([&] { EXPECT_EQ(mngr.delEnhancer(engine), ENH_OK); }), "");
}

// --- Refused pictures ------------------------------------------------------

struct RefusedFrameCase {
    const char* name;
    bool nullOut, nullY, nullU, nullV;
    // Only the numbers passed to the call; the buffers behind them stay 64 x 32 in every case.
    int width, height, yStride, uvStride;
};
void PrintTo(const RefusedFrameCase& c, std::ostream* os)
{
    *os << c.name;
}
// WithParamInterface adds just the parameter, since HDApiTest already brings the testing::Test
// base that TestWithParam would add a second time.
class HDRefusedFrameTest : public HDApiTest,
                           public testing::WithParamInterface<RefusedFrameCase> {};

TEST_P(HDRefusedFrameTest, WritesOneLinePerFunctionAndLeavesOutUntouched)
{
    const auto& c = GetParam();
    ASSERT_EQ(MIVO_HDReady_Init(), ENH_OK);
    const EngineHandle h = StartOne();
    Picture in(64, 32);
    in.FillNoise(9);
    // The fill value makes a stray write show up in the comparison with the bytes saved before the
    // call.
    Picture out(64, 32, 64, 32, 0x5A);
    const auto before = out.bytes;

    EnhanceResult r = ENH_OK;
    const std::string log = Captured([&] {
        r = MIVO_HDReady_Yuv420(h, c.nullY ? nullptr : in.y(), c.nullU ? nullptr : in.u(),
                                c.nullV ? nullptr : in.v(), c.width, c.height, c.yStride,
                                c.uvStride, c.nullOut ? nullptr : out.data());
    });
    EXPECT_EQ(r, ENH_ERR_PARAM);
    EXPECT_EQ(out.bytes, before);
    // The refusal is logged on its way out, from the engine through the manager to the C function.
    ExpectLines(log, {PlainLine("DravikEnhancer.cpp", "mivo_HDReady::DravikEnhancer::dravikYuv420"),
                      PlainLine("EngineMngr.h", "mivo_HDReady::CHDReadyMngr::HDReadyYuv420"),
                      PlainLine("EnhanceApi.h", "MIVO_HDReady_Yuv420")});
}

// Each case spoils one argument of an otherwise valid call. The stride cases miss by one byte: 63
// for a row of 64, and 31 for a chroma row of 32.
INSTANTIATE_TEST_SUITE_P(
    Frames, HDRefusedFrameTest,
    testing::Values(
        RefusedFrameCase{"NullOut", true, false, false, false, 64, 32, 64, 32},
        RefusedFrameCase{"NullY", false, true, false, false, 64, 32, 64, 32},
        RefusedFrameCase{"NullU", false, false, true, false, 64, 32, 64, 32},
        RefusedFrameCase{"NullV", false, false, false, true, 64, 32, 64, 32},
        RefusedFrameCase{"NegativeWidth", false, false, false, false, -2, 32, 64, 32},
        RefusedFrameCase{"NegativeHeight", false, false, false, false, 64, -1, 64, 32},
        RefusedFrameCase{"NegativeYStride", false, false, false, false, 64, 32, -64, 32},
        RefusedFrameCase{"NegativeUvStride", false, false, false, false, 64, 32, 64, -32},
        RefusedFrameCase{"YStrideShorterThanRow", false, false, false, false, 64, 32, 63, 32},
        RefusedFrameCase{"UvStrideShorterThanRow", false, false, false, false, 64, 32, 64, 31}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Grades ------------------------------------------------------------------

// A picture after a level change is the model's picture at that level's grade,
// and so is every picture after it.
TEST_F(HDApiTest, LevelChangeAppliesFromTheNextPicture)
{
    ASSERT_EQ(MIVO_HDReady_Init(), ENH_OK);
    const EngineHandle h = StartOne();
    Picture in(96, 64);
    FillScene(in, 21);
    const Picture blank(96, 64);
    // A fresh output for each call keeps an earlier picture from hiding bytes that were not
    // written; the model starts from the same blank contents.
    auto enhanced = [&] {
        Picture out(96, 64);
        EXPECT_EQ(Enhance(h, in, out.data()), ENH_OK);
        return out.bytes;
    };
    EXPECT_EQ(enhanced(), ModelResult(in, 5, false, blank.bytes)); // a new handle: grade 5
    // The grade runs 5, 7, 5, 2, 5, so every step differs from the one before and a level change
    // that was ignored cannot go unnoticed.
    for (const auto& [level, grade] : {std::pair{3, 7}, std::pair{4, 5}, std::pair{1, 2},
                                      std::pair{-1, 5}}) {
        ASSERT_EQ(MIVO_HDReady_SetEnhanceGrade(h, level), ENH_OK);
        const auto expected = ModelResult(in, grade, false, blank.bytes);
        EXPECT_EQ(enhanced(), expected) << "level " << level;
        EXPECT_EQ(enhanced(), expected) << "level " << level << ", again";
    }
}

// Pictures on two handles and grade changes on one of them from a third
// thread all succeed, and each picture is one grade's result throughout.
TEST_F(HDApiTest, PicturesAndLevelChangesFromThreeThreads)
{
    ASSERT_EQ(MIVO_HDReady_Init(), ENH_OK);
    const EngineHandle a = StartOne();
    const EngineHandle b = StartOne();
    Picture in(176, 144);
    FillScene(in, 5);
    const Picture blank(176, 144);
    // Levels 0 to 3 give grades 5, 2, 5 and 7, so these are the only possible results. A picture
    // that mixed two grades would match none of them.
    const std::vector<std::vector<uint8_t>> allowed = {ModelResult(in, 2, false, blank.bytes),
                                                       ModelResult(in, 5, false, blank.bytes),
                                                       ModelResult(in, 7, false, blank.bytes)};
    std::atomic<bool> stop{false};
    // Worker threads only count failures; the total is checked once all have been joined.
    std::atomic<int> failures{0};
    auto pictures = [&](EngineHandle h) {
        Picture out(176, 144);
        for (int i = 0; i < 60; ++i) {
            if (Enhance(h, in, out.data()) != ENH_OK ||
                std::find(allowed.begin(), allowed.end(), out.bytes) == allowed.end())
                ++failures;
        }
    };
    std::thread levels([&] {
        for (int level = 0; !stop; level = (level + 1) % 4)
            if (MIVO_HDReady_SetEnhanceGrade(a, level) != ENH_OK)
                ++failures;
    });
    std::thread first(pictures, a);
    std::thread second(pictures, b);
    first.join();
    second.join();
    // Set only after both picture threads have finished, so levels keep changing throughout their
    // work, and before the join, which would otherwise never return.
    stop = true;
    levels.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
