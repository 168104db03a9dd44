#include "input/FrameCutter.h"

#include <cstring>
#include <utility>

namespace tavlo {

FrameCutter::FrameCutter(Sink sink) : m_Sink(std::move(sink)) {}

bool FrameCutter::HeaderPasses(const FrameHeader& header)
{
    return IsFrameHeader(header) && header.dataLen <= kMaxCutPayload;
}

void FrameCutter::Reset()
{
    m_State = State::Searching;
    m_CurHeader = FrameHeader{};
    m_nPayloadGot = 0;
    m_nPartialBytes = 0;
    m_PendingFrame = _frame{};
}

// A run starts where the last one stopped: inside a header, inside a payload, or
// searching. After a header is whole, the run is read frame by frame.
FrameCutter::Result FrameCutter::Cut(const uint8_t* data, uint32_t length)
{
    uint32_t p = 0;
    Step step = Step::ReadPayload;
    if (m_State == State::HeaderPending)
        step = CompleteHeader(data, p);
    else if (m_State == State::Searching)
        step = SearchHeader(data, length, p);
    if (step == Step::ReadPayload)
        step = ReadPayload(data, length, p);
    if (step == Step::LostSync)
        return Result::LostSync;
    return step == Step::NoMemory ? Result::NoMemory : Result::Cut;
}

// The run completes the header that the previous run began (a run holds at least
// 36 bytes); once it passes, the frame held back in front of it is handed on.
FrameCutter::Step FrameCutter::CompleteHeader(const uint8_t* data, uint32_t& p)
{
    const uint32_t need = kFrameHeaderLen - m_nPartialBytes;
    std::memcpy(reinterpret_cast<uint8_t*>(&m_CurHeader) + m_nPartialBytes, data, need);
    m_nPartialBytes = 0;
    p = need;
    if (!HeaderPasses(m_CurHeader)) {
        Reset(); // the rest of the run goes with the held-back frame
        return Step::Done;
    }
    if (HoldsFrame())
        HandOn();
    return StartPayload() ? Step::ReadPayload : Step::NoMemory;
}

// Looks for the next frame start code. A failed search, or a header that announces
// more than the cutter takes, discards the run: the stream is lost.
FrameCutter::Step FrameCutter::SearchHeader(const uint8_t* data, uint32_t length, uint32_t& p)
{
    uint32_t found = 0;
    if (!FindStartCode(data, length, kFrameStartCode, found)) {
        Reset();
        return Step::LostSync;
    }
    const uint32_t left = length - found;
    if (left < kFrameHeaderLen) {
        HoldPartialHeader(data + found, left);
        return Step::Done;
    }
    std::memcpy(&m_CurHeader, data + found, kFrameHeaderLen);
    if (!HeaderPasses(m_CurHeader)) {
        Reset();
        return Step::LostSync;
    }
    p = found + kFrameHeaderLen;
    return StartPayload() ? Step::ReadPayload : Step::NoMemory;
}

// Frame after frame: a completed frame is held back until the header behind it has
// arrived and passed, and is then handed on.
FrameCutter::Step FrameCutter::ReadPayload(const uint8_t* data, uint32_t length, uint32_t& p)
{
    for (;;) {
        uint8_t* const block = m_PendingFrame.payload.get();
        const uint32_t wanted = m_CurHeader.dataLen - m_nPayloadGot;
        if (uint64_t(p) + wanted > length) {
            const uint32_t rest = length - p;
            std::memcpy(block + m_nPayloadGot, data + p, rest);
            m_nPayloadGot += rest;
            return Step::Done;
        }
        std::memcpy(block + m_nPayloadGot, data + p, wanted);
        p += wanted;
        m_PendingFrame.header = m_CurHeader; // complete, held back

        if (uint64_t(p) + kFrameHeaderLen > length) {
            HoldPartialHeader(data + p, length - p);
            return Step::Done;
        }
        std::memcpy(&m_CurHeader, data + p, kFrameHeaderLen);
        p += kFrameHeaderLen;
        if (!HeaderPasses(m_CurHeader)) {
            Reset(); // the completed frame and the rest of the run are given up
            return Step::Done;
        }
        HandOn();
        if (!StartPayload())
            return Step::NoMemory;
    }
}

// The run ends inside a header: its first count bytes wait for the next run.
void FrameCutter::HoldPartialHeader(const uint8_t* bytes, uint32_t count)
{
    std::memcpy(&m_CurHeader, bytes, count);
    m_nPartialBytes = count;
    m_nPayloadGot = 0;
    m_State = State::HeaderPending;
}

// The block for the payload that m_CurHeader announces; without one the cutter
// starts over and the frame is lost.
bool FrameCutter::StartPayload()
{
    m_PendingFrame.payload = AllocPayload(m_CurHeader.dataLen);
    if (!m_PendingFrame.payload) {
        Reset();
        return false;
    }
    m_nPayloadGot = 0;
    m_State = State::ReadingPayload;
    return true;
}

void FrameCutter::HandOn()
{
    m_Sink(std::exchange(m_PendingFrame, _frame{}));
}

} // namespace tavlo
