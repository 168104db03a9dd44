// A recording from the writer, read frame by frame by the file reader and decoded by
// the video decoder: one picture per frame, of the recorded size, close to the
// synthetic picture the encoder was given.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SyntheticPicture.h"
#include "VideoSource.h"
#include "RecWriter.h"
#include "decode/CVideoDecoder.h"
#include "input/FrameFormat.h"
#include "input/MP4File.h"

namespace {

using tavlo::CMP4File;
using tavlo::CVideoDecoder;
using namespace tavlo::rec;

struct DecodeCase {
    const char* name;
    VideoCodec codec;
    uint16_t width, height;
    uint32_t keyInterval;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // One file per case: cases run side by side.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : test)
        if (c == '/')
            c = '_';
    const std::string path = ::testing::TempDir() + test + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return path;
}

class RecordingDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RecordingDecode, EveryFrameGivesItsPicture)
{
    const DecodeCase c = GetParam();
    constexpr uint32_t kFrames = 30;
    auto video = MakeVideoSource(c.codec, c.width, c.height, c.keyInterval);
    ASSERT_NE(video, nullptr);
    RecordingPlan plan;
    plan.videoFrames = kFrames;
    plan.audioCodecs = {1, 8};
    const Recording rec = WriteRecording(plan, *video);
    const std::string path = WriteFile(".rec", rec.bytes);

    auto file = std::make_unique<CMP4File>();
    ASSERT_EQ(file->Open(path.c_str(), 0), 1);
    EXPECT_EQ(file->TotalFrames(), kFrames - 1);

    std::vector<uint8_t> payload(tavlo::kMaxVideoPayload);
    CVideoDecoder decoder;
    uint32_t decoded = 0;
    // The picture size as the reader keeps it: set by key frames.
    int32_t width = 0, height = 0;
    for (;;) {
        FrameHeader header{};
        uint32_t length = 0;
        if (!file->ReadVideoFrame(payload.data(), &length, &header, &width, &height))
            break;
        tavlo::PictureView picture;
        picture.nOutputType = -1;
        ASSERT_EQ(decoder.Decode(payload.data(), int32_t(length), picture), 0)
            << "frame " << header.frameNum;
        EXPECT_EQ(picture.nWidth, c.width);
        EXPECT_EQ(picture.nHeight, c.height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(picture.nOutputType, 0);
        const auto source = tavlo::videoenc::SyntheticPicture(c.width, c.height, int(header.frameNum));
        EXPECT_GT(tavlo::videoenc::PicturePsnr(source, picture.pY, picture.pU, picture.pV,
                                               picture.nStride, picture.nStride / 2),
                  35.0)
            << "frame " << header.frameNum;
        ++decoded;
    }
    EXPECT_EQ(decoded, kFrames);
    decoder.DestroyInstance();
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecordingDecode,
                         ::testing::Values(DecodeCase{"h264_cif", VideoCodec::H264, 352, 288, 10},
                                           DecodeCase{"h265_cif", VideoCodec::H265, 352, 288, 10},
                                           DecodeCase{"h264_d1", VideoCodec::H264, 704, 576, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
