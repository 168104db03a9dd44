// Exports that move through what a port plays: a frame forward or back, a frame number,
// a time, a fraction of the file, and fast-back play.
//
// While the port has a play thread, the steps and the seeks by frame or time are left as
// requests that the thread serves on its next pass; a position, and a seek while the
// port does not play, move the file reader at once on the calling thread.

#include "ports/LastHeaders.h"
#include "ports/play/PlayStart.h"
#include "ports/play/Positions.h"
#include "ports/play/Requests.h"
#include "ports/PortAccess.h"
#include "ports/threads/PortThreads.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

namespace {

constexpr uint32_t kSeekByFrame = 1;
constexpr uint32_t kSeekByTime = 2;

// An open, indexed recorded file: what the seeks need.
bool Seekable(const PlayerPort& p)
{
    return p.m_Stream.m_bOpen.load() != 0 && p.m_Stream.InFileMode() && p.m_MP4File.IsIndexed();
}

// The reader moved at once on this thread: play goes on from the key frame it stands on,
// which normal play paces as a plain frame, not by the whole jump of the stamps.
void MoveReader(PlayerPort& p, uint32_t value, uint32_t type)
{
    const ReaderMove move(p.m_Play.m_ReaderMoves);
    p.m_MP4File.Seek(value, type);
}

// A seek by frame number or by time, up to and including the file's bound: a request for
// the play thread, or a move of the reader when the port does not play.
TAVLO_BOOL SeekTo(uint32_t nPort, uint32_t value, uint32_t type)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (!Seekable(p))
            return 0;
        const bool byFrame = type == kSeekByFrame;
        const uint32_t bound = byFrame ? p.m_MP4File.TotalFrames() : p.m_MP4File.TotalTime();
        if (value > bound)
            return 0;
        if (!HasPlayThread(p)) {
            MoveReader(p, value, type);
            return 1;
        }
        PortPlay& play = p.m_Play;
        if (!WaitForNoRequest(play))
            return 0;
        if (byFrame)
            RaiseRequest(play.m_bReqSetFrameNum, play.m_nTargetFrame, value);
        else
            RaiseRequest(play.m_bReqSetPlayedTime, play.m_nTargetTime, value);
        return 1;
    });
}

} // namespace

// Any mode but real time, a stream too; the port need not be open.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OneByOne(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        if (p.m_Stream.m_bSpeedCtrl.load() == 0)
            return 1;
        if (p.m_Stream.m_OpenMode.load() == OpenMode::RealTime || !HasPlayThread(p) ||
            RequestPending(p.m_Play))
            return 0;
        RaiseRequest(p.m_Play.m_bReqOneByOne);
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OneByOneBack(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        if (!p.m_Stream.InFileMode() || !HasPlayThread(p) || RequestPending(p.m_Play))
            return 0;
        PortPlay& play = p.m_Play;
        const uint32_t target = StepBackTarget(play.m_nLastFrameNum.load(std::memory_order_acquire),
                                               p.m_MP4File.FirstHeader().frameNum);
        RaiseRequest(play.m_bReqOneByOneBack, play.m_nTargetFrame, target);
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetCurrentFrameNum(uint32_t nPort,
                                                                 uint32_t nFrameNum)
{
    return SeekTo(nPort, nFrameNum, kSeekByFrame);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetPlayedTimeEx(uint32_t nPort, uint32_t nTime)
{
    return SeekTo(nPort, nTime, kSeekByTime);
}

// Always a move of the reader, also while the port plays, once no request is pending.
// Any position is taken: beyond the ends it names the last key frame.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetPlayPos(uint32_t nPort, float fRelativePos)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (!Seekable(p) || !WaitForNoRequest(p.m_Play))
            return 0;
        MoveReader(p, PositionFrame(p.m_MP4File.TotalFrames(), fRelativePos), kSeekByFrame);
        return 1;
    });
}

// Outside file mode: 1, nothing done. A port that does not play starts a play thread
// that goes back from the end of the file.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_FastBack(uint32_t nPort, TAVLO_HWND hWnd,
                                                       int32_t bFast,
                                                       FastBackEndCallBack pFastBackEnd)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (!p.m_Stream.InFileMode())
            return 1;
        PortPlay& play = p.m_Play;
        const bool started = StartPlay(
            p, hWnd,
            [&] {
                play.m_bFastBackFast = bFast != 0 ? 1 : 0;
                p.m_Callbacks.m_pfnFastBackEnd.store(pFastBackEnd, std::memory_order_release);
                play.m_bFastBack = 1;
            },
            [&] {
                // The first step starts from the end of the file; the rest of the
                // current frame stays as it was.
                FrameHeader current = LastVideoHeader(play);
                current.frameNum =
                    p.m_MP4File.TotalFrames() + p.m_MP4File.FirstHeader().frameNum;
                SetLastVideoHeader(play, current);
            });
        return started ? 1 : 0;
    });
}
