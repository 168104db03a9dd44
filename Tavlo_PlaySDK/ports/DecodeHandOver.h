#pragma once
// What normal play and the steps do alike with a frame read into the run's frame
// buffer: decode it into the kept picture, and hand the picture to the client's decode
// callback.

#include <cstdint>

#include "Tavlo_PlaySDK.h"

namespace tavlo {

struct PlayRun;
struct PlayerPort;
struct PictureView;

// CVideoDecoder::Decode's results other than a failure.
inline constexpr int32_t kDecodedPicture = 0;
inline constexpr int32_t kNoPictureYet = 1;

// Decodes the payload of length bytes in the run's frame buffer into the kept picture.
int32_t DecodeFrame(PlayRun& run, uint32_t length);

// Hands the picture to DecCallBack, when one is set, with the frame's stamp in
// milliseconds, its size, output type and the rate 25.
void CallDecodeCallback(PlayerPort& port, const PictureView& picture, const FrameHeader& frame);

} // namespace tavlo
