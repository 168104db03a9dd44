// The stabilizer engine: lifecycle, levels, decimation, half size, the ring's
// timing, the shift and its bound, refusals and starting over.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "VideoStabTestSupport.h"
#include "stabilizer.h"

using namespace mivo_videostab;
using namespace stab_test;

namespace {

// One set of strides goes to the engine and nothing describes out, so out must be built with the
// same width, height and strides as any picture that is expected to be accepted.
EnhanceResult Feed(MivoStabilizer& s, Picture& in, Picture& out)
{
    return s.videoStabYuv420(in.y(), in.u(), in.v(), in.width, in.height, in.yStride,
                             in.uvStride, out.data());
}

// Mean absolute luma difference over the picture less a margin.
double CentralDifference(Picture& a, Picture& b, int margin)
{
    // The rectangle is taken from a alone, so b must be at least as large. The L1 norm is a sum of
    // absolute differences; divided by the area it becomes grey levels per pixel, whatever the
    // picture size.
    const cv::Rect inner(margin, margin, a.width - 2 * margin, a.height - 2 * margin);
    return cv::norm(LumaOf(a)(inner), LumaOf(b)(inner), cv::NORM_L1) / double(inner.area());
}

// The shift that a translation matrix undoes: minus its third column.
cv::Point2f ShiftOf(const cv::Mat& T)
{
    // T has to be CV_32F for at<float>. A picture that moved by (3, -2) is corrected by a third
    // column of (-3, 2), which comes back here as (3, -2), in analysis pixels.
    return {-T.at<float>(0, 2), -T.at<float>(1, 2)};
}

// Every TEST_F gets its own engine, already started, so no ring position, reference or level
// carries over from one test to the next.
class StabilizerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(s.start(), ENH_OK); }
    MivoStabilizer s;
};

// --- Lifecycle and levels ---------------------------------------------------

TEST(StabilizerLifecycleTest, StartStopAndPicturesFollowTheState)
{
    MivoStabilizer s;
    Picture in = FlatPicture(32, 32, 80, 120, 130), out(32, 32);
    // Calls are made in an order that meets each state twice where it matters: before start,
    // started, started again, stopped, stopped again. The three accepted calls have no line in the
    // expected log; the five refused ones have one each, in call order.
    const std::string log = Captured([&] {
        EXPECT_EQ(Feed(s, in, out), ENH_ERR_NOT_READY);
        EXPECT_EQ(s.stop(), ENH_ERR_NOT_READY);
        EXPECT_EQ(s.start(), ENH_OK);
        EXPECT_EQ(s.start(), ENH_ERR_ALREADY);
        EXPECT_EQ(Feed(s, in, out), ENH_OK);
        EXPECT_EQ(s.stop(), ENH_OK);
        EXPECT_EQ(s.stop(), ENH_ERR_NOT_READY);
        EXPECT_EQ(Feed(s, in, out), ENH_ERR_NOT_READY);
    });
    ExpectLines(log, {EngineLine("videoStabYuv420"),
                      EngineLine("stop"),
                      EngineLine("start"),
                      EngineLine("stop"),
                      EngineLine("videoStabYuv420")});
    // The accepted 32 x 32 picture had needed 32 x 32 x 3 = 3072 bytes per buffer; stop takes the
    // size back to 0.
    EXPECT_EQ(s.getBufferSize(), 0);
    // A new start begins from the empty state.
    ASSERT_EQ(s.start(), ENH_OK);
    EXPECT_EQ(Feed(s, in, out), ENH_OK);
    EXPECT_TRUE(SamePicture(in, out));
}

struct LevelCase {
    int level;
    float ratio;
};

class StabLevelTest : public testing::TestWithParam<LevelCase> {};

// A level can be set on an engine that was not started, but start overwrites it. Code that wants
// another level than 2 must therefore set it after start, as the tests below do.
TEST_P(StabLevelTest, SetsTheShiftRatio)
{
    MivoStabilizer s;
    EXPECT_EQ(s.setStabLevel(GetParam().level), ENH_OK);
    // Exact comparison of floats holds here because the ratio is a stored constant, not a computed
    // value.
    EXPECT_EQ(s.getShiftRatio(), GetParam().ratio);
    // start puts back the ratio of level 2.
    ASSERT_EQ(s.start(), ENH_OK);
    EXPECT_EQ(s.getShiftRatio(), 0.1f);
    EXPECT_EQ(s.setStabLevel(GetParam().level), ENH_OK);
    EXPECT_EQ(s.getShiftRatio(), GetParam().ratio);
}

