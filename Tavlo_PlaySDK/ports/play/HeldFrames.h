#pragma once
// The frames given to the decoder whose pictures it still holds, oldest first. A
// decoder that reorders answers a frame with the picture of an earlier one (the next
// in display order); since each frame carries one picture and the two number alike,
// the picture that comes out belongs to the oldest frame still held, and the count
// the decoder keeps of what it holds says how many of the newest frames are still
// waiting. A decoder that does not reorder holds nothing: each frame's picture is its
// own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Tavlo_PlaySDK.h"

namespace tavlo {

// A frame as it waits for its picture: its header, the interval that paces the turn
// that shows the picture, and whether the picture is a key frame's.
struct HeldFrame {
    FrameHeader header{};
    int64_t iv = 0;
    bool keyPicture = false;
};

class HeldFrames {
public:
    // Above the largest picture buffer of H.264 and H.265 (16 pictures).
    static constexpr size_t kCapacity = 32;

    bool Empty() const { return m_size == 0; }
    size_t Size() const { return m_size; }
    const HeldFrame& Newest() const { return At(m_size - 1); }

    // A frame given to the decoder; when full, the oldest is forgotten.
    void Push(const HeldFrame& frame);
    void Clear() { m_size = 0; }
    // The newest frame, which the decoder did not take (a payload without a picture).
    std::optional<HeldFrame> DropNewest();
    // A frame the decoder passed over while the key frame it started at is the oldest
    // held: one of the pictures that come before that key frame in display order (an
    // open group's leading pictures, which need the group before). The key frame's
    // picture then comes in the place behind them: the oldest frame is given up and the
    // next one takes the key picture. Nothing when the oldest is no key picture.
    std::optional<HeldFrame> GiveUpLeading();

    struct Settled {
        std::optional<HeldFrame> picture; // the frame of the picture that came out
        std::optional<HeldFrame> lost;    // the newest frame whose picture will not come
    };
    // After a decode or a drain: picture when one came out, held the decoder's count of
    // frames whose pictures are still to come. The picture belongs to the frame held
    // places before the newest; older frames than that, and with no picture every frame
    // beyond the newest held, gave none and are dropped.
    Settled Settle(bool picture, int32_t held);

private:
    const HeldFrame& At(size_t i) const { return m_frames[(m_first + i) % kCapacity]; }
    // Drops the count oldest frames; the newest of them.
    std::optional<HeldFrame> DropOldest(size_t count);

    std::array<HeldFrame, kCapacity> m_frames{};
    size_t m_first = 0;
    size_t m_size = 0;
};

} // namespace tavlo
