#include "PlayTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <thread>

#include "SyntheticPicture.h"

namespace tavlo::playtest {

namespace {

// Port numbers given to the player's callbacks reach their watch through this table.
constexpr uint32_t kPorts = TAVLO_PORT_COUNT;
// Holds plain pointers, owned elsewhere: a slot is set from a watch's constructor to its
// destructor, and a second watch on the same port would replace the first.
PortWatch* g_watches[kPorts] = {};
std::mutex g_watchesMutex;

// Null for a port outside the table or without a watch; the callbacks then drop the picture.
PortWatch* WatchOf(int32_t port)
{
    std::lock_guard lock(g_watchesMutex);
    return port >= 0 && uint32_t(port) < kPorts ? g_watches[port] : nullptr;
}

// The luma stride of a picture handed to a callback as stride x height x 3 / 2 bytes.
int StrideOf(int32_t size, int32_t height)
{
    // Inverts size = stride * height * 3 / 2. With size 152064 and height 288: 304128 / 3 =
    // 101376, / 288 = 352. The doubling is done in 64 bits so a large size cannot overflow, and a
    // height of 0 gives 0 instead of a division by zero.
    return height > 0 ? int(int64_t(size) * 2 / 3 / height) : 0;
}


} // namespace

std::unique_ptr<rec::VideoSource> H264Source(uint32_t keyInterval, uint16_t width,
                                             uint16_t height)
{
    return rec::MakeVideoSource(rec::VideoCodec::H264, width, height, keyInterval);
}

std::unique_ptr<rec::VideoSource> H264BFrameSource(uint32_t keyInterval, uint32_t bframes)
{
    return rec::MakeVideoSource(rec::VideoCodec::H264, kWidth, kHeight, keyInterval, 4000, 1000,
                                bframes);
}

rec::RecordingPlan Plan(uint32_t frames, uint32_t streamKind)
{
    rec::RecordingPlan plan;
    plan.streamKind = streamKind;
    plan.videoFrames = frames;
    if (streamKind == 3)
        plan.audioCodecs = {1};
    return plan;
}

rec::Recording WriteRecordingFile(const rec::RecordingPlan& plan, rec::VideoSource& video,
                                  const TempFile& file)
{
    rec::Recording recording = rec::WriteRecording(plan, video);
    // EXPECT, because ASSERT cannot be used in a function that returns a value: a failed save
    // marks the test, and the recording is still returned.
    EXPECT_TRUE(rec::SaveFile(file.Path(), recording.bytes)) << file.Path();
    return recording;
}

int PictureNumber(const uint8_t* y, int stride, int width, int height)
{
    return videoenc::ReadPictureIndex(y, stride, width, height);
}

MemoryWindow::MemoryWindow(int32_t width, int32_t height, int32_t x, int32_t y)
    : m_handle(TavloPlatform_CreateMemoryWindow(x, y, width, height)), m_width(width),
      m_height(height)
{
}

MemoryWindow::~MemoryWindow()
{
    TavloPlatform_DestroyMemoryWindow(m_handle);
}

std::vector<uint32_t> MemoryWindow::Pixels() const
{
    std::vector<uint32_t> pixels(size_t(m_width) * size_t(m_height));
    // The row pitch is exactly the width in bytes, so rows are packed and PictureShown can pass
    // the width as the stride.
    TavloPlatform_ReadMemoryWindowPixels(m_handle, pixels.data(), m_width * 4);
    return pixels;
}

int MemoryWindow::PictureShown() const
{
    const std::vector<uint32_t> pixels = Pixels();
    std::vector<uint8_t> luma(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        // Gives limited-range luma: black becomes 16, and white becomes 16 + (220 * 255 + 128) /
        // 256 = 235.
        luma[i] = uint8_t(16 + (66 * r + 129 * g + 25 * b + 128) / 256); // BT.601
    }
    return PictureNumber(luma.data(), m_width, m_width, m_height);
}

bool MemoryWindow::Blank() const
{
    for (uint32_t p : Pixels())
        if ((p & 0xFFFFFF) != 0)
            return false;
    return true;
}

PortWatch::PortWatch(uint32_t port) : m_port(port)
{
    {
        std::lock_guard lock(g_watchesMutex);
        // The slot is filled before the callback is registered, so the first picture already finds
        // its watch. The port indexes the table unchecked and must be below kPorts.
        g_watches[port] = this;
    }
    Tavlo_MP4Play_SetDisplayCallBack(port, &PortWatch::Display);
}

PortWatch::~PortWatch()
{
    Tavlo_MP4Play_SetDisplayCallBack(m_port, nullptr);
    std::lock_guard lock(g_watchesMutex);
    g_watches[m_port] = nullptr;
}

void PortWatch::WatchDecoded()
{
    Tavlo_MP4Play_SetDecCallBack(m_port, &PortWatch::Decode);
}

// The hook runs on the calling thread after the lock is released, with the picture already
// counted. A hook may therefore block, as a test holding the play thread does, while other threads
// still read the counts.
void PortWatch::Note(std::vector<Seen>& into, Seen seen,
                     const std::function<void(const Seen&)>& hook)
{
    seen.t = SecondsSince(m_start);
    {
        std::lock_guard lock(m_mutex);
        into.push_back(seen);
    }
    if (hook)
        hook(seen);
}

void TAVLO_CALL PortWatch::Display(int32_t port, uint8_t* y, int32_t size, int32_t width,
                                   int32_t height, int32_t type, uint8_t*, uint8_t*)
{
    if (PortWatch* w = WatchOf(port)) {
        Seen seen;
        seen.number = PictureNumber(y, StrideOf(size, height), width, height);
        seen.width = width;
        seen.height = height;
        seen.size = size;
        seen.type = type;
        w->Note(w->m_shown, seen, w->onShown);
    }
}

void TAVLO_CALL PortWatch::Decode(int32_t port, uint8_t* y, int32_t size, FrameInfo* info,
                                  uint8_t*, uint8_t*)
{
    if (PortWatch* w = WatchOf(port)) {
        Seen seen;
        // Copied, so the record does not depend on the player's structure after the callback
        // returns.
        seen.info = *info;
        seen.number = PictureNumber(y, StrideOf(size, info->height), info->width, info->height);
        seen.width = info->width;
        seen.height = info->height;
        seen.size = size;
        seen.type = info->type;
        w->Note(w->m_decoded, seen, w->onDecoded);
    }
}

// Returns a copy made under the lock, so a caller can walk it while more pictures arrive.
std::vector<Seen> PortWatch::Shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

std::vector<Seen> PortWatch::Decoded() const
{
    std::lock_guard lock(m_mutex);
    return m_decoded;
}

size_t PortWatch::ShownCount() const
{
    std::lock_guard lock(m_mutex);
    return m_shown.size();
}

size_t PortWatch::DecodedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_decoded.size();
}

