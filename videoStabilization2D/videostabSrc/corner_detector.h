// OpenCV 2.4's GFTTDetector with the minimum-eigenvalue measure, on OpenCV 4's
// eigenvalue map (computed as 2.4 computed it). 4's detector orders candidates of
// equal response by their address; 2.4 ordered them with its own quicksort on the
// response alone, and with a minimum distance and a cap on the count that order
// decides which corners are kept.
#pragma once

#include <opencv2/features2d.hpp>

#include <vector>

namespace mivo_videostab {

class CornerDetector24 : public cv::Feature2D {
public:
    CornerDetector24(int maxCorners, double qualityLevel, double minDistance, int blockSize);

    using cv::Feature2D::detect;
    // The corners of an 8-bit single-channel image, strongest first, each a
    // keypoint of size blockSize; none for an empty image. Takes no mask.
    void detect(cv::InputArray image, std::vector<cv::KeyPoint>& keypoints,
                cv::InputArray mask = cv::noArray()) override;

    // The selection on a thresholded eigenvalue map: its 3 x 3 local maxima
    // inside a one-pixel border, sorted by response, each kept when no kept
    // corner lies nearer than minDistance, until maxCorners are kept (0: no cap).
    static std::vector<cv::Point2f> selectCorners(const cv::Mat& eig, int maxCorners,
                                                  double minDistance);

private:
    int maxCorners;
    double qualityLevel;
    double minDistance;
    int blockSize;
};

} // namespace mivo_videostab
