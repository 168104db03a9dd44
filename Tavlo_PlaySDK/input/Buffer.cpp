#include "input/Buffer.h"

#include <chrono>
#include <thread>

namespace tavlo {

namespace {
constexpr auto kClosedPause = std::chrono::milliseconds(40);
} // namespace

CBuffer::CBuffer() = default;

// The queues and the pending frame free their payload blocks themselves.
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
    ResetCutter();
    DiscardPending();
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
    ResetCutter();
    DiscardPending();
    m_bSourceBufArmed = 1;
    m_nMaxFrames = kDefaultMaxFrames;
}

bool CBuffer::HeaderPasses(const FrameHeader& header)
{
    return IsFrameHeader(header) && header.dataLen <= kMaxCutPayload;
}

void CBuffer::ResetCutter()
{
    m_CurHeader = FrameHeader{};
    m_nPayloadGot = 0;
    m_bPartialHeader = 0;
    m_nPartialBytes = 0;
}

void CBuffer::DiscardPending()
{
    m_PendingFrame.header = FrameHeader{};
    m_PendingFrame.payload.reset();
}

CBuffer::CutterState CBuffer::State()
{
    Lock lock(m_cs);
    if (m_bPartialHeader)
        return CutterState::HeaderPending;
    return IsFrameHeader(m_CurHeader) ? CutterState::ReadingPayload : CutterState::Searching;
}

// The checks shared by runs and whole frames: -1 when the input may be cut,
// otherwise the call's result.
int CBuffer::CheckRun(uint32_t length)
{
    if (!m_bOpen.load())
        return 0;
    if (length < kFrameHeaderLen)
        return 1;
    // In 64 bits: a length near 2^32 must not wrap past the capacity.
    if (uint64_t(uint32_t(m_nBufBytes)) + length > m_nBufSize)
        return 0;
    if (int32_t(m_VideoList.size()) > m_nMaxFrames)
        return 0;
    return -1;
}

int CBuffer::InputData(const uint8_t* data, uint32_t length)
{
    if (data == nullptr)
        return 0;
    Lock lock(m_cs);
    const int checked = CheckRun(length);
    if (checked >= 0)
        return checked;
    return Cut(data, length);
}

int CBuffer::Cut(const uint8_t* data, uint32_t length)
{
    auto* cur = reinterpret_cast<uint8_t*>(&m_CurHeader);
    uint32_t p = 0;

    if (m_bPartialHeader) {
        // The run completes the header the previous run began (it holds >= 36 bytes).
        const uint32_t need = kFrameHeaderLen - m_nPartialBytes;
        std::memcpy(cur + m_nPartialBytes, data, need);
        m_bPartialHeader = 0;
        m_nPartialBytes = 0;
        p = need;
        if (!HeaderPasses(m_CurHeader)) {
            DiscardPending();
            ResetCutter();
            return 1;
        }
        if (HoldsFrame()) {
            if (!PushFrame(false))
                return 0;
        } else {
            m_PendingFrame.payload = AllocPayload(m_CurHeader.dataLen);
            if (!m_PendingFrame.payload) {
                ResetCutter();
                return 0;
            }
        }
        m_nPayloadGot = 0;
    } else if (!IsFrameHeader(m_CurHeader)) {
        uint32_t found = 0;
        if (!FindStartCode(data, length, kFrameStartCode, found)) {
            ResetCutter();
            m_bSourceBufArmed = 1;
            return 1;
        }
        const uint32_t left = length - found;
        if (left < kFrameHeaderLen) {
            std::memcpy(cur, data + found, left);
            m_nPartialBytes = left;
            m_bPartialHeader = 1;
            return 1;
        }
        std::memcpy(cur, data + found, kFrameHeaderLen);
        if (m_CurHeader.dataLen > kMaxCutPayload) {
            ResetCutter();
            m_bSourceBufArmed = 1;
            return 1;
        }
        m_PendingFrame.payload = AllocPayload(m_CurHeader.dataLen);
        if (!m_PendingFrame.payload) {
            ResetCutter();
            return 0;
        }
        m_nPayloadGot = 0;
        p = found + kFrameHeaderLen;
    }

    // Reading payload: frame after frame, each queued once the next header passes.
    for (;;) {
        const uint32_t wanted = m_CurHeader.dataLen - m_nPayloadGot;
        if (uint64_t(p) + wanted > length) {
            const uint32_t rest = length - p;
            std::memcpy(m_PendingFrame.payload.get() + m_nPayloadGot, data + p, rest);
            m_nPayloadGot += rest;
            return 1;
        }
        std::memcpy(m_PendingFrame.payload.get() + m_nPayloadGot, data + p, wanted);
        p += wanted;
        m_PendingFrame.header = m_CurHeader; // complete, held back

        if (uint64_t(p) + kFrameHeaderLen > length) {
            const uint32_t rest = length - p;
            std::memcpy(cur, data + p, rest);
            m_nPartialBytes = rest;
            m_bPartialHeader = 1;
            m_nPayloadGot = 0;
            return 1;
        }
        std::memcpy(cur, data + p, kFrameHeaderLen);
        if (!HeaderPasses(m_CurHeader)) {
            DiscardPending();
            ResetCutter();
            return 1;
        }
        if (!PushFrame(false))
            return 0;
        m_nPayloadGot = 0;
        p += kFrameHeaderLen;
    }
}

