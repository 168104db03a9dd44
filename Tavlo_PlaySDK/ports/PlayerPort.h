#pragma once
// The per-port object: the port's six components, then its state in groups, each
// group the state of one owner.
//
// A flag, mode, count or clock that a client thread and a port thread share is an
// atomic 32-bit value; a target is stored before the flag that announces it is raised
// (release), and the flag is tested with acquire. Every field is declared with the
// default it holds once the library is loaded, except the port's number and its zoom
// mutex, which SetDefaults gives.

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
#include "ports/FileSource.h"
#include "ports/HoldGate.h"
#include "ports/OpenMode.h"
#include "ports/ReaderMoves.h"
#include "ports/RunStop.h"
#include "ports/StreamSource.h"
#include "ports/ZoomMutex.h"
#include "sound/Sound.h"

namespace tavlo {

inline constexpr uint32_t kClientPortCount = 128;      // ports 0 to 127
inline constexpr uint32_t kPortTableSize = 129;        // port 128: talk-back sound
inline constexpr uint32_t kTalkBackPort = 128;

// The port's own number and its error value.
struct PortIdentity {
    int32_t m_nPort = 0;      // the first argument of every callback
    int32_t m_nLastError = 0; // nothing sets it
};

// What is open on the port: set when a file or stream is opened; the picture size
// is taken from key frames by the port's frame sources.
struct PortStream {
    SysHead m_SysHead{}; // its streamKind: 1 video, 2 audio, 3 video and audio
    // The head's streamKind, published where the head is written, for the threads of
    // any port that read it while a client thread may open a file or stream.
    std::atomic<uint32_t> m_nStreamKind{0};
    void PublishStreamKind() { m_nStreamKind.store(m_SysHead.streamKind, std::memory_order_release); }
    // The exports write and read the head whole under m_csHead: two client threads may
    // open the port at once while a third asks for its head.
    mutable std::mutex m_csHead;
    // Copies count bytes (at most the head's 28) over the head, the rest keeping theirs;
    // a kind other than 0 replaces the head's. The kind is published; the head as stored.
    SysHead StoreHead(const void* bytes, size_t count, uint32_t kind = 0);
    SysHead LoadHead() const;
    std::atomic<OpenMode> m_OpenMode{OpenMode::None};
    bool InFileMode() const { return m_OpenMode.load() == OpenMode::File; }
    std::atomic<int32_t> m_bOpen{0};
    // OneByOne and SetPlaySpeed take effect; a stream opened with OpenStreamEx sets it.
    std::atomic<int32_t> m_bSpeedCtrl{1};
    SharedPictureSize m_PictureSize;
};

// The play thread, the speed and pause, and the requests that client threads leave
// for the thread (a request is pending while one of the four flags is set).
struct PortPlay {
    // Guards creating, testing and taking the thread objects (the play thread's and the
    // sound thread's) and the run's stop signal; never held while a thread is joined.
    std::mutex m_csThreads;
    std::thread m_hPlayThread;           // under m_csThreads
    std::shared_ptr<StopSignal> m_pRunStop; // the run's own stop signal; m_csThreads
    // The end of the last run started (m_csThreads): a run started while the one before
    // it is still ending (its Stop joins it without the thread lock) waits for it.
    std::shared_ptr<RunEnd> m_pLastRun;
    uint32_t m_nPlayStarts = 0; // play threads started; m_csThreads
    // Orders the client threads' starts with a stop's work around its joins
    // (LockStarts); taken before m_csThreads.
    std::mutex m_csStarts;
    std::atomic<int32_t> m_bStopPlay{1};
    std::atomic<int32_t> m_nSpeed{0}; // -4 to 4: positive faster, negative slower
    std::atomic<int32_t> m_bPause{0};
    std::atomic<int32_t> m_bReqOneByOne{0};
    std::atomic<int32_t> m_bReqOneByOneBack{0};
    std::atomic<int32_t> m_bReqSetFrameNum{0};
    std::atomic<int32_t> m_bReqSetPlayedTime{0};
    std::atomic<uint32_t> m_nTargetFrame{0}; // counted from the first key frame
    std::atomic<uint32_t> m_nTargetTime{0};  // milliseconds after the first key frame
    std::atomic<int32_t> m_nThrowBFrameNum{0}; // frame-dropping rule of normal play
    std::atomic<int32_t> m_bFastBack{0};
    std::atomic<int32_t> m_bFastBackFast{0}; // fast-back steps every 20 ms, not 40
    // Moves of the file reader on client threads; normal play paces the frame behind one
    // as a plain frame.
    ReaderMoves m_ReaderMoves;
    // The current frame, the port's video clock; the three time queries read it under
    // the lock. Its number and its clock are published for readers without the lock
    // (SetLastVideoHeader); the clock is its seconds and microseconds as one value.
    std::recursive_mutex m_csLastFrame;
    FrameHeader m_LastVideoHeader{}; // under m_csLastFrame
    std::atomic<uint32_t> m_nLastFrameNum{0};
    std::atomic<uint64_t> m_nLastVideoClock{0};
};

// Picture settings, 1 to 17 (8 neutral): brightness and contrast act when a picture
// is copied for display, saturation and hue are only stored. Non-zero m_nPicQuality:
// normal play waits for the vertical blank before each blit.
struct PortPicture {
    std::atomic<int32_t> m_nBright{8};
    std::atomic<int32_t> m_nContrast{8};
    std::atomic<int32_t> m_nSaturation{8};
    std::atomic<int32_t> m_nHue{8};
    std::atomic<int32_t> m_nPicQuality{0};
};

// The client's callbacks. In decode-callback mode (m_bDecCallBack) decoded frames go
// to the decode callbacks instead of the display and the sound output.
struct PortCallbacks {
    std::atomic<DisplayCallBack> m_pfnDisplayCallBack{nullptr};
    std::atomic<DecCallBack> m_pfnDecCallBack{nullptr};
    std::atomic<DecCallBackEx> m_pfnDecCallBackEx{nullptr};
    std::atomic<int32_t> m_bDecCallBack{0};
    std::atomic<FastBackEndCallBack> m_pfnFastBackEnd{nullptr};
    // The last arguments of the sound decode callbacks; nothing sets them.
    uint32_t m_nDecReserved1 = 0;
    uint32_t m_nDecReserved2 = 0;
};

// Where pictures are shown: the play window or the second region's, and the part of
// the picture shown (thousandths of its width and height).
struct PortView {
    std::atomic<TAVLO_HWND> m_hWnd{0};
    std::atomic<TAVLO_HWND> m_hRegionWnd{0};
    std::atomic<int32_t> m_nRegion{0}; // 0: draw into m_hWnd; other: m_hRegionWnd
    TavloRect m_rcTarget{};             // the target's screen rectangle; play thread
    std::atomic<int32_t> m_bZoom{0};
    // Guards m_rcZoom while a zoomed picture is drawn; closed by the display release.
    ZoomMutex m_hZoomMutex;
    TavloRect m_rcZoom{}; // under m_hZoomMutex
};

// The sound thread and its flags. While m_bSoundHold is set the play thread is not in
// normal play and the sound thread holds. The speed exports hold it at m_SoundGate
// (m_bSoundSuspended).
struct PortAudio {
    std::thread m_hSoundThread; // under PortPlay::m_csThreads
    std::shared_ptr<StopSignal> m_pSoundRunStop; // the run's own stop signal; m_csThreads
    // The end of the last sound run started, as PortPlay::m_pLastRun.
    std::shared_ptr<RunEnd> m_pLastSoundRun;
    std::atomic<int32_t> m_bStopSound{1};
    std::atomic<int32_t> m_bSoundHold{1};
    std::atomic<int32_t> m_bSoundSuspended{0};
    HoldGate m_SoundGate;
    // The last audio frame read, the audio clock; its clock is published for the
    // synchronisation rule of any port's play thread (SetLastAudioHeader).
    std::mutex m_csLastAudio;
    FrameHeader m_LastAudioHeader{}; // under m_csLastAudio
    std::atomic<uint64_t> m_nLastAudioClock{0};
};

struct PlayerPort {
    PlayerPort();
    ~PlayerPort();
    PlayerPort(const PlayerPort&) = delete;
    PlayerPort& operator=(const PlayerPort&) = delete;

    // Library load: the port's number and its zoom mutex opened; every other field
    // has its default from its declaration.
    void SetDefaults(int32_t index);

    // Components, in construction order.
    CDraw m_Draw;
    CSound m_Sound;
    CVideoDecoder m_VideoDecoder;
    CAudioDecoder m_AudioDecoder;
    CMP4File m_MP4File;
    CBuffer m_Buffer;

    // State, by owner.
    PortIdentity m_Id;
    PortStream m_Stream;
    PortPlay m_Play;
    PortPicture m_Picture;
    PortCallbacks m_Callbacks;
    PortView m_View;
    PortAudio m_Audio;

    // The frame sources over the readers above, one of them read in each open mode.
    FileSource m_FileSource{m_MP4File, m_Stream.m_PictureSize};
    StreamSource m_StreamSource{m_Buffer, m_Stream.m_PictureSize};
    // The file in file mode, the stream in every other.
    FrameSource& SourceFor(OpenMode mode)
    {
        if (mode == OpenMode::File)
            return m_FileSource;
        return m_StreamSource;
    }
    FrameSource& Source() { return SourceFor(m_Stream.m_OpenMode.load()); }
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
