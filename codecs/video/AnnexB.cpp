#include "AnnexB.h"

#include <cstring>

namespace tavlo::codec {

size_t FindStartCode(const uint8_t* data, size_t size, size_t from)
{
    if (size < 3)
        return size;
    for (size_t i = from; i + 2 < size;) {
        const void* hit = std::memchr(data + i + 2, 1, size - i - 2);
        if (!hit)
            return size;
        const size_t one = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
        if (data[one - 1] == 0 && data[one - 2] == 0)
            return one - 2;
        i = one - 1;
    }
    return size;
}

namespace {

// H.264 header: forbidden bit, two bits nal_ref_idc, five bits type. A sequence
// parameter set is type 7 and always has a non-zero nal_ref_idc.
bool IsH264Sps(const uint8_t* nal, size_t size)
{
    return size >= 4 && (nal[0] & 0x80) == 0 && (nal[0] & 0x1F) == 7 && (nal[0] & 0x60) != 0;
}

// H.265 header: forbidden bit, six bits type, six bits layer, three bits
// temporal id plus one (never 0). Parameter sets of the base layer only.
int H265Type(const uint8_t* nal, size_t size)
{
    if (size < 3 || (nal[0] & 0x80) != 0)
        return -1;
    const int layer = ((nal[0] & 1) << 5) | (nal[1] >> 3);
    if (layer != 0 || (nal[1] & 7) == 0)
        return -1;
    return (nal[0] >> 1) & 0x3F;
}

constexpr int kH265Vps = 32;
constexpr int kH265Sps = 33;

} // namespace

StreamCodec ParameterSetCodec(const uint8_t* data, size_t size)
{
    bool h264Sps = false;
    bool h265Vps = false;
    bool h265Sps = false;
    ForEachNalUnit(data, size, [&](const uint8_t* nal, size_t n) {
        h264Sps = h264Sps || IsH264Sps(nal, n);
        const int t = H265Type(nal, n);
        h265Vps = h265Vps || t == kH265Vps;
        h265Sps = h265Sps || t == kH265Sps;
    });
    if (h265Vps && h265Sps)
        return StreamCodec::H265;
    return h264Sps ? StreamCodec::H264 : StreamCodec::None;
}

} // namespace tavlo::codec
