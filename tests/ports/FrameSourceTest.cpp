// The port's frame sources alone: the file source over a recording opened through
// OpenFile, the stream source over frames put in through InputDataEx; each one's next
// video and audio frame, picture size and end, and the source the open mode chooses.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RecWriter.h"
#include "ports/Lifecycle.h"
#include "ports/PlayerPort.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "LoadedPlayer.h"
#include "TempFile.h"

using namespace tavlo;

namespace {

constexpr uint32_t kPort = 5;
constexpr uint16_t kWidth = 704;
constexpr uint16_t kHeight = 576;
constexpr uint32_t kVideoFrames = 12;
constexpr uint32_t kKeyInterval = 5;

// The comparison covers every byte of the struct, so two headers are the same only if no field
// differs at all.
bool SameHeader(const FrameHeader& a, const FrameHeader& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class FrameSources : public test::LoadedPlayer {
protected:
    // The recording is built in memory only; a test that needs a file writes it out itself through
    // WriteFile.
    void SetUp() override
    {
        rec::PatternVideoSource video(kWidth, kHeight, kKeyInterval, 3000, 900);
        rec::RecordingPlan plan;
        plan.videoFrames = kVideoFrames;
        plan.audioCodecs = {2};
        m_rec = rec::WriteRecording(plan, video);
        // Both lists keep the order of the recording, and each entry keeps its offset into
        // m_rec.bytes, from which the payloads are checked later.
        for (const rec::WrittenFrame& f : m_rec.frames)
            (IsAudioFrame(f.header) ? m_audio : m_video).push_back(f);
        // With an empty list the ExpectVideoInOrder and ExpectAudioInOrder loops would pass
        // without reading anything, so both lists are checked here.
        ASSERT_EQ(m_video.size(), kVideoFrames);
        ASSERT_FALSE(m_audio.empty());
        // NextVideoFrame gets a bare pointer and no capacity, so the buffer must hold the largest
        // payload from the start.
        m_payload.resize(kMaxVideoPayload);
    }

    // The port lives in a global table and outlasts the fixture, so whatever a test opened or
    // chose would reach the next one. The results are not checked, because a test may have closed
    // its file or stream already or never opened one.
    void TearDown() override
    {
        Tavlo_MP4Play_CloseFile(kPort);
        Tavlo_MP4Play_CloseStream(kPort);
        Tavlo_MP4Play_SetStreamOpenMode(kPort, -1);
    }

    PlayerPort& Port() { return g_PlayerPorts[kPort]; }

    // The check is an EXPECT because ASSERT macros need a function that returns void; after a
    // failed save the path is still returned, and the test then fails at its OpenFile.
    std::string WriteFile(const rec::Recording& r)
    {
        EXPECT_TRUE(rec::SaveFile(m_file.Path(), r.bytes)) << m_file.Path();
        return m_file.Path();
    }

    // A failed ASSERT in here ends this helper only, not the test that called it. Tests choose the
    // open mode before they call it.
    void OpenStream()
    {
        const SysHead head = rec::MakeSysHead(3);
        ASSERT_EQ(Tavlo_MP4Play_OpenStream(kPort, reinterpret_cast<const uint8_t*>(&head),
                                           sizeof head, CBuffer::kMinCapacity),
                  1);
    }

    // The recorded frame f, header and payload, through InputDataEx.
    void Put(const rec::WrittenFrame& f)
    {
        // The offset is that of the frame header, and the payload follows it directly in the
        // recording, so a single call can hand over both.
        const uint8_t* at = m_rec.bytes.data() + f.offset;
        ASSERT_EQ(Tavlo_MP4Play_InputDataEx(kPort, at, kFrameHeaderLen + f.header.dataLen), 1);
    }

    // Reads every video frame and checks each against the recording, its payload
    // included; the size is the key frames' from the first one on.
    void ExpectVideoInOrder(FrameSource& source)
    {
        // Each call moves the source on by one frame. After the loop the source stands just behind
        // the last video frame, and the callers go on from there to check what an exhausted source
        // answers.
        for (const rec::WrittenFrame& f : m_video) {
            FrameHeader header{};
            uint32_t length = 0;
            ASSERT_EQ(source.NextVideoFrame(m_payload.data(), length, header), VideoRead::Frame)
                << "frame " << f.header.frameNum;
            EXPECT_TRUE(SameHeader(header, f.header)) << "frame " << f.header.frameNum;
            // This must stop the test on a mismatch, since the memcmp below reads that many bytes
            // from both buffers.
            ASSERT_EQ(length, f.header.dataLen);
            EXPECT_EQ(std::memcmp(m_payload.data(), m_rec.bytes.data() + f.offset + kFrameHeaderLen,
                                  length),
                      0);
            EXPECT_EQ(source.Size().width, kWidth);
            EXPECT_EQ(source.Size().height, kHeight);
        }
    }

    // Callers run this after all video has been read, so it also shows that reading video does not
    // use up the audio frames. Header and length are compared here, not the payload bytes.
    void ExpectAudioInOrder(FrameSource& source)
    {
        std::vector<uint8_t> payload(kMaxAudioPayload);
        for (const rec::WrittenFrame& f : m_audio) {
            FrameHeader header{};
            uint32_t length = 0;
            ASSERT_TRUE(source.NextAudioFrame(payload.data(), length, header));
            EXPECT_TRUE(SameHeader(header, f.header)) << "audio " << f.header.frameNum;
            EXPECT_EQ(length, f.header.dataLen);
        }
    }

    test::TempFile m_file{"sources.rec"};
    rec::Recording m_rec;
    std::vector<rec::WrittenFrame> m_video;
    std::vector<rec::WrittenFrame> m_audio;
    std::vector<uint8_t> m_payload;
};

TEST_F(FrameSources, TheOpenModeChoosesTheFileOnlyInFileMode)
{
    struct Case {
        int32_t mode;
        bool file;
    };
    // Only 0 selects the file. The unset mode -1 and the unlisted 7 fall to the stream just as 1
    // and 2 do, and the setter hands each value back unchanged.
    for (const Case c : {Case{-1, false}, Case{0, true}, Case{1, false}, Case{2, false},
                         Case{7, false}}) {
        ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(kPort, c.mode), c.mode);
        // The two members have different types, so both are cast to the shared base to give the
        // conditional one type.
        FrameSource* expected = c.file ? static_cast<FrameSource*>(&Port().m_FileSource)
                                       : static_cast<FrameSource*>(&Port().m_StreamSource);
        EXPECT_EQ(&Port().Source(), expected) << "mode " << c.mode;
        EXPECT_EQ(Tavlo_MP4Play_GetStreamOpenMode(kPort), c.mode);
    }
    // Opening a file wins over a stream mode chosen earlier: the port ends up on its file source.
    ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(kPort, 1), 1);
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, WriteFile(m_rec).c_str()), 1);
    EXPECT_EQ(&Port().Source(), &Port().m_FileSource);
}

