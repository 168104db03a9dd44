/*
 * Gives the player tests their input files and reads the results back. SetUp makes an empty folder
 * named after the running test, and the recording, file and launch helpers all build on it, so it
 * has to run first. A snapshot goes the other way: its BMP pixels are packed as RGB, converted to
 * luma, and the frame number drawn in the picture is read from that.
 */
#include "PlayerFixture.h"

#include <filesystem>
#include <fstream>

#include "BmpFile.h"
#include "RecWriter.h"
#include "SyntheticPicture.h"
#include "VideoSource.h"

namespace tavlo::examples {

int PictureNumberOfRgb(const std::vector<uint32_t>& pixels, int width, int height)
{
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height))
        return -1;
    std::vector<uint8_t> luma(size_t(width) * size_t(height));
    for (size_t i = 0; i < luma.size(); ++i) {
        const uint32_t p = pixels[i];
        const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        // Limited range: white sums to 56100, and (56100 + 128) / 256 = 219 gives 235, while black
        // gives 16.
        luma[i] = uint8_t(16 + (66 * r + 129 * g + 25 * b + 128) / 256); // BT.601
    }
    return videoenc::ReadPictureIndex(luma.data(), width, width, height);
}

int BmpPictureNumber(const std::string& path)
{
    const BmpFile bmp = BmpFile::Load(path);
    if (bmp.bytes.size() < 54 || bmp.bytes[0] != 'B' || bmp.bytes[1] != 'M' ||
        bmp.U16(28) != 24)
        return -1;
    const int width = bmp.Width(), height = bmp.Height();
    // A truncated file gives -1 here, before a pixel is asked for.
    if (width <= 0 || height <= 0 || bmp.bytes.size() < 54 + bmp.RowBytes() * size_t(height))
        return -1;
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::vector<int> rgb = bmp.Rgb(x, y);
            pixels.push_back(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]));
        }
    return PictureNumberOfRgb(pixels, width, height);
}

void PlayerTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterised tests hold slashes, as in Modes/HeadlessPlay, which would otherwise
    // make nested folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    dir = ::testing::TempDir() + "tavlo_play_" + name;
    // A failed earlier run leaves its folder behind, and create_directories returns false for one
    // that exists.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(std::filesystem::create_directories(dir)) << dir;
}

void PlayerTest::TearDown()
{
    if (!HasFailure()) // what a failed case left is kept to look at
        std::filesystem::remove_all(dir);
}

std::string PlayerTest::WriteRecording(const std::string& name, uint32_t frames, uint32_t kind)
{
    rec::RecordingPlan plan;
    plan.streamKind = kind;
    plan.videoFrames = frames;
    if (kind == 3)
        plan.audioCodecs = {1};
    auto video = rec::MakeVideoSource(rec::VideoCodec::H264, kWidth, kHeight, 25);
    EXPECT_NE(video, nullptr);
    // ASSERT macros need a void function, so the failure is recorded above and an empty path
    // returned.
    if (!video)
        return {};
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(rec::SaveFile(path, rec::WriteRecording(plan, *video).bytes)) << path;
    return path;
}

std::string PlayerTest::WriteFile(const std::string& name, const std::string& bytes)
{
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

ProgramLaunch PlayerTest::Player(std::vector<std::string> args) const
{
    ProgramLaunch launch;
    launch.path = TAVLO_PLAY_PATH;
    launch.args = std::move(args);
    launch.cwd = dir;
    return launch;
}

} // namespace tavlo::examples
