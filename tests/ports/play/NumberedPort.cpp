/*
 * Writes a recording of numbered pictures, opens it on the port and brings play to a known
 * picture. OpenNumbered comes first, since the other steps play what it opened. HoldAt pauses play
 * through PlayPaused, then raises a request through Serve, which waits up to 10 s for the flag to
 * return to 0.
 */
#include "NumberedPort.h"

namespace tavlo::steptest {

void NumberedPortFixture::OpenNumbered(uint32_t frames, uint32_t keyInterval,
                                       rec::VideoCodec codec, uint32_t bframes)
{
    auto video = rec::MakeVideoSource(codec, 176, 144, keyInterval, 4000, 1000, bframes);
    ASSERT_NE(video, nullptr) << "no encoder for the codec in this build";
    rec::RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = frames;
    recording = rec::WriteRecording(plan, *video);
    ASSERT_TRUE(rec::SaveFile(Path(), recording.bytes));
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, Path().c_str()), 1);
}

int NumberedPortFixture::PlayPaused()
{
    EXPECT_EQ(Tavlo_MP4Play_Play(kPort, window), 1);
    // The first picture, then a pass or two for the pause to be seen.
    if (!watch.WaitShownCount(1, 10s))
        return -1;
    EXPECT_EQ(Tavlo_MP4Play_Pause(kPort, 1), 1);
    std::this_thread::sleep_for(150ms);
    const std::vector<int> shown = watch.Shown();
    // Read after the sleep, since another picture may still come out before the pause is seen. The
    // list cannot be empty here: one picture has already been waited for.
    return shown.back();
}

bool NumberedPortFixture::HoldAt(uint32_t frame)
{
    if (PlayPaused() < 0)
        return false;
    // Marked before the request is raised, so a picture shown while Serve still waits for the flag
    // counts too.
    const size_t mark = watch.Mark();
    return Serve(port.m_Play.m_bReqSetFrameNum, port.m_Play.m_nTargetFrame, frame) &&
           watch.WaitShownSince(mark, int(frame), 5s);
}

bool NumberedPortFixture::Serve(std::atomic<int32_t>& flag, std::atomic<uint32_t>& target,
                                uint32_t value)
{
    RaiseRequest(flag, target, value);
    return WaitCleared(flag);
}

bool NumberedPortFixture::Serve(std::atomic<int32_t>& flag)
{
    RaiseRequest(flag);
    return WaitCleared(flag);
}

bool NumberedPortFixture::WaitCleared(const std::atomic<int32_t>& flag)
{
    return WaitUntil([&] { return flag.load() == 0; }, 10s);
}

} // namespace tavlo::steptest
