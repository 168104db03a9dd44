// How much shake the stabilizer takes out of a shaking video that went through
// the encoder and the decoder: the mean shift between consecutive output
// pictures against that of the input, at every level.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ShakingVideo.h"
#include "VideoStabApi.h"
#include "VideoStabManager.h"

namespace {

constexpr int kPictures = 60;
constexpr float kJitter = 8.f; // window offset of up to 8 pixels each way
constexpr int kMargin = 64;    // beyond the black border of a moved picture

struct QualityCase {
    int width, height, level;
};

void PrintTo(const QualityCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << " level " << c.level;
}

class StabilizationQualityTest : public testing::TestWithParam<QualityCase> {
protected:
    void SetUp() override
    {
        const auto& c = GetParam();
        video = std::make_unique<stab_video::ShakingVideo>(
            stab_video::MakeShakingVideo(c.width, c.height, kPictures, kJitter, 2024));
        if (!video->error.empty())
            GTEST_SKIP() << "no shaking video: " << video->error;
        ASSERT_EQ(video->decoded.size(), size_t(kPictures));
        if (!mivo_videostab::CApiSingleton::GetInstance().IsInited()) {
            ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
        }
    }

    // The stabilized pictures 3 to 55 (from call 8 on, call n outputs picture
    // n - 5) as luma images, and the input pictures that they show.
    void Stabilize(std::vector<cv::Mat>& output, std::vector<cv::Mat>& input)
    {
        const auto& c = GetParam();
        EngineHandle h = -1;
        ASSERT_EQ(MIVO_VideoStab_Start(&h), ENH_OK);
        ASSERT_EQ(MIVO_VideoStab_SetStabLevel(h, c.level), ENH_OK);
        std::vector<uint8_t> out(size_t(c.width) * c.height * 3 / 2);
        for (int n = 1; n <= kPictures; ++n) {
            auto& in = video->decoded[size_t(n - 1)];
            ASSERT_EQ(MIVO_VideoStab_Yuv420(h, in.y.data(), in.u.data(), in.v.data(), c.width,
                                            c.height, c.width, c.width / 2, out.data()),
                      ENH_OK);
            if (n >= 8) {
                output.push_back(cv::Mat(c.height, c.width, CV_8UC1, out.data()).clone());
                input.push_back(cv::Mat(c.height, c.width, CV_8UC1,
                                        video->decoded[size_t(n - 6)].y.data()));
            }
        }
    }

    std::unique_ptr<stab_video::ShakingVideo> video;
};

TEST_P(StabilizationQualityTest, TakesTheShakeOut)
{
    const auto& c = GetParam();
    std::vector<cv::Mat> output, input;
    Stabilize(output, input);
    ASSERT_EQ(output.size(), size_t(kPictures - 7));
    const double before = stab_video::MeanFrameShift(input, kMargin);
    const double after = stab_video::MeanFrameShift(output, kMargin);
    const double ratio = before / std::max(after, 1e-6);
    std::printf("%dx%d level %d: mean shift between pictures %.3f px in, %.3f px out "
                "(%.1f times less)\n",
                c.width, c.height, c.level, before, after, ratio);
    RecordProperty("shift_in", std::to_string(before));
    RecordProperty("shift_out", std::to_string(after));
    RecordProperty("ratio", std::to_string(ratio));
    ASSERT_GT(before, 4.0); // the video does shake
    if (c.level == 0) {
        EXPECT_GE(ratio, 5.0);
    } else {
        EXPECT_LT(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, StabilizationQualityTest,
                         testing::Values(QualityCase{704, 576, 0}, QualityCase{704, 576, 1},
                                         QualityCase{704, 576, 2}, QualityCase{704, 576, 3},
                                         QualityCase{704, 576, 4},
                                         QualityCase{1280, 720, 0}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "Level" +
                                    std::to_string(info.param.level);
                         });

} // namespace
