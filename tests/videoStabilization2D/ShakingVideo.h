// A shaking video made for measurement: a textured scene seen through a window
// that jitters from picture to picture, encoded to H.264 by the fixture encoder
// and decoded by the player's decoder, as the stabilizer meets it in the player.
// Also the measure of shake: the mean shift between consecutive pictures, found
// by phase correlation. Header-only, shared by the tests and the benchmarks.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/video/MivoDec.h"
#include "VideoEncoder.h"

namespace stab_video {

using Picture = tavlo::videoenc::Picture;

// A deterministic scene with corners everywhere: blocks of random grey on a
// random grey ground, softened a little.
inline cv::Mat TexturedScene(int width, int height, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat scene(height, width, CV_8UC1);
    rng.fill(scene, cv::RNG::UNIFORM, 60, 120);
    cv::GaussianBlur(scene, scene, cv::Size(0, 0), 2.0);
    const int blocks = width * height / 900;
    for (int i = 0; i < blocks; ++i) {
        const int w = rng.uniform(6, 24);
        const int h = rng.uniform(6, 24);
        const cv::Rect box(rng.uniform(0, width - w), rng.uniform(0, height - h), w, h);
        scene(box).setTo(rng.uniform(0, 256));
    }
    cv::GaussianBlur(scene, scene, cv::Size(0, 0), 0.8);
    return scene;
}

// The width x height window of the scene whose top-left corner is at offset
// (fractional positions interpolated); chroma follows the scene's content.
inline Picture WindowOf(const cv::Mat& scene, cv::Point2f offset, int width, int height)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.y.resize(size_t(width) * height);
    const cv::Matx23f shift(1.f, 0.f, -offset.x, 0.f, 1.f, -offset.y);
    cv::Mat luma(height, width, CV_8UC1, p.y.data());
    cv::warpAffine(scene, luma, shift, luma.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    const int cw = p.ChromaWidth(), ch = p.ChromaHeight();
    p.u.resize(size_t(cw) * ch);
    p.v.resize(size_t(cw) * ch);
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
            const int l = luma.at<uint8_t>(std::min(2 * r, height - 1), std::min(2 * c, width - 1));
            p.u[size_t(r) * cw + c] = uint8_t(128 + (l - 128) / 4);
            p.v[size_t(r) * cw + c] = uint8_t(128 - (l - 128) / 5);
        }
    return p;
}

struct ShakingVideo {
    std::vector<cv::Point2f> offsets; // window position of each picture
    std::vector<Picture> decoded;     // tightly packed planes
    std::string error;                // why the video could not be made
};

// count pictures of width x height (even, at least 16); each window lies at a
// random offset of up to jitter pixels across and down from its rest position.
inline ShakingVideo MakeShakingVideo(int width, int height, int count, float jitter,
                                     uint64_t seed)
{
    ShakingVideo video;
    const int margin = int(jitter) + 2;
    const cv::Mat scene = TexturedScene(width + 2 * margin, height + 2 * margin, seed);
    cv::RNG rng(seed + 1);
    tavlo::videoenc::VideoEncoder encoder(tavlo::videoenc::Codec::H264, width, height, 25, 25);
    if (!encoder.Ok()) {
        video.error = encoder.Error();
        return video;
    }
    void* decoder = Mivo_Dec_Create(0, 0);
    if (!decoder) {
        video.error = "no decoder instance";
        return video;
    }
    tavlo::videoenc::EncodedFrame frame;
    for (int n = 0; n < count; ++n) {
        const cv::Point2f offset(float(margin) + rng.uniform(-jitter, jitter),
                                 float(margin) + rng.uniform(-jitter, jitter));
        if (!encoder.Encode(WindowOf(scene, offset, width, height), frame)) {
            video.error = encoder.Error();
            break;
        }
        DecOutput out{};
        if (Mivo_Dec_Frame(decoder, frame.data.data(), int32_t(frame.data.size()), 0, 0, &out) !=
            MIVO_DEC_OK) {
            video.error = "picture " + std::to_string(n) + " not decoded";
            break;
        }
        Picture p;
        p.width = out.nWidth;
        p.height = out.nHeight;
        p.y.resize(size_t(p.width) * p.height);
        p.u.resize(size_t(p.ChromaWidth()) * p.ChromaHeight());
        p.v.resize(p.u.size());
        for (int r = 0; r < p.height; ++r)
            std::memcpy(&p.y[size_t(r) * p.width], out.pY + ptrdiff_t(r) * out.nStride,
                        size_t(p.width));
        const size_t cw = size_t(p.ChromaWidth());
        const ptrdiff_t uvStride = out.nStride / 2;
        for (int r = 0; r < p.ChromaHeight(); ++r) {
            std::memcpy(&p.u[size_t(r) * cw], out.pU + ptrdiff_t(r) * uvStride, cw);
            std::memcpy(&p.v[size_t(r) * cw], out.pV + ptrdiff_t(r) * uvStride, cw);
        }
        video.offsets.push_back(offset);
        video.decoded.push_back(std::move(p));
    }
    Mivo_Dec_Destroy(decoder);
    return video;
}

// The mean length of the shift between consecutive luma images, measured by
// phase correlation over the images less a margin on every side.
inline double MeanFrameShift(const std::vector<cv::Mat>& lumas, int margin)
{
    if (lumas.size() < 2)
        return 0.0;
    const cv::Rect inner(margin, margin, lumas[0].cols - 2 * margin, lumas[0].rows - 2 * margin);
    cv::Mat window;
    cv::createHanningWindow(window, inner.size(), CV_32F);
    double sum = 0.0;
    cv::Mat prev, cur;
    lumas[0](inner).convertTo(prev, CV_32F);
    for (size_t i = 1; i < lumas.size(); ++i) {
        lumas[i](inner).convertTo(cur, CV_32F);
        const cv::Point2d d = cv::phaseCorrelate(prev, cur, window);
        sum += std::hypot(d.x, d.y);
        std::swap(prev, cur);
    }
    return sum / double(lumas.size() - 1);
}

} // namespace stab_video
