#pragma once
// What one run of the play thread holds and passes to every step: the port, the stop
// of the run, a 1 MiB frame buffer, normal play's header buffer, the kept picture (the
// last picture decoded) and the frames whose pictures the decoder still holds.

#include <cstdint>
#include <optional>

#include "decode/PictureView.h"
#include "input/FrameFormat.h"
#include "ports/play/HeldFrames.h"
#include "Tavlo_PlaySDK.h"

namespace tavlo {

struct PlayerPort;
class RunStop;

// What one run of the play thread holds for its steps.
struct PlayRun {
    PlayRun(PlayerPort& p, const RunStop& s, uint8_t* buffer) : port(p), stop(s), frame(buffer) {}

    PlayerPort& port;
    const RunStop& stop;
    uint8_t* frame;         // kMaxVideoPayload bytes: each frame's payload is read here
    FrameHeader header{};   // normal play reads each frame's header here
    PictureView kept;       // overwritten by every decode; shown again by the repaint
    HeldFrames held;        // the frames decoded whose pictures the decoder still holds
    // The key frame fast-back play went back to last, and the frame its picture took
    // (an open group's key picture stands behind its leading pictures).
    struct FastBackMark {
        uint32_t keyFrame = 0;
        uint32_t shown = 0;
    };
    std::optional<FastBackMark> fastBack;
};

} // namespace tavlo
