// Play-control exports: play, stop, pause and speed, the decode callbacks, the
// frame-dropping rule and the real-time thresholds.

#include <optional>

#include "ports/LastHeaders.h"
#include "ports/play/PlayStart.h"
#include "ports/PortAccess.h"
#include "ports/ProcessSettings.h"
#include "ports/threads/PortStop.h"
#include "ports/threads/PortThreads.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

namespace {

constexpr int32_t kMaxSpeed = 4;

// One speed step (+1 or -1) taken as a whole, so that steps from several client threads
// all count: the new speed, or nothing when the speed is at its end already.
std::optional<int32_t> StepSpeed(std::atomic<int32_t>& speed, int32_t step)
{
    int32_t now = speed.load();
    do {
        if (now + step > kMaxSpeed || now + step < -kMaxSpeed)
            return std::nullopt;
    } while (!speed.compare_exchange_weak(now, now + step));
    return now + step;
}

// A decode callback: a function turns decode-callback mode on, null turns it off and
// keeps the function stored.
template <typename Function>
TAVLO_BOOL SetDecodeCallback(uint32_t nPort, std::atomic<Function> PortCallbacks::*slot,
                             Function function)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        PortCallbacks& callbacks = p.m_Callbacks;
        if (function != nullptr)
            (callbacks.*slot).store(function, std::memory_order_release);
        callbacks.m_bDecCallBack = function != nullptr ? 1 : 0;
        return 1;
    });
}

// Back at speed 0, whoever sets it, the sound thread held by Fast or Slow goes on.
void SetSpeedZero(PlayerPort& p)
{
    DecideSoundHold(p, [&] {
        p.m_Play.m_nSpeed = 0;
        return std::optional<bool>(false);
    });
}

} // namespace

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Play(uint32_t nPort, TAVLO_HWND hWnd)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        const bool started = StartPlay(
            p, hWnd,
            [&] {
                SetSpeedZero(p);
                p.m_Play.m_bFastBack = 0;
            },
            [&] {
                ZeroLastHeaders(p.m_Play, p.m_Audio);
                p.m_Play.m_ReaderMoves.Restart();
            });
        return started ? 1 : 0;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Stop(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) { return StopPort(p) ? 1 : 0; });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Pause(uint32_t nPort, int32_t bPause)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        p.m_Play.m_bPause = bPause != 0 ? 1 : 0;
        return 1;
    });
}

// Away from speed 0 the sound thread is held; back at 0 it goes on.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Fast(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        DecideSoundHold(p, [&]() -> std::optional<bool> {
            std::atomic<int32_t>& speed = p.m_Play.m_nSpeed;
            const int32_t now = StepSpeed(speed, +1).value_or(speed.load());
            if (now >= 1 && now <= kMaxSpeed)
                return true;
            if (now == 0)
                return false;
            return std::nullopt;
        });
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Slow(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        DecideSoundHold(p, [&]() -> std::optional<bool> {
            const std::optional<int32_t> now = StepSpeed(p.m_Play.m_nSpeed, -1);
            if (!now)
                return std::nullopt;
            return *now != 0;
        });
        return 1;
    });
}

// Holds nothing: the sound thread holds by itself at speeds other than 0. Speed 0 lets
// a held one go.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetPlaySpeed(uint32_t nPort, int32_t nSpeed)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (p.m_Stream.m_OpenMode.load() == OpenMode::RealTime)
            return 0;
        if (p.m_Stream.m_bSpeedCtrl.load() == 0)
            return 1;
        if (nSpeed < -kMaxSpeed || nSpeed > kMaxSpeed)
            return 0;
        if (nSpeed == 0)
            SetSpeedZero(p);
        else
            p.m_Play.m_nSpeed = nSpeed;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetPlaySpeed(uint32_t nPort, int32_t* pSpeed)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (pSpeed == nullptr)
            return 0;
        *pSpeed = p.m_Play.m_nSpeed.load();
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDecCallBack(uint32_t nPort,
                                                            DecCallBack pDecCallBack)
{
    return SetDecodeCallback(nPort, &PortCallbacks::m_pfnDecCallBack, pDecCallBack);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDecCallBackEx(uint32_t nPort,
                                                              DecCallBackEx pDecCallBackEx)
{
    return SetDecodeCallback(nPort, &PortCallbacks::m_pfnDecCallBackEx, pDecCallBackEx);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ThrowBFrameNum(uint32_t nPort, int32_t nNum)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        p.m_Play.m_nThrowBFrameNum = nNum;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetRealPlayDelay(uint32_t nLow, uint32_t nMiddle,
                                                              uint32_t nHigh)
{
    if (!(nLow <= nHigh && nLow <= nMiddle && nMiddle <= nHigh))
        return 0;
    // Larger thresholds are lowered to these.
    constexpr uint32_t kCeiling[3] = {10, 20, 30};
    const uint32_t given[3] = {nLow, nMiddle, nHigh};
    for (int i = 0; i < 3; ++i)
        g_nRealPlayDelay[i] = given[i] > kCeiling[i] ? kCeiling[i] : given[i];
    return 1;
}
