// MivoStabilizer: steadies a sequence of I420 pictures. It keeps the last 11
// pictures, packed, in a ring; measures each new picture's shift against a
// reference image and the motion that remains; and outputs the picture taken five
// calls earlier, moved back by its shift and by the smoothed motion around it.
// Until that window has filled it outputs the picture unstabilized.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/videostab/motion_stabilizing.hpp>
#include <opencv2/videostab/optical_flow.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "VideoStabLib.h"
#include "corner_detector.h"
#include "global_motion.h"

namespace mivo_videostab {

// The Gaussian mean of the motions that carry the picture at ring position
// index to those around it, as OpenCV 2.4 took it: over the positions from
// max(index - radius, 0) to index + radius, those above the ring wrapping round.
cv::Mat smoothMotion(cv::videostab::GaussianMotionFilter& filter, int index,
                     const std::vector<cv::Mat>& motions);

class MivoStabilizer {
public:
    static constexpr int kRingSize = 11;
    // Pictures output behind the newest one, and the smoothing radius.
    static constexpr int kDelay = 5;
    static constexpr int kFilterRadius = 5;
    // At this width or height pictures are packed and warped at half size.
    static constexpr int kHalfSizeWidth = 1280;
    static constexpr int kHalfSizeHeight = 720;

    MivoStabilizer() = default;
    ~MivoStabilizer();
    MivoStabilizer(const MivoStabilizer&) = delete;
    MivoStabilizer& operator=(const MivoStabilizer&) = delete;

    EnhanceResult start();
    EnhanceResult stop();
    EnhanceResult setStabLevel(int level);
    EnhanceResult videoStabYuv420(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                  int width, int height, int yStride, int uvStride,
                                  uint8_t* out);

    // The steps of a picture.
    EnhanceResult reset();
    EnhanceResult init(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out,
                       int width, int height, int yStride, int uvStride);
    EnhanceResult stabOperate(const cv::Mat& gray, const cv::Mat& frame);
    EnhanceResult setUp(const cv::Mat& gray, const cv::Mat& frame);
    EnhanceResult judgePyrDown(const cv::Mat& src, cv::Mat& dst, bool* decimated);
    EnhanceResult estimateMotion(const cv::Mat& gray);
    EnhanceResult estimateTranslation(const cv::Mat& ref, const cv::Mat& cur,
                                      std::vector<cv::Point2f>& points0,
                                      std::vector<cv::Point2f>& points1, cv::Point2f* shift);
    EnhanceResult stabilizeFrame();

    // A mean shift component bounded to +-lim, with a tolerance of 0.001.
    static float boundShift(float mean, float lim);

    bool isStarted() const { return started; }
    bool isHalfSize() const { return halfSize; }
    bool isDecimated() const { return decimate; }
    int getDecimFactor() const { return decimFactor; }
    float getShiftRatio() const { return shiftRatio; }
    int getBufferSize() const { return bufferSize; }
    int getRingPos() const { return ringPos; }
    int getOutIndex() const { return outIndex; }
    const cv::Mat& getRefGray() const { return refGray; }
    // The positions of the corners last detected, in the order found.
    const std::vector<cv::Point2f>& getPoints() const { return points; }
    // The translation matrix of ring position p (entry p - 1 of its ring) and the
    // motion from position p to p + 1.
    const cv::Mat& translationOf(int p) const;
    const cv::Mat& motionAt(int p) const;

private:
    EnhanceResult takePicture(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                              int height, int yStride, int uvStride, uint8_t* out);
    EnhanceResult writeOutput(const cv::Mat& source, const Yuv420Frame& outFrame);
    void freeBuffers();

    bool started = false;
    bool halfSize = false;
    int width = 0;
    int height = 0;
    int ringPos = 0;
    int frameCount = 0;
    int outIndex = 0;
    float shiftRatio = 0.1f;
    bool decimate = false;
    int decimFactor = 1;
    int decimWidth = 0;
    int decimHeight = 0;
    bool featuresValid = false;
    cv::Mat refGray;
    std::vector<cv::Mat> transMotions;
    // OpenCV 2.4's corner selection, which OpenCV 4's GFTTDetector no longer makes.
    std::unique_ptr<CornerDetector24> detector;
    std::unique_ptr<cv::videostab::SparsePyrLkOptFlowEstimator> optFlow;
    std::unique_ptr<IGlobalMotionEstimator> motionEstimator;
    std::unique_ptr<cv::videostab::GaussianMotionFilter> motionFilter;
    cv::Mat warpSource;
    cv::Mat stabilized;
    std::vector<cv::Mat> motions;
    std::vector<cv::Mat> frames;
    std::vector<cv::KeyPoint> keypoints;
    std::vector<cv::Point2f> points;
    std::array<std::unique_ptr<uint8_t[]>, kRingSize> buffers;
    int bufferSize = 0;
};

} // namespace mivo_videostab
