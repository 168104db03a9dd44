#pragma once
// The live-stream buffer of one port: has runs of stream bytes cut into frames,
// queues video and audio frames apart, bounds what it holds, and hands the frames to
// the play and sound threads.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "Tavlo_PlaySDK.h"
#include "input/FrameCutter.h"
#include "input/FrameFormat.h"
#include "platform/sync/Semaphore.h"

namespace tavlo {

class CBuffer {
public:
    static constexpr int32_t kDefaultMaxFrames = 100;
    static constexpr uint32_t kMinCapacity = 1000000;
    static constexpr uint32_t kMaxCapacity = 4000000;
    // A semaphore counts at most this many frames; a queue never holds more.
    static constexpr int32_t kQueueLimit = 5000;
    // Audio frames queued beyond the video frames by more than this drop the oldest.
    static constexpr size_t kAudioLead = 15;
    static constexpr int32_t kTakeWaitMs = 500;

    CBuffer();
    virtual ~CBuffer();
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    int Open();
    void Close();

    // A run of stream bytes of any boundaries; 1 taken or ignored, 0 refused.
    int InputData(const uint8_t* data, uint32_t length);
    // Exactly one frame: header and dataLen payload bytes; 0, nothing queued, when
    // length is not 36 + dataLen.
    int InputFrame(const uint8_t* frame, uint32_t length);

    // Play thread: payload holds kMaxVideoPayload bytes; width and height change on
    // key frames. Waits up to 500 ms for a frame.
    int GetVideoFrame(FrameHeader* header, int32_t* width, uint8_t* payload, uint32_t* length,
                      int32_t* height);
    // Sound thread: payload holds kMaxAudioPayload bytes.
    int GetAudioFrame(FrameHeader* header, uint8_t* payload, uint32_t* length);

    int ClearVideo();
    int ClearAudio();

    // Settings made by the stream exports.
    void SetCapacity(uint32_t bytes);
    void SetMaxFrames(int32_t count);
    void SetSourceBufCallBack(int32_t port, uint32_t threshold, SourceBufCallBack callback,
                              TAVLO_USER user, uintptr_t reserved);
    // Arms the source-buffer callback when the stream is open.
    void ArmSourceBufCallBack();

    bool IsOpen() const { return m_bOpen.load(std::memory_order_acquire) != 0; }
    // Bytes of the queued video frames, headers included.
    int32_t QueuedVideoBytes();
    int32_t VideoFrameCount();
    int32_t AudioFrameCount();
    // The first frame queued since the stream opened: the stream's origin.
    FrameHeader FirstHeader();

    // A capacity or threshold brought into 1,000,000 to 4,000,000 bytes.
    static uint32_t ClampCapacity(uint32_t bytes);

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    // What the checks shared by runs and whole frames let through.
    enum class RunCheck { Pass, Ignored, Refused };
    enum class Input { Run, WholeFrame };
    enum class Queue { Video, Audio };

    int Accept(Input input, const uint8_t* bytes, uint32_t length);
    RunCheck CheckRun(uint32_t length);
    int Cut(const uint8_t* data, uint32_t length);
    int QueueWholeFrame(const uint8_t* frame, uint32_t length);
    void PushFrame(_frame&& frame);
    void Enqueue(_frame&& frame);
    int TakeFrame(Queue queue, FrameHeader* header, uint8_t* payload, uint32_t* length,
                  int32_t* width, int32_t* height);
    int Clear(Queue queue);
    void ApplyCallbackRule();

    FrameHeader m_FirstHeader{};
    int32_t m_nMaxFrames = kDefaultMaxFrames;
    std::atomic<int32_t> m_bOpen{0};
    std::atomic<int32_t> m_nPort{0};
    std::deque<_frame> m_VideoList;
    std::deque<_frame> m_AudioList;
    platform::Semaphore m_hVideoSem{0, kQueueLimit};
    platform::Semaphore m_hAudioSem{0, kQueueLimit};
    std::recursive_mutex m_cs;
    int32_t m_bSourceBufArmed = 0;
    std::atomic<SourceBufCallBack> m_pfnSourceBufCallBack{nullptr};
    std::atomic<uint32_t> m_nSourceBufThreshold{kMinCapacity};
    std::atomic<TAVLO_USER> m_pSourceBufUser{0};
    std::atomic<uintptr_t> m_nSourceBufReserved{0};
    uint32_t m_nBufSize = kMaxCapacity;
    int32_t m_nBufBytes = 0;
    // Queues what it cuts; whole frames reset it.
    FrameCutter m_Cutter{[this](_frame&& frame) { PushFrame(std::move(frame)); }};
    int32_t m_bFirstFrame = 0;
};

} // namespace tavlo
