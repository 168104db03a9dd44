// Pictures, scenes and log matching for the stabilization library's tests. The
// picture layout and the output capture are those of the defog tests.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <regex>
#include <string>

#include "HazeTestSupport.h"

namespace stab_test {

using haze_test::Captured;
using haze_test::Detail;
using haze_test::ExpectLines;
using haze_test::Lines;
using haze_test::Picture;

// The plain line of the stabilization library; file is the source's base name.
inline std::string PlainLine(const std::string& file, const std::string& func)
{
    return "\\[videostab: (.*/)?" + std::regex_replace(file, std::regex("\\."), "\\.") + ": " +
           func + "\\] [0-9]+ entered ";
}

// The plain line of a MivoStabilizer operation (all in stabilizer.cpp).
inline std::string EngineLine(const std::string& operation)
{
    return PlainLine("stabilizer.cpp", "mivo_videostab::MivoStabilizer::" + operation);
}

// The textured scene of ShakingVideo.h: corners everywhere.
cv::Mat TexturedScene(int width, int height, uint64_t seed);

// The picture of width x height whose top-left corner lies at (x, y) of the
// scene (fractional positions interpolated), with gently varying chroma.
Picture CutPicture(const cv::Mat& scene, float x, float y, int width, int height);

// A flat picture: every sample of each plane the same value.
Picture FlatPicture(int width, int height, uint8_t luma, uint8_t cb, uint8_t cr);

// The luma plane of a picture as an image header (no copy).
inline cv::Mat LumaOf(Picture& p)
{
    return cv::Mat(p.height, p.width, CV_8UC1, p.y(), size_t(p.yStride));
}

// The whole luma, U and V planes of two pictures are equal (strides may differ).
::testing::AssertionResult SamePicture(Picture& a, Picture& b);

} // namespace stab_test
