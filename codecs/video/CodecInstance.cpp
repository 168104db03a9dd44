#include "CodecInstance.h"

#include "ParameterSets.h"
#include "QuietLog.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace tavlo::codec {

namespace {


constexpr int kMaxThreads = 16;

// More decoded pictures than a decoder can hold for reordering: older ones are
// dropped should a stream ever give that many at once.
constexpr size_t kMaxReady = 32;

AVCodecID CodecId(StreamCodec codec)
{
    return codec == StreamCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
}

// Picture size announced by the access unit, from libavcodec's parser; 0 x 0
// when it carries no slice.
void ProbeSize(StreamCodec codec, const uint8_t* padded, size_t len, int& width, int& height)
{
    width = height = 0;
    const AVCodec* dec = avcodec_find_decoder(CodecId(codec));
    AVCodecParserContext* parser = av_parser_init(CodecId(codec));
    AVCodecContext* scratch = dec ? avcodec_alloc_context3(dec) : nullptr;
    QuietLog(scratch);
    if (parser && scratch) {
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser, scratch, &out, &outSize, padded, static_cast<int>(len),
                         AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        width = parser->width;
        height = parser->height;
    }
    avcodec_free_context(&scratch);
    if (parser)
        av_parser_close(parser);
}

// A picture that can be handed out as it is: I420 with chroma rows half the luma
// stride apart.
bool IsPlayerLayout(const AVFrame* f)
{
    const bool i420 = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P;
    return i420 && f->linesize[0] > 0 && (f->linesize[0] & 1) == 0 &&
           f->linesize[1] == f->linesize[0] / 2 && f->linesize[2] == f->linesize[1] &&
           f->data[0] && f->data[1] && f->data[2];
}

bool IsKeyPicture(const AVFrame* f)
{
#ifdef AV_FRAME_FLAG_KEY
    return (f->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return f->key_frame != 0;
#endif
}

// The full-range formats have the layout of their video-range twins; the samples
// are handed on as they are.
AVPixelFormat LayoutFormat(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: return static_cast<AVPixelFormat>(format);
    }
}

} // namespace

int DecoderThreadCount(int width, int height)
{
    const int machine = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                   kMaxThreads);
    const int64_t full = int64_t{1920} * 1080;
    const int64_t area = int64_t{std::max(width, 0)} * std::max(height, 0);
    if (area >= full || area == 0)
        return machine;
    return static_cast<int>(std::clamp<int64_t>((machine * area + full - 1) / full, 1, machine));
}

void CodecInstance::AlignedFree::operator()(uint8_t* p) const { av_free(p); }

void CodecInstance::FrameFree::operator()(AVFrame* f) const { av_frame_free(&f); }

CodecInstance::CodecInstance() = default;

CodecInstance::~CodecInstance()
{
    sws_freeContext(m_sws);
    m_ready.clear();
    m_picture.reset();
    av_buffer_unref(&m_packetBuf);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_ctx);
}

int CodecInstance::GetBuffer(AVCodecContext* ctx, AVFrame* frame, int flags)
{
    ++static_cast<CodecInstance*>(ctx->opaque)->m_buffers;
    return avcodec_default_get_buffer2(ctx, frame, flags);
}

