// The stabilizer's motion: each picture's shift against the reference image and
// the motion that remains, and the warp that steadies a picture of the ring.
#include <opencv2/imgproc.hpp>
#include <opencv2/videostab/ring_buffer.hpp>

#include "EnhanceLog.h"
#include "stabilizer.h"

namespace mivo_videostab {

namespace {

constexpr const char* kClass = "MivoStabilizer";
constexpr double kShiftTolerance = 0.001;

} // namespace

float MivoStabilizer::boundShift(float mean, float lim)
{
    if (double(mean) - double(lim) > kShiftTolerance)
        return lim;
    if (double(mean) + double(lim) < -kShiftTolerance)
        return -lim;
    return mean;
}

cv::Mat smoothMotion(cv::videostab::GaussianMotionFilter& filter, int index,
                     const std::vector<cv::Mat>& motions)
{
    // OpenCV 4 clamps the window to the range it is given; this range gives
    // 2.4's window.
    return filter.stabilize(index, motions, cv::Range(0, index + filter.radius()));
}

EnhanceResult MivoStabilizer::estimateTranslation(const cv::Mat& ref, const cv::Mat& cur,
                                                  std::vector<cv::Point2f>& points0,
                                                  std::vector<cv::Point2f>& points1,
                                                  cv::Point2f* shift)
{
    // Corners are found afresh each time the ring wraps, and on every picture
    // while none has been found; in between the same positions mark the same
    // scene points, since every reference lies on the first one's position.
    if (ringPos == 0 || !featuresValid) {
        detector->detect(ref, keypoints, cv::noArray());
        if (keypoints.empty()) {
            *shift = cv::Point2f(0.f, 0.f);
            return ENH_OK;
        }
        points.resize(keypoints.size());
        for (size_t i = 0; i < keypoints.size(); ++i)
            points[i] = keypoints[i].pt;
        featuresValid = true;
    }

    std::vector<cv::Point2f> tracked;
    std::vector<uchar> status;
    optFlow->run(ref, cur, points, tracked, status, cv::noArray());

    points0.clear();
    points1.clear();
    float sumX = 0.f;
    float sumY = 0.f;
    int count = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!status[i])
            continue;
        points0.push_back(points[i]);
        points1.push_back(tracked[i]);
        sumX += tracked[i].x - points[i].x;
        sumY += tracked[i].y - points[i].y;
        ++count;
    }
    if (count == 0) {
        *shift = cv::Point2f(0.f, 0.f);
        return ENH_OK;
    }
    const float meanX = sumX / float(count);
    const float meanY = sumY / float(count);
    const float limX = float(double(ref.cols) * double(shiftRatio) / double(decimFactor));
    const float limY = float(double(ref.rows) * double(shiftRatio) / double(decimFactor));
    *shift = cv::Point2f(boundShift(meanX, limX), boundShift(meanY, limY));
    return ENH_OK;
}

EnhanceResult MivoStabilizer::estimateMotion(const cv::Mat& gray)
{
    if (gray.empty() || gray.type() != CV_8UC1) {
        MIVO_LOG(VideoStabLib, kClass);
        return ENH_ERR_PARAM;
    }
    cv::Mat T = cv::Mat::eye(3, 3, CV_32F);
    cv::Mat cur;
    if (decimate)
        judgePyrDown(gray, cur, &decimate);
    else
        cur = gray;

    cv::Point2f shift(0.f, 0.f);
    std::vector<cv::Point2f> points0, points1;
    const EnhanceResult r = estimateTranslation(refGray, cur, points0, points1, &shift);
    if (r != ENH_OK) {
        MIVO_LOG(VideoStabLib, kClass);
        return r;
    }
    T.at<float>(0, 2) = shift.x;
    T.at<float>(1, 2) = shift.y;
    T = T.inv(cv::DECOMP_LU);

    // The next reference: this image moved back by its shift.
    cv::warpAffine(cur, refGray, T(cv::Rect(0, 0, 3, 2)), cv::Size(decimWidth, decimHeight),
                   cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::videostab::at(ringPos - 1, transMotions) = T;

    // The tracked corners as they lie on the new reference.
    const float tx = T.at<float>(0, 2);
    const float ty = T.at<float>(1, 2);
    for (auto& p : points1) {
        p.x += tx;
        p.y += ty;
    }
    cv::videostab::at(ringPos - 1, motions) = motionEstimator->estimatePoints(points0, points1, 3);
    return ENH_OK;
}

EnhanceResult MivoStabilizer::stabilizeFrame()
{
    warpSource = frames[size_t(outIndex)];
    cv::Mat S = smoothMotion(*motionFilter, outIndex, motions);
    S *= cv::videostab::at(outIndex - 1, transMotions);

    // From the analysis image's pixels to the stored picture's.
    if (decimate) {
        S.at<float>(0, 2) *= float(decimFactor);
        S.at<float>(1, 2) *= float(decimFactor);
    }
    cv::Size size(width, height);
    if (halfSize) {
        S.at<float>(0, 2) *= 0.5f;
        S.at<float>(1, 2) *= 0.5f;
        size = cv::Size(width / 2, height / 2);
    }
    cv::warpAffine(warpSource, stabilized, S(cv::Rect(0, 0, 3, 2)), size, cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(0, 128, 128, 0));
    return ENH_OK;
}

} // namespace mivo_videostab
