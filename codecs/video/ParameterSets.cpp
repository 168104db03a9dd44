#include "ParameterSets.h"

#include <cstring>
#include <vector>

#include "QuietLog.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
}

namespace tavlo::codec {

namespace {

// Bits of a NAL unit's payload, emulation prevention bytes (00 00 03) removed.
class BitReader {
public:
    BitReader(const uint8_t* nal, size_t size, size_t headerBytes)
    {
        int zeros = 0;
        for (size_t i = headerBytes; i < size; ++i) {
            if (zeros >= 2 && nal[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = nal[i] == 0 ? zeros + 1 : 0;
            m_bytes.push_back(nal[i]);
        }
    }

    // False once a read has gone past the end; values read then are 0.
    bool Ok() const { return m_ok; }

    // Whether bits are left before the stop bit that ends the payload.
    bool MoreData() const
    {
        size_t len = m_bytes.size();
        while (len > 0 && m_bytes[len - 1] == 0)
            --len;
        if (len == 0)
            return false;
        const uint8_t last = m_bytes[len - 1];
        int trailing = 1;
        while (((last >> (trailing - 1)) & 1) == 0)
            ++trailing;
        return m_bit < len * 8 - size_t(trailing);
    }

    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 1 | Bit();
        return v;
    }

    // Exp-Golomb codes of up to 32 bits; a longer prefix fails the reader.
    uint32_t Ue()
    {
        int zeros = 0;
        while (m_ok && Bit() == 0) {
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        }
        return m_ok ? static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros)) : 0;
    }

