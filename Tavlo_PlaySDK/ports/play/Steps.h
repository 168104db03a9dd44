#pragma once
// The steps that the play thread runs beside normal play to serve what client threads
// ask for: go to a frame or a time, a step back or forward, the repaint while paused and
// a backward step of fast-back play. Each gives 1 when it saw a stop while waiting to
// show a picture (the loop then ends), else 0.

#include <cstdint>

namespace tavlo {

struct PlayRun;

int32_t SeekFrameStep(PlayRun& run);
int32_t SeekTimeStep(PlayRun& run);
int32_t StepBackStep(PlayRun& run);
int32_t StepForwardStep(PlayRun& run);
int32_t RepaintStep(PlayRun& run);
int32_t FastBackStep(PlayRun& run);

} // namespace tavlo