TEST_F(FrameSources, FileGivesItsFramesInOrderThenItsEnd)
{
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, WriteFile(m_rec).c_str()), 1);
    FrameSource& source = Port().Source();
    const FrameHeader first = m_video.front().header;
    EXPECT_TRUE(SameHeader(source.Origin(), first));
    ExpectVideoInOrder(source);
    // The end has to be repeatable, so it is read twice. The length starts at 1 to prove that the
    // call itself sets it to 0.
    for (int i = 0; i < 2; ++i) {
        FrameHeader header{};
        uint32_t length = 1;
        EXPECT_EQ(source.NextVideoFrame(m_payload.data(), length, header), VideoRead::End);
        EXPECT_EQ(length, 0u);
    }
    ExpectAudioInOrder(source);
    std::vector<uint8_t> payload(kMaxAudioPayload);
    FrameHeader header{};
    uint32_t length = 0;
    EXPECT_FALSE(source.NextAudioFrame(payload.data(), length, header));

    // A stop takes the file back to its first frame.
    source.PortStopped();
    ASSERT_EQ(source.NextVideoFrame(m_payload.data(), length, header), VideoRead::Frame);
    EXPECT_TRUE(SameHeader(header, first));
}

TEST_F(FrameSources, FileFrameThatCannotBeReadIsNotTheEnd)
{
    rec::PatternVideoSource video(kWidth, kHeight, kKeyInterval, 3000, 900);
    rec::RecordingPlan plan;
    plan.videoFrames = 6;
    // The damage sits at index 2, the third frame, with a size one byte above the largest payload
    // allowed.
    plan.damage = {rec::Damage{rec::DamageKind::Oversize, 2, kMaxVideoPayload + 1}};
    const rec::Recording damaged = rec::WriteRecording(plan, video);
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, WriteFile(damaged).c_str()), 1);
    FrameSource& source = Port().Source();
    std::vector<VideoRead> reads;
    // Eight reads cover the six frames and two more. The third gives Unreadable and the fourth a
    // frame again, so a bad frame costs one read and does not end the file.
    for (int i = 0; i < 8; ++i) {
        FrameHeader header{};
        uint32_t length = 0;
        reads.push_back(source.NextVideoFrame(m_payload.data(), length, header));
    }
    const std::vector<VideoRead> expected = {
        VideoRead::Frame, VideoRead::Frame, VideoRead::Unreadable, VideoRead::Frame,
        VideoRead::Frame, VideoRead::Frame, VideoRead::End,        VideoRead::End};
    EXPECT_EQ(reads, expected);

    ASSERT_EQ(Tavlo_MP4Play_CloseFile(kPort), 1);
    FrameHeader header{};
    uint32_t length = 0;
    // The file source is asked directly, so the answer does not depend on which source the port
    // chooses once the file is closed.
    EXPECT_EQ(Port().m_FileSource.NextVideoFrame(m_payload.data(), length, header),
              VideoRead::Unreadable);
}

