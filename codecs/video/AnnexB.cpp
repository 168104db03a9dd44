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
constexpr int kH265LastNonVcl = 40; // suffix SEI

enum class UnitKind { Picture, Leading, Other, Unknown };

// H.264 types: 1 to 5 slices (and data partitions) of the base layer; 6 to 16
// SEI, parameter sets, delimiters, end of sequence or stream, filler and the
// extension sets; 19 to 21 slices of auxiliary pictures and of other layers or
// views, which a base-layer decoder passes over.
UnitKind H264Kind(const uint8_t* nal, size_t size)
{
    if (size < 1 || (nal[0] & 0x80) != 0)
        return UnitKind::Unknown;
    const int type = nal[0] & 0x1F;
    if (type >= 1 && type <= 5)
        return UnitKind::Picture;
    if ((type >= 6 && type <= 16) || (type >= 19 && type <= 21))
        return UnitKind::Other;
    return UnitKind::Unknown;
}

// H.265 types: 0 to 9 and 16 to 21 slices (8 and 9 RASL), 32 to 40 parameter
// sets, delimiters, end of sequence or stream, filler and SEI. Units of other
// layers are passed over by a base-layer decoder.
UnitKind H265Kind(const uint8_t* nal, size_t size)
{
    if (size < 2 || (nal[0] & 0x80) != 0 || (nal[1] & 7) == 0)
        return UnitKind::Unknown;
    const int type = (nal[0] >> 1) & 0x3F;
    const bool known = type <= 9 || (type >= 16 && type <= 21) || (type >= 32 && type <= 40);
    if (!known)
        return UnitKind::Unknown;
    const int layer = ((nal[0] & 1) << 5) | (nal[1] >> 3);
    if (layer != 0 || type >= 32)
        return UnitKind::Other;
    return type == 8 || type == 9 ? UnitKind::Leading : UnitKind::Picture;
}

} // namespace

PayloadContent ReadPayloadContent(StreamCodec codec, const uint8_t* data, size_t size)
{
    PayloadContent content;
    ForEachNalUnit(data, size, [&](const uint8_t* nal, size_t n) {
        switch (codec == StreamCodec::H265 ? H265Kind(nal, n) : H264Kind(nal, n)) {
        case UnitKind::Leading: ++content.leadingUnits; [[fallthrough]];
        case UnitKind::Picture: ++content.pictureUnits; break;
        case UnitKind::Other: ++content.otherUnits; break;
        case UnitKind::Unknown: ++content.unknownUnits; break;
        }
    });
    return content;
}

StreamCodec ParameterSetCodec(const uint8_t* data, size_t size)
{
    bool h264Sps = false;
    bool h265Vps = false;
    bool h265Sps = false;
    bool h265NonVclOnly = true;
    ForEachNalUnit(data, size, [&](const uint8_t* nal, size_t n) {
        h264Sps = h264Sps || IsH264Sps(nal, n);
        const int t = H265Type(nal, n);
        h265Vps = h265Vps || t == kH265Vps;
        h265Sps = h265Sps || t == kH265Sps;
        h265NonVclOnly = h265NonVclOnly && t >= kH265Vps && t <= kH265LastNonVcl;
    });
    // A video and a sequence parameter set together, or either of them in a
    // payload of H.265 parameter sets, SEI and delimiters only (a stream that
    // sends each parameter set on its own).
    if ((h265Vps && h265Sps) || (!h264Sps && h265NonVclOnly && (h265Vps || h265Sps)))
        return StreamCodec::H265;
    return h264Sps ? StreamCodec::H264 : StreamCodec::None;
}

} // namespace tavlo::codec
