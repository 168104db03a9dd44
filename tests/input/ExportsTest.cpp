/*
 * Calls the player's exported functions and checks what they return, hand back and leave behind in
 * the port's own stream, buffer and file reader. Apart from the test of refused port numbers, the
 * tests work on one entry of the global port table, so state outlives a test unless the shared
 * fixture or the test itself undoes it. Stream tests open the port with a head built in memory and
 * then feed it frames or garbage. File tests first write a generated recording to a temporary
 * directory and open it by path. The parameterized suites pin limits by trying values on both
 * sides of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "InputTestSupport.h"
#include "ports/Lifecycle.h"
#include "ports/PlayerPort.h"
#include "ports/threads/PortStop.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"

namespace {

using namespace tavlo;
using namespace tavlo::rec;
using tavlo::test::ClampCase;
using tavlo::test::TempDir;

// The magic is set apart from the kind so that a test can build a head that is well formed except
// for its magic.
std::vector<uint8_t> HeadBytes(uint32_t magic, uint32_t kind)
{
    SysHead head = MakeSysHead(kind);
    head.magic = magic;
    std::vector<uint8_t> bytes(sizeof head);
    std::memcpy(bytes.data(), &head, sizeof head);
    return bytes;
}

std::vector<uint8_t> Garbage(size_t n)
{
    RecordingBuilder b;
    b.Garbage(n);
    return b.Bytes();
}

class PortTest : public ::testing::Test {
protected:
    // Runs once per test suite, not once per test. The derived fixtures inherit it, so it runs
    // again for each of their suites.
    static void SetUpTestSuite() { LibraryLoad(); }
    void TearDown() override
    {
        // The port is global and a failed ASSERT can leave a test at any point, so everything is
        // closed here whatever the test did. CloseStream leaves the file reader open and CloseFile
        // leaves the buffer filled, which is why both are also closed directly below.
        Tavlo_MP4Play_CloseStream(kPort);
        Tavlo_MP4Play_CloseFile(kPort);
        Port().m_MP4File.Close();
        Port().m_Buffer.Close();
        // Closing a stream does not reset the open mode, so it has to be put back separately or
        // the next test would inherit it.
        Tavlo_MP4Play_SetStreamOpenMode(kPort, -1);
    }
    int OpenStream(uint32_t size = 4000000)
    {
        const auto head = HeadBytes(TAVLO_SYSHEAD_MAGIC, 3);
        return Tavlo_MP4Play_OpenStream(kPort, head.data(), 28, size);
    }
    // A length of 0 stands for the whole vector, so this helper cannot send an empty input. A
    // length that is given must not exceed the vector.
    int Input(const std::vector<uint8_t>& bytes, uint32_t length = 0)
    {
        return Tavlo_MP4Play_InputData(kPort, bytes.data(),
                                       length ? length : uint32_t(bytes.size()));
    }
    PlayerPort& Port() { return g_PlayerPorts[kPort]; }
    // Any port from 0 to 127 is accepted. The tests that use this one must not run at the same
    // time in one process.
    static constexpr uint32_t kPort = 17;
};

TEST_F(PortTest, PortsAbove127AreRefused)
{
    const auto head = HeadBytes(TAVLO_SYSHEAD_MAGIC, 3);
    uint32_t len = 0;
    SysHead sh;
    FramePos pos;
    // 128 is the first number past the range, and uint32_t(-1) is what a client passing -1 ends up
    // sending.
    for (uint32_t port : {128u, uint32_t(-1)}) {
        EXPECT_EQ(Tavlo_MP4Play_OpenStream(port, head.data(), 28, 0), 0);
        EXPECT_EQ(Tavlo_MP4Play_OpenStreamEx(port, head.data(), 28, 0, 1), 0);
        EXPECT_EQ(Tavlo_MP4Play_OpenFile(port, "/nonexistent"), 0);
        EXPECT_EQ(Tavlo_MP4Play_CloseFile(port), 0);
        EXPECT_EQ(Tavlo_MP4Play_GetSysHead(port, &sh, &len), 0);
        EXPECT_EQ(Tavlo_MP4Play_SetStreamOpenMode(port, 7), 0);
        // 0 is also the mode of a port playing a file, so the return value alone does not tell a
        // refused port from one in file mode.
        EXPECT_EQ(Tavlo_MP4Play_GetStreamOpenMode(port), 0);
        EXPECT_EQ(Tavlo_MP4Play_SetPlayerBufNumber(port, 5), 0);
        EXPECT_EQ(Tavlo_MP4Play_SetSourceBufCallBack(port, 0, nullptr, 0, 0), 0);
        EXPECT_EQ(Tavlo_MP4Play_ResetSourceBufFlag(port), 0);
        EXPECT_EQ(Tavlo_MP4Play_SetFileEndMsg(port, 1, 1), 0);
        EXPECT_EQ(Tavlo_MP4Play_GetKeyFramePos(port, 0, 1, &pos), 0);
    }
}

// Two refusals that differ: a null head leaves the open stream alone, while a head with the wrong
// magic closes it and is still stored as the port's head.
TEST_F(PortTest, ARefusedHeadClosesTheFormerStreamAndStays)
{
    ASSERT_EQ(OpenStream(), 1);
    EXPECT_EQ(Tavlo_MP4Play_OpenStream(kPort, nullptr, 28, 0), 0);
    EXPECT_EQ(Port().m_Stream.m_bOpen.load(), 1); // a null head changes nothing
    const auto bad = HeadBytes(TAVLO_FRAME_MAGIC, 2);
    EXPECT_EQ(Tavlo_MP4Play_OpenStream(kPort, bad.data(), 28, 0), 0);
    EXPECT_EQ(Tavlo_MP4Play_IsFreePort(kPort), 1);
    EXPECT_EQ(Input(Garbage(64)), 0);
    SysHead head{};
    uint32_t len = 0;
    // The head can be read although the port is closed, and it is the refused one, not the head of
    // the stream that was open before.
    ASSERT_EQ(Tavlo_MP4Play_GetSysHead(kPort, &head, &len), 1);
    EXPECT_EQ(len, 28u);
    EXPECT_EQ(std::memcmp(&head, bad.data(), 28), 0);
    EXPECT_EQ(Tavlo_MP4Play_GetSysHead(kPort, nullptr, &len), 0);
    EXPECT_EQ(Tavlo_MP4Play_GetSysHead(kPort, &head, nullptr), 0);
}

// Two client threads open the port at once while a third asks for its head: every head
// given back is one of the two, whole.
TEST_F(PortTest, HeadsWrittenAtOnceAreReadBackWhole)
{
    std::vector<uint8_t> a = HeadBytes(TAVLO_SYSHEAD_MAGIC, 1);
    std::vector<uint8_t> b = HeadBytes(0x11111111u, 3);
    // The bytes behind magic and kind get one pattern per head, so a mix of the two heads shows up
    // in the comparison.
    std::fill(a.begin() + 8, a.end(), uint8_t(0xA5));
    std::fill(b.begin() + 8, b.end(), uint8_t(0x5A));
    std::atomic<bool> done{false};
    std::thread first([&] {
        for (int i = 0; i < 3000; ++i)
            Tavlo_MP4Play_OpenStream(kPort, a.data(), 28, 0);
    });
    std::thread second([&] {
        // OpenStreamEx sets the kind to 3 and takes a magic that OpenStream would refuse. Head b
        // is therefore built with kind 3, or it would never read back equal to what was passed in.
        for (int i = 0; i < 3000; ++i)
            Tavlo_MP4Play_OpenStreamEx(kPort, b.data(), 28, 0, 1);
    });
    std::thread reader([&] {
        while (!done.load()) {
            SysHead head{};
            uint32_t len = 0;
            // A failed ASSERT here only returns from this lambda. The writers still run to their
            // end and the joins below still complete.
            ASSERT_EQ(Tavlo_MP4Play_GetSysHead(kPort, &head, &len), 1);
            const bool isA = std::memcmp(&head, a.data(), 28) == 0;
            const bool isB = std::memcmp(&head, b.data(), 28) == 0;
            const bool before = head.magic == 0 || head.magic == TAVLO_SYSHEAD_MAGIC;
            // The reader may run before the first write, so an earlier head is let through, but
            // only if its first reserved word carries neither pattern. The magic of a followed by
            // the 0x5A bytes of b thus fails, as does the magic of b followed by 0xA5 bytes.
            ASSERT_TRUE(isA || isB || (before && head.reserved[0] != 0xA5A5A5A5u &&
                                       head.reserved[0] != 0x5A5A5A5Au))
                << "a head of both: kind " << head.streamKind;
        }
    });
    first.join();
    second.join();
    // Set only after both writers have ended, so the reader keeps checking for as long as heads
    // are being written.
    done = true;
    reader.join();
}

class StreamCapacityTest : public PortTest, public ::testing::WithParamInterface<ClampCase> {};

// The effective size shows in what a single input may hold. A request of 10 is raised to
// 1,000,000: 1,000,001 bytes are refused and 1,000,000 are taken.
TEST_P(StreamCapacityTest, TheSourceBufferSizeIsKeptWithinItsRange)
{
    ASSERT_EQ(OpenStream(GetParam().requested), 1);
    const auto run = Garbage(GetParam().capacity + 1);
    // The refused input comes first. The full-size one after it succeeds only if the refusal left
    // no bytes behind in the buffer.
    EXPECT_EQ(Input(run, GetParam().capacity + 1), 0);
    EXPECT_EQ(Input(run, GetParam().capacity), 1);
}

INSTANTIATE_TEST_SUITE_P(Clamps, StreamCapacityTest,
                         ::testing::Values(ClampCase{10, 1000000}, ClampCase{0xFFFFFFFFu, 4000000},
                                           ClampCase{1500000, 1500000}),
                         tavlo::test::ClampCaseName);

TEST_F(PortTest, RemainCountsQueuedVideoOnly)
{
    ASSERT_EQ(OpenStream(), 1);
    RecordingBuilder s;
    s.Frame(MakeVideoHeader(1, 0, 0, 0, 1000, 16, 16));
    s.Frame(MakeAudioHeader(1, 0, 0, 0, 320));
    s.Frame(MakeVideoHeader(2, 1, 0, 0, 1000, 16, 16));
    s.Frame(MakeVideoHeader(2, 2, 0, 0, 700, 16, 16)); // held back
    ASSERT_EQ(Input(s.Bytes()), 1);
    // Two video frames of 36 header bytes and 1,000 payload bytes make 2 * 1,036 = 2,072. The
    // audio frame is queued but not counted, and the last video frame is not queued yet.
    EXPECT_EQ(Tavlo_MP4Play_GetSourceBufferRemain(kPort), 2072u);
    EXPECT_EQ(Tavlo_MP4Play_ResetSourceBuffer(kPort), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetSourceBufferRemain(kPort), 0u);
    EXPECT_EQ(Port().m_Buffer.AudioFrameCount(), 0);
    Tavlo_MP4Play_CloseStream(kPort);
    EXPECT_EQ(Tavlo_MP4Play_GetSourceBufferRemain(kPort), 0u);
    EXPECT_EQ(Tavlo_MP4Play_ResetSourceBuffer(kPort), 0);
}

// The limit is the number of queued video frames at which InputData still takes bytes; one frame
// more and it refuses.
struct BufNumberCase {
    uint32_t requested;
    int32_t limit;
};

// GoogleTest finds this overload by the argument's type and uses it in failure messages instead of
// dumping the raw bytes of the struct.
void PrintTo(const BufNumberCase& c, std::ostream* os)
{
    *os << c.requested << " requested: at most " << c.limit << " frames";
}

class BufNumberTest : public PortTest, public ::testing::WithParamInterface<BufNumberCase> {};

// The limit acts on InputData alone: InputDataEx still queues a frame beyond it. With a request of
// 50, InputData works at 50 queued frames and fails at 51. A request of 0 is kept as 0, so a
// single queued frame is enough to block it.
TEST_P(BufNumberTest, TheFrameLimitIsAtMost100)
{
    ASSERT_EQ(OpenStream(), 1);
    EXPECT_EQ(Tavlo_MP4Play_SetPlayerBufNumber(kPort, GetParam().requested), 1);
    std::vector<uint8_t> frame(40, 7);
    const FrameHeader h = MakeVideoHeader(2, 0, 0, 0, 4, 16, 16);
    std::memcpy(frame.data(), &h, 36);
    for (int32_t n = 0; n < GetParam().limit; ++n)
        ASSERT_EQ(Tavlo_MP4Play_InputDataEx(kPort, frame.data(), 40), 1);
    // Garbage is used as the probe because the check needs an input that adds no frame to the
    // queue; a real frame would shift the count being tested.
    EXPECT_EQ(Input(Garbage(40)), 1);
    ASSERT_EQ(Tavlo_MP4Play_InputDataEx(kPort, frame.data(), 40), 1);
    EXPECT_EQ(Input(Garbage(40)), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, BufNumberTest,
                         ::testing::Values(BufNumberCase{500, 100}, BufNumberCase{0xFFFFFFFFu, 100},
                                           BufNumberCase{0, 0}, BufNumberCase{50, 50}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs each to be unique within the suite.
                             return "Requested" + std::to_string(info.param.requested);
                         });

TEST_F(PortTest, TheFileHeadLengthSplitsARecordingIntoHeadAndStream)
{
    RecordingPlan plan;
    plan.videoFrames = 12;
    const Recording rec = tavlo::test::PatternRecording(plan, 4);
    // Asked before the stream is opened and again after, since a client needs the length to cut
    // the head off before it can open anything.
    const int32_t closedLength = Tavlo_MP4Play_GetFileHeadLength();
    ASSERT_GT(closedLength, 0);
    const uint32_t headLength = uint32_t(closedLength);
    // The head that many bytes long opens a stream and is the head the port keeps.
    ASSERT_EQ(Tavlo_MP4Play_OpenStream(kPort, rec.bytes.data(), headLength, 0), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetFileHeadLength(), closedLength);
    SysHead head{};
    uint32_t len = 0;
    ASSERT_EQ(Tavlo_MP4Play_GetSysHead(kPort, &head, &len), 1);
    EXPECT_EQ(len, headLength);
    EXPECT_EQ(std::memcmp(&head, rec.bytes.data(), headLength), 0);
    // The bytes behind it are the frames: all but the last are queued whole.
    const std::vector<uint8_t> frames(rec.bytes.begin() + headLength, rec.bytes.end());
    ASSERT_EQ(Input(frames), 1);
    uint32_t queued = 0;
    // The last frame is left out because no following header has arrived to end it. The sum goes
    // over all other frames, so it matches the video-only count as long as the plan yields only
    // video.
    for (size_t i = 0; i + 1 < rec.frames.size(); ++i)
        queued += 36 + rec.frames[i].header.dataLen;
    EXPECT_EQ(Tavlo_MP4Play_GetSourceBufferRemain(kPort), queued);
}

// SetStreamOpenMode returns the mode it stored, not a plain success flag, hence the 7. Neither
// opening nor closing a stream touches the mode, and a second CloseStream returns 0.
TEST_F(PortTest, TheOpenModeIsTheClientsAndOutlivesStreams)
{
    EXPECT_EQ(Tavlo_MP4Play_SetStreamOpenMode(kPort, 7), 7);
    EXPECT_EQ(Tavlo_MP4Play_GetStreamOpenMode(kPort), 7);
    ASSERT_EQ(OpenStream(), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetStreamOpenMode(kPort), 7);
    EXPECT_EQ(Tavlo_MP4Play_CloseStream(kPort), 1);
    EXPECT_EQ(Tavlo_MP4Play_CloseStream(kPort), 0);
    EXPECT_EQ(Tavlo_MP4Play_GetStreamOpenMode(kPort), 7);
}

struct HeadLengthCase {
    uint32_t length;
    uint32_t copied; // bytes of the new head that land in the port
};

void PrintTo(const HeadLengthCase& c, std::ostream* os)
{
    *os << c.length << " bytes given: " << c.copied << " copied";
}

class OpenStreamExTest : public PortTest, public ::testing::WithParamInterface<HeadLengthCase> {};

// The new head is laid over the former one, and then the kind is set to 3. With a length of 10,
// bytes 0 to 9 are new, bytes 4 to 7 are then overwritten by the kind, and bytes 10 to 27 remain
// from the former head. A length of 0 still opens the stream and changes only the kind.
TEST_P(OpenStreamExTest, TakesAtMost28BytesAndMakesTheKind3)
{
    // Opened with kind 1 so that the change to 3 can be seen even when no byte of the new head is
    // copied.
    const auto former = HeadBytes(TAVLO_SYSHEAD_MAGIC, 1);
    ASSERT_EQ(Tavlo_MP4Play_OpenStream(kPort, former.data(), 28, 0), 1);
    std::vector<uint8_t> head(64);
    for (size_t i = 0; i < head.size(); ++i)
        head[i] = uint8_t(0xC0 + i);
    ASSERT_EQ(Tavlo_MP4Play_OpenStreamEx(kPort, head.data(), GetParam().length, 0, 0), 1);
    SysHead got{};
    uint32_t len = 0;
    ASSERT_EQ(Tavlo_MP4Play_GetSysHead(kPort, &got, &len), 1);
    std::vector<uint8_t> expected = former;
    std::memcpy(expected.data(), head.data(), GetParam().copied);
    const uint32_t kind3 = 3;
    std::memcpy(expected.data() + 4, &kind3, 4);
    EXPECT_EQ(std::memcmp(&got, expected.data(), 28), 0);
    EXPECT_EQ(Port().m_Stream.m_bSpeedCtrl.load(), 0);
    EXPECT_EQ(Port().m_Stream.m_bOpen.load(), 1);
    // The last argument of OpenStreamEx switched speed control off in the shared port, and
    // TearDown does not restore it.
    Port().m_Stream.m_bSpeedCtrl = 1;
}

INSTANTIATE_TEST_SUITE_P(Lengths, OpenStreamExTest,
                         ::testing::Values(HeadLengthCase{28, 28}, HeadLengthCase{64, 28},
                                           HeadLengthCase{10, 10}, HeadLengthCase{0, 0}),
                         [](const auto& info) {
                             return std::to_string(info.param.length) + "Bytes";
                         });

TEST_F(PortTest, ANewStreamNeverStartsWithTheFormerOnesFrames)
{
    ASSERT_EQ(OpenStream(), 1);
    // The smallest frame used here: a 36-byte header that announces 4 payload bytes, 40 in all.
    std::vector<uint8_t> frame(40, 7);
    const FrameHeader h = MakeVideoHeader(2, 0, 0, 0, 4, 16, 16);
    std::memcpy(frame.data(), &h, 36);
    ASSERT_EQ(Tavlo_MP4Play_InputDataEx(kPort, frame.data(), 40), 1);
    // Closing the port as a file leaves the buffer; opening a stream clears it.
    ASSERT_EQ(Tavlo_MP4Play_CloseFile(kPort), 1);
    ASSERT_EQ(OpenStream(), 1);
    EXPECT_EQ(Port().m_Buffer.VideoFrameCount(), 0);
    EXPECT_EQ(Tavlo_MP4Play_GetSourceBufferRemain(kPort), 0u);
}

using tavlo::test::FrameLengthCase;

class InputDataExLengthTest : public PortTest,
                              public ::testing::WithParamInterface<FrameLengthCase> {};

// InputDataEx takes exactly one frame per call. The header announces 1,000 bytes, so only 1,036 is
// accepted; 1,035 and 1,037 are refused and leave nothing queued.
TEST_P(InputDataExLengthTest, AFrameIsTakenOnlyWithTheLengthItsHeaderAnnounces)
{
    ASSERT_EQ(OpenStream(), 1);
    const auto frame = tavlo::test::WholeFrameBytes(MakeVideoHeader(1, 0, 0, 0, 1000, 16, 16));
    EXPECT_EQ(Tavlo_MP4Play_InputDataEx(kPort, frame.data(), uint32_t(1036 + GetParam().extra)),
              GetParam().result);
    EXPECT_EQ(Tavlo_MP4Play_GetSourceBufferRemain(kPort), GetParam().result ? 1036u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, InputDataExLengthTest,
                         ::testing::Values(FrameLengthCase{"Whole", 0, 1},
                                           FrameLengthCase{"OneByteShort", -1, 0},
                                           FrameLengthCase{"OneByteLong", 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortTest, OpenStreamExRefusesANullHead)
{
    EXPECT_EQ(Tavlo_MP4Play_OpenStreamEx(kPort, nullptr, 28, 0, 1), 0);
    EXPECT_EQ(Tavlo_MP4Play_IsFreePort(kPort), 1);
}

TEST_F(PortTest, InputNeedsAnOpenPortAndData)
{
    const auto run = Garbage(64);
    EXPECT_EQ(Input(run), 0);
    EXPECT_EQ(Tavlo_MP4Play_InputDataEx(kPort, run.data(), 64), 0);
    ASSERT_EQ(OpenStream(), 1);
    // The same garbage that was refused above is now taken: InputData reports that the bytes were
    // accepted, not that a frame was found in them.
    EXPECT_EQ(Input(run), 1);
    EXPECT_EQ(Tavlo_MP4Play_InputData(kPort, nullptr, 64), 0);
    EXPECT_EQ(Tavlo_MP4Play_InputDataEx(kPort, nullptr, 64), 0);
}

// The callback is a plain function pointer and cannot capture anything, so it reports through
// globals.
std::atomic<int> g_bufCalls{0};
std::atomic<uint32_t> g_bufBytes{0};

struct ThresholdCase {
    uint32_t requested;
    uint32_t left; // bytes queued behind the frame taken
    int fires;
};

void PrintTo(const ThresholdCase& c, std::ostream* os)
{
    *os << c.requested << " requested, " << c.left << " bytes left: "
        << (c.fires ? "fires" : "quiet");
}

class ThresholdClampTest : public PortTest, public ::testing::WithParamInterface<ThresholdCase> {};

// The callback fires when taking a frame leaves no more bytes than the threshold. A request of 10
// is raised to 1,000,000, so 1,000,000 bytes left fire it and 1,000,001 do not. 2,000,000 lies
// within the range and is kept.
TEST_P(ThresholdClampTest, TheThresholdIsKeptWithinTheCapacityRange)
{
    g_bufCalls = 0;
    EXPECT_EQ(Tavlo_MP4Play_SetSourceBufCallBack(
                  kPort, GetParam().requested,
                  [](int32_t, uint32_t bytes, TAVLO_USER, uintptr_t) {
                      g_bufBytes = bytes;
                      ++g_bufCalls;
                  },
                  0, 0),
              1);
    ASSERT_EQ(OpenStream(), 1);
    // Queues a small frame to be taken and then one of exactly the size that should stay behind.
    // Both sizes include the 36-byte header, so the payload is that much shorter.
    for (uint32_t size : {64u, GetParam().left}) {
        std::vector<uint8_t> frame(size);
        const FrameHeader h = MakeVideoHeader(2, 0, 0, 0, size - 36, 16, 16);
        std::memcpy(frame.data(), &h, 36);
        ASSERT_EQ(Tavlo_MP4Play_InputDataEx(kPort, frame.data(), size), 1);
    }
    // GetVideoFrame is given no buffer size, so the buffer must hold the largest payload there can
    // be.
    std::vector<uint8_t> payload(kMaxVideoPayload);
    FrameHeader h;
    uint32_t len;
    ASSERT_EQ(Port().m_Buffer.GetVideoFrame(&h, nullptr, payload.data(), &len, nullptr), 1);
    EXPECT_EQ(g_bufCalls.load(), GetParam().fires);
    // Registered on the shared port, the callback would otherwise still be called by later tests.
    // Here a null pointer does remove it, unlike with SetFileRefCallBack.
    Tavlo_MP4Play_SetSourceBufCallBack(kPort, 0, nullptr, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Clamps, ThresholdClampTest,
                         ::testing::Values(ThresholdCase{10, 1000000, 1},
                                           ThresholdCase{10, 1000001, 0},
                                           ThresholdCase{2000000, 1999999, 1},
                                           ThresholdCase{2000000, 2000001, 0}),
                         [](const auto& info) {
                             // The requested value occurs twice in the list, so the name needs the
                             // bytes left as well to be unique.
                             return "Requested" + std::to_string(info.param.requested) + "Left" +
                                    std::to_string(info.param.left);
                         });

// Recorded files through the exports.
class FilePortTest : public PortTest {
protected:
    // Writes a patterned recording with a key frame every keyInterval frames. The default interval
    // of 40,000 us is 40 ms per frame.
    std::string Write(const std::string& name, uint32_t frames, uint32_t keyInterval,
                      uint32_t intervalUs = 40000)
    {
        RecordingPlan plan;
        plan.videoFrames = frames;
        plan.frameIntervalUs = intervalUs;
        const Recording rec = tavlo::test::PatternRecording(plan, keyInterval, 3000, 500);
        return dir.Write(name, rec.bytes);
    }
    TempDir dir;
};

TEST_F(FilePortTest, OpenFileSetsFileModeAndTheHead)
{
    const std::string path = Write("a.rec", 100, 25);
    // A mode other than 0 is set first, so that the 0 read after opening must come from OpenFile.
    Tavlo_MP4Play_SetStreamOpenMode(kPort, 2);
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, path.c_str()), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetStreamOpenMode(kPort), 0);
    EXPECT_EQ(Tavlo_MP4Play_IsFreePort(kPort), 0);
    SysHead head{};
    uint32_t len = 0;
    ASSERT_EQ(Tavlo_MP4Play_GetSysHead(kPort, &head, &len), 1);
    const SysHead written = MakeSysHead(3);
    EXPECT_EQ(std::memcmp(&head, &written, 28), 0);
    // The total is the number of the last frame, counted from 0, so 100 frames give 99. At 40 ms
    // each that is 3,960 ms, cut to 3 seconds.
    EXPECT_EQ(Tavlo_MP4Play_GetFileTotalFrames(kPort), 99u);
    EXPECT_EQ(Tavlo_MP4Play_GetFileTime(kPort), 3u); // 3,960 ms
    FramePos pos{};
    // Key frames lie at 0, 25, 50 and 75. From frame 30, this call and GetNextKeyFramePos look
    // forward and find 50, while GetKeyFramePos looks back and finds 25.
    ASSERT_EQ(Tavlo_MP4Play_GetKeyFramePosEx(kPort, 30, 1, 0xDEAD, &pos), 1);
    EXPECT_EQ(pos.frameNum, 50u);
    ASSERT_EQ(Tavlo_MP4Play_GetNextKeyFramePos(kPort, 30, 1, &pos), 1);
    EXPECT_EQ(pos.frameNum, 50u);
    ASSERT_EQ(Tavlo_MP4Play_GetKeyFramePos(kPort, 30, 1, &pos), 1);
    EXPECT_EQ(pos.frameNum, 25u);
    // Outside file mode the totals and lookups answer nothing.
    Tavlo_MP4Play_SetStreamOpenMode(kPort, 1);
    EXPECT_EQ(Tavlo_MP4Play_GetFileTotalFrames(kPort), 0u);
    EXPECT_EQ(Tavlo_MP4Play_GetFileTime(kPort), 0u);
    EXPECT_EQ(Tavlo_MP4Play_GetKeyFramePos(kPort, 30, 1, &pos), 0);
    EXPECT_EQ(Tavlo_MP4Play_GetKeyFramePosEx(kPort, 30, 1, 0, &pos), 0);
    Tavlo_MP4Play_SetStreamOpenMode(kPort, 0);
    EXPECT_EQ(Tavlo_MP4Play_CloseFile(kPort), 1);
    EXPECT_EQ(Tavlo_MP4Play_CloseFile(kPort), 0);
    // The mode is back at 0 here, so this lookup fails because the port is closed and not because
    // of the mode.
    EXPECT_EQ(Tavlo_MP4Play_GetKeyFramePos(kPort, 30, 1, &pos), 0);
}

TEST_F(FilePortTest, FileTimeIsWholeSeconds)
{
    // Two key frames 59,999 ms apart.
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, Write("t.rec", 2, 1, 59999000).c_str()), 1);
    // The reader keeps milliseconds and the export divides them down without rounding: 59,999 ms
    // become 59 seconds, not 60.
    EXPECT_EQ(Port().m_MP4File.TotalTime(), 59999u);
    EXPECT_EQ(Tavlo_MP4Play_GetFileTime(kPort), 59u);
}

TEST_F(FilePortTest, OpeningAgainReplacesTheFileAndAFailureLeavesThePortClosed)
{
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, Write("a.rec", 100, 25).c_str()), 1);
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, Write("b.rec", 60, 10).c_str()), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetFileTotalFrames(kPort), 59u);
    // The former file is closed before the new one is known to open, so a failed open does not
    // fall back to b.rec.
    EXPECT_EQ(Tavlo_MP4Play_OpenFile(kPort, (dir.Path() + "/none.rec").c_str()), 0);
    EXPECT_EQ(Tavlo_MP4Play_IsFreePort(kPort), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetStreamOpenMode(kPort), 0);
    EXPECT_FALSE(Port().m_MP4File.IsOpen());
    EXPECT_EQ(Tavlo_MP4Play_OpenFile(kPort, nullptr), 0);
}

// The port's stream and its file reader are separate: opening or closing the stream does not close
// the reader.
TEST_F(FilePortTest, AStreamOpenedOverAFileLeavesTheReaderOpen)
{
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, Write("a.rec", 100, 25).c_str()), 1);
    ASSERT_EQ(OpenStream(), 1);
    EXPECT_TRUE(Port().m_MP4File.IsOpen());
    EXPECT_EQ(Tavlo_MP4Play_CloseStream(kPort), 1);
    EXPECT_TRUE(Port().m_MP4File.IsOpen());
    // Opening a file then replaces the reader's file rather than keeping it.
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, Write("b.rec", 60, 10).c_str()), 1);
    EXPECT_EQ(Tavlo_MP4Play_GetFileTotalFrames(kPort), 59u);
}

std::atomic<int> g_refCalls{0};
std::atomic<uint32_t> g_refTotals{0};
// Starts at -1, so that a 0 shows that the lookup was made and refused.
std::atomic<int> g_refLookup{-1};

// The callback runs before OpenFile returns, when the file's totals are already known but the port
// does not yet count as open.
TEST_F(FilePortTest, TheOpenCallbackSeesTotalsButNoLookups)
{
    g_refCalls = 0;
    const FileRefCallBack callback = [](int32_t port, TAVLO_USER) {
        ++g_refCalls;
        g_refTotals = Tavlo_MP4Play_GetFileTotalFrames(uint32_t(port));
        FramePos pos;
        g_refLookup = Tavlo_MP4Play_GetKeyFramePos(uint32_t(port), 0, 1, &pos);
    };
    // Returns 0 even though the callback is registered, so the result cannot be used to check for
    // success.
    EXPECT_EQ(Tavlo_MP4Play_SetFileRefCallBack(kPort, callback, 5), 0);
    EXPECT_EQ(Tavlo_MP4Play_SetFileRefCallBack(kPort, nullptr, 0), 0); // keeps it
    const std::string path = Write("a.rec", 100, 25);
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, path.c_str()), 1);
    EXPECT_EQ(g_refCalls.load(), 1);
    EXPECT_EQ(g_refTotals.load(), 99u);
    EXPECT_EQ(g_refLookup.load(), 0); // the port is not open yet
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, path.c_str()), 1);
    EXPECT_EQ(g_refCalls.load(), 2);
    // The export ignores a null callback, so the only way to remove it here is through the reader
    // itself.
    Port().m_MP4File.SetFileRefCallBack(nullptr, 0);
}

// Reaching the end of the file posts one message, and reading on at the end posts no second one.
// StopPort rearms it and also sends the reader back to the start, as the second round again yields
// 30 frames.
TEST_F(FilePortTest, StoppingThePortRearmsTheEndMessage)
{
    const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, 8, 8);
    EXPECT_EQ(Tavlo_MP4Play_SetFileEndMsg(kPort, window, 0x444), 1);
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, Write("a.rec", 30, 10).c_str()), 1);
    std::vector<uint8_t> buf(kMaxVideoPayload);
    FrameHeader h;
    uint32_t len;
    int32_t w, ht;
    // Reads until the reader has no more frames, which is also what triggers the end message.
    const auto drain = [&] {
        int frames = 0;
        while (Port().m_MP4File.ReadVideoFrame(buf.data(), &len, &h, &w, &ht))
            ++frames;
        return frames;
    };
    TavloWindowMessage m;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(drain(), 30);
        ASSERT_EQ(TavloPlatform_TakeWindowMessage(window, &m), 1);
        EXPECT_EQ(m.message, 0x444u);
        EXPECT_EQ(m.wParam, uintptr_t(kPort));
        EXPECT_EQ(drain(), 0);
        EXPECT_EQ(TavloPlatform_TakeWindowMessage(window, &m), 0);
        StopPort(Port());
    }
    // The port forgets the window before it is destroyed, so that no later end of file posts to a
    // window that is gone.
    Tavlo_MP4Play_SetFileEndMsg(kPort, 0, 0);
    TavloPlatform_DestroyMemoryWindow(window);
}

} // namespace
