#include "ports/play/NormalStep.h"

#include <chrono>
#include <optional>

#include "ports/LastHeaders.h"
#include "ports/play/DecodeHandOver.h"
#include "ports/play/Pacing.h"
#include "ports/play/PlayRun.h"
#include "ports/play/ShowSequence.h"
#include "ports/PlayerPort.h"
#include "ports/ProcessSettings.h"

namespace tavlo {

namespace {

using Clock = std::chrono::steady_clock;

// The counter's ticks per second.
constexpr int64_t kFrequency = Clock::period::den / Clock::period::num;

constexpr int64_t kNoFramePauseMs = 1;
constexpr int64_t kClosedStreamPauseMs = 40;
constexpr int64_t kSkipPauseMs = 4;

// A read of normal play: the payload length, or nothing when no frame came (the pause
// for that taken), or the end of the file, met with the end-of-file message held back.
struct Read {
    std::optional<uint32_t> length;
    bool fileEnd = false;
};

// Reads the next video frame of the mode's source into the run's buffers.
Read ReadFrame(PlayRun& run, OpenMode mode)
{
    PlayerPort& port = run.port;
    uint32_t length = 0;
    switch (port.SourceFor(mode).NextVideoFrame(run.frame, length, run.header)) {
    case VideoRead::Frame:
        return Read{length, false};
    case VideoRead::End:
        return Read{std::nullopt, true};
    case VideoRead::Unreadable:
        Mute(port);
        break;
    case VideoRead::Closed:
        run.stop.Sleep(kClosedStreamPauseMs);
        break;
    case VideoRead::NoFrame:
        break;
    }
    run.stop.Sleep(kNoFramePauseMs);
    return Read{};
}

// The synchronisation rule against the sound port's clocks.
int64_t Synchronise(PlayerPort& port, int64_t iv)
{
    PlayerPort* soundPort = ClientPort(uint32_t(g_nSoundPort.load()));
    if (soundPort == nullptr)
        return iv;
    SyncClocks clocks;
    clocks.autoSync = g_bAutoSync.load() != 0;
    clocks.soundSuspended = port.m_Audio.m_bSoundSuspended.load() != 0;
    clocks.speed = port.m_Play.m_nSpeed.load();
    clocks.soundPortIsThis = soundPort == &port;
    clocks.soundPortHasAudio = soundPort->m_Stream.m_nStreamKind.load() == 3 &&
                               soundPort->m_Audio.m_bStopSound.load() == 0;
    clocks.soundPortPlays = soundPort->m_Play.m_bStopPlay.load() == 0;
    clocks.video = port.m_Play.m_nLastVideoClock.load(std::memory_order_acquire);
    clocks.soundPortAudio = soundPort->m_Audio.m_nLastAudioClock.load(std::memory_order_acquire);
    clocks.soundPortVideo = soundPort->m_Play.m_nLastVideoClock.load(std::memory_order_acquire);
    const SyncResult result = SyncRule(iv, clocks);
    if (result.syncAudioReader)
        port.m_MP4File.SyncAudioReader();
    return result.iv;
}

int64_t RealTime(PlayerPort& port, int64_t iv)
{
    CBuffer& buffer = port.m_Buffer;
    const int32_t queued = buffer.IsOpen() ? buffer.VideoFrameCount() : 0;
    return RealTimeRule(iv, uint32_t(queued), g_nRealPlayDelay[0].load(),
                        g_nRealPlayDelay[1].load(), g_nRealPlayDelay[2].load());
}

// Sleeps what the turn left of the interval, decided on whole milliseconds: to the
// turn's start + iv (the deadline itself, so that cutting the elapsed time to whole
// milliseconds does not lengthen every frame), or 30 ms in place of a rest above 20 s.
void SleepRest(const PlayRun& run, Clock::time_point start, int64_t iv)
{
    const Clock::time_point now = Clock::now();
    const int64_t elapsed = ElapsedMs((now - start).count(), kFrequency);
    const int64_t rest = RestMs(iv, elapsed);
    if (rest == 0)
        return;
    if (rest == iv - elapsed)
        run.stop.SleepUntil(start + std::chrono::milliseconds(iv));
    else
        run.stop.SleepUntil(now + std::chrono::milliseconds(rest));
}

// The rest of a turn once the decoder has answered: the picture handed to the decode
// callback (nothing paced), or shown by the frame-dropping rule and paced, each by the
// frame it belongs to. read is the frame the turn gave the decoder, if any. A turn
// whose frame the decoder holds back is not paced: the turn that shows its picture is.
void FinishTurn(PlayRun& run, Clock::time_point start, const PictureOut& out,
                const std::optional<HeldFrame>& read)
{
    PlayerPort& port = run.port;
    PortPlay& play = port.m_Play;
    const OpenMode mode = port.m_Stream.m_OpenMode.load();
    if (port.m_Callbacks.m_bDecCallBack.load() != 0) {
        if (out.result == DecodeResult::Picture)
            CallDecodeCallback(port, run.kept,
                               out.frame ? out.frame->header : LastVideoHeader(play));
        return;
    }
    std::optional<HeldFrame> paced = read;
    if (out.result == DecodeResult::Picture) {
        if (out.frame)
            paced = out.frame;
    } else if (read && !run.held.Empty()) {
        return;
    }
    if (!paced)
        return; // a drained picture that failed
    int64_t iv = SpeedRule(paced->iv, mode, play.m_nSpeed.load(),
                           port.m_Stream.m_nStreamKind.load());
    if (ShownByDropRule(play.m_nThrowBFrameNum.load(), paced->header.frameNum)) {
        // A shown frame that fails ends its turn unpaced; one that gives no picture
        // (a payload without one) is paced as a frame that is not shown.
        if (out.result != DecodeResult::Picture && out.result != DecodeResult::NoPicture)
            return;
        if (out.result == DecodeResult::Picture)
            ShowPicture(port, run.kept);
    }
    iv = mode == OpenMode::RealTime ? RealTime(port, iv) : Synchronise(port, iv);
    SleepRest(run, start, iv);
}

// The end of the file: one picture the decoder still holds, shown and paced as a frame
// read would be; once none is left, the end-of-file message, and the reader is polled.
void EndOfFileTurn(PlayRun& run, Clock::time_point start)
{
    const PictureOut out = DrainHeld(run);
    if (out.result != DecodeResult::NoPicture) {
        FinishTurn(run, start, out, std::nullopt);
        return;
    }
    PlayerPort& port = run.port;
    port.m_MP4File.PostFileEndMsg();
    Mute(port);
    run.stop.Sleep(kNoFramePauseMs);
}

} // namespace

void NormalStep(PlayRun& run)
{
    // Reading, waiting for a stream frame, decoding and showing all count against the
    // frame's interval.
    const Clock::time_point start = Clock::now();
    PlayerPort& port = run.port;
    PortPlay& play = port.m_Play;
    const OpenMode mode = port.m_Stream.m_OpenMode.load();

    const uint32_t moves = play.m_ReaderMoves.Sample();
    const Read read = ReadFrame(run, mode);
    if (read.fileEnd) {
        EndOfFileTurn(run, start);
        return;
    }
    if (!read.length)
        return;
    // At speeds 3 and 4 only key frames play; the others are dropped unslept.
    if (play.m_nSpeed.load() >= 3 && !IsKeyFrame(run.header))
        return;

    const std::optional<int64_t> interval =
        IntervalRule(run.header, LastRead(run), mode);
    if (!interval) {
        // After a gap or a change of picture size, nothing until the next key frame.
        run.stop.Sleep(kSkipPauseMs);
        return;
    }
    // Frame threads only where nobody waits for the picture of the frame just read:
    // a file whose pictures go to the decode callback, unpaced. They take effect
    // when the decoder next starts (its first picture, a seek, a step, the end).
    port.m_VideoDecoder.SetFrameThreads(mode == OpenMode::File &&
                                        port.m_Callbacks.m_bDecCallBack.load() != 0);
    // The first frame behind a move of the reader made on a client's thread, or of the
    // run: the stamps on either side of the jump say nothing of the time between them,
    // and what the decoder holds of the frames before the jump is not shown.
    const bool moved = play.m_ReaderMoves.TakeForFrame(moves);
    if (moved)
        FlushHeld(run);
    const HeldFrame frame{run.header, moved ? kDefaultIntervalMs : *interval};
    NoteRead(run, frame.header, frame.iv);
    FinishTurn(run, start, DecodeNoted(run, *read.length), frame);
}

} // namespace tavlo