    int64_t Se()
    {
        const uint32_t k = Ue();
        return (k & 1) ? int64_t{k / 2} + 1 : -int64_t{k / 2};
    }

private:
    uint32_t Bit()
    {
        if (m_bit >= m_bytes.size() * 8) {
            m_ok = false;
            return 0;
        }
        const uint32_t b = (m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1;
        ++m_bit;
        return b;
    }

    std::vector<uint8_t> m_bytes;
    size_t m_bit = 0;
    bool m_ok = true;
};

// The size the decoder would accept: libavcodec's own check, with the instances'
// limit and the width aligned as its picture buffers are, reporting nothing.
bool SizeAcceptable(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    return av_image_check_size2(FFALIGN(static_cast<unsigned>(width), 64u),
                                static_cast<unsigned>(height), kMaxPicturePixels,
                                AV_PIX_FMT_NONE, kQuietLogOffset, nullptr) >= 0;
}

bool ScalingListReadable(BitReader& r, int size)
{
    if (!r.Bits(1))
        return true;
    int last = 8;
    int next = 8;
    for (int i = 0; i < size; ++i) {
        if (next != 0) {
            const int64_t delta = r.Se();
            if (delta < -128 || delta > 127)
                return false;
            next = static_cast<int>((last + delta) & 0xFF);
        }
        if (i == 0 && next == 0)
            break;
        last = next != 0 ? next : last;
    }
    return r.Ok();
}

// The profiles whose sequence parameter sets carry the chroma format, bit
// depths and scaling matrices, as libavcodec reads them.
bool HasChromaFormat(uint32_t profile)
{
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 144:
        return true;
    default:
        return false;
    }
}

// The scaling matrices of an H.264 parameter set: six 4 x 4 lists, then 8 x 8
// lists (two, or six for 4:4:4) when the set has them.
bool ScalingMatricesReadable(BitReader& r, bool with8x8, uint32_t chroma)
{
    if (!r.Bits(1))
        return true;
    const int lists = 6 + (with8x8 ? (chroma == 3 ? 6 : 2) : 0);
    for (int i = 0; i < lists; ++i)
        if (!ScalingListReadable(r, i < 6 ? 16 : 64))
            return false;
    return true;
}

// The hypothetical reference decoder parameters of an H.264 VUI.
void SkipHrd(BitReader& r)
{
    const uint32_t count = r.Ue() + 1;
    r.Bits(8); // bit rate and buffer size scales
    for (uint32_t i = 0; i < count && i < 32 && r.Ok(); ++i) {
        r.Ue();
        r.Ue();
        r.Bits(1);
    }
    r.Bits(20); // delay and length fields
}

// The rest of an H.264 sequence parameter set from the direct inference flag:
// whether its VUI limits the reordered frames to none.
bool VuiStatesNoReorder(BitReader& r)
{
    r.Bits(1); // direct 8x8 inference
    if (r.Bits(1))
        for (int i = 0; i < 4; ++i)
            r.Ue(); // cropping
    if (!r.Bits(1))
        return false; // no VUI
    if (r.Bits(1) && r.Bits(8) == 255)
        r.Bits(32); // sample aspect ratio
    if (r.Bits(1))
        r.Bits(1); // overscan
    if (r.Bits(1)) {
        r.Bits(4); // video format, range
        if (r.Bits(1))
            r.Bits(24); // colour description
    }
    if (r.Bits(1)) {
        r.Ue(); // chroma sample locations
        r.Ue();
    }
    if (r.Bits(1)) {
        r.Bits(32); // timing
        r.Bits(32);
        r.Bits(1);
    }
    const bool nalHrd = r.Bits(1) != 0;
    if (nalHrd)
        SkipHrd(r);
    const bool vclHrd = r.Bits(1) != 0;
    if (vclHrd)
        SkipHrd(r);
    if (nalHrd || vclHrd)
        r.Bits(1); // low delay
    r.Bits(1);     // picture structure
    if (!r.Bits(1))
        return false; // no bitstream restriction
    r.Bits(1);
    for (int i = 0; i < 4; ++i)
        r.Ue(); // bytes, bits and motion vector limits
    const uint32_t reorder = r.Ue();
    return r.Ok() && reorder == 0;
}

// H.264 sequence parameter set: the syntax up to the frame size in macroblocks.
// Values that libavcodec refuses on its own (through the decoder's context) end
// the look early. Gives the set's id and facts.
bool H264SpsReadable(const uint8_t* nal, size_t size, uint32_t& id, H264SpsFacts& sps)
{
    BitReader r(nal, size, 1);
    sps.profile = r.Bits(8);
    sps.constraints = r.Bits(8);
    r.Bits(8); // level
    id = r.Ue();
    sps.chroma = 1;
    if (HasChromaFormat(sps.profile)) {
        sps.chroma = r.Ue();
        if (sps.chroma > 3)
            return r.Ok();
        if (sps.chroma == 3)
            r.Bits(1); // separate colour planes
        r.Ue();        // bit depths
        r.Ue();
        r.Bits(1); // transform bypass
        if (!ScalingMatricesReadable(r, true, sps.chroma))
            return false;
    }
    r.Ue(); // log2 of the frame number range
    const uint32_t pocType = r.Ue();
    // Order counts of type 2 follow the decoding order: nothing is reordered.
    const bool decodingOrder = pocType == 2;
    if (pocType == 0) {
        r.Ue();
    } else if (pocType == 1) {
        r.Bits(1);
        r.Se();
        r.Se();
        const uint32_t cycle = r.Ue();
        if (cycle >= 256)
            return r.Ok();
        for (uint32_t i = 0; i < cycle && r.Ok(); ++i)
            r.Se();
    } else if (pocType != 2) {
        return r.Ok();
    }
    r.Ue();    // reference frames
    r.Bits(1); // gaps in frame numbers
    const uint64_t mbWidth = uint64_t{r.Ue()} + 1;
    uint64_t mbHeight = uint64_t{r.Ue()} + 1;
    const uint32_t frameMbsOnly = r.Bits(1);
    if (!r.Ok())
        return false;
    mbHeight *= 2 - frameMbsOnly;
    if (!SizeAcceptable(16 * mbWidth, 16 * mbHeight))
        return false;
    if (!frameMbsOnly)
        r.Bits(1); // adaptive frame and field
    // The baseline profile, or a stream that keeps to its constraints (the
    // first constraint flag), has no B slices.
    const bool baseline = sps.profile == 66 || (sps.constraints & 0x80) != 0;
    sps.noReorder = VuiStatesNoReorder(r) || baseline || decodingOrder;
    return true;
}

// H.264 picture parameter set: its scaling lists, which follow the fixed part
// when the set goes on past it (and its profile allows it to).
bool H264PpsReadable(const uint8_t* nal, size_t size, const H264SpsFacts (&table)[32])
{
    BitReader r(nal, size, 1);
    r.Ue(); // picture parameter set id
    const uint32_t id = r.Ue();
    if (id >= 32 || !table[id].known)
        return r.Ok(); // refused by libavcodec as it stands
    const H264SpsFacts& sps = table[id];
    r.Bits(2);         // entropy coding, field order
    if (r.Ue() > 0)    // slice groups: not read further by libavcodec either
        r.Ue();
    r.Ue(); // reference counts
    r.Ue();
    r.Bits(3); // weighted prediction
    r.Se();    // initial quantisers, chroma offset
    r.Se();
    r.Se();
    r.Bits(3); // deblocking, constrained intra, redundant pictures
    if (!r.Ok())
        return false;
    // Sets of the baseline, main and extended profiles with one of the first
    // three constraint flags end here, whatever follows.
    const bool constrained = (sps.constraints >> 5 & 7) != 0;
    if ((sps.profile == 66 || sps.profile == 77 || sps.profile == 88) && constrained)
        return true;
    if (!r.MoreData())
        return true;
    const bool with8x8 = r.Bits(1) != 0;
    return ScalingMatricesReadable(r, with8x8, sps.chroma);
}

// The profile, tier and level of an H.265 parameter set: a general part and one
// per further sub-layer.
void SkipProfileTierLevel(BitReader& r, uint32_t subLayers)
{
    r.Bits(32); // space, tier, profile, first compatibility flags
    r.Bits(32);
    r.Bits(24); // constraint flags
    r.Bits(8);  // level
    bool profile[8] = {};
    bool level[8] = {};
    for (uint32_t i = 0; i + 1 < subLayers; ++i) {
        profile[i] = r.Bits(1) != 0;
        level[i] = r.Bits(1) != 0;
    }
    if (subLayers > 1)
        for (uint32_t i = subLayers - 1; i < 8; ++i)
            r.Bits(2);
    for (uint32_t i = 0; i + 1 < subLayers; ++i) {
        if (profile[i]) {
            r.Bits(32);
            r.Bits(32);
            r.Bits(24);
        }
        if (level[i])
            r.Bits(8);
    }
}

// H.265: the syntax up to the picture size in luma samples.
bool H265SpsReadable(const uint8_t* nal, size_t size)
{
    BitReader r(nal, size, 2);
    r.Bits(4); // video parameter set id
    const uint32_t subLayers = r.Bits(3) + 1;
    if (subLayers > 7)
        return r.Ok();
    r.Bits(1); // temporal id nesting
    SkipProfileTierLevel(r, subLayers);
    r.Ue(); // sequence parameter set id
    const uint32_t chroma = r.Ue();
    if (chroma > 3)
        return r.Ok();
    if (chroma == 3)
        r.Bits(1); // separate colour planes
    const uint64_t width = r.Ue();
    const uint64_t height = r.Ue();
    return r.Ok() && SizeAcceptable(width, height);
}

} // namespace

