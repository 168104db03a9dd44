// Public test bitstreams wrapped into recordings (25 frames a second, frame type
// 1 on IDR and random access units) and played through the player's exports with
// a decode callback: as a file, every picture libavcodec gives, bit-exact, in its
// order, before the end-of-file message; as a live stream fed in random runs,
// the same pictures in the same order up to those still held (the decoder's
// reorder delay and the last frame, which waits for a header behind it).

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <ostream>
#include <string>
#include <thread>

#include "ConformanceSupport.h"
#include "codecs/video/ParameterSets.h"
#include "PlayTestSupport.h"

namespace tavlo::conformance {
namespace {

using namespace std::chrono_literals;
using playtest::PlayFixture;

// The pictures handed to the decode callback of any port.
struct Captured {
    std::mutex mutex;
    std::vector<Picture> pictures;
};
Captured g_captured;

void TAVLO_CALL Capture(int32_t, uint8_t* y, int32_t size, FrameInfo* info, uint8_t* u, uint8_t* v)
{
    if (!info || info->width <= 0 || info->height <= 0 || !y || !u || !v)
        return;
    const int stride = int(int64_t(size) * 2 / 3 / info->height);
    const int chroma = info->type == 1 ? stride : stride / 2;
    Picture p = PictureOf(y, u, v, info->width, info->height, stride, chroma);
    std::lock_guard lock(g_captured.mutex);
    g_captured.pictures.push_back(std::move(p));
}

size_t CapturedCount()
{
    std::lock_guard lock(g_captured.mutex);
    return g_captured.pictures.size();
}

std::vector<Picture> CapturedPictures()
{
    std::lock_guard lock(g_captured.mutex);
    return g_captured.pictures;
}

struct ExportCase {
    const char* name;
    const char* file;
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class ExportStreams : public PlayFixture, public testing::WithParamInterface<ExportCase> {
protected:
    void SetUp() override
    {
        std::lock_guard lock(g_captured.mutex);
        g_captured.pictures.clear();
    }

    // The stream's units, libavcodec's pictures and a source for the writer.
    void Load()
    {
        const Bytes stream = ReadStream(GetParam().file);
        ASSERT_FALSE(stream.empty()) << GetParam().file;
        units = AccessUnits(CodecOf(GetParam().file), stream);
        ref = ReferenceDecode(CodecOf(GetParam().file), units);
        ASSERT_FALSE(ref.pictures.empty());
        ASSERT_EQ(ref.otherFormats, 0);
        source = std::make_unique<UnitSource>(units, uint16_t(ref.pictures[0].width),
                                              uint16_t(ref.pictures[0].height));
        plan = playtest::Plan(uint32_t(units.size()));
        ASSERT_EQ(Tavlo_MP4Play_SetDecCallBack(port, Capture), 1);
    }

    // The decoder library's delay at the start: one picture for an H.264 stream
    // that does not state that it never reorders.
    int StartDelay() const
    {
        if (CodecOf(GetParam().file) != codec::StreamCodec::H264)
            return 0;
        Bytes sets = ParameterSetsOf(codec::StreamCodec::H264, units.front().bytes);
        codec::ParameterSetCheck check;
        check.LeaveOutUnreadable(codec::StreamCodec::H264, sets.data(), sets.size());
        const codec::H264SpsFacts* sps = check.LastH264Sps();
        return sps && sps->noReorder ? 0 : 1;
    }

    std::vector<Unit> units;
    Reference ref;
    std::unique_ptr<UnitSource> source;
    rec::RecordingPlan plan;
};

TEST_P(ExportStreams, AsAFileEveryPictureBeforeTheEndOfFileMessage)
{
    Load();
    if (HasFatalFailure())
        return;
    OpenFile(plan, *source);
    if (HasFatalFailure())
        return;
    AskEndMessage();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(WaitEndMessage(30s));
    const std::vector<Picture> got = CapturedPictures();
    ASSERT_EQ(got.size(), ref.pictures.size())
        << "alike up to picture " << SamePrefix(got, ref.pictures);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == ref.pictures[i]) << "picture " << i;
}

TEST_P(ExportStreams, AsALiveStreamInRandomRuns)
{
    Load();
    if (HasFatalFailure())
        return;
    recording = rec::WriteRecording(plan, *source);
    OpenStream(1, 1);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    const std::vector<uint8_t> bytes = playtest::StreamBytes(recording);
    std::mt19937 random(uint32_t(bytes.size()));
    std::uniform_int_distribution<size_t> runSize(1, 6000);
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(runSize(random), bytes.size() - at);
        ASSERT_TRUE(playtest::WaitFor(
            [&] { return Tavlo_MP4Play_InputData(port, bytes.data() + at, uint32_t(n)) == 1; },
            10s));
        at += n;
    }
    // Held at the end: the last frame in the cutter, the reorder delay's pictures
    // (for H.264 that states no limit, at least one).
    const size_t held = 1 + size_t(std::max(ref.reorderDelay, StartDelay()));
    const size_t least = ref.pictures.size() > held ? ref.pictures.size() - held : 0;
    ASSERT_TRUE(playtest::WaitFor([&] { return CapturedCount() >= least; }, 30s))
        << CapturedCount() << " of " << least;
    std::this_thread::sleep_for(200ms);
    const std::vector<Picture> got = CapturedPictures();
    ASSERT_LE(got.size(), ref.pictures.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == ref.pictures[i]) << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ExportStreams,
    testing::Values(ExportCase{"baseline_cavlc", "SVA_BA2_D.264"},
                    ExportCase{"baseline_3_slices", "SVA_Base_B.264"},
                    ExportCase{"baseline_non_idr_i_pictures", "MIDR_MW_D.264"},
                    ExportCase{"main_cabac", "test_qcif_cabac.264"},
                    ExportCase{"main_b_frames_without_vui",
                               "Cisco_Men_whisper_640x320_CABAC_Bframe_9.264"},
                    ExportCase{"high_scaling_lists", "test_scalinglist_jm.264"},
                    ExportCase{"high_pcm", "QCIF_2P_I_allIPCM.264"},
                    ExportCase{"h265_b_frames_cra", "b_qcif_10f.265"}),
    [](const testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tavlo::conformance
