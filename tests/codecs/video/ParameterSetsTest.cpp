// The look at parameter sets before libavcodec reads them: the sets of real
// streams pass; a set with a picture size out of range, an H.264 scaling list
// step out of range or cut short is left out; faults that libavcodec reports
// through the decoder's own context are left to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "codecs/video/ParameterSets.h"
#include "VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tavlo::codec {
namespace {

using namespace test;

Bytes Join(const std::vector<Bytes>& units)
{
    Bytes out;
    for (const Bytes& u : units)
        out.insert(out.end(), u.begin(), u.end());
    return out;
}

// A 4 x 4 scaling list of steps: the first given, the rest 0.
void ScalingList(BitWriter& w, int32_t first)
{
    w.Bits(1, 1).Se(first);
    if (((8 + first) & 0xFF) != 0)
        for (int i = 1; i < 16; ++i)
            w.Se(0);
}

struct H264Sps {
    uint32_t profile = 100;
    uint32_t mbWidth = 22;
    uint32_t mbHeight = 18;
    uint32_t frameMbsOnly = 1;
    std::optional<int32_t> scalingStep{}; // a first scaling list with this step
    uint32_t chroma = 1;
    int cutAfterBytes = 0; // 0: whole
};

Bytes Sps(const H264Sps& s)
{
    BitWriter w({0x67});
    w.Bits(s.profile, 8).Bits(0, 8).Bits(30, 8).Ue(0);
    if (s.profile == 100) {
        w.Ue(s.chroma).Ue(0).Ue(0).Bits(0, 1);
        if (s.scalingStep) {
            w.Bits(1, 1);
            ScalingList(w, *s.scalingStep);
            w.Bits(0, 7); // the other seven lists not present
        } else {
            w.Bits(0, 1);
        }
    }
    w.Ue(0).Ue(0).Ue(0).Ue(1).Bits(0, 1); // frame numbers, order counts, references
    w.Ue(s.mbWidth - 1).Ue(s.mbHeight - 1).Bits(s.frameMbsOnly, 1);
    if (!s.frameMbsOnly)
        w.Bits(0, 1);
    w.Bits(1, 1).Bits(0, 1).Bits(0, 1); // direct 8 x 8, no cropping, no VUI
    Bytes nal = w.Done();
    if (s.cutAfterBytes > 0)
        nal.resize(4 + size_t(s.cutAfterBytes));
    return nal;
}

// A picture parameter set of sequence parameter set `sps`, with the 8 x 8
// transform and a first scaling list of the given step when one is given.
Bytes Pps(uint32_t sps, std::optional<int32_t> scalingStep)
{
    BitWriter w({0x68});
    w.Ue(0).Ue(sps).Bits(0, 2).Ue(0).Ue(0).Ue(0).Bits(0, 3).Se(0).Se(0).Se(0).Bits(1, 1).Bits(0, 2);
    if (scalingStep) {
        w.Bits(1, 1).Bits(1, 1);
        ScalingList(w, *scalingStep);
        w.Bits(0, 7);
        w.Se(0);
    }
    return w.Done();
}

struct H265Sps {
    uint32_t subLayers = 1;
    uint32_t width = 352;
    uint32_t height = 288;
    int cutAfterBytes = 0;
};

void ProfileTierLevel(BitWriter& w)
{
    w.Bits(1, 8).Bits(0x60000000, 32).Bits(0x9, 4).Bits(0, 32).Bits(0, 12);
}

Bytes Sps(const H265Sps& s)
{
    BitWriter w({0x42, 0x01});
    w.Bits(0, 4).Bits(s.subLayers - 1, 3).Bits(1, 1);
    ProfileTierLevel(w);
    w.Bits(93, 8);
    for (uint32_t i = 0; i + 1 < s.subLayers; ++i)
        w.Bits(1, 1).Bits(1, 1);
    if (s.subLayers > 1)
        for (uint32_t i = s.subLayers - 1; i < 8; ++i)
            w.Bits(0, 2);
    for (uint32_t i = 0; i + 1 < s.subLayers; ++i) {
        ProfileTierLevel(w);
        w.Bits(90, 8);
    }
    w.Ue(0).Ue(1).Ue(s.width).Ue(s.height);
    Bytes nal = w.Done();
    if (s.cutAfterBytes > 0)
        nal.resize(4 + size_t(s.cutAfterBytes));
    return nal;
}

// The last unit of an access unit (a slice), alone.
Bytes SlicesOf(const Bytes& au)
{
    const auto units = NalUnits(au);
    return units.empty() ? Bytes{} : WithStartCodes({units.back()});
}

struct SetCase : NamedCase {
    StreamCodec codec;
    std::vector<Bytes> before; // payloads given first, each kept whole
    std::vector<Bytes> units;  // of the payload looked at
    std::vector<bool> kept;    // which of them stay; empty: all
};

class ParameterSetLook : public testing::TestWithParam<SetCase> {};

TEST_P(ParameterSetLook, LeavesOutWhatLibavcodecWouldReportWithoutItsContext)
{
    const SetCase& c = GetParam();
    ParameterSetCheck check;
    for (Bytes p : c.before) {
        const Bytes whole = p;
        p.resize(check.LeaveOutUnreadable(c.codec, p.data(), p.size()));
        ASSERT_EQ(p, whole);
    }
    Bytes payload = Join(c.units);
    Bytes expected;
    for (size_t i = 0; i < c.units.size(); ++i)
        if (c.kept.empty() || c.kept[i])
            expected.insert(expected.end(), c.units[i].begin(), c.units[i].end());
    payload.resize(check.LeaveOutUnreadable(c.codec, payload.data(), payload.size()));
    EXPECT_EQ(payload, expected);
}

std::vector<SetCase> Cases()
{
    using videoenc::Chroma;
    using videoenc::Codec;
    const auto h264 = videoenc::EncodeSynthetic(Codec::H264, 352, 288, 1, 1, 25);
    const auto h264i = videoenc::EncodeSynthetic(Codec::H264, 96, 64, 1, 1, 25, 1, Chroma::k444);
    const auto h265 = videoenc::EncodeSynthetic(Codec::H265, 352, 288, 1, 1, 25);
    const auto h265b =
        videoenc::EncodeSynthetic(Codec::H265, 176, 144, 1, 1, 25, 1, Chroma::k420, 3);
    const auto first = [](const std::vector<videoenc::EncodedFrame>& f) {
        return f.empty() ? Bytes{} : f[0].data;
    };
    const auto H264 = StreamCodec::H264;
    const auto H265 = StreamCodec::H265;
    const Bytes goodSps = Sps(H264Sps{});
    const Bytes slice = SlicesOf(first(h264));
    const std::vector<bool> out = {false};
    return {
        {{"h264_encoder_key_frame"}, H264, {}, {first(h264)}, {}},
        {{"h264_encoder_444_key_frame"}, H264, {}, {first(h264i)}, {}},
        {{"h264_baseline"}, H264, {}, {Sps(H264Sps{.profile = 66})}, {}},
        {{"h264_fields"}, H264, {}, {Sps(H264Sps{.mbHeight = 9, .frameMbsOnly = 0})}, {}},
        {{"h264_largest_area"}, H264, {}, {Sps(H264Sps{.mbWidth = 512, .mbHeight = 256})}, {}},
        {{"h264_too_large"}, H264, {}, {Sps(H264Sps{.mbWidth = 1024, .mbHeight = 512})}, out},
        {{"h264_too_wide"}, H264, {}, {Sps(H264Sps{.mbWidth = 4000000})}, out},
        {{"h264_scaling_step_127"}, H264, {}, {Sps(H264Sps{.scalingStep = 127})}, {}},
        {{"h264_scaling_step_minus_128"}, H264, {}, {Sps(H264Sps{.scalingStep = -128})}, {}},
        {{"h264_scaling_step_128"}, H264, {}, {Sps(H264Sps{.scalingStep = 128})}, out},
        {{"h264_scaling_step_minus_129"}, H264, {}, {Sps(H264Sps{.scalingStep = -129})}, out},
        {{"h264_chroma_format_left_to_libavcodec"}, H264, {}, {Sps(H264Sps{.chroma = 7})}, {}},
        {{"h264_cut_short"}, H264, {}, {Sps(H264Sps{.cutAfterBytes = 4})}, out},
        {{"h264_bad_set_among_good_units"}, H264, {},
         {goodSps, Sps(H264Sps{.scalingStep = 300}), Pps(0, std::nullopt), slice},
         {true, false, true, true}},
        {{"h264_picture_set_steps"}, H264, {}, {goodSps, Pps(0, 100)}, {}},
        {{"h264_picture_set_step_out_of_range"}, H264, {}, {goodSps, Pps(0, -200)},
         {true, false}},
        {{"h264_picture_set_of_an_earlier_payload"}, H264, {goodSps}, {Pps(0, 300)}, out},
        {{"h264_picture_set_of_an_unknown_set"}, H264, {}, {Pps(3, 300)}, {}},
        {{"h264_picture_set_without_extension"}, H264, {}, {goodSps, Pps(0, std::nullopt)}, {}},
        {{"h264_slices_only"}, H264, {}, {slice}, {}},
        {{"h265_encoder_key_frame"}, H265, {}, {first(h265)}, {}},
        {{"h265_encoder_bframes_key_frame"}, H265, {}, {first(h265b)}, {}},
        {{"h265_two_sub_layers"}, H265, {}, {Sps(H265Sps{.subLayers = 2})}, {}},
        {{"h265_two_sub_layers_zero_width"}, H265, {},
         {Sps(H265Sps{.subLayers = 2, .width = 0})}, out},
        {{"h265_zero_height"}, H265, {}, {Sps(H265Sps{.height = 0})}, out},
        {{"h265_too_large"}, H265, {}, {Sps(H265Sps{.width = 16384, .height = 8192})}, out},
        {{"h265_largest_area"}, H265, {}, {Sps(H265Sps{.width = 8192, .height = 4096})}, {}},
        {{"h265_cut_short"}, H265, {}, {Sps(H265Sps{.cutAfterBytes = 10})}, out},
    };
}

INSTANTIATE_TEST_SUITE_P(Sets, ParameterSetLook, testing::ValuesIn(Cases()), CaseName());

// What libavcodec's decoder writes to stderr, through the default logger, when it
// is given these payloads without the look.
std::string BareDecoderStderr(StreamCodec codec, const std::vector<Bytes>& payloads)
{
    const AVCodec* dec = avcodec_find_decoder(codec == StreamCodec::H264 ? AV_CODEC_ID_H264
                                                                          : AV_CODEC_ID_HEVC);
    AVCodecContext* ctx = avcodec_alloc_context3(dec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    testing::internal::CaptureStderr();
    if (ctx && packet && frame && avcodec_open2(ctx, dec, nullptr) >= 0) {
        for (const Bytes& p : payloads) {
            if (av_new_packet(packet, static_cast<int>(p.size())) < 0)
                break;
            std::copy(p.begin(), p.end(), packet->data);
            avcodec_send_packet(ctx, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(ctx, frame) >= 0)
                av_frame_unref(frame);
        }
    }
    const std::string text = testing::internal::GetCapturedStderr();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return text;
}

// Sets that libavcodec would report without its context: the bare decoder writes
// to stderr; an instance leaves them out without a word. A payload of nothing but
// such a set is damaged data; a key frame whose set was left out decodes with the
// set the instance already has.
TEST(ParameterSetLook, SetsLeftOutLeaveNoMessagesAndTheInstanceGoesOn)
{
    using videoenc::Codec;
    struct Case {
        const char* name;
        Codec codec;
        Bytes bad;
    };
    const Case cases[] = {
        {"H.264 scaling step out of range", Codec::H264, Sps(H264Sps{.scalingStep = 200})},
        {"H.264 picture too large", Codec::H264, Sps(H264Sps{.mbWidth = 2048, .mbHeight = 2048})},
        {"H.265 zero width", Codec::H265, Sps(H265Sps{.width = 0})},
        {"H.265 picture too large", Codec::H265, Sps(H265Sps{.width = 65536, .height = 65536})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = videoenc::EncodeSynthetic(c.codec, 160, 96, 3, 1, 25);
        ASSERT_EQ(frames.size(), 3u);
        const bool h264 = c.codec == Codec::H264;
        const StreamCodec codec = h264 ? StreamCodec::H264 : StreamCodec::H265;
        EXPECT_NE(BareDecoderStderr(codec, {frames[0].data, c.bad}), "");

        // The second key frame with its sequence parameter set damaged.
        std::vector<Bytes> units = NalUnits(frames[1].data);
        for (Bytes& u : units)
            if ((h264 ? u[0] & 0x1F : (u[0] >> 1) & 0x3F) == (h264 ? 7 : 33))
                u.assign(c.bad.begin() + 4, c.bad.end());
        const Bytes damagedKey = WithStartCodes(units);

        testing::internal::CaptureStderr();
        Instance dec = NewInstance();
        DecOutput out;
        const int32_t key = DecodeFrame(dec.get(), frames[0].data, out);
        const int32_t alone = DecodeFrame(dec.get(), c.bad, out);
        const int32_t inKey = DecodeFrame(dec.get(), damagedKey, out);
        const int32_t next = DecodeFrame(dec.get(), frames[2].data, out);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(key, MIVO_DEC_OK);
        EXPECT_EQ(alone, MIVO_DEC_NO_PICTURE);
        EXPECT_EQ(inKey, MIVO_DEC_OK);
        EXPECT_EQ(next, MIVO_DEC_OK);
    }
}

} // namespace
} // namespace tavlo::codec
