// Frame threads asked of an instance: every picture exactly once, in display
// order, by Frame as the threads' delay allows and the rest by Drain; Held
// counts what is inside; a flush in the middle and a return to the threading of
// waited-for pictures at the instance's next start.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CodecTestSupport.h"
#include "codecs/video/MivoDec.h"
#include "VideoEncoder.h"

namespace tavlo::codec {
namespace {

using namespace test;
using videoenc::Codec;

int IndexOf(const DecOutput& out)
{
    return videoenc::ReadPictureIndex(out.pY, out.nStride, out.nWidth, out.nHeight);
}

// Several threads are what FFmpeg's default gives on this machine.
bool SeveralCpus() { return std::thread::hardware_concurrency() > 1; }

// Decodes frames [from, to) and notes the pictures that come; Held checked after
// each frame against the frames taken since the last start.
void DecodeRange(void* dec, const std::vector<videoenc::EncodedFrame>& frames, size_t from,
                 size_t to, std::vector<int>& pictures, int32_t& taken, int32_t& given)
{
    for (size_t i = from; i < to; ++i) {
        DecOutput out;
        const int32_t rc = DecodeFrame(dec, frames[i].data, out);
        ASSERT_TRUE(rc == MIVO_DEC_OK || rc == MIVO_DEC_NO_PICTURE_YET) << i << ": " << rc;
        ++taken;
        if (rc == MIVO_DEC_OK) {
            pictures.push_back(IndexOf(out));
            ++given;
        }
        EXPECT_EQ(Mivo_Dec_Held(dec), taken - given) << "frame " << i;
    }
}

void DrainAll(void* dec, std::vector<int>& pictures, int32_t& taken, int32_t& given)
{
    DecOutput out;
    int32_t rc;
    while ((rc = Mivo_Dec_Drain(dec, &out)) == MIVO_DEC_OK) {
        pictures.push_back(IndexOf(out));
        ++given;
        ASSERT_LE(given, taken);
        EXPECT_EQ(Mivo_Dec_Held(dec), taken - given);
    }
    EXPECT_EQ(rc, MIVO_DEC_NO_PICTURE_YET);
    EXPECT_EQ(Mivo_Dec_Held(dec), 0);
    taken = given = 0;
}

struct ThreadCase : NamedCase {
    Codec codec;
    int bframes;
    int slices;
};

class FrameThreadStreams : public testing::TestWithParam<ThreadCase> {};

// Two rounds over the stream, the second after the drain from its key frame
// again: each gives every picture once, in order; with several CPUs the first
// frame's picture is held even on a stream that does not reorder.
TEST_P(FrameThreadStreams, EveryPictureOnceInOrderThroughTheDrain)
{
    const ThreadCase c = GetParam();
    const int count = 40;
    const auto frames = videoenc::EncodeSynthetic(c.codec, 320, 192, count, 20, 25, c.slices,
                                                  videoenc::Chroma::k420, c.bframes);
    ASSERT_EQ(frames.size(), size_t(count));
    Instance dec = NewInstance();
    Mivo_Dec_FrameThreads(dec.get(), 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<int> pictures;
        int32_t taken = 0;
        int32_t given = 0;
        DecodeRange(dec.get(), frames, 0, 1, pictures, taken, given);
        if (SeveralCpus()) {
            EXPECT_TRUE(pictures.empty()) << "the first picture came in its frame's call";
        }
        DecodeRange(dec.get(), frames, 1, frames.size(), pictures, taken, given);
        DrainAll(dec.get(), pictures, taken, given);
        EXPECT_EQ(pictures, [&] {
            std::vector<int> all;
            for (int i = 0; i < count; ++i)
                all.push_back(i);
            return all;
        }());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, FrameThreadStreams,
    testing::Values(ThreadCase{"H264_no_bframes", Codec::H264, 0, 1},
                    ThreadCase{"H264_no_bframes_4_slices", Codec::H264, 0, 4},
                    ThreadCase{"H264_2_bframes", Codec::H264, 2, 1},
                    ThreadCase{"H265_no_bframes", Codec::H265, 0, 1},
                    ThreadCase{"H265_3_bframes", Codec::H265, 3, 1}),
    CaseName());

// A flush in the middle (a seek back to the first key frame) drops what the
// frame threads hold; from the key frame every picture comes once, in order.
// Turned off, frame threads stay until the next start; from then a stream that
// does not reorder gives each picture in its own frame's call again.
TEST(FrameThreadInstance, FlushAndReturnToWaitedForPictures)
{
    const auto frames =
        videoenc::EncodeSynthetic(Codec::H264, 320, 192, 30, 10, 25, 1, videoenc::Chroma::k420, 0);
    ASSERT_EQ(frames.size(), 30u);
    ASSERT_TRUE(frames[10].key);
    Instance dec = NewInstance();
    Mivo_Dec_FrameThreads(dec.get(), 1);
    std::vector<int> pictures;
    int32_t taken = 0;
    int32_t given = 0;
    DecodeRange(dec.get(), frames, 0, 15, pictures, taken, given);
    Mivo_Dec_Flush(dec.get());
    EXPECT_EQ(Mivo_Dec_Held(dec.get()), 0);
    taken = given = 0;
    const size_t before = pictures.size();
    DecodeRange(dec.get(), frames, 10, 20, pictures, taken, given);
    // Off in the middle: the frame threads finish what they began.
    Mivo_Dec_FrameThreads(dec.get(), 0);
    DecodeRange(dec.get(), frames, 20, 30, pictures, taken, given);
    DrainAll(dec.get(), pictures, taken, given);
    for (size_t j = 1; j < before; ++j)
        EXPECT_EQ(pictures[j], pictures[j - 1] + 1);
    std::vector<int> after(pictures.begin() + std::ptrdiff_t(before), pictures.end());
    std::vector<int> expected;
    for (int i = 10; i < 30; ++i)
        expected.push_back(i);
    EXPECT_EQ(after, expected);

    // After the drain the instance starts again without frame threads.
    for (size_t i = 0; i < 10; ++i) {
        DecOutput out;
        ASSERT_EQ(DecodeFrame(dec.get(), frames[i].data, out), MIVO_DEC_OK) << i;
        EXPECT_EQ(IndexOf(out), int(i));
        EXPECT_EQ(Mivo_Dec_Held(dec.get()), 0);
    }
}

} // namespace
} // namespace tavlo::codec
