#include "ports/NormalStep.h"

#include <chrono>
#include <optional>

#include "ports/DecodeHandOver.h"
#include "ports/LastHeaders.h"
#include "ports/Pacing.h"
#include "ports/PlayThread.h"
#include "ports/PlayerPort.h"
#include "ports/ProcessSettings.h"
#include "ports/ShowSequence.h"

namespace tavlo {

namespace {

using Clock = std::chrono::steady_clock;

// The counter's ticks per second.
constexpr int64_t kFrequency = Clock::period::den / Clock::period::num;

constexpr int64_t kNoFramePauseMs = 1;
constexpr int64_t kClosedStreamPauseMs = 40;
constexpr int64_t kSkipPauseMs = 4;
constexpr int32_t kFileMode = 0;
constexpr int32_t kRealTimeMode = 2;

// Reads the next video frame into the run's buffers, the picture size into the port;
// the payload length, or nothing when no frame came (the pause for that taken).
std::optional<uint32_t> ReadFrame(PlayRun& run, int32_t mode)
{
    PlayerPort& port = run.port;
    PortStream& stream = port.m_Stream;
    int32_t width = stream.m_nWidth.load();
    int32_t height = stream.m_nHeight.load();
    uint32_t length = 0;
    int got = 0;
    if (mode == kFileMode) {
        got = port.m_MP4File.ReadVideoFrame(run.frame, &length, &run.header, &width, &height);
        if (!got) {
            Mute(port); // the end of the file, or a frame that cannot be read
            run.stop.Sleep(kNoFramePauseMs);
            return std::nullopt;
        }
    } else {
        if (!port.m_Buffer.IsOpen()) {
            run.stop.Sleep(kClosedStreamPauseMs);
            run.stop.Sleep(kNoFramePauseMs);
            return std::nullopt;
        }
        got = port.m_Buffer.GetVideoFrame(&run.header, &width, run.frame, &length, &height);
        if (!got) {
            run.stop.Sleep(kNoFramePauseMs);
            return std::nullopt;
        }
    }
    stream.m_nWidth = width;
    stream.m_nHeight = height;
    return length;
}

// Decode-callback mode: the picture to the client, nothing shown, nothing paced.
void HandToDecodeCallback(PlayRun& run, uint32_t length)
{
    if (DecodeFrame(run, length) == kDecodedPicture)
        CallDecodeCallback(run.port, run.kept, run.header);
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

} // namespace

void NormalStep(PlayRun& run)
{
    // Reading, waiting for a stream frame, decoding and showing all count against the
    // frame's interval.
    const Clock::time_point start = Clock::now();
    PlayerPort& port = run.port;
    PortPlay& play = port.m_Play;
    const int32_t mode = port.m_Stream.m_nStreamOpenMode.load();

    const uint32_t moves = play.m_ReaderMoves.Sample();
    const std::optional<uint32_t> length = ReadFrame(run, mode);
    if (!length)
        return;
    // At speeds 3 and 4 only key frames play; the others are dropped unslept.
    if (play.m_nSpeed.load() >= 3 && !IsKeyFrame(run.header))
        return;

    const std::optional<int64_t> interval = IntervalRule(run.header, LastVideoHeader(play), mode);
    if (!interval) {
        // After a gap or a change of picture size, nothing until the next key frame.
        run.stop.Sleep(kSkipPauseMs);
        return;
    }
    SetLastVideoHeader(play, run.header);
    // The first frame behind a move of the reader made on a client's thread, or of the
    // run: the stamps on either side of the jump say nothing of the time between them.
    const int64_t plain = play.m_ReaderMoves.TakeForFrame(moves) ? kDefaultIntervalMs : *interval;

    if (port.m_Callbacks.m_bDecCallBack.load() != 0) {
        HandToDecodeCallback(run, *length);
        return;
    }

    int64_t iv = SpeedRule(plain, mode, play.m_nSpeed.load(),
                           port.m_Stream.m_nStreamKind.load());
    const bool shown = ShownByDropRule(play.m_nThrowBFrameNum.load(), run.header.frameNum);
    const int32_t decoded = DecodeFrame(run, *length);
    if (shown) {
        // A shown frame that fails ends its turn unpaced. One inside the decoder's
        // reorder delay shows nothing and is paced as a frame that is not shown.
        if (decoded != kDecodedPicture && decoded != kNoPictureYet)
            return;
        if (decoded == kDecodedPicture)
            ShowPicture(port, run.kept);
    }
    iv = mode == kRealTimeMode ? RealTime(port, iv) : Synchronise(port, iv);
    SleepRest(run, start, iv);
}

} // namespace tavlo
