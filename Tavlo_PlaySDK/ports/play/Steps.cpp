#include "ports/play/Steps.h"

#include <mutex>
#include <optional>

#include "ports/LastHeaders.h"
#include "ports/play/DecodeHandOver.h"
#include "ports/play/Pacing.h"
#include "ports/play/PlayRun.h"
#include "ports/play/Positions.h"
#include "ports/play/ShowSequence.h"
#include "ports/PlayerPort.h"

namespace tavlo {

namespace {

constexpr int64_t kNoFramePauseMs = 4;
constexpr int64_t kClosedStreamPauseMs = 40;
constexpr int64_t kFastBackPassMs = 40;
constexpr int64_t kFastBackFastPassMs = 20;
constexpr uint32_t kSeekByFrame = 1;

// A frame read by a step: its header and payload length.
struct StepFrame {
    FrameHeader header{};
    uint32_t length = 0;
};

// What a step's read met: a frame, nothing, or the end of the file (the end-of-file
// message then held back until the decoder has given what it holds).
struct StepRead {
    std::optional<StepFrame> frame;
    bool fileEnd = false;
};

// The next video frame of source, into the run's frame buffer, noted for the decoder.
// Its interval is the interval rule's, so that normal play paces the picture by it when
// the picture comes out after the step. 40 ms and nothing while a stream is closed.
StepRead ReadStepFrame(PlayRun& run, FrameSource& source)
{
    StepFrame f;
    switch (source.NextVideoFrame(run.frame, f.length, f.header)) {
    case VideoRead::Frame:
        break;
    case VideoRead::End:
        return StepRead{std::nullopt, true};
    case VideoRead::Closed:
        run.stop.Sleep(kClosedStreamPauseMs);
        return StepRead{};
    case VideoRead::Unreadable:
    case VideoRead::NoFrame:
        return StepRead{};
    }
    NoteRead(run, f.header,
             IntervalRule(f.header, LastRead(run), run.port.m_Stream.m_OpenMode.load())
                 .value_or(kDefaultIntervalMs));
    return StepRead{f, false};
}

// The next video frame of the file: seeks and fast-back read the file whatever the mode.
StepRead ReadFileFrame(PlayRun& run)
{
    return ReadStepFrame(run, run.port.m_FileSource);
}

// The decoder's answer to what a step read: the frame decoded, or at the end of the
// file the next picture it holds; NoPicture when no frame came and nothing
// is left. The end-of-file message goes out once the decoder has nothing left.
PictureOut DecodeStepRead(PlayRun& run, const StepRead& read)
{
    if (read.frame)
        return DecodeNoted(run, read.frame->length);
    if (!read.fileEnd)
        return PictureOut{DecodeResult::NoPicture, std::nullopt, std::nullopt};
    const PictureOut out = DrainHeld(run);
    if (out.result == DecodeResult::NoPicture)
        run.port.m_MP4File.PostFileEndMsg();
    return out;
}

// The kept picture shown for a step: Stopped when a stop was seen while it waited.
StepResult ShowKept(PlayRun& run)
{
    return ShowPictureForStep(run.port, run.kept, run.stop) == ShowResult::Stopped
               ? StepResult::Stopped
               : StepResult::Done;
}

enum class Handing { Step, FastBack };

// The one picture a step ends with, of the frame that is current now: to DecCallBack in
// decode-callback mode (fast-back play only when a DecCallBack is set), else shown.
// Stopped when a stop was seen while the picture waited to be shown; a surface that
// stays locked out ends the step as if nothing were shown.
StepResult HandOver(PlayRun& run, Handing handing)
{
    PlayerPort& port = run.port;
    const PortCallbacks& callbacks = port.m_Callbacks;
    const bool toCallback =
        callbacks.m_bDecCallBack.load() != 0 &&
        (handing == Handing::Step || callbacks.m_pfnDecCallBack.load() != nullptr);
    if (toCallback) {
        CallDecodeCallback(port, run.kept, LastVideoHeader(port.m_Play));
        return StepResult::Done;
    }
    return ShowKept(run);
}

// How a step that reads to the next picture ended: its result, and whether its last
// read found no frame and no picture came.
struct NextPicture {
    StepResult result = StepResult::Done;
    bool noFrame = false;
};

// Reads until the decoder gives a picture and hands that one over: one frame, unless
// the decoder holds the frame's picture back (then the next frames, or at the end of
// the file what it holds). A frame that gives no picture while the decoder holds
// nothing ends the step with nothing shown.
template <typename ReadNext>
NextPicture ReadToNextPicture(PlayRun& run, Handing handing, ReadNext readNext)
{
    for (;;) {
        const StepRead read = readNext();
        const PictureOut out = DecodeStepRead(run, read);
        if (out.result == DecodeResult::Picture)
            return NextPicture{HandOver(run, handing), false};
        if (!read.frame)
            return NextPicture{StepResult::Done, out.result == DecodeResult::NoPicture};
        if (out.result != DecodeResult::NoPicture || run.held.Empty())
            return NextPicture{};
        if (run.stop.Asked())
            return NextPicture{StepResult::Stopped, false};
    }
}

// Reads from the key frame the play loop moved the reader to until the decoder gives
// the picture of the first frame whose position (against the file's first key frame)
// is at least the target: what the decoder held from before the move is dropped, the
// pictures before the target are decoded unseen, in file order, and that one is handed
// over. Reaching the target, the decoder may need frames behind it (a picture it
// reorders) or, at the end of the file, to give what it holds. A target among the
// pictures that lead an open group's key frame in display order is reached only from
// the key frame before: the read starts again there, once. A frame at or beyond the
// target whose picture will not come ends the step with nothing shown. A stop asked on
// the way ends the read between two frames (Stopped), so that a stop never waits for the
// rest of a long stretch without key frames, or of a file whose frames never reach the
// target.
template <typename Position>
StepResult ReadForwardToTarget(PlayRun& run, uint32_t target, Position position)
{
    CMP4File& file = run.port.m_MP4File;
    const FrameHeader origin = file.FirstHeader();
    FlushHeld(run);
    bool started = false;
    uint32_t start = 0; // the key frame the read started at
    bool again = false;
    for (;;) {
        if (run.stop.Asked())
            return StepResult::Stopped;
        const StepRead read = ReadFileFrame(run);
        if (read.frame && !started) {
            started = true;
            start = RelativeFrame(read.frame->header.frameNum, origin.frameNum);
        }
        const PictureOut out = DecodeStepRead(run, read);
        if (out.result == DecodeResult::NoPicture && !read.frame)
            return StepResult::Done; // no picture reaches the target
        if (out.frame && target <= position(out.frame->header, origin))
            return HandOver(run, Handing::Step);
        if (out.lost && target <= position(out.lost->header, origin)) {
            if (!out.leading || again || start == 0)
                return StepResult::Done;
            again = true;
            file.Seek(start - 1, kSeekByFrame);
            FlushHeld(run);
            started = false;
        }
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
StepResult EndReadForward(PlayRun& run, std::atomic<int32_t>& request, bool releaseSound,
                          StepResult result)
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

StepResult SeekFrameStep(PlayRun& run)
{
    PortPlay& play = run.port.m_Play;
    const StepResult result = ReadForwardToTarget(run, play.m_nTargetFrame.load(), FramePosition);
    return EndReadForward(run, play.m_bReqSetFrameNum, true, result);
}

StepResult SeekTimeStep(PlayRun& run)
{
    PortPlay& play = run.port.m_Play;
    const StepResult result = ReadForwardToTarget(run, play.m_nTargetTime.load(), TimePosition);
    return EndReadForward(run, play.m_bReqSetPlayedTime, true, result);
}

StepResult StepBackStep(PlayRun& run)
{
    PortPlay& play = run.port.m_Play;
    const StepResult result = ReadForwardToTarget(run, play.m_nTargetFrame.load(), FramePosition);
    return EndReadForward(run, play.m_bReqOneByOneBack, false, result);
}

// One picture forward, of the file or the stream, and the port left paused. The current
// frame's lock is held over each read, so that the time queries see the step whole.
StepResult StepForwardStep(PlayRun& run)
{
    PlayerPort& port = run.port;
    PortPlay& play = port.m_Play;
    FrameSource& source = port.Source();
    const NextPicture next = ReadToNextPicture(run, Handing::Step, [&] {
        std::lock_guard lock(play.m_csLastFrame);
        return ReadStepFrame(run, source);
    });
    // A run being stopped leaves the pause to a play started meanwhile.
    if (!run.stop.Asked())
        play.m_bPause = 1;
    play.m_bReqOneByOne.store(0, std::memory_order_release);
    if (next.noFrame)
        run.stop.Sleep(kNoFramePauseMs);
    return next.result;
}

// The kept picture shown again; nothing before the first picture of the run. After a
// failed frame made the decoder start again, the kept picture is the decoder wrapper's
// own copy of the last good one, never the released instance's memory.
StepResult RepaintStep(PlayRun& run)
{
    const PictureView& kept = run.kept;
    if (kept.pY == nullptr || kept.pU == nullptr || kept.pV == nullptr)
        return StepResult::Done;
    return ShowKept(run);
}

// One key frame back from the current frame; within one frame of the first key frame,
// FastBackEndCallBack instead.
StepResult FastBackStep(PlayRun& run)
{
    PlayerPort& port = run.port;
    PortPlay& play = port.m_Play;
    run.stop.Sleep(play.m_bFastBackFast.load() != 0 ? kFastBackFastPassMs : kFastBackPassMs);
    CMP4File& file = port.m_MP4File;
    const uint32_t origin = file.FirstHeader().frameNum;
    const uint32_t current =
        RelativeFrame(play.m_nLastFrameNum.load(std::memory_order_acquire), origin);
    // Back from the key frame whose picture is shown, also where that picture stands
    // behind the key frame's own number.
    uint32_t from = current;
    if (run.fastBack && run.fastBack->shown == current)
        from = run.fastBack->keyFrame;
    if (current <= 1 || from == 0) {
        if (FastBackEndCallBack end = port.m_Callbacks.m_pfnFastBackEnd.load())
            end(port.m_Id.m_nPort);
        return StepResult::Done;
    }
    // The last key frame at or before the frame before this one: the key frame before a
    // key frame.
    file.Seek(from - 1, kSeekByFrame);
    file.SyncAudioReader();
    FlushHeld(run);
    std::optional<uint32_t> keyFrame;
    const NextPicture next = ReadToNextPicture(run, Handing::FastBack, [&] {
        StepRead read = ReadFileFrame(run);
        if (read.frame && !keyFrame)
            keyFrame = RelativeFrame(read.frame->header.frameNum, origin);
        return read;
    });
    if (keyFrame)
        run.fastBack = PlayRun::FastBackMark{
            *keyFrame, RelativeFrame(play.m_nLastFrameNum.load(std::memory_order_acquire), origin)};
    if (next.noFrame) {
        // A key frame that cannot be read is stepped over: the next pass goes on
        // from the one before it.
        if (!keyFrame)
            StepOverKeyFrame(port, from);
        Mute(port);
        run.stop.Sleep(kNoFramePauseMs);
    }
    return next.result;
}

} // namespace tavlo
