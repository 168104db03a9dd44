#pragma once
// The port's play thread. A run owns the port's decoder instance, a 1 MiB frame buffer,
// normal play's header buffer, the kept picture (the last picture decoded) and the
// frames whose pictures the decoder still holds, and passes them to every step; each
// turn of its loop serves the requests that client threads leave in the port, the
// pause and fast-back play, and otherwise plays on.

#include <cstdint>
#include <optional>

#include "Tavlo_PlaySDK.h"
#include "decode/PictureView.h"
#include "input/FrameFormat.h"
#include "ports/HeldFrames.h"
#include "ports/RunStop.h"

namespace tavlo {

struct PlayerPort;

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

// The thread's body (PortThreads starts it): it ends when a stop is asked or a step
// reports that it saw one.
void PlayThreadProc(PlayerPort& port, const RunStop& stop);

} // namespace tavlo
