/*
 * Wraps libavcodec's x264 and x265 encoders behind a send and receive interface. The constructor
 * opens the encoder and drops the context on failure, so Ok must be checked first. Send copies a
 * picture into one reused frame and numbers it, Receive hands out a finished packet, and Flush
 * makes the encoder release what it holds. Both directions report through one error text that is
 * never cleared, which is how callers tell a failure from a plain need for more input.
 */
#include "VideoEncoder.h"

#include <cstddef>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace tavlo::videoenc {

namespace {

// Keeps the encoders' own chatter off stderr (messages are raised above every
// level that the default logger prints, yet stay below its tint bits).
constexpr int kQuietLogOffset = 100;

struct CodecContextFree {
    // The library wants the address of the pointer in order to null it; here that is the
    // parameter, and the unique_ptr drops its own copy. The two deleters below work the same way.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string AvError(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// Private options of the two wrapped encoders. Thread counts are fixed so that
// the output does not depend on the machine. Without B-frames the encoders are
// tuned for zero latency; with a fixed number of them the pattern is fixed too
// (no adaptive choice); kEncoderBFrames leaves preset and structure to the
// encoder.
bool SetEncoderOptions(AVCodecContext* ctx, Codec codec, int gop, int slices, int bframes,
                       std::string& error)
{
    const std::string g = std::to_string(gop);
    const std::string s = std::to_string(slices);
    // Equal upper and lower limits with scene-cut detection off put key frames at a fixed distance
    // of gop pictures.
    std::string params = "keyint=" + g + ":min-keyint=" + g + ":scenecut=0:";
    const char* paramsKey = nullptr;
    const char* preset = nullptr;
    if (codec == Codec::H264) {
        paramsKey = "x264-params";
        preset = "veryfast";
        // One thread per slice: slices = 4 gives threads=4 and slices=4. Repeated headers put the
        // parameter sets in front of each key frame, so decoding can start at any of them.
        params += "threads=" + s + ":sliced-threads=1:slices=" + s + ":repeat-headers=1:"
                  "annexb=1:crf=18";
    } else {
        paramsKey = "x265-params";
        preset = "ultrafast";
        params += "frame-threads=1:pools=none:repeat-headers=1:"
                  "annexb=1:info=0:crf=18:log-level=none";
    }
    // A negative count adds no bframes entry, which leaves the number to the encoder.
    if (bframes >= 0)
        params += ":bframes=" + std::to_string(bframes);
    if (bframes > 0)
        params += ":b-adapt=0";
    int err = 0;
    // Each call runs only if the one before it succeeded, so the error text names the first
    // failure. The names are those of the encoder's private options, so the context must have been
    // allocated for that encoder.
    if (bframes != kEncoderBFrames)
        err = av_opt_set(ctx->priv_data, "preset", preset, 0);
    if (err >= 0 && bframes == 0)
        err = av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    if (err >= 0)
        err = av_opt_set(ctx->priv_data, paramsKey, params.c_str(), 0);
    if (err < 0) {
        error = "encoder options: " + AvError(err);
        return false;
    }
    return true;
}

// Copies a tightly packed plane into a frame plane, upsampling by `scale` in
// both directions (1 or 2).
void CopyPlane(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstStride,
               int dstW, int dstH, int scale)
{
    for (int r = 0; r < dstH; ++r) {
        // At scale 2, destination rows 4 and 5 both read source row 2. The clamp repeats the last
        // row if the destination is larger than the scaled source.
        const int sr = r / scale < srcH ? r / scale : srcH - 1;
        const uint8_t* srow = src + static_cast<size_t>(sr) * srcW;
        uint8_t* drow = dst + static_cast<std::ptrdiff_t>(r) * dstStride;
        if (scale == 1) {
            // Reads dstW bytes from the source row, so at scale 1 the source must be at least that
            // wide; Send passes equal widths.
            std::memcpy(drow, srow, static_cast<size_t>(dstW));
        } else {
            for (int c = 0; c < dstW; ++c)
                drow[c] = srow[c / scale < srcW ? c / scale : srcW - 1];
        }
    }
}

} // namespace

struct VideoEncoder::Impl {
    Codec codec = Codec::H264;
    Chroma chroma = Chroma::k420;
    int width = 0;
    int height = 0;
    // Counts in units of the time base, 1/fps, so each picture advances it by one. Receive returns
    // it as the index.
    int64_t nextPts = 0;
    // Null after a failed Open; Ok tests just this.
    std::unique_ptr<AVCodecContext, CodecContextFree> ctx;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::string error;

