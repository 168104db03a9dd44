// Streams whose parameter sets come once, damaged as a lossy network delivers
// them (16 flipped bytes in a frame, one of its slices lost, the frame cut
// short), through the decoder wrapper as the play thread uses it (a frame that
// fails replaces the instance) and drained at the end: at least all but one of
// the pictures libavcodec gives from the same bytes, and from the next key
// frame on the very same pictures.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "ConformanceSupport.h"
#include "VideoEncoder.h"
#include "decode/CVideoDecoder.h"

namespace tavlo::conformance {
namespace {

using codec::StreamCodec;

std::vector<Picture> ThroughTheWrapper(const std::vector<Unit>& units)
{
    std::vector<Picture> pictures;
    CVideoDecoder dec;
    PictureView pic;
    const auto take = [&] {
        pictures.push_back(PictureOf(pic.pY, pic.pU, pic.pV, pic.nWidth, pic.nHeight, pic.nStride,
                                     pic.ChromaStride()));
    };
    for (const Unit& u : units)
        if (dec.Decode(u.bytes.data(), int32_t(u.bytes.size()), pic) == DecodeResult::Picture)
            take();
    while (dec.Drain(pic) == DecodeResult::Picture)
        take();
    dec.DestroyInstance();
    return pictures;
}

// 16 bytes inverted, spread over the second half of the unit.
Bytes Flipped(const Bytes& unit)
{
    Bytes out = unit;
    const size_t half = out.size() / 2;
    for (size_t i = 0; i < 16; ++i)
        out[half + i * (out.size() - half) / 16] ^= 0xFF;
    return out;
}

// The unit without its slice `lost` (counted among its slices from 0).
Bytes SliceLost(StreamCodec codec, const Bytes& unit, size_t lost)
{
    Bytes out;
    size_t slice = 0;
    for (const Bytes& nal : NalUnitsOf(unit)) {
        const int type = codec == StreamCodec::H264 ? nal[4] & 0x1F : (nal[4] >> 1) & 0x3F;
        const bool isSlice = codec == StreamCodec::H264 ? type >= 1 && type <= 5 : type < 32;
        if (isSlice && slice++ == lost)
            continue;
        out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
}

Bytes CutShort(const Bytes& unit) { return Bytes(unit.begin(), unit.begin() + long(unit.size() / 2)); }

// A 2-slice H.264 stream from the fixture encoder, its sets in its first unit
// only, a key frame every 25.
std::vector<Unit> TwoSliceStream()
{
    const auto frames = videoenc::EncodeSynthetic(videoenc::Codec::H264, 320, 192, 60, 25, 25, 2);
    std::vector<Unit> units;
    for (size_t i = 0; i < frames.size(); ++i)
        units.push_back({i == 0 ? frames[i].data
                                : WithoutParameterSets(StreamCodec::H264, frames[i].data),
                         frames[i].key});
    return units;
}

struct DamageCase {
    const char* name;
    const char* file; // empty: the fixture encoder's two-slice stream
    size_t damaged;   // the unit damaged
    std::function<Bytes(StreamCodec, const Bytes&)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedStreams : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedStreams, AllButOnePictureAndTheSameFromTheNextKeyFrame)
{
    const DamageCase& c = GetParam();
    const StreamCodec codec = *c.file ? CodecOf(c.file) : StreamCodec::H264;
    std::vector<Unit> units;
    if (*c.file) {
        const Bytes stream = ReadStream(c.file);
        ASSERT_FALSE(stream.empty()) << c.file;
        units = AccessUnits(codec, stream);
    } else {
        units = TwoSliceStream();
    }
    ASSERT_GT(units.size(), c.damaged);
    for (size_t i = 1; i < units.size(); ++i)
        ASSERT_TRUE(ParameterSetsOf(codec, units[i].bytes).empty()) << "sets again in " << i;
    const Bytes damaged = c.damage(codec, units[c.damaged].bytes);
    ASSERT_NE(damaged, units[c.damaged].bytes);
    units[c.damaged].bytes = damaged;
    size_t nextKey = c.damaged + 1;
    while (nextKey < units.size() && !units[nextKey].key)
        ++nextKey;

    const Reference ref = ReferenceDecode(codec, units);
    ASSERT_GE(ref.pictures.size(), units.size() - 1);
    const std::vector<Picture> ours = ThroughTheWrapper(units);
    EXPECT_GE(ours.size() + 1, ref.pictures.size());
    // Each unit holds one picture: from the key frame on, the last pictures.
    const size_t tail = units.size() - nextKey;
    ASSERT_GE(ours.size(), tail);
    for (size_t i = 1; i <= tail; ++i)
        EXPECT_TRUE(ours[ours.size() - i] == ref.pictures[ref.pictures.size() - i])
            << "picture " << units.size() - i;
}

Bytes FlipIt(StreamCodec, const Bytes& u) { return Flipped(u); }
Bytes CutIt(StreamCodec, const Bytes& u) { return CutShort(u); }
Bytes LoseFirst(StreamCodec codec, const Bytes& u) { return SliceLost(codec, u, 0); }
Bytes LoseSecond(StreamCodec codec, const Bytes& u) { return SliceLost(codec, u, 1); }

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedStreams,
    testing::Values(DamageCase{"one_slice_16_bytes_flipped", "MIDR_MW_D.264", 10, FlipIt},
                    DamageCase{"one_slice_cut_short", "MIDR_MW_D.264", 10, CutIt},
                    DamageCase{"one_slice_key_frame_cut_short", "MIDR_MW_D.264", 60, CutIt},
                    DamageCase{"three_slices_one_lost", "SVA_Base_B.264", 5, LoseSecond},
                    DamageCase{"two_slices_16_bytes_flipped", "", 10, FlipIt},
                    DamageCase{"two_slices_first_lost", "", 10, LoseFirst},
                    DamageCase{"two_slices_second_lost", "", 10, LoseSecond},
                    DamageCase{"two_slices_cut_short", "", 10, CutIt},
                    DamageCase{"h265_16_bytes_flipped", "b_qcif_10f.265", 3, FlipIt},
                    DamageCase{"h265_cut_short", "b_qcif_10f.265", 3, CutIt}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tavlo::conformance
