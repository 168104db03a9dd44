/*
 * Builds the pictures the stabilization tests feed in and compares the results sample by sample.
 * Moving input comes from cutting one textured scene at different corners, so the true shift
 * between two pictures is known.
 */
#include "VideoStabTestSupport.h"

#include <opencv2/imgproc.hpp>

#include "ShakingVideo.h"

namespace stab_test {

cv::Mat TexturedScene(int width, int height, uint64_t seed)
{
    return stab_video::TexturedScene(width, height, seed);
}

Picture CutPicture(const cv::Mat& scene, float x, float y, int width, int height)
{
    Picture p(width, height);
    // The matrix maps scene to picture: scene point (x, y) lands on (0, 0).
    const cv::Matx23f shift(1.f, 0.f, -x, 0.f, 1.f, -y);
    // The header already has warpAffine's output size and type, so the result is written straight
    // into p's memory.
    cv::Mat luma = LumaOf(p);
    cv::warpAffine(scene, luma, shift, luma.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    for (int r = 0; r < height / 2; ++r)
        for (int c = 0; c < width / 2; ++c) {
            // Chroma follows the cut at half resolution, fractions dropped: with y = 8, row 0 gets
            // U = 100 + 4 = 104.
            p.U(r, c) = uint8_t(100 + (r + int(y / 2)) % 50);
            p.V(r, c) = uint8_t(150 - (c + int(x / 2)) % 40);
        }
    return p;
}

Picture FlatPicture(int width, int height, uint8_t luma, uint8_t cb, uint8_t cr)
{
    Picture p(width, height);
    p.FillFlat(luma, cb, cr);
    return p;
}

::testing::AssertionResult SamePicture(Picture& a, Picture& b)
{
    // Sizes must match first, because the loops below index both pictures by a's bounds.
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes differ";
    for (int r = 0; r < a.height; ++r)
        for (int c = 0; c < a.width; ++c)
            if (a.Y(r, c) != b.Y(r, c))
                return ::testing::AssertionFailure()
                       << "Y(" << r << ", " << c << "): " << int(a.Y(r, c)) << " vs "
                       << int(b.Y(r, c));
    for (int r = 0; r < a.height / 2; ++r)
        for (int c = 0; c < a.width / 2; ++c)
            if (a.U(r, c) != b.U(r, c) || a.V(r, c) != b.V(r, c))
                return ::testing::AssertionFailure() << "chroma (" << r << ", " << c << ")";
    return ::testing::AssertionSuccess();
}

} // namespace stab_test
