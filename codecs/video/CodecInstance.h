#pragma once
// One decoder instance: the libavcodec decoder chosen by the stream's first
// parameter sets, the packet buffer that pads each payload, and the picture
// handed out by the last successful decode.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "AnnexB.h"
#include "MivoDec.h"
#include "QuietLog.h"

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

    // One payload in; MIVO_DEC_OK with *out describing the picture, or a failure.
    int32_t Decode(const uint8_t* data, int32_t len, DecOutput* out);

    StreamCodec Codec() const { return m_codec; }

private:
    int32_t Open(StreamCodec codec, const uint8_t* data, size_t len);
    bool FillPacket(const uint8_t* data, size_t len);
    int32_t Receive();
    int32_t Publish(DecOutput* out);

    StreamCodec m_codec = StreamCodec::None;
    bool m_seenKey = false; // a key picture has been decoded
    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_packet = nullptr;
    AVBufferRef* m_packetBuf = nullptr; // reused while the decoder holds no reference
    AVFrame* m_received = nullptr;      // scratch for avcodec_receive_frame
    AVFrame* m_picture = nullptr;       // the picture handed out last
    SwsContext* m_sws = nullptr;
    struct AlignedFree {
        void operator()(uint8_t* p) const;
    };
    // I420 of converted pictures, two buffers in turn so that the picture handed
    // out last stays intact until its successor is complete.
    std::unique_ptr<uint8_t, AlignedFree> m_converted[2];
    size_t m_convertedSize[2] = {0, 0};
    int m_convertedNext = 0;
    // Unregistered after the destructor has freed the contexts above.
    QuietLogContext m_quietCtx;
    QuietLogContext m_quietPriv;
    QuietLogContext m_quietSws;
};

} // namespace tavlo::codec
