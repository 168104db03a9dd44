#pragma once
// What normal play and the steps do alike with a frame read into the run's frame
// buffer: note it beside the frames whose pictures the decoder holds, decode it into
// the kept picture and learn which frame the picture that came out belongs to (the
// current frame from then on); drain what the decoder holds at the end of a file,
// flush it for a seek; and hand a picture to the client's decode callback.

#include <cstdint>
#include <optional>

#include "decode/DecodeResult.h"
#include "ports/play/HeldFrames.h"
#include "Tavlo_PlaySDK.h"

namespace tavlo {

struct PlayRun;
struct PlayerPort;
struct PictureView;

// A frame read, about to be decoded, with the interval that paces its picture. While
// the decoder holds nothing it is the current frame at once, as every frame is on a
// stream without reordering.
void NoteRead(PlayRun& run, const FrameHeader& header, int64_t iv);

// The frame read last: the newest one held, else the current frame.
FrameHeader LastRead(PlayRun& run);

// A decode or a drain: its result, and the frames it settled. The current frame
// becomes the picture's, or with no picture the newest frame whose picture will not
// come.
struct PictureOut {
    DecodeResult result = DecodeResult::Failed;
    std::optional<HeldFrame> frame; // a Picture: the frame the picture belongs to
    std::optional<HeldFrame> lost;  // the newest frame dropped without a picture
    bool leading = false;           // lost is a leading picture the decoder passed over
};

// Decodes the frame noted last.
PictureOut DecodeNoted(PlayRun& run, uint32_t length);

// The next picture the decoder holds, at the end of a file: result NoPicture once
// none is left (the decoder is then not called).
PictureOut DrainHeld(PlayRun& run);

// Before decoding from a key frame the reader was moved to: what the decoder holds of
// the frames before is dropped, so that no picture from before the move comes out. A
// decoder that holds nothing is left alone.
void FlushHeld(PlayRun& run);

// Hands the picture to DecCallBack, when one is set, with the frame's stamp in
// milliseconds, its size, output type and the rate 25.
void CallDecodeCallback(PlayerPort& port, const PictureView& picture, const FrameHeader& frame);

} // namespace tavlo
