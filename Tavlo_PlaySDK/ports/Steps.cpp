#include "ports/Steps.h"

#include <mutex>
#include <optional>

#include "ports/DecodeHandOver.h"
#include "ports/LastHeaders.h"
#include "ports/PlayThread.h"
#include "ports/PlayerPort.h"
#include "ports/Positions.h"
#include "ports/ShowSequence.h"

namespace tavlo {

namespace {

constexpr int32_t kFileMode = 0;
constexpr int64_t kNoFramePauseMs = 4;
constexpr int64_t kClosedStreamPauseMs = 40;
constexpr int64_t kFastBackPassMs = 40;
constexpr int64_t kFastBackFastPassMs = 20;
constexpr uint32_t kSeekByFrame = 1;

// A frame read by a step: its header (the current frame now) and payload length.
struct StepFrame {
    FrameHeader header{};
    uint32_t length = 0;
};

// The current frame and the picture size, as a step reads each frame.
void Store(PlayerPort& port, const FrameHeader& header, int32_t width, int32_t height)
{
    port.m_Stream.m_nWidth = width;
    port.m_Stream.m_nHeight = height;
    SetLastVideoHeader(port.m_Play, header);
}

// The next video frame of the file, into the run's frame buffer.
std::optional<StepFrame> ReadFileFrame(PlayRun& run)
{
    PlayerPort& port = run.port;
    int32_t width = port.m_Stream.m_nWidth.load();
    int32_t height = port.m_Stream.m_nHeight.load();
    StepFrame f;
    if (!port.m_MP4File.ReadVideoFrame(run.frame, &f.length, &f.header, &width, &height))
        return std::nullopt;
    Store(port, f.header, width, height);
    return f;
}

// The next frame of the stream, waiting up to 500 ms for one; 40 ms and nothing while
// the stream is closed.
std::optional<StepFrame> TakeStreamFrame(PlayRun& run)
{
    PlayerPort& port = run.port;
    if (!port.m_Buffer.IsOpen()) {
        run.stop.Sleep(kClosedStreamPauseMs);
        return std::nullopt;
    }
    int32_t width = port.m_Stream.m_nWidth.load();
    int32_t height = port.m_Stream.m_nHeight.load();
    StepFrame f;
    if (!port.m_Buffer.GetVideoFrame(&f.header, &width, run.frame, &f.length, &height))
        return std::nullopt;
    Store(port, f.header, width, height);
    return f;
}

enum class Handing { Step, FastBack };

// The one frame a step ends with: to DecCallBack in decode-callback mode (fast-back play
// only when a DecCallBack is set), else shown. 1 when a stop was seen while the picture
// waited to be shown; a surface that stays locked out ends the step as if nothing were
// shown.
int32_t HandOver(PlayRun& run, const StepFrame& f, Handing handing)
{
    PlayerPort& port = run.port;
    const PortCallbacks& callbacks = port.m_Callbacks;
    const bool toCallback =
        callbacks.m_bDecCallBack.load() != 0 &&
        (handing == Handing::Step || callbacks.m_pfnDecCallBack.load() != nullptr);
    if (DecodeFrame(run, f.length) != kDecodedPicture)
        return 0;
    if (toCallback) {
        CallDecodeCallback(port, run.kept, f.header);
        return 0;
    }
    return ShowPictureForStep(port, run.kept, run.stop) == ShowResult::Stopped ? 1 : 0;
}

// Reads from the key frame the reader stands on to the first frame whose position
// (against the file's first key frame) is at least the target: the frames before it are
// decoded unseen, in file order, and that one is handed over. A stop asked on the way
// ends the read between two frames (1), so that a stop never waits for the rest of a
// long stretch without key frames, or of a file whose frames never reach the target.
template <typename Position>
int32_t ReadForwardToTarget(PlayRun& run, uint32_t target, Position position)
{
    const FrameHeader origin = run.port.m_MP4File.FirstHeader();
    for (;;) {
        if (run.stop.Asked())
            return 1;
        const std::optional<StepFrame> f = ReadFileFrame(run);
        if (!f)
            return 0; // no frame reaches the target
        if (target > position(f->header, origin)) {
            DecodeFrame(run, f->length); // whatever it gives: the decoder needs it
            continue;
        }
        return HandOver(run, *f, Handing::Step);
    }
}

uint32_t FramePosition(const FrameHeader& h, const FrameHeader& origin)
{
    return RelativeFrame(h.frameNum, origin.frameNum);
}

uint32_t TimePosition(const FrameHeader& h, const FrameHeader& origin)
{
    return RelativeMs(h, origin);
}

// The end of a seek or a step back, on every way out: the sound reader brought to where
// the picture stands, the request cleared, and for a seek the sound let go.
int32_t EndReadForward(PlayRun& run, std::atomic<int32_t>& request, bool releaseSound,
                       int32_t result)
{
    PlayerPort& port = run.port;
    port.m_MP4File.SyncAudioReader();
    request.store(0, std::memory_order_release);
    if (releaseSound)
        port.m_Audio.m_bSoundHold = 0;
    return result;
}

// A key frame before current that cannot be read: it becomes the current frame, so that
// the next fast-back step goes on to the one before it.
void StepOverKeyFrame(PlayerPort& port, uint32_t current)
{
    CMP4File& file = port.m_MP4File;
    FramePos pos{};
    if (!file.GetKeyFramePos(current - 1, kSeekByFrame, &pos) || pos.frameNum >= current)
        return;
    FrameHeader header = LastVideoHeader(port.m_Play);
    header.frameNum = pos.frameNum + file.FirstHeader().frameNum;
    SetLastVideoHeader(port.m_Play, header);
}

} // namespace

int32_t SeekFrameStep(PlayRun& run)
{
    PortPlay& play = run.port.m_Play;
    const int32_t result = ReadForwardToTarget(run, play.m_nTargetFrame.load(), FramePosition);
    return EndReadForward(run, play.m_bReqSetFrameNum, true, result);
}

int32_t SeekTimeStep(PlayRun& run)
{
    PortPlay& play = run.port.m_Play;
    const int32_t result = ReadForwardToTarget(run, play.m_nTargetTime.load(), TimePosition);
    return EndReadForward(run, play.m_bReqSetPlayedTime, true, result);
}

int32_t StepBackStep(PlayRun& run)
{
    PortPlay& play = run.port.m_Play;
    const int32_t result = ReadForwardToTarget(run, play.m_nTargetFrame.load(), FramePosition);
    return EndReadForward(run, play.m_bReqOneByOneBack, false, result);
}

// One frame forward, of the file or the stream, and the port left paused. The current
// frame's lock is held over the read, so that the time queries see the step whole.
int32_t StepForwardStep(PlayRun& run)
{
    PlayerPort& port = run.port;
    PortPlay& play = port.m_Play;
    std::optional<StepFrame> f;
    {
        std::lock_guard lock(play.m_csLastFrame);
        f = port.m_Stream.m_nStreamOpenMode.load() == kFileMode ? ReadFileFrame(run)
                                                                : TakeStreamFrame(run);
    }
    const int32_t result = f ? HandOver(run, *f, Handing::Step) : 0;
    // A run being stopped leaves the pause to a play started meanwhile.
    if (!run.stop.Asked())
        play.m_bPause = 1;
    play.m_bReqOneByOne.store(0, std::memory_order_release);
    if (!f)
        run.stop.Sleep(kNoFramePauseMs);
    return result;
}

// The kept picture shown again; nothing before the first picture of the run. After a
// failed frame made the decoder start again, the kept picture is the decoder wrapper's
// own copy of the last good one, never the released instance's memory.
int32_t RepaintStep(PlayRun& run)
{
    const PictureView& kept = run.kept;
    if (kept.pY == nullptr || kept.pU == nullptr || kept.pV == nullptr)
        return 0;
    return ShowPictureForStep(run.port, kept, run.stop) == ShowResult::Stopped ? 1 : 0;
}

// One key frame back from the current frame; within one frame of the first key frame,
// FastBackEndCallBack instead.
int32_t FastBackStep(PlayRun& run)
{
    PlayerPort& port = run.port;
    PortPlay& play = port.m_Play;
    run.stop.Sleep(play.m_bFastBackFast.load() != 0 ? kFastBackFastPassMs : kFastBackPassMs);
    CMP4File& file = port.m_MP4File;
    const uint32_t current = RelativeFrame(play.m_nLastFrameNum.load(std::memory_order_acquire),
                                           file.FirstHeader().frameNum);
    if (current <= 1) {
        if (FastBackEndCallBack end = port.m_Callbacks.m_pfnFastBackEnd.load())
            end(port.m_Id.m_nPort);
        return 0;
    }
    // The last key frame at or before the frame before this one: the key frame before a
    // key frame.
    file.Seek(current - 1, kSeekByFrame);
    file.SyncAudioReader();
    const std::optional<StepFrame> f = ReadFileFrame(run);
    if (!f) {
        StepOverKeyFrame(port, current);
        Mute(port);
        run.stop.Sleep(kNoFramePauseMs);
        return 0;
    }
    return HandOver(run, *f, Handing::FastBack);
}

} // namespace tavlo
