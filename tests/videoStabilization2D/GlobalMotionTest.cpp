// The robust global motion estimator: iteration count, the affine fit, the
// consensus and its inliers, determinism, acceptance, and the refusal of point
// sets of different lengths.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "VideoStabTestSupport.h"
#include "global_motion.h"

using namespace mivo_videostab;

namespace {

using Points = std::vector<cv::Point2f>;

// The generator is seeded by the caller, so a test gets the same points on each run. Calls with
// different seeds give sets unrelated to each other, which the tests use for pairs that share no
// motion.
Points GeneralPoints(int n, uint64_t seed)
{
    cv::RNG rng(seed);
    Points p(static_cast<size_t>(n));
    for (auto& q : p)
        q = cv::Point2f(rng.uniform(0.f, 352.f), rng.uniform(0.f, 288.f));
    return p;
}

// Applies the 2 x 3 matrix to each point in single precision, so even an exact map carries float
// rounding. With the shift (4, -3), the point (100, 50) becomes (104, 47).
Points Mapped(const Points& p, const cv::Matx23f& m)
{
    Points out;
    for (const auto& q : p)
        out.emplace_back(m(0, 0) * q.x + m(0, 1) * q.y + m(0, 2),
                         m(1, 0) * q.x + m(1, 1) * q.y + m(1, 2));
    return out;
}

// The last row must be exactly 0, 0, 1; only the six affine terms get the tolerance. The type and
// size are asserted first because at<float> relies on them. A failed ASSERT leaves this helper
// only, and the calling test goes on.
void ExpectMatrixNear(const cv::Mat& M, const cv::Matx23f& m, float tol)
{
    ASSERT_EQ(M.type(), CV_32F);
    ASSERT_EQ(M.rows, 3);
    ASSERT_EQ(M.cols, 3);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(M.at<float>(r, c), m(r, c), tol) << "(" << r << ", " << c << ")";
    EXPECT_EQ(M.at<float>(2, 0), 0.f);
    EXPECT_EQ(M.at<float>(2, 1), 0.f);
    EXPECT_EQ(M.at<float>(2, 2), 1.f);
}

// Compares without tolerance, so a fit that merely comes close to no motion does not pass for the
// identity. The type and size go first, since cv::norm raises an error on matrices that do not
// match.
bool IsIdentity(const cv::Mat& M)
{
    return M.type() == CV_32F && M.rows == 3 && M.cols == 3 &&
           cv::norm(M, cv::Mat::eye(3, 3, CV_32F), cv::NORM_INF) == 0.0;
}

// Stricter than comparing values: 0 and -0 count as different here. Both matrices must be
// continuous, as memcmp runs over the rows as one block.
bool BitIdentical(const cv::Mat& a, const cv::Mat& b)
{
    return a.type() == b.type() && a.size() == b.size() && a.isContinuous() &&
           b.isContinuous() && std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

// The usual RANSAC count for these values: a sample of six is free of outliers with probability
// 0.5^6 = 1/64, and ln(1 - 0.99) / ln(1 - 1/64) is about 292.4, so 293 samples are needed.
TEST(RansacParamsTest, DefaultsNeed293Iterations)
{
    const RansacParams p;
    EXPECT_EQ(p.size, 6);
    EXPECT_EQ(p.thresh, 0.5f);
    EXPECT_EQ(p.eps, 0.5f);
    EXPECT_EQ(p.prob, 0.99f);
    EXPECT_EQ(p.niters(), 293);
}

// --- Refusal of point sets of different lengths ---------------------------

TEST(GlobalMotionTest, DifferentLengthsRaiseTheAssertionErrorAndWriteItsLine)
{
    // Both sets hold at least the six points of a sample, so the refusal can only come from the
    // lengths and not from a shortage of pairs.
    const Points a = GeneralPoints(8, 1);
    const Points b = GeneralPoints(7, 2);
    PyrLkRobustMotionEstimator estimator;
    // Both entry points must fail in the same place: the error raised through estimatePoints also
    // names estimateGlobalMotionRobust as its function.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"estimateGlobalMotionRobust",
         [&] { estimateGlobalMotionRobust(a, b, 3, RansacParams(), nullptr, nullptr); }},
        {"estimatePoints", [&] { estimator.estimatePoints(a, b, 3); }},
    };
    for (const auto& [name, call] : calls) {
        // Only one capture of stderr can be active at a time, so each pass must end its own before
        // the next begins. The exception is caught in between for that reason too.
        testing::internal::CaptureStderr();
        bool thrown = false;
        try {
            call();
        } catch (const cv::Exception& e) {
            thrown = true;
            // -215 is OpenCV's code for a failed assertion, cv::Error::StsAssert.
            EXPECT_EQ(e.code, -215) << name;
            EXPECT_EQ(e.err, "points0.size() == points1.size()") << name;
            EXPECT_EQ(e.func, "mivo_videostab::estimateGlobalMotionRobust") << name;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(thrown) << name;
        // regex_match has to cover the whole captured text, so one line and nothing else may be
        // written. The directory and the line number are left open, which lets the source move.
        EXPECT_TRUE(std::regex_match(
            err, std::regex("OpenCV Error: Assertion failed \\(points0\\.size\\(\\) == "
                            "points1\\.size\\(\\)\\) in "
                            "mivo_videostab::estimateGlobalMotionRobust, file "
                            ".*global_motion\\.cpp, line [0-9]+\n")))
            << name << ": " << err;
    }
}

// --- Too few pairs --------------------------------------------------------

TEST(GlobalMotionTest, FivePairsGiveTheIdentityAndLeaveTheOutputsAlone)
{
    // One pair fewer than a sample needs. The pairs do share a shift, so an identity here is the
    // fallback and not a fit.
    const Points a = GeneralPoints(5, 3);
    const Points b = Mapped(a, cv::Matx23f(1, 0, 4, 0, 1, -3));
    // -7 is impossible as an error or a count, so finding it afterwards shows that neither output
    // was written.
    float rmse = -7.f;
    int ninliers = -7;
    EXPECT_TRUE(IsIdentity(estimateGlobalMotionRobust(a, b, 3, RansacParams(), &rmse, &ninliers)));
    EXPECT_EQ(rmse, -7.f);
    EXPECT_EQ(ninliers, -7);
    PyrLkRobustMotionEstimator estimator;
    EXPECT_TRUE(IsIdentity(estimator.estimatePoints(a, b, 3)));
    EXPECT_TRUE(IsIdentity(estimator.estimatePoints({}, {}, 3)));
}

// --- Exact maps -----------------------------------------------------------

struct MapCase {
    const char* name;
    cv::Matx23f map;
};

void PrintTo(const MapCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExactMapTest : public testing::TestWithParam<MapCase> {};

TEST_P(ExactMapTest, IsRecoveredWithEveryPairAnInlier)
{
    const Points a = GeneralPoints(40, 4);
    const Points b = Mapped(a, GetParam().map);
    // Negative starting values make the checks below fail if an output is left unwritten.
    float rmse = -1.f;
    int ninliers = -1;
    const cv::Mat M = estimateGlobalMotionRobust(a, b, 3, RansacParams(), &rmse, &ninliers);
    ExpectMatrixNear(M, GetParam().map, 2e-3f);
    EXPECT_EQ(ninliers, 40);
    EXPECT_GE(rmse, 0.f);
    EXPECT_LT(rmse, 1e-3f);
    // Every model has the same solver.
    for (MotionModel model : {0, 1, 2})
        EXPECT_TRUE(BitIdentical(
            estimateGlobalMotionRobust(a, b, model, RansacParams(), nullptr, nullptr), M))
            << "model " << model;
    // This path also applies the acceptance test, which a perfect fit has to pass unchanged.
    PyrLkRobustMotionEstimator estimator;
    ExpectMatrixNear(estimator.estimatePoints(a, b, 3), GetParam().map, 2e-3f);
}

// The last map stretches the axes differently and shears, so a solver limited to shift, rotation
// and uniform scale could not recover it.
INSTANTIATE_TEST_SUITE_P(
    Maps, ExactMapTest,
    testing::Values(MapCase{"Translation", cv::Matx23f(1, 0, 6.5f, 0, 1, -3.25f)},
                    MapCase{"RotationAndScale",
                            cv::Matx23f(0.98f, -0.05f, 2.f, 0.05f, 0.98f, 1.f)},
                    MapCase{"GeneralAffine", cv::Matx23f(1.1f, 0.2f, -5.f, -0.1f, 0.9f, 8.f)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GlobalMotionTest, EightyPerCentInliersGiveTheirMap)
{
    const cv::Matx23f map(1.02f, -0.03f, 3.f, 0.03f, 1.02f, -2.f);
    const Points a = GeneralPoints(50, 5);
    Points b = Mapped(a, map);
    cv::RNG rng(6);
    // The indices 0, 5, ..., 45 are ten of the 50 pairs, which leaves the 40 inliers expected
    // below. Each is moved at least 15 pixels along both axes, far beyond the half-pixel
    // threshold.
    for (size_t i = 0; i < b.size(); i += 5) // every fifth pair far off
        b[i] += cv::Point2f(rng.uniform(15.f, 40.f), rng.uniform(-40.f, -15.f));
    float rmse = -1.f;
    int ninliers = -1;
    const cv::Mat M = estimateGlobalMotionRobust(a, b, 3, RansacParams(), &rmse, &ninliers);
    ExpectMatrixNear(M, map, 2e-3f);
    EXPECT_EQ(ninliers, 40);
    // An error this small is possible only if the ten displaced pairs are left out of it.
    EXPECT_LT(rmse, 1e-3f);
}

TEST(GlobalMotionTest, SixPairsGiveTheFitOfAllSix)
{
    // Six is the default sample size, so a sample of six distinct pairs is the whole set and the
    // result does not hang on the draw. The noise keeps the error above zero, which gives the
    // error formula something to show.
    const Points a = GeneralPoints(6, 7);
    Points b = Mapped(a, cv::Matx23f(1, 0, 2, 0, 1, 1));
    cv::RNG rng(8);
    for (auto& q : b)
        q += cv::Point2f(rng.uniform(-0.3f, 0.3f), rng.uniform(-0.3f, 0.3f));
    // The least-squares fit of the six, worked out here in double precision.
    cv::Mat_<double> A(12, 6, 0.0), rhs(12, 1);
    // Each pair fills two rows, one for x' = s0 x + s1 y + s2 and one for y' = s3 x + s4 y + s5.
    // Pair 1, for example, fills rows 2 and 3. That makes 12 equations for 6 unknowns.
    for (int i = 0; i < 6; ++i) {
        A(2 * i, 0) = A(2 * i + 1, 3) = a[size_t(i)].x;
        A(2 * i, 1) = A(2 * i + 1, 4) = a[size_t(i)].y;
        A(2 * i, 2) = A(2 * i + 1, 5) = 1.0;
        rhs(2 * i) = b[size_t(i)].x;
        rhs(2 * i + 1) = b[size_t(i)].y;
    }
    cv::Mat_<double> s;
    // QR accepts more equations than unknowns and returns the least-squares solution; the default
    // LU method needs a square matrix.
    cv::solve(A, rhs, s, cv::DECOMP_QR);
    const cv::Matx23f fit(float(s(0)), float(s(1)), float(s(2)), float(s(3)), float(s(4)),
                          float(s(5)));
    // The mean is taken over the 6 pairs, not the 12 coordinates. If each pair were off by (0.3,
    // 0.4), the result would be 0.5.
    const double expectedRmse = cv::norm(A * s, rhs, cv::NORM_L2) / std::sqrt(6.0);
    float rmse = -1.f;
    const cv::Mat M = estimateGlobalMotionRobust(a, b, 3, RansacParams(), &rmse, nullptr);
    ExpectMatrixNear(M, fit, 1e-3f);
    EXPECT_NEAR(rmse, expectedRmse, 1e-4);
}

TEST(GlobalMotionTest, RepeatedCallsAreBitIdentical)
{
    const Points a = GeneralPoints(120, 9);
    Points b = Mapped(a, cv::Matx23f(0.99f, 0.02f, 1.5f, -0.02f, 0.99f, -0.5f));
    cv::RNG rng(10);
    // The noise leaves pairs on both sides of the threshold and every third pair is moved away, so
    // the consensus depends on which samples are drawn. Random state carried from one call to the
    // next could then show as a difference.
    for (size_t i = 0; i < b.size(); ++i)
        b[i] += cv::Point2f(rng.gaussian(0.3), rng.gaussian(0.3)) +
                (i % 3 == 0 ? cv::Point2f(9.f, 4.f) : cv::Point2f());
    // The two calls start from different values, so outputs that were never written would not
    // compare equal.
    float rmse1 = 0.f, rmse2 = 1.f;
    int n1 = 0, n2 = 1;
    const cv::Mat M1 = estimateGlobalMotionRobust(a, b, 3, RansacParams(), &rmse1, &n1);
    const cv::Mat M2 = estimateGlobalMotionRobust(a, b, 3, RansacParams(), &rmse2, &n2);
    EXPECT_TRUE(BitIdentical(M1, M2));
    EXPECT_EQ(std::memcmp(&rmse1, &rmse2, sizeof rmse1), 0);
    EXPECT_EQ(n1, n2);
}

// --- The inlier test ------------------------------------------------------

struct InlierCase {
    const char* name;
    cv::Point2f offset; // of the second point from the mapped first one
    bool inlier;
};

void PrintTo(const InlierCase& c, std::ostream* os)
{
    *os << c.name;
}

class InlierTest : public testing::TestWithParam<InlierCase> {};

TEST_P(InlierTest, CountsErrorsBelowHalfAPixel)
{
    // Row by row, this is a shift by (10, -4), which takes (100, 50) to exactly (110, 46). The
    // offset of a case is therefore its whole error.
    const float m[6] = {1.f, 0.f, 10.f, 0.f, 1.f, -4.f};
    const cv::Point2f p0(100.f, 50.f);
    const cv::Point2f p1 = cv::Point2f(110.f, 46.f) + GetParam().offset;
    // The limit is a squared distance, 0.25 for half a pixel, and must not be reached: 0.5 squared
    // is 0.25 and is refused. On the diagonal, 2 x 0.35^2 = 0.245 passes and 2 x 0.36^2 = 0.2592
    // does not.
    EXPECT_EQ(isMotionInlier(m, p0, p1, 0.25f), GetParam().inlier);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, InlierTest,
    testing::Values(InlierCase{"Exact", {0.f, 0.f}, true},
                    InlierCase{"HalfPixelAcross", {0.5f, 0.f}, false},
                    InlierCase{"HalfPixelUp", {0.f, -0.5f}, false},
                    InlierCase{"JustBelowHalf", {0.499f, 0.f}, true},
                    InlierCase{"DiagonalBelow", {0.35f, 0.35f}, true},
                    InlierCase{"DiagonalAbove", {0.36f, 0.36f}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Acceptance -----------------------------------------------------------

struct AcceptCase {
    const char* name;
    float rmse;
    int ninliers;
    size_t npairs;
    bool points; // estimatePoints' test, else estimate's
    bool accepted;
};

void PrintTo(const AcceptCase& c, std::ostream* os)
{
    *os << c.name;
}

class AcceptanceTest : public testing::TestWithParam<AcceptCase> {};

// The two tests have separate limits: a point fit may have an error of up to 0.9, an image fit
// only up to 0.5.
TEST_P(AcceptanceTest, FollowsTheThresholds)
{
    const auto& c = GetParam();
    PyrLkRobustMotionEstimator estimator;
    const bool accepted = c.points ? PyrLkRobustMotionEstimator::acceptsPointsFit(
                                         c.rmse, c.ninliers, c.npairs)
                                   : estimator.acceptsImageFit(c.rmse, c.ninliers, c.npairs);
    EXPECT_EQ(accepted, c.accepted);
}

// For points, 1 inlier in 20 is just enough, while 4 in 81 is about 4.9 % and too few. For images,
// 1 in 10 is still refused and 2 in 10 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, AcceptanceTest,
    testing::Values(
        AcceptCase{"PointsErrorAtTheLimit", 0.9f, 20, 20, true, true},
        AcceptCase{"PointsErrorAboveTheLimit", 0.9001f, 20, 20, true, false},
        AcceptCase{"PointsOneInTwenty", 0.1f, 1, 20, true, true},
        AcceptCase{"PointsBelowOneInTwenty", 0.1f, 4, 81, true, false},
        AcceptCase{"ImageErrorOfExactlyHalf", 0.5f, 10, 10, false, true},
        AcceptCase{"ImageErrorAboveHalf", 0.5001f, 10, 10, false, false},
        AcceptCase{"ImageOneInTen", 0.1f, 1, 10, false, false},
        AcceptCase{"ImageTwoInTen", 0.1f, 2, 10, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GlobalMotionTest, EstimatePointsRejectsALargeFitError)
{
    // Pairs without a common map: no sample finds six inliers, and the fit of the
    // best sample is far off.
    const Points a = GeneralPoints(30, 11);
    const Points b = GeneralPoints(30, 12);
    float rmse = 0.f;
    int ninliers = 0;
    const cv::Mat M = estimateGlobalMotionRobust(a, b, 3, RansacParams(), &rmse, &ninliers);
    // These two assertions show that the estimator did return a motion of its own with a large
    // error, so the identity below comes from the acceptance test and not from a lack of pairs.
    ASSERT_GT(rmse, 0.9f);
    ASSERT_FALSE(IsIdentity(M));
    PyrLkRobustMotionEstimator estimator;
    EXPECT_TRUE(IsIdentity(estimator.estimatePoints(a, b, 3)));
}

// --- Image pairs ----------------------------------------------------------

TEST(GlobalMotionTest, EstimateOnAFlatImageIsTheIdentityWithoutTracking)
{
    PyrLkRobustMotionEstimator estimator;
    // A constant grey level has no gradient anywhere, so it offers no corners to track.
    const cv::Mat flat(240, 320, CV_8UC1, cv::Scalar(90));
    // The tracker would refuse an empty second image: it is never reached.
    EXPECT_TRUE(IsIdentity(estimator.estimate(flat, cv::Mat())));
}

TEST(GlobalMotionTest, EstimateFindsTheShiftBetweenTwoImages)
{
    const cv::Mat scene = stab_test::TexturedScene(400, 320, 13);
    // Both windows are cut from a larger scene, so real content enters at the edges instead of a
    // filled border. The copies matter because OpenCV's filters can read the pixels around a view
    // into a larger image.
    const cv::Mat frame0 = scene(cv::Rect(20, 20, 352, 288)).clone();
    // The scene point (100, 100) lies at (80, 80) in the first frame and at (83, 78) in this one.
    const cv::Mat frame1 = scene(cv::Rect(17, 22, 352, 288)).clone(); // content moves (3, -2)
    PyrLkRobustMotionEstimator estimator;
    // The tolerance is wider than for computed points because these positions are measured by
    // tracking.
    ExpectMatrixNear(estimator.estimate(frame0, frame1), cv::Matx23f(1, 0, 3, 0, 1, -2), 0.05f);
}

} // namespace
