/*
 * Plays a recording through the player's exports and collects copies of the pictures that reach
 * the decode callback. The callback is told only the port, so a table indexed by port leads it to
 * the Capture on PlayAndCapture's stack. One mutex guards that table, another the list that the
 * callback fills while the test thread polls its length. The table entry is set before the file is
 * opened and cleared after it is closed.
 */
#include "EnhancePlaySupport.h"

#include <mutex>

namespace tavlo::test {

namespace {

using namespace std::chrono_literals;

struct Capture {
    std::mutex mutex;
    std::vector<Handed> handed;
    std::function<void(size_t)> onPicture;
};

std::mutex g_capturesMutex;
Capture* g_captures[TAVLO_PORT_COUNT] = {};

Capture* CaptureOf(int32_t port)
{
    std::lock_guard lock(g_capturesMutex);
    return port >= 0 && port < TAVLO_PORT_COUNT ? g_captures[port] : nullptr;
}

void TAVLO_CALL Decoded(int32_t port, uint8_t* y, int32_t size, FrameInfo* info, uint8_t* u,
                        uint8_t* v)
{
    Capture* c = CaptureOf(port);
    // The height is checked here because the stride below divides by it.
    if (c == nullptr || info == nullptr || info->height <= 0)
        return;
    // The stride from the size handed over, stride x height x 3 / 2.
    const int32_t stride = int32_t(int64_t(size) * 2 / 3 / info->height);
    // With stride 192 and height 144 the size is 41472, and 41472 * 2 / 3 / 144 gives 192 again.
    const PictureView given{y, u, v, info->width, info->height, stride, info->type};
    Handed h;
    h.picture = std::make_shared<DecodedPicture>(info->width, info->height, stride, info->type);
    h.picture->CopyOf(given);
    h.y = y;
    h.size = size;
    h.info = *info;
    size_t index = 0;
    {
        std::lock_guard lock(c->mutex);
        index = c->handed.size();
        c->handed.push_back(std::move(h));
    }
    // Called with the mutex released, so a slow hook does not hold up the polling thread.
    if (c->onPicture)
        c->onPicture(index);
}

} // namespace

void WriteScene(const playtest::TempFile& file, uint32_t frames)
{
    auto video = playtest::H264Source(25);
    playtest::WriteRecordingFile(playtest::Plan(frames), *video, file);
}

std::vector<Handed> PlayAndCapture(uint32_t port, const std::string& path, size_t count,
                                   std::function<void(size_t)> onPicture)
{
    Capture capture;
    capture.onPicture = std::move(onPicture);
    {
        std::lock_guard lock(g_capturesMutex);
        g_captures[port] = &capture;
    }
    EXPECT_EQ(Tavlo_MP4Play_OpenFile(port, path.c_str()), 1);
    EXPECT_EQ(Tavlo_MP4Play_SetDecCallBack(port, &Decoded), 1);
    EXPECT_EQ(Tavlo_MP4Play_Play(port, 0), 1);
    const bool all = playtest::WaitFor(
        [&] {
            std::lock_guard lock(capture.mutex);
            return capture.handed.size() >= count;
        },
        30s);
    Tavlo_MP4Play_Stop(port);
    Tavlo_MP4Play_SetDecCallBack(port, nullptr);
    Tavlo_MP4Play_CloseFile(port);
    {
        std::lock_guard lock(g_capturesMutex);
        g_captures[port] = nullptr;
    }
    EXPECT_TRUE(all) << "pictures handed: " << capture.handed.size() << " of " << count;
    std::lock_guard lock(capture.mutex);
    // More pictures can arrive between the end of the wait and the stop; the surplus is cut off.
    // After a timeout the list is shorter than count.
    capture.handed.resize(std::min(capture.handed.size(), count));
    return capture.handed;
}

PictureView ViewOf(const Handed& h)
{
    return h.picture->View();
}

} // namespace tavlo::test
