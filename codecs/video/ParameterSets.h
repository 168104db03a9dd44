#pragma once
// A first look at the parameter sets of a payload before libavcodec reads them.
// libavcodec reports some faults of a damaged set (an impossible picture size,
// a scaling list step out of range) through a log context of its own or none,
// where the decoder's context cannot quiet the report; such a set is left out
// here, before it is read, as libavcodec would leave it out.

#include <cstddef>
#include <cstdint>

#include "AnnexB.h"

namespace tavlo::codec {

// The player shows at most 4096 x 2048; pictures up to four times that area still
// decode (and are refused by the player's checks), larger ones are not allocated.
inline constexpr int64_t kMaxPicturePixels = int64_t{4096} * 2048 * 4;

// What the scaling lists of an H.264 picture parameter set depend on, from the
// sequence parameter set it names.
struct H264SpsFacts {
    bool known = false;
    uint32_t profile = 0;
    uint32_t constraints = 0; // the byte of constraint flags
    uint32_t chroma = 1;      // chroma format
    // The set states that pictures come out in decoding order: the baseline
    // profile or its constraints, order counts of type 2, or a bitstream
    // restriction of no reordered frames.
    bool noReorder = false;
};

// The parameter sets one instance has taken, as far as the look needs them.
class ParameterSetCheck {
public:
    // Leaves out of the payload (in place; read as codec units) every parameter
    // set that gives a picture size out of range, has a scaling list step out of
    // range (H.264), or ends before these are read: libavcodec would leave it out
    // too, but report it. Returns the payload's new length. The sequence
    // parameter sets kept are remembered for the picture parameter sets that
    // follow.
    size_t LeaveOutUnreadable(StreamCodec codec, uint8_t* data, size_t size);

    // The facts of the H.264 sequence parameter set kept last, if any.
    const H264SpsFacts* LastH264Sps() const { return m_lastH264 < 32 ? &m_h264[m_lastH264] : nullptr; }

private:
    bool UnitReadable(StreamCodec codec, const uint8_t* nal, size_t size);

    H264SpsFacts m_h264[32]; // by sequence parameter set id
    uint32_t m_lastH264 = 32;
};

// Which parameter set a NAL unit is: its kind and id in one number (the unit's
// type above the id), for VPS, SPS and PPS of either codec. False for other
// units and for sets whose id cannot be read.
bool ParameterSetKey(StreamCodec codec, const uint8_t* nal, size_t size, uint32_t& key);

} // namespace tavlo::codec