    bool Open(int gop, int fps, int slices, int bframes);
    bool IsOpen();
    bool Send(const Picture& picture);
    bool Flush();
    bool Receive(EncodedFrame& out);
};

bool VideoEncoder::Impl::Open(int gop, int fps, int slices, int bframes)
{
    // Even sizes let 4:2:0 chroma cover the picture exactly.
    if (width < 16 || height < 16 || (width & 1) || (height & 1) || gop < 1 || fps < 1 ||
        slices < 1 || slices > 16 || bframes < kEncoderBFrames || bframes > 16) {
        error = "unsupported encoder settings";
        return false;
    }
    const char* name = codec == Codec::H264 ? "libx264" : "libx265";
    const AVCodec* enc = avcodec_find_encoder_by_name(name);
    if (!enc) {
        error = std::string(name) + " is not available in libavcodec";
        return false;
    }
    if (codec == Codec::H265 && (chroma != Chroma::k420 || slices != 1)) {
        error = "H.265 is offered as 4:2:0 with one slice per picture";
        return false;
    }
    ctx.reset(avcodec_alloc_context3(enc));
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!ctx || !frame || !packet) {
        error = "out of memory";
        return false;
    }
    // This and the settings below must be in place before avcodec_open2, which reads them.
    ctx->log_level_offset = kQuietLogOffset;
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = chroma == Chroma::k420 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->gop_size = gop;
    ctx->max_b_frames = bframes; // -1: the encoder's own choice
    ctx->thread_count = 1;       // the per-encoder options fix the real thread use
    if (!SetEncoderOptions(ctx.get(), codec, gop, slices, bframes, error))
        return false;
    int err = avcodec_open2(ctx.get(), enc, nullptr);
    if (err < 0) {
        error = std::string("cannot open ") + name + ": " + AvError(err);
        return false;
    }
    // av_frame_get_buffer sizes the planes from these three fields. With alignment 0 the library
    // picks the row stride, which may exceed the width, so copies have to go by linesize.
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    err = av_frame_get_buffer(frame.get(), 0);
    if (err < 0) {
        error = "frame buffer: " + AvError(err);
        return false;
    }
    return true;
}

bool VideoEncoder::Impl::IsOpen()
{
    if (ctx && avcodec_is_open(ctx.get()))
        return true;
    // Keeps the reason that Open recorded; the general text is used only when there is none.
    if (error.empty())
        error = "encoder not open";
    return false;
}

bool VideoEncoder::Impl::Send(const Picture& picture)
{
    if (!IsOpen())
        return false;
    // CopyPlane trusts these sizes and reads the planes without checks of its own, so a mismatch
    // must stop here.
    if (picture.width != width || picture.height != height ||
        picture.y.size() != static_cast<size_t>(width) * height ||
        picture.u.size() != static_cast<size_t>(picture.ChromaWidth()) * picture.ChromaHeight() ||
        picture.v.size() != picture.u.size()) {
        error = "picture does not match the encoder's size";
        return false;
    }
    // The encoder may still hold a reference to the previous picture's buffer. In that case this
    // call gives the frame a new one, so the data pointers must be read only after it.
    int err = av_frame_make_writable(frame.get());
    if (err < 0) {
        error = "frame buffer: " + AvError(err);
        return false;
    }
    const int cw = picture.ChromaWidth();
    const int ch = picture.ChromaHeight();
    // Source pictures are 4:2:0, so for 4:4:4 each chroma sample is doubled in both directions.
    const int scale = chroma == Chroma::k420 ? 1 : 2;
    CopyPlane(picture.y.data(), width, height, frame->data[0], frame->linesize[0], width,
              height, 1);
    const int dstCw = chroma == Chroma::k420 ? cw : width;
    const int dstCh = chroma == Chroma::k420 ? ch : height;
    CopyPlane(picture.u.data(), cw, ch, frame->data[1], frame->linesize[1], dstCw, dstCh, scale);
    CopyPlane(picture.v.data(), cw, ch, frame->data[2], frame->linesize[2], dstCw, dstCh, scale);
    frame->pts = nextPts++;

    err = avcodec_send_frame(ctx.get(), frame.get());
    if (err < 0) {
        error = "encode: " + AvError(err);
        return false;
    }
    return true;
}

