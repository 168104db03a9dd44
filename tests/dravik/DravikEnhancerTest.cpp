// DravikEnhancer: grades, colour tables, lifecycle, the mean brightness, the
// flat grey picture, in-place reading order, odd sizes and small pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include "DravikEnhancer.h"
#include "HDTestSupport.h"
#include "SharpenTables.h"

using namespace hd_test;
using mivo_HDReady::DravikEnhancer;
using mivo_HDReady::Yuv420Frame;

namespace {

EnhanceResult Process(DravikEnhancer& e, Picture& in, uint8_t* out)
{
    return e.dravikYuv420(in.y(), in.u(), in.v(), in.width, in.height, in.yStride,
                          in.uvStride, out);
}

// A started engine over the library's sharpen tables.
class StartedEngine : public testing::Test {
protected:
    static void SetUpTestSuite() { mivo_HDReady::initSharpenTables(); }
    static void TearDownTestSuite() { mivo_HDReady::clearSharpenTables(); }
    void SetUp() override { ASSERT_EQ(engine.start(), ENH_OK); }
    DravikEnhancer engine;
};

std::string SignedName(int v)
{
    return (v < 0 ? "Minus" : "") + std::to_string(v < 0 ? -v : v);
}

// --- Grades and colour tables ----------------------------------------------

struct GradeCase {
    int level, grade;
};
class DravikGradeTest : public testing::TestWithParam<GradeCase> {};

TEST_P(DravikGradeTest, LevelSetsTheGrade)
{
    const auto c = GetParam();
    for (int before : {1, 3}) { // start from a grade other than the default
        DravikEnhancer e;
        ASSERT_EQ(e.setEnhanceGrade(before), ENH_OK);
        ASSERT_EQ(e.setEnhanceGrade(c.level), ENH_OK);
        EXPECT_EQ(e.getGrade(), c.grade);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DravikGradeTest,
                         testing::Values(GradeCase{1, 2}, GradeCase{3, 7}, GradeCase{0, 5},
                                         GradeCase{2, 5}, GradeCase{4, 5}, GradeCase{-1, 5}),
                         [](const auto& info) { return SignedName(info.param.level); });

TEST_F(StartedEngine, ColourTablesOfGradeFive)
{
    ASSERT_EQ(engine.getGrade(), 5);
    ASSERT_EQ(engine.makeColorTable(), ENH_OK);
    const uint8_t* gain = engine.gainTable();
    const uint8_t* lut = engine.lutTable();
    EXPECT_EQ(gain[0], 0);     // clamped from -20
    EXPECT_EQ(gain[128], 128);
    EXPECT_EQ(gain[255], 255); // clamped from 274
    EXPECT_EQ(gain[200], 211); // 200 + 72 x 5 / 32
    EXPECT_EQ(gain[60], 49);   // 60 - 68 x 5 / 32 = 49.375
    EXPECT_EQ(lut[128 * 256 + 128], 128);
    EXPECT_EQ(lut[128 * 256 + 0], 0);    // clamped from -29
    EXPECT_EQ(lut[128 * 256 + 200], 216); // 200 + 360 / 22 = 216.4
    EXPECT_EQ(lut[100 * 256 + 90], 87);   // 90 - 50 / 22 = 87.7, towards zero
}

// --- Lifecycle --------------------------------------------------------------

TEST(DravikEngineTest, WorksOnlyWhileStarted)
{
    DravikEnhancer e;
    EXPECT_FALSE(e.isStarted());
    EXPECT_EQ(e.getGrade(), 5);
    EXPECT_EQ(e.lutTable(), nullptr);
    Picture in(16, 16);
    in.FillNoise(5);
    Picture out(16, 16, 16, 8, 0x33);
    const auto before = out.bytes;
    std::string log = Captured([&] {
        EXPECT_EQ(Process(e, in, out.data()), ENH_ERR_NOT_READY);
        EXPECT_EQ(e.stop(), ENH_ERR_NOT_READY);
    });
    ExpectLines(log, {PlainLine("DravikEnhancer.cpp", "mivo_HDReady::DravikEnhancer::dravikYuv420"),
                      PlainLine("DravikEnhancer.cpp", "mivo_HDReady::DravikEnhancer::stop")});
    EXPECT_EQ(out.bytes, before);

    ASSERT_EQ(e.start(), ENH_OK);
    EXPECT_TRUE(e.isStarted());
    EXPECT_NE(e.lutTable(), nullptr);
    log = Captured([&] { EXPECT_EQ(Process(e, in, out.data()), ENH_OK); });
    EXPECT_EQ(log, "");
    EXPECT_NE(out.bytes, before);
    EXPECT_EQ(e.stop(), ENH_OK);
    EXPECT_FALSE(e.isStarted());
    EXPECT_EQ(e.lutTable(), nullptr);
    Captured([&] { EXPECT_EQ(Process(e, in, out.data()), ENH_ERR_NOT_READY); });
}

// --- Mean brightness --------------------------------------------------------

// For 1080 rows the samples lie on rows 0, 108, 109, 217, ..., 544: ten at
// columns k x 192 on the first row of each round, eleven at k x 174 on the next.
TEST_F(StartedEngine, MeanComesFromTheHundredAndFiveSamplesOnly)
{
    const int rows[] = {0, 108, 109, 217, 218, 326, 327, 435, 436, 544};
    for (const auto& [inside, outside] : {std::pair{210, 0}, std::pair{0, 255}}) {
        Picture pic(1920, 1080, 1920, 960, uint8_t(outside));
        for (int i = 0; i < 10; ++i) {
            const bool tens = i % 2 == 0;
            for (int k = 0; k < (tens ? 10 : 11); ++k)
                pic.Y(rows[i], k * (tens ? 192 : 174)) = uint8_t(inside);
        }
        const Yuv420Frame f{pic.y(), pic.u(), pic.v(), 1920, 1080, 1920, 960};
        int mid = -1;
        ASSERT_EQ(engine.estimateMid(&f, &mid), ENH_OK);
        EXPECT_EQ(mid, inside);
    }
}

// --- Flat pictures and in-place reading -------------------------------------

struct SizeCase {
    const char* name;
    int width, height;
};
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}
class DravikFlatTest : public StartedEngine, public testing::WithParamInterface<SizeCase> {};

// Y = 100: s = 200 - 21 - 49 - 30 = 100 and the mean is 100, so every luma
// sample stays 100; chroma 128 stays 128. Both ways, at every grade.
TEST_P(DravikFlatTest, GreyPictureStaysAsItIs)
{
    const auto c = GetParam();
    EXPECT_EQ(mivo_HDReady::sharpenCenterTable[100], 21);
    EXPECT_EQ(mivo_HDReady::sharpenEdgeTable[400], 49);
    EXPECT_EQ(mivo_HDReady::sharpenDiagTable[400], 30);
    for (int level : {1, 2, 3}) {
        engine.setEnhanceGrade(level);
        Picture in(c.width, c.height);
        in.FillFlat(100, 128, 128);
        Picture separate(c.width, c.height, in.yStride, in.uvStride, 0xEE);
        ASSERT_EQ(Process(engine, in, separate.data()), ENH_OK);
        EXPECT_EQ(separate.bytes, in.bytes) << "level " << level;
        Picture inPlace = in;
        ASSERT_EQ(Process(engine, inPlace, inPlace.data()), ENH_OK);
        EXPECT_EQ(inPlace.bytes, in.bytes) << "level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DravikFlatTest,
                         testing::Values(SizeCase{"Cif", 352, 288}, SizeCase{"OddWidth", 65, 40},
                                         SizeCase{"OddHeight", 64, 41},
                                         SizeCase{"Smallest", 4, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// A vertical edge from 60 to 180 at column 32: into a separate buffer every
// neighbour is an input value; in place a block reads the row above and the
// column before it as already enhanced, so values near the edge differ.
TEST_F(StartedEngine, InPlaceDiffersFromSeparateNearAnEdge)
{
    Picture in(64, 32);
    in.FillFlat(60, 128, 128);
    for (int r = 0; r < 32; ++r)
        for (int c = 32; c < 64; ++c)
            in.Y(r, c) = 180;
    Picture separate(64, 32);
    ASSERT_EQ(Process(engine, in, separate.data()), ENH_OK);
    Picture inPlace = in;
    ASSERT_EQ(Process(engine, inPlace, inPlace.data()), ENH_OK);

    // Separate: each row of a flat side is the same, and the edge is steepened.
    for (int r = 1; r < 31; ++r) {
        EXPECT_LT(separate.Y(r, 31), separate.Y(r, 10)) << r;
        EXPECT_GT(separate.Y(r, 32), separate.Y(r, 50)) << r;
        for (int c = 0; c < 64; ++c)
            ASSERT_EQ(separate.Y(r, c), separate.Y(1, c)) << r << "," << c;
    }
    int differing = 0;
    for (int r = 1; r < 31; ++r)
        for (int c = 30; c < 34; ++c)
            differing += inPlace.Y(r, c) != separate.Y(r, c);
    EXPECT_GT(differing, 0);
    EXPECT_EQ(inPlace.bytes, ModelResult(in, 5, true, in.bytes));
    EXPECT_EQ(separate.bytes, ModelResult(in, 5, false, Picture(64, 32).bytes));
}

// --- Odd sizes and small pictures -------------------------------------------

class DravikCoverageTest : public StartedEngine, public testing::WithParamInterface<SizeCase> {};

// Every sample of the picture is written, whatever the output held before: the
// last column of an odd width and row h - 2 of an odd height come from the
// input.
TEST_P(DravikCoverageTest, WritesEverySampleOfThePicture)
{
    const auto c = GetParam();
    Picture in(c.width, c.height);
    in.FillNoise(uint32_t(c.width * 1000 + c.height));
    Picture zeros(c.width, c.height, in.yStride, in.uvStride, 0x00);
    Picture ones(c.width, c.height, in.yStride, in.uvStride, 0xFF);
    ASSERT_EQ(Process(engine, in, zeros.data()), ENH_OK);
    ASSERT_EQ(Process(engine, in, ones.data()), ENH_OK);
    EXPECT_EQ(zeros.bytes, ones.bytes);
    if (c.width % 2) {
        for (int r = 0; r < c.height; ++r)
            EXPECT_EQ(zeros.Y(r, c.width - 1), in.Y(r, c.width - 1)) << "row " << r;
    }
    if (c.height % 2) {
        for (int col = 0; col < c.width; ++col)
            EXPECT_EQ(zeros.Y(c.height - 2, col), in.Y(c.height - 2, col)) << "column " << col;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DravikCoverageTest,
                         testing::Values(SizeCase{"Even", 40, 30}, SizeCase{"OddWidth", 41, 30},
                                         SizeCase{"OddHeight", 40, 31},
                                         SizeCase{"OddBoth", 41, 31},
                                         SizeCase{"ThreeByFive", 3, 5},
                                         SizeCase{"FiveBySeven", 5, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

class DravikSmallTest : public StartedEngine, public testing::WithParamInterface<SizeCase> {};

// Too small to sample (fewer than 5 rows) or to copy the edge columns (fewer
// than 2 columns): the picture is copied unchanged.
TEST_P(DravikSmallTest, IsCopiedUnchanged)
{
    const auto c = GetParam();
    Picture in(c.width, c.height, c.width + 3, c.width / 2 + 2);
    in.FillNoise(uint32_t(c.width + 31 * c.height));
    Picture out(c.width, c.height, in.yStride, in.uvStride, 0xA5);
    const std::string log = Captured([&] { EXPECT_EQ(Process(engine, in, out.data()), ENH_OK); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(out.bytes, in.bytes);
    Picture inPlace = in;
    EXPECT_EQ(Process(engine, inPlace, inPlace.data()), ENH_OK);
    EXPECT_EQ(inPlace.bytes, in.bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DravikSmallTest,
                         testing::Values(SizeCase{"OnePixel", 1, 1},
                                         SizeCase{"OneColumn", 1, 12},
                                         SizeCase{"OneRow", 12, 1}, SizeCase{"FourRows", 64, 4},
                                         SizeCase{"NoColumns", 0, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartedEngine, StepsRefuseWhatTheyCannotWorkOn)
{
    Picture pic(16, 4);
    const Yuv420Frame shortFrame{pic.y(), pic.u(), pic.v(), 16, 4, 16, 8};
    int mid = 7;
    const std::string log = Captured([&] {
        EXPECT_EQ(engine.estimateMid(nullptr, &mid), ENH_ERR_PARAM);
        EXPECT_EQ(engine.estimateMid(&shortFrame, &mid), ENH_ERR_PARAM);
        EXPECT_EQ(engine.contrastEnhancer(nullptr, pic.data(), 0), ENH_ERR_PARAM);
        EXPECT_EQ(engine.contrastEnhancer(&shortFrame, nullptr, 0), ENH_ERR_PARAM);
    });
    EXPECT_EQ(mid, 7);
    const std::string estimate = PlainLine("DravikEnhancer.cpp",
                                           "mivo_HDReady::DravikEnhancer::estimateMid");
    const std::string enhance = PlainLine("DravikEnhancer.cpp",
                                          "mivo_HDReady::DravikEnhancer::contrastEnhancer");
    ExpectLines(log, {estimate, estimate, enhance, enhance});
}

} // namespace
