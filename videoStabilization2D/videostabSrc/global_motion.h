// The affine motion between two sets of matching points (or two images), robust
// against a minority of bad matches: random-sample consensus over point pairs,
// refitted by least squares on the inliers. Every result is a 3 x 3 CV_32F matrix
// with rows (a, b, tx), (c, d, ty), (0, 0, 1); the identity stands for "no usable
// motion".
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/videostab/optical_flow.hpp>

#include <vector>

namespace mivo_videostab {

// Selects a solver of the table; all four fit the full six-parameter affine map.
using MotionModel = int;
inline constexpr MotionModel kMotionModelCount = 4;

struct RansacParams {
    int size = 6;         // pairs in each random sample
    float thresh = 0.5f;  // a pair is an inlier when its error is below this
    float eps = 0.5f;     // assumed share of outliers (iteration count only)
    float prob = 0.99f;   // wanted chance of one clean sample (iteration count only)

    // ceil(log(1 - prob) / log(1 - (1 - eps)^size)), each step in single precision.
    int niters() const;
};

// Whether pair (p0, p1) is an inlier of the affine map with rows m[0..2] and
// m[3..5]: its squared error below thresh squared. The same arithmetic serves
// counting and collecting, so both find the same pairs.
bool isMotionInlier(const float* m, const cv::Point2f& p0, const cv::Point2f& p1,
                    float threshSq);

// Robust affine estimate. Point sets of different lengths raise OpenCV's assertion
// error (-215). Fewer pairs than params.size give the identity and leave *rmse and
// *ninliers untouched; otherwise *rmse is the error of the final fit and *ninliers
// the size of the best consensus set. The generator starts from seed 0 on every
// call, so equal inputs give bit-identical results.
cv::Mat estimateGlobalMotionRobust(const std::vector<cv::Point2f>& points0,
                                   const std::vector<cv::Point2f>& points1, MotionModel model,
                                   const RansacParams& params, float* rmse, int* ninliers);

class IGlobalMotionEstimator {
public:
    virtual ~IGlobalMotionEstimator() {}
    // Motion mapping points0 onto points1.
    virtual cv::Mat estimatePoints(std::vector<cv::Point2f> points0,
                                   std::vector<cv::Point2f> points1, MotionModel model) = 0;
    // Motion mapping frame0 onto frame1.
    virtual cv::Mat estimate(const cv::Mat& frame0, const cv::Mat& frame1) = 0;
};

class PyrLkRobustMotionEstimator : public IGlobalMotionEstimator {
public:
    PyrLkRobustMotionEstimator();
    ~PyrLkRobustMotionEstimator() override;

    // The fit of robust estimate, or the identity when fewer than 6 pairs are
    // given or the fit is not trusted (error above 0.9, or fewer inliers than one
    // in twenty pairs).
    cv::Mat estimatePoints(std::vector<cv::Point2f> points0, std::vector<cv::Point2f> points1,
                           MotionModel model) override;
    // Corners of frame0 tracked into frame1, then the robust estimate; the
    // identity when no corner is found, too few are tracked, or the fit is not
    // trusted (error above maxRmse, inliers below minInlierRatio of the pairs).
    cv::Mat estimate(const cv::Mat& frame0, const cv::Mat& frame1) override;

    // The acceptance tests of the two operations.
    static bool acceptsPointsFit(float rmse, int ninliers, size_t npairs);
    bool acceptsImageFit(float rmse, int ninliers, size_t npairs) const;

private:
    cv::Ptr<cv::FeatureDetector> detector;
    cv::Ptr<cv::videostab::ISparseOptFlowEstimator> optFlowEstimator;
    MotionModel motionModel = 3;
    RansacParams ransacParams;
    std::vector<uchar> status;
    std::vector<cv::KeyPoint> keypointsPrev;
    std::vector<cv::Point2f> pointsPrev;
    std::vector<cv::Point2f> points;
    std::vector<cv::Point2f> pointsPrevGood;
    std::vector<cv::Point2f> pointsGood;
    float maxRmse = 0.5f;
    float minInlierRatio = 0.1f;
};

} // namespace mivo_videostab
