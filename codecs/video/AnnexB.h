#pragma once
// Annex B byte streams: NAL units between start codes, and which codec the
// parameter sets of an access unit belong to.

#include <cstddef>
#include <cstdint>

namespace tavlo::codec {

enum class StreamCodec { None, H264, H265 };

// Calls fn(nal, size) for every NAL unit of data (the bytes after each start code
// 00 00 01, up to the next start code or the end, trailing zero bytes of a
// four-byte start code excluded). Empty units are skipped.
template <class Fn>
void ForEachNalUnit(const uint8_t* data, size_t size, Fn&& fn);

// H.265 when the unit carries an H.265 video and sequence parameter set, or one
// of them among H.265 parameter sets, SEI and delimiters only; else H.264 when it
// carries an H.264 sequence parameter set; else None.
StreamCodec ParameterSetCodec(const uint8_t* data, size_t size);

// Position of the first start code at or after `from`, or `size` when none.
size_t FindStartCode(const uint8_t* data, size_t size, size_t from);

// What the NAL units of an access unit hold, read as units of one codec.
struct PayloadContent {
    int pictureUnits = 0;   // slices of a picture of the base layer
    int leadingUnits = 0;   // of those, H.265 RASL slices, which a decoder that
                            // started at the random access point before them skips
    int otherUnits = 0;     // units without a picture: parameter sets, SEI,
                            // delimiters, end of sequence, filler, other layers
    int unknownUnits = 0;   // reserved or unspecified types, forbidden bit set

    // Parameter sets, SEI and the like, and nothing the codec does not know.
    bool HoldsNoPicture() const { return pictureUnits == 0 && otherUnits > 0 && unknownUnits == 0; }
};

// The content of data read as codec (H264 or H265) units.
PayloadContent ReadPayloadContent(StreamCodec codec, const uint8_t* data, size_t size);

template <class Fn>
void ForEachNalUnit(const uint8_t* data, size_t size, Fn&& fn)
{
    size_t sc = FindStartCode(data, size, 0);
    while (sc < size) {
        const size_t begin = sc + 3;
        const size_t next = FindStartCode(data, size, begin);
        size_t end = next;
        while (end > begin && data[end - 1] == 0)
            --end;
        if (end > begin)
            fn(data + begin, end - begin);
        sc = next;
    }
}

} // namespace tavlo::codec
