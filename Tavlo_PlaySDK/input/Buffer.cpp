#include "input/Buffer.h"

#include <thread>
#include <utility>

namespace tavlo {

CBuffer::CBuffer() = default;

// The queues and the cutter free their payload blocks themselves.
CBuffer::~CBuffer() = default;

uint32_t CBuffer::ClampCapacity(uint32_t bytes)
{
    if (bytes < kMinCapacity)
        return kMinCapacity;
    if (bytes > kMaxCapacity)
        return kMaxCapacity;
    return bytes;
}

int CBuffer::Open()
{
    Lock lock(m_cs);
    if (m_bOpen.load())
        return 1;
    m_Cutter.Reset();
    m_nBufBytes = 0;
    m_bSourceBufArmed = 1;
    m_bFirstFrame = 1;
    m_bOpen.store(1, std::memory_order_release);
    return 1;
}

void CBuffer::Close()
{
    Lock lock(m_cs);
    if (!m_bOpen.load())
        return;
    ClearVideo();
    ClearAudio();
    m_bOpen.store(0, std::memory_order_release);
    m_nBufBytes = 0;
    m_Cutter.Reset();
    m_bSourceBufArmed = 1;
    m_nMaxFrames = kDefaultMaxFrames;
}

CBuffer::RunCheck CBuffer::CheckRun(uint32_t length)
{
    if (!m_bOpen.load())
        return RunCheck::Refused;
    if (length < kFrameHeaderLen)
        return RunCheck::Ignored;
    // In 64 bits: a length near 2^32 must not wrap past the capacity.
    if (uint64_t(uint32_t(m_nBufBytes)) + length > m_nBufSize)
        return RunCheck::Refused;
    if (int32_t(m_VideoList.size()) > m_nMaxFrames)
        return RunCheck::Refused;
    return RunCheck::Pass;
}

int CBuffer::InputData(const uint8_t* data, uint32_t length)
{
    return Accept(Input::Run, data, length);
}

int CBuffer::InputFrame(const uint8_t* frame, uint32_t length)
{
    return Accept(Input::WholeFrame, frame, length);
}

// Runs and whole frames pass the same checks, in the same order, under m_cs.
int CBuffer::Accept(Input input, const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr)
        return 0;
    Lock lock(m_cs);
    switch (CheckRun(length)) {
    case RunCheck::Refused:
        return 0;
    case RunCheck::Ignored:
        return 1;
    case RunCheck::Pass:
        break;
    }
    return input == Input::Run ? Cut(bytes, length) : QueueWholeFrame(bytes, length);
}

// The cutter queues the frames of the run as it completes them; a lost stream arms
// the source-buffer callback.
int CBuffer::Cut(const uint8_t* data, uint32_t length)
{
    switch (m_Cutter.Cut(data, length)) {
    case FrameCutter::Result::Cut:
        return 1;
    case FrameCutter::Result::LostSync:
        m_bSourceBufArmed = 1;
        return 1;
    case FrameCutter::Result::NoMemory:
        return 0;
    }
    return 0;
}

int CBuffer::QueueWholeFrame(const uint8_t* frame, uint32_t length)
{
    // What the cutter held or was assembling is given up.
    m_Cutter.Reset();

    const FrameHeader header = LoadFrameHeader(frame);
    if (!IsFrameHeader(header))
        return 1; // no frame: ignored
    // A length that does not match the header is refused rather than ignored:
    // the frame was not taken, and the client is told so.
    if (uint32_t(header.dataLen + kFrameHeaderLen) != length)
        return 0;
    PayloadBlock block = AllocPayload(header.dataLen);
    if (!block)
        return 0;
    std::memcpy(block.get(), frame + kFrameHeaderLen, header.dataLen);
    PushFrame(_frame{header, std::move(block)});
    return 1;
}

// The first frame queued since the open, audio or video, is the stream's origin.
void CBuffer::PushFrame(_frame&& frame)
{
    if (m_bFirstFrame) {
        m_FirstHeader = frame.header;
        m_bFirstFrame = 0;
    }
    Enqueue(std::move(frame));
}

void CBuffer::Enqueue(_frame&& frame)
{
    // A frame that a full semaphore could not count is not queued: the counts
    // and the queues stay equal.
    if (IsAudioFrame(frame.header)) {
        if (m_AudioList.size() >= size_t(kQueueLimit))
            return;
        m_AudioList.push_back(std::move(frame));
        if (m_AudioList.size() > m_VideoList.size() + kAudioLead)
            m_AudioList.pop_front(); // the count stays: one in, one out
        else
            m_hAudioSem.Release();
        return;
    }
    if (m_VideoList.size() >= size_t(kQueueLimit))
        return;
    m_nBufBytes += int32_t(kFrameHeaderLen + frame.header.dataLen);
    m_VideoList.push_back(std::move(frame));
    m_hVideoSem.Release();
}

