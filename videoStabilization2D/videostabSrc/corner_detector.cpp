/*
 * Finds strong, well-spaced corners in a grey image. detect builds the eigenvalue map and zeroes
 * its weak responses, then selectCorners works from that map alone. Its candidates are pointers
 * into the map, so one pointer gives both the response to sort by and, through its address, the
 * pixel position. Between calls only the constructor's settings persist.
 */
#include "corner_detector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "sort24.h"

namespace mivo_videostab {

CornerDetector24::CornerDetector24(int maxCorners, double qualityLevel, double minDistance,
                                   int blockSize)
    : maxCorners(maxCorners), qualityLevel(qualityLevel), minDistance(minDistance),
      blockSize(blockSize)
{
}

void CornerDetector24::detect(cv::InputArray image, std::vector<cv::KeyPoint>& keypoints,
                              cv::InputArray mask)
{
    // Cleared before the early return, so an empty image leaves no corners from an earlier call.
    keypoints.clear();
    if (image.empty())
        return;
    CV_Assert(mask.empty());
    const cv::Mat gray = image.getMat();
    CV_Assert(gray.type() == CV_8UC1);

    cv::Mat eig;
    cv::cornerMinEigenVal(gray, eig, blockSize, 3);
    double maxVal = 0;
    cv::minMaxLoc(eig, nullptr, &maxVal);
    // The cut is relative to the strongest response: with a maximum of 0.5 and qualityLevel 0.01,
    // values up to 0.005 become 0, which selectCorners skips.
    cv::threshold(eig, eig, maxVal * qualityLevel, 0, cv::THRESH_TOZERO);

    for (const cv::Point2f& corner : selectCorners(eig, maxCorners, minDistance))
        keypoints.emplace_back(corner, float(blockSize));
}

std::vector<cv::Point2f> CornerDetector24::selectCorners(const cv::Mat& eig, int maxCorners,
                                                         double minDistance)
{
    CV_Assert(eig.type() == CV_32FC1);
    cv::Mat dilated;
    cv::dilate(eig, dilated, cv::Mat());

    std::vector<const float*> candidates;
    for (int y = 1; y < eig.rows - 1; ++y) {
        const float* e = eig.ptr<float>(y);
        const float* d = dilated.ptr<float>(y);
        for (int x = 1; x < eig.cols - 1; ++x) {
            // The dilated map holds each 3 x 3 maximum, so equality marks a peak; every pixel of a
            // flat peak qualifies.
            if (e[x] != 0 && e[x] == d[x])
                candidates.push_back(e + x);
        }
    }
    sort24(candidates, [](const float* a, const float* b) { return *a > *b; });

    std::vector<cv::Point2f> corners;
    auto positionOf = [&](const float* p) {
        // Dividing by the row step allows for padding: with step 2560, offset 5132 gives row 2,
        // remainder 12, column 3.
        const size_t ofs = size_t(reinterpret_cast<const uchar*>(p) - eig.data);
        const int y = int(ofs / eig.step);
        const int x = int((ofs - size_t(y) * eig.step) / sizeof(float));
        return cv::Point(x, y);
    };
    auto full = [&] { return maxCorners > 0 && int(corners.size()) == maxCorners; };

    // Distinct pixels lie at least 1 apart, so none could be too near; returning here also keeps
    // cell from being 0 as a divisor.
    if (minDistance < 1) {
        for (const float* p : candidates) {
            corners.push_back(cv::Point2f(positionOf(p)));
            if (full())
                break;
        }
        return corners;
    }

    // Kept corners by grid cell of minDistance: a nearer one lies in the cell or
    // in one of its eight neighbours.
    const int cell = cvRound(minDistance);
    // Rounded up to cover a partial last cell: 100 columns with cell 30 give 4.
    const int gridWidth = (eig.cols + cell - 1) / cell;
    const int gridHeight = (eig.rows + cell - 1) / cell;
    std::vector<std::vector<cv::Point2f>> grid(size_t(gridWidth) * size_t(gridHeight));
    const double minDistanceSq = minDistance * minDistance;

    for (const float* p : candidates) {
        const cv::Point pos = positionOf(p);
        const int cellX = pos.x / cell;
        const int cellY = pos.y / cell;
        bool good = true;
        for (int yy = std::max(0, cellY - 1); good && yy <= std::min(gridHeight - 1, cellY + 1);
             ++yy) {
            for (int xx = std::max(0, cellX - 1);
                 good && xx <= std::min(gridWidth - 1, cellX + 1); ++xx) {
                for (const cv::Point2f& kept : grid[size_t(yy) * size_t(gridWidth) + size_t(xx)]) {
                    const float dx = float(pos.x) - kept.x;
                    const float dy = float(pos.y) - kept.y;
                    // Strictly below, so with minDistance 5 an offset of (3, 4) is kept.
                    if (dx * dx + dy * dy < minDistanceSq) {
                        good = false;
                        break;
                    }
                }
            }
        }
        if (!good)
            continue;
        grid[size_t(cellY) * size_t(gridWidth) + size_t(cellX)].push_back(cv::Point2f(pos));
        corners.push_back(cv::Point2f(pos));
        if (full())
            break;
    }
    return corners;
}

} // namespace mivo_videostab
