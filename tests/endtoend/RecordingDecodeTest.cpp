// A recording from the writer, read frame by frame by the file reader and decoded by
// the video decoder: one picture per frame (with B-frames, once the decoder's
// reorder delay has passed), in display order, of the recorded size, close to the
// synthetic picture the encoder was given.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SyntheticPicture.h"
#include "TempFile.h"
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
    uint32_t bframes = 0;
};

// The longest reorder delay of the fixture encoders' streams, in frames.
constexpr uint32_t kMaxDelay = 4;

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordingDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RecordingDecode, EveryFrameGivesItsPicture)
{
    const DecodeCase c = GetParam();
    constexpr uint32_t kFrames = 30;
    auto video = MakeVideoSource(c.codec, c.width, c.height, c.keyInterval, 4000, 1000, c.bframes);
    ASSERT_NE(video, nullptr);
    RecordingPlan plan;
    plan.videoFrames = kFrames;
    plan.audioCodecs = {1, 8};
    const Recording rec = WriteRecording(plan, *video);
    const tavlo::test::TempFile recorded("recording.rec");
    ASSERT_TRUE(SaveFile(recorded.Path(), rec.bytes));
    const std::string& path = recorded.Path();

    auto file = std::make_unique<CMP4File>();
    ASSERT_EQ(file->Open(path.c_str(), 0), 1);
    EXPECT_EQ(file->TotalFrames(), kFrames - 1);

    std::vector<uint8_t> payload(tavlo::kMaxVideoPayload);
    CVideoDecoder decoder;
    uint32_t read = 0;
    uint32_t delay = 0;
    int decoded = 0;
    // The picture size as the reader keeps it: set by key frames.
    int32_t width = 0, height = 0;
    for (;;) {
        FrameHeader header{};
        uint32_t length = 0;
        if (!file->ReadVideoFrame(payload.data(), &length, &header, &width, &height))
            break;
        ++read;
        tavlo::PictureView picture;
        picture.nOutputType = -1;
        const tavlo::DecodeResult rc = decoder.Decode(payload.data(), int32_t(length), picture);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // With B-frames the first frames give nothing yet, then every frame a picture,
        // in display order.
        if (decoded == 0 && rc == tavlo::DecodeResult::NoPicture) {
            ++delay;
            continue;
        }
        ASSERT_EQ(rc, tavlo::DecodeResult::Picture) << "frame " << header.frameNum;
        EXPECT_EQ(picture.nWidth, c.width);
        EXPECT_EQ(picture.nHeight, c.height);
        EXPECT_EQ(picture.nOutputType, 0);
        const int index =
            tavlo::videoenc::ReadPictureIndex(picture.pY, picture.nStride, picture.nWidth,
                                              picture.nHeight);
        EXPECT_EQ(index, decoded) << "frame " << header.frameNum;
        if (c.bframes == 0) {
            EXPECT_EQ(uint32_t(index), header.frameNum);
        }
        const auto source = tavlo::videoenc::SyntheticPicture(c.width, c.height, decoded);
        EXPECT_GT(tavlo::videoenc::PicturePsnr(source, picture.pY, picture.pU, picture.pV,
                                               picture.nStride, picture.nStride / 2),
                  35.0)
            << "frame " << header.frameNum;
        ++decoded;
    }
    EXPECT_EQ(read, kFrames);
    EXPECT_EQ(delay == 0, c.bframes == 0);
    EXPECT_LE(delay, kMaxDelay);
    EXPECT_EQ(uint32_t(decoded), kFrames - delay);
    decoder.DestroyInstance();
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecordingDecode,
                         ::testing::Values(DecodeCase{"h264_cif", VideoCodec::H264, 352, 288, 10},
                                           DecodeCase{"h265_cif", VideoCodec::H265, 352, 288, 10},
                                           DecodeCase{"h264_d1", VideoCodec::H264, 704, 576, 25},
                                           DecodeCase{"h264_cif_2_bframes", VideoCodec::H264,
                                                      352, 288, 10, 2},
                                           DecodeCase{"h265_cif_3_bframes", VideoCodec::H265,
                                                      352, 288, 10, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
