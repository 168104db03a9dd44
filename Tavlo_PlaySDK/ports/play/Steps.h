#pragma once
// The steps that the play thread runs beside normal play to serve what client threads
// ask for: go to a frame or a time, a step back or forward, the repaint while paused and
// a backward step of fast-back play. Each gives Stopped when it saw a stop while waiting
// to show a picture (the loop then ends), else Done.

namespace tavlo {

struct PlayRun;

enum class StepResult { Done, Stopped };

StepResult SeekFrameStep(PlayRun& run);
StepResult SeekTimeStep(PlayRun& run);
StepResult StepBackStep(PlayRun& run);
StepResult StepForwardStep(PlayRun& run);
StepResult RepaintStep(PlayRun& run);
StepResult FastBackStep(PlayRun& run);

} // namespace tavlo
