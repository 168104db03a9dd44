#pragma once
// Public test bitstreams as the player's tests use them: the stream cut into
// access units, libavcodec's own decode of those units with its default settings
// (the reference every picture is compared with), and pictures as plain bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/video/AnnexB.h"
#include "codecs/video/MivoDec.h"
#include "VideoSource.h"

namespace tavlo::conformance {

using Bytes = std::vector<uint8_t>;

// One coded picture with its parameter sets and SEI; key when it holds an IDR
// picture (H.264) or a random access picture (H.265).
struct Unit {
    Bytes bytes;
    bool key = false;
};

// A picture as tightly packed I420 bytes.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes yuv;
    bool operator==(const Picture&) const = default;
};

// The bytes of a stream kept under tests/conformance/streams; empty when missing.
Bytes ReadStream(const std::string& name);

// H.265 for names ending in .265, else H.264.
codec::StreamCodec CodecOf(const std::string& name);

// The access units of an Annex B stream.
std::vector<Unit> AccessUnits(codec::StreamCodec codec, const Bytes& stream);

// The parameter sets (VPS, SPS, PPS) of an access unit, or the unit without
// them, with start codes.
Bytes ParameterSetsOf(codec::StreamCodec codec, const Bytes& unit);
Bytes WithoutParameterSets(codec::StreamCodec codec, const Bytes& unit);

// The NAL units of an access unit, each with its start code.
std::vector<Bytes> NalUnitsOf(const Bytes& unit);

// libavcodec's decode of the units with its default settings, one packet each,
// then its end, as the ffmpeg command line decodes the stream: starting with the
// reorder delay that a first decode found (the command line's probe of the
// stream). Every picture in the order it gives them, and the most pictures it
// held back for reordering. Pictures of other formats than 8-bit 4:2:0 are left
// out and counted in `otherFormats`.
struct Reference {
    std::vector<Picture> pictures;
    int reorderDelay = 0;
    int otherFormats = 0;
};
Reference ReferenceDecode(codec::StreamCodec codec, const std::vector<Unit>& units);

// Tightly packed copies of planes: width x height luma rows `stride` apart,
// chroma rows chromaStride apart.
Picture PictureOf(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                  int stride, int chromaStride);
Picture PictureOf(const DecOutput& out);

// The access units as a video source for the recording writer.
class UnitSource : public rec::VideoSource {
public:
    UnitSource(std::vector<Unit> units, uint16_t width, uint16_t height);
    uint16_t Width() const override { return m_width; }
    uint16_t Height() const override { return m_height; }
    bool Next(rec::AccessUnit& out) override;

private:
    std::vector<Unit> m_units;
    uint16_t m_width;
    uint16_t m_height;
    size_t m_next = 0;
};

// The number of leading pictures two sequences have alike, for messages.
size_t SamePrefix(const std::vector<Picture>& a, const std::vector<Picture>& b);

} // namespace tavlo::conformance