void CBuffer::ApplyCallbackRule()
{
    const SourceBufCallBack callback = m_pfnSourceBufCallBack.load();
    if (uint32_t(m_nBufBytes) <= m_nSourceBufThreshold.load() && m_bSourceBufArmed &&
        callback != nullptr) {
        m_bSourceBufArmed = 0;
        callback(m_nPort.load(), uint32_t(m_nBufBytes), m_pSourceBufUser.load(),
                 m_nSourceBufReserved.load());
    }
}

int CBuffer::GetVideoFrame(FrameHeader* header, int32_t* width, uint8_t* payload,
                           uint32_t* length, int32_t* height)
{
    if (header == nullptr || payload == nullptr || length == nullptr)
        return 0;
    return TakeFrame(Queue::Video, header, payload, length, width, height);
}

int CBuffer::GetAudioFrame(FrameHeader* header, uint8_t* payload, uint32_t* length)
{
    if (header == nullptr || payload == nullptr || length == nullptr)
        return 0;
    if (!m_bOpen.load()) {
        std::this_thread::sleep_for(kClosedPause);
        return 0;
    }
    return TakeFrame(Queue::Audio, header, payload, length, nullptr, nullptr);
}

// The core of both takers: waits for the queue's count outside m_cs, takes the head
// frame under it and copies the frame out after. Only video frames count in the
// queued bytes and the source-buffer callback; a frame larger than the taker's
// buffer is dropped.
int CBuffer::TakeFrame(Queue queue, FrameHeader* header, uint8_t* payload, uint32_t* length,
                       int32_t* width, int32_t* height)
{
    const bool video = queue == Queue::Video;
    std::deque<_frame>& list = video ? m_VideoList : m_AudioList;
    *length = 0;
    if (!(video ? m_hVideoSem : m_hAudioSem).Wait(kTakeWaitMs)) {
        if (video) {
            Lock lock(m_cs);
            ApplyCallbackRule();
        }
        return 0;
    }
    _frame frame;
    {
        Lock lock(m_cs);
        if (list.empty())
            return 0;
        frame = std::move(list.front());
        list.pop_front();
        if (video) {
            m_nBufBytes -= int32_t(kFrameHeaderLen + frame.header.dataLen);
            ApplyCallbackRule();
        }
    }
    if (frame.header.dataLen > (video ? kMaxVideoPayload : kMaxAudioPayload))
        return 0;
    *header = frame.header;
    if (IsKeyFrame(frame.header)) {
        if (width != nullptr)
            *width = frame.header.width;
        if (height != nullptr)
            *height = frame.header.height;
    }
    std::memcpy(payload, frame.payload.get(), frame.header.dataLen);
    *length = frame.header.dataLen;
    return 1;
}

int CBuffer::ClearVideo()
{
    return Clear(Queue::Video);
}

int CBuffer::ClearAudio()
{
    return Clear(Queue::Audio);
}

// Takes back one count for every frame queued, so that counts and queues stay
// equal; the cutter's state stays as it was.
int CBuffer::Clear(Queue queue)
{
    Lock lock(m_cs);
    if (!m_bOpen.load())
        return 0;
    const bool video = queue == Queue::Video;
    std::deque<_frame>& list = video ? m_VideoList : m_AudioList;
    for (const _frame& frame : list) {
        (video ? m_hVideoSem : m_hAudioSem).Wait(0);
        if (video)
            m_nBufBytes -= int32_t(kFrameHeaderLen + frame.header.dataLen);
    }
    list.clear();
    return 1;
}

void CBuffer::SetCapacity(uint32_t bytes)
{
    Lock lock(m_cs);
    m_nBufSize = bytes;
}

void CBuffer::SetMaxFrames(int32_t count)
{
    Lock lock(m_cs);
    m_nMaxFrames = count;
}

void CBuffer::SetSourceBufCallBack(int32_t port, uint32_t threshold, SourceBufCallBack callback,
                                   TAVLO_USER user, uintptr_t reserved)
{
    m_nPort.store(port);
    m_pSourceBufUser.store(user);
    m_nSourceBufReserved.store(reserved);
    m_nSourceBufThreshold.store(threshold);
    m_pfnSourceBufCallBack.store(callback);
}

void CBuffer::ArmSourceBufCallBack()
{
    Lock lock(m_cs);
    if (m_bOpen.load())
        m_bSourceBufArmed = 1;
}

int32_t CBuffer::QueuedVideoBytes()
{
    Lock lock(m_cs);
    return m_nBufBytes;
}

int32_t CBuffer::VideoFrameCount()
{
    Lock lock(m_cs);
    return int32_t(m_VideoList.size());
}

int32_t CBuffer::AudioFrameCount()
{
    Lock lock(m_cs);
    return int32_t(m_AudioList.size());
}

FrameHeader CBuffer::FirstHeader()
{
    Lock lock(m_cs);
    return m_FirstHeader;
}

} // namespace tavlo
