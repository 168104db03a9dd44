/*
 * Checks the buffer between the stream input and the decoders' takers. Bytes go in either as runs
 * of any length, which a cutter splits into frames, or as one whole frame per call, and they come
 * out through separate video and audio takes. The cutter queues a frame only once it has seen the
 * header behind it, so the last frame of a stream stays held back and the expected lists end one
 * frame early. The cases cover refusal by frame count and by bytes, frames dropped at either end,
 * clearing and closing, the callback that reports a low queue, and takers on their own threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "InputTestSupport.h"
#include "StreamBytes.h"
#include "input/Buffer.h"

namespace {

using namespace tavlo;
using namespace tavlo::rec;
using tavlo::test::ClampCase;
using tavlo::test::ExpectFrames;
using tavlo::test::FrameLengthCase;
using tavlo::test::Nums;
using tavlo::test::Stream;
using tavlo::test::Taken;
using tavlo::test::TestThread;

// gtest builds the fixture anew for each test, so no queue, limit or cutter state passes from one
// case to the next.
class BufferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(buf->Open(), 1); }

    int Run(const std::vector<uint8_t>& bytes)
    {
        return buf->InputData(bytes.data(), uint32_t(bytes.size()));
    }
    // Joins header and payload into one block, as InputFrame takes them. The header's dataLen is
    // not adjusted here: a payload of another length makes the call return 0.
    int Whole(const FrameHeader& h, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> bytes(sizeof h);
        std::memcpy(bytes.data(), &h, sizeof h);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return buf->InputFrame(bytes.data(), uint32_t(bytes.size()));
    }
    // Takes as many frames as are queued, so that no take waits on an empty queue;
    // a frame the taker drops comes back with a zero header and no payload.
    std::vector<Taken> TakeVideo() { return TakeQueued(true); }
    std::vector<Taken> TakeAudio() { return TakeQueued(false); }
    std::vector<Taken> TakeQueued(bool video)
    {
        std::vector<Taken> out;
        std::vector<uint8_t> payload(video ? kMaxVideoPayload : kMaxAudioPayload);
        // The count is read once, before the first take. A dropped frame uses up a turn too, so
        // the result has one entry for each frame that was queued.
        for (int32_t n = video ? buf->VideoFrameCount() : buf->AudioFrameCount(); n > 0; --n) {
            Taken t;
            uint32_t len = 0;
            int32_t w = 0, h = 0;
            const int got = video ? buf->GetVideoFrame(&t.header, &w, payload.data(), &len, &h)
                                  : buf->GetAudioFrame(&t.header, payload.data(), &len);
            if (got)
                t.payload.assign(payload.begin(), payload.begin() + len);
            else
                t.header = FrameHeader{};
            out.push_back(std::move(t));
        }
        return out;
    }
    // One run of the stream's first frame and the first bytes of the second: the
    // cutter holds frame 0 back (HeaderPending) or has queued it and is reading the
    // payload of frame 1 (ReadingPayload). RunRest hands the rest of the stream.
    void CutIntoSecondFrame(uint32_t bytes)
    {
        // Four frames are needed: after the cut in frame 1, frame 2 can still be completed by the
        // header of frame 3.
        for (uint32_t n = 0; n < 4; ++n)
            cut.Video(n, 100);
        // With 10 the cut falls inside the 36-byte header of frame 1; with 50 it falls 14 bytes
        // into its payload.
        cutAt = cut.Offset(1) + bytes;
        ASSERT_EQ(Run(cut.Slice(0, cutAt)), 1);
    }
    int RunRest() { return Run(cut.Slice(cutAt, cut.Bytes().size())); }

    Stream cut;
    uint32_t cutAt = 0;
    std::unique_ptr<CBuffer> buf = std::make_unique<CBuffer>();
};

TEST_F(BufferTest, ARunShorterThan36BytesIsIgnoredWhateverTheState)
{
    Stream s;
    s.Video(0, 100);
    s.Video(1, 100);
    s.Video(2, 100);
    // The first run ends 10 bytes into the second header.
    ASSERT_EQ(Run(s.Slice(0, s.Offset(1) + 10)), 1);
    // One byte below the size of a header. Had these bytes been kept, they would have landed in
    // the middle of the second header and frame 1 would not come out as sent.
    std::vector<uint8_t> shortRun(35, 0x00);
    shortRun[0] = 0x77;
    EXPECT_EQ(Run(shortRun), 1);
    EXPECT_EQ(buf->VideoFrameCount(), 0);
    // Nothing of the short run stayed and the cutter is still inside the second
    // header: it completes from the next run.
    ASSERT_EQ(Run(s.Slice(s.Offset(1) + 10, s.Bytes().size())), 1);
    // Frame 2 is missing from the list because no header follows it.
    ExpectFrames(s, TakeVideo(), {0, 1});
}

TEST_F(BufferTest, GarbageWithoutStartCodeQueuesNothingAndArmsTheCallback)
{
    static int s_calls = 0;
    // The counter is static so that the lambda needs no capture and converts to a plain function
    // pointer. It therefore outlives the test and is reset for a repeated run.
    s_calls = 0;
    buf->SetSourceBufCallBack(3, CBuffer::kMinCapacity,
                              [](int32_t, uint32_t, TAVLO_USER, uintptr_t) { ++s_calls; }, 0, 0);
    Stream s;
    s.Video(0, 10);
    // Taking a frame fires the callback armed by the open; taking another, no more.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Whole(s.b.Frames()[0].header, Stream::Payload(0, 10)), 1);
    TakeVideo();
    EXPECT_EQ(s_calls, 1);
    RecordingBuilder g;
    g.Garbage(100);
    EXPECT_EQ(Run(g.Bytes()), 1);
    EXPECT_EQ(buf->VideoFrameCount(), 0);
    ASSERT_EQ(Whole(s.b.Frames()[0].header, Stream::Payload(0, 10)), 1);
    // This take empties the queue, so the threshold is met, but it can only fire if the callback
    // was armed again after the first loop.
    TakeVideo();
    EXPECT_EQ(s_calls, 2);
}

class FrameCountTest : public BufferTest, public ::testing::WithParamInterface<int32_t> {};

// The count is compared before anything is added, so a limit of N lets N + 1 whole frames in: with
// limit 0 the first frame passes on an empty queue and the second is refused. The garbage run
// queues nothing, which lets both inputs be tried at the same count.
TEST_P(FrameCountTest, RunsAreTakenWhileAtMostTheLimitIsQueued)
{
    const int32_t limit = GetParam();
    buf->SetMaxFrames(limit);
    RecordingBuilder g;
    g.Garbage(64);
    const FrameHeader h = MakeVideoHeader(2, 0, 0, 0, 4, 16, 16);
    for (int32_t n = 0; n < limit; ++n)
        ASSERT_EQ(Whole(h, {1, 2, 3, 4}), 1);
    EXPECT_EQ(Run(g.Bytes()), 1);
    EXPECT_EQ(Whole(h, {1, 2, 3, 4}), 1); // exactly the limit still passes
    EXPECT_EQ(buf->VideoFrameCount(), limit + 1);
    EXPECT_EQ(Run(g.Bytes()), 0);
    EXPECT_EQ(Whole(h, {1, 2, 3, 4}), 0);
    // A close restores the limit of 100.
    buf->Close();
    ASSERT_EQ(buf->Open(), 1);
    // The 101 frames find 0 to 100 queued and pass. The run after them finds 101 and is refused.
    // Had the limits 0 or 1 survived the close, this loop would already fail.
    for (int32_t n = 0; n < 101; ++n)
        ASSERT_EQ(Whole(h, {1, 2, 3, 4}), 1);
    EXPECT_EQ(Run(g.Bytes()), 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, FrameCountTest, ::testing::Values(0, 1, 100),
                         [](const auto& info) { return "Limit" + std::to_string(info.param); });

// The frame limit is looked at when a run arrives and not while it is being cut, so a single run
// can go far beyond 100 frames. Empty payloads keep the run small: 5,002 headers of 36 bytes are
// 180,072 bytes, well within the smallest capacity.
TEST_F(BufferTest, OneRunMayQueueAnyNumberOfFramesUpToTheSemaphoreCount)
{
    Stream s;
    const uint32_t frames = uint32_t(CBuffer::kQueueLimit) + 2;
    for (uint32_t n = 0; n < frames; ++n)
        s.Video(n, 0);
    ASSERT_EQ(Run(s.Bytes()), 1);
    // 5,001 frames were complete; the semaphore counts 5,000, so the newest is dropped.
    EXPECT_EQ(buf->VideoFrameCount(), CBuffer::kQueueLimit);
    const std::vector<Taken> taken = TakeVideo();
    ASSERT_EQ(taken.size(), size_t(CBuffer::kQueueLimit));
    EXPECT_EQ(taken.back().header.frameNum, uint32_t(CBuffer::kQueueLimit) - 1);
    // Every queued frame had its count: the next take finds none and times out.
    FrameHeader h;
    std::vector<uint8_t> payload(kMaxVideoPayload);
    // Starts at a value other than 0 so that the check below proves the failed take wrote the
    // length.
    uint32_t len = 9;
    EXPECT_EQ(buf->GetVideoFrame(&h, nullptr, payload.data(), &len, nullptr), 0);
    EXPECT_EQ(len, 0u);
}

class CapacityTest : public BufferTest, public ::testing::WithParamInterface<ClampCase> {};

// The garbage is accepted or refused by its length alone and leaves nothing in the queue, so the
// same bytes can be offered again with different lengths.
TEST_P(CapacityTest, ARunMustFitBesideTheQueuedVideo)
{
    buf->SetCapacity(CBuffer::ClampCapacity(GetParam().requested));
    const uint32_t cap = GetParam().capacity;
    RecordingBuilder g;
    g.Garbage(cap + 1);
    EXPECT_EQ(buf->InputData(g.Bytes().data(), cap + 1), 0);
    EXPECT_EQ(buf->InputData(g.Bytes().data(), cap), 1);
    // Queued video counts against it, headers included.
    ASSERT_EQ(Whole(MakeVideoHeader(2, 0, 0, 0, 64, 16, 16), std::vector<uint8_t>(64, 9)), 1);
    // The queued frame counts 36 + 64 = 100 bytes. Adding cap - 99 makes cap + 1, one too many,
    // while cap - 100 fills the capacity exactly.
    EXPECT_EQ(buf->InputData(g.Bytes().data(), cap - 99), 0);
    EXPECT_EQ(buf->InputData(g.Bytes().data(), cap - 100), 1);
    // A length near 2^32 does not wrap past the capacity.
    EXPECT_EQ(buf->InputData(g.Bytes().data(), 0xFFFFFFF0u), 0);
}

INSTANTIATE_TEST_SUITE_P(Clamps, CapacityTest,
                         ::testing::Values(ClampCase{10, 1000000}, ClampCase{0, 1000000},
                                           ClampCase{2500000, 2500000},
                                           ClampCase{0xFFFFFFFFu, 4000000}),
                         tavlo::test::ClampCaseName);

// Video frames queued first, audio frames queued after them, and how many of the audio frames are
// still there at the end.
struct CapCase {
    uint32_t video;
    uint32_t audio;
    uint32_t kept;
};

// gtest finds this by the argument's type and uses it to show the case in failure messages.
void PrintTo(const CapCase& c, std::ostream* os)
{
    *os << c.video << " video, " << c.audio << " audio: " << c.kept << " audio kept";
}

class AudioCapTest : public BufferTest, public ::testing::WithParamInterface<CapCase> {};

// The cap is the number of queued video frames plus 15: with 2 video frames, 17 of 18 audio frames
// stay. Video has to be queued first, since the cap is applied as each audio frame comes in.
TEST_P(AudioCapTest, AudioRunsAtMost15FramesAheadOfVideo)
{
    for (uint32_t n = 0; n < GetParam().video; ++n)
        ASSERT_EQ(Whole(MakeVideoHeader(2, n, 0, 0, 8, 16, 16), std::vector<uint8_t>(8, 1)), 1);
    for (uint32_t n = 0; n < GetParam().audio; ++n)
        ASSERT_EQ(Whole(MakeAudioHeader(1, n, 0, 0, 320), Stream::Payload(n, 320)), 1);
    EXPECT_EQ(buf->AudioFrameCount(), int32_t(GetParam().kept));
    const std::vector<Taken> audio = TakeAudio();
    ASSERT_EQ(audio.size(), GetParam().kept);
    // The oldest were dropped; the counts still match the queue.
    EXPECT_EQ(audio.front().header.frameNum, GetParam().audio - GetParam().kept);
    EXPECT_EQ(audio.back().header.frameNum, GetParam().audio - 1);
    EXPECT_EQ(audio.back().payload, Stream::Payload(GetParam().audio - 1, 320));
}

INSTANTIATE_TEST_SUITE_P(Caps, AudioCapTest,
                         ::testing::Values(CapCase{0, 15, 15}, CapCase{0, 16, 15},
                                           CapCase{0, 40, 15}, CapCase{2, 18, 17}),
                         [](const auto& info) {
                             return std::to_string(info.param.video) + "Video" +
                                    std::to_string(info.param.audio) + "Audio";
                         });

// Video frame 4 is there only to push frame 3 out of the cutter. The whole 36-byte header is
// compared, so the origin is the audio frame's header unchanged and not just its number.
TEST_F(BufferTest, TheFirstFrameQueuedIsTheOriginEvenWhenAudio)
{
    Stream s;
    s.Audio(7);
    s.Video(3, 100, 1);
    s.Video(4, 100);
    ASSERT_EQ(Run(s.Bytes()), 1);
    const FrameHeader first = buf->FirstHeader();
    EXPECT_EQ(std::memcmp(&first, &s.b.Frames()[0].header, 36), 0);
    EXPECT_TRUE(IsAudioFrame(first));
    EXPECT_EQ(first.frameNum, 7u);
}

TEST_F(BufferTest, WholeFramesWithoutAFrameStartCodeAreIgnored)
{
    // The payload length of 100 agrees with the 136 bytes handed in, which leaves the start code
    // as the only thing wrong.
    const FrameHeader h = MakeVideoHeader(1, 0, 0, 0, 100, 16, 16);
    std::vector<uint8_t> bytes(136, 3);
    std::memcpy(bytes.data(), &h, 36);
    bytes[3] = 0xAA; // a head's start code
    EXPECT_EQ(buf->InputFrame(bytes.data(), 136), 1);
    // Ignored input still returns 1, like a short run does. Only the null pointer below returns 0.
    EXPECT_EQ(buf->InputFrame(bytes.data(), 35), 1); // shorter than a header
    EXPECT_EQ(buf->VideoFrameCount(), 0);
    EXPECT_EQ(buf->InputFrame(nullptr, 136), 0);
}

class WholeFrameLengthTest : public BufferTest,
                             public ::testing::WithParamInterface<FrameLengthCase> {};

// The header announces 100 bytes, so 136 is the one length that passes; 135, 137 and the bare 36
// are refused.
TEST_P(WholeFrameLengthTest, OnlyTheLengthTheHeaderAnnouncesIsTaken)
{
    // The cutter holds frame 0 back and has begun the header behind it.
    ASSERT_NO_FATAL_FAILURE(CutIntoSecondFrame(10));
    const auto bytes = tavlo::test::WholeFrameBytes(MakeVideoHeader(1, 7, 0, 0, 100, 16, 16));
    EXPECT_EQ(buf->InputFrame(bytes.data(), uint32_t(136 + GetParam().extra)), GetParam().result);
    // Frame 0 was held in the cutter and never queued, so it does not show in the byte count, and
    // it is lost whether the whole frame is taken or refused.
    EXPECT_EQ(buf->QueuedVideoBytes(), GetParam().result ? 136 : 0);
    const std::vector<Taken> taken = TakeVideo();
    EXPECT_EQ(Nums(taken), GetParam().result ? std::vector<uint32_t>{7} : std::vector<uint32_t>{});
    // Either way the cutter gave up what it held and searches again: the rest of
    // frame 1 is passed over and frame 2 is the next frame queued.
    ASSERT_EQ(RunRest(), 1);
    EXPECT_EQ(Nums(TakeVideo()), std::vector<uint32_t>{2});
}

INSTANTIATE_TEST_SUITE_P(Lengths, WholeFrameLengthTest,
                         ::testing::Values(FrameLengthCase{"Whole", 0, 1},
                                           FrameLengthCase{"OneByteShort", -1, 0},
                                           FrameLengthCase{"OneByteLong", 1, 0},
                                           FrameLengthCase{"HeaderOnly", -100, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The payload limit applies at the take and not at the input. The large frame counts its full
// 2,000,036 bytes while it waits, and its take must give them all back even though nothing is
// delivered.
TEST_F(BufferTest, AWholeFrameAboveThePlayBufferIsQueuedThenDropped)
{
    const uint32_t big = 2000000;
    ASSERT_EQ(Whole(MakeVideoHeader(1, 0, 0, 0, big, 16, 16), std::vector<uint8_t>(big, 1)), 1);
    ASSERT_EQ(Whole(MakeVideoHeader(2, 1, 0, 0, 10, 16, 16), std::vector<uint8_t>(10, 2)), 1);
    EXPECT_EQ(buf->QueuedVideoBytes(), int32_t(big + 36 + 46));
    const std::vector<Taken> taken = TakeVideo();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken[0].payload.empty()); // dropped
    EXPECT_EQ(taken[1].header.frameNum, 1u);
    EXPECT_EQ(buf->QueuedVideoBytes(), 0);
}

TEST_F(BufferTest, OnlyKeyFramesGiveThePictureSize)
{
    ASSERT_EQ(Whole(MakeVideoHeader(2, 0, 0, 0, 4, 100, 50), {1, 2, 3, 4}), 1);
    ASSERT_EQ(Whole(MakeVideoHeader(1, 1, 0, 0, 4, 704, 576), {1, 2, 3, 4}), 1);
    ASSERT_EQ(Whole(MakeVideoHeader(2, 2, 0, 0, 4, 100, 50), {1, 2, 3, 4}), 1);
    std::vector<uint8_t> payload(kMaxVideoPayload);
    FrameHeader h;
    uint32_t len;
    // The size goes in and out through the same variables. The first frame is no key frame, so 352
    // x 288 stays despite its header's 100 x 50; the key frame sets 704 x 576, and the last frame
    // leaves that alone.
    const int32_t expected[3][2] = {{352, 288}, {704, 576}, {704, 576}};
    int32_t w = 352, ht = 288;
    for (const auto& size : expected) {
        ASSERT_EQ(buf->GetVideoFrame(&h, &w, payload.data(), &len, &ht), 1);
        EXPECT_EQ(w, size[0]);
        EXPECT_EQ(ht, size[1]);
    }
}

TEST_F(BufferTest, AnAudioFrameAbove640BytesIsQueuedThenDropped)
{
    // The size doubles as the frame number and as the payload pattern. 640 is the largest length
    // that is still delivered.
    for (uint32_t size : {641u, 640u, 3u})
        ASSERT_EQ(Whole(MakeAudioHeader(9, size, 0, 0, size), Stream::Payload(size, size)), 1);
    const std::vector<Taken> audio = TakeAudio();
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_TRUE(audio[0].payload.empty());
    EXPECT_EQ(audio[1].payload, Stream::Payload(640, 640));
    EXPECT_EQ(audio[2].payload, Stream::Payload(3, 3));
    EXPECT_EQ(buf->AudioFrameCount(), 0);
}

// Frame 0 was already queued when the whole frame came and so survives, unlike a frame the cutter
// still holds.
TEST_F(BufferTest, AWholeFrameDiscardsWhatTheCutterHeld)
{
    // Frame 0 is queued and the cutter is inside the payload of frame 1.
    ASSERT_NO_FATAL_FAILURE(CutIntoSecondFrame(50));
    ASSERT_EQ(Whole(MakeVideoHeader(2, 9, 0, 0, 5, 16, 16), std::vector<uint8_t>(5, 5)), 1);
    EXPECT_EQ(Nums(TakeVideo()), (std::vector<uint32_t>{0, 9}));
    // Frame 1 is given up: the cutter searches again and finds frame 2.
    ASSERT_EQ(RunRest(), 1);
    EXPECT_EQ(Nums(TakeVideo()), std::vector<uint32_t>{2});
}

TEST_F(BufferTest, ClearingKeepsThePartlyReceivedFrame)
{
    Stream s;
    s.Video(0, 500);
    s.Video(1, 500);
    s.Video(2, 500);
    // Stops 200 bytes into the 500-byte payload of frame 1. Frame 0 is queued by then and is what
    // the clearing removes.
    ASSERT_EQ(Run(s.Slice(0, s.Offset(1) + 36 + 200)), 1);
    ASSERT_EQ(buf->VideoFrameCount(), 1);
    ASSERT_EQ(buf->ClearVideo(), 1);
    ASSERT_EQ(buf->ClearAudio(), 1);
    EXPECT_EQ(buf->VideoFrameCount(), 0);
    EXPECT_EQ(buf->QueuedVideoBytes(), 0);
    ASSERT_EQ(Run(s.Slice(s.Offset(1) + 36 + 200, s.Bytes().size())), 1);
    // Frame 1 must come out complete, made of 200 bytes from before the clearing and 300 from
    // after it.
    ExpectFrames(s, TakeVideo(), {1});
}

TEST_F(BufferTest, AClosedBufferRefusesAndForgets)
{
    Stream s;
    s.Video(0, 100);
    s.Video(1, 100);
    ASSERT_EQ(Run(s.Bytes()), 1);
    buf->Close();
    EXPECT_FALSE(buf->IsOpen());
    EXPECT_EQ(Run(s.Bytes()), 0);
    EXPECT_EQ(buf->ClearVideo(), 0);
    ASSERT_EQ(buf->Open(), 1);
    EXPECT_EQ(buf->VideoFrameCount(), 0);
    // The cutter forgot frame 1, held back at the close: the stream starts afresh.
    ASSERT_EQ(Run(s.Bytes()), 1);
    // A frame 1 kept across the close would have been queued ahead of this frame 0.
    ExpectFrames(s, TakeVideo(), {0});
}

// The source-buffer callback: the queued video bytes at or below the threshold
// fire it once per arming.
struct CallbackLog {
    // Atomic, so that the log can also be written from a thread other than the one that reads it.
    std::atomic<int> calls{0};
    std::atomic<uint32_t> bytes{0xFFFFFFFF};
    std::atomic<int32_t> port{-1};
    std::atomic<uintptr_t> user{0}, reserved{0};
};
CallbackLog g_log;

void LogCallback(int32_t port, uint32_t bytes, TAVLO_USER user, uintptr_t reserved)
{
    g_log.port = port;
    g_log.bytes = bytes;
    g_log.user = user;
    g_log.reserved = reserved;
    // Counted last, so whoever sees the new count also sees the values that belong to it.
    ++g_log.calls;
}

class SourceBufCallbackTest : public BufferTest {
protected:
    void SetUp() override
    {
        // Only the count is reset. The other fields keep what an earlier case left, so they mean
        // something only after the count shows a call.
        g_log.calls = 0;
        // Set before the base class opens the buffer, because opening is what arms the callback.
        buf->SetSourceBufCallBack(11, 1000000, LogCallback, 0x1234, 0x5678);
        BufferTest::SetUp();
    }
    // Returns 0 on an empty queue, after the take has waited for its time limit.
    int TakeOne()
    {
        FrameHeader h;
        uint32_t len;
        return buf->GetVideoFrame(&h, nullptr, payload.data(), &len, nullptr);
    }
    std::vector<uint8_t> payload = std::vector<uint8_t>(kMaxVideoPayload);
};

class ThresholdTest : public SourceBufCallbackTest,
                      public ::testing::WithParamInterface<uint32_t> {};

// With 1,000,001 bytes left the first take stays silent and the second, which leaves 0, fires.
// With 1,000,000 or less the first take fires and uses up the arming, so the second changes
// neither count nor bytes.
TEST_P(ThresholdTest, FiresOnceWhenATakeLeavesTheThresholdOrLess)
{
    const uint32_t left = GetParam(); // queued bytes behind the first frame
    ASSERT_EQ(Whole(MakeVideoHeader(1, 0, 0, 0, 100, 16, 16), std::vector<uint8_t>(100)), 1);
    // The 36 bytes of the header count as queued, so the payload is that much shorter than the
    // amount to be left.
    ASSERT_EQ(Whole(MakeVideoHeader(2, 1, 0, 0, left - 36, 16, 16), std::vector<uint8_t>(left - 36)),
              1);
    ASSERT_EQ(TakeOne(), 1);
    const bool atThreshold = left <= 1000000;
    EXPECT_EQ(g_log.calls, atThreshold ? 1 : 0);
    if (atThreshold) {
        EXPECT_EQ(g_log.bytes, left);
    }
    ASSERT_EQ(TakeOne(), 1);
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.bytes, atThreshold ? left : 0u);
    EXPECT_EQ(g_log.port, 11);
    EXPECT_EQ(g_log.user, 0x1234u);
    EXPECT_EQ(g_log.reserved, 0x5678u);
    // An empty wait does not fire it again until it is armed again.
    EXPECT_EQ(TakeOne(), 0);
    EXPECT_EQ(g_log.calls, 1);
    buf->ArmSourceBufCallBack();
    EXPECT_EQ(TakeOne(), 0);
    EXPECT_EQ(g_log.calls, 2);
    EXPECT_EQ(g_log.bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Edges, ThresholdTest, ::testing::Values(1000001u, 1000000u, 5000u),
                         [](const auto& info) { return std::to_string(info.param) + "BytesLeft"; });

TEST_F(SourceBufCallbackTest, TheFirstEmptyWaitAfterOpeningFires)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TakeOne(), 0);
    // Shows that the take really waited. Only a lower bound is checked, as a loaded machine can
    // make the wait longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.bytes, 0u);
    // Closing and opening arms it again.
    buf->Close();
    ASSERT_EQ(buf->Open(), 1);
    EXPECT_EQ(TakeOne(), 0);
    EXPECT_EQ(g_log.calls, 2);
}

TEST_F(BufferTest, TakersGetEveryFrameFromAnotherThread)
{
    RecordingPlan plan;
    plan.withHead = false;
    plan.videoFrames = 300;
    plan.audioCodecs = {2};
    const Recording rec = tavlo::test::PatternRecording(plan, 25, 30000, 8000);
    std::vector<uint32_t> videoNums, audioNums;
    std::atomic<bool> done{false};
    TestThread video([&] {
        std::vector<uint8_t> payload(kMaxVideoPayload);
        FrameHeader h;
        uint32_t len;
        // The flag is read before the count: once it is set nothing more is put in, so an empty
        // queue is then final. Until that point an empty queue makes the take wait, which keeps
        // the loop from spinning.
        while (!done || buf->VideoFrameCount() > 0)
            if (buf->GetVideoFrame(&h, nullptr, payload.data(), &len, nullptr))
                videoNums.push_back(h.frameNum);
    });
    TestThread audio([&] {
        std::vector<uint8_t> payload(kMaxAudioPayload);
        FrameHeader h;
        uint32_t len;
        while (!done || buf->AudioFrameCount() > 0)
            if (buf->GetAudioFrame(&h, payload.data(), &len))
                audioNums.push_back(h.frameNum);
    });
    bool stuck = false;
    for (const auto& run : SplitRuns(rec.bytes, 65536)) {
        // A refused run is handed again once the takers have made room.
        int tries = 0;
        while (!stuck && buf->InputData(run.data(), uint32_t(run.size())) == 0) {
            // Gives up after 10,000 refusals with a pause of 1 ms each, at least 10 s. The
            // remaining runs are then skipped as well.
            stuck = ++tries > 10000;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Must not end the test here: without the flag set below, the takers' loops would never finish
    // and could not be joined.
    EXPECT_FALSE(stuck);
    done = true;
    video.Join();
    audio.Join();
    std::vector<uint32_t> expectVideo, expectAudio;
    // The last frame of the recording is left out, since no header follows to release it from the
    // cutter.
    for (size_t i = 0; i + 1 < rec.frames.size(); ++i)
        (IsAudioFrame(rec.frames[i].header) ? expectAudio : expectVideo)
            .push_back(rec.frames[i].header.frameNum);
    EXPECT_EQ(videoNums, expectVideo);
    // Audio may have been capped while video waited; what came is in order.
    EXPECT_TRUE(std::is_sorted(audioNums.begin(), audioNums.end()));
    EXPECT_FALSE(audioNums.empty());
    EXPECT_LE(audioNums.size(), expectAudio.size());
}

} // namespace