bool VideoEncoder::Impl::Flush()
{
    if (!IsOpen())
        return false;
    // A null frame starts draining, after which the encoder takes no more pictures. AVERROR_EOF
    // means draining had already begun, so a second Flush still succeeds.
    const int err = avcodec_send_frame(ctx.get(), nullptr);
    if (err < 0 && err != AVERROR_EOF) {
        error = "flush: " + AvError(err);
        return false;
    }
    return true;
}

bool VideoEncoder::Impl::Receive(EncodedFrame& out)
{
    out = EncodedFrame{};
    if (!IsOpen())
        return false;
    const int err = avcodec_receive_packet(ctx.get(), packet.get());
    // No packet for now, or none left after a flush. Neither is a failure, so the error text is
    // not touched.
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
        return false;
    if (err < 0) {
        error = "encode: " + AvError(err);
        return false;
    }
    out.data.assign(packet->data, packet->data + packet->size);
    out.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    out.width = width;
    out.height = height;
    // The number of the picture as it was sent. With B-frames packets come in decode order, so
    // these numbers need not rise steadily.
    out.index = static_cast<int>(packet->pts);
    // The bytes were copied above; this releases the packet's buffer and leaves the packet ready
    // for the next call.
    av_packet_unref(packet.get());
    return true;
}

VideoEncoder::VideoEncoder(Codec codec, int width, int height, int gop, int fps, int slices,
                           Chroma chroma, int bframes)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->codec = codec;
    m_impl->chroma = chroma;
    m_impl->width = width;
    m_impl->height = height;
    // Open can fail after the context was allocated, so it is dropped here to make Ok false. The
    // error text stays readable.
    if (!m_impl->Open(gop, fps, slices, bframes))
        m_impl->ctx.reset();
}

// Defined here because destroying the implementation needs its complete type.
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::Ok() const { return m_impl->ctx != nullptr; }

const std::string& VideoEncoder::Error() const { return m_impl->error; }

// One picture in, one out, which suits an encoder without B-frames. If the picture is held back,
// the result is false although the encoder has accepted it, and the message set below then
// remains.
bool VideoEncoder::Encode(const Picture& picture, EncodedFrame& out)
{
    out = EncodedFrame{};
    if (!m_impl->Send(picture))
        return false;
    if (m_impl->Receive(out))
        return true;
    if (m_impl->error.empty())
        m_impl->error = "encoder held the picture back";
    return false;
}

bool VideoEncoder::Send(const Picture& picture) { return m_impl->Send(picture); }

bool VideoEncoder::Flush() { return m_impl->Flush(); }

bool VideoEncoder::Receive(EncodedFrame& out) { return m_impl->Receive(out); }

std::vector<EncodedFrame> EncodeSynthetic(Codec codec, int width, int height, int count,
                                          int gop, int fps, int slices, Chroma chroma,
                                          int bframes)
{
    std::vector<EncodedFrame> frames;
    VideoEncoder enc(codec, width, height, gop, fps, slices, chroma, bframes);
    if (!enc.Ok())
        return frames;
    EncodedFrame f;
    // Empties the encoder after each picture and reports whether it stopped for want of input
    // (true) or through an error (false). Moving from f is fine because Receive resets it first.
    auto drain = [&] {
        while (enc.Receive(f))
            frames.push_back(std::move(f));
        return enc.Error().empty();
    };
    // i is both the index drawn into the picture and, through the send order, the index on its
    // packet, so a decoded picture can be matched to its source.
    for (int i = 0; i < count; ++i)
        if (!enc.Send(SyntheticPicture(width, height, i)) || !drain())
            return {};
    // All or nothing: a result that lacks even one picture is thrown away. A negative count is
    // treated as 0.
    if (!enc.Flush() || !drain() || frames.size() != static_cast<size_t>(count > 0 ? count : 0))
        return {};
    return frames;
}

std::vector<uint8_t> JoinStream(const std::vector<EncodedFrame>& frames)
{
    std::vector<uint8_t> stream;
    for (const EncodedFrame& f : frames)
        stream.insert(stream.end(), f.data.begin(), f.data.end());
    // Plain joining gives a playable stream because Annex B units carry their own start codes. The
    // frames must stay in the order in which they were received.
    return stream;
}

} // namespace tavlo::videoenc
