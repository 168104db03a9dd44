// Exports that tell where a port stands: the played time, the current frame's time
// stamp, its number, the mean frame rate and the position in the file.
//
// The frame-number and position queries read the published frame number; the time
// queries read the current frame's header holding m_csLastFrame. Positions count from
// the origin: the file's first key frame in file mode, else the stream's first frame.

#include <mutex>

#include "ports/play/Positions.h"
#include "ports/PortAccess.h"
#include "ports/threads/PortThreads.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

namespace {

// What measure gives of the current frame and the origin, for a port that plays and
// whose current frame has a time stamp (seconds not 0); else 0. The header is read
// holding m_csLastFrame; a port whose frame has no time stamp answers without waiting
// for the lock.
template <typename Measure>
uint32_t TimeOf(PlayerPort& p, Measure measure)
{
    if (!HasPlayThread(p))
        return 0;
    PortPlay& play = p.m_Play;
    if (uint32_t(play.m_nLastVideoClock.load(std::memory_order_acquire) >> 32) == 0)
        return 0;
    const FrameHeader origin = p.Source().Origin();
    std::lock_guard lock(play.m_csLastFrame);
    const FrameHeader& current = play.m_LastVideoHeader;
    return current.timeSec != 0 ? measure(current, origin) : 0;
}

uint32_t PlayedSeconds(PlayerPort& p)
{
    return TimeOf(p, [](const FrameHeader& current, const FrameHeader& origin) {
        return current.timeSec - origin.timeSec;
    });
}

// The current frame counted from the origin, for a port that plays; 0 before any frame
// and for a frame before the origin.
uint32_t CurrentFrame(PlayerPort& p)
{
    if (!HasPlayThread(p))
        return 0;
    const uint32_t frameNum = p.m_Play.m_nLastFrameNum.load(std::memory_order_acquire);
    const uint32_t origin = p.Source().Origin().frameNum;
    return frameNum == 0 || frameNum < origin ? 0 : RelativeFrame(frameNum, origin);
}

} // namespace

TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetPlayedTime(uint32_t nPort)
{
    return WithOpenPort(nPort, 0u, [](PlayerPort& p) { return PlayedSeconds(p); });
}

// Whole seconds times 1000 (wrapping): the value moves in steps of 1000.
TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetPlayedTimeEx(uint32_t nPort)
{
    return WithOpenPort(nPort, 0u, [](PlayerPort& p) { return PlayedSeconds(p) * 1000u; });
}

TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetPlayedOSDTime(uint32_t nPort)
{
    return WithOpenPort(nPort, 0u, [](PlayerPort& p) {
        return TimeOf(p, [](const FrameHeader& current, const FrameHeader&) {
            return current.timeSec;
        });
    });
}

TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetCurrentFrameNum(uint32_t nPort)
{
    return WithOpenPort(nPort, 0u, [](PlayerPort& p) { return CurrentFrame(p); });
}

// 0 while no whole second has been played (no play thread, no frame yet, or a current
// frame in the origin's second).
TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetCurrentFrameRate(uint32_t nPort)
{
    return WithOpenPort(nPort, 0u, [](PlayerPort& p) {
        return FrameRate(CurrentFrame(p), PlayedSeconds(p));
    });
}

// Needs no play thread: after a stop it still gives where the last frame stood. 0.0 for
// a file of no frames counted.
TAVLO_API float TAVLO_CALL Tavlo_MP4Play_GetPlayPos(uint32_t nPort)
{
    return WithOpenPort(nPort, 0.0f, [](PlayerPort& p) {
        if (!p.m_Stream.InFileMode())
            return 0.0f;
        const CMP4File& file = p.m_MP4File;
        return PlayPosition(p.m_Play.m_nLastFrameNum.load(std::memory_order_acquire),
                            file.FirstHeader().frameNum, file.TotalFrames());
    });
}