TEST_F(FrameSources, StreamGivesWhatWasPutInThenNothingThenClosed)
{
    ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(kPort, 1), 1);
    OpenStream();
    FrameSource& source = Port().Source();
    ASSERT_EQ(&source, &Port().m_StreamSource);
    // Everything is queued before the first read, so the smallest buffer capacity must hold the
    // whole recording.
    for (const rec::WrittenFrame& f : m_rec.frames)
        Put(f);
    EXPECT_TRUE(SameHeader(source.Origin(), m_rec.frames.front().header));
    ExpectVideoInOrder(source);
    ExpectAudioInOrder(source);
    FrameHeader header{};
    uint32_t length = 0;
    // An open stream that has run dry says NoFrame, since more input may follow; only the close
    // turns the same call's answer into Closed.
    EXPECT_EQ(source.NextVideoFrame(m_payload.data(), length, header), VideoRead::NoFrame);
    ASSERT_EQ(Tavlo_MP4Play_CloseStream(kPort), 1);
    EXPECT_EQ(source.NextVideoFrame(m_payload.data(), length, header), VideoRead::Closed);
}

TEST_F(FrameSources, StreamRunEndsDropTheirOwnQueueOnly)
{
    ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(kPort, 2), 2);
    OpenStream();
    for (const rec::WrittenFrame& f : m_rec.frames)
        Put(f);
    CBuffer& buffer = Port().m_Buffer;
    // Both queues are known to be full first, so the zeros below can only come from the two run
    // ends.
    ASSERT_EQ(buffer.VideoFrameCount(), int32_t(kVideoFrames));
    ASSERT_EQ(buffer.AudioFrameCount(), int32_t(m_audio.size()));
    FrameSource& source = Port().Source();
    source.PlayRunEnded();
    EXPECT_EQ(buffer.VideoFrameCount(), 0);
    EXPECT_EQ(buffer.AudioFrameCount(), int32_t(m_audio.size()));
    source.SoundRunEnded();
    EXPECT_EQ(buffer.AudioFrameCount(), 0);
}

TEST_F(FrameSources, ThePictureSizeCarriesOverFromTheFileToTheStream)
{
    // A size unlike the recording's is planted in the stream, so that a stale value would show.
    Port().m_Stream.m_PictureSize.Store(PictureSize{352, 288});
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, WriteFile(m_rec).c_str()), 1);
    FrameHeader header{};
    uint32_t length = 0;
    // One frame is read so that the file source learns the picture size.
    ASSERT_EQ(Port().Source().NextVideoFrame(m_payload.data(), length, header), VideoRead::Frame);
    ASSERT_EQ(Tavlo_MP4Play_CloseFile(kPort), 1);
    ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(kPort, 1), 1);
    OpenStream();
    // No frame has been put into the stream yet, so 704 x 576 can only have come from the file.
    const PictureSize size = Port().Source().Size();
    EXPECT_EQ(size.width, kWidth);
    EXPECT_EQ(size.height, kHeight);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(Tavlo_MP4Play_GetPictureSize(kPort, &width, &height), 1);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
}

} // namespace
