/*
 * Fits a 3 x 3 affine motion to matched point pairs while ignoring pairs that disagree with it.
 * Random small subsets each give a candidate matrix, the candidate that most pairs agree with
 * wins, and the final matrix is refitted to those pairs. PyrLkRobustMotionEstimator feeds this
 * either with pairs from its caller or with corners it tracks between two images. It then swaps a
 * poor fit for the identity, so a bad match means no motion.
 */
#include "global_motion.h"

#include <cmath>
#include <utility>

#include "OpenCvError.h"

namespace mivo_videostab {

namespace {

// The affine least-squares fit of n pairs: A s = b with rows (x0, y0, 1, 0, 0, 0)
// -> x1 and (0, 0, 0, x0, y0, 1) -> y1, solved by SVD.
cv::Mat estimateAffineLeastSquares(int n, const cv::Point2f* points0,
                                   const cv::Point2f* points1, float* rmse)
{
    // A starts at zero and only the non-zero cells are set below. Each pair gives two equations
    // for the six unknowns, so three pairs are the least that can fix them.
    cv::Mat_<float> A(2 * n, 6, 0.f);
    cv::Mat_<float> b(2 * n, 1);
    for (int i = 0; i < n; ++i) {
        const cv::Point2f& p0 = points0[i];
        const cv::Point2f& p1 = points1[i];
        float* r0 = A[2 * i];
        float* r1 = A[2 * i + 1];
        r0[0] = p0.x;
        r0[1] = p0.y;
        r0[2] = 1.f;
        r1[3] = p0.x;
        r1[4] = p0.y;
        r1[5] = 1.f;
        b(2 * i) = p1.x;
        b(2 * i + 1) = p1.y;
    }
    cv::Mat_<float> s;
    // SVD still yields a solution when the points lie on one line and the system is
    // rank-deficient, which a random subset can produce.
    cv::solve(A, b, s, cv::DECOMP_SVD);
    if (rmse) {
        const cv::Mat mapped = A * s;
        *rmse = float(cv::norm(mapped, b, cv::NORM_L2) / std::sqrt(double(n)));
    }
    // The solution fills the top two rows; the last stays 0, 0, 1, so the result can be multiplied
    // and inverted as a 3 x 3 matrix.
    cv::Mat_<float> M = cv::Mat_<float>::eye(3, 3);
    for (int k = 0; k < 3; ++k) {
        M(0, k) = s(k);
        M(1, k) = s(3 + k);
    }
    return M;
}

using Solver = cv::Mat (*)(int, const cv::Point2f*, const cv::Point2f*, float*);

// One solver per motion model; every model gets the full affine fit.
constexpr Solver kSolvers[kMotionModelCount] = {
    estimateAffineLeastSquares, estimateAffineLeastSquares, estimateAffineLeastSquares,
    estimateAffineLeastSquares};

// Takes one factor per set bit of the exponent: for 6 (binary 110) it multiplies base squared by
// base to the fourth. An exponent of 0 or less gives 1.
float powBySquaring(float base, int exponent)
{
    float result = 1.f;
    while (exponent > 0) {
        if (exponent & 1)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// Indexes both lists by the length of points0, so points1 must be at least as long.
int countInliers(const float* m, const std::vector<cv::Point2f>& points0,
                 const std::vector<cv::Point2f>& points1, float threshSq)
{
    int count = 0;
    for (size_t i = 0; i < points0.size(); ++i)
        if (isMotionInlier(m, points0[i], points1[i], threshSq))
            ++count;
    return count;
}

// Flattens the top two rows into the six floats isMotionInlier reads; M must hold 32-bit floats.
void modelEntries(const cv::Mat& M, float* m)
{
    for (int k = 0; k < 3; ++k) {
        m[k] = M.at<float>(0, k);
        m[3 + k] = M.at<float>(1, k);
    }
}

} // namespace

// The number of random subsets needed for one free of outliers to turn up with probability prob,
// when a share eps of the pairs are outliers. With size 6, eps 0.5 and prob 0.99, a subset is
// clean with chance 0.015625, and log(0.01) / log(0.984375) is about 292.4, rounded up to 293.
int RansacParams::niters() const
{
    const float lowerProb = 1.f - prob;
    const float num = std::log(lowerProb);
    const float clean = powBySquaring(1.f - eps, size);
    const float den = std::log(1.f - clean);
    const float quotient = num / den;
    return int(std::ceil(quotient));
}

bool isMotionInlier(const float* m, const cv::Point2f& p0, const cv::Point2f& p1,
                    float threshSq)
{
    const float x = float(double(m[0]) * p0.x + double(m[1]) * p0.y + double(m[2]));
    const float y = float(double(m[3]) * p0.x + double(m[4]) * p0.y + double(m[5]));
    const float dx = x - p1.x;
    const float dy = y - p1.y;
    const float dx2 = dx * dx;
    const float dy2 = dy * dy;
    return double(dx2) + double(dy2) < double(threshSq);
}

// With fewer pairs than a subset needs, this returns the identity and leaves rmse and ninliers
// unwritten, so callers test the pair count before using them.
cv::Mat estimateGlobalMotionRobust(const std::vector<cv::Point2f>& points0,
                                   const std::vector<cv::Point2f>& points1, MotionModel model,
                                   const RansacParams& params, float* rmse, int* ninliers)
{
    static constexpr const char* kFunc = "mivo_videostab::estimateGlobalMotionRobust";
    MIVO_VIDEOSTAB_ASSERT(points0.size() == points1.size(), kFunc);
    MIVO_VIDEOSTAB_ASSERT(model >= 0 && model < kMotionModelCount, kFunc);

    const int npoints = int(points0.size());
    if (npoints < params.size)
        return cv::Mat::eye(3, 3, CV_32F);
    MIVO_VIDEOSTAB_ASSERT(params.size >= 3, kFunc);

    const Solver solve = kSolvers[model];
    const int niters = params.niters();
    const float threshSq = params.thresh * params.thresh;
    // The fixed seed makes the same pairs give the same motion on every call.
    cv::RNG rng(0);

    const size_t size = size_t(params.size);
    std::vector<int> indices(size);
    std::vector<cv::Point2f> subset0(size), subset1(size);
    std::vector<cv::Point2f> bestSubset0(size), bestSubset1(size);
    float m[6];
    cv::Mat bestM;
    int bestCount = -1;

    for (int iter = 0; iter < niters; ++iter) {
        for (size_t k = 0; k < size; ++k) {
            bool repeated = true;
            // Draws again until the index differs from the earlier ones in the subset. This can
            // end only because npoints is at least size, as checked above.
            while (repeated) {
                indices[k] = int(unsigned(rng.next()) % unsigned(npoints));
                repeated = false;
                for (size_t j = 0; j < k; ++j)
                    if (indices[j] == indices[k]) {
                        repeated = true;
                        break;
                    }
            }
        }
        for (size_t k = 0; k < size; ++k) {
            subset0[k] = points0[size_t(indices[k])];
            subset1[k] = points1[size_t(indices[k])];
        }
        cv::Mat M = solve(params.size, subset0.data(), subset1.data(), nullptr);
        modelEntries(M, m);
        const int count = countInliers(m, points0, points1, threshSq);
        // A tie goes to the later candidate, and the starting count of -1 lets the first one in
        // even with no inliers.
        if (count >= bestCount) {
            bestM = M;
            bestCount = count;
            // Swapping keeps the winning subset without a copy; the losing one is overwritten on
            // the next pass.
            std::swap(subset0, bestSubset0);
            std::swap(subset1, bestSubset1);
        }
    }

    cv::Mat result;
    // Too few inliers can't support a refit, so the best subset itself is solved again, this time
    // for its rmse.
    if (bestCount < params.size) {
        result = solve(params.size, bestSubset0.data(), bestSubset1.data(), rmse);
    } else {
        // The pairs are gathered as they are found, whatever their number.
        std::vector<cv::Point2f> inliers0, inliers1;
        inliers0.reserve(size_t(bestCount));
        inliers1.reserve(size_t(bestCount));
        modelEntries(bestM, m);
        for (size_t i = 0; i < points0.size(); ++i) {
            if (isMotionInlier(m, points0[i], points1[i], threshSq)) {
                inliers0.push_back(points0[i]);
                inliers1.push_back(points1[i]);
            }
        }
        result = solve(int(inliers0.size()), inliers0.data(), inliers1.data(), rmse);
    }
    // This count belongs to the winning subset's model, not to the refitted matrix.
    if (ninliers)
        *ninliers = bestCount;
    return result;
}

// This detector and tracker serve estimate() alone; estimatePoints works on pairs already tracked.
PyrLkRobustMotionEstimator::PyrLkRobustMotionEstimator()
    : detector(cv::GFTTDetector::create(1000, 0.01, 1.0, 3, false, 0.04))
{
    auto tracker = cv::makePtr<cv::videostab::SparsePyrLkOptFlowEstimator>();
    tracker->setWinSize(cv::Size(21, 21));
    tracker->setMaxLevel(3);
    optFlowEstimator = tracker;
}

PyrLkRobustMotionEstimator::~PyrLkRobustMotionEstimator() = default;

// Rejects an error above 0.9 or an inlier share below 0.05: of 100 pairs, 5 inliers pass and 4
// don't.
bool PyrLkRobustMotionEstimator::acceptsPointsFit(float rmse, int ninliers, size_t npairs)
{
    return !(double(rmse) > 0.9) && !(0.05 > double(ninliers) / double(npairs));
}

bool PyrLkRobustMotionEstimator::acceptsImageFit(float rmse, int ninliers, size_t npairs) const
{
    return !(rmse > maxRmse) && !(double(minInlierRatio) > double(ninliers) / double(npairs));
}

// The matrix maps points0 onto points1. Its limits are fixed here and don't follow ransacParams,
// maxRmse or minInlierRatio, which govern estimate().
cv::Mat PyrLkRobustMotionEstimator::estimatePoints(std::vector<cv::Point2f> points0,
                                                   std::vector<cv::Point2f> points1,
                                                   MotionModel model)
{
    const RansacParams params; // {6, 0.5, 0.5, 0.99}
    float rmse = 0.f;
    int ninliers = 0;
    const cv::Mat M = estimateGlobalMotionRobust(points0, points1, model, params, &rmse,
                                                 &ninliers);
    if (points0.size() < size_t(params.size))
        return M;
    if (!acceptsPointsFit(rmse, ninliers, points0.size()))
        return cv::Mat::eye(3, 3, CV_32F);
    return M;
}

// Gives the motion from frame0 to frame1, or the identity when frame0 has no corners, too few are
// tracked or the fit is rejected.
cv::Mat PyrLkRobustMotionEstimator::estimate(const cv::Mat& frame0, const cv::Mat& frame1)
{
    detector->detect(frame0, keypointsPrev, cv::noArray());
    if (keypointsPrev.empty())
        return cv::Mat::eye(3, 3, CV_32F);
    pointsPrev.resize(keypointsPrev.size());
    for (size_t i = 0; i < keypointsPrev.size(); ++i)
        pointsPrev[i] = keypointsPrev[i].pt;

    optFlowEstimator->run(frame0, frame1, pointsPrev, points, status, cv::noArray());

    pointsPrevGood.clear();
    pointsGood.clear();
    pointsPrevGood.reserve(points.size());
    pointsGood.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // Lost corners are dropped from both lists together, so equal indices still name the same
        // corner.
        if (status[i]) {
            pointsPrevGood.push_back(pointsPrev[i]);
            pointsGood.push_back(points[i]);
        }
    }

    float rmse = 0.f;
    int ninliers = 0;
    const cv::Mat M = estimateGlobalMotionRobust(pointsPrevGood, pointsGood, motionModel,
                                                 ransacParams, &rmse, &ninliers);
    if (pointsGood.size() < size_t(ransacParams.size))
        return M;
    if (!acceptsImageFit(rmse, ninliers, pointsGood.size()))
        return cv::Mat::eye(3, 3, CV_32F);
    return M;
}

} // namespace mivo_videostab