int CBuffer::InputFrame(const uint8_t* frame, uint32_t length)
{
    if (frame == nullptr)
        return 0;
    Lock lock(m_cs);
    const int checked = CheckRun(length);
    if (checked >= 0)
        return checked;
    // The cutter and whole frames share the pending frame: what the cutter held
    // or was assembling is given up.
    DiscardPending();
    ResetCutter();

    const FrameHeader header = LoadFrameHeader(frame);
    if (!IsFrameHeader(header) || uint32_t(header.dataLen + kFrameHeaderLen) != length)
        return 1;
    PayloadBlock block = AllocPayload(header.dataLen);
    if (!block)
        return 0;
    std::memcpy(block.get(), frame + kFrameHeaderLen, header.dataLen);
    m_PendingFrame.header = header;
    m_PendingFrame.payload = std::move(block);
    PushFrame(true);
    return 1;
}

bool CBuffer::PushFrame(bool wholeFrame)
{
    if (m_bFirstFrame) {
        m_FirstHeader = m_PendingFrame.header;
        m_bFirstFrame = 0;
    }
    Enqueue(std::move(m_PendingFrame));
    DiscardPending();
    if (wholeFrame)
        return true;
    // The block for the frame the current header starts.
    m_PendingFrame.payload = AllocPayload(m_CurHeader.dataLen);
    if (!m_PendingFrame.payload) {
        ResetCutter();
        return false;
    }
    return true;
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
    if (!m_hVideoSem.Wait(kTakeWaitMs)) {
        *length = 0;
        Lock lock(m_cs);
        ApplyCallbackRule();
        return 0;
    }
    Lock lock(m_cs);
    if (m_VideoList.empty()) {
        *length = 0;
        return 0;
    }
    _frame frame = std::move(m_VideoList.front());
    m_VideoList.pop_front();
    m_nBufBytes -= int32_t(kFrameHeaderLen + frame.header.dataLen);
    ApplyCallbackRule();
    if (frame.header.dataLen > kMaxVideoPayload) {
        *length = 0;
        return 0;
    }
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

int CBuffer::GetAudioFrame(FrameHeader* header, uint8_t* payload, uint32_t* length)
{
    if (header == nullptr || payload == nullptr || length == nullptr)
        return 0;
    if (!m_bOpen.load()) {
        std::this_thread::sleep_for(kClosedPause);
        return 0;
    }
    if (!m_hAudioSem.Wait(kTakeWaitMs)) {
        *length = 0;
        return 0;
    }
    Lock lock(m_cs);
    if (m_AudioList.empty()) {
        *length = 0;
        return 0;
    }
    _frame frame = std::move(m_AudioList.front());
    m_AudioList.pop_front();
    if (frame.header.dataLen > kMaxAudioPayload) {
        *length = 0;
        return 0;
    }
    *header = frame.header;
    std::memcpy(payload, frame.payload.get(), frame.header.dataLen);
    *length = frame.header.dataLen;
    return 1;
}

int CBuffer::ClearVideo()
{
    Lock lock(m_cs);
    if (!m_bOpen.load())
        return 0;
    for (const _frame& frame : m_VideoList) {
        m_hVideoSem.Wait(0);
        m_nBufBytes -= int32_t(kFrameHeaderLen + frame.header.dataLen);
    }
    m_VideoList.clear();
    return 1;
}

int CBuffer::ClearAudio()
{
    Lock lock(m_cs);
    if (!m_bOpen.load())
        return 0;
    for (size_t i = 0; i < m_AudioList.size(); ++i)
        m_hAudioSem.Wait(0);
    m_AudioList.clear();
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
