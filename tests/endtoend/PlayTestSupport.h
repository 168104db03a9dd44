#pragma once
// End-to-end play through the player's exports: recordings written at test time whose
// pictures carry their number, memory windows read back, and a watch on a port's display
// and decode callbacks that notes when each picture came and which one it was.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TempFile.h"
#include "TestWaits.h"

#include "RecWriter.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "VideoSource.h"

namespace tavlo::playtest {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

inline constexpr uint16_t kWidth = 176;
inline constexpr uint16_t kHeight = 144;

using tavlo::test::SecondsSince;
using tavlo::test::TempFile;
using tavlo::test::WaitFor;

// The synthetic moving scene coded as H.264 without B-frames, a key frame every
// keyInterval frames.
std::unique_ptr<rec::VideoSource> H264Source(uint32_t keyInterval, uint16_t width = kWidth,
                                             uint16_t height = kHeight);

// The same scene with B-frames between reference pictures (access units in decode order).
std::unique_ptr<rec::VideoSource> H264BFrameSource(uint32_t keyInterval, uint32_t bframes);

// A plan of `frames` H.264 frames of the stream kind, 25 per second.
rec::RecordingPlan Plan(uint32_t frames, uint32_t streamKind = 1);

// Writes the recording into the file; the recording for the test to look at.
rec::Recording WriteRecordingFile(const rec::RecordingPlan& plan, rec::VideoSource& video,
                                  const TempFile& file);

// The number drawn into a decoded synthetic picture, or -1.
int PictureNumber(const uint8_t* y, int stride, int width, int height);

// A memory window at (x, y), destroyed with the object.
class MemoryWindow {
public:
    MemoryWindow(int32_t width = kWidth, int32_t height = kHeight, int32_t x = 0, int32_t y = 0);
    ~MemoryWindow();
    MemoryWindow(const MemoryWindow&) = delete;
    MemoryWindow& operator=(const MemoryWindow&) = delete;
    TAVLO_HWND Handle() const { return m_handle; }
    // The number of the picture the window shows (its pixels turned back into luma), or
    // -1 when it shows none.
    int PictureShown() const;
    // Every pixel is black.
    bool Blank() const;

private:
    std::vector<uint32_t> Pixels() const;
    TAVLO_HWND m_handle;
    int32_t m_width;
    int32_t m_height;
};

// What a callback was handed, and when (seconds since the watch began).
struct Seen {
    double t = 0;
    int number = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t size = 0;
    int32_t type = -1;
    FrameInfo info{};
};

// Watches one port's display callback (from construction) and, on request, its decode
// callback. Hooks run on the play thread inside the callbacks, after the picture is
// noted.
class PortWatch {
public:
    explicit PortWatch(uint32_t port);
    ~PortWatch();
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;

    void WatchDecoded(); // Tavlo_MP4Play_SetDecCallBack with the watch's callback
    std::vector<Seen> Shown() const;
    std::vector<Seen> Decoded() const;
    size_t ShownCount() const;
    size_t DecodedCount() const;
    bool WaitShown(size_t count, Seconds limit) const;
    bool WaitDecoded(size_t count, Seconds limit) const;

    std::function<void(const Seen&)> onShown;
    std::function<void(const Seen&)> onDecoded;

    // The callbacks given to the player.
    static void TAVLO_CALL Display(int32_t port, uint8_t* y, int32_t size, int32_t width,
                                   int32_t height, int32_t type, uint8_t* v, uint8_t* u);
    static void TAVLO_CALL Decode(int32_t port, uint8_t* y, int32_t size, FrameInfo* info,
                                  uint8_t* u, uint8_t* v);

private:
    void Note(std::vector<Seen>& into, Seen seen, const std::function<void(const Seen&)>& hook);

    uint32_t m_port;
    Clock::time_point m_start = Clock::now();
    mutable std::mutex m_mutex;
    std::vector<Seen> m_shown;
    std::vector<Seen> m_decoded;
};

// The numbers of the pictures seen, in order.
std::vector<int> Numbers(const std::vector<Seen>& seen);

// The numbers from `from` up to `to`, `to` left out.
std::vector<int> Range(int from, int to);

// Loaded once per test program: the null sound output, so that no sound device opens.
void UseNullSound();

// The frames of a recording from frame `from` (in output order) on, as stream bytes.
std::vector<uint8_t> StreamBytes(const rec::Recording& recording, size_t from = 0);

// One port playing a recording or a stream into a memory window, its callbacks watched;
// stopped and closed at the end.
class PlayFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseNullSound(); }
    void TearDown() override;

    // Writes the recording and opens it on the port.
    void OpenFile(const rec::RecordingPlan& plan, rec::VideoSource& video);
    // Opens a stream of the kind in the mode (1 paced by stamps, 2 real time).
    void OpenStream(uint32_t streamKind, int32_t mode);
    // Hands the bytes over in runs. The cutter holds the last frame back until the next
    // header comes.
    void Feed(const std::vector<uint8_t>& bytes, size_t runSize = 4096);
    // Hands frames [from, to) of the recording over one whole frame at a time.
    void FeedFrames(size_t from, size_t to);
    // The end-of-file message asked for the fixture's window, and waited for.
    void AskEndMessage();
    bool WaitEndMessage(Seconds limit, TavloWindowMessage* message = nullptr);

    static constexpr uint32_t kEndMessage = 0x8123;

    uint32_t port = 0;
    MemoryWindow window;
    PortWatch watch{0};
    TempFile file{"recording"};
    rec::Recording recording;
};

} // namespace tavlo::playtest
