#include "ports/play/PlayThread.h"

#include "ports/play/NormalStep.h"
#include "ports/play/PlayRun.h"
#include "ports/play/ShowSequence.h"
#include "ports/play/Steps.h"
#include "ports/PlayerPort.h"

namespace tavlo {

namespace {

constexpr int64_t kPausePassMs = 40;

bool IsSet(const std::atomic<int32_t>& flag)
{
    return flag.load(std::memory_order_acquire) != 0;
}

// Every branch but normal play mutes and holds the sound thread first: the sound plays
// only while the port plays normally.
void HoldSound(PlayerPort& port)
{
    Mute(port);
    port.m_Audio.m_bSoundHold = 1;
}

bool ServeSeekFrame(PlayRun& run)
{
    PlayerPort& port = run.port;
    HoldSound(port);
    port.m_MP4File.Seek(port.m_Play.m_nTargetFrame.load(), 1);
    return SeekFrameStep(run) == StepResult::Stopped;
}

bool ServeSeekTime(PlayRun& run)
{
    PlayerPort& port = run.port;
    HoldSound(port);
    port.m_MP4File.Seek(port.m_Play.m_nTargetTime.load(), 2);
    return SeekTimeStep(run) == StepResult::Stopped;
}

bool ServeStepBack(PlayRun& run)
{
    PlayerPort& port = run.port;
    HoldSound(port);
    port.m_MP4File.Seek(port.m_Play.m_nTargetFrame.load(), 1);
    // A run being stopped leaves the pause to a play started meanwhile.
    if (!run.stop.Asked())
        port.m_Play.m_bPause = 1;
    return StepBackStep(run) == StepResult::Stopped;
}

bool ServeStepForward(PlayRun& run)
{
    HoldSound(run.port);
    return StepForwardStep(run) == StepResult::Stopped;
}

void ServePause(PlayRun& run)
{
    HoldSound(run.port);
    run.stop.Sleep(kPausePassMs);
    RepaintStep(run);
}

bool ServeFastBack(PlayRun& run)
{
    HoldSound(run.port);
    return FastBackStep(run) == StepResult::Stopped;
}

void ServeNormalPlay(PlayRun& run)
{
    run.port.m_Audio.m_bSoundHold = 0;
    NormalStep(run);
}

// One pass: every branch whose condition holds when it is reached, in this order (a
// flag that an earlier branch sets is seen by a later one). False when a step saw a
// stop.
bool Pass(PlayRun& run)
{
    PortPlay& play = run.port.m_Play;
    if (IsSet(play.m_bReqSetFrameNum) && ServeSeekFrame(run))
        return false;
    if (IsSet(play.m_bReqSetPlayedTime) && ServeSeekTime(run))
        return false;
    if (IsSet(play.m_bReqOneByOneBack) && ServeStepBack(run))
        return false;
    if (IsSet(play.m_bReqOneByOne) && ServeStepForward(run))
        return false;
    if (IsSet(play.m_bPause))
        ServePause(run);
    if (IsSet(play.m_bFastBack) && run.port.m_Stream.InFileMode() && ServeFastBack(run))
        return false;
    if (!IsSet(play.m_bPause) && !IsSet(play.m_bFastBack))
        ServeNormalPlay(run);
    return true;
}

} // namespace

void PlayThreadProc(PlayerPort& port, const RunStop& stop)
{
    // Allocated once for the run: the largest payload any reader delivers.
    const PayloadBlock frame = AllocPayload(kMaxVideoPayload);
    if (!frame)
        return;
    CVideoDecoder& decoder = port.m_VideoDecoder;
    // A failed creation is tried again by the first decode.
    decoder.CreateInstance();
    PlayRun run(port, stop, frame.get());
    while (!stop.Asked() && Pass(run)) {
    }
    port.Source().PlayRunEnded();
    decoder.DestroyInstance();
}

} // namespace tavlo