int32_t CodecInstance::Open(const uint8_t* padded, size_t len, const PayloadContent& content)
{
    const AVCodec* dec = avcodec_find_decoder(CodecId(m_codec));
    if (!dec)
        return MIVO_DEC_NO_STREAM;
    // The size from the sets kept and the payload together: the sets may have
    // come in payloads of their own.
    std::vector<uint8_t> probe = m_store.Payload();
    probe.insert(probe.end(), padded, padded + len);
    probe.resize(probe.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    int width = 0;
    int height = 0;
    ProbeSize(m_codec, probe.data(), probe.size() - AV_INPUT_BUFFER_PADDING_SIZE, width, height);

    m_ctx = avcodec_alloc_context3(dec);
    if (!m_ctx)
        return MIVO_DEC_OUT_OF_MEMORY;
    QuietLog(m_ctx);
    // libavcodec's default decoding otherwise: damage concealed, not refused;
    // pictures reordered as far as the stream needs. A stream whose sets state
    // that it never reorders gets each picture in the call of its frame. An H.264
    // stream that states no limit starts with a delay of one picture, as the
    // ffmpeg command line decodes one that its probe found B-frames in: without
    // it the decoder finds the reordering only once a picture that comes before
    // the one it has given out is decoded, and drops that picture.
    // Frame threads delay every picture by a frame per thread; the caller asks
    // for them only where nobody waits for the picture of the frame just read.
    // They ignore the low-delay flag's promise, so it is not given with them.
    m_frameThreads = m_wantFrameThreads;
    if (m_codec == StreamCodec::H264) {
        const H264SpsFacts* sps = m_sets.LastH264Sps();
        if (sps && sps->noReorder) {
            if (!m_frameThreads)
                m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        } else {
            m_ctx->has_b_frames = 1;
        }
    }
    if (m_frameThreads) {
        // FFmpeg's default count for frame threads.
        m_ctx->thread_type = FF_THREAD_FRAME;
        m_ctx->thread_count = 0;
    } else {
        // Otherwise slice threads for H.264 only when a picture has several
        // slices: they gain nothing on one, and the H.264 decoder conceals no
        // damage while it uses them.
        m_ctx->thread_type = FF_THREAD_SLICE;
        const bool oneSlice = m_codec == StreamCodec::H264 && content.pictureUnits <= 1;
        m_ctx->thread_count = oneSlice ? 1 : DecoderThreadCount(width, height);
    }
    m_ctx->max_pixels = kMaxPicturePixels;
    m_ctx->opaque = this;
    // Frame threads keep libavcodec's own allocator: they would otherwise stop the
    // calling thread at every frame until the frame's thread has its buffer.
    if (!m_frameThreads)
        m_ctx->get_buffer2 = GetBuffer;
    if (avcodec_open2(m_ctx, dec, nullptr) < 0) {
        avcodec_free_context(&m_ctx);
        return MIVO_DEC_NO_STREAM;
    }
    return MIVO_DEC_OK;
}

// The parameter sets kept so far, to a decoder just opened: they may have come
// in payloads before it, or to an instance before it.
int32_t CodecInstance::SendKeptSets()
{
    const std::vector<uint8_t> sets = m_store.Payload();
    if (sets.empty())
        return MIVO_DEC_OK;
    AVBufferRef* buf = av_buffer_alloc(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!buf)
        return MIVO_DEC_OUT_OF_MEMORY;
    std::memcpy(buf->data, sets.data(), sets.size());
    std::memset(buf->data + sets.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->buf = buf;
    m_packet->data = buf->data;
    m_packet->size = static_cast<int>(sets.size());
    m_ctx->skip_frame = AVDISCARD_NONREF;
    avcodec_send_packet(m_ctx, m_packet);
    m_ctx->skip_frame = AVDISCARD_DEFAULT;
    av_packet_unref(m_packet);
    return MIVO_DEC_OK;
}

// Copies the payload into a buffer with libavcodec's zeroed padding behind it,
// so that no reader ever goes past the caller's bytes.
bool CodecInstance::FillPacket(const uint8_t* data, size_t len)
{
    const size_t need = len + AV_INPUT_BUFFER_PADDING_SIZE;
    if (m_packetBuf && (static_cast<size_t>(m_packetBuf->size) < need ||
                        !av_buffer_is_writable(m_packetBuf)))
        av_buffer_unref(&m_packetBuf);
    if (!m_packetBuf) {
        m_packetBuf = av_buffer_alloc(std::max<size_t>(need, 64 * 1024));
        if (!m_packetBuf)
            return false;
    }
    std::memcpy(m_packetBuf->data, data, len);
    std::memset(m_packetBuf->data + len, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return true;
}

// Takes every picture the decoder gives back after the frame just sent (number
// `frame`), in display order, concealed damage and all, as libavcodec's default
// decoding gives them. Left out: a picture without a size, and an H.265 picture
// before the instance's first random access picture, whose references the
// decoder has made up in grey (the H.264 decoder itself gives no picture before
// its recovery point). MIVO_DEC_NO_PICTURE when the picture left out is the
// frame's own.
int32_t CodecInstance::Receive(int64_t frame)
{
    bool lost = false;
    for (;;) {
        Frame next(av_frame_alloc());
        if (!next)
            return MIVO_DEC_OUT_OF_MEMORY;
        if (avcodec_receive_frame(m_ctx, next.get()) < 0)
            break;
        const AVFrame* f = next.get();
        ComeOut(f);
        const bool beforeKey = m_codec == StreamCodec::H265 && !m_seenKey && !IsKeyPicture(f);
        if (f->width < 1 || f->height < 1 || beforeKey) {
            lost = lost || f->pts == frame;
            continue;
        }
        m_seenKey = true;
        m_ready.push_back(std::move(next));
        if (m_ready.size() > kMaxReady)
            m_ready.pop_front();
    }
    return lost ? MIVO_DEC_NO_PICTURE : MIVO_DEC_OK;
}

// The decoder took the frame and has no picture to give. Not yet, when the frame
// holds no picture (parameter sets, SEI, delimiters), when its picture is held
// for reordering within the decoder's delay, or when it holds only leading
// pictures that the decoder skips because it started at the random access point
// they depend on. Otherwise the frame's picture was lost. When more frames are
// inside than the delay allows, the oldest are lost (pictures the decoder let go
// of without giving them, such as those before its recovery point); the frame
// fails when it is one of them.
int32_t CodecInstance::NothingToHandOut(const PayloadContent& content, bool begun, int64_t frame)
{
    if (content.pictureUnits == 0)
        return content.HoldsNoPicture() ? MIVO_DEC_NO_PICTURE_YET : MIVO_DEC_NO_PICTURE;
    if (begun) {
        // Frame threads hold a frame more per thread beyond the first.
        const int threadDelay = m_frameThreads ? std::max(m_ctx->thread_count - 1, 0) : 0;
        const size_t delay = static_cast<size_t>(std::max(m_ctx->has_b_frames, 0) + threadDelay);
        bool lost = false;
        while (m_pending.size() > delay) {
            lost = lost || *m_pending.begin() == frame;
            m_pending.erase(m_pending.begin());
        }
        return lost ? MIVO_DEC_NO_PICTURE : MIVO_DEC_NO_PICTURE_YET;
    }
    return content.leadingUnits == content.pictureUnits ? MIVO_DEC_NO_PICTURE_YET
                                                        : MIVO_DEC_NO_PICTURE;
}

// Makes the frame the instance's picture (converting it to I420 when its layout
// is another) and describes it in the record.
int32_t CodecInstance::Publish(Frame frame, DecOutput* out)
{
    AVFrame* f = frame.get();
    uint8_t* planes[3];
    int stride = 0;
    if (IsPlayerLayout(f)) {
        planes[0] = f->data[0];
        planes[1] = f->data[1];
        planes[2] = f->data[2];
        stride = f->linesize[0];
    } else {
        const AVPixelFormat format = LayoutFormat(f->format);
        // Checked here, where the scaler would complain of it.
        if (!sws_isSupportedInput(format))
            return MIVO_DEC_NO_PICTURE;
        stride = FFALIGN(f->width, 64);
        const int chromaRows = (f->height + 1) / 2;
        const size_t size = static_cast<size_t>(stride) * f->height +
                            2 * static_cast<size_t>(stride / 2) * chromaRows;
        m_sws = sws_getCachedContext(m_sws, f->width, f->height, format, f->width, f->height,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws)
            return MIVO_DEC_NO_PICTURE;
        // Never the buffer of the picture handed out last: it stays intact when
        // this conversion fails.
        const int slot = m_convertedNext;
        if (size != m_convertedSize[slot]) {
            m_converted[slot].reset(static_cast<uint8_t*>(av_malloc(size)));
            m_convertedSize[slot] = m_converted[slot] ? size : 0;
            if (!m_converted[slot])
                return MIVO_DEC_OUT_OF_MEMORY;
        }
        planes[0] = m_converted[slot].get();
        planes[1] = planes[0] + static_cast<size_t>(stride) * f->height;
        planes[2] = planes[1] + static_cast<size_t>(stride / 2) * chromaRows;
        const int dstStride[4] = {stride, stride / 2, stride / 2, 0};
        uint8_t* dst[4] = {planes[0], planes[1], planes[2], nullptr};
        if (sws_scale(m_sws, f->data, f->linesize, 0, f->height, dst, dstStride) != f->height)
            return MIVO_DEC_NO_PICTURE;
        m_convertedNext = 1 - slot;
    }
    out->pY = planes[0];
    out->pU = planes[1];
    out->pV = planes[2];
    out->nWidth = f->width;
    out->nHeight = f->height;
    out->nStride = stride;
    out->nOutputType = 0;
    // The handed-out picture keeps the decoder's buffer alive until the next one.
    m_picture = std::move(frame);
    return MIVO_DEC_OK;
}

int32_t CodecInstance::Decode(const uint8_t* data, int32_t len, DecOutput* out)
{
    if (!data || len < 1 || !out)
        return MIVO_DEC_BAD_ARGUMENT;
    if (!FillPacket(data, static_cast<size_t>(len)))
        return MIVO_DEC_OUT_OF_MEMORY;
    if (m_codec == StreamCodec::None)
        m_codec = ParameterSetCodec(m_packetBuf->data, static_cast<size_t>(len));
    if (m_codec == StreamCodec::None)
        return MIVO_DEC_NO_STREAM;
    const size_t n = m_sets.LeaveOutUnreadable(m_codec, m_packetBuf->data, static_cast<size_t>(len));
    if (n == 0)
        return MIVO_DEC_NO_PICTURE; // nothing but damaged parameter sets
    std::memset(m_packetBuf->data + n, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_store.Keep(m_codec, m_packetBuf->data, n);
    const PayloadContent content = ReadPayloadContent(m_codec, m_packetBuf->data, n);
    if (!m_packet && !(m_packet = av_packet_alloc()))
        return MIVO_DEC_OUT_OF_MEMORY;
    // At a start (nothing sent since the decoder was made, drained or flushed) a
    // decoder of the other threading is made anew.
    if (m_ctx && m_drained && m_frameThreads != m_wantFrameThreads && content.pictureUnits > 0)
        avcodec_free_context(&m_ctx);
    if (!m_ctx) {
        // Opened at the first picture, which tells how it is sliced.
        if (content.pictureUnits == 0)
            return content.HoldsNoPicture() ? MIVO_DEC_NO_PICTURE_YET : MIVO_DEC_NO_PICTURE;
        const int32_t opened = Open(m_packetBuf->data, n, content);
        if (opened != MIVO_DEC_OK)
            return opened;
        const int32_t given = SendKeptSets();
        if (given != MIVO_DEC_OK)
            return given;
    }
    m_packet->buf = av_buffer_ref(m_packetBuf);
    if (!m_packet->buf)
        return MIVO_DEC_OUT_OF_MEMORY;
    m_packet->data = m_packetBuf->data;
    m_packet->size = static_cast<int>(n);
    m_packet->pts = m_nextFrame;
    const int64_t buffersBefore = m_buffers;
    // The H.264 decoder calls a payload without a slice an error ("no frame")
    // after it has taken its parameter sets, unless it has been told to skip
    // frames: nothing is skipped in such a payload.
    const bool noPicture = content.HoldsNoPicture();
    if (noPicture)
        m_ctx->skip_frame = AVDISCARD_NONREF;
    const int sent = avcodec_send_packet(m_ctx, m_packet);
    m_ctx->skip_frame = AVDISCARD_DEFAULT;
    av_packet_unref(m_packet);
    m_drained = false;
    // Frame threads take their buffers on their own threads, later: a payload with
    // a picture is taken as begun, but for leading pictures that a decoder just
    // started at a random access point passes over.
    const bool begun = m_frameThreads ? content.pictureUnits > 0 &&
                                            (m_seenKey || content.leadingUnits < content.pictureUnits)
                                      : m_buffers > buffersBefore;
    const int64_t frame = m_nextFrame++;
    if (begun)
        m_pending.insert(frame);
    // A refused packet may still have given pictures of earlier frames; they are
    // taken either way and stay in line.
    const int32_t got = Receive(frame);
    if (got == MIVO_DEC_OUT_OF_MEMORY)
        return got;
    if (!m_ready.empty())
        return HandOutReady(out);
    if (sent < 0 || got != MIVO_DEC_OK)
        return MIVO_DEC_NO_PICTURE;
    return NothingToHandOut(content, begun, frame);
}

int32_t CodecInstance::HandOutReady(DecOutput* out)
{
    Frame next = std::move(m_ready.front());
    m_ready.pop_front();
    return Publish(std::move(next), out);
}

// A picture came out: its frame is no longer inside. After a key picture no
// picture of a frame before it comes out any more.
void CodecInstance::ComeOut(const AVFrame* f)
{
    if (f->pts == AV_NOPTS_VALUE)
        return;
    if (IsKeyPicture(f))
        m_pending.erase(m_pending.begin(), m_pending.lower_bound(f->pts));
    m_pending.erase(f->pts);
}

void CodecInstance::Restart()
{
    avcodec_flush_buffers(m_ctx);
    m_pending.clear();
    m_seenKey = false;
    m_drained = true;
}

size_t CodecInstance::ParameterSets(uint8_t* buf, size_t size) const
{
    const std::vector<uint8_t> sets = m_store.Payload();
    if (buf && size >= sets.size())
        std::memcpy(buf, sets.data(), sets.size());
    return sets.size();
}

// The first call takes everything the decoder holds (an empty packet ends the
// stream for it) and restarts it; the pictures then go out one per call.
int32_t CodecInstance::Drain(DecOutput* out)
{
    if (m_ctx && !m_drained) {
        if (avcodec_send_packet(m_ctx, nullptr) >= 0 && Receive(-1) == MIVO_DEC_OUT_OF_MEMORY)
            return MIVO_DEC_OUT_OF_MEMORY;
        Restart();
    }
    if (m_ready.empty())
        return MIVO_DEC_NO_PICTURE_YET;
    return HandOutReady(out);
}

void CodecInstance::Flush()
{
    m_ready.clear();
    if (m_ctx)
        Restart();
}

int32_t CodecInstance::Held() const
{
    return static_cast<int32_t>(m_pending.size() + m_ready.size());
}

} // namespace tavlo::codec