// Levels outside 0 to 4, here 7 and -1, are not refused: they return ENH_OK and give the ratio of
// level 2.
INSTANTIATE_TEST_SUITE_P(Levels, StabLevelTest,
                         testing::Values(LevelCase{0, 0.2f}, LevelCase{1, 0.15f},
                                         LevelCase{2, 0.1f}, LevelCase{3, 0.05f},
                                         LevelCase{4, 0.01f}, LevelCase{7, 0.1f},
                                         LevelCase{-1, 0.1f}),
                         [](const auto& info) {
                             const int l = info.param.level;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so -1 becomes "Minus1".
                             return (l < 0 ? "Minus" : "") + std::to_string(l < 0 ? -l : l);
                         });

// --- Decimation -------------------------------------------------------------

struct DecimCase {
    int width, height;
    bool decimated;
    // Stays 1 when the size is not decimated.
    int factor;
};

class JudgePyrDownTest : public testing::TestWithParam<DecimCase> {};

TEST_P(JudgePyrDownTest, SubsamplesByTheFactorOfTheSize)
{
    const auto& c = GetParam();
    // The engine is not started: judgePyrDown works on its own and leaves its factor in the
    // object.
    MivoStabilizer s;
    // A luma plane with a padded row step.
    cv::Mat storage(c.height, c.width + 7, CV_8UC1);
    cv::randu(storage, 0, 256);
    // A view into the wider storage, so rows lie width + 7 bytes apart. Reading the plane as if it
    // were packed would drift by 7 pixels a row and fail the comparison below.
    const cv::Mat src = storage(cv::Rect(0, 0, c.width, c.height));
    cv::Mat dst;
    // Begins as the opposite of the expected answer, so a call that leaves the flag unwritten
    // fails.
    bool decimated = !c.decimated;
    ASSERT_EQ(s.judgePyrDown(src, dst, &decimated), ENH_OK);
    EXPECT_EQ(decimated, c.decimated);
    EXPECT_EQ(s.getDecimFactor(), c.factor);
    if (!c.decimated)
        return;
    // The division drops the remainder: 1280 / 3 gives 426 columns, and the last two source
    // columns are left out.
    ASSERT_EQ(dst.cols, c.width / c.factor);
    ASSERT_EQ(dst.rows, c.height / c.factor);
    // Reduction is plain picking, with no averaging: at factor 3, output pixel (1, 2) is source
    // pixel (3, 6). Random content makes a smoothed or shifted result show up at once.
    for (int r = 0; r < dst.rows; ++r)
        for (int col = 0; col < dst.cols; ++col)
            ASSERT_EQ(dst.at<uint8_t>(r, col), src.at<uint8_t>(r * c.factor, col * c.factor));
}

