#pragma once
// Fixture encoder: turns I420 pictures into H.264 or H.265 Annex B access units
// with libavcodec's libx264 / libx265 encoders and fixed settings, so that the
// same pictures always give the same bytes on every machine.
//
// Settings: a key frame every `gop` frames (the first frame is one), no scene-cut
// key frames, parameter sets repeated in-band before every key frame, a fixed
// thread count, `slices` slices per picture, constant quality high enough that a
// decoded synthetic picture stays well above 35 dB PSNR. Without B-frames (the
// default) the encoder has zero latency: each Encode gives the access unit of the
// picture it was given. With B-frames it holds pictures back and gives access
// units in decode order through Send, Receive and Flush.
//
//   VideoEncoder enc(Codec::H264, 352, 288, 25, 25);
//   EncodedFrame f;
//   for (int i = 0; i < 50; ++i)
//       if (!enc.Encode(SyntheticPicture(352, 288, i), f)) ... enc.Error() ...

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SyntheticPicture.h"

namespace tavlo::videoenc {

enum class Codec { H264, H265 };

// Chroma sampling of the coded stream. The input is always I420; k444 encodes it
// upsampled to 4:4:4 (H.264 High 4:4:4), for decoders that must convert.
enum class Chroma { k420, k444 };

// B-frames between reference pictures: 0 (none), 1 to 16, or kEncoderBFrames for
// the encoder's own default preset and picture structure (for libx265: four
// B-frames chosen adaptively, a B-pyramid and open groups of pictures).
constexpr int kEncoderBFrames = -1;

// One access unit: the Annex B bytes (start codes included; a key frame begins
// with its parameter sets), whether it is a key frame, the picture size, and
// which picture it codes (counted from 0 in the order the pictures were given,
// which is display order).
struct EncodedFrame {
    std::vector<uint8_t> data;
    bool key = false;
    int width = 0;
    int height = 0;
    int index = -1;
};

class VideoEncoder {
public:
    // Width and height must be even and at least 16; gop >= 1; fps >= 1;
    // slices from 1 to 16 for H.264 (x264 may use fewer on small pictures, about
    // one per two macroblock rows at most), 1 for H.265; 4:4:4 for H.264 only;
    // bframes from 0 to 16 or kEncoderBFrames. Check Ok() afterwards.
    VideoEncoder(Codec codec, int width, int height, int gop, int fps, int slices = 1,
                 Chroma chroma = Chroma::k420, int bframes = 0);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool Ok() const;
    // Why the encoder could not be opened or the last Encode failed.
    const std::string& Error() const;

    // Encodes the next picture (it must have the encoder's size) into `out`.
    // False on failure, with `out` cleared; an encoder that holds the picture
    // back (B-frames) fails too.
    bool Encode(const Picture& picture, EncodedFrame& out);

    // Gives the encoder the next picture (it must have the encoder's size).
    bool Send(const Picture& picture);
    // No more pictures: the ones held back come out of Receive.
    bool Flush();
    // The next access unit in decode order into `out`. False with Error() empty
    // when the encoder has none ready (yet, or after a flush, any more); false
    // with Error() set on failure. `out` is cleared when nothing is given.
    bool Receive(EncodedFrame& out);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Encodes SyntheticPicture(width, height, 0 .. count-1): count access units in
// decode order; empty on failure.
std::vector<EncodedFrame> EncodeSynthetic(Codec codec, int width, int height, int count,
                                          int gop, int fps, int slices = 1,
                                          Chroma chroma = Chroma::k420, int bframes = 0);

// The frames' bytes back to back: an Annex B elementary stream.
std::vector<uint8_t> JoinStream(const std::vector<EncodedFrame>& frames);

} // namespace tavlo::videoenc