bool ParameterSetCheck::UnitReadable(StreamCodec codec, const uint8_t* nal, size_t n)
{
    if (codec == StreamCodec::H264) {
        const int type = nal[0] & 0x1F;
        if (type == 8)
            return H264PpsReadable(nal, n, m_h264);
        if (type != 7)
            return true;
        uint32_t id = 0;
        H264SpsFacts sps;
        if (!H264SpsReadable(nal, n, id, sps))
            return false;
        if (id < 32) {
            sps.known = true;
            m_h264[id] = sps;
            m_lastH264 = id;
        }
        return true;
    }
    const bool sps = n >= 2 && ((nal[0] >> 1) & 0x3F) == 33 && (nal[0] & 1) == 0 &&
                     (nal[1] >> 3) == 0;
    return !sps || H265SpsReadable(nal, n);
}

bool ParameterSetKey(StreamCodec codec, const uint8_t* nal, size_t size, uint32_t& key)
{
    uint32_t type = 0;
    uint32_t id = 0;
    if (codec == StreamCodec::H264) {
        if (size < 2)
            return false;
        type = nal[0] & 0x1F;
        BitReader r(nal, size, 1);
        if (type == 7) {
            r.Bits(24); // profile, constraints, level
            id = r.Ue();
        } else if (type == 8) {
            id = r.Ue();
        } else {
            return false;
        }
        if (!r.Ok())
            return false;
    } else {
        if (size < 3 || (nal[0] & 1) != 0 || (nal[1] >> 3) != 0)
            return false; // other layers
        type = (nal[0] >> 1) & 0x3F;
        BitReader r(nal, size, 2);
        if (type == 32) {
            id = r.Bits(4);
        } else if (type == 33) {
            r.Bits(4);
            const uint32_t subLayers = r.Bits(3) + 1;
            r.Bits(1);
            SkipProfileTierLevel(r, subLayers);
            id = r.Ue();
        } else if (type == 34) {
            id = r.Ue();
        } else {
            return false;
        }
        if (!r.Ok())
            return false;
    }
    if (id > 255)
        return false;
    key = type << 8 | id;
    return true;
}

size_t ParameterSetCheck::LeaveOutUnreadable(StreamCodec codec, uint8_t* data, size_t size)
{
    size_t at = FindStartCode(data, size, 0);
    if (at >= size)
        return size;
    // Each unit goes with the zero bytes and the start code before it, up to the
    // end of its own bytes (the last one to the end of the payload); bytes before
    // the first start code other than zeros stay.
    size_t from = at;
    while (from > 0 && data[from - 1] == 0)
        --from;
    size_t write = from;
    while (at < size) {
        const size_t next = FindStartCode(data, size, at + 3);
        size_t end = next;
        while (end > at + 3 && data[end - 1] == 0)
            --end;
        const size_t to = next >= size ? size : end;
        if (end == at + 3 || UnitReadable(codec, data + at + 3, end - at - 3)) {
            if (write != from)
                std::memmove(data + write, data + from, to - from);
            write += to - from;
        }
        from = to;
        at = next;
    }
    return write;
}

} // namespace tavlo::codec