// 479 x 359 and 480 x 360 lie on either side of the change from 1 to 2. At 319 x 1080 the height
// is ample but the width is not, and the picture keeps its full size.
INSTANTIATE_TEST_SUITE_P(Sizes, JudgePyrDownTest,
                         testing::Values(DecimCase{352, 288, false, 1},
                                         DecimCase{479, 359, false, 1},
                                         DecimCase{480, 360, true, 2},
                                         DecimCase{704, 576, true, 2},
                                         DecimCase{1280, 720, true, 3},
                                         DecimCase{1920, 1080, true, 5},
                                         DecimCase{319, 1080, false, 1}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// The engine analyses a single grey channel, so an image without pixels and one with three
// channels are both turned down, with one log line apiece.
TEST(JudgePyrDownRefusalTest, RefusesEmptyAndColourImages)
{
    MivoStabilizer s;
    cv::Mat dst;
    bool decimated = false;
    const std::string log = Captured([&] {
        EXPECT_EQ(s.judgePyrDown(cv::Mat(), dst, &decimated), ENH_ERR_PARAM);
        EXPECT_EQ(s.judgePyrDown(cv::Mat(480, 640, CV_8UC3), dst, &decimated), ENH_ERR_PARAM);
    });
    EXPECT_EQ(Lines(log).size(), 2u);
}

// --- The ring's timing --------------------------------------------------------

struct RingCase {
    const char* name;
    int width, height;
    bool halfSize;
};

void PrintTo(const RingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs 26 calls so that the 11 positions wrap twice, on calls 12 and 23; an error in the modulo
// arithmetic would bring out the wrong picture there.
class RingTimingTest : public testing::TestWithParam<RingCase> {};

// Flat pictures have no corners, so every correction is the identity and each
// output is exactly the picture the ring gives out.
TEST_P(RingTimingTest, OutputsTheStatedPictureOnEveryCall)
{
    const auto& c = GetParam();
    MivoStabilizer s;
    ASSERT_EQ(s.start(), ENH_OK);
    std::vector<Picture> pics;
    // Grey runs from 17 to 192, one chroma plane from 61 to 86 and the other from 199 down to 174.
    // Nothing overflows a byte and no two pictures are alike, so a match identifies the picture.
    for (int n = 1; n <= 26; ++n)
        pics.push_back(FlatPicture(c.width, c.height, uint8_t(10 + 7 * n), uint8_t(60 + n),
                                   uint8_t(200 - n)));
    for (int n = 1; n <= 26; ++n) {
        // A fresh output per call, so that what an earlier call wrote cannot pass for this one's
        // result.
        Picture out(c.width, c.height);
        ASSERT_EQ(Feed(s, pics[size_t(n - 1)], out), ENH_OK) << "call " << n;
        // Call 1 gives picture 1; calls 2 to 7 picture 2 (it shares buffer 0 with
        // the first); from call 8 on, picture n - 5.
        const int expected = n == 1 ? 1 : n <= 7 ? 2 : n - 5;
        // On call 12 the expected picture is 12 - 5 = 7. Calls 6 and 7 both show picture 2, since
        // picture 1 is no longer in buffer 0 when its turn comes.
        EXPECT_TRUE(SamePicture(out, pics[size_t(expected - 1)])) << "call " << n;
        if (n == 1) {
            EXPECT_EQ(s.isHalfSize(), c.halfSize);
        }
    }
}

// The half-size case can still be compared exactly: the mean of four equal pixels is that value,
// and enlarging a flat image leaves it flat.
INSTANTIATE_TEST_SUITE_P(Sizes, RingTimingTest,
                         testing::Values(RingCase{"Cif", 352, 288, false},
                                         RingCase{"D1Decimated", 704, 576, false},
                                         RingCase{"OddSize", 101, 77, false},
                                         RingCase{"Hd720HalfSize", 1280, 720, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StabilizerTest, WritesOutPositionsFiveBehindTheNewest)
{
    Picture in = FlatPicture(64, 48, 90, 128, 128), out(64, 48);
    for (int n = 1; n <= 14; ++n) {
        ASSERT_EQ(Feed(s, in, out), ENH_OK);
        // Positions count from 0 and wrap after 10: call 11 is at 10, call 12 at 0 again.
        EXPECT_EQ(s.getRingPos(), (n - 1) % 11) << "call " << n;
        // Before call 6 there is no position five back. On call 14 the newest is at 13 % 11 = 2
        // and the output at 8, which is 2 - 5 taken modulo 11.
        if (n >= 6) {
            EXPECT_EQ(s.getOutIndex(), (n - 6) % 11) << "call " << n;
        }
    }
}

// --- Half size ----------------------------------------------------------------

struct HalfCase {
    int width, height;
    bool half;
};

class HalfSizeTest : public testing::TestWithParam<HalfCase> {};

TEST_P(HalfSizeTest, IsChosenFrom1280ColumnsOr720Rows)
{
    const auto& c = GetParam();
    MivoStabilizer s;
    ASSERT_EQ(s.start(), ENH_OK);
    Picture in(c.width, c.height), out(c.width, c.height);
    in.FillNoise(31);
    ASSERT_EQ(Feed(s, in, out), ENH_OK);
    EXPECT_EQ(s.isHalfSize(), c.half);
    const int full = c.width * c.height * 3;
    // Bytes in one buffer, three per pixel. Halving both dimensions leaves a quarter: 1280 x 480 x
    // 3 = 1843200 becomes 460800.
    EXPECT_EQ(s.getBufferSize(), c.half ? full / 4 : full);
}

// Either limit alone is enough: 1280 x 480 qualifies by width, 640 x 720 by height, while 1279 x
// 719 misses both by one.
INSTANTIATE_TEST_SUITE_P(Sizes, HalfSizeTest,
                         testing::Values(HalfCase{1279, 719, false}, HalfCase{1280, 480, true},
                                         HalfCase{640, 720, true}, HalfCase{704, 576, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST_F(StabilizerTest, HalfSizeOutputIsTheEnlargedBlockMeans)
{
    // Strides of 1300 and 650 leave padding after every row, so the halving and the enlarging are
    // also tried on planes that are not packed. Being the first picture, it gets no correction,
    // and the output shows the resizing alone.
    Picture in(1280, 720, 1300, 650), out(1280, 720, 1300, 650);
    in.FillNoise(32);
    ASSERT_EQ(Feed(s, in, out), ENH_OK);
    cv::Mat means(360, 640, CV_8UC1);
    for (int i = 0; i < 360; ++i)
        for (int j = 0; j < 640; ++j) {
            // The mean is cut off, not rounded: 10 + 11 + 11 + 11 = 43, and 43 >> 2 is 10. A
            // rounding average would differ by one in many blocks and fail the exact comparison.
            const int sum = in.Y(2 * i, 2 * j) + in.Y(2 * i, 2 * j + 1) + in.Y(2 * i + 1, 2 * j) +
                            in.Y(2 * i + 1, 2 * j + 1);
            means.at<uint8_t>(i, j) = uint8_t(sum >> 2);
        }
    cv::Mat enlarged;
    // The expected picture must be enlarged with the same OpenCV call and interpolation as the
    // engine's output, since the maximum difference allowed is 0.
    cv::resize(means, enlarged, cv::Size(1280, 720), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(cv::norm(enlarged, LumaOf(out), cv::NORM_INF), 0.0);
    // A 4:2:0 chroma plane of a 1280 x 720 picture is already 640 x 360, so it comes through
    // halving unchanged.
    for (int i = 0; i < 360; ++i)
        for (int j = 0; j < 640; ++j) {
            ASSERT_EQ(out.U(i, j), in.U(i, j));
            ASSERT_EQ(out.V(i, j), in.V(i, j));
        }
}

// --- Motion ---------------------------------------------------------------------

TEST_F(StabilizerTest, StillSceneIsOutputAsItIs)
{
    const cv::Mat scene = TexturedScene(800, 660, 41);
    Picture in = CutPicture(scene, 20, 20, 704, 576), out(704, 576);
    for (int n = 1; n <= 14; ++n) {
        ASSERT_EQ(Feed(s, in, out), ENH_OK);
        // The first picture has nothing before it to be compared with, so there is no shift or
        // motion to check until call 2.
        if (n >= 2) {
            const cv::Point2f shift = ShiftOf(s.translationOf(s.getRingPos()));
            // Measured on the image decimated by 2, so 0.02 here is 0.04 of a full-size pixel.
            EXPECT_NEAR(shift.x, 0.f, 0.02f) << "call " << n;
            EXPECT_NEAR(shift.y, 0.f, 0.02f) << "call " << n;
            // The entry before the newest position holds the motion that leads to it. On call 12
            // the ring position is 0 and the index passed is -1, so the test relies on motionAt
            // accepting a position below 0.
            const cv::Mat& motion = s.motionAt(s.getRingPos() - 1);
            EXPECT_LT(cv::norm(motion, cv::Mat::eye(3, 3, CV_32F), cv::NORM_INF), 0.02)
                << "call " << n;
        }
    }
    // Tracking noise may still cause a tiny resampling, so the output is held to half a grey level
    // on average instead of exact equality.
    EXPECT_LT(CentralDifference(in, out, 8), 0.5);
}

TEST_F(StabilizerTest, AMovedPictureIsMovedBackOntoTheReference)
{
    const cv::Mat scene = TexturedScene(800, 660, 42);
    Picture still = CutPicture(scene, 40, 40, 704, 576);
    // Picture 9 shows the scene moved by (6, -4) full-size pixels, which is
    // (3, -2) on the analysis image (factor 2).
    Picture moved = CutPicture(scene, 40 - 6, 40 + 4, 704, 576);
    Picture out(704, 576);
    // Fourteen calls are needed because picture 9 comes out five calls after it goes in. Its
    // neighbours in the smoothing window are all still, so the smoothed path hardly follows the
    // jump and nearly all of it is undone.
    for (int n = 1; n <= 14; ++n) {
        ASSERT_EQ(Feed(s, n == 9 ? moved : still, out), ENH_OK);
        if (n == 9) {
            const cv::Point2f shift = ShiftOf(s.translationOf(s.getRingPos()));
            // Taking the window 6 pixels further left makes the content appear 6 to the right,
            // hence a positive x. The default bound at this size is 17.6 across and 14.4 down, so
            // neither component is cut.
            EXPECT_NEAR(shift.x, 3.f, 0.1f);
            EXPECT_NEAR(shift.y, -2.f, 0.1f);
        }
    }
    // Call 14 outputs picture 9, moved back.
    ASSERT_GT(CentralDifference(moved, still, 32), 10.0);
    // The margin of 32 leaves out the strip at the edge that moving the picture back exposes. The
    // check before it shows that the two inputs differ clearly, so a small difference here can't
    // come from a scene too plain to tell.
    EXPECT_LT(CentralDifference(out, still, 32), 2.0);
}

struct BoundCase {
    int level;
    cv::Point2f expected; // for a shift of (12, -10) analysis pixels
};

class ShiftBoundTest : public testing::TestWithParam<BoundCase> {};

// For 704 x 576 pictures (factor 2, analysis image 352 x 288) the bound is
// 352 x ratio / 2 across and 288 x ratio / 2 down.
TEST_P(ShiftBoundTest, BoundsTheMeanShiftByLevel)
{
    MivoStabilizer s;
    ASSERT_EQ(s.start(), ENH_OK);
    // Has to follow start, which would put the ratio back to 0.1.
    s.setStabLevel(GetParam().level);
    // The pixels of full are never set, and the reduced image is not used: the call is made to
    // leave the engine with factor 2, the setting for which the expected bounds are given.
    cv::Mat full(576, 704, CV_8UC1), analysis;
    bool decimated = false;
    ASSERT_EQ(s.judgePyrDown(full, analysis, &decimated), ENH_OK);
    ASSERT_EQ(s.getDecimFactor(), 2);

    const cv::Mat scene = TexturedScene(420, 360, 43);
    const cv::Mat ref = scene(cv::Rect(30, 30, 352, 288)).clone();
    // The window starts 12 columns to the left and 10 rows lower than the reference's, so the
    // content moves by (12, -10). Both windows stay inside the 420 x 360 scene, and no filled
    // border disturbs the tracking.
    const cv::Mat cur = scene(cv::Rect(30 - 12, 30 + 10, 352, 288)).clone();
    std::vector<cv::Point2f> points0, points1;
    // Starts far from any expected value, so a call that returns ENH_OK without writing the shift
    // fails.
    cv::Point2f shift(99.f, 99.f);
    ASSERT_EQ(s.estimateTranslation(ref, cur, points0, points1, &shift), ENH_OK);
    EXPECT_GT(points0.size(), 50u);
    EXPECT_EQ(points0.size(), points1.size());
    // A bounded component is the bound itself; a free one the tracked mean.
    const cv::Point2f e = GetParam().expected;
    // An expected x below the true 12 means that the bound cut it. Level 3 gives 352 x 0.05 / 2 =
    // 8.8, compared as a computed float; at levels 0 to 2 the value is a tracked mean and gets a
    // tolerance of 0.2.
    if (e.x < 12.f)
        EXPECT_FLOAT_EQ(shift.x, e.x);
    else
        EXPECT_NEAR(shift.x, e.x, 0.2f);
    // Mirrored for y, which is negative: a bounded value is the larger one, such as -7.2 against
    // -10.
    if (e.y > -10.f)
        EXPECT_FLOAT_EQ(shift.y, e.y);
    else
        EXPECT_NEAR(shift.y, e.y, 0.2f);
}

INSTANTIATE_TEST_SUITE_P(Levels, ShiftBoundTest,
                         testing::Values(BoundCase{0, {12.f, -10.f}},   // 35.2 x 28.8
                                         BoundCase{1, {12.f, -10.f}},   // 26.4 x 21.6
                                         BoundCase{2, {12.f, -10.f}},   // 17.6 x 14.4
                                         BoundCase{3, {8.8f, -7.2f}},   // 8.8 x 7.2
                                         BoundCase{4, {1.76f, -1.44f}}), // 1.76 x 1.44
                         [](const auto& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

struct ToleranceCase {
    const char* name;
    float mean, lim, expected;
};

void PrintTo(const ToleranceCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoundToleranceTest : public testing::TestWithParam<ToleranceCase> {};

TEST_P(BoundToleranceTest, LeavesAThousandthOfAPixel)
{
    // An excess of up to 0.001 is let through unchanged: 17.6005 is 0.0005 over 17.6 and stays,
    // 17.602 is 0.002 over and becomes 17.6. The result is one of the two arguments or the negated
    // limit, so exact equality is right.
    EXPECT_EQ(MivoStabilizer::boundShift(GetParam().mean, GetParam().lim), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, BoundToleranceTest,
    testing::Values(ToleranceCase{"Inside", 3.f, 17.6f, 3.f},
                    ToleranceCase{"JustAboveKept", 17.6005f, 17.6f, 17.6005f},
                    ToleranceCase{"AboveBounded", 17.602f, 17.6f, 17.6f},
                    ToleranceCase{"JustBelowKept", -17.6005f, 17.6f, -17.6005f},
                    ToleranceCase{"BelowBounded", -17.602f, 17.6f, -17.6f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StabilizerPanTest, APanBeyondTheBoundIsFollowedOneBoundBehind)
{
    MivoStabilizer s;
    ASSERT_EQ(s.start(), ENH_OK);
    s.setStabLevel(4); // 1.76 analysis pixels across for 704 x 576
    const cv::Mat scene = TexturedScene(900, 640, 44);
    Picture out(704, 576);
    // The window ends at x = 74 on the last call and 74 + 704 = 778 is within the 900 columns, so
    // real content fills every picture of the pan.
    for (int n = 1; n <= 9; ++n) {
        // The scene moves 6 full-size (3 analysis) pixels left per picture.
        Picture in = CutPicture(scene, 20.f + 6.f * float(n), 30.f, 704, 576);
        ASSERT_EQ(Feed(s, in, out), ENH_OK);
        if (n >= 2) {
            const cv::Point2f shift = ShiftOf(s.translationOf(s.getRingPos()));
            // The content moves 3 analysis pixels left per picture, more than 352 x 0.01 / 2 =
            // 1.76, so the shift sits at the bound from the second picture on. Only float error is
            // tolerated here; y is not bounded and keeps the wider tracking tolerance.
            EXPECT_NEAR(shift.x, -1.76f, 1e-4f) << "call " << n;
            EXPECT_NEAR(shift.y, 0.f, 0.2f) << "call " << n;
        }
    }
}

// --- Smoothing ------------------------------------------------------------------

// The motion from ring position from to position to, as products of the ring's
// entries (inverted when going back), positions taken modulo 11.
cv::Mat_<double> RingMotion(int from, int to, const std::vector<cv::Mat>& motions)
{
    // Works in double precision so that the reference result has far less rounding than the float
    // matrices under test.
    cv::Mat_<double> M = cv::Mat_<double>::eye(3, 3);
    for (int i = std::min(from, to); i < std::max(from, to); ++i) {
        cv::Mat_<double> step;
        // Entry i is the motion from position i to i + 1. The double modulo also maps negative
        // numbers into the ring: 12 gives 1 and -1 gives 10.
        motions[size_t((i % 11 + 11) % 11)].convertTo(step, CV_64F);
        // Later steps multiply from the left: from 5 to 7 the product is entry 6 times entry 5.
        // With matrices that don't commute the other order gives another motion.
        M = step * M;
    }
    // The loop runs upward whichever way the caller goes, so 7 to 5 is the inverse of 5 to 7.
    // Equal positions skip the loop and give the identity.
    return from <= to ? M : cv::Mat_<double>(M.inv());
}

class SmoothMotionTest : public testing::TestWithParam<int> {};

// The window runs from max(index - 5, 0) to index + 5 with weights exp(-k^2 / 5)
// (standard deviation the square root of the radius), wrapping above 10.
TEST_P(SmoothMotionTest, AveragesTheWindowOfOpenCv24)
{
    const int index = GetParam();
    std::vector<cv::Mat> motions;
    // Every entry has its own translation, so a wrong index changes the mean. The small term at
    // (0, 1) keeps the matrices from commuting, as pure translations would, which exposes a wrong
    // order of multiplication.
    for (int p = 0; p < 11; ++p) {
        cv::Mat_<float> m = cv::Mat_<float>::eye(3, 3);
        m(0, 2) = float(p + 1);
        m(1, 2) = float((p * 7) % 5) - 2.f;
        m(0, 1) = 0.001f * float(p);
        motions.push_back(m);
    }
    cv::videostab::GaussianMotionFilter filter;
    filter.setParams(MivoStabilizer::kFilterRadius);

    cv::Mat_<double> expected = cv::Mat_<double>::zeros(3, 3);
    double sum = 0.0;
    // Clipped at 0 below but not above: index 2 averages positions 0 to 7, while index 7 averages
    // 2 to 12, where 11 and 12 are read from entries 0 and 1.
    for (int i = std::max(index - 5, 0); i <= index + 5; ++i) {
        // The weight is 1 at the index itself, about 0.82 one step away and about 0.007 at five
        // steps.
        const double w = std::exp(-double((i - index) * (i - index)) / 5.0);
        expected += w * RingMotion(index, i, motions);
        sum += w;
    }
    // Dividing by the weights actually used keeps the result a true mean when the window is
    // clipped; at index 0 it has 6 entries instead of 11.
    expected /= sum;
    const cv::Mat S = smoothMotion(filter, index, motions);
    ASSERT_EQ(S.type(), CV_32F);
    cv::Mat_<double> got;
    S.convertTo(got, CV_64F);
    EXPECT_LT(cv::norm(got, expected, cv::NORM_INF), 1e-3) << got << "\n" << expected;
}

// Position 0 and 2 clip the window below, 5 fits it exactly into 0 to 10, and 7 and 10 wrap above.
INSTANTIATE_TEST_SUITE_P(Positions, SmoothMotionTest, testing::Values(0, 2, 5, 7, 10),
                         [](const auto& info) { return "Position" + std::to_string(info.param); });

// --- Refusals -------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    int width, height, yStride, uvStride;
    bool nullOut, nullPlane;
    EnhanceResult result;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, LeavesTheOutputAlone)
{
    const auto& c = GetParam();
    MivoStabilizer s;
    ASSERT_EQ(s.start(), ENH_OK);
    // The real picture is 64 x 64 whatever size the case states, so the sizes and strides passed
    // below are claims that the engine must turn down from the numbers alone.
    Picture in(64, 64), out(64, 64, 64, 32, 0x77);
    in.FillNoise(51);
    const auto before = out.bytes;
    EnhanceResult r = ENH_OK;
    Captured([&] {
        r = s.videoStabYuv420(c.nullPlane ? nullptr : in.y(), in.u(), in.v(), c.width, c.height,
                              c.yStride, c.uvStride, c.nullOut ? nullptr : out.data());
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(out.bytes, before);
    // A refusal must not leave a buffer size behind that a later picture would be measured
    // against.
    EXPECT_EQ(s.getBufferSize(), 0);
}

// Sixteen columns need a luma stride of at least 16 and a chroma stride of at least 8, so 15 and 7
// are each one short. The large case fails on the buffer: 30000 x 30000 x 3 = 2700000000 is above
// the 2147483647 an int can hold.
INSTANTIATE_TEST_SUITE_P(
    Pictures, RefusalTest,
    testing::Values(RefusalCase{"WidthOne", 1, 16, 1, 0, false, false, ENH_ERR_PARAM},
                    RefusalCase{"HeightOne", 16, 1, 16, 8, false, false, ENH_ERR_PARAM},
                    RefusalCase{"ShortLumaStride", 16, 16, 15, 8, false, false, ENH_ERR_PARAM},
                    RefusalCase{"ShortChromaStride", 16, 16, 16, 7, false, false, ENH_ERR_PARAM},
                    RefusalCase{"NegativeWidth", -16, 16, 16, 8, false, false, ENH_ERR_PARAM},
                    RefusalCase{"NegativeStride", 16, 16, -16, 8, false, false, ENH_ERR_PARAM},
                    RefusalCase{"NullOut", 16, 16, 16, 8, true, false, ENH_ERR_PARAM},
                    RefusalCase{"NullPlane", 16, 16, 16, 8, false, true, ENH_ERR_PARAM},
                    RefusalCase{"TooLargeForAnInt", 30000, 30000, 30000, 15000, false, false,
                                ENH_ERR_PARAM},
                    // Nothing to pack, so no buffer: the packer refuses.
                    RefusalCase{"WidthZero", 0, 16, 0, 0, false, false, ENH_ERR_SYSTEM},
                    RefusalCase{"HeightZero", 16, 0, 16, 8, false, false, ENH_ERR_SYSTEM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StabilizerTest, RefusedFrameWritesOneLineInEachFunction)
{
    Picture in(16, 16);
    const std::string log = Captured([&] {
        EXPECT_EQ(s.videoStabYuv420(in.y(), in.u(), in.v(), 16, 16, 16, 8, nullptr),
                  ENH_ERR_PARAM);
    });
    // The inner function reports first, then the one that called it, so the order of the two lines
    // is part of the check.
    ExpectLines(log, {EngineLine("init"),
                      EngineLine("videoStabYuv420")});
}

TEST_F(StabilizerTest, RefusedPicturesLeaveTheSequenceAsItWas)
{
    std::vector<Picture> pics;
    for (int n = 1; n <= 10; ++n)
        pics.push_back(FlatPicture(96, 64, uint8_t(20 * n), 128, 128));
    Picture narrow(1, 64), empty(0, 64), out(96, 64);
    for (int n = 1; n <= 10; ++n) {
        // Two refusals come between pictures 3 and 4. Had either taken a ring position, the
        // pictures from call 8 on would no longer be n - 5. A zero width gives ENH_ERR_PARAM here,
        // in a running sequence, but ENH_ERR_SYSTEM on an engine that has taken no picture.
        if (n == 4) {
            Captured([&] {
                EXPECT_EQ(Feed(s, narrow, out), ENH_ERR_PARAM);
                EXPECT_EQ(s.videoStabYuv420(pics[0].y(), pics[0].u(), pics[0].v(), 0, 64, 96,
                                            48, out.data()),
                          ENH_ERR_PARAM);
            });
        }
        ASSERT_EQ(Feed(s, pics[size_t(n - 1)], out), ENH_OK);
        const int expected = n == 1 ? 1 : n <= 7 ? 2 : n - 5;
        EXPECT_TRUE(SamePicture(out, pics[size_t(expected - 1)])) << "call " << n;
    }
}

// --- Starting over --------------------------------------------------------------

// The half-size choice of a picture that was not taken does not stick.
TEST_F(StabilizerTest, HalfSizeIsDecidedAgainUntilAPictureIsTaken)
{
    Picture wide(1280, 2), out(704, 576);
    Captured([&] {
        EXPECT_EQ(s.videoStabYuv420(wide.y(), wide.u(), wide.v(), 1280, 0, 1280, 640,
                                    out.data()),
                  ENH_ERR_SYSTEM);
    });
    // The 1280 columns chose half size before the zero height was refused, so the flag stays set
    // after the error. The 704 x 576 picture that follows must decide anew, or it would get
    // quarter buffers and a blurred output.
    EXPECT_TRUE(s.isHalfSize());
    Picture in(704, 576);
    in.FillNoise(61);
    ASSERT_EQ(Feed(s, in, out), ENH_OK);
    EXPECT_FALSE(s.isHalfSize());
    EXPECT_EQ(s.getBufferSize(), 704 * 576 * 3);
    EXPECT_TRUE(SamePicture(in, out));
}

struct SequenceCase {
    const char* name;
    bool restart; // stop and start between the sizes, else change size alone
};

void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

// Both ways to a new size must end alike: an explicit stop and start, and a picture of another
// size that arrives with no notice.
class NewSequenceTest : public testing::TestWithParam<SequenceCase> {};

// A 704 x 576 sequence leaves a decimated 352 x 288 reference behind; a 320 x 240
// sequence is not decimated and must not be compared with it.
TEST_P(NewSequenceTest, StartsAfreshWithAnotherSize)
{
    MivoStabilizer s;
    ASSERT_EQ(s.start(), ENH_OK);
    const cv::Mat scene = TexturedScene(800, 660, 71);
    Picture out(704, 576);
    for (int n = 1; n <= 8; ++n) {
        Picture in = CutPicture(scene, 20.f + float(n % 3), 20.f, 704, 576);
        ASSERT_EQ(Feed(s, in, out), ENH_OK);
    }
    // Guards the premise: without a decimated sequence first, no reference of another scale would
    // be left to confuse the second one.
    ASSERT_TRUE(s.isDecimated());
    if (GetParam().restart) {
        ASSERT_EQ(s.stop(), ENH_OK);
        ASSERT_EQ(s.start(), ENH_OK);
        // Checked for the restart alone, since a change of size is noticed no earlier than the
        // next picture.
        EXPECT_TRUE(s.getRefGray().empty());
        EXPECT_EQ(s.getDecimFactor(), 1);
    }
    Picture small(320, 240);
    std::vector<Picture> pics;
    for (int n = 1; n <= 12; ++n)
        pics.push_back(CutPicture(scene, 30.f + float(n % 4), 25.f, 320, 240));
    for (int n = 1; n <= 12; ++n) {
        ASSERT_EQ(Feed(s, pics[size_t(n - 1)], small), ENH_OK) << "call " << n;
        // The first small picture comes back untouched and already sets the state of the new
        // sequence: no decimation and buffers of 320 x 240 x 3 = 230400 bytes.
        if (n == 1) {
            EXPECT_TRUE(SamePicture(small, pics[0]));
            EXPECT_FALSE(s.isDecimated());
            EXPECT_EQ(s.getBufferSize(), 320 * 240 * 3);
        }
        // The scene moves a little between these pictures, so exact equality is asked just for the
        // early calls, in which picture 2 is given out uncorrected.
        if (n >= 2 && n <= 5) {
            EXPECT_TRUE(SamePicture(small, pics[1])) << "call " << n;
        }
    }
    // The reference now has the full size of the small pictures, not the 352 x 288 left by the
    // first sequence.
    EXPECT_EQ(s.getRefGray().size(), cv::Size(320, 240));
}

INSTANTIATE_TEST_SUITE_P(Ways, NewSequenceTest,
                         testing::Values(SequenceCase{"StopAndStart", true},
                                         SequenceCase{"SizeChange", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
