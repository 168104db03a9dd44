#pragma once
// One decoder instance: the libavcodec decoder chosen by the stream's first
// parameter sets, the look at the parameter sets before the decoder reads them,
// the packet buffer that pads each payload, the pictures the decoder has given
// in display order and not yet handed out, and the picture handed out by the
// last successful decode.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>

#include "AnnexB.h"
#include "MivoDec.h"
#include "ParameterSetStore.h"
#include "ParameterSets.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferRef;
struct SwsContext;

namespace tavlo::codec {

// Slice threads for a picture of the given size: the whole machine (up to 16)
// from 1920 x 1080 up and when the size is not known (0), a share in proportion
// to the area below, at least 1.
int DecoderThreadCount(int width, int height);

class CodecInstance {
public:
    CodecInstance();
    ~CodecInstance();
    CodecInstance(const CodecInstance&) = delete;
    CodecInstance& operator=(const CodecInstance&) = delete;

    // One payload in; MIVO_DEC_OK with *out describing the next picture in
    // display order, MIVO_DEC_NO_PICTURE_YET, or a failure.
    int32_t Decode(const uint8_t* data, int32_t len, DecOutput* out);

    // The pictures the decoder still holds, one per call at the end of a stream,
    // then MIVO_DEC_NO_PICTURE_YET; the decoder is then ready for a key frame.
    int32_t Drain(DecOutput* out);
    // Held pictures and references dropped; parameter sets and the picture
    // handed out last kept.
    void Flush();
    // Frames taken whose pictures have not been handed out.
    int32_t Held() const;
    // The last parameter sets the stream carried, as an Annex B payload: copied
    // into buf when size is enough; the payload's length either way.
    size_t ParameterSets(uint8_t* buf, size_t size) const;

    // Frame threads (FFmpeg's default count) from the decoder's next start: the
    // first picture, or the first after a drain or a flush (the decoder is then
    // made anew). Until then the threading the decoder runs with stays.
    void SetFrameThreads(bool on) { m_wantFrameThreads = on; }

    StreamCodec Codec() const { return m_codec; }

private:
    struct FrameFree {
        void operator()(AVFrame* f) const;
    };
    using Frame = std::unique_ptr<AVFrame, FrameFree>;

    int32_t Open(const uint8_t* padded, size_t len, const PayloadContent& content);
    int32_t SendKeptSets();
    bool FillPacket(const uint8_t* data, size_t len);
    int32_t Receive(int64_t frame);
    int32_t NothingToHandOut(const PayloadContent& content, bool begun, int64_t frame);
    int32_t Publish(Frame frame, DecOutput* out);
    int32_t HandOutReady(DecOutput* out);
    void ComeOut(const AVFrame* f);
    // The decoder back to its state before the first frame, parameter sets kept.
    void Restart();
    // The decoder's picture allocator, counting the buffers it gives.
    static int GetBuffer(AVCodecContext* ctx, AVFrame* frame, int flags);

    StreamCodec m_codec = StreamCodec::None; // chosen by the first parameter sets
    ParameterSetCheck m_sets;
    ParameterSetStore m_store;
    bool m_seenKey = false; // a key picture has been decoded
    bool m_drained = true;  // nothing sent since the decoder was last drained
    bool m_wantFrameThreads = false;
    bool m_frameThreads = false; // the open decoder runs frame threads
    // Picture buffers the decoder has asked for (without frame threads, on the
    // calling thread, so that a payload from which it began a picture is known by
    // the count; references that are missing are made up). Each payload sent is
    // numbered (the packet's time stamp, which its picture carries out); the
    // payloads whose pictures are inside the decoder, by number.
    int64_t m_buffers = 0;
    int64_t m_nextFrame = 0;
    std::set<int64_t> m_pending;
    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_packet = nullptr;
    AVBufferRef* m_packetBuf = nullptr; // reused while the decoder holds no reference
    std::deque<Frame> m_ready;          // decoded, in display order, not handed out yet
    Frame m_picture;                    // the picture handed out last
    SwsContext* m_sws = nullptr;
    struct AlignedFree {
        void operator()(uint8_t* p) const;
    };
    // I420 of converted pictures, two buffers in turn so that the picture handed
    // out last stays intact until its successor is complete.
    std::unique_ptr<uint8_t, AlignedFree> m_converted[2];
    size_t m_convertedSize[2] = {0, 0};
    int m_convertedNext = 0;
};

} // namespace tavlo::codec
