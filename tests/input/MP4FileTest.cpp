/*
 * Writes recordings into a temporary folder, opens them with CMP4File and compares what the reader
 * returns with what the writer recorded. The tests go from the limits of Open through head search,
 * index lookups, seeks and damaged files to the end message, the open callback and use from two
 * threads. Video and audio are read from separate positions in the same file, so one can reach the
 * end while the other still has all its frames. The end message and the callback are set before
 * Open. LookupTest shares one open reader among its cases; the other tests make their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "InputTestSupport.h"
#include "KeyFrameLookups.h"
#include "TavloPlatform.h"
#include "input/MP4File.h"

namespace {

using namespace tavlo;
using namespace tavlo::rec;
using tavlo::test::TempDir;
using tavlo::test::TestThread;

constexpr uint32_t kVideoBuf = kMaxVideoPayload;

// A reader with its own buffers, as the play and sound threads hold them.
struct Reader {
    std::unique_ptr<CMP4File> file = std::make_unique<CMP4File>();
    std::vector<uint8_t> video = std::vector<uint8_t>(kVideoBuf);
    std::vector<uint8_t> audio = std::vector<uint8_t>(kMaxAudioPayload);
    int32_t width = 0, height = 0;

    int Video(FrameHeader& h, uint32_t& len)
    {
        // The reader writes the payload to the buffer and the rest through the pointers. A return
        // of 0 means no frame, and len may then keep its old value, so callers look at the result
        // first.
        return file->ReadVideoFrame(video.data(), &len, &h, &width, &height);
    }
    int Audio(FrameHeader& h, uint32_t& len)
    {
        return file->ReadAudioFrame(audio.data(), &len, &h);
    }
    // Frame numbers of the video frames delivered until the reader returns 0 twice
    // in a row (an oversized frame returns 0 once).
    std::vector<uint32_t> DrainVideo()
    {
        std::vector<uint32_t> nums;
        FrameHeader h;
        uint32_t len = 0;
        int misses = 0;
        while (misses < 2) {
            if (Video(h, len)) {
                nums.push_back(h.frameNum);
                // A delivered frame clears the count, so single oversized frames spread over a
                // file do not end the drain; two of them in a row would.
                misses = 0;
            } else {
                ++misses;
            }
        }
        return nums;
    }
};

std::vector<uint32_t> Nums(const std::vector<WrittenFrame>& frames)
{
    std::vector<uint32_t> out;
    for (const auto& f : frames)
        out.push_back(f.header.frameNum);
    return out;
}

// Head, then one key frame whose payload fills the file to exactly size bytes.
std::vector<uint8_t> OneFrameFile(uint32_t size)
{
    RecordingBuilder b;
    b.Head(MakeSysHead(1));
    // The head takes 28 bytes and the header 36, so a size of 4096 gives a payload of 4,032 bytes.
    // A size below 64 would wrap round in this unsigned subtraction.
    b.Frame(MakeVideoHeader(1, 0, 100, 0, size - 28 - 36, 352, 288));
    return b.Bytes();
}

struct SizeCase {
    uint64_t size;
    int opens;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.size << " bytes: " << (c.opens ? "opens" : "refused");
}

std::string SizeCaseName(const ::testing::TestParamInfo<SizeCase>& info)
{
    return std::to_string(info.param.size) + "Bytes";
}

class FileSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FileSizeTest, FilesBelow4096BytesAreRefused)
{
    TempDir dir;
    Reader r;
    const std::string path = dir.Write("f.rec", OneFrameFile(uint32_t(GetParam().size)));
    EXPECT_EQ(r.file->Open(path.c_str(), 3), GetParam().opens);
    // IsOpen must agree with the result of Open, so a refused file may not leave the reader half
    // open.
    EXPECT_EQ(r.file->IsOpen(), GetParam().opens == 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeTest,
                         ::testing::Values(SizeCase{4095, 0}, SizeCase{4096, 1}), SizeCaseName);

TEST(MP4File, MissingPathAndNullPathAreRefused)
{
    TempDir dir;
    Reader r;
    EXPECT_EQ(r.file->Open((dir.Path() + "/absent.rec").c_str(), 0), 0);
    EXPECT_EQ(r.file->Open(nullptr, 0), 0);
    EXPECT_FALSE(r.file->IsOpen());
}

TEST(MP4File, AFifoIsRefusedWithoutWaitingForAWriter)
{
    TempDir dir;
    const std::string path = dir.Path() + "/pipe.rec";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Reader r;
    std::promise<int> opened;
    std::future<int> result = opened.get_future();
    // Opening a FIFO for reading normally blocks until a writer comes, so Open runs on its own
    // thread and this one can watch the time. The objects the thread uses are declared before it
    // and so outlive it.
    TestThread opener([&] { opened.set_value(r.file->Open(path.c_str(), 0)); });
    const bool returned = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // An open still waiting for a writer is released by becoming that writer.
    for (int tries = 0; !returned && tries < 100 &&
                        result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
         ++tries) {
        // Without O_NONBLOCK this open could itself wait for a reader. With it, the call fails at
        // once when nobody has the FIFO open for reading, and the loop tries again.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the join the promise has been set, so the get below cannot block. A thread that is
    // still stuck ends the whole process here.
    opener.Join(std::chrono::seconds(5));
    EXPECT_TRUE(returned);
    EXPECT_EQ(result.get(), 0);
    EXPECT_FALSE(r.file->IsOpen());
}

// A sparse file: head, a key frame, a second key frame whose payload is a hole up
// to the last frame, which ends the file at exactly size bytes.
bool WriteSparseRecording(const std::string& path, uint64_t size)
{
    RecordingBuilder head;
    head.Head(MakeSysHead(1));
    head.Frame(MakeVideoHeader(1, 0, 100, 0, 100, 352, 288));
    const uint64_t tailFrame = 36 + 100;
    // Head, header and payload of the first frame take 28 + 36 + 100 = 164 bytes, the second
    // header 36 and the last frame 136. For a file of 3,865,470,566 bytes the hole is therefore
    // 3,865,470,230 bytes long.
    const uint64_t hole = size - head.Size() - 36 - tailFrame;
    // The length field has 32 bits. It holds the hole of the two smaller files exactly; for 4 GiB
    // + 4,400 bytes only the low part, 4,064, remains, and that file has to be refused.
    const FrameHeader second = MakeVideoHeader(1, 1, 101, 0, uint32_t(hole), 352, 288);
    RecordingBuilder tail;
    tail.Frame(MakeVideoHeader(2, 2, 102, 0, 100, 352, 288));

    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    // The writes go to fixed offsets, and the last one gives the file its full size. The range
    // between is not written and reads as zeros.
    bool ok = ::pwrite(fd, head.Bytes().data(), head.Size(), 0) == ssize_t(head.Size()) &&
              ::pwrite(fd, &second, 36, head.Size()) == 36 &&
              ::pwrite(fd, tail.Bytes().data(), tail.Size(), off_t(size - tailFrame)) ==
                  ssize_t(tail.Size());
    // The close stands first in the condition, so the descriptor is released after a failed write
    // too.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

class LargeFileTest : public ::testing::TestWithParam<SizeCase> {};

// 0.9 x 2^32 is 3,865,470,566.4, so the first two sizes are the last that opens and the first that
// is refused.
TEST_P(LargeFileTest, SizesAbovePointNineOfTwoToThe32AreRefused)
{
    TempDir dir;
    const std::string path = dir.Path() + "/big.rec";
    if (!WriteSparseRecording(path, GetParam().size))
        GTEST_SKIP() << "no sparse files here";
    Reader r;
    EXPECT_EQ(r.file->Open(path.c_str(), 0), GetParam().opens);
    if (GetParam().opens) {
        EXPECT_EQ(r.file->TotalFrames(), 2u);
        // Both key frames are indexed, and nothing behind them.
        FramePos pos{};
        // Ex looks strictly behind the given frame: from 0 it gives the second key frame at 28 +
        // 36 + 100 = 164, and from 1 it finds nothing.
        ASSERT_EQ(r.file->GetKeyFramePosEx(0, 1, &pos), 1);
        EXPECT_EQ(pos.frameNum, 1u);
        EXPECT_EQ(pos.filePos, 28u + 36 + 100);
        EXPECT_EQ(r.file->GetKeyFramePosEx(1, 1, &pos), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, LargeFileTest,
    ::testing::Values(SizeCase{3865470566ull, 1}, SizeCase{3865470567ull, 0},
                      // 4 GiB and more: the low 32 bits (4,400) would look acceptable.
                      SizeCase{(1ull << 32) + 4400, 0}),
    SizeCaseName);

struct HeadCase {
    const char* name;
    std::vector<uint32_t> headAt; // offsets of head start codes, ascending
    int opens;
    // Also fixes the expected stream kind, which is this index plus 1. It has no meaning for a
    // refused case.
    uint32_t usedHead; // index into headAt of the head taken
};

void PrintTo(const HeadCase& c, std::ostream* os)
{
    *os << "heads at";
    for (uint32_t at : c.headAt)
        *os << " " << at;
    *os << ": ";
    if (c.opens)
        *os << "opens with the head at " << c.headAt[c.usedHead];
    else
        *os << "refused";
}

class HeadSearchTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HeadSearchTest, TakesTheFirstHeadFoundBlockByBlock)
{
    const HeadCase& c = GetParam();
    RecordingBuilder b;
    for (size_t i = 0; i < c.headAt.size(); ++i) {
        // Fills the gap up to the next head. Offsets must ascend by at least the 28 bytes of a
        // head, or the subtraction wraps: for 253 and 600 the second gap is 600 - 281 = 319 bytes.
        b.Garbage(c.headAt[i] - b.Size(), uint32_t(i + 1));
        b.Head(MakeSysHead(uint32_t(i + 1))); // the kind tells the heads apart
    }
    // Frames behind the last head, enough for the minimum size.
    uint32_t firstFrame = b.Size();
    // Twelve frames of 36 + 500 bytes make 6,432 bytes, which alone passes the minimum of 4,096.
    for (uint32_t n = 0; n < 12; ++n)
        b.Frame(MakeVideoHeader(n % 5 == 0 ? 1 : 2, n, 50, n * 40000, 500, 352, 288));
    TempDir dir;
    const std::string path = dir.Write("h.rec", b.Bytes());
    Reader r;
    ASSERT_EQ(r.file->Open(path.c_str(), 0), c.opens);
    if (!c.opens)
        return;
    SysHead head{};
    ASSERT_EQ(r.file->GetFileHead(&head), 1);
    EXPECT_EQ(head.streamKind, c.usedHead + 1);
    FrameHeader h;
    uint32_t len = 0;
    // The frames stand behind the last head written, which is also the head taken in the cases
    // that open.
    ASSERT_EQ(r.file->VideoPosition(), firstFrame);
    ASSERT_EQ(r.Video(h, len), 1);
    EXPECT_EQ(h.frameNum, 0u);
}

// A start code at 251 is found and one at 252 or 253 is missed, while 300 is found again: a code
// too near the end of a block is passed over. A miss does not end the search, so the head at 600
// is still taken.
INSTANTIATE_TEST_SUITE_P(
    Offsets, HeadSearchTest,
    ::testing::Values(HeadCase{"At0", {0}, 1, 0}, HeadCase{"At251", {251}, 1, 0},
                      HeadCase{"At300InTheSecondBlock", {300}, 1, 0},
                      HeadCase{"At253MissedAndNoOther", {253}, 0, 0},
                      HeadCase{"At252MissedAndNoOther", {252}, 0, 0},
                      HeadCase{"At253MissedTheNextTaken", {253, 600}, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MP4File, OneKeyFrameGivesZeroEntriesAndASeekToOffsetZero)
{
    RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = 30;
    // A key interval of 1000 over 30 frames leaves frame 0 as the only key frame.
    const Recording rec = tavlo::test::PatternRecording(plan, 1000);
    TempDir dir;
    const std::string path = dir.Write("one.rec", rec.bytes);
    Reader r;
    ASSERT_EQ(r.file->Open(path.c_str(), 0), 1);
    EXPECT_EQ(r.file->TotalFrames(), 29u);
    EXPECT_EQ(r.file->TotalTime(), 29u * 40);

    const FramePos zero{0, 0, 0};
    // The nines show that the reader really writes the zeros. The variable is set back before the
    // later lookups that must succeed, for the same reason.
    FramePos pos{9, 9, 9};
    ASSERT_EQ(r.file->GetKeyFramePos(10, 1, &pos), 1);
    EXPECT_TRUE(tavlo::test::SamePos(pos, zero));
    pos = FramePos{9, 9, 9};
    ASSERT_EQ(r.file->GetNextKeyFramePos(10, 1, &pos), 1);
    EXPECT_TRUE(tavlo::test::SamePos(pos, zero));
    // With one key frame the strict lookup fails by frame number (type 1), while by time (type 2)
    // it succeeds with a zero position. Callers cannot take the two types as alike here.
    EXPECT_EQ(r.file->GetKeyFramePosEx(0, 1, &pos), 0);
    pos = FramePos{9, 9, 9};
    ASSERT_EQ(r.file->GetKeyFramePosEx(0, 2, &pos), 1);
    EXPECT_TRUE(tavlo::test::SamePos(pos, zero));

    // The seek lands on the head; the read resynchronises behind offset 36 and so
    // passes over the first frame at 28.
    ASSERT_EQ(r.file->Seek(500, 2), 1);
    EXPECT_EQ(r.file->VideoPosition(), 0u);
    FrameHeader h;
    uint32_t len = 0;
    ASSERT_EQ(r.Video(h, len), 1);
    EXPECT_EQ(h.frameNum, rec.frames[1].header.frameNum);
}

struct CutCase {
    const char* name;
    uint32_t cut;        // bytes cut from the end
    // Frame numbers start at 0, so the total is one less than the count of whole frames: 20 whole
    // frames give 19.
    uint32_t totalFrame; // frame number the totals come from
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.cut << " bytes cut: totals from frame " << c.totalFrame;
}

class OneKeyTotalsTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(OneKeyTotalsTest, ACutLastFrameDoesNotCount)
{
    RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = 20;
    plan.damage.push_back({DamageKind::CutEnd, 0, GetParam().cut});
    const Recording rec = tavlo::test::PatternRecording(plan, 1000);
    TempDir dir;
    Reader r;
    ASSERT_EQ(r.file->Open(dir.Write("c.rec", rec.bytes).c_str(), 0), 1);
    EXPECT_EQ(r.file->TotalFrames(), GetParam().totalFrame);
    // The cut frame is not delivered either.
    const std::vector<uint32_t> nums = r.DrainVideo();
    ASSERT_FALSE(nums.empty());
    // The last frame number delivered must match the one the totals come from.
    EXPECT_EQ(nums.back(), GetParam().cut == 0 ? 19u : 18u);
}

// The last frame takes 36 + 200 bytes. Cutting 10 leaves its header and 190 payload bytes; cutting
// 220 leaves 16 bytes of the header. Either way frame 18 is the last whole one.
INSTANTIATE_TEST_SUITE_P(Walk, OneKeyTotalsTest,
                         ::testing::Values(CutCase{"Whole", 0, 19}, CutCase{"PayloadCut", 10, 18},
                                           CutCase{"HeaderCut", 200 + 20, 18}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MP4File, TwoKeyFramesWithoutVideoInTheTailAreRefused)
{
    RecordingBuilder b;
    b.Head(MakeSysHead(3));
    b.Frame(MakeVideoHeader(1, 0, 10, 0, 3000, 352, 288));
    b.Frame(MakeVideoHeader(1, 1, 10, 40000, 3000, 352, 288));
    // The audio frames cover 554,320 bytes, so both key frames lie more than 512,000 bytes before
    // the end.
    for (uint32_t n = 0; n < 820; ++n) // 820 x 676 bytes > 512,000
        b.Frame(MakeAudioHeader(9, n, 10, 0, 640));
    TempDir dir;
    Reader r;
    EXPECT_EQ(r.file->Open(dir.Write("t.rec", b.Bytes()).c_str(), 0), 0);
    // With one more video frame at the end it opens.
    b.Frame(MakeVideoHeader(2, 2, 10, 80000, 300, 352, 288));
    // The same reader is used again, so a refused Open must leave it able to open the next file.
    EXPECT_EQ(r.file->Open(dir.Write("t2.rec", b.Bytes()).c_str(), 0), 1);
    EXPECT_EQ(r.file->TotalFrames(), 2u);
}

TEST(MP4File, AHeadOfUnknownKindWithTwoKeyFramesIsRefused)
{
    RecordingPlan plan;
    // Forty frames with an interval of 10 give key frames 0, 10, 20 and 30. SeekKindTest opens
    // files of kinds 1, 2 and 3 that also have several key frames.
    plan.streamKind = 7;
    plan.videoFrames = 40;
    TempDir dir;
    Reader r;
    const Recording rec = tavlo::test::PatternRecording(plan, 10);
    EXPECT_EQ(r.file->Open(dir.Write("k.rec", rec.bytes).c_str(), 0), 0);
}

TEST(MP4File, IndexHolds36000KeyFramesOf36001)
{
    RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = 36001;
    const Recording rec = tavlo::test::PatternRecording(plan, 1, 8, 8);
    TempDir dir;
    Reader r;
    ASSERT_EQ(r.file->Open(dir.Write("many.rec", rec.bytes).c_str(), 0), 1);
    // The total comes from the last frame of the file, number 36000, and not from the last index
    // entry, number 35999.
    EXPECT_EQ(r.file->TotalFrames(), 36000u);
    const FrameHeader& origin = rec.frames[0].header;
    const FramePos last36000 = tavlo::test::ExpectedPos(rec.frames[35999], origin);
    FramePos pos{};
    ASSERT_EQ(r.file->GetNextKeyFramePos(36000, 1, &pos), 1);
    EXPECT_TRUE(tavlo::test::SamePos(pos, last36000));
    ASSERT_EQ(r.file->GetKeyFramePos(36000, 1, &pos), 1);
    EXPECT_TRUE(tavlo::test::SamePos(pos, last36000));
    // Frame 36000 is a key frame in the file but has no entry, so nothing is found behind 35999.
    // The seek to 36000 lands on 35999 for the same reason.
    EXPECT_EQ(r.file->GetKeyFramePosEx(35999, 1, &pos), 0);
    ASSERT_EQ(r.file->Seek(36000, 1), 1);
    EXPECT_EQ(r.file->VideoPosition(), rec.frames[35999].offset);
}

using tavlo::test::LookupCase;
using tavlo::test::Which;

// The lookups through the reader.
class LookupTest : public ::testing::TestWithParam<LookupCase> {
protected:
    // Runs once for the suite, so the recording is written and opened a single time. The cases
    // only ask for positions and do not move the reader.
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        s_rec = new Recording(tavlo::test::LookupRecording());
        s_reader = new Reader;
        ASSERT_EQ(s_reader->file->Open(s_dir->Write("l.rec", s_rec->bytes).c_str(), 0), 1);
    }
    static void TearDownTestSuite()
    {
        // Deleted in the reverse order of creation: the reader goes before the folder that holds
        // its open file.
        delete s_reader;
        delete s_rec;
        delete s_dir;
    }
    // Static because GoogleTest makes a new fixture object for each case, while these must last
    // for the whole suite.
    static TempDir* s_dir;
    static Recording* s_rec;
    static Reader* s_reader;
};
TempDir* LookupTest::s_dir = nullptr;
Recording* LookupTest::s_rec = nullptr;
Reader* LookupTest::s_reader = nullptr;

TEST_P(LookupTest, AnswersByTheTableOfRules)
{
    const LookupCase& c = GetParam();
    CMP4File& f = *s_reader->file;
    // The table of cases presumes these totals. If they differ, the expected key frames below mean
    // nothing, so the test stops here.
    ASSERT_EQ(f.TotalFrames(), 150u);
    ASSERT_EQ(f.TotalTime(), 6000u);
    FramePos pos{77, 77, 77};
    int got = 0;
    switch (c.which) {
    case Which::Pos: got = f.GetKeyFramePos(c.value, c.type, &pos); break;
    case Which::Next: got = f.GetNextKeyFramePos(c.value, c.type, &pos); break;
    case Which::Ex: got = f.GetKeyFramePosEx(c.value, c.type, &pos); break;
    }
    // Without an answer only the return value is checked; the content of pos is left open.
    if (c.key < 0) {
        EXPECT_EQ(got, 0);
        return;
    }
    ASSERT_EQ(got, 1);
    // The number in the case counts key frames, not frames: 2 stands for the third key frame,
    // which is frame 100.
    const auto keys = tavlo::test::KeyFrames(s_rec->frames);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_TRUE(tavlo::test::SamePos(pos, tavlo::test::ExpectedPos(keys[size_t(c.key)],
                                                                   s_rec->frames[0].header)))
        << pos.frameNum << " " << pos.timeMs << " " << pos.filePos;
}

INSTANTIATE_TEST_SUITE_P(Table, LookupTest, ::testing::ValuesIn(tavlo::test::kLookupCases),
                         tavlo::test::LookupCaseName);

TEST(MP4File, ClosedReaderAnswersNothing)
{
    Reader r;
    FramePos pos{};
    FrameHeader h;
    uint32_t len = 5;
    EXPECT_EQ(r.file->GetKeyFramePos(0, 1, &pos), 0);
    EXPECT_EQ(r.file->Seek(0, 1), 0);
    EXPECT_EQ(r.Video(h, len), 0);
    EXPECT_EQ(len, 5u); // nothing written
    // Closing a reader that is not open counts as success.
    EXPECT_EQ(r.file->Close(), 1);
}

TEST(MP4File, TheClosedReadersPauseLeavesTheReaderFree)
{
    Reader r;
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    tavlo::test::TestThread looker([&] {
        FramePos pos;
        for (int i = 0; i < 5; ++i) {
            r.file->GetKeyFramePosEx(0, 2, &pos);
            r.file->Seek(0, 1);
        }
        done = true;
    });
    // Ten pauses of 40 ms. Were the mutex held through them, this thread would get
    // in only between two pauses: a few hundred calls, against millions.
    long calls = 0;
    // The time limit ends the loop even if the other thread hangs; the join below then deals with
    // that thread.
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        r.file->VideoPosition(); // takes the reader's mutex
        ++calls;
    }
    looker.Join();
    // Five rounds of two calls at 40 ms make 400 ms. A shorter time would mean that the pauses did
    // not all take place, and the count of calls would then prove nothing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_GT(calls, 20000);
}

class EndMessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = TavloPlatform_CreateMemoryWindow(0, 0, 16, 16);
        ASSERT_NE(m_window, 0u);
    }
    void TearDown() override { TavloPlatform_DestroyMemoryWindow(m_window); }
    // Takes the messages off the queue, so the result counts those posted since the last call. The
    // port arrives in wParam, and lParam must be 0.
    int Messages(uint32_t id, int32_t port)
    {
        int n = 0;
        TavloWindowMessage m;
        while (TavloPlatform_TakeWindowMessage(m_window, &m)) {
            EXPECT_EQ(m.message, id);
            EXPECT_EQ(m.wParam, uintptr_t(port));
            EXPECT_EQ(m.lParam, 0u);
            ++n;
        }
        return n;
    }
    TAVLO_HWND m_window = 0;
};

TEST_F(EndMessageTest, PostedOnceAndArmedAgainByRewind)
{
    RecordingPlan plan;
    plan.videoFrames = 60;
    plan.audioCodecs = {2};
    const Recording rec = tavlo::test::PatternRecording(plan, 25);
    TempDir dir;
    Reader r;
    constexpr uint32_t kMsg = 0x8123;
    r.file->SetFileEndMsg(m_window, kMsg);
    ASSERT_EQ(r.file->Open(dir.Write("e.rec", rec.bytes).c_str(), 7), 1);

    EXPECT_EQ(r.DrainVideo(), Nums(tavlo::test::VideoFrames(rec.frames)));
    // The drain stops after two misses, so it meets the end of the file twice, and still one
    // message is posted.
    EXPECT_EQ(Messages(kMsg, 7), 1);
    // Seeking back and reading to the end again, by either reader, posts nothing.
    ASSERT_EQ(r.file->Seek(0, 1), 1);
    r.DrainVideo();
    FrameHeader h;
    uint32_t len;
    // The audio reader runs to its own end here. The message belongs to the file and not to one of
    // the two readers, so this end is silent too.
    while (r.Audio(h, len)) {
    }
    EXPECT_EQ(Messages(kMsg, 7), 0);
    r.file->Rewind();
    // Rewind goes to the byte behind the 28-byte head, where the first frame starts.
    EXPECT_EQ(r.file->VideoPosition(), 28u);
    EXPECT_EQ(r.DrainVideo(), Nums(tavlo::test::VideoFrames(rec.frames)));
    EXPECT_EQ(Messages(kMsg, 7), 1);
}

TEST_F(EndMessageTest, TheAudioReaderCanPostFirst)
{
    RecordingPlan plan;
    plan.videoFrames = 20;
    plan.audioCodecs = {1};
    const Recording rec = tavlo::test::PatternRecording(plan, 10);
    TempDir dir;
    Reader r;
    r.file->SetFileEndMsg(m_window, 77);
    ASSERT_EQ(r.file->Open(dir.Write("a.rec", rec.bytes).c_str(), 2), 1);
    std::vector<uint32_t> audioNums;
    FrameHeader h;
    uint32_t len;
    while (r.Audio(h, len)) {
        // The pattern audio of codec 1 has a fixed payload of 320 bytes here.
        EXPECT_EQ(len, 320u);
        audioNums.push_back(h.frameNum);
    }
    EXPECT_EQ(audioNums.size(), 20u);
    EXPECT_EQ(Messages(77, 2), 1);
    // The video reader still has every frame.
    EXPECT_EQ(r.DrainVideo().size(), 20u);
    // The video reader now reaches the end as well, but the message has already been posted.
    EXPECT_EQ(Messages(77, 2), 0);
}

TEST_F(EndMessageTest, NoWindowOrNoIdPostsNothing)
{
    RecordingPlan plan;
    plan.videoFrames = 20;
    const Recording rec = tavlo::test::PatternRecording(plan, 10);
    TempDir dir;
    Reader r;
    // The window is real and only the id is 0, which is enough to keep the message from being
    // posted.
    r.file->SetFileEndMsg(m_window, 0);
    ASSERT_EQ(r.file->Open(dir.Write("n.rec", rec.bytes).c_str(), 2), 1);
    r.DrainVideo();
    EXPECT_EQ(Messages(0, 2), 0);
}

struct DamageCase {
    const char* name;
    std::vector<Damage> damage;
    std::vector<uint32_t> lost; // video frame numbers not delivered
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.lost.size() << " frames lost";
}

class DamagedFileTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFileTest, ReadersResynchroniseOverDamage)
{
    const DamageCase& c = GetParam();
    // The recording holds video alone, so a frame's place in the output is also its frame number,
    // and the damage positions can be set against the list of lost numbers.
    const Recording rec = tavlo::test::DamagedRecording(c.damage);
    TempDir dir;
    Reader r;
    ASSERT_EQ(r.file->Open(dir.Write("d.rec", rec.bytes).c_str(), 0), 1);
    std::vector<uint32_t> expected;
    for (uint32_t n = 0; n < 50; ++n)
        if (std::find(c.lost.begin(), c.lost.end(), n) == c.lost.end())
            expected.push_back(n);
    EXPECT_EQ(r.DrainVideo(), expected);
}

// Damage costs at most the frame it hits: a header without start code loses frame 20, although
// that is a key frame, and 21 follows normally. At 1,048,576 bytes a frame is still delivered and
// one byte more drops it. The FrameCutter tests set a lower limit, 1,024,000, for a header found
// by search.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFileTest,
    ::testing::Values(
        DamageCase{"Clean", {}, {}},
        // Garbage in front of frame 15 (no start code in it): nothing is lost.
        DamageCase{"GarbageBetweenFrames", {{DamageKind::Garbage, 15, 1000}}, {}},
        DamageCase{"HeaderWithoutStartCode", {{DamageKind::NoStartCode, 20, 0}}, {20}},
        DamageCase{"VideoFrameOfTheLimit", {{DamageKind::Oversize, 33, 1048576}}, {}},
        DamageCase{"VideoFrameAboveTheLimit", {{DamageKind::Oversize, 33, 1048577}}, {33}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MP4File, AnAudioFrameAboveItsLimitIsSkippedOnce)
{
    for (uint32_t size : {640u, 641u}) {
        RecordingPlan plan;
        plan.videoFrames = 10;
        plan.audioCodecs = {9};
        // Frame 4 in output order is the third audio frame (video, audio alternate).
        plan.damage.push_back({DamageKind::Oversize, 5, size});
        const Recording rec = tavlo::test::PatternRecording(plan, 5);
        // Checks that the damaged frame is an audio frame, as the numbers expected below are audio
        // frame numbers, which run from 0 on their own.
        ASSERT_TRUE(IsAudioFrame(rec.frames[5].header));
        TempDir dir;
        Reader r;
        ASSERT_EQ(r.file->Open(dir.Write("a.rec", rec.bytes).c_str(), 0), 1);
        std::vector<uint32_t> nums;
        FrameHeader h;
        uint32_t len;
        int misses = 0;
        while (misses < 2) {
            if (r.Audio(h, len)) {
                nums.push_back(h.frameNum);
                misses = 0;
            } else {
                // The frame of 641 bytes gives one miss, and the next audio frame clears the
                // count. Two misses in a row mean the end.
                ++misses;
            }
        }
        std::vector<uint32_t> expected;
        for (uint32_t n = 0; n < 10; ++n)
            if (size == 640 || n != rec.frames[5].header.frameNum)
                expected.push_back(n);
        EXPECT_EQ(nums, expected) << size;
    }
}

TEST(MP4File, ALengthPastTwoToThe32IsTheEndOfTheFile)
{
    RecordingPlan plan;
    plan.videoFrames = 20;
    plan.audioCodecs = {1};
    // 0xFFFFFF00 + 36 is 220 short of 2^32. Nine frames and the head lie in front of this one, at
    // least 352 bytes, so a 32-bit sum for the next position would wrap to a small offset inside
    // the file.
    plan.damage.push_back({DamageKind::WrongLength, 9, 0xFFFFFF00u});
    const Recording rec = tavlo::test::PatternRecording(plan, 5);
    ASSERT_TRUE(IsAudioFrame(rec.frames[9].header));
    TempDir dir;
    Reader r;
    const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, 8, 8);
    r.file->SetFileEndMsg(window, 5);
    ASSERT_EQ(r.file->Open(dir.Write("w.rec", rec.bytes).c_str(), 0), 1);
    // The video reader passes over audio frames: the broken one ends the file.
    std::vector<uint32_t> nums = r.DrainVideo();
    std::vector<uint32_t> expected;
    for (const auto& f : rec.frames) {
        // The broken frame itself is audio, so the list ends with the last video frame in front of
        // it.
        if (f.offset > rec.frames[9].offset)
            break;
        if (!IsAudioFrame(f.header))
            expected.push_back(f.header.frameNum);
    }
    EXPECT_EQ(nums, expected);
    TavloWindowMessage m;
    // The impossible length counts as a regular end of the file, so the end message is posted.
    EXPECT_EQ(TavloPlatform_TakeWindowMessage(window, &m), 1);
    TavloPlatform_DestroyMemoryWindow(window);
}

struct SeekCase {
    uint32_t kind;
    bool audioMoves;
};

void PrintTo(const SeekCase& c, std::ostream* os)
{
    *os << "kind " << c.kind << ": " << (c.audioMoves ? "both readers move" : "video moves");
}

class SeekKindTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekKindTest, OnlyKind3MovesTheAudioReader)
{
    RecordingPlan plan;
    plan.streamKind = GetParam().kind;
    plan.videoFrames = 100;
    plan.audioCodecs = {1};
    const Recording rec = tavlo::test::PatternRecording(plan, 25);
    TempDir dir;
    Reader r;
    ASSERT_EQ(r.file->Open(dir.Write("s.rec", rec.bytes).c_str(), 0), 1);
    const uint32_t start = r.file->AudioPosition();
    ASSERT_EQ(r.file->Seek(60, 1), 1);
    // The interval of 25 gives key frames 0, 25, 50 and 75. A seek to frame 60 goes back to the
    // nearest one before it, which is entry 2, frame 50.
    const auto keys = tavlo::test::KeyFrames(rec.frames);
    EXPECT_EQ(r.file->VideoPosition(), keys[2].offset); // frame 50
    EXPECT_EQ(r.file->AudioPosition(), GetParam().audioMoves ? keys[2].offset : start);
    FrameHeader h;
    uint32_t len;
    ASSERT_EQ(r.Video(h, len), 1);
    EXPECT_EQ(h.frameNum, 50u);
    EXPECT_EQ(r.width, 352);
    EXPECT_EQ(r.height, 288);
    // The audio reader follows the video reader on request.
    r.file->SyncAudioReader();
    // SyncAudioReader takes the video reader's present position, which is already behind frame 50,
    // and so works for the kinds whose seek left the audio reader alone.
    EXPECT_EQ(r.file->AudioPosition(), r.file->VideoPosition());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SeekKindTest,
                         ::testing::Values(SeekCase{1, false}, SeekCase{2, false},
                                           SeekCase{3, true}),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

TEST(MP4File, FramesAndPayloadsComeBackAsWritten)
{
    RecordingPlan plan;
    plan.videoFrames = 40;
    plan.audioCodecs = {1, 2, 4, 8, 9, 10, 11};
    plan.frameIntervalUs = 33333;
    PatternVideoSource video(704, 576, 12, 3000, 900);
    const Recording rec = WriteRecording(plan, video);
    std::vector<WrittenFrame> videoFrames, audioFrames;
    for (const auto& f : rec.frames)
        (IsAudioFrame(f.header) ? audioFrames : videoFrames).push_back(f);
    TempDir dir;
    Reader r;
    ASSERT_EQ(r.file->Open(dir.Write("p.rec", rec.bytes).c_str(), 0), 1);

    // Compares the whole header and payload with the bytes written. The length is asserted first,
    // as the comparison reads that many bytes; a failure there leaves only the lambda.
    const auto check = [&](const WrittenFrame& w, const FrameHeader& h, uint32_t len,
                           const uint8_t* payload) {
        EXPECT_EQ(std::memcmp(&h, &w.header, 36), 0);
        ASSERT_EQ(len, w.header.dataLen);
        EXPECT_EQ(std::memcmp(payload, rec.bytes.data() + w.offset + 36, len), 0);
    };
    FrameHeader h;
    uint32_t len;
    size_t videoSeen = 0, audioSeen = 0;
    while (r.Video(h, len)) {
        // Guards the index on the next line in case the reader delivers more frames than were
        // written.
        ASSERT_LT(videoSeen, videoFrames.size());
        check(videoFrames[videoSeen++], h, len, r.video.data());
    }
    while (r.Audio(h, len)) {
        ASSERT_LT(audioSeen, audioFrames.size());
        check(audioFrames[audioSeen++], h, len, r.audio.data());
    }
    // The loops stop at the first 0, so only the counts show that no frame is missing at the end.
    EXPECT_EQ(videoSeen, videoFrames.size());
    EXPECT_EQ(audioSeen, audioFrames.size());
    EXPECT_EQ(r.width, 704);
    EXPECT_EQ(r.height, 576);
}

TEST(MP4File, AnEncodedRecordingIndexesTheEncodersKeyFrames)
{
    for (VideoCodec codec : {VideoCodec::H264, VideoCodec::H265}) {
        std::unique_ptr<VideoSource> video = MakeVideoSource(codec, 176, 144, 12);
        ASSERT_NE(video, nullptr);
        RecordingPlan plan;
        plan.videoFrames = 60;
        plan.audioCodecs = {1};
        const Recording rec = WriteRecording(plan, *video);
        TempDir dir;
        Reader r;
        ASSERT_EQ(r.file->Open(dir.Write("enc.rec", rec.bytes).c_str(), 0), 1);
        const auto keys = tavlo::test::KeyFrames(rec.frames);
        ASSERT_EQ(keys.size(), 5u);
        EXPECT_EQ(r.file->TotalFrames(), 59u);
        FramePos pos{};
        for (uint32_t k = 0; k < keys.size(); ++k) {
            // With an interval of 12 the five key frames are 0, 12, 24, 36 and 48. Asked for the
            // exact number, the lookup gives that frame and not the one before.
            ASSERT_EQ(r.file->GetKeyFramePos(k * 12, 1, &pos), 1);
            EXPECT_TRUE(tavlo::test::SamePos(pos, tavlo::test::ExpectedPos(keys[k], keys[0].header)));
        }
        // Nothing is indexed behind the fifth.
        EXPECT_EQ(r.file->GetKeyFramePosEx(48, 1, &pos), 0);
        EXPECT_EQ(r.DrainVideo().size(), 60u);
    }
}

struct CallbackSeen {
    CMP4File* file = nullptr;
    std::thread::id thread;
    uint32_t totals = 0;
    // The -1 tells a callback that never ran from a lookup that returned 0.
    int keyLookup = -1;
    int calls = 0;
};
// The callback is a lambda without captures, so it reaches the test's local data through this
// pointer.
CallbackSeen* g_seen = nullptr;

TEST(MP4File, TheOpenCallbackRunsOnTheOpeningThreadAndMayReenter)
{
    RecordingPlan plan;
    plan.videoFrames = 60;
    const Recording rec = tavlo::test::PatternRecording(plan, 20);
    TempDir dir;
    Reader r;
    CallbackSeen seen;
    seen.file = r.file.get();
    g_seen = &seen;
    r.file->SetFileRefCallBack(
        [](int32_t port, TAVLO_USER user) {
            CallbackSeen& s = *g_seen;
            ++s.calls;
            EXPECT_EQ(port, 9);
            EXPECT_EQ(user, uintptr_t(0xABCD));
            s.thread = std::this_thread::get_id();
            // The totals and the index must be complete before the callback runs, since both are
            // asked for here, during Open.
            s.totals = s.file->TotalFrames();
            FramePos pos;
            s.keyLookup = s.file->GetKeyFramePos(0, 1, &pos); // re-entrant: no deadlock
        },
        0xABCD);
    const std::string path = dir.Write("cb.rec", rec.bytes);
    ASSERT_EQ(r.file->Open(path.c_str(), 9), 1);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.totals, 59u);
    EXPECT_EQ(seen.keyLookup, 1);
    ASSERT_EQ(r.file->Close(), 1);
    ASSERT_EQ(r.file->Open(path.c_str(), 9), 1);
    // The callback was set once and runs again at the second Open, so Close does not remove it.
    EXPECT_EQ(seen.calls, 2);
    // The pointer refers to a local object and must not outlive it.
    g_seen = nullptr;
}

CMP4File* g_waitFile = nullptr;
std::atomic<int> g_stage{0};
// Starts at -1, so a thread that did not run cannot be mistaken for one that saw stage 0 or 1.
std::atomic<int> g_stageSeenByOther{-1};

TEST(MP4File, AnotherThreadWaitsWhileTheCallbackRuns)
{
    RecordingPlan plan;
    plan.videoFrames = 30;
    const Recording rec = tavlo::test::PatternRecording(plan, 10);
    TempDir dir;
    Reader r;
    g_waitFile = r.file.get();
    // Declared behind the reader, so it is destroyed first and the thread is joined while the
    // reader still exists.
    std::optional<TestThread> other;
    static std::optional<TestThread>* s_other = nullptr;
    // The static pointer lets the lambda without captures start a thread in the local variable.
    s_other = &other;
    r.file->SetFileRefCallBack(
        [](int32_t, TAVLO_USER) {
            s_other->emplace([] {
                g_waitFile->VideoPosition(); // takes the reader's mutex
                g_stageSeenByOther = g_stage.load();
            });
            // Gives the new thread time to reach the reader. If the reader were free during the
            // callback, the thread would read stage 0 in these 150 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            g_stage = 1;
        },
        0);
    ASSERT_EQ(r.file->Open(dir.Write("w.rec", rec.bytes).c_str(), 0), 1);
    ASSERT_TRUE(other.has_value());
    // Joined only after Open has returned. A join inside the callback would wait for a thread that
    // is itself waiting for the reader.
    other->Join();
    // The other thread got the reader only after the callback had returned.
    EXPECT_EQ(g_stageSeenByOther.load(), 1);
}

} // namespace

// The origin is read by other threads (a play run, another port's exports) while a
// client thread opens and closes the file: every copy is one of the states that Open
// and Close leave, never a mixture.
TEST(MP4File, TheOriginIsReadWholeWhileTheFileOpensAndCloses)
{
    RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = 30;
    plan.firstFrameNum = 5000;
    const Recording rec = tavlo::test::PatternRecording(plan, 1000);
    TempDir dir;
    const std::string path = dir.Write("origin.rec", rec.bytes);
    const FrameHeader first = rec.frames[0].header;
    ASSERT_NE(first.frameNum, 0u);
    // Close sets the frame number of the origin to 0 and keeps the other fields. The first number
    // is 5000, so the open and the closed state differ.
    FrameHeader closed = first;
    closed.frameNum = 0;
    const FrameHeader none{};
    // Accepts the three whole states: open, closed after an open, and not opened yet. A torn copy,
    // such as number 5000 with the other fields still zero, matches none of them.
    auto known = [&](const FrameHeader& h) {
        return std::memcmp(&h, &first, sizeof h) == 0 || std::memcmp(&h, &closed, sizeof h) == 0 ||
               std::memcmp(&h, &none, sizeof h) == 0;
    };

    Reader r;
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::atomic<int> reads{0};
    TestThread reader([&] {
        while (!done.load()) {
            // The thread only counts mixtures in an atomic; the main thread judges the count after
            // the join.
            if (!known(r.file->FirstHeader()))
                mixed.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(r.file->Open(path.c_str(), 0), 1);
        const FrameHeader opened = r.file->FirstHeader();
        EXPECT_EQ(std::memcmp(&first, &opened, sizeof first), 0);
        r.file->Close();
    }
    // Must come before the join, as the thread's loop ends on nothing else.
    done.store(true);
    reader.Join();
    // Without a single read the check for mixtures would pass and prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
}