// The count is a total, not a number of further pictures: to wait for three more, pass
// ShownCount() + 3.
bool PortWatch::WaitShown(size_t count, Seconds limit) const
{
    return WaitFor([&] { return ShownCount() >= count; }, limit);
}

bool PortWatch::WaitDecoded(size_t count, Seconds limit) const
{
    return WaitFor([&] { return DecodedCount() >= count; }, limit);
}

std::vector<int> Numbers(const std::vector<Seen>& seen)
{
    std::vector<int> numbers;
    numbers.reserve(seen.size());
    for (const Seen& s : seen)
        numbers.push_back(s.number);
    return numbers;
}

std::vector<int> Range(int from, int to)
{
    std::vector<int> v(size_t(std::max(0, to - from)));
    std::iota(v.begin(), v.end(), from);
    return v;
}

void UseNullSound()
{
    TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL);
}

// Even from 0 it starts at the first frame's offset, leaving out whatever precedes it in the file.
// An index past the last frame gives no bytes.
std::vector<uint8_t> StreamBytes(const rec::Recording& recording, size_t from)
{
    std::vector<uint8_t> bytes;
    if (from < recording.frames.size())
        bytes.assign(recording.bytes.begin() + long(recording.frames[from].offset),
                     recording.bytes.end());
    return bytes;
}

void PlayFixture::TearDown()
{
    // Play ends before its source is closed. Both closes are called whichever was opened, and
    // their results are ignored.
    Tavlo_MP4Play_Stop(port);
    Tavlo_MP4Play_CloseFile(port);
    Tavlo_MP4Play_CloseStream(port);
    // What a stop keeps, back to the defaults for the next test in this process.
    Tavlo_MP4Play_ThrowBFrameNum(port, 0);
    Tavlo_MP4Play_SetDecCallBack(port, nullptr);
    Tavlo_MP4Play_SetRealPlayDelay(5, 10, 25);
    Tavlo_MP4Play_AutoSync(0);
}

// A failed ASSERT returns only from this helper, so callers check HasFatalFailure before going on.
void PlayFixture::OpenFile(const rec::RecordingPlan& plan, rec::VideoSource& video)
{
    recording = WriteRecordingFile(plan, video, file);
    ASSERT_EQ(Tavlo_MP4Play_OpenFile(port, file.Path().c_str()), 1) << file.Path();
}

void PlayFixture::OpenStream(uint32_t streamKind, int32_t mode)
{
    const SysHead head = rec::MakeSysHead(streamKind);
    // Success returns the mode itself, not 1. It is set before the stream is opened.
    ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(port, mode), mode);
    ASSERT_EQ(Tavlo_MP4Play_OpenStream(port, reinterpret_cast<const uint8_t*>(&head),
                                       sizeof head, 0),
              1);
}

void PlayFixture::Feed(const std::vector<uint8_t>& bytes, size_t runSize)
{
    for (const auto& run : rec::SplitRuns(bytes, runSize))
        ASSERT_EQ(Tavlo_MP4Play_InputData(port, run.data(), uint32_t(run.size())), 1);
}

void PlayFixture::AskEndMessage()
{
    ASSERT_EQ(Tavlo_MP4Play_SetFileEndMsg(port, window.Handle(), kEndMessage), 1);
}

// Takes a single message: if another kind comes first, it is consumed and the result is false. On
// a timeout the caller's message is all zeros.
bool PlayFixture::WaitEndMessage(Seconds limit, TavloWindowMessage* message)
{
    TavloWindowMessage taken{};
    const bool got = WaitFor(
        [&] { return TavloPlatform_TakeWindowMessage(window.Handle(), &taken) == 1; }, limit);
    if (message != nullptr)
        *message = taken;
    return got && taken.message == kEndMessage;
}

// Feeds the half-open range [from, to), cut off at the recording's end: (5, 30) gives frames 5 to
// 29. Each frame ends where the next begins, and the last takes all remaining bytes.
void PlayFixture::FeedFrames(size_t from, size_t to)
{
    for (size_t i = from; i < to && i < recording.frames.size(); ++i) {
        const size_t begin = recording.frames[i].offset;
        const size_t end = i + 1 < recording.frames.size() ? recording.frames[i + 1].offset
                                                           : recording.bytes.size();
        ASSERT_EQ(Tavlo_MP4Play_InputDataEx(port, recording.bytes.data() + begin,
                                            uint32_t(end - begin)),
                  1)
            << "frame " << i;
    }
}

} // namespace tavlo::playtest
