/*
 * Groups the NAL units of an Annex B stream into access units, decodes those units with libavcodec
 * for reference pictures, and packs pictures from either decoder into the same plain layout so
 * that they compare byte by byte. AccessUnits sorts each NAL unit with KindOf and tracks where a
 * picture begins; ReferenceDecode then sends the units through one or two fresh libavcodec
 * contexts. NAL units written back out get a four-byte start code, whatever length the stream
 * used.
 */
#include "ConformanceSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "codecs/video/QuietLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tavlo::conformance {

using codec::StreamCodec;

namespace {

// First bit of a NAL unit's payload after its header: first_mb_in_slice == 0
// (H.264, an Exp-Golomb 0 is the bit 1) or first_slice_segment_in_pic_flag
// (H.265): the first slice of a picture.
bool FirstSliceOfPicture(StreamCodec codec, const uint8_t* nal, size_t n)
{
    // The payload follows a two-byte NAL header in H.265 and a one-byte header in H.264. A unit
    // with nothing after its header never counts as a first slice.
    const size_t header = codec == StreamCodec::H265 ? 2 : 1;
    return n > header && (nal[header] & 0x80) != 0;
}

enum class Kind { Slice, Prefix, Suffix };

// Slices; units that open an access unit when one has slices already (parameter
// sets, SEI, delimiters); units that end or follow within one.
Kind KindOf(StreamCodec codec, const uint8_t* nal, bool& key)
{
    key = false;
    if (codec == StreamCodec::H265) {
        const int type = (nal[0] >> 1) & 0x3F;
        // Types 16 to 23 are the random access pictures, so a CRA picture is key as well as an
        // IDR. For example, a first byte of 0x26 gives 0x26 >> 1 = 19: a slice, and key.
        if (type < 32) {
            key = type >= 16 && type <= 23;
            return Kind::Slice;
        }
        // A prefix SEI (39) belongs to the picture after it; a suffix SEI (40) falls through to
        // Suffix and stays with the picture before it.
        return type == 32 || type == 33 || type == 34 || type == 35 || type == 39 ? Kind::Prefix
                                                                                  : Kind::Suffix;
    }
    const int type = nal[0] & 0x1F;
    if (type >= 1 && type <= 5) {
        key = type == 5;
        return Kind::Slice;
    }
    return (type >= 6 && type <= 9) || (type >= 14 && type <= 18) ? Kind::Prefix : Kind::Suffix;
}

struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

} // namespace

