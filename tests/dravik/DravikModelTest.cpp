// The library against the plain model of HD enhancement, byte for byte over
// the whole output buffer, on pseudo-random pictures of many sizes, at every
// grade, into a separate buffer and in place.
#include <gtest/gtest.h>

#include <tuple>

#include "HDReadyApi.h"
#include "HDTestSupport.h"

using namespace hd_test;

namespace {

// Each case builds a picture of one shape, fills it from a fixed seed, works out the expected
// buffer with the model and then runs the library on the same input. The engine is started once
// for the suite and its handle shared by the cases, so each case sets its own grade first. The
// comparison takes in the whole buffer, row padding included.
struct ShapeCase {
    const char* name;
    int width, height, yStride, uvStride;
};
// The library is given level and the model grade: level 1 stands for grade 2, 0 for 5 and 3 for 7.
struct GradeCase {
    const char* name;
    int level, grade;
};
enum class Fill { Noise, Scene };
enum class Mode { Separate, InPlace };

// The PrintTo overloads also supply the parts of the test names, so they may print only letters
// and digits.
void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const GradeCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(Fill f, std::ostream* os)
{
    *os << (f == Fill::Noise ? "Noise" : "Scene");
}
void PrintTo(Mode m, std::ostream* os)
{
    *os << (m == Mode::Separate ? "Separate" : "InPlace");
}

class DravikModelTest
    : public testing::TestWithParam<std::tuple<ShapeCase, GradeCase, Fill, Mode>> {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(MIVO_HDReady_Init(), ENH_OK);
        ASSERT_EQ(MIVO_HDReady_Start(&handle), ENH_OK);
    }
    static void TearDownTestSuite() { MIVO_HDReady_UnInit(); }
    static inline EngineHandle handle = -1;
};

TEST_P(DravikModelTest, AgreesByteForByte)
{
    const auto& [shape, grade, fill, mode] = GetParam();
    Picture in(shape.width, shape.height, shape.yStride, shape.uvStride);
    // The mode is left out of the seed, so both modes get the same picture.
    const uint32_t seed = uint32_t(shape.width * 7919 + shape.height * 31 + grade.grade);
    if (fill == Fill::Noise)
        in.FillNoise(seed);
    else
        FillScene(in, seed);
    ASSERT_EQ(MIVO_HDReady_SetEnhanceGrade(handle, grade.level), ENH_OK);

    if (mode == Mode::Separate) {
        Picture out(shape.width, shape.height, shape.yStride, shape.uvStride, 0x5C);
        // The model starts from the same 0x5C bytes, so bytes neither side writes still compare
        // equal.
        const auto expected = ModelResult(in, grade.grade, false, out.bytes);
        ASSERT_EQ(MIVO_HDReady_Yuv420(handle, in.y(), in.u(), in.v(), in.width, in.height,
                                      in.yStride, in.uvStride, out.data()),
                  ENH_OK);
        EXPECT_EQ(out.bytes, expected);
    } else {
        // Must come before the call, which overwrites the input.
        const auto expected = ModelResult(in, grade.grade, true, in.bytes);
        ASSERT_EQ(MIVO_HDReady_Yuv420(handle, in.y(), in.u(), in.v(), in.width, in.height,
                                      in.yStride, in.uvStride, in.data()),
                  ENH_OK);
        EXPECT_EQ(in.bytes, expected);
    }
}

// In the model, FourRows and OneColumn take the plain copy, ThreeColumns has (3 - 2) / 2 = 0
// blocks, and OddBoth has two row pairs with row 5 copied.
INSTANTIATE_TEST_SUITE_P(
    Pictures, DravikModelTest,
    testing::Combine(
        testing::Values(ShapeCase{"Cif", 352, 288, 352, 176},
                        ShapeCase{"Padded", 100, 60, 112, 64},
                        ShapeCase{"OddWidth", 65, 48, 65, 32},
                        ShapeCase{"OddHeight", 64, 49, 64, 32},
                        ShapeCase{"OddBoth", 33, 7, 40, 20}, ShapeCase{"Smallest", 4, 5, 4, 2},
                        ShapeCase{"ThreeColumns", 3, 8, 3, 1},
                        ShapeCase{"FourRows", 16, 4, 16, 8},
                        ShapeCase{"OneColumn", 1, 12, 2, 1},
                        ShapeCase{"FullHd", 1920, 1080, 1920, 960}),
        testing::Values(GradeCase{"Grade2", 1, 2}, GradeCase{"Grade5", 0, 5},
                        GradeCase{"Grade7", 3, 7}),
        testing::Values(Fill::Noise, Fill::Scene), testing::Values(Mode::Separate, Mode::InPlace)),
    [](const auto& info) {
        const auto& p = info.param;
        return testing::PrintToString(std::get<0>(p)) + "_" +
               testing::PrintToString(std::get<1>(p)) + "_" +
               testing::PrintToString(std::get<2>(p)) + "_" +
               testing::PrintToString(std::get<3>(p));
    });

} // namespace
