#pragma once
// Cuts runs of stream bytes of any boundaries into frames at their headers. A frame
// is handed on only once the header behind it has arrived and passed the check, so
// the cutter runs one frame behind its input.

#include <cstdint>
#include <functional>

#include "input/FrameFormat.h"

namespace tavlo {

class FrameCutter {
public:
    // - Searching: no current header; nothing is pending;
    // - ReadingPayload: the current header passed the check and part of its payload
    //   is in the pending frame's block;
    // - HeaderPending: the last run ended inside a header; the pending frame, when it
    //   has a block, is complete and held back until that header passes.
    enum class State { Searching, ReadingPayload, HeaderPending };
    // How a run ends: cut; cut after the search lost the stream (no start code in the
    // rest of the run, or a header it found announcing more than the cutter takes);
    // or stopped for want of a payload block.
    enum class Result { Cut, LostSync, NoMemory };
    // Takes each complete frame, in stream order.
    using Sink = std::function<void(_frame&&)>;

    explicit FrameCutter(Sink sink);
    FrameCutter(const FrameCutter&) = delete;
    FrameCutter& operator=(const FrameCutter&) = delete;

    // A run of at least kFrameHeaderLen bytes; it starts where the last one stopped.
    Result Cut(const uint8_t* data, uint32_t length);
    // Back to Searching; a frame held back or being filled is given up.
    void Reset();
    State GetState() const { return m_State; }

    // The magic of a frame header and a payload of at most kMaxCutPayload bytes.
    static bool HeaderPasses(const FrameHeader& header);

private:
    // How a step ends: on with the payload from the position reached, the run done
    // with (taken, or the rest of it discarded), the stream lost, or no payload block.
    enum class Step { ReadPayload, Done, LostSync, NoMemory };

    Step CompleteHeader(const uint8_t* data, uint32_t& p);
    Step SearchHeader(const uint8_t* data, uint32_t length, uint32_t& p);
    Step ReadPayload(const uint8_t* data, uint32_t length, uint32_t& p);
    void HoldPartialHeader(const uint8_t* bytes, uint32_t count);
    bool StartPayload();
    void HandOn();
    // In HeaderPending: a completed frame waits for the header being received (a
    // header found by the search has no frame in front of it).
    bool HoldsFrame() const { return m_PendingFrame.payload != nullptr; }

    Sink m_Sink;
    State m_State = State::Searching;
    FrameHeader m_CurHeader{};
    _frame m_PendingFrame;
    uint32_t m_nPayloadGot = 0;
    uint32_t m_nPartialBytes = 0;
};

} // namespace tavlo