Bytes ReadStream(const std::string& name)
{
    std::ifstream in(std::string(TAVLO_CONFORMANCE_DIR) + "/" + name, std::ios::binary);
    if (!in)
        return {};
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

StreamCodec CodecOf(const std::string& name)
{
    // The size test keeps the unsigned subtraction from wrapping on short names.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".265") == 0 ? StreamCodec::H265
                                                                           : StreamCodec::H264;
}

std::vector<Unit> AccessUnits(StreamCodec codec, const Bytes& stream)
{
    std::vector<Unit> units;
    bool open = false;     // the unit being gathered has a slice
    bool prefixed = false; // a new unit has begun with non-slice units
    codec::ForEachNalUnit(stream.data(), stream.size(), [&](const uint8_t* nal, size_t n) {
        bool key = false;
        const Kind kind = KindOf(codec, nal, key);
        // A further slice of the same picture has its first bit clear and joins the open unit.
        // With SPS, PPS, IDR slice, P slice, the first three share unit 0, because no slice was
        // there yet when the IDR slice came; the P slice, if first in its picture, starts unit 1.
        const bool starts = (kind == Kind::Prefix && open) ||
                            (kind == Kind::Slice && open && !prefixed &&
                             FirstSliceOfPicture(codec, nal, n));
        // The empty test gives the very first NAL unit a home whatever its kind, so units.back()
        // below is valid.
        if (starts || units.empty()) {
            units.emplace_back();
            open = false;
            prefixed = false;
        }
        Unit& u = units.back();
        u.bytes.insert(u.bytes.end(), {0, 0, 0, 1});
        u.bytes.insert(u.bytes.end(), nal, nal + n);
        if (kind == Kind::Slice) {
            open = true;
            prefixed = false;
            u.key = u.key || key;
        } else if (kind == Kind::Prefix) {
            prefixed = !open;
        }
    });
    return units;
}

namespace {

bool IsParameterSet(StreamCodec codec, const uint8_t* nal)
{
    if (codec == StreamCodec::H264)
        return (nal[0] & 0x1F) == 7 || (nal[0] & 0x1F) == 8;
    const int type = (nal[0] >> 1) & 0x3F;
    return type >= 32 && type <= 34;
}

// Called with true and with false, this splits a unit in two: each NAL unit lands in exactly one
// result, in its old order. SEI and delimiters go with the slices.
Bytes Select(StreamCodec codec, const Bytes& unit, bool sets)
{
    Bytes out;
    codec::ForEachNalUnit(unit.data(), unit.size(), [&](const uint8_t* nal, size_t n) {
        if (IsParameterSet(codec, nal) == sets) {
            out.insert(out.end(), {0, 0, 0, 1});
            out.insert(out.end(), nal, nal + n);
        }
    });
    return out;
}

} // namespace

Bytes ParameterSetsOf(StreamCodec codec, const Bytes& unit) { return Select(codec, unit, true); }

Bytes WithoutParameterSets(StreamCodec codec, const Bytes& unit)
{
    return Select(codec, unit, false);
}

std::vector<Bytes> NalUnitsOf(const Bytes& unit)
{
    std::vector<Bytes> out;
    codec::ForEachNalUnit(unit.data(), unit.size(), [&](const uint8_t* nal, size_t n) {
        // With four start code bytes in front, the NAL header is at index 4, where the
        // slice-dropping damage test reads it.
        Bytes b = {0, 0, 0, 1};
        b.insert(b.end(), nal, nal + n);
        out.push_back(std::move(b));
    });
    return out;
}

Picture PictureOf(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                  int stride, int chromaStride)
{
    Picture p;
    p.width = width;
    p.height = height;
    // Chroma sizes round up, so a width of 175 has 88 chroma samples a row.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    p.yuv.reserve(size_t(width) * size_t(height) + 2 * size_t(cw) * size_t(ch));
    // Only the visible width of each row is copied; row padding would make equal pictures from two
    // decoders differ.
    for (int r = 0; r < height; ++r)
        p.yuv.insert(p.yuv.end(), y + size_t(r) * size_t(stride), y + size_t(r) * size_t(stride) + width);
    for (const uint8_t* plane : {u, v})
        for (int r = 0; r < ch; ++r)
            p.yuv.insert(p.yuv.end(), plane + size_t(r) * size_t(chromaStride),
                         plane + size_t(r) * size_t(chromaStride) + cw);
    return p;
}

Picture PictureOf(const DecOutput& out)
{
    return PictureOf(out.pY, out.pU, out.pV, out.nWidth, out.nHeight, out.nStride,
                     out.nStride / 2);
}

namespace {

Reference DecodeWithDelay(StreamCodec codec, const std::vector<Unit>& units, int delay)
{
    Reference ref;
    const AVCodec* dec =
        avcodec_find_decoder(codec == StreamCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    std::unique_ptr<AVCodecContext, ContextFree> ctx(dec ? avcodec_alloc_context3(dec) : nullptr);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!ctx || !packet || !frame)
        return ref;
    codec::QuietLog(ctx.get());
    // This is the starting delay; libavcodec can raise it while decoding, which is why it is read
    // again after each packet.
    ctx->has_b_frames = delay;
    if (avcodec_open2(ctx.get(), dec, nullptr) < 0)
        return ref;
    const auto take = [&] {
        while (avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
            const AVFrame* f = frame.get();
            if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P)
                ref.pictures.push_back(PictureOf(f->data[0], f->data[1], f->data[2], f->width,
                                                 f->height, f->linesize[0], f->linesize[1]));
            else
                ++ref.otherFormats;
            av_frame_unref(frame.get());
        }
    };
    for (const Unit& u : units) {
        // libavcodec may read past the end of its input, so zeroed padding follows the data but is
        // not counted in the packet size.
        Bytes padded = u.bytes;
        padded.resize(u.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = padded.data();
        packet->size = int(u.bytes.size());
        avcodec_send_packet(ctx.get(), packet.get());
        ref.reorderDelay = std::max(ref.reorderDelay, ctx->has_b_frames);
        take();
    }
    // A null packet starts draining, which releases the pictures still held for reordering.
    avcodec_send_packet(ctx.get(), nullptr);
    take();
    return ref;
}

} // namespace

Reference ReferenceDecode(StreamCodec codec, const std::vector<Unit>& units)
{
    // As the ffmpeg command line decodes a stream: starting with the decoding
    // delay that a first look at the stream found.
    const Reference look = DecodeWithDelay(codec, units, 0);
    // A first pass that finds no delay is already the answer. Otherwise a new context starts with
    // the delay found, so the early pictures are ordered with it too.
    return look.reorderDelay == 0 ? look : DecodeWithDelay(codec, units, look.reorderDelay);
}

UnitSource::UnitSource(std::vector<Unit> units, uint16_t width, uint16_t height)
    : m_units(std::move(units)), m_width(width), m_height(height)
{
}

bool UnitSource::Next(rec::AccessUnit& out)
{
    if (m_next >= m_units.size())
        return false;
    out.bytes = m_units[m_next].bytes;
    out.key = m_units[m_next].key;
    ++m_next;
    return true;
}

size_t SamePrefix(const std::vector<Picture>& a, const std::vector<Picture>& b)
{
    // The result is also the index of the first difference, or the shorter length when one
    // sequence begins the other.
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

} // namespace tavlo::conformance
