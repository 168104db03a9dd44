#pragma once
// The per-port object: the port's components, then its state.
//
// A flag, mode, count or clock that a client thread and a port thread share is an
// atomic 32-bit value; a target is stored before the flag that announces it is raised
// (release), and the flag is tested with acquire.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "decode/CAudioDecoder.h"
#include "decode/CVideoDecoder.h"
#include "display/CDraw.h"
#include "input/Buffer.h"
#include "input/MP4File.h"
#include "ports/ZoomMutex.h"
#include "sound/Sound.h"

namespace tavlo {

inline constexpr uint32_t kClientPortCount = 128;      // ports 0 to 127
inline constexpr uint32_t kPortTableSize = 129;        // port 128: talk-back sound
inline constexpr uint32_t kTalkBackPort = 128;

struct PlayerPort {
    PlayerPort();
    ~PlayerPort();
    PlayerPort(const PlayerPort&) = delete;
    PlayerPort& operator=(const PlayerPort&) = delete;

    // Gives every state field its default (library load).
    void SetDefaults(int32_t index);

    // Components, in construction order.
    CDraw m_Draw;
    CSound m_Sound;
    CVideoDecoder m_VideoDecoder;
    CAudioDecoder m_AudioDecoder;
    CMP4File m_MP4File;
    CBuffer m_Buffer;

    // State.
    std::thread m_hPlayThread;
    std::thread m_hSoundThread;
    std::atomic<int32_t> m_bStopPlay{0};
    std::atomic<int32_t> m_bStopSound{0};
    SysHead m_SysHead{};
    std::atomic<TAVLO_HWND> m_hWnd{0};
    std::atomic<int32_t> m_nSpeed{0};
    std::atomic<int32_t> m_bPause{0};
    std::atomic<int32_t> m_bSoundHold{0};
    std::atomic<DisplayCallBack> m_pfnDisplayCallBack{nullptr};
    std::atomic<DecCallBack> m_pfnDecCallBack{nullptr};
    std::atomic<DecCallBackEx> m_pfnDecCallBackEx{nullptr};
    std::atomic<int32_t> m_bDecCallBack{0};
    uint32_t m_nDecReserved1 = 0;
    uint32_t m_nDecReserved2 = 0;
    std::atomic<int32_t> m_bZoom{0};
    TavloRect m_rcZoom{}; // under m_hZoomMutex
    std::atomic<TAVLO_HWND> m_hRegionWnd{0};
    std::atomic<int32_t> m_nRegion{0};
    TavloRect m_rcTarget{};
    std::atomic<int32_t> m_nStreamOpenMode{0};
    std::atomic<int32_t> m_bReqOneByOne{0};
    std::atomic<int32_t> m_bReqOneByOneBack{0};
    std::atomic<int32_t> m_bReqSetFrameNum{0};
    std::atomic<int32_t> m_bReqSetPlayedTime{0};
    std::atomic<uint32_t> m_nTargetFrame{0};
    std::atomic<uint32_t> m_nTargetTime{0};
    int32_t m_nPort = 0;
    FrameHeader m_LastVideoHeader{}; // under m_csLastFrame
    FrameHeader m_LastAudioHeader{};
    std::atomic<int32_t> m_nWidth{0};
    std::atomic<int32_t> m_nHeight{0};
    int32_t m_nLastError = 0;
    std::atomic<int32_t> m_nThrowBFrameNum{0};
    std::atomic<int32_t> m_nPicQuality{0};
    std::atomic<int32_t> m_bOpen{0};
    std::atomic<int32_t> m_bFastBack{0};
    std::atomic<int32_t> m_bFastBackFast{0};
    std::atomic<FastBackEndCallBack> m_pfnFastBackEnd{nullptr};
    std::atomic<int32_t> m_bSoundSuspended{0};
    std::atomic<int32_t> m_bSpeedCtrl{0};
    // Guards m_rcZoom while a zoomed picture is drawn; closed by the display release.
    ZoomMutex m_hZoomMutex;
    std::atomic<int32_t> m_nBright{0};
    std::atomic<int32_t> m_nContrast{0};
    std::atomic<int32_t> m_nSaturation{0};
    std::atomic<int32_t> m_nHue{0};
    std::recursive_mutex m_csLastFrame;
};

// The port table, ports 0 to 128: static storage whose elements are constructed
// and destroyed by the library's load and unload (LibraryLoad), so that their
// lifetime is ordered with the start-up and shut-down steps.
struct PortTable {
    alignas(PlayerPort) unsigned char storage[sizeof(PlayerPort) * kPortTableSize];

    PlayerPort& operator[](uint32_t index)
    {
        return reinterpret_cast<PlayerPort*>(storage)[index];
    }
    void Construct();
    void Destroy();
};

extern PortTable g_PlayerPorts;

// The port behind a client's port number, or null above 127 (negative numbers
// included, as they are compared unsigned).
inline PlayerPort* ClientPort(uint32_t port)
{
    return port < kClientPortCount ? &g_PlayerPorts[port] : nullptr;
}

} // namespace tavlo
